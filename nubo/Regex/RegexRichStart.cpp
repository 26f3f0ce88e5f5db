// The backtracking matcher's start filter: the characters a match can consume first.
//
// Before a search consumes its first character it is still at the position where it began: the
// transitions that consume nothing (anchors, loop skips, captures, look-ahead openings and ends,
// the way out of a negative look-ahead) keep the position, and the end of a positive look-ahead
// returns to a position saved before anything was consumed. So the first character consumed on
// a successful path is the character at the start position, and it lies in the range of a Chars
// transition of a state that the start state reaches through such transitions alone. Taking all
// of them, whatever their conditions, gives a superset of the possible first characters.
//
// Nothing is filtered when that walk reaches a final state (the pattern can match the empty
// text, at any position) or a back-reference (it can consume any text, or none).
#include <unordered_set>
#include <vector>

#include "nubo/Regex/RegexRich.h"

namespace nubo {
namespace regex_internal {

void RichInterpretor::BuildStartFilter() {
    filterStart = false;
    try {
        filterStart = CollectStartCharacters();
    } catch (...) {
        // Out of memory: a scan without the filter gives the same results, only slower.
        filterStart = false;
    }
}

bool RichInterpretor::CollectStartCharacters() {
    State* first = dfa->startState;
    if (!first)
        return false;
    std::vector<State*> pending{first};
    std::unordered_set<State*> seen{first};
    while (!pending.empty()) {
        State* state = pending.back();
        pending.pop_back();
        if (state->finalstate)
            return false;
        for (nint t = 0; t < state->transitions.size(); t++) {
            Transition* transition = state->transitions[t];
            if (transition->type == Transition::Chars) {
                startFilter.Add(transition->range.begin, transition->range.end);
                continue;
            }
            if (transition->type == Transition::Match)
                return false;
            State* target = transition->target;
            if (target && seen.insert(target).second)
                pending.push_back(target);
        }
    }
    startFilter.Finish();
    return true;
}

}  // namespace regex_internal
}  // namespace nubo
