// The table-driven matcher: runs a DFA whose transitions all consume one character (the DFAs
// built through PureEpsilonChecker) over wide text with two table lookups per character.
//
// Construction turns the DFA into two tables. `charMap` maps every character code 0 to 65535 to
// its class, the position of its range in the normalised subsets list; every character outside
// all ranges gets the last class, which has no transition anywhere. `transition[s][c]` is the
// state reached from state s on class c, or -1 (dead). Matching is then, per character,
//
//     state = transition[state][charMap[c]];
//
// and MatchHead walks on after a final state as long as some state is live, so it reports the
// longest match at a position. The DFA start state is never final, so no match is empty.
//
// The walks themselves read faster copies of these tables, with the same answers: MatchHead a
// table of 32-bit row offsets with the final states' rows last (`row = walk[row + class]`,
// final when `row >= walkFinalFrom`), built with the others; Match an automaton over sets of
// DFA states that runs the walks from all positions at once (RegexPureSearch.cpp), built by the
// first Match.
//
// Characters outside the table: a text character above U+FFFF or below 0 gets the class of the
// subsets range that contains it (a binary search over the few ranges reaching beyond the table,
// so text inside the table pays nothing), or the last class.
// The terminating NUL is never consumed: code 0 always has the last class.
//
//   CharRange::List subsets;
//   expression->NormalizeCharSet(subsets);
//   ... dfa = NfaToDfa(EpsilonNfaToNfa(expression->GenerateEpsilonNfa(), PureEpsilonChecker, ...))
//   PureInterpretor pure(dfa, subsets);
//   PureResult result;
//   if (pure.Match(text, text, result)) { /* result.start, result.length */ }
#ifndef NUBO_REGEX_REGEXPURE_H
#define NUBO_REGEX_REGEXPURE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "nubo/Basic/Basic.h"
#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexData.h"

namespace nubo {
namespace regex_internal {

class CompactAutomaton;
class StartFilter;

// The outcome of one MatchHead (see there for the failure fields).
struct NUBO_API PureResult {
    nint start;           // offset of the match start from the beginning of the text
    nint length;          // success: the longest match; failure: characters walked
    nint finalState;      // success: the final state at the end of the match; failure: -1
    nint terminateState;  // failure: last live state when at least one character was walked
};

class NUBO_API PureInterpretor : public Object, private NotCopyable {
public:
    // The tables, readable by the stages built on the matcher; only the constructor and
    // PrepareForRelatedFinalStateTable write them.
    int charMap[65536];       // class of each character code U+0000 to U+FFFF
    nint** transition;        // stateCount rows of charSetCount entries; -1 for no state
    bool* finalState;         // whether each state is final
    nint* relatedFinalState;  // a final state reachable from each state; null until built
    nint stateCount;          // number of DFA states
    nint charSetCount;        // normalised ranges plus one (the class of all other characters)
    nint startState;          // index of the start state

protected:
    // The part of a subsets range outside the class table, below 0 or above U+FFFF, with the
    // range's class. Kept sorted by begin for the binary search.
    struct WideClass {
        wchar_t begin;
        wchar_t end;
        nint charClass;
    };

    // The scan's automaton over sets of DFA states: entry [a][c] (row a at a * charSetCount) is
    // the row of the set of states that the walks alive in set a, and a walk starting here,
    // reach on class c; -1 when that set holds a final state. Row 0 is the empty set.
    struct SearchAutomaton {
        std::vector<int32_t> table;   // rows of charSetCount entries
        std::vector<uint16_t> pairs;  // the same two characters at a time; empty when too large
        bool usable;                  // false when the automaton outgrew its cap
        bool skipEmpty;               // whether to leave the empty set through the start filter
    };

    WideClass* wideClasses;  // the ranges beyond the table, sorted; null when there are none
    nint wideClassCount;     // number of entries in wideClasses
    // The characters that have a transition from the start state; null when Match does not
    // filter (filterStart false).
    std::unique_ptr<StartFilter> startFilter;
    bool filterStart;  // whether Match may skip the positions startFilter rules out

    // The faster forms of the tables above, for MatchHead and Match.
    int32_t* walk;                         // MatchHead's copy of the transitions (BuildWalk)
    nint walkStride;                       // entries per row of walk: the classes, state number
    int32_t walkStart;                     // row of the start state in walk; -1 for none
    int32_t walkFinalFrom;                 // the rows of the final states come from this one on
    std::once_flag searchOnce;             // builds search on the first Match
    std::atomic<SearchAutomaton*> search;  // built by the first Match; null before

    void Build(const CompactAutomaton& dfa, CharRange::List& subsets);
    void BuildCharMap(CharRange::List& subsets);
    void Release();
    void BuildStartFilter(CharRange::List& subsets);
    void BuildWalk();
    void BuildSearch();
    nint CharClass(wchar_t c) const {
        // One unsigned comparison sends negative codes to WideCharClass as well.
        const uint32_t code = static_cast<uint32_t>(c);
        if (code < 65536)
            return charMap[code];
        return WideCharClass(c);
    }
    nint WideCharClass(wchar_t c) const;
    bool WideMatchHead(const wchar_t* input, PureResult& result);
    bool HeadResult(const wchar_t* input, const wchar_t* read, ptrdiff_t row, ptrdiff_t finalRow,
                    const wchar_t* finalEnd, PureResult& result);
    bool SearchScan(const wchar_t* input, const wchar_t* start, const wchar_t* end,
                    PureResult& result);
    bool SkipScan(const SearchAutomaton& automaton, const wchar_t* input, const wchar_t* start,
                  const wchar_t* end, PureResult& result);
    bool StepScan(const SearchAutomaton& automaton, const wchar_t* input, const wchar_t* start,
                  PureResult& result);
    bool PairScan(const SearchAutomaton& automaton, const wchar_t* input, const wchar_t* start,
                  PureResult& result);
    const wchar_t* LastEmpty(const uint16_t* singles, const wchar_t* from, const wchar_t* end);
    bool EndScan(const wchar_t* input, const wchar_t* end, const wchar_t* start,
                 PureResult& result);
    bool FinishScan(const wchar_t* from, const wchar_t* start, PureResult& result);
    bool RestartScan(const wchar_t* input, const wchar_t* start, const wchar_t* end,
                     PureResult& result);
    bool MergedScan(const wchar_t* from, const wchar_t* start, PureResult& result);

public:
    // Builds the tables. Throws a narrow message when a transition is not Chars or its range is
    // not a member of `subsets`; nothing is left allocated then.
    PureInterpretor(Automaton::Ref dfa, CharRange::List& subsets);
    // The same from the compact form of the DFA (RegexCompactAutomaton.h), which the compile
    // builds without making the DFA's objects.
    PureInterpretor(const CompactAutomaton& dfa, CharRange::List& subsets);
    ~PureInterpretor();

    // The longest match beginning exactly at `input`; `start` is the beginning of the whole
    // text, used only for result.start. The text ends at the first NUL. On failure
    // result.length is the number of characters walked before the walk died (or the text
    // ended) and result.terminateState the state the walk was in then, or -1 when no character
    // was walked.
    bool MatchHead(const wchar_t* input, const wchar_t* start, PureResult& result);
    // The first position from `input` on at which MatchHead succeeds; the end of the text is
    // never tried. After a failure `result` holds the outcome of the last position tried.
    // The first call builds a search automaton whose states are the sets of DFA states of all
    // walks alive at a position (a walk starting at every position); the scan reads one entry
    // per character of it until some walk reaches a final state, and then restarts MatchHead
    // only from the last position at which no earlier walk was alive. When that automaton
    // would grow too large, or without it, the scan restarts MatchHead at each position while
    // the walks that fail stay short. Once they have walked more than 256 characters plus one
    // per state plus four per position scanned, it walks from all remaining positions at once,
    // keeping one walk per DFA state (walks that meet in a state go on alike), so a scan costs
    // at most the text length times the number of states, not the square of the text length.
    // Every way gives the same result.
    bool Match(const wchar_t* input, const wchar_t* start, PureResult& result);
    // Match for a caller that knows where the text's buffer ends: `end` is the buffer's
    // terminating NUL (the text still ends at the first NUL, which may come earlier). The scan
    // then skips to the next possible start without measuring the text as it goes.
    bool Match(const wchar_t* input, const wchar_t* start, const wchar_t* end, PureResult& result);

    // Single steps for the lexer's token stream, walker and colorizer. Every operation accepts
    // any state value; values outside 0 to stateCount-1 behave like the dead state -1.
    nint GetStartState();
    nint Transit(wchar_t input, nint state);
    bool IsFinalState(nint state);
    bool IsDeadState(nint state);
    // Builds, once, the table of a final state reachable from each state.
    void PrepareForRelatedFinalStateTable();
    nint GetRelatedFinalState(nint state);
};

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXPURE_H
