// The backtracking matcher: runs a DFA built through RichEpsilonChecker, in which captures,
// back-references, anchors, loop skips (Nop) and look-aheads survive as labelled transitions,
// by depth-first search.
//
// The search tries a state's transitions in list order (the priority order the automaton
// construction gives) and takes the first path that reaches a final state, whatever its
// length. Wherever an alternative remains, the complete running snapshot (a StateSaver) is
// saved as a backtracking point; a dead end restores the newest point and tries the next
// transition of its state. Captures are recorded as the path opens and closes them, so after
// a success the result holds exactly the captures of the winning path, in opening order.
//
// The three stacks of one search (backtracking points, open extensions, capture records) are
// lists whose depths live in the snapshot, not in the lists: restoring a snapshot restores
// all three at once, and a list only allocates while it grows past its previous size.
//
// Every search ends: a path that comes back to a DFA state at the same text position as on
// its last visit of that state, without net progress, is abandoned like a failed transition
// (such a cycle runs through transitions that consume nothing, as in `(a*)*b`). The worst case
// stays exponential in the text length.
//
//   // dfa = NfaToDfa(EpsilonNfaToNfa(enfa, RichEpsilonChecker, nfaStateMap), dfaStateMap)
//   RichInterpretor rich(dfa);
//   RichResult result;
//   if (rich.Match(text, text, result)) {
//       for (nint i = 0; i < result.captures.size(); i++) { /* result.captures[i].start */ }
//   }
#ifndef NUBO_REGEX_REGEXRICH_H
#define NUBO_REGEX_REGEXRICH_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nubo/Basic/Basic.h"
#include "nubo/Collections/List.h"
#include "nubo/Regex/RegexAutomaton.h"

namespace nubo {
namespace regex_internal {

class CompactAutomaton;
class RichSearchWork;
class RichStepTable;
class StartFilter;

// One capture on the current path.
struct NUBO_API CaptureRecord {
    nint capture;  // index into the automaton's captureNames, -1 for an unnamed capture
    nint start;    // offset of the captured text from the beginning of the text
    nint length;   // length in characters; -1 while the capture is open

    bool operator==(const CaptureRecord& record) const {
        return capture == record.capture && start == record.start && length == record.length;
    }
};

// The outcome of one search; the caller owns it and passes it to every call.
struct NUBO_API RichResult {
    nint start = 0;                             // offset of the match
    nint length = 0;                            // length of the match
    collections::List<CaptureRecord> captures;  // captures of the match in opening order
};

// The entries of a linked stack.
struct NUBO_API SaverBase {
    bool available;  // not used by the matcher
    nint previous;   // index of the entry below this one in the same list, -1 for none
};

// One open capture or look-ahead.
struct NUBO_API ExtensionSaver : public SaverBase {
    nint captureListIndex;   // index of its CaptureRecord for a capture, -1 for a look-ahead
    Transition* transition;  // the Capture, Positive or Negative transition that opened it
    const wchar_t* reading;  // text position at which it was opened
};

// A complete snapshot of the search: the running state, and a backtracking point.
struct NUBO_API StateSaver {
    // Whether a snapshot was taken at a Positive or Negative transition.
    enum StateStoreType {
        Positive = 0,
        Negative = 1,
        Other = 2,
    };

    const wchar_t* reading;        // current text position
    State* currentState;           // current DFA state
    nint minTransition;            // first transition of currentState still to try
    nint captureCount;             // live entries in the result's captures
    nint stateSaverCount;          // live backtracking points
    nint extensionSaverAvailable;  // innermost open extension, -1 for none
    nint extensionSaverCount;      // slots in use in the extension list
    StateStoreType storeType;      // Positive or Negative when taken at such a transition
};

// The snapshot tags, also reachable without naming StateSaver.
typedef StateSaver::StateStoreType StateStoreType;

// What one scan knows of where its text ends: the stretch from where it began to `clear` holds
// no NUL; `end`, when the caller knows it, is the terminating NUL of the text's buffer (the text
// may hold an earlier one, where it ends all the same), up to which the scan may read at once.
struct NUBO_API TextReach {
    const wchar_t* clear;
    const wchar_t* end;  // null when unknown
};

// The stack primitives over lists whose depth is held outside the list. Entries at or beyond
// `count` are stale and are overwritten by the next push.

// Writes `element` at `count` (appending when `count` is the list's size, overwriting a stale
// slot otherwise) and counts it.
template <typename T>
inline void PushNonSaver(collections::List<T>& elements, nint& count, const T& element) {
    NUBO_ASSERT(count >= 0 && count <= elements.size(), "count >= 0 && count <= elements.size()");
    if (count == elements.size()) {
        elements.add(element);
    } else {
        elements[count] = element;
    }
    count++;
}

// Writes `element` at `count` as PushNonSaver does, links it to `available` and makes it the
// top of the linked stack.
template <typename T>
inline void Push(collections::List<T>& elements, nint& available, nint& count, const T& element) {
    PushNonSaver(elements, count, element);
    elements[count - 1].previous = available;
    available = count - 1;
}

// Unlinks the top of the linked stack and returns it; the entry stays in place, so `count`
// is left as it is (it is taken so that Push and Pop name the same stack the same way).
template <typename T>
T Pop(collections::List<T>& elements, nint& available, nint& count) {
    (void)count;
    T element = elements[available];
    available = element.previous;
    return element;
}

// Drops the top entry and returns it.
template <typename T>
T PopNonSaver(collections::List<T>& elements, nint& count) {
    count--;
    return elements[count];
}

// Bounds on the backtracking searches of one matching call; zero means no bound. A start
// position that Match rules out without searching (by the characters a match can begin with,
// or where a character every match holds lies) costs no step.
struct NUBO_API RichLimits {
    nuint64_t maxSteps = 0;   // steps over all the searches of the call
    nuint64_t maxMemory = 0;  // bytes of backtracking memory one search may hold at once
};

// What the searches of one matching call share: the bounds and what has been spent of them, and
// the memory that successive searches reuse, with what they worked out about the automaton's
// loops. One call and thread at a time, never shared; it may serve call after call (Recycle),
// and interpreter after interpreter (it starts afresh for one it did not serve last, even one
// built where that one was). After a search returns false, GetOutcome() tells whether it failed
// (Finished) or stopped early.
class NUBO_API RichSearch {
public:
    enum Outcome {
        Finished,     // the search ran to its end
        StepLimit,    // it stopped at maxSteps
        MemoryLimit,  // it stopped at maxMemory
        OutOfMemory,  // it stopped because memory could not be had
    };

    explicit RichSearch(const RichLimits& limits = RichLimits());
    ~RichSearch();
    RichSearch(const RichSearch&) = delete;
    RichSearch& operator=(const RichSearch&) = delete;

    const RichLimits& Limits() const { return limits; }
    Outcome GetOutcome() const { return outcome; }
    // Readies the search for another matching call under the same bounds: the working memory
    // stays, so that the call allocates nothing its stacks already had room for; what the last
    // call spent and learnt goes. Returns the bytes the working memory holds.
    size_t Recycle();

private:
    friend class RichInterpretor;
    RichLimits limits;
    Outcome outcome = Finished;
    std::unique_ptr<RichSearchWork> work;  // the stacks and the memo, made by the first search
};

class NUBO_API RichInterpretor {
public:
    // The per-state record the constructor hangs on each DFA state's userData.
    struct UserData {
        bool NeedKeepState;  // whether leaving this state must save a backtracking point
    };

    // Read-only for callers that inspect the matcher, as the table-driven matcher's tables are.
    Automaton::Ref dfa;  // shared ownership of the DFA
    UserData* datas;     // one record per DFA state, in states order

protected:
    // Owns `datas`: deletes the records, and unhooks the DFA's states from them, when the
    // interpreter goes, or when its constructor fails after making them.
    class DatasOwner {
    public:
        DatasOwner() = default;
        DatasOwner(const DatasOwner&) = delete;
        DatasOwner& operator=(const DatasOwner&) = delete;
        ~DatasOwner();
        void Own(Automaton* dfa, UserData* datas);

    private:
        Automaton* dfa = nullptr;
        UserData* datas = nullptr;
    };
    DatasOwner datasOwner;
    // Tells this interpreter apart from every other one of the process, those gone included, for
    // the working memory of a RichSearch that served another one before (an address may be
    // reused).
    const nuint64_t serial;
    // The step table and the start filter are the library's own types: each lives in an object
    // of its own, owned here and reached through the reference beside it, so that users of this
    // header need not see their definitions.
    static RichStepTable* NewStepTable();
    static StartFilter* NewStartFilter();
    std::unique_ptr<RichStepTable> tableOwner{NewStepTable()};
    RichStepTable& table{*tableOwner};  // which transitions a step needs to try
    // Whether searches take the shortcuts that leave the result as it is but save work: the step
    // table, the few-start search, no step into a state that fails at once, and no backtracking
    // point without an alternative. Always true, except where a test compares with them off.
    bool shortcuts;
    // Whether a loop over one character follows its run, and gives it back where its way out is
    // a literal, a stretch at a time (vector searches, the literal compared at once) rather than
    // a step at a time, with the same result and the same steps counted. Always true, except
    // where a test compares with it off.
    bool stretches;
    // Whether the copies of a bounded loop are followed one after the other, and a backtracking
    // point from which every way on fails at once, through the few states that consume nothing
    // on the way (the copies' shared exit, the captures it closes), is given up, without the
    // general steps, with the same result and the same steps counted; a run of copies over one
    // character set is taken at once under one point, and given back by a search backward for
    // where its way on may pass. Always true, except where a test compares with it off.
    bool chains;
    // Whether searches take the steps that need no choice the short way, with the same result
    // and the same steps counted: a state with one transition that can pass steps on without the
    // general step, and into the next such state; a lazy loop takes its way out itself; only the
    // states on a cycle, or in the memo, record their visits. Always true, except where a test
    // compares with it off.
    bool plainSteps;
    // Whether searches take the turns of a loop around captures of one character (`(?\.)*`) a
    // turn at a step, keeping the backtracking points the turns leave as one point for the
    // whole run and their captures' records without trail entries, with the same result and the
    // same steps counted. Always true, except where a test compares with it off.
    bool turns;
    // Whether searches use the memo of failed (state, position) pairs where it serves (see
    // RegexRich.cpp), and after how many steps of a call they set it up at the most (fewer over
    // a short text); tests turn it off, or on from the first step, to compare.
    bool memoise;
    nint memoAfterSteps;
    static const nint kMemoAfterSteps = 256;
    std::vector<int32_t> memoSlots;  // per state its bit in the memo's rows, or -1
    // Per state inside a look-ahead, the first slot of the states inside the same innermost
    // look-ahead and the slot after their last (0 and 0 outside every look-ahead).
    std::vector<int32_t> memoLevels;
    nint memoSlotCount;                        // 0 when the memo does not serve the pattern
    std::vector<uint8_t> memoReferenced;       // per capture number + 1: read by a back-reference
    static const nint kMostCycleWalks = 4096;  // ReferencesAllowMemo's most walks
    // Per state, whether a search records its visits: those on a cycle, which the cycle test
    // reads, and those the memo remembers. A state on no cycle is never on the path twice.
    std::vector<uint8_t> visitsKept;
    std::unique_ptr<StartFilter> startFilterOwner{NewStartFilter()};
    StartFilter& startFilter{*startFilterOwner};  // the characters a match can consume first
    bool filterStart;  // whether Match may skip the positions startFilter rules out
    // When startFilter holds at most kFewStarts characters (such as the quotes that open a
    // string), those characters, so that the scan can look for them block by block, and a NUL
    // after them, so that a scan that knows its text's end looks for them and the NUL at once.
    static const nint kFewStarts = 4;
    wchar_t fewStarts[kFewStarts + 1];
    nint fewStartCount;  // 0 when the set is larger (or not filtered)
    // A character every match contains, found by FindRequiredCharacter: a scan stops once the
    // text holds no more of it (0 for none).
    wchar_t required;
    // A character every match at p holds between p + requiredNear and p + requiredFar, found
    // by FindRequiredDistance (the rarest required one whose place is bounded, often `required`
    // itself): a scan starts only where its next occurrence allows (0 for none).
    wchar_t placed = 0;
    nint requiredNear = 0;
    nint requiredFar = 0;
    static const nint kMostRequiredDistance = 64;  // the largest requiredFar worked out
    static const nint kShortText = 256;  // a text FirstStart looks for the required character in
    bool anchored;    // every match begins at the beginning of the text (BeginString on every path)
    bool wideStarts;  // whether the search for few starts uses AVX2 (the processor has it)
    // The memo's states, the required character and `anchored` are read by searches alone, and
    // a compiled expression may never search: PrepareSearches makes them once, at the first
    // search, in whichever thread comes first.
    std::once_flag searchesPrepared;
    std::atomic<bool> searchesReady{false};  // the once above has run

    RichInterpretor(Automaton::Ref _dfa, const CompactAutomaton* compact);
    void Prepare(const CompactAutomaton* compact);
    void PrepareSearches();

    void PrepareMemo();
    void KeepVisits();
    void AssignMemoSlots(const std::vector<nint>& lookAheadOf);
    bool ReferencesAllowMemo();
    bool Scan(const wchar_t* input, const wchar_t* start, RichResult& result, RichSearchWork& work,
              const RichLimits& limits, bool head, const wchar_t* end = nullptr);
    bool Bounded(const wchar_t* input, const wchar_t* start, RichResult& result, RichSearch& search,
                 bool head, const wchar_t* end = nullptr);
    void BuildStartFilter();
    bool CollectStartCharacters();
    void FindScanLimits();
    void FindRequiredCharacter();
    bool FindRequiredDistance(wchar_t c);
    bool Requires(wchar_t c) const;
    template <typename Wanted>
    bool EveryPathTakes(Wanted wanted) const;
    // The first position from `read` on at which a match may begin, or the terminating NUL.
    // One scan of a text passes `clear` from call to call, so that the text is measured once
    // rather than at every candidate, or not at all where its buffer's end is known.
    const wchar_t* SkipToStart(const wchar_t* read, TextReach& clear) const;
    const wchar_t* SkipToFewStarts(const wchar_t* read, TextReach& clear) const;
    // The first occurrence of `placed` at least requiredNear characters after `read`, or null;
    // `next` is the one found last (or `read`), from where the search goes on.
    const wchar_t* NextPlaced(const wchar_t* read, const wchar_t* next) const;

public:
    // Shares the DFA and computes NeedKeepState for every state. A DFA serves one
    // RichInterpretor only (its states' userData point into this interpreter). Everything is
    // prepared at once, the memo's states included, for callers that inspect the matcher.
    RichInterpretor(Automaton::Ref _dfa);
    // The same, for a DFA made from `compact` (ToAutomaton), whose state numbers the step table
    // then reads from there. What only searches read is left to the first search: this is the
    // compiled expressions' constructor, and many of them match once, or never.
    RichInterpretor(Automaton::Ref _dfa, const CompactAutomaton& compact);
    ~RichInterpretor();
    RichInterpretor(const RichInterpretor&) = delete;
    RichInterpretor& operator=(const RichInterpretor&) = delete;

    // The first match, in the search order, that begins exactly at `input`; `start` is the
    // beginning of the whole text. The text ends at the first NUL. On failure
    // result.captures is empty and result.start and result.length are unchanged.
    bool MatchHead(const wchar_t* input, const wchar_t* start, RichResult& result);
    // The first position from `input` on at which MatchHead succeeds; the end of the text is
    // never tried.
    bool Match(const wchar_t* input, const wchar_t* start, RichResult& result);
    // The same two within the bounds of `search`, whose memory they reuse: false also when the
    // search stopped at a bound (search.GetOutcome() says which), with result.captures empty.
    bool MatchHead(const wchar_t* input, const wchar_t* start, RichResult& result,
                   RichSearch& search);
    bool Match(const wchar_t* input, const wchar_t* start, RichResult& result, RichSearch& search);
    // Match for a caller that knows where the text's buffer ends: `end` is the buffer's
    // terminating NUL (the text still ends at the first NUL, which may come earlier), or null
    // when unknown. The scan and the loops of its searches then read up to there without
    // measuring the text first.
    bool Match(const wchar_t* input, const wchar_t* start, const wchar_t* end, RichResult& result,
               RichSearch& search);
    // The first position from `input` on at which Match searches, by the characters a match can
    // begin with, or null where it certainly finds nothing without a search: no position lets a
    // match begin, every match begins at `start` and this one does not, or (over a short text
    // whose end is known) the text holds none of a character every match needs. Match from there
    // finds what Match from `input` finds, with the same steps. `end` is as for Match.
    const wchar_t* FirstStart(const wchar_t* input, const wchar_t* start, const wchar_t* end);
    // Whether every match consumes at least one character, and the start filter knows which can
    // come first (false when the pattern may match the empty text or begins with a
    // back-reference).
    bool ConsumesFirst() const { return filterStart; }
    // The DFA's captureNames: capture number n is named CaptureNames()[n].
    const collections::List<std::wstring>& CaptureNames();
};

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXRICH_H
