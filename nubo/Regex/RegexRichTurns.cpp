// The backtracking matcher's step table: the loops around captures of one character, such as
// `(?\.)*` or `(<x>[a-c])+`, whose turns the search may take as one step each.
//
// In the DFA such a loop is a cycle through its head: a Capture transition of the head opens
// the capture, a state consumes the character, and a state with one End transition closes the
// capture back into the head (nested captures open and close one after the other on the way).
// Every state on the way but the head has one transition that can pass, so the turn taken from
// the head at a position either passes through all of them or fails on the way, and when it
// passes it changes the search by the same amount each time round: one character read, and as
// many capture records opened and closed, each one character long. The search (RegexRich.cpp,
// TakeTurns) takes a run of such turns without the general steps, and keeps the backtracking
// points they leave at the head as one point that knows how many turns it stands for.
//
// A turn whose capture a back-reference reads is left to the general steps: where the search
// follows the versions of such a capture (for the memo), each turn makes new ones.
//
// The head may have transitions before the turn's Capture, as a lazy loop has its way out: those
// the search tries first must only move the search (Chars, Nop, the anchors), so that a turn is
// taken exactly where each of them fails at once.
#include "nubo/Regex/internal/RegexRichTable.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace nubo {
namespace regex_internal {

void RichStepTable::BuildTurns(const std::vector<uint8_t>& referenced) {
    turns.clear();
    std::vector<size_t> heads;  // the state of each entry of turns
    for (size_t s = 0; s < infos.size(); s++) {
        Turn turn;
        if (FindTurn(static_cast<nint>(s), turn, referenced)) {
            turns.push_back(turn);
            heads.push_back(s);
        }
    }
    for (size_t k = 0; k < heads.size(); k++)
        infos[heads[k]].turn = &turns[k];
}

// Whether the transitions of `head` before `before` are all of the kinds a turn may pass over:
// those that only move the search, into a state of the DFA.
bool RichStepTable::TurnMayPassOver(const StateInfo& head, nint before) const {
    for (nint i = 0; i < before; i++) {
        const Edge& edge = head.edges[i];
        switch (edge.type) {
            case Transition::Chars:
            case Transition::Nop:
            case Transition::BeginString:
            case Transition::EndString:
                if (edge.target < 0)
                    return false;
                break;
            case Transition::Epsilon:
            case Transition::NegativeFail:
                break;
            default:
                return false;
        }
    }
    return true;
}

// From the target of the turn's first Capture: the states of one Capture transition each that
// open the captures after it. Returns the state after them (the character's, if the turn fits),
// or -1; fills the captures' numbers and states.
nint RichStepTable::FollowTurnCaptures(nint state, Turn& turn) const {
    while (state >= 0) {
        const StateInfo& info = Info(state);
        if (info.final || info.count != 1 || info.edges[0].type != Transition::Capture)
            return state;
        if (turn.captures == kMostTurnCaptures)
            return -1;
        turn.numbers[turn.captures++] = info.edges[0].transition->capture;
        turn.states[turn.stateCount++] = state;
        state = info.edges[0].target;
    }
    return -1;
}

// Whether state `head` heads a loop whose turn fits Turn, opening no capture in `referenced`
// (BuildTurns), and the turn.
bool RichStepTable::FindTurn(nint head, Turn& turn, const std::vector<uint8_t>& referenced) const {
    const StateInfo& info = Info(head);
    if (info.final || info.count < 2)
        return false;
    nint t = 0;
    while (t < info.count && info.edges[t].type != Transition::Capture)
        t++;
    if (t == info.count || !TurnMayPassOver(info, t))
        return false;
    turn.transition = t;
    turn.captures = 1;
    turn.stateCount = 0;
    turn.numbers[0] = info.edges[t].transition->capture;
    nint state = FollowTurnCaptures(info.edges[t].target, turn);
    if (state < 0)
        return false;
    // The character's state: tabled Chars transitions alone, all into one state.
    const StateInfo& chars = Info(state);
    if (chars.final || !chars.chars || !chars.hasChars || chars.nextOther[0] != chars.count)
        return false;
    const nint after = chars.edges[0].target;
    for (nint i = 0; i < chars.count; i++) {
        if (chars.edges[i].target != after)
            return false;
    }
    turn.states[turn.stateCount++] = state;
    state = after;
    for (nint k = 0; k < turn.captures; k++) {
        if (state < 0)
            return false;
        const StateInfo& end = Info(state);
        if (end.final || end.count != 1 || end.edges[0].type != Transition::End)
            return false;
        turn.states[turn.stateCount++] = state;
        state = end.edges[0].target;
    }
    if (state != head)
        return false;
    turn.states[turn.stateCount++] = head;
    for (nint k = 0; k < turn.captures; k++) {
        const size_t slot = static_cast<size_t>(turn.numbers[k] + 1);
        if (slot < referenced.size() && referenced[slot])
            return false;
    }
    // A state entered twice would make the turn no simple cycle.
    for (nint j = 0; j < turn.stateCount; j++) {
        if (std::count(turn.states, turn.states + turn.stateCount, turn.states[j]) != 1)
            return false;
    }
    return true;
}

}  // namespace regex_internal
}  // namespace nubo
