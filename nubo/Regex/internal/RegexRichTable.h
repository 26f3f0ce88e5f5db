// Library-internal help for the backtracking matcher: a step table that tells, per DFA state,
// which of its Chars transitions can pass at a character and where its other transitions are.
//
// A step of the search tries a state's transitions in list order. Of the Chars transitions of a
// state whose ranges are disjoint, at most one holds the character at the position, so a step
// needs to look at that one and at the transitions that are not Chars only. The table splits
// the characters into classes (the largest runs that no range of the DFA divides), and stores
// per state and class the one Chars transition holding the class, and per transition the next
// transition that is not Chars. It also holds each state's transitions as a compact array of
// edges, so that a step reads them in a row instead of following a pointer to each.
//
//   RichStepTable table;
//   table.Build(*dfa);
//   const RichStepTable::StateInfo& info = table.Info(s);
//   if (info.chars) {
//       nint chars = info.chars[table.ClassOf(c)];  // -1: no Chars transition holds c
//       nint other = info.nextOther[0];             // the first transition not Chars
//   }
#ifndef NUBO_REGEX_REGEXRICHTABLE_H
#define NUBO_REGEX_REGEXRICHTABLE_H

#include <cstdint>
#include <vector>

#include "nubo/Basic/Basic.h"
#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/internal/RegexSimd.h"

namespace nubo {
namespace regex_internal {

class CompactAutomaton;

class NUBO_API RichStepTable {
public:
    // One transition of a state as a step reads it, without following pointers.
    struct Edge {
        Transition::Type type;
        wchar_t begin;  // Chars: the range consumed
        wchar_t end;
        nint target;             // the target's state number; -1 when it is no state of the DFA
        Transition* transition;  // the transition itself
        State* targetState;      // its target
    };

    // Where a lazy loop goes round without its way out passing: the characters, NUL aside, at
    // which the loop cannot go round or a Chars transition of its way out's state may pass, as
    // ranges of characters compared as unsigned numbers. The way out's state passes nowhere else,
    // but at the text's end and, where `references`, by a back-reference: at the first
    // character of a text it may read, which only the search knows.
    static const nint kMostLazyStops = 3;
    struct LazyStops {
        nint count;
        wchar_t begins[kMostLazyStops];
        wchar_t ends[kMostLazyStops];
        bool references;
    };

    // A turn of a loop around captures of one character, from its head (RegexRichTurns.cpp): a
    // Capture transition of the head opens the first capture, states of one Capture transition
    // each open the others, a state whose Chars transitions all lead one way consumes one
    // character, and as many states of one End transition each close them again, the last one
    // back into the head. A turn thus changes the search by the same amount each time round:
    // `captures` records, each one character long, and one character read.
    static const nint kMostTurnCaptures = 4;
    static const nint kMostTurnStates = 2 * kMostTurnCaptures + 1;
    struct Turn {
        nint transition;  // the head's Capture transition that begins the turn
        nint captures;    // the captures a turn opens and closes
        nint stateCount;  // the states a turn enters: 2 * captures + 1, the head last
        // The states in the order a turn enters them: those before the character's state and it
        // at the turn's position, the rest one character on.
        nint states[kMostTurnStates];
        nint numbers[kMostTurnCaptures];  // the captures' numbers, in opening order
    };

    // What a step needs to know of one state, in one place.
    struct StateInfo {
        const Edge* edges;         // its transitions, in list order
        const int32_t* nextOther;  // per index 0..count: the first index from it not Chars
        const int32_t* chars;      // per class: the Chars transition holding it, or -1; null
                                   // when the state is not tabled
        nint count;                // the number of transitions
        nint lastOther;            // the last transition that is not Chars and may be taken, or -1
        bool disjointChars;        // no character lies in the ranges of two Chars transitions
        bool hasChars;             // the state has a Chars transition
        bool lazyLoop;             // a lazy loop over one state: not final, tabled, a Nop first
                                   // (the way out) to a state of the DFA, and then only Chars
                                   // transitions back to the state itself
        bool neverStuck;           // final, or has a transition that always passes (Nop,
                                   // Capture, Positive, Negative): a search there goes on or ends
        const LazyStops* lazyStops;  // a lazy loop whose stops fit LazyStops: they; else null
        bool final;                  // a final state
        bool plain;                  // at most one transition passes anywhere, and leaving saves
                                     // no point: tabled Chars transitions alone, or one Capture,
                                     // End, Match, Nop, BeginString or EndString
        bool onCycle;                // some path of transitions leads from the state back to it
                                     // (FindCycles; until then true for every state)
        int32_t copyRun;             // how many copies of the state follow it in a row (FindCopies)
        int32_t copyAt;              // its place in the copies' list, or -1 when it is no copy
        const Turn* turn;            // the head of a loop whose turn fits Turn: it; else null
        const simd::CharRanges* copyStops;  // a copy: the characters, NUL aside, that its Chars
                                            // transitions do not take; null when they do not fit
    };

    // One state of a run of copies.
    struct Copy {
        nint state;     // the copy's state number
        State* object;  // and the state
    };

    RichStepTable() = default;
    RichStepTable(RichStepTable&&) = default;  // the arrays keep their storage, so the pointers
    RichStepTable& operator=(RichStepTable&&) = default;  // of the infos stay valid
    RichStepTable(const RichStepTable&) = delete;
    RichStepTable& operator=(const RichStepTable&) = delete;

    // Builds the table of the states of `dfa`, numbered in `states` order. The edges are always
    // there; a DFA whose class table would exceed kMaxEntries entries gets none, and then no
    // state is tabled. `compact`, when given, is the compact form `dfa` was made from
    // (Materialize): the targets' state numbers are read from it instead of being looked up
    // by address, with the same table as the result.
    void Build(const Automaton& dfa, const CompactAutomaton* compact = nullptr);
    // Works out where each lazy loop's stretches stop (StateInfo::lazyStops), which only
    // searches read: a matcher does it before its first search, not when it is built.
    void BuildLazyStops();
    // Works out which states lie on a cycle of transitions (StateInfo::onCycle), whatever the
    // transitions' types, which only searches read.
    void FindCycles();
    // Works out the runs of copies (StateInfo::copyRun), once the cycles are known: the optional
    // copies of a bounded greedy loop over one character set, each a state not on a cycle whose
    // Chars transitions come first and all lead to the next copy, and whose transitions are the
    // same as the next copy's but for those targets.
    void FindCopies(const Automaton& dfa);
    // The state `k` copies after the copy of `info` (k up to its copyRun).
    const Copy& CopyAfter(const StateInfo& info, nint k) const {
        return copies[static_cast<size_t>(info.copyAt + k)];
    }
    // Works out which states head a loop whose turns a search may take as one step each
    // (StateInfo::turn), which only searches read. `referenced`, per capture number + 1: whether
    // the search follows the versions of that capture for a back-reference (empty: of none); a
    // turn that opens such a capture makes new versions each time round, and is left out.
    void BuildTurns(const std::vector<uint8_t>& referenced);

    const StateInfo& Info(nint state) const { return infos[static_cast<size_t>(state)]; }
    // Whether the state's Chars transitions are in the class table (their ranges are disjoint).
    bool Tabled(nint state) const { return Info(state).chars != nullptr; }
    // The class of a character that is not NUL.
    nint ClassOf(wchar_t c) const {
        const nuint code = static_cast<nuint>(c);
        if (code < kDirect)
            return direct[code];
        return FarClassOf(c);
    }
    // The Chars transition of a tabled state that holds the characters of class `k`, or -1.
    nint CharsOf(nint state, nint k) const { return Info(state).chars[k]; }

    // The most entries of the per-state class table (4 bytes each).
    static const size_t kMaxEntries = size_t(1) << 18;

private:
    static const nuint kDirect = 256;  // characters below this have their class in `direct`

    std::vector<Edge> edges;           // the transitions of every state, state after state
    std::vector<size_t> firstEdge;     // per state, and one past the last: its first edge
    std::vector<int32_t> nextOther;    // per state, per index 0..count: the next non-Chars index
    std::vector<StateInfo> infos;      // per state; points into the arrays here
    std::vector<LazyStops> lazyStops;  // of the lazy loops whose stops fit
    std::vector<Copy> copies;          // the runs of copies, each in order, one after the other
    std::vector<Turn> turns;           // of the loop heads whose turns fit
    std::vector<simd::CharRanges> copyStops;  // per run of copies whose stops fit: they

    std::vector<wchar_t> classBegins;  // the first character of each class, ascending
    size_t classCount = 0;
    std::vector<int32_t> direct;  // the class of each character below kDirect
    std::vector<uint8_t> tabled;  // per state: 1 when its Chars transitions are disjoint
    std::vector<int32_t> chars;   // per state and class: the Chars transition, or -1

    nint FarClassOf(wchar_t c) const;
    void BuildEdges(const Automaton& dfa, const CompactAutomaton* compact);
    void BuildClasses(const Automaton& dfa);
    void BuildInfos(const Automaton& dfa);
    bool FindLazyStops(const StateInfo& info, LazyStops& stops) const;
    nint NextCopy(nint state) const;
    bool SameCopy(nint state, nint next) const;
    bool FindTurn(nint head, Turn& turn, const std::vector<uint8_t>& referenced) const;
    nint FollowTurnCaptures(nint state, Turn& turn) const;
    bool TurnMayPassOver(const StateInfo& head, nint before) const;
    bool CharsMiss(const StateInfo& info, simd::CharRanges& missed) const;
};

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXRICHTABLE_H
