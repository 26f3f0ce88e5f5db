// The backtracking matcher: which states need backtracking points, and the depth-first search
// over the DFA's labelled transitions.
//
// Beyond the three stacks of the snapshot, a search keeps an undo trail of what a path changes
// outside them: the position of each DFA state's last visit on the path (for the cycle test
// that makes every search end) and the lengths written into capture records when a capture
// closes (so that backtracking to a point where the capture was open reopens it). Each
// backtracking point remembers the trail's size when it was saved; restoring the point undoes
// the trail down to that size. Only the visits of states on a cycle of the DFA, and of those the
// memo remembers, are recorded: no path comes back to any other state.
//
// Linear time where the pattern allows it. For a pattern without back-references and
// look-aheads whose open captures at each DFA state are the same on every path (its captures,
// anchors and loops only; PrepareMemo checks it), whether a transition passes depends on the pair
// (state, position) alone, and the positions along a path never decrease. Then the cycle rule
// above abandons exactly the steps into a pair already on the path (a pair at a smaller position
// than the last visit of its state can never come back), so the search enumerates the simple
// paths of the graph of pairs in priority order, and stops at the first one that ends in a final
// state: P. Say an earlier branch R had entered a pair v of P = P[0..k-1] v P[k+1..]. Take the
// first pair b of R that P also holds at or after v (v itself is one); R up to b followed by P
// from b is a simple path to a final state, and it leaves the common prefix of R and P where R
// does, by a transition of higher priority: a successful path before P, which cannot be. So no
// pair of P is ever entered on an earlier branch, and a search that never enters again a pair
// whose exploration has failed (the memo) follows exactly the branches that lead to P, and finds
// P, captures and all; it fails exactly when the plain search fails. Each pair then fails at most
// once, and the search costs at most states x positions steps. The successive start positions
// of one scan are branches of one such search from a common root, so the memo stays valid from
// one position to the next. Across the scans of one walk (a new scan begins where the last match
// ended) a failure that depended on the winning path, whose pairs lie between the match's start
// and end, may not hold: those positions are forgotten when a match is found. (A pair X marked
// failed that can still reach a final state was abandoned, or led through marked pairs, to a pair
// that is on the winning path: every step of that chain keeps or raises the position, so X lies
// between the search's start and the winning path's last position. A search that fails as a
// whole marks only pairs that cannot reach a final state at all.)
//
// Look-aheads. Where every state is reached with the same open extensions on every path, the
// states inside a look-ahead's body are not those outside it, and the exploration of a body,
// from the position p where the look-ahead begins to the End that closes it, is a search of its
// own: its final states are that End, its steps and its cycle rule see only the body's states,
// and what it finds depends on p alone (anchors read positions, captures decide nothing without
// back-references, nested look-aheads are such searches in turn). Two rules keep it so. The
// visits of a positive body that matched leave the path when it closes (CloseLookAhead), as a
// negative body's do when the search goes back to where it began, so that the next exploration
// of the body, from anywhere, starts with none of them on the path; and a positive body that
// matched where the way on from p is abandoned (on the path already, or known to fail) makes
// the look-ahead fail as a whole, as the atomic look-ahead does when what follows fails, rather
// than sending the body on to look for another way to its End. So, to the search outside, a
// positive look-ahead is one step from (state, p) to (End's target, p) that is there when the
// body matches from p, and a negative one is an ordered choice of the transitions after it that
// the body's outcome at p decides: steps that depend on the pair alone, at positions that never
// decrease, and the argument above holds outside the body as it does inside it. Inside, a pair
// marked failed means that the body cannot reach its End from it; the memo keeps such pairs from
// one exploration of the body to the next, as it keeps a failed scan's from one start position
// to the next, and when an exploration reaches its End it forgets the pairs of the body's
// states from p to where it ended (ForgetBody), those that may have failed only because of the
// path that matched. The pairs of a negative body that matched, and of a positive body's
// matching path, are not marked when the search leaves them: they did not fail. With
// back-references the memo does not serve look-aheads: it speaks of one captures' version at a
// time, and a look-ahead's continuation goes back to where it began under the captures its body
// set, which the argument above does not cover.
//
// The memo remembers a pair when backtracking undoes its visit (a visit whose subtree is done)
// and when a search fails as a whole. A run of visits of one state at consecutive positions with
// no backtracking point in between shares one trail entry (it records where the run began), and
// so does a greedy loop over one character: the backtracking points it leaves at every character
// are kept as one entry that knows where the run began and how far it got, so that its memory
// does not grow with the run.
//
// Stretches. Such a loop follows a long run by a vector search for the first character it stops
// at, and gives the run back, where its way out is a literal (a chain of states with one Chars
// transition each), by comparing the literal at each candidate and searching for the next one,
// many candidates at a time. A lazy loop over one state goes round by a vector search for the
// first character at which it stops or its way out may pass (the step table's stops, and the
// first character of each text a back-reference of the way out may read). Each counts the
// steps, and leaves the visits and the memo's marks, that the one-by-one steps would; it stops
// short of the step at which the step count asks for a look, and leaves what it cannot tell by
// the characters alone to the general step.
//
// Copies. The optional copies of a bounded greedy loop are a chain of states, each with a
// backtracking point whose way on is the copies' shared exit. The search goes along the chain a
// copy a step without the general step (FollowChain), and gives it back dropping at once each
// point from which that way on fails at its position (FailsAtOnce), through the End of a capture
// around the loop and into the state after it; both count the steps and leave the points, visits
// and memo marks that the general steps would.
// Where the loop's body is one character set, the copies are alike but for the targets of their
// Chars transitions and lie on no cycle (RegexRichCopies.cpp finds such runs). The search then
// takes a run of them at once, up to the first character none of them takes (a vector search over
// a long run), under one backtracking point that knows where the run began and how many copies
// it took (FollowCopies), and gives the run back by a search backward for the newest character at
// which the way on may pass, each copy after it dropped for the steps FailsAtOnce would count
// (GiveBackCopies): a handful of operations where the copies' points took a step each way. Their
// visits stay off the trail: a state on no cycle is entered only where it is not on the path, so
// no step asks for its visit while it is; the memo marks each failed as it is given back, as
// undoing the trail would.
//
// Turns. A loop around captures of one character, `(?\.)*` or `(<x>[a-c])+?`, goes round a
// cycle of states, each turn from its head opening its captures, reading one character and
// closing them (RichStepTable::Turn, RegexRichTurns.cpp). Each turn changes the stacks by the
// same amount, so the search takes it as one step (TakeTurns) wherever the general steps would
// take it whole, and keeps the backtracking points a greedy loop leaves at its head as one point
// that knows how many turns it stands for: restoring it gives back the newest turn, its position
// one character back and the capture stack one turn shorter (ResumeTurn). The turns' visits share
// one trail entry per state of the turn, each standing for that state's visits at consecutive
// positions, as a loop run's does; the lengths written as their captures close need no entry at
// all, since those records lie past the captures of every live point, so that no restore reopens
// them; the extensions they open and close are not written, as nothing reads them again. What is
// left per character is the capture record itself, which the result keeps. The steps counted,
// the memo's marks and the order of the search are those of the general steps. A turn whose
// captures a back-reference reads (each of them a new captures' version) is left to them.
//
// Budgets. A search given a RichSearch counts its steps (a step tries the transitions of one
// state, or restores one backtracking point) and the bytes its stacks hold, and stops at the
// bounds the caller set.
#include "nubo/Regex/RegexRich.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "nubo/Regex/internal/RegexHints.h"
#include "nubo/Regex/internal/RegexRichMemo.h"
#include "nubo/Regex/internal/RegexRichTable.h"
#include "nubo/Regex/internal/RegexScratch.h"
#include "nubo/Regex/internal/RegexSimd.h"
#include "nubo/Regex/internal/RegexStartFilter.h"

namespace nubo {
namespace regex_internal {

using collections::List;

namespace {

// Whether the `length` characters at `captured` equal the text at `reading`, compared as wide
// strings of at most `length` characters (as wcsncmp does: the comparison also stops at a NUL
// in both, so it fails where the text ends first). Inline, because most are a character or two.
bool SameText(const wchar_t* captured, const wchar_t* reading, nint length) {
    for (nint k = 0; k < length; k++) {
        if (captured[k] != reading[k])
            return false;
        if (captured[k] == 0)
            return true;
    }
    return true;
}

// Whether taking a transition of this type only moves the search: no stack, capture or
// backtracking point changes beyond the one Take saves.
bool LeavesStacksAlone(Transition::Type type) {
    switch (type) {
        case Transition::Chars:
        case Transition::BeginString:
        case Transition::EndString:
        case Transition::Nop:
        case Transition::Match:
            return true;
        default:
            return false;
    }
}

// One change of a path that backtracking undoes.
// Positions are offsets from the beginning of the text, -1 for none, so that an entry takes 24
// bytes: a long loop leaves several per character.
struct TrailEntry {
    int32_t visit;      // a state visit (1) or a capture length (0)
    nint index;         // the state index, or the capture record index
    nint from;          // a visit: its position, where the run it stands for begins
    nint previous;      // a visit: the state's previous last-visit position; else the length
    nuint64_t version;  // a visit: the captures' version it was made under

    TrailEntry(int32_t visit, nint index, nint from, nint previous, nuint64_t version)
        : visit(visit), index(index), from(from), previous(previous), version(version) {}
};

// What a backtracking point adds to its snapshot.
struct PointNote {
    nint mark;  // the trail's size when the point was saved
    // -1; or how many more characters of a loop the point stands for; or, from kTurnRun down,
    // how many more turns of a loop around captures of one character (TurnsOf)
    nint run;
    nint copies = -1;  // -1, or how many more copies of a bounded loop (FollowCopies)
};

// PointNote::run of a point that stands for the turns of a loop around captures of one
// character (TakeTurns): kTurnRun less the turns after its first, so that the note keeps its
// size and a loop's code, which looks for a run of 0 or more, passes such points over.
const nint kTurnRun = -2;

// How many more turns a point stands for, -1 for a point of no turns.
inline nint TurnsOf(const PointNote& note) {
    return note.run <= kTurnRun ? kTurnRun - note.run : -1;
}

// Why a search stopped before its end.
struct Stopped {
    RichSearch::Outcome outcome;
};

// What a search needs of its interpreter.
struct SearchSetup {
    RichInterpretor::UserData* datas;
    const RichStepTable* table;
    bool shortcuts;
    bool stretches;  // shortcuts too: loop runs a stretch at a time
    bool chains;     // shortcuts too: points whose way on fails at once are dropped at once
    bool plain;      // shortcuts too: the steps without a choice the short way (plainSteps)
    nint stateCount;
    const int32_t* memoSlots;  // per state its memo slot or -1; null when the memo cannot serve
    nint memoSlotCount;
    // Per capture number + 1: whether a back-reference reads captures of that number; null when
    // the pattern has no back-reference.
    const uint8_t* referenced;
    nuint64_t memoAfterSteps;  // steps of a call before its memo is set up, at the most
    // Per state inside a look-ahead, the memo slots of its look-ahead's states (first, end).
    const int32_t* memoLevels;
    // Per state, whether its visits go on the trail and into lastVisit; null: every state's.
    const uint8_t* visitsKept;
    bool turns;  // shortcuts too: the turns of a loop around captures of one character at once
};

// What searches work out about the ways out of the automaton's loops, once for each state and
// first transition they meet (Search::FindLead, FindLoopStops, FindLiteral). It depends on the
// automaton and on whether the memo serves, not on the text, so the searches of one interpreter
// keep it from call to call.
struct LoopWays {
    // The characters without which the way out of a loop run certainly fails (ExitsFail), for
    // the state and first transition they were worked out for; no value when a way out may
    // pass at other characters too.
    nint leadState = -1;
    nint leadFrom = -1;
    std::optional<simd::CharRanges> lead;
    bool leadEmpty = false;  // the way out fails at every character

    // The characters at which a loop run stops (FindLoopStops), for the state and point they
    // were worked out for.
    nint stopsState = -1;
    nint stopsResume = -1;
    std::optional<simd::CharRanges> loopStops;

    // The way out of a loop as a literal (FindLiteral), for the state and first transition it
    // was worked out for: the states a Nop out of the loop leads through, each left by one Chars
    // transition alone, and their ranges; 0 states when the way out is no such chain.
    static const nint kMostLiteral = 16;
    nint literalState = -1;
    const State* literalOf = nullptr;  // the state of literalState
    nint literalFrom = -1;
    nint literalLength = 0;
    nint literalStates[kMostLiteral];
    wchar_t literalBegins[kMostLiteral];
    wchar_t literalEnds[kMostLiteral];
    std::optional<simd::CharRanges> literalFirst;  // the first state's range
};

}  // namespace

// The working memory of the searches of one matching call: the stacks, reused from search to
// search, the memo and the steps spent. Between two searches every state's last visit is reset
// to none.
class RichSearchWork {
public:
    nuint64_t owner = 0;                   // the serial of the interpreter the lists are sized for
    const int32_t* ownerMemo = nullptr;    // its memo's slots when `ways` was worked out
    LoopWays ways;                         // what its searches worked out about its loops
    const wchar_t* text = nullptr;         // the text the memo speaks of
    List<StateSaver> stateSavers;          // backtracking points
    List<ExtensionSaver> extensionSavers;  // open captures and look-aheads
    // The capture records of the path, those beyond the running count stale; the result gets a
    // copy of the live ones when a search succeeds.
    List<CaptureRecord> records;
    // Per backtracking point, what it adds to its snapshot, and with back-references the captures'
    // version; room inside for the points of a short search.
    SmallVector<PointNote, 16> notes;
    SmallVector<nuint64_t, 16> versions;
    SmallVector<TrailEntry, 32> trail;
    SmallVector<const wchar_t*, 32> lastVisit;  // per state: position of its last visit on the path
    RichMemo memo;
    bool memoTried = false;     // whether the memo was set up (or could not be)
    nuint64_t lastVersion = 0;  // the newest captures' version handed out
    nuint64_t memoVersion = 0;  // the version the memo's pairs failed under
    nuint64_t steps = 0;
    nuint64_t stepsToCheck = 0;  // the step count at which Search::CheckSteps looks again

    // Makes the memory ready for searches of the interpreter numbered `serial` over the text
    // beginning at `start`, with the memo's slots `memoSlots` (null when the memo does not serve).
    void Prepare(nuint64_t serial, nint stateCount, const int32_t* memoSlots,
                 const wchar_t* start) {
        if (owner != serial || ownerMemo != memoSlots) {
            owner = 0;
            lastVisit.assign(static_cast<size_t>(stateCount), nullptr);
            trail.clear();
            memo.Stop();
            memoTried = false;
            ways = LoopWays();
            owner = serial;
            ownerMemo = memoSlots;
        }
        if (text != start) {
            memo.Clear();
            text = start;
        }
    }
    // After a search stopped half way: the next one starts from scratch.
    void Abandon() {
        owner = 0;
        text = nullptr;
    }
    // After a matching call, for the next one: the stacks keep their memory (every state's last
    // visit is none and the trail empty between searches), all the call spent and learnt goes.
    // The text is forgotten too: the next call's text may lie where this one's did.
    void Recycle() {
        memo.Stop();
        memoTried = false;
        text = nullptr;
        lastVersion = memoVersion = 0;
        steps = stepsToCheck = 0;
    }
    // The bytes the stacks hold.
    size_t StackBytes() const {
        return static_cast<size_t>(stateSavers.capacity()) * sizeof(StateSaver) +
               static_cast<size_t>(extensionSavers.capacity()) * sizeof(ExtensionSaver) +
               static_cast<size_t>(records.capacity()) * sizeof(CaptureRecord) +
               notes.capacity() * sizeof(PointNote) + versions.capacity() * sizeof(nuint64_t) +
               trail.capacity() * sizeof(TrailEntry);
    }
};

namespace {

const size_t kMemoMostBytes = size_t(256) << 20;  // the memo's ring without a memory bound

// Ranges of characters gathered one by one, up to a few, for a vector search.
struct CollectedRanges {
    static const size_t kMost = 16;
    wchar_t begins[kMost];
    wchar_t ends[kMost];
    size_t count = 0;

    // Whether one of the ranges holds c, compared as a step compares it with a range that
    // begins at 0 or later.
    bool Holds(wchar_t c) const {
        for (size_t k = 0; k < count; k++) {
            if (static_cast<nuint>(c) - static_cast<nuint>(begins[k]) <=
                static_cast<nuint>(ends[k]) - static_cast<nuint>(begins[k])) {
                return true;
            }
        }
        return false;
    }
    // False when there is no more room.
    bool Add(wchar_t begin, wchar_t end) {
        if (count == kMost)
            return false;
        begins[count] = begin;
        ends[count] = end;
        count++;
        return true;
    }
    // The ranges joined where they touch or overlap, as the kernel's ranges; false when they do
    // not fit it.
    bool Join(std::optional<simd::CharRanges>& joined) const {
        size_t order[kMost];
        for (size_t k = 0; k < count; k++)
            order[k] = k;
        std::sort(order, order + count, [&](size_t a, size_t b) { return begins[a] < begins[b]; });
        wchar_t joinedBegins[simd::kMostRanges], joinedEnds[simd::kMostRanges];
        nint length = 0;
        for (size_t k = 0; k < count; k++) {
            const wchar_t b = begins[order[k]], e = ends[order[k]];
            if (length > 0 &&
                static_cast<nuint>(b) <= static_cast<nuint>(joinedEnds[length - 1]) + 1) {
                joinedEnds[length - 1] = std::max(joinedEnds[length - 1], e);
                continue;
            }
            if (length == simd::kMostRanges)
                return false;
            joinedBegins[length] = b;
            joinedEnds[length] = e;
            length++;
        }
        joined.emplace(joinedBegins, joinedEnds, length);
        return true;
    }
};

using Edge = RichStepTable::Edge;
using StateInfo = RichStepTable::StateInfo;
using Turn = RichStepTable::Turn;
using Work = RichSearchWork;

// What a transition or a state does at the characters a collection of ranges does not hold:
// fails there, may pass anywhere, or cannot be told (the ranges do not fit).
enum class Judged { Fails, Passes, Unknown };

// Whether a state entered by a Nop is stuck (DeadEnd) at every character outside `collected`,
// into which the ranges of its Chars transitions go; `reference(edge)` judges a back-reference
// the same way.
template <class Reference>
Judged StuckBut(const StateInfo& target, CollectedRanges& collected, Reference&& reference) {
    if (target.neverStuck)
        return Judged::Passes;
    for (nint k = 0; k < target.count; k++) {
        const Edge& edge = target.edges[k];
        if (edge.type == Transition::Chars) {
            if (!collected.Add(edge.begin, edge.end))
                return Judged::Unknown;
        } else if (edge.type == Transition::Match) {
            const Judged judged = reference(edge);
            if (judged != Judged::Fails)
                return judged;
        } else if (edge.type != Transition::BeginString && edge.type != Transition::EndString &&
                   edge.type != Transition::Epsilon && edge.type != Transition::NegativeFail) {
            return Judged::Passes;
        }
    }
    return Judged::Fails;
}

class Search {
public:
    Search(const SearchSetup& setup, Work& work, const RichLimits& limits, const wchar_t* start,
           RichResult& result)
        : datas(setup.datas),
          table(*setup.table),
          shortcuts(setup.shortcuts),
          visitsKept(setup.visitsKept),
          stateCount(setup.stateCount),
          setup(setup),
          limits(limits),
          start(start),
          captures(work.records),
          result(result),
          work(work),
          stateSavers(work.stateSavers),
          extensionSavers(work.extensionSavers),
          notes(work.notes),
          versions(work.versions),
          trail(work.trail),
          lastVisit(work.lastVisit),
          memo(work.memo),
          ways(work.ways) {}

    // The search from `input`: true, with the match in the result, when it finds one; the
    // result stays as it was when it finds none.
    bool Run(State* startState, const wchar_t* input);
    // The text's buffer ends at `end`, its terminating NUL (null: unknown).
    void TextEnds(const wchar_t* end) { textEnd = end; }

private:
    RichInterpretor::UserData* datas;
    const RichStepTable& table;
    const bool shortcuts;             // whether to use the table, DeadEnd and HasAlternative
    const uint8_t* const visitsKept;  // setup.visitsKept, read at almost every step
    nint stateCount;
    const SearchSetup& setup;
    const RichLimits& limits;
    const wchar_t* start;              // beginning of the whole text
    const wchar_t* input = nullptr;    // where the running search began
    const wchar_t* textEnd = nullptr;  // the buffer's terminating NUL, null when unknown
    List<CaptureRecord>& captures;     // the capture records of the path (Work::records)
    RichResult& result;
    Work& work;

    List<StateSaver>& stateSavers;
    List<ExtensionSaver>& extensionSavers;
    SmallVector<PointNote, 16>& notes;
    SmallVector<nuint64_t, 16>& versions;
    SmallVector<TrailEntry, 32>& trail;
    SmallVector<const wchar_t*, 32>& lastVisit;
    RichMemo& memo;

    StateSaver current;  // the running snapshot
    // The captures' version of the running snapshot. With back-references a step depends on
    // the captures a back-reference reads, so the memo speaks of one version of them at a time:
    // a capture of a number some back-reference reads, opened or closed, makes a new version.
    nuint64_t version = 0;

    nint IndexOf(State* state) const;
    void Deliver(List<CaptureRecord>& delivered) const;
    bool NeedKeepState(nint state) const { return datas[state].NeedKeepState; }
    // The class table row of a state, null when the step searches the state as a list.
    const int32_t* Row(const StateInfo& info) const { return shortcuts ? info.chars : nullptr; }
    bool Revisits(nint state, const wchar_t* reading) const { return lastVisit[state] == reading; }
    // The captures' version of a backtracking point.
    nuint64_t VersionOf(nint point) const { return setup.referenced ? versions[point] : 0; }
    // A position as the trail keeps it.
    nint Offset(const wchar_t* reading) const {
        return reading ? static_cast<nint>(reading - start) : -1;
    }
    // Whether the memo knows that a search entering `state` at `reading` fails.
    bool KnownToFail(nint state, const wchar_t* reading) const {
        return memo.Active() && setup.memoSlots[state] >= 0 && work.memoVersion == version &&
               memo.Failed(setup.memoSlots[state], static_cast<nint>(reading - start));
    }
    // A state whose visits are not kept is neither on the path twice nor in the memo.
    bool Blocked(nint state, const wchar_t* reading) const {
        if (visitsKept && !visitsKept[state])
            return false;
        return Revisits(state, reading) || KnownToFail(state, reading);
    }
    void Failed(nint state, const wchar_t* from, const wchar_t* to, nuint64_t under);
    void NewVersion(nint capture);
    void Step();
    void StartMemo();
    void CheckSteps();
    nuint64_t MemoAfter() const;
    template <typename T>
    void Room(List<T>& list, nint count);
    void Afford(size_t moreBytes) const;
    size_t StackBytes() const;
    template <typename T, size_t N>
    void PutAt(SmallVector<T, N>& list, size_t at, const T& value);
    void PushTrail(int32_t visit, nint index, nint from, nint previous, nuint64_t under);
    void Visit(nint state, const wchar_t* reading);
    void SavePoint(const StateSaver& point, size_t mark, bool loop, nuint64_t under);
    void PushPoint(const StateSaver& point, const PointNote& note, nuint64_t under);
    void UndoTrail(size_t mark, bool failed = true);
    void CloseLookAhead(nint point);
    void ForgetBody(nint state, const wchar_t* from, const wchar_t* to);
    void ForgetVisits(bool failed);
    nint FindPoint(StateSaver::StateStoreType type) const;
    nint BackReference(Transition* transition, const wchar_t* reading) const;
    bool DeadEnd(const StateInfo& info, const wchar_t* reading) const;
    bool OtherPasses(const Edge& edge, const wchar_t* reading) const;
    // The Chars transition of a class table row that holds the character c, or -1.
    nint CharsAt(const int32_t* row, wchar_t c) const {
        return c == 0 ? -1 : row[table.ClassOf(c)];
    }

    bool HasAlternative(const StateSaver& old, const StateInfo& info, nint index) const;
    enum class Trial { Fails, Passes, Restarts };
    Trial TryOther(const Edge& edge, const wchar_t*& next, nint& lookAheadPoint);
    Trial TryEnd(const wchar_t*& next, nint& lookAheadPoint);
    bool TryTransitions();
    bool ClosesLookAhead(const StateInfo& info) const;
    bool PlainSteps(const StateInfo* info);
    void OpenCapture(Transition* transition);
    void CloseCapture();
    bool LazyLoop(nint state, const StateInfo& info);
    wchar_t ReferenceLead(const StateInfo& out) const;
    bool LazyRanges(const StateInfo& info, const StateInfo& out,
                    std::optional<simd::CharRanges>& ranges) const;
    void LazyStretch(nint s, nint exit, const simd::CharRanges& stops);
    const wchar_t* FindStop(const wchar_t* from, nint most, const simd::CharRanges& ranges) const;
    void Take(const Edge& edge, nint index, nint state, const StateInfo& info, nint target,
              const wchar_t* next, nint lookAheadPoint);
    bool Backtrack();
    bool Restore();
    bool FailsAtOnce();
    nint StepFails(nint s, nint from, nint& extension, nint& target, bool& closed) const;
    void ResumeLoop(nint point);
    void FollowLoop(nint s, const StateInfo& info);
    void FollowChain();
    bool FollowCopies(const StateInfo& info);
    void GiveBackCopies(nint point);
    nint DropCopies(const StateSaver& first, const StateInfo& info, nint newest);
    bool CopiesExit(const StateSaver& first, const StateInfo& info, nint& cost,
                    CollectedRanges& lead) const;
    bool CopiesStepInto(nint target) const;
    void FailCopies(const StateInfo& info, const wchar_t* base, nint from, nint to);
    nint LoopStretch(nint s, const StateInfo& info, nint resume, const wchar_t* at);
    bool FindLoopStops(nint s, const StateInfo& info, nint resume);
    void SkipFailingExits(nint point);
    void SkipToLead(nint point, nint s, const StateInfo& info);
    bool FindLead(nint s, const StateInfo& info, nint from);
    bool ExitsFail(nint s, const StateInfo& info, nint from, const wchar_t* at) const;
    bool LiteralFails(nint point);
    // Whether the way out of the loop at this point is known to be no literal (FindLiteral).
    bool NoLiteral(const StateSaver& point) const {
        return point.currentState == ways.literalOf && point.minTransition == ways.literalFrom &&
               ways.literalLength == 0;
    }
    nint LiteralEntered(const wchar_t* at) const;
    nint LiteralSkip(const wchar_t* base, nint run) const;
    bool FindLiteral(nint s, const StateInfo& info, nint from);

    // What the searches of this interpreter worked out about its loops, kept in the working
    // memory from call to call.
    LoopWays& ways;
    static const nint kMostLiteral = LoopWays::kMostLiteral;
    // The turns of a loop around captures of one character (RichStepTable::Turn).
    bool TakeTurns(const StateInfo& info);
    bool TurnPasses(const StateInfo& info, const Turn& turn, nint from, bool& save) const;
    bool TurnPassesOver(const StateInfo& info, nint from, nint before) const;
    nint RunToJoin(const Turn& turn) const;
    void EnterTurn(const Turn& turn, bool entries);
    void ResumeTurn(nint point);
    // How many characters after the turn's position a turn enters its `j`-th state at.
    static nint TurnOffset(const Turn& turn, nint j) { return j >= turn.captures ? 1 : 0; }
};

nint Search::IndexOf(State* state) const {
    const uintptr_t data = reinterpret_cast<uintptr_t>(state->userData);
    const uintptr_t first = reinterpret_cast<uintptr_t>(datas);
    const uintptr_t last = reinterpret_cast<uintptr_t>(datas + stateCount);
    NUBO_ASSERT(data >= first && data < last, "the DFA state belongs to this RichInterpretor");
    return static_cast<nint>((data - first) / sizeof(RichInterpretor::UserData));
}

// The live capture records of the winning path into `delivered`, over what it held: its array
// serves match after match, as the records' own does search after search.
void Search::Deliver(List<CaptureRecord>& delivered) const {
    const nint live = current.captureCount;
    for (nint k = 0; k < live && k < delivered.size(); k++)
        delivered[k] = captures[k];
    for (nint k = delivered.size(); k < live; k++)
        delivered.add(captures[k]);
    if (delivered.size() > live)
        delivered.removerange(live, delivered.size() - live);
}

// Remembers that searches entering `state` at the positions from `from` to `to`, under the
// captures' version `under`, fail. Only the running version can come again: the versions made
// after the point being restored are gone for good. The memo holds one version's pairs.
void Search::Failed(nint state, const wchar_t* from, const wchar_t* to, nuint64_t under) {
    if (!memo.Active() || setup.memoSlots[state] < 0 || under != version)
        return;
    if (work.memoVersion != version) {
        memo.Clear();
        work.memoVersion = version;
    }
    memo.MarkFailed(setup.memoSlots[state], static_cast<nint>(from - start),
                    static_cast<nint>(to - start));
}

// After a capture of number `capture` opened or closed: a new version when a back-reference
// reads that number.
inline void Search::NewVersion(nint capture) {
    if (setup.referenced && setup.referenced[capture + 1])
        version = ++work.lastVersion;
}

// Counts a step against the bound and sets the memo up once the call has run long enough.
inline void Search::Step() {
    if (NUBO_UNLIKELY(++work.steps > work.stepsToCheck))
        CheckSteps();
}

// The step count has reached the next point worth a look: the step bound, or the step after
// which the memo is set up.
void Search::CheckSteps() {
    if (limits.maxSteps != 0 && work.steps > limits.maxSteps)
        throw Stopped{RichSearch::StepLimit};
    const nuint64_t memoAfter = work.memoTried ? 0 : MemoAfter();
    if (!work.memoTried && work.steps > memoAfter)
        StartMemo();
    work.stepsToCheck = limits.maxSteps != 0 ? limits.maxSteps : ~nuint64_t(0);
    if (!work.memoTried)
        work.stepsToCheck = std::min(work.stepsToCheck, memoAfter);
}

// After how many steps of a call its searches set the memo up: setup.memoAfterSteps, or fewer
// over a short text. The memo costs its set-up and a mark at each failure, which a search that
// visits each of its pairs once or twice never wins back; but a search that has taken more steps
// than twice the pairs of a short text (the memo's slots at each position from where the running
// search began to the text's end) has come back to some pair, and there the memo bounds what is
// left, so that an exponential search over a short text stops early instead of running its first
// few hundred steps unmemoised. Worked out where the step count asks for a look, so that a scan
// that never searches pays nothing for it; the text is measured only as far as a text that short
// goes.
nuint64_t Search::MemoAfter() const {
    const nuint64_t most = setup.memoAfterSteps;
    const nuint64_t perPosition = 2 * static_cast<nuint64_t>(setup.memoSlotCount);
    // A text of `most` characters or more holds that many pairs at least.
    if (perPosition == 0 || (textEnd && static_cast<nuint64_t>(textEnd - input) >= most))
        return most;
    // A text shorter than `most` whose end is known: what the lines below give, without their
    // division (past `longest` characters the product is over `most` all the same).
    if (textEnd)
        return std::min(most, perPosition * (static_cast<nuint64_t>(textEnd - input) + 1));
    const nuint64_t longest = most / perPosition;  // a text this long holds `most` pairs
    if (longest == 0)
        return most;
    const nuint64_t length = textEnd ? std::min(static_cast<nuint64_t>(textEnd - input), longest)
                                     : wcsnlen(input, static_cast<size_t>(longest));
    return std::min(most, perPosition * (length + 1));
}

void Search::StartMemo() {
    work.memoTried = true;
    if (!setup.memoSlots)
        return;
    // Under a memory bound the memo takes at most half of what the stacks leave; it counts
    // with all it may grow to, so that its growth never takes the search over the bound.
    size_t most = kMemoMostBytes;
    if (limits.maxMemory != 0) {
        const size_t held = StackBytes();
        most = held < limits.maxMemory ? static_cast<size_t>(limits.maxMemory - held) / 2 : 0;
    }
    if (memo.Start(setup.memoSlotCount, most))
        memo.Advance(static_cast<nint>(input - start));
}

// The bytes the stacks of the search hold: the backtracking memory a bound counts, with the
// memo's.
size_t Search::StackBytes() const {
    return work.StackBytes();
}

// Throws at the memory bound when the stacks would hold `moreBytes` more than they do.
void Search::Afford(size_t moreBytes) const {
    if (limits.maxMemory == 0)
        return;
    if (StackBytes() + memo.MostBytes() + moreBytes > limits.maxMemory)
        throw Stopped{RichSearch::MemoryLimit};
}

// Before a push at `count`: when the push appends to a full list, doubles the list's room in one
// step. A List grows by a quarter at a time, and the stacks of a long loop would otherwise
// reallocate at almost every tenth push.
template <typename T>
void Search::Room(List<T>& list, nint count) {
    const nint capacity = list.capacity();
    if (count != list.size() || list.size() != capacity)
        return;
    const nint most = std::numeric_limits<nint>::max();
    const nint larger = capacity < 8 ? 8 : capacity <= most / 2 ? capacity * 2 : most;
    Afford(static_cast<size_t>(larger - capacity) * sizeof(T));
    list.reserve(larger);
}

// Builds the entry in place: one built apart and copied in is written in pieces and read back
// whole, which the processor cannot forward from its stores.
// Writes `value` at `at` of a list that runs parallel to stateSavers: over a stale entry, or
// appended.
template <typename T, size_t N>
inline void Search::PutAt(SmallVector<T, N>& list, size_t at, const T& value) {
    if (at < list.size()) {
        list[at] = value;
        return;
    }
    if (NUBO_UNLIKELY(list.size() == list.capacity()))
        Afford(list.capacity() * sizeof(T));
    list.push_back(value);
}

inline void Search::PushTrail(int32_t visit, nint index, nint from, nint previous,
                              nuint64_t under) {
    if (NUBO_UNLIKELY(trail.size() == trail.capacity()))
        Afford(trail.capacity() * sizeof(TrailEntry));
    trail.emplace_back(visit, index, from, previous, under);
}

// A state that comes round again one character on, with nothing saved in between, as in a loop
// over one state, needs no entry of its own: the last entry already restores what the state had
// before it, and every live point is older than that entry, so no restore can ask for the value
// in between (a loop's merged point sets it itself). The entry then stands for the visits from
// its own position to the state's last visit.
NUBO_INLINE void Search::Visit(nint index, const wchar_t* reading) {
    if (visitsKept && !visitsKept[index])
        return;
    const size_t size = trail.size();
    const bool covered = shortcuts && size > 0 && trail[size - 1].visit &&
                         trail[size - 1].index == index && lastVisit[index] &&
                         lastVisit[index] + 1 == reading &&
                         (current.stateSaverCount == 0 ||
                          static_cast<size_t>(notes[current.stateSaverCount - 1].mark) < size);
    if (!covered)
        PushTrail(1, index, Offset(reading), Offset(lastVisit[index]), version);
    lastVisit[index] = reading;
}

// Saves a backtracking point taken when trail had `mark` entries. `loop`: the point was saved
// taking a Chars transition from its state back to itself. Such a point one character after
// the newest one, which was saved the same way at the same state with the same stacks and with
// nothing on the trail since but the visit that followed it, joins that point as one more
// character of its run.
void Search::SavePoint(const StateSaver& point, size_t mark, bool loop, nuint64_t under) {
    const nint top = current.stateSaverCount - 1;
    if (loop && top >= 0 && notes[top].run >= 0 && shortcuts) {
        const StateSaver& last = stateSavers[top];
        if (last.currentState == point.currentState && last.minTransition == point.minTransition &&
            last.captureCount == point.captureCount &&
            last.extensionSaverAvailable == point.extensionSaverAvailable &&
            last.extensionSaverCount == point.extensionSaverCount &&
            last.storeType == StateSaver::Other && point.storeType == StateSaver::Other &&
            last.reading + notes[top].run + 1 == point.reading &&
            mark == static_cast<size_t>(notes[top].mark) + 1 && trail.size() == mark) {
            notes[top].run++;
            return;
        }
    }
    PushPoint(point, PointNote{static_cast<nint>(mark), loop ? 0 : -1}, under);
}

// Pushes a backtracking point with what it adds to its snapshot.
void Search::PushPoint(const StateSaver& point, const PointNote& note, nuint64_t under) {
    // notes, and versions where there are back-references, run parallel to stateSavers
    const size_t at = static_cast<size_t>(current.stateSaverCount);
    Room(stateSavers, current.stateSaverCount);
    PutAt(notes, at, note);
    if (setup.referenced)  // without back-references every version is 0
        PutAt(versions, at, under);
    PushNonSaver(stateSavers, current.stateSaverCount, point);
}

// Undoes the trail down to `mark`. The visits undone are done with: their subtrees failed,
// unless `failed` is false (a negative look-ahead's body that matched).
void Search::UndoTrail(size_t mark, bool failed) {
    while (trail.size() > mark) {
        const TrailEntry& entry = trail.back();
        if (entry.visit) {
            if (failed)
                Failed(entry.index, start + entry.from, lastVisit[entry.index], entry.version);
            lastVisit[entry.index] = entry.previous < 0 ? nullptr : start + entry.previous;
        } else {
            captures[entry.index].length = entry.previous;
        }
        trail.pop_back();
    }
}

// A positive look-ahead's body has matched, from the look-ahead's backtracking point `point` on:
// the points inside the body go (the look-ahead is atomic) and the body's visits leave the path,
// so that the next exploration of the body, from wherever it begins, sees none of them. The
// closed captures stay on the trail, to reopen when the search backtracks to the look-ahead's
// point; its point stays too, as a plain point, so the transitions after the Positive are still
// tried if what follows fails.
void Search::CloseLookAhead(nint point) {
    const StateSaver& opened = stateSavers[point];
    ForgetBody(IndexOf(current.currentState), opened.reading, current.reading);
    current.stateSaverCount = point + 1;
    stateSavers[point].storeType = StateSaver::Other;
    const size_t mark = static_cast<size_t>(notes[point].mark);
    size_t kept = mark;
    for (size_t k = trail.size(); k > mark; k--) {
        const TrailEntry& entry = trail[k - 1];
        if (entry.visit)
            lastVisit[entry.index] = entry.previous < 0 ? nullptr : start + entry.previous;
    }
    for (size_t k = mark; k < trail.size(); k++) {
        if (!trail[k].visit)
            trail[kept++] = trail[k];
    }
    while (trail.size() > kept)
        trail.pop_back();
}

// A look-ahead's body, entered at `from`, has matched in `state` at `to`. What its exploration
// found to fail may have failed only because the matching path held a pair of it (those pairs
// lie from `from` to `to`), so the memo forgets the pairs of the body's states there: another
// exploration of the body, from elsewhere, must not take them for failures.
void Search::ForgetBody(nint state, const wchar_t* from, const wchar_t* to) {
    if (!memo.Active() || !setup.memoLevels)
        return;
    const int32_t* level = setup.memoLevels + 2 * state;
    if (level[0] < level[1])
        memo.Forget(static_cast<nint>(from - start), static_cast<nint>(to - start), level[0],
                    level[1]);
}

// Ends a search: every state's last visit back to none; when the search failed, every pair on
// its last path failed too. Under a captures' version other than the first, those pairs are not
// marked: the next search begins with the first version and no other comes twice, so nothing
// would ask for them. The memo only moves on to the running version, as marking one of them
// would have made it, so that what it tells the next searches stays the same.
void Search::ForgetVisits(bool failed) {
    if (failed && (version == 0 || !memo.Active())) {
        UndoTrail(0);
        return;
    }
    bool marks = false;  // whether UndoTrail would mark a pair
    for (const TrailEntry& entry : trail) {
        if (!entry.visit)
            continue;
        marks = marks || (failed && setup.memoSlots[entry.index] >= 0 && entry.version == version);
        lastVisit[entry.index] = nullptr;
    }
    if (marks)
        work.memoVersion = version;
    trail.clear();
}
// The newest live backtracking point saved at a transition of the given look-ahead kind.
nint Search::FindPoint(StateSaver::StateStoreType type) const {
    for (nint k = current.stateSaverCount - 1; k >= 0; k--) {
        if (stateSavers[k].storeType == type)
            return k;
    }
    return -1;
}

// The number of characters a back-reference consumes at the current position, or -1 when it
// cannot be taken. An index of -1 accepts the first closed capture of the number whose text
// matches; an index k refers only to the k-th record of that number, open ones counted.
inline nint Search::BackReference(Transition* transition, const wchar_t* reading) const {
    if (current.captureCount == 0)
        return -1;
    // The live records lie within the list (captureCount never exceeds its size), so they are
    // read in a row without a bounds check each: a lazy loop asks here at every character.
    const CaptureRecord* records = &captures[0];
    nint occurrence = 0;
    for (nint k = 0; k < current.captureCount; k++) {
        const CaptureRecord& record = records[k];
        if (record.capture != transition->capture)
            continue;
        const bool wanted = transition->index == -1 || transition->index == occurrence;
        if (record.length >= 0 && wanted && SameText(start + record.start, reading, record.length))
            return record.length;
        if (transition->index != -1 && transition->index == occurrence)
            return -1;
        occurrence++;
    }
    return -1;
}

// Tries a transition that is not Chars at the current position. On Passes, `next` is where
// the search goes on and `lookAheadPoint` the point of the positive look-ahead an End closes.
// On Restarts a negative look-ahead's body has matched: the running snapshot is back at the
// point saved at its Negative transition, to go on with the transitions after it.
NUBO_INLINE Search::Trial Search::TryOther(const Edge& edge, const wchar_t*& next,
                                           nint& lookAheadPoint) {
    // A chain of tests rather than a switch: each branch is taken by the same transitions every
    // time, which predicts better than one jump through a table.
    const Transition::Type type = edge.type;
    if (type == Transition::Nop || type == Transition::Capture || type == Transition::Positive ||
        type == Transition::Negative) {
        return Trial::Passes;
    }
    if (type == Transition::Match) {
        const nint length = BackReference(edge.transition, current.reading);
        if (length < 0)
            return Trial::Fails;
        next += length;
        return Trial::Passes;
    }
    if (type == Transition::End)
        return TryEnd(next, lookAheadPoint);
    if (type == Transition::BeginString)
        return current.reading == start ? Trial::Passes : Trial::Fails;
    if (type == Transition::EndString)
        return *current.reading == 0 ? Trial::Passes : Trial::Fails;
    return Trial::Fails;  // Epsilon and NegativeFail are never taken here
}

// TryOther for End: what closing the innermost open extension does.
Search::Trial Search::TryEnd(const wchar_t*& next, nint& lookAheadPoint) {
    if (current.extensionSaverAvailable == -1)
        return Trial::Fails;
    const Transition::Type opener =
        extensionSavers[current.extensionSaverAvailable].transition->type;
    if (opener == Transition::Positive) {
        // The body matched: go on from where the look-ahead began.
        lookAheadPoint = FindPoint(StateSaver::Positive);
        if (lookAheadPoint == -1)
            return Trial::Fails;
        next = stateSavers[lookAheadPoint].reading;
        return Trial::Passes;
    }
    if (opener == Transition::Negative) {
        // The body matched, so the look-ahead fails.
        const nint point = FindPoint(StateSaver::Negative);
        if (point == -1)
            return Trial::Fails;
        ForgetBody(IndexOf(current.currentState), stateSavers[point].reading, current.reading);
        UndoTrail(static_cast<size_t>(notes[point].mark), false);
        current = stateSavers[point];
        current.storeType = StateSaver::Other;
        return Trial::Restarts;
    }
    return opener == Transition::Capture ? Trial::Passes : Trial::Fails;
}

// Tries the transitions of the current state from minTransition on and takes the first that
// passes. Returns false when none does.
bool Search::TryTransitions() {
    nint s = IndexOf(current.currentState);
    const StateInfo* info = &table.Info(s);
    if (setup.plain && info->plain && current.minTransition == 0 && !ClosesLookAhead(*info))
        return PlainSteps(info);
    if (shortcuts && info->lazyLoop && current.minTransition == 0 &&
        current.storeType == StateSaver::Other) {
        if (!LazyLoop(s, *info))
            return false;
        if (setup.plain)
            return true;  // LazyLoop took the way out
    }
    // In a tabled state only the Chars transition that holds the character can pass: the
    // transitions tried are that one and those that are not Chars, in list order.
    const int32_t* row = Row(*info);
    nint chars = row ? CharsAt(row, *current.reading) : -1;
    for (nint i = current.minTransition; i < info->count; i++) {
        if (row) {
            const nint other = info->nextOther[i];
            i = chars >= i && chars < other ? chars : other;
            if (i == info->count)
                break;
        }
        const Edge& edge = info->edges[i];
        const wchar_t* next = current.reading;
        nint lookAheadPoint = -1;
        // Chars, the most common case, is tested apart, by a branch that predicts well.
        if (edge.type == Transition::Chars) {
            // The terminating NUL lies in no range, whatever the range says.
            const wchar_t c = *current.reading;
            if (c == 0 || c < edge.begin || c > edge.end)
                continue;
            next++;
        } else {
            const Trial trial = TryOther(edge, next, lookAheadPoint);
            if (trial == Trial::Fails)
                continue;
            if (trial == Trial::Restarts) {
                s = IndexOf(current.currentState);
                info = &table.Info(s);
                row = Row(*info);
                chars = row ? CharsAt(row, *current.reading) : -1;
                i = current.minTransition - 1;
                continue;
            }
        }
        const nint target = edge.target >= 0 ? edge.target : IndexOf(edge.targetState);
        // A negative look-ahead whose body is known to fail succeeds: its body is entered, to
        // fail at once and go on past the look-ahead.
        if (Blocked(target, next) &&
            (edge.type != Transition::Negative || Revisits(target, next))) {
            if (lookAheadPoint < 0)
                continue;
            // A positive look-ahead's body has matched, but the way on from where it began is
            // abandoned: the look-ahead fails as a whole, not just this way out of its body.
            CloseLookAhead(lookAheadPoint);
            return false;
        }
        if (shortcuts && LeavesStacksAlone(edge.type) && DeadEnd(table.Info(target), next)) {
            // Taking the transition would fail at once and come back here to try the next
            // one, by the point Take saves; without such a point, to the newest older one.
            // HasAlternative, with the Chars transition of a tabled state known already.
            const bool alternative =
                row ? current.storeType != StateSaver::Other || i < info->lastOther || chars > i
                    : HasAlternative(current, *info, i);
            if (NeedKeepState(s) && alternative)
                continue;
            return false;
        }
        // The Capture that begins a turn of a loop around captures of one character: the turns
        // from here on, a turn at a step, where they pass whole.
        if (edge.type == Transition::Capture && NUBO_UNLIKELY(info->turn != nullptr) &&
            i == info->turn->transition && setup.turns && TakeTurns(*info)) {
            return true;
        }
        Take(edge, i, s, *info, target, next, lookAheadPoint);
        return true;
    }
    return false;
}

// Whether the one transition of a plain state is an End that closes a look-ahead, which
// TryTransitions takes by the general step.
inline bool Search::ClosesLookAhead(const StateInfo& info) const {
    return info.edges[0].type == Transition::End && current.extensionSaverAvailable != -1 &&
           extensionSavers[current.extensionSaverAvailable].transition->type != Transition::Capture;
}

// The step of a plain state, as TryTransitions takes it: at most one transition can pass (the
// Chars transition that holds the character, or the one other transition), and no point is saved
// on leaving, so that failing it, or stepping into a state that is blocked or fails at once there,
// leaves the search nowhere to go but back to an older point. Where it enters another plain state
// that is not final, the search steps on from there at once, counting the step as Run would.
bool Search::PlainSteps(const StateInfo* info) {
    for (;;) {
        const wchar_t* next = current.reading;
        const Edge* edge = info->edges;
        if (info->hasChars) {
            const nint chars = CharsAt(info->chars, *next);
            if (chars < 0)
                return false;
            edge += chars;
            next++;
        } else {
            nint lookAheadPoint = -1;
            if (TryOther(*edge, next, lookAheadPoint) != Trial::Passes)
                return false;
        }
        const nint target = edge->target >= 0 ? edge->target : IndexOf(edge->targetState);
        const StateInfo& entered = table.Info(target);
        if (Blocked(target, next) || (LeavesStacksAlone(edge->type) && DeadEnd(entered, next)))
            return false;
        if (edge->type == Transition::Capture)
            OpenCapture(edge->transition);
        else if (edge->type == Transition::End)
            CloseCapture();
        current.reading = next;
        current.currentState = edge->targetState;
        Visit(target, next);
        if (entered.final || !entered.plain || ClosesLookAhead(entered))
            return true;
        Step();
        info = &entered;
    }
}

// The steps of a lazy loop over one state S, as TryTransitions takes them, while the way out
// fails at once: the Nop out is passed over (its target was visited here already, is known to
// fail here, or is a dead end), and the one Chars transition that holds the character goes round
// to S again. Such a step saves no point (no transition after the Chars can pass), needs no
// dead-end test of S (its Nop always passes), and cannot revisit S (S was last visited one
// character back). Returns false where TryTransitions would find no transition; true at the first
// position where the way out may pass, after taking the way out there as TryTransitions would
// (the Nop is S's first transition, neither blocked nor a dead end there), or, without plain
// steps, for TryTransitions to take it.
// Once round, the loop goes on a stretch at a time where it can (LazyStretch).
bool Search::LazyLoop(nint s, const StateInfo& info) {
    const Edge& exit = info.edges[0];
    const StateInfo& out = table.Info(exit.target);
    const int32_t* row = info.chars;
    // After the first visit here the trail's newest entry is that visit of S, with no point
    // after it: every later one is covered by it (Visit), and only the last visit moves on.
    bool covered = false;
    const wchar_t lead = ReferenceLead(out);
    std::optional<simd::CharRanges> stops;  // where a stretch ends, once round
    for (;;) {
        if ((lead == 0 || *current.reading == lead) && !Blocked(exit.target, current.reading) &&
            !DeadEnd(out, current.reading)) {
            if (setup.plain)
                Take(exit, 0, s, info, exit.target, current.reading, -1);
            return true;
        }
        const nint chars = CharsAt(row, *current.reading);
        const wchar_t* next = current.reading + 1;
        if (chars < 0 || Blocked(s, next))
            return false;
        Step();
        current.reading = next;
        if (covered) {
            lastVisit[s] = next;
        } else {
            Visit(s, next);
            covered = true;
            if (!LazyRanges(info, out, stops))
                stops.reset();
        }
        if (stops)
            LazyStretch(s, exit.target, *stops);
    }
}

// The characters at which a stretch of the lazy loop of `info` ends, under the running
// captures: its stops (the step table's) and the first character of each text a back-reference
// of the way out may read; false where there are none or they do not fit.
bool Search::LazyRanges(const StateInfo& info, const StateInfo& out,
                        std::optional<simd::CharRanges>& ranges) const {
    const RichStepTable::LazyStops* stops = info.lazyStops;
    if (!setup.stretches || !stops)
        return false;
    static_assert(RichStepTable::kMostLazyStops <= simd::kMostRanges, "the kernel tests them all");
    wchar_t begins[simd::kMostRanges], ends[simd::kMostRanges];
    nint count = stops->count;
    std::copy(stops->begins, stops->begins + count, begins);
    std::copy(stops->ends, stops->ends + count, ends);
    for (nint t = 0; t < out.count && stops->references; t++) {
        if (out.edges[t].type != Transition::Match)
            continue;
        // A superset serves: every closed record of the number, whichever the reference reads.
        const nint capture = out.edges[t].transition->capture;
        for (nint k = 0; k < current.captureCount; k++) {
            const CaptureRecord& record = captures[k];
            if (record.capture != capture || record.length < 0)
                continue;
            if (record.length == 0)
                return false;  // the reference passes everywhere
            const nuint c = static_cast<nuint>(start[record.start]);
            auto holds = [&](nint j) {
                return c - static_cast<nuint>(begins[j]) <=
                       static_cast<nuint>(ends[j]) - static_cast<nuint>(begins[j]);
            };
            nint j = 0;
            while (j < count && !holds(j))
                j++;
            if (j < count)
                continue;
            if (count == simd::kMostRanges)
                return false;
            begins[count] = ends[count] = static_cast<wchar_t>(c);
            count++;
        }
    }
    if (count == 0) {
        begins[0] = ends[0] = 0;  // the NUL alone, which ends every stretch anyway
        count = 1;
    }
    ranges.emplace(begins, ends, count);
    return true;
}

// Within LazyLoop, once round in S: the characters from the current one on at which the way out
// certainly fails by their character alone and the loop goes round, taken at once, a step each,
// as the one-by-one steps take them. Their way out is no more blocked than by its character
// where the memo knows no failure from here on and the way out's state was not visited ahead
// of here; the stretch stops short of the step at which the step count asks for a look.
void Search::LazyStretch(nint s, nint exit, const simd::CharRanges& stops) {
    const wchar_t* at = current.reading;
    if (*at == 0 || stops.Holds(*at))
        return;
    if (memo.Active() && work.memoVersion == version && memo.Highest() >= Offset(at) &&
        (setup.memoSlots[s] >= 0 || setup.memoSlots[exit] >= 0)) {
        return;
    }
    if (lastVisit[exit] && lastVisit[exit] >= at)
        return;
    const nuint64_t room = work.stepsToCheck > work.steps ? work.stepsToCheck - work.steps : 0;
    const nint most =
        static_cast<nint>(std::min<nuint64_t>(room, std::numeric_limits<nint>::max()));
    const wchar_t* stop = FindStop(at, most, stops);
    work.steps += static_cast<nuint64_t>(stop - at);
    current.reading = stop;
    lastVisit[s] = stop;
}

// The first of the `most` characters from `from` on that lies in `ranges` or is the text's NUL,
// or the one after them. Up to the buffer's end where it is known, in one search; otherwise a
// block at a time, each measured first, so that the search never reads past the NUL: a small
// one first, as most lazy loops stop a few characters on, then large ones for a long run.
const wchar_t* Search::FindStop(const wchar_t* from, nint most,
                                const simd::CharRanges& ranges) const {
    const bool wide = simd::HasAvx2();
    if (textEnd) {
        const size_t length =
            std::min(static_cast<size_t>(most), static_cast<size_t>(textEnd - from));
        const wchar_t* hit = simd::FindInRangesOrNul(from, length, ranges, wide);
        return hit ? hit : from + length;
    }
    const size_t kFirstStopBlock = 64;  // characters measured and searched at a time
    const size_t kStopBlock = 1024;
    size_t taken = 0;
    while (taken < static_cast<size_t>(most)) {
        const size_t block =
            std::min(taken == 0 ? kFirstStopBlock : kStopBlock, static_cast<size_t>(most) - taken);
        const wchar_t* at = from + taken;
        const size_t length = wcsnlen(at, block);
        if (const wchar_t* hit = length ? simd::FindInRanges(at, length, ranges, wide) : nullptr)
            return hit;
        taken += length;
        if (length < block)
            break;  // the terminating NUL
    }
    return from + taken;
}

// For LazyLoop: where the way out is a state whose one transition is a back-reference that reads
// one closed, non-empty capture record, the record's first character, without which the way out
// is a dead end; 0 otherwise. The records stay as they are while the loop runs.
wchar_t Search::ReferenceLead(const StateInfo& out) const {
    if (out.count != 1 || out.edges[0].type != Transition::Match || out.neverStuck)
        return 0;
    const Transition* transition = out.edges[0].transition;
    if (transition->index > 0)
        return 0;
    const CaptureRecord* found = nullptr;
    for (nint k = 0; k < current.captureCount; k++) {
        const CaptureRecord& record = captures[k];
        if (record.capture != transition->capture)
            continue;
        if (found)
            return 0;
        found = &record;
    }
    return found && found->length > 0 ? start[found->start] : 0;
}

// Whether a transition after `index` of the state of `old` may still be taken from `old`. A
// point from which none can would only be restored to fail at once, so it is not saved: the
// search goes on exactly as if it were. Points taken at a look-ahead are always saved, since
// the look-ahead's end and the way out of a negative look-ahead look for them. A Chars
// transition is passable only when the character lies in its range; Epsilon and NegativeFail
// are never taken here.
NUBO_INLINE bool Search::HasAlternative(const StateSaver& old, const StateInfo& info,
                                        nint index) const {
    if (old.storeType != StateSaver::Other || index < info.lastOther)
        return true;
    // Past the last other transition only Chars remain, and when their ranges are disjoint none
    // holds the character a Chars transition has just consumed.
    if (info.edges[index].type == Transition::Chars && info.disjointChars)
        return false;
    const wchar_t c = *old.reading;
    if (const int32_t* row = Row(info))
        return CharsAt(row, c) > index;
    for (nint i = index + 1; i < info.count; i++) {
        const Edge& edge = info.edges[i];
        if (edge.type == Transition::Chars) {
            if (c != 0 && c >= edge.begin && c <= edge.end)
                return true;
        } else if (edge.type != Transition::Epsilon && edge.type != Transition::NegativeFail) {
            return true;
        }
    }
    return false;
}

// Whether a search in `state` at `reading` cannot take any transition and is not done: every
// transition certainly fails there. Transitions that cannot be judged without being taken
// count as passable.
NUBO_INLINE bool Search::DeadEnd(const StateInfo& info, const wchar_t* reading) const {
    if (info.neverStuck)
        return false;
    if (const int32_t* row = Row(info)) {
        if (info.hasChars && CharsAt(row, *reading) != -1)
            return false;
        for (nint i = info.nextOther[0]; i < info.count; i = info.nextOther[i + 1]) {
            if (OtherPasses(info.edges[i], reading))
                return false;
        }
        return true;
    }
    const wchar_t c = *reading;
    for (nint i = 0; i < info.count; i++) {
        const Edge& edge = info.edges[i];
        if (edge.type == Transition::Chars) {
            if (c != 0 && c >= edge.begin && c <= edge.end)
                return false;
        } else if (OtherPasses(edge, reading)) {
            return false;
        }
    }
    return true;
}

// For DeadEnd: whether a transition that is not Chars may pass at `reading`.
inline bool Search::OtherPasses(const Edge& edge, const wchar_t* reading) const {
    if (edge.type == Transition::Match)
        return BackReference(edge.transition, reading) >= 0;
    if (edge.type == Transition::BeginString)
        return reading == start;
    if (edge.type == Transition::EndString)
        return *reading == 0;
    return edge.type != Transition::Epsilon && edge.type != Transition::NegativeFail;
}

// Applies what a passable transition does to the stacks, saves the backtracking point when the
// state has alternatives, and moves to the target.
NUBO_INLINE void Search::Take(const Edge& edge, nint index, nint s, const StateInfo& info,
                              nint target, const wchar_t* next, nint lookAheadPoint) {
    Transition* transition = edge.transition;
    const size_t mark = trail.size();
    const nuint64_t before = version;
    // Whether to save the point to come back to, and the point: the snapshot before the step,
    // which nothing has changed on the way here from TryTransitions. A look-ahead's point is
    // always saved (its end and its way out look for it).
    const bool lookAhead = edge.type == Transition::Positive || edge.type == Transition::Negative;
    bool save =
        NeedKeepState(s) && (!shortcuts || lookAhead || HasAlternative(current, info, index));
    StateSaver old;
    if (save)
        old = current;
    switch (edge.type) {
        case Transition::Capture:
            OpenCapture(transition);
            break;
        case Transition::Positive:
        case Transition::Negative: {
            ExtensionSaver opened{};
            opened.captureListIndex = -1;
            opened.transition = transition;
            opened.reading = current.reading;
            Room(extensionSavers, current.extensionSaverCount);
            Push(extensionSavers, current.extensionSaverAvailable, current.extensionSaverCount,
                 opened);
            old.storeType = transition->type == Transition::Positive ? StateSaver::Positive
                                                                     : StateSaver::Negative;
            break;
        }
        case Transition::End:
            if (extensionSavers[current.extensionSaverAvailable].transition->type ==
                Transition::Capture) {
                CloseCapture();
            } else {
                Pop(extensionSavers, current.extensionSaverAvailable, current.extensionSaverCount);
                CloseLookAhead(lookAheadPoint);
                save = false;
            }
            break;
        default:
            break;
    }
    if (save) {
        // A Chars transition round to the same state may join the loop's run of points. Its
        // point tries the transitions after it; of those, the other Chars transitions of a state
        // whose ranges are disjoint cannot pass where this one did, so the point may as well
        // begin at the first transition after it that is not Chars, the same for every
        // character of the run.
        const bool loop = edge.type == Transition::Chars && target == s && info.disjointChars;
        old.minTransition = loop ? info.nextOther[index + 1] : index + 1;
        SavePoint(old, mark, loop, before);
        current.reading = next;
        current.currentState = edge.targetState;
        current.minTransition = 0;
        Visit(target, next);
        if (loop && shortcuts)
            FollowLoop(s, info);
        else if (setup.chains && edge.type == Transition::Chars)
            FollowChain();
        return;
    }
    current.reading = next;
    current.currentState = edge.targetState;
    current.minTransition = 0;
    Visit(target, next);
}

// What a Capture transition does to the stacks: the capture opens at the current position.
NUBO_INLINE void Search::OpenCapture(Transition* transition) {
    ExtensionSaver opened{};
    opened.captureListIndex = current.captureCount;
    opened.transition = transition;
    opened.reading = current.reading;
    Room(extensionSavers, current.extensionSaverCount);
    Push(extensionSavers, current.extensionSaverAvailable, current.extensionSaverCount, opened);
    Room(captures, current.captureCount);
    PushNonSaver(
        captures, current.captureCount,
        CaptureRecord{transition->capture, static_cast<nint>(current.reading - start), -1});
    NewVersion(transition->capture);
}

// What an End transition that closes a capture does: the innermost open extension, that capture,
// closes at the current position, and the trail keeps its record's length for backtracking.
NUBO_INLINE void Search::CloseCapture() {
    const ExtensionSaver closed =
        Pop(extensionSavers, current.extensionSaverAvailable, current.extensionSaverCount);
    CaptureRecord& record = captures[closed.captureListIndex];
    PushTrail(0, closed.captureListIndex, -1, record.length, 0);
    record.length = static_cast<nint>(current.reading - start) - record.start;
    NewVersion(record.capture);
}

// After a point of a loop run was saved and the loop went round: the characters after it that
// TryTransitions would take the same way, by the loop's Chars transition first with the same
// point to save, join the run here, a step each, without the general step.
void Search::FollowLoop(nint s, const StateInfo& info) {
    const nint top = current.stateSaverCount - 1;
    const int32_t* row = info.chars;
    if (!row || info.lazyLoop || top < 0 || notes[top].run < 0 ||
        stateSavers[top].currentState != current.currentState ||
        current.storeType != StateSaver::Other ||
        trail.size() != static_cast<size_t>(notes[top].mark) + 1) {
        return;
    }
    const nint resume = stateSavers[top].minTransition;
    const wchar_t* at = current.reading;
    // The run stands for the characters up to the one before `at`, where the state was last
    // visited, so no step here revisits it.
    if (stateSavers[top].reading + notes[top].run + 1 != at || lastVisit[s] != at)
        return;
    // The run's progress is kept here and written back before anything that reads it or may
    // stop the search, so that the loop holds what it reads in registers.
    nint run = notes[top].run;
    auto settle = [&] {
        notes[top].run = run;
        current.reading = at;
        lastVisit[s] = at;
    };
    // A run that goes on past its first characters is looked at for a stretch the loop takes at
    // once, and again after each look of the step count; most runs are shorter.
    const nint kFirstStretch = 32;
    nint taken = 0;    // characters this call took one by one
    bool look = true;  // whether to look for a stretch once past the first characters
    for (;;) {
        if (look && taken >= kFirstStretch) {
            look = false;
            const nint stretch = LoopStretch(s, info, resume, at);
            work.steps += static_cast<nuint64_t>(stretch);
            run += stretch;
            at += stretch;
        }
        const nint chars = CharsAt(row, *at);
        if (chars < 0 || chars >= info.nextOther[0] || info.edges[chars].target != s ||
            info.nextOther[chars + 1] != resume) {
            break;
        }
        // HasAlternative of a plain point at the loop's Chars transition, in a state whose
        // ranges are disjoint: an other transition after it.
        const wchar_t* next = at + 1;
        if (KnownToFail(s, next) || DeadEnd(info, next) || chars >= info.lastOther)
            break;
        if (NUBO_UNLIKELY(work.steps >= work.stepsToCheck)) {
            settle();
            Step();
            look = true;
        } else {
            work.steps++;
        }
        run++;
        at = next;
        taken++;
    }
    settle();
}

// After a point was saved at a Chars transition into another state: the characters after it
// that TryTransitions would take the same way, a Chars transition tried before every other one
// of its state into another state that is neither blocked nor a dead end there, saving the point
// it saves, are taken here a step each without the general step (the copies of a bounded loop,
// one after the other). It stops short of the step at which the step count asks for a look.
void Search::FollowChain() {
    for (;;) {
        State* state = current.currentState;
        if (state->finalstate || work.steps >= work.stepsToCheck)
            return;
        const nint s = IndexOf(state);
        const StateInfo& info = table.Info(s);
        if (info.copyRun > 0 && FollowCopies(info))
            continue;
        if (!info.chars || info.lazyLoop)
            return;
        const nint chars = CharsAt(info.chars, *current.reading);
        if (chars < 0 || chars >= info.nextOther[0])
            return;
        const Edge& edge = info.edges[chars];
        const wchar_t* next = current.reading + 1;
        if (edge.target < 0 || edge.target == s || Blocked(edge.target, next) ||
            DeadEnd(table.Info(edge.target), next)) {
            return;
        }
        work.steps++;
        if (NeedKeepState(s) && HasAlternative(current, info, chars)) {
            StateSaver old = current;
            old.minTransition = chars + 1;
            SavePoint(old, trail.size(), false, version);
        }
        current.reading = next;
        current.currentState = edge.targetState;
        Visit(edge.target, next);
    }
}

// Within FollowChain, at a copy of a bounded loop after which copies like it follow
// (RichStepTable::FindCopies): takes at once the copies the one-by-one steps would take, each a
// character of their set into the next copy, which the memo does not know to fail there, and
// which lies on no cycle, so is not on the path already. One backtracking point stands for the
// points of them all, its note counting the copies after its own. Their visits stay off the
// trail: a state on no cycle is entered only where it is not on the path, so no step asks for
// its visit while it is; the memo learns of their failure when the point gives them back
// (GiveBackCopies). Stops short of the step at which the step count asks for a look. Returns
// whether it took any.
bool Search::FollowCopies(const StateInfo& info) {
    if (current.storeType != StateSaver::Other)
        return false;
    const nint most = static_cast<nint>(
        std::min<nuint64_t>(static_cast<nuint64_t>(info.copyRun), work.stepsToCheck - work.steps));
    const int32_t* row = info.chars;
    const wchar_t* at = current.reading;
    // The memo has something to say where it knows a failure after the run's first character.
    const bool memoAsks = memo.Active() && setup.memoSlots && work.memoVersion == version &&
                          memo.Highest() > Offset(at);
    nint taken = 0;
    // A long run is read by the vector search of the loops over one character, where the memo
    // has nothing to say.
    const nint kLongRun = 16;
    if (most >= kLongRun && setup.stretches && !memoAsks && info.copyStops) {
        taken = static_cast<nint>(FindStop(at, most, *info.copyStops) - at);
    } else {
        while (taken < most && CharsAt(row, at[taken]) >= 0) {
            if (memoAsks && KnownToFail(table.CopyAfter(info, taken + 1).state, at + taken + 1))
                break;
            taken++;
        }
    }
    if (taken == 0)
        return false;
    StateSaver point = current;
    point.minTransition = info.nextOther[0];  // the Chars after the one taken cannot pass there
    SavePoint(point, trail.size(), false, version);
    notes[current.stateSaverCount - 1].copies = taken - 1;
    work.steps += static_cast<nuint64_t>(taken);
    current.reading = at + taken;
    current.currentState = table.CopyAfter(info, taken).object;
    return true;
}

// Restores the newest copy of the run of copies at `point` (FollowCopies), after dropping the
// newest ones from which the way on fails at once by their character alone, as FailsAtOnce
// would drop them one by one (DropCopies). The visit of the copy after each copy given back is
// undone as the one-by-one restore undoes it: the memo learns that it failed. The point's own
// copy, the oldest, is restored as a plain point is, for FailsAtOnce to judge.
void Search::GiveBackCopies(nint point) {
    version = VersionOf(point);
    UndoTrail(static_cast<size_t>(notes[point].mark));
    const StateSaver& first = stateSavers[point];
    const StateInfo& info = table.Info(IndexOf(first.currentState));
    const nint newest = notes[point].copies;
    const nint kept = newest - DropCopies(first, info, newest);
    FailCopies(info, first.reading, kept + 1, newest + 1);
    current = first;  // its count of points leaves the point out
    current.storeType = StateSaver::Other;
    if (kept == 0)
        return;
    current.reading += kept;
    current.currentState = table.CopyAfter(info, kept).object;
    current.stateSaverCount = point + 1;
    notes[point].copies = kept - 1;
}

// For GiveBackCopies: how many of the copies of the run at `first`, from its `newest` one back
// (not its own), the way on fails from at once, each counting the steps FailsAtOnce counts,
// found by a search backward for the newest character at which it may pass (CopiesExit). It
// stops short of the step at which the step count asks for a look.
nint Search::DropCopies(const StateSaver& first, const StateInfo& info, nint newest) {
    nint cost = 0;
    CollectedRanges lead;
    if (newest == 0 || !CopiesExit(first, info, cost, lead))
        return 0;
    const nuint64_t room = work.stepsToCheck > work.steps ? work.stepsToCheck - work.steps : 0;
    const nint most =
        static_cast<nint>(std::min<nuint64_t>(static_cast<nuint64_t>(newest), room / cost));
    // The next candidate is mostly a few characters back: those are looked at one by one, the
    // rest by the vector search. Each copy took its character, so none of them is the NUL.
    const wchar_t* top = first.reading + newest;
    const nint kNear = 16;
    nint dropped = 0;
    while (dropped < most && dropped < kNear && !lead.Holds(top[-dropped]))
        dropped++;
    std::optional<simd::CharRanges> ranges;
    if (dropped == kNear && dropped < most && (lead.count == 0 || lead.Join(ranges))) {
        const wchar_t* low = top - (most - 1);
        const wchar_t* hit = ranges ? simd::FindLastInRanges(low, static_cast<size_t>(most - kNear),
                                                             *ranges, simd::HasAvx2())
                                    : nullptr;
        dropped = hit ? static_cast<nint>(top - hit) : most;
    }
    while (dropped < most && !lead.Holds(top[-dropped]))
        dropped++;  // more ranges than the vector search tests
    work.steps += static_cast<nuint64_t>(dropped) * static_cast<nuint64_t>(cost);
    return dropped;
}

// For DropCopies: the characters at which the way on from a copy of the run at `first`, by the
// transitions of `info` after its Chars, may pass or do anything but fail at once (into
// `collected`), and the steps FailsAtOnce counts where it fails at once (`cost`). That is the
// same at every other character of a copy after the point's own (past the text's beginning, not
// at its end) where the way goes, as StepFails takes it, through Nops and the Ends of captures
// that no back-reference reads, saving no point, into states that lie on no cycle and that the
// memo cannot know to fail, and ends in a state all of whose transitions fail by the character
// (Chars, a back-reference to a capture whose texts are not empty, anchors). False where it
// depends on more than the character.
bool Search::CopiesExit(const StateSaver& first, const StateInfo& info, nint& cost,
                        CollectedRanges& collected) const {
    const nint kMostFailing = 8;
    // A back-reference fails where the text does not begin with the first character of one of
    // the closed records it may read, and passes everywhere where one of them is empty.
    auto collectReference = [&](const Edge& edge) {
        for (nint k = 0; k < first.captureCount; k++) {
            const CaptureRecord& record = captures[k];
            if (record.capture != edge.transition->capture || record.length < 0)
                continue;
            if (record.length == 0)
                return Judged::Passes;
            const wchar_t c = start[record.start];
            if (!collected.Add(c, c))
                return Judged::Unknown;
        }
        return Judged::Fails;
    };
    nint s = IndexOf(first.currentState);
    nint from = info.nextOther[0];
    nint extension = first.extensionSaverAvailable;
    bool closed = false;  // whether the way closed a capture: a back-reference then reads it
    cost = 1;
    for (nint depth = 0; depth < kMostFailing; depth++) {
        const StateInfo& at = table.Info(s);
        nint entered = -1;
        for (nint i = from; i < at.count && entered < 0; i++) {
            const Edge& edge = at.edges[i];
            switch (edge.type) {
                case Transition::Chars:
                    if (!collected.Add(edge.begin, edge.end))
                        return false;
                    continue;
                case Transition::BeginString:
                case Transition::EndString:
                case Transition::Epsilon:
                case Transition::NegativeFail:
                    continue;
                case Transition::Match:
                    if (closed || collectReference(edge) != Judged::Fails)
                        return false;
                    continue;
                case Transition::Nop: {
                    if (!CopiesStepInto(edge.target))
                        return false;
                    const Judged stuck =
                        StuckBut(table.Info(edge.target), collected, collectReference);
                    if (stuck == Judged::Unknown)
                        return false;
                    if (stuck == Judged::Fails)
                        continue;
                    break;
                }
                case Transition::End: {
                    if (extension == -1)
                        continue;
                    const Transition* opener = extensionSavers[extension].transition;
                    if (opener->type != Transition::Capture ||
                        (setup.referenced && setup.referenced[opener->capture + 1]) ||
                        !CopiesStepInto(edge.target)) {
                        return false;
                    }
                    extension = extensionSavers[extension].previous;
                    closed = true;
                    break;
                }
                default:
                    return false;
            }
            // The step goes on without saving a point: no transition after it may pass.
            if (edge.targetState->finalstate || (NeedKeepState(s) && i < at.lastOther))
                return false;
            for (nint k = i + 1; k < at.count; k++) {
                if (at.edges[k].type == Transition::Chars)
                    return false;
            }
            entered = edge.target;
        }
        if (entered < 0)
            return true;
        cost++;
        s = entered;
        from = 0;
        if (table.Info(s).lazyLoop)
            return false;
    }
    return false;
}

// For CopiesExit: whether a step into `target` is never refused: the state lies on no cycle, so
// is not on the path, and the memo cannot know it to fail.
bool Search::CopiesStepInto(nint target) const {
    return target >= 0 && !table.Info(target).onCycle &&
           !(memo.Active() && setup.memoSlots && setup.memoSlots[target] >= 0);
}

// For GiveBackCopies: the copies `from` to `to` after the one of the run at `base` were visited
// one character apart from `base` on, and what followed each failed. They are marked newest
// first, as undoing the trail marks them: the memo's window then grows once, to the farthest.
void Search::FailCopies(const StateInfo& info, const wchar_t* base, nint from, nint to) {
    if (!memo.Active() || !setup.memoSlots)
        return;
    for (nint k = to; k >= from; k--) {
        const nint state = table.CopyAfter(info, k).state;
        Failed(state, base + k, base + k, version);
    }
}

// Within FollowLoop: how many characters from `at` on the loop takes one by one there, found by
// a vector search for the first one it stops at (LoopStops); 0 where that cannot be told by the
// characters alone. The memo must know no failure after `at` and the state must never be a dead
// end, and the stretch ends where the step count asks for a look, which FollowLoop then takes.
nint Search::LoopStretch(nint s, const StateInfo& info, nint resume, const wchar_t* at) {
    if (!setup.stretches || !info.neverStuck || !FindLoopStops(s, info, resume))
        return 0;
    if (memo.Active() && setup.memoSlots[s] >= 0 && work.memoVersion == version &&
        memo.Highest() > Offset(at)) {
        return 0;
    }
    const nuint64_t room = work.stepsToCheck > work.steps ? work.stepsToCheck - work.steps : 0;
    const nint most =
        static_cast<nint>(std::min<nuint64_t>(room, std::numeric_limits<nint>::max()));
    return static_cast<nint>(FindStop(at, most, *ways.loopStops) - at);
}

// Works out, once per state and point, the characters at which the loop of FollowLoop stops:
// those outside the ranges of the Chars transitions it goes round by (a transition back to `s`
// whose point resumes at `resume` and that has an other transition after it), as ranges of the
// vector kernel (NUL apart, which the search measures). False when they do not fit it.
bool Search::FindLoopStops(nint s, const StateInfo& info, nint resume) {
    if (s == ways.stopsState && resume == ways.stopsResume)
        return ways.loopStops.has_value();
    ways.stopsState = s;
    ways.stopsResume = resume;
    ways.loopStops.reset();
    // The characters as unsigned numbers: the ranges the loop takes lie in 1..WCHAR_MAX, so that
    // a negative character falls outside them, as in the signed comparison of a step.
    const size_t kMostTaken = 16;
    std::pair<nuint, nuint> taken[kMostTaken];
    size_t takenCount = 0;
    for (nint i = 0; i < info.nextOther[0]; i++) {
        const Edge& edge = info.edges[i];
        if (edge.target != s || info.nextOther[i + 1] != resume || i >= info.lastOther)
            continue;
        if (edge.end == 0)
            continue;  // the NUL alone, which no loop takes
        if (edge.begin < 0 || edge.end < 0 || takenCount == kMostTaken)
            return false;
        taken[takenCount++] = {std::max<nuint>(static_cast<nuint>(edge.begin), 1),
                               static_cast<nuint>(edge.end)};
    }
    if (takenCount == 0)
        return false;
    std::sort(taken, taken + takenCount);
    wchar_t begins[simd::kMostRanges], ends[simd::kMostRanges];
    nint count = 0;
    nuint first = 1;  // the first character not yet placed
    for (size_t k = 0; k < takenCount; k++) {
        if (taken[k].first > first) {
            if (count == simd::kMostRanges)
                return false;
            begins[count] = static_cast<wchar_t>(first);
            ends[count] = static_cast<wchar_t>(taken[k].first - 1);
            count++;
        }
        first = std::max(first, taken[k].second + 1);
    }
    if (count == simd::kMostRanges)
        return false;
    begins[count] = static_cast<wchar_t>(first);
    ends[count] = static_cast<wchar_t>(std::numeric_limits<nuint>::max());
    ways.loopStops.emplace(begins, ends, count + 1);
    return true;
}

// Restores the newest character of the loop run at `point`: the search goes on in the loop's
// state at that character, with the run one shorter. The visits of the state after it are done
// with.
void Search::ResumeLoop(nint point) {
    version = VersionOf(point);
    UndoTrail(static_cast<size_t>(notes[point].mark) + 1);
    const StateSaver& first = stateSavers[point];
    const wchar_t* reading = first.reading + notes[point].run;
    const nint s = IndexOf(first.currentState);
    if (lastVisit[s] > reading)
        Failed(s, reading + 1, lastVisit[s], version);
    lastVisit[s] = reading;
    current = first;
    current.reading = reading;
    current.stateSaverCount = point + 1;
    current.storeType = StateSaver::Other;
    notes[point].run--;
}

// Before ResumeLoop: drops, one step each, the newest characters of the loop run at `point`
// from which every transition the point would try fails at once, as restoring them one by one
// would find (a greedy loop giving back characters until its way out can pass).
void Search::SkipFailingExits(nint point) {
    version = VersionOf(point);
    UndoTrail(static_cast<size_t>(notes[point].mark) + 1);
    const StateSaver& first = stateSavers[point];
    const nint s = IndexOf(first.currentState);
    const StateInfo& info = table.Info(s);
    while (notes[point].run > 0 &&
           ExitsFail(s, info, first.minTransition, first.reading + notes[point].run)) {
        Step();
        notes[point].run--;
        SkipToLead(point, s, info);
    }
}

// Within SkipFailingExits: drops at once the newest characters of the run at `point` at which
// the way out fails by their character alone, back to the newest one of the lead, counting a
// step for each as the one-by-one drop does. It stops short of the step at which the step count
// asks for a look (the bound, the memo), which the one-by-one drop then takes.
void Search::SkipToLead(nint point, nint s, const StateInfo& info) {
    const nint run = notes[point].run;
    const StateSaver& first = stateSavers[point];
    if (run < 2 || !FindLead(s, info, first.minTransition))
        return;
    // The characters of the run were each taken by the loop, so none of them is the NUL.
    const wchar_t* low = first.reading + 1;
    const wchar_t* top = first.reading + run;
    const wchar_t* hit = ways.leadEmpty ? nullptr
                                        : simd::FindLastInRanges(low, static_cast<size_t>(run),
                                                                 *ways.lead, simd::HasAvx2());
    nuint64_t skip = static_cast<nuint64_t>(hit ? top - hit : run);
    const nuint64_t room = work.stepsToCheck > work.steps ? work.stepsToCheck - work.steps : 0;
    skip = std::min(skip, room);
    work.steps += skip;
    notes[point].run -= static_cast<nint>(skip);
}

// Within Backtrack, after SkipFailingExits: where the way out of the loop run at `point` is a
// literal (FindLiteral), gives back the run's characters from the newest on at once while the
// literal fails at each before its end, as the general steps would one by one. At a character
// where the literal enters none of its states, the way out fails at once: a step drops it, as in
// SkipFailingExits. Where it enters some and then stops, the character is restored (ResumeLoop)
// and tried: the step into the literal and one for each state of it entered, the last of which
// fails and backtracks. Those steps change nothing that outlasts them: they save no point, their
// visits are undone by the backtracking that follows, and the literal's states have no place in
// the memo. What the restores leave behind is written once at the end, as the visits they mark
// failed join up: the loop state's last visit, and the failure of its visits after it, which
// nothing here reads. Stops where the general steps must run: the text holds the whole literal,
// the step count would ask for a look on the way, or the visits would make the trail grow.
// Returns whether it gave back any character.
bool Search::LiteralFails(nint point) {
    const StateSaver& first = stateSavers[point];
    const nint s = IndexOf(first.currentState);
    if (!FindLiteral(s, table.Info(s), first.minTransition)) {
        ways.literalOf = first.currentState;
        return false;
    }
    const wchar_t* base = first.reading;
    nint run = notes[point].run;
    nuint64_t steps = work.steps;
    const wchar_t* restored = nullptr;  // the oldest character restored here
    while (run > 0) {
        const wchar_t* at = base + run;
        const nint entered = LiteralEntered(at);
        if (entered == ways.literalLength)
            break;
        const nuint64_t cost = static_cast<nuint64_t>(entered) + 1;
        if (steps + cost > work.stepsToCheck ||
            trail.size() + static_cast<size_t>(entered) > trail.capacity()) {
            break;
        }
        steps += cost;
        run--;
        if (entered > 0) {
            restored = at;
            continue;
        }
        // The characters before it outside the literal's first range fail as this one did.
        const nint skip =
            std::min(LiteralSkip(base, run),
                     static_cast<nint>(std::min<nuint64_t>(work.stepsToCheck - steps, run)));
        steps += static_cast<nuint64_t>(skip);
        run -= skip;
    }
    const bool gave = run != notes[point].run;
    notes[point].run = run;
    work.steps = steps;
    if (restored) {
        version = VersionOf(point);
        if (lastVisit[s] > restored)
            Failed(s, restored + 1, lastVisit[s], version);
        lastVisit[s] = restored;
    }
    return gave;
}

// How many states of the literal a search entering it at `at` goes into before one fails
// (ways.literalLength when none does): a state is entered where it is not being revisited and its
// character follows. The text's NUL lies in no range, and no character past it is read.
inline nint Search::LiteralEntered(const wchar_t* at) const {
    nint entered = 0;
    while (entered < ways.literalLength) {
        const wchar_t c = at[entered];
        if (lastVisit[ways.literalStates[entered]] == at + entered || c == 0 ||
            c < ways.literalBegins[entered] || c > ways.literalEnds[entered]) {
            break;
        }
        entered++;
    }
    return entered;
}

// Of the `run` characters after `base`, how many of the newest lie outside the literal's first
// range (all of them when none lies in it), found by a backward vector search.
nint Search::LiteralSkip(const wchar_t* base, nint run) const {
    // The next candidate is mostly a few characters back: those are looked at one by one, the
    // rest by the vector search.
    const nint kNear = 16;
    const wchar_t* top = base + run;
    for (nint k = 0; k < run && k < kNear; k++) {
        if (top[-k] >= ways.literalBegins[0] && top[-k] <= ways.literalEnds[0])
            return k;
    }
    if (run <= kNear)
        return run;
    const wchar_t* hit = simd::FindLastInRanges(base + 1, static_cast<size_t>(run - kNear),
                                                *ways.literalFirst, simd::HasAvx2());
    return static_cast<nint>(hit ? top - hit : run);
}

// Works out, once per state and first transition, whether the way out of state `s` from
// transition `from` on is a literal: the last transition is a Nop, and from its target on the
// states have one transition each, Chars, into a state of the DFA, are not final, hold no place
// in the memo and come once each. The chain ends at the first state that is not such (a final
// state, a branch), where the general steps take over.
bool Search::FindLiteral(nint s, const StateInfo& info, nint from) {
    if (s == ways.literalState && from == ways.literalFrom)
        return ways.literalLength > 0;
    ways.literalState = s;
    ways.literalFrom = from;
    ways.literalLength = 0;
    ways.literalFirst.reset();
    if (from != info.count - 1 || info.edges[from].type != Transition::Nop)
        return false;
    auto listed = [&](nint state) {
        return state == s || std::find(ways.literalStates, ways.literalStates + ways.literalLength,
                                       state) != ways.literalStates + ways.literalLength;
    };
    for (nint state = info.edges[from].target; state >= 0 && ways.literalLength < kMostLiteral;) {
        const StateInfo& link = table.Info(state);
        if (listed(state) || link.count != 1 || link.neverStuck ||
            link.edges[0].type != Transition::Chars ||
            (setup.memoSlots && setup.memoSlots[state] >= 0)) {
            break;
        }
        ways.literalStates[ways.literalLength] = state;
        ways.literalBegins[ways.literalLength] = link.edges[0].begin;
        ways.literalEnds[ways.literalLength] = link.edges[0].end;
        ways.literalLength++;
        state = link.edges[0].target;
    }
    // The backward search compares characters as unsigned numbers, as a step does for ranges
    // that begin at 0 or later.
    if (ways.literalLength == 0 || ways.literalBegins[0] < 0)
        return ways.literalLength = 0, false;
    ways.literalFirst.emplace(ways.literalBegins, ways.literalEnds, 1);
    return true;
}

// Works out, once per state and first transition, the characters at which a way out of the
// state from transition `from` on may pass at a position past the beginning of the text that
// is not its end; false when that does not depend on the character alone. A Chars transition
// passes at its range; BeginString and EndString never pass there; a Nop passes into a state
// that is stuck there (DeadEnd) unless the character lies in one of its Chars ranges.
bool Search::FindLead(nint s, const StateInfo& info, nint from) {
    if (s == ways.leadState && from == ways.leadFrom)
        return ways.lead.has_value() || ways.leadEmpty;
    ways.leadState = s;
    ways.leadFrom = from;
    ways.lead.reset();
    ways.leadEmpty = false;
    CollectedRanges collected;
    // A back-reference in a state entered by a Nop is taken to pass.
    auto anyReference = [](const Edge&) { return Judged::Passes; };
    for (nint i = from; i < info.count; i++) {
        const Edge& edge = info.edges[i];
        if (edge.type == Transition::Chars) {
            if (!collected.Add(edge.begin, edge.end))
                return false;
            continue;
        }
        if (edge.target < 0 || edge.target == s)
            return false;
        if (edge.type == Transition::BeginString || edge.type == Transition::EndString)
            continue;
        if (edge.type != Transition::Nop ||
            StuckBut(table.Info(edge.target), collected, anyReference) != Judged::Fails) {
            return false;
        }
    }
    if (collected.count == 0) {
        ways.leadEmpty = true;
        return true;
    }
    return collected.Join(ways.lead);
}

// Whether every transition of state `s` from `from` on certainly fails at `at` or leads into a
// state that fails there at once: none but those that only move the search (LeavesStacksAlone),
// none back to `s`.
bool Search::ExitsFail(nint s, const StateInfo& info, nint from, const wchar_t* at) const {
    for (nint i = from; i < info.count; i++) {
        const Edge& edge = info.edges[i];
        if (edge.type == Transition::Chars) {
            const wchar_t c = *at;
            if (c != 0 && c >= edge.begin && c <= edge.end)
                return false;
            continue;
        }
        if (!LeavesStacksAlone(edge.type) || edge.target < 0 || edge.target == s)
            return false;
        if (!OtherPasses(edge, at))
            continue;
        const wchar_t* next = at;
        if (edge.type == Transition::Match)
            return false;  // consumes what it matched: judged by the search itself
        if (!Blocked(edge.target, next) && !DeadEnd(table.Info(edge.target), next))
            return false;
    }
    return true;
}

// Restores the newest backtracking point from which the search may go on; the points from
// which every way on fails at once are given up on the way (FailsAtOnce). Returns false when
// there is none.
bool Search::Backtrack() {
    while (Restore()) {
        if (!setup.chains || !FailsAtOnce())
            return true;
    }
    return false;
}

// Restores the newest backtracking point. Returns false when there is none.
bool Search::Restore() {
    if (current.stateSaverCount == 0)
        return false;
    const nint point = current.stateSaverCount - 1;
    if (notes[point].copies >= 0) {
        GiveBackCopies(point);
        return true;
    }
    if (notes[point].run < kTurnRun) {
        ResumeTurn(point);
        return true;
    }
    while (notes[point].run > 0 && shortcuts) {
        SkipFailingExits(point);
        if (notes[point].run == 0 || !setup.stretches || NoLiteral(stateSavers[point]) ||
            !LiteralFails(point)) {
            break;
        }
    }
    if (notes[point].run > 0) {
        ResumeLoop(point);
        return true;
    }
    version = VersionOf(point);
    UndoTrail(static_cast<size_t>(notes[point].mark));
    current = PopNonSaver(stateSavers, current.stateSaverCount);
    current.storeType = StateSaver::Other;

    State* state = current.currentState;
    const nint taken = current.minTransition - 1;
    const nint count = state->transitions.size();
    if (taken < 0 || taken >= count || state->transitions[taken]->type != Transition::Negative) {
        return true;
    }
    // The body of the negative look-ahead failed in every way, so the look-ahead succeeds: go
    // on through the NegativeFail transition at the same position. The transitions after it
    // stay available as a plain point. A state can hold several look-aheads, each Negative
    // directly followed by its own NegativeFail, so the first one after the Negative is taken
    // (the first of the state when none follows it).
    nint fail = -1;
    for (nint k = 0; k < count && fail == -1; k++) {
        const nint i = (taken + 1 + k) % count;
        if (state->transitions[i]->type == Transition::NegativeFail)
            fail = i;
    }
    const nint resume = std::max(fail + 1, current.minTransition);
    current.minTransition = resume;
    if (fail == -1 || Blocked(IndexOf(state->transitions[fail]->target), current.reading))
        return true;
    if (resume < count)
        SavePoint(current, trail.size(), false, version);
    current.currentState = state->transitions[fail]->target;
    current.minTransition = 0;
    Visit(IndexOf(current.currentState), current.reading);
    return true;
}

// After a restore: whether the steps from the running snapshot certainly fail at its position
// before they consume a character or save a backtracking point, going through states that
// consume nothing (a Nop into the shared exit of a bounded loop's copies, the End that closes a
// capture) into one that fails there. Then those steps are counted, as the general steps would
// count them, and nothing else is done: what they would change (the visits of the states they
// enter, the lengths of the captures they close) the restore that follows them undoes, and none
// of those states has a place in the memo. It looks no further than kMostFailing steps, and
// leaves to the general steps a way that passes a back-reference after closing a capture, closes
// a capture that a back-reference reads (a new captures' version), may need more room on the
// trail, or meets the step at which the step count asks for a look.
bool Search::FailsAtOnce() {
    const nint kMostFailing = 8;
    if (current.currentState->finalstate)
        return false;
    nint s = IndexOf(current.currentState);
    nint from = current.minTransition;
    nint extension = current.extensionSaverAvailable;
    bool closed = false;  // whether the way closed a capture, whose record it leaves as it is
    nint steps = 1;
    for (;;) {
        nint target = -1;
        const nint step = StepFails(s, from, extension, target, closed);
        if (step < 0)
            return false;
        if (step > 0)
            break;
        // The step takes a transition into `target` and enters it: its visit and, after an End,
        // the capture's length go onto the trail.
        if (++steps > kMostFailing ||
            trail.size() + 2 * static_cast<size_t>(steps) > trail.capacity() ||
            (setup.memoSlots && memo.Active() && setup.memoSlots[target] >= 0)) {
            return false;
        }
        s = target;
        from = 0;
    }
    if (work.steps + static_cast<nuint64_t>(steps) > work.stepsToCheck)
        return false;
    work.steps += static_cast<nuint64_t>(steps);
    return true;
}

// For FailsAtOnce: what the step of TryTransitions in state `s` from transition `from` on does
// at the running position, with `extension` the innermost open extension there: 1 when it
// fails, 0 when it takes a Nop or the End of a capture (not one a back-reference reads) into
// `target` without saving a point (`extension` then the one left open, `closed` set after an
// End), -1 when it may do anything else.
nint Search::StepFails(nint s, nint from, nint& extension, nint& target, bool& closed) const {
    const StateInfo& info = table.Info(s);
    const wchar_t* at = current.reading;
    const wchar_t c = *at;
    if (info.lazyLoop && from == 0)
        return -1;  // LazyLoop's steps
    for (nint i = from; i < info.count; i++) {
        const Edge& edge = info.edges[i];
        switch (edge.type) {
            case Transition::Chars:
                if (c != 0 && c >= edge.begin && c <= edge.end)
                    return -1;
                continue;
            case Transition::BeginString:
            case Transition::EndString:
            case Transition::Match:
                if (closed && edge.type == Transition::Match)
                    return -1;
                if (OtherPasses(edge, at))
                    return -1;
                continue;
            case Transition::Epsilon:
            case Transition::NegativeFail:
                continue;
            case Transition::Nop:
                break;
            case Transition::End: {
                if (extension == -1)
                    continue;
                const ExtensionSaver& open = extensionSavers[extension];
                if (open.transition->type != Transition::Capture ||
                    (setup.referenced && setup.referenced[open.transition->capture + 1])) {
                    return -1;
                }
                break;
            }
            default:
                return -1;
        }
        if (edge.target < 0)
            return -1;
        if (Blocked(edge.target, at))
            continue;
        if (edge.type == Transition::Nop && DeadEnd(table.Info(edge.target), at))
            continue;
        if ((NeedKeepState(s) && HasAlternative(current, info, i)) ||
            edge.targetState->finalstate) {
            return -1;
        }
        if (edge.type == Transition::End) {
            extension = extensionSavers[extension].previous;
            closed = true;
        }
        target = edge.target;
        return 0;
    }
    return 1;
}

// At the head of a loop around captures of one character (RichStepTable::Turn), where the general
// step is about to take its turn's Capture transition: takes the turns from here on that the
// general steps would take the same way, each whole (the head's transitions before the Capture
// failing at once, no state of the turn blocked), counting the steps of each. The backtracking
// points the turns leave at the head join one point that knows how many turns it stands for
// (ResumeTurn gives them back one by one); their visits share one trail entry per state of the
// turn, each standing for that state's visits at consecutive positions; and the lengths written as
// their captures close need no entry: those records lie past the captures of every live point, so a
// restore drops them rather than reopens them. Returns false when not even the first turn passes,
// for the general step to take the head's transitions; true with the search back at the head after
// its last turn. It stops short of the step at which the step count asks for a look.
NUBO_NOINLINE bool Search::TakeTurns(const StateInfo& info) {
    const Turn& turn = *info.turn;
    if (current.minTransition > turn.transition || current.storeType != StateSaver::Other)
        return false;
    nint point = RunToJoin(turn);  // the point the turns join, or -1
    bool entries = point >= 0;     // whether the trail holds the run's entries
    nint from = current.minTransition;
    // The head's step of the first turn is counted already.
    nuint64_t cost = static_cast<nuint64_t>(turn.stateCount) - 1;
    bool took = false;
    for (;;) {
        // The turns of one run either all save a point (a greedy loop) or none does (a lazy one).
        bool save = false;
        if (work.steps + cost > work.stepsToCheck || !TurnPasses(info, turn, from, save) ||
            (point >= 0 ? !save : took && save)) {
            break;
        }
        if (save && point < 0) {
            StateSaver old = current;
            old.minTransition = turn.transition + 1;
            PushPoint(old, PointNote{static_cast<nint>(trail.size()), kTurnRun}, version);
            point = current.stateSaverCount - 1;
        } else if (save) {
            notes[point].run--;  // one more turn
        }
        EnterTurn(turn, !entries);
        entries = true;
        work.steps += cost;
        cost = static_cast<nuint64_t>(turn.stateCount);
        from = 0;
        took = true;
    }
    return took;
}

// Whether the turn from the head at the running position passes as the general steps would
// take it: the head's transitions from `from` fail at once before the turn's Capture, the
// character is the turn's, and no state of the turn is blocked where it enters it. `save`:
// whether taking the Capture saves a backtracking point.
inline bool Search::TurnPasses(const StateInfo& info, const Turn& turn, nint from,
                               bool& save) const {
    const wchar_t* at = current.reading;
    const StateInfo& chars = table.Info(turn.states[turn.captures - 1]);
    if (CharsAt(chars.chars, *at) < 0 || !TurnPassesOver(info, from, turn.transition))
        return false;
    for (nint j = 0; j < turn.stateCount; j++) {
        if (Blocked(turn.states[j], at + TurnOffset(turn, j)))
            return false;
    }
    const nint head = turn.states[turn.stateCount - 1];
    save = NeedKeepState(head) && HasAlternative(current, info, turn.transition);
    return true;
}

// Whether the head's transitions from `from` to the one before `before` each fail at the
// running position, or pass into a state that is blocked or stuck there, as TryTransitions
// finds before it moves on to the next (the turn's Capture after them is an alternative, so
// none of them ends the step). They are of the kinds that only move the search (FindTurn).
bool Search::TurnPassesOver(const StateInfo& info, nint from, nint before) const {
    const wchar_t* at = current.reading;
    const wchar_t c = *at;
    for (nint i = from; i < before; i++) {
        const Edge& edge = info.edges[i];
        const wchar_t* next = at;
        if (edge.type == Transition::Chars) {
            if (c == 0 || c < edge.begin || c > edge.end)
                continue;
            next++;
        } else if (!OtherPasses(edge, at)) {
            continue;
        }
        if (!Blocked(edge.target, next) && !DeadEnd(table.Info(edge.target), next))
            return false;
    }
    return true;
}

// The newest backtracking point, when it stands for the turns of `turn` that led here, each
// one turn after the other with nothing else done since: the turns to come join it. Else -1.
nint Search::RunToJoin(const Turn& turn) const {
    const nint top = current.stateSaverCount - 1;
    if (top < 0 || TurnsOf(notes[top]) < 0)
        return -1;
    const StateSaver& first = stateSavers[top];
    const nint taken = TurnsOf(notes[top]) + 1;
    const wchar_t* at = current.reading;
    if (first.currentState != current.currentState || first.reading + taken != at ||
        first.captureCount + taken * turn.captures != current.captureCount ||
        first.extensionSaverAvailable != current.extensionSaverAvailable ||
        first.extensionSaverCount != current.extensionSaverCount || VersionOf(top) != version ||
        trail.size() != static_cast<size_t>(notes[top].mark + turn.stateCount)) {
        return -1;
    }
    for (nint j = 0; j < turn.stateCount; j++) {
        if (lastVisit[turn.states[j]] != at - 1 + TurnOffset(turn, j))
            return -1;
    }
    return top;
}

// Takes one turn that TurnPasses let through: its visits (onto the trail with `entries`, one
// for each state, which the later turns of the run share), its capture records, each one
// character long, and the character. Its states lie on the loop's cycle, so their visits are
// kept. The extensions the turn opens and closes leave no trace the search reads again.
inline void Search::EnterTurn(const Turn& turn, bool entries) {
    const wchar_t* at = current.reading;
    for (nint j = 0; j < turn.stateCount; j++) {
        const nint state = turn.states[j];
        const wchar_t* visit = at + TurnOffset(turn, j);
        if (entries)
            PushTrail(1, state, Offset(visit), Offset(lastVisit[state]), version);
        lastVisit[state] = visit;
    }
    const nint position = static_cast<nint>(at - start);
    if (current.captureCount + turn.captures <= captures.size()) {
        // Over stale records, as the result's list mostly has them from the call before.
        CaptureRecord* records = &captures[current.captureCount];
        for (nint k = 0; k < turn.captures; k++)
            records[k] = CaptureRecord{turn.numbers[k], position, 1};
        current.captureCount += turn.captures;
    } else {
        for (nint k = 0; k < turn.captures; k++) {
            Room(captures, current.captureCount);
            PushNonSaver(captures, current.captureCount,
                         CaptureRecord{turn.numbers[k], position, 1});
        }
    }
    current.reading = at + 1;
    current.minTransition = 0;
}

// Restores the newest turn of the run at `point`: the search goes on at the loop's head before
// that turn, with its records dropped and the run one turn shorter. The visits of the turn's
// states from that turn on are done with.
void Search::ResumeTurn(nint point) {
    const StateSaver& first = stateSavers[point];
    const Turn& turn = *table.Info(IndexOf(first.currentState)).turn;
    const nint taken = TurnsOf(notes[point]);
    version = VersionOf(point);
    const size_t entries = static_cast<size_t>(notes[point].mark + turn.stateCount);
    NUBO_ASSERT(trail.size() >= entries, "trail.size() >= entries");
    UndoTrail(entries);
    const wchar_t* reading = first.reading + taken;
    for (nint j = 0; j < turn.stateCount; j++) {
        const nint state = turn.states[j];
        const wchar_t* visit = reading + TurnOffset(turn, j);
        if (lastVisit[state] >= visit)
            Failed(state, visit, lastVisit[state], version);
        lastVisit[state] = visit - 1;
    }
    current = first;
    current.reading = reading;
    current.captureCount = first.captureCount + taken * turn.captures;
    current.stateSaverCount = point + 1;
    current.storeType = StateSaver::Other;
    notes[point].run++;  // one turn fewer
}

bool Search::Run(State* startState, const wchar_t* from) {
    if (!startState)
        return false;
    input = from;
    version = 0;  // no capture yet: the same captures at every start position
    current.reading = input;
    current.currentState = startState;
    current.minTransition = 0;
    current.captureCount = 0;
    current.stateSaverCount = 0;
    current.extensionSaverAvailable = -1;
    current.extensionSaverCount = 0;
    current.storeType = StateSaver::Other;
    const nint first = IndexOf(startState);
    memo.Advance(static_cast<nint>(input - start));
    if (KnownToFail(first, input))
        return false;
    Visit(first, input);

    bool matched = true;
    while (!current.currentState->finalstate) {
        Step();
        if (!TryTransitions() && !Backtrack()) {
            matched = false;
            break;
        }
    }
    ForgetVisits(!matched);
    if (!matched)
        return false;
    result.start = static_cast<nint>(input - start);
    result.length = static_cast<nint>(current.reading - start) - result.start;
    Deliver(result.captures);
    // What failed on the way may have failed only because the winning path held a pair of
    // it; those pairs lie between the match's start and its end.
    memo.Forget(result.start, result.start + result.length);
    return true;
}

}  // namespace

RichInterpretor::RichInterpretor(Automaton::Ref _dfa) : RichInterpretor(_dfa, nullptr) {
    PrepareSearches();
}

RichInterpretor::RichInterpretor(Automaton::Ref _dfa, const CompactAutomaton& compact)
    : RichInterpretor(_dfa, &compact) {}

namespace {

nuint64_t NextSerial() {
    static std::atomic<nuint64_t> serials{0};
    return serials.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

RichInterpretor::RichInterpretor(Automaton::Ref _dfa, const CompactAutomaton* compact)
    : dfa(_dfa),
      datas(nullptr),
      serial(NextSerial()),
      shortcuts(true),
      stretches(true),
      chains(true),
      plainSteps(true),
      turns(true),
      memoise(true),
      memoAfterSteps(kMemoAfterSteps),
      memoSlotCount(0),
      filterStart(false),
      fewStarts{},
      fewStartCount(0),
      required(0),
      placed(0),
      requiredNear(0),
      requiredFar(0),
      anchored(false),
      wideStarts(false) {
    const nint stateCount = dfa->states.size();
    datas = new UserData[stateCount > 0 ? stateCount : 1];
    datasOwner.Own(dfa.Obj(), datas);
    Prepare(compact);
    BuildStartFilter();
}

// The per-state records and the step table.
void RichInterpretor::Prepare(const CompactAutomaton* compact) {
    const nint stateCount = dfa->states.size();
    for (nint s = 0; s < stateCount; s++) {
        State* state = dfa->states[s].Obj();
        nint chars = 0;
        nint others = 0;
        bool lookAhead = false;
        for (nint t = 0; t < state->transitions.size(); t++) {
            const Transition::Type type = state->transitions[t]->type;
            if (type == Transition::Chars) {
                chars++;
            } else {
                others++;
            }
            if (type == Transition::Positive || type == Transition::Negative)
                lookAhead = true;
        }
        datas[s].NeedKeepState = lookAhead || others > 1 || (chars > 0 && others > 0);
        state->userData = &datas[s];
    }
    table.Build(*dfa.Obj(), compact);
}

// Every search comes here first, so once done it costs one load. A failure leaves the flag
// unset, so that the next search tries again.
void RichInterpretor::PrepareSearches() {
    if (searchesReady.load(std::memory_order_acquire))
        return;
    std::call_once(searchesPrepared, [this] {
        table.BuildLazyStops();
        table.FindCycles();
        table.FindCopies(*dfa.Obj());
        PrepareMemo();
        table.BuildTurns(memoReferenced);  // once the memo knows which captures are referenced
        KeepVisits();
        FindScanLimits();
        searchesReady.store(true, std::memory_order_release);
    });
}

namespace {

// The extensions open at a DFA state, for PrepareMemo: each distinct stack is one node of a tree
// whose root is the empty stack, so that two stacks are equal exactly when their nodes are.
class OpenStacks {
public:
    static const int64_t kCapture = -1;  // the entry of a capture; a look-ahead's is its body

    OpenStacks() : nodes(1, Node{-1, 0, -1}) {}
    // The node of `node` with `entry` pushed.
    nint Push(nint node, int64_t entry) {
        auto found = children.find({node, entry});
        if (found != children.end())
            return found->second;
        const nint child = static_cast<nint>(nodes.size());
        const nint lookAhead =
            entry == kCapture ? nodes[static_cast<size_t>(node)].lookAhead : child;
        nodes.push_back(Node{node, entry, lookAhead});
        children.emplace(std::make_pair(node, entry), child);
        return child;
    }
    nint Parent(nint node) const { return nodes[static_cast<size_t>(node)].parent; }
    int64_t Top(nint node) const { return nodes[static_cast<size_t>(node)].entry; }
    // The node of the innermost look-ahead open at `node`, -1 outside every look-ahead.
    nint LookAhead(nint node) const { return nodes[static_cast<size_t>(node)].lookAhead; }

private:
    struct Node {
        nint parent;
        int64_t entry;
        nint lookAhead;
    };
    std::vector<Node> nodes;
    std::map<std::pair<nint, int64_t>, nint> children;
};

// A look-ahead's entry: its body's first state, and its kind.
int64_t LookAheadEntry(nint body, bool negative) {
    return 2 * static_cast<int64_t>(body) + (negative ? 1 : 0);
}

}  // namespace

// Whether the memo of failed (state, position) pairs serves the pattern, and the states it
// remembers. It serves when every state is reached with the same stack of open extensions
// (captures and look-aheads) on every path, so that what a step can do depends on its state and
// position alone (an End closes what the state says is open), and on the captures that
// back-references read (ReferencesAllowMemo); a pattern with both look-aheads and
// back-references it does not serve (RegexRich.cpp says why). It remembers the states where the
// search branches, and those with a loop over one character. The states inside one look-ahead
// (the innermost open) take consecutive slots, memoLevels says which, so that a body's
// exploration can forget what it alone remembered.
void RichInterpretor::PrepareMemo() {
    memoSlots.clear();
    memoLevels.clear();
    memoSlotCount = 0;
    const nint stateCount = dfa->states.size();
    if (!dfa->startState || stateCount == 0)
        return;
    OpenStacks stacks;
    std::vector<nint> open(static_cast<size_t>(stateCount), -1);
    std::vector<nint> pending;
    const nint first = static_cast<nint>(static_cast<UserData*>(dfa->startState->userData) - datas);
    open[static_cast<size_t>(first)] = 0;
    pending.push_back(first);
    bool lookAheads = false;
    while (!pending.empty()) {
        const nint s = pending.back();
        pending.pop_back();
        const RichStepTable::StateInfo& info = table.Info(s);
        for (nint t = 0; t < info.count; t++) {
            const RichStepTable::Edge& edge = info.edges[t];
            nint node = open[static_cast<size_t>(s)];
            switch (edge.type) {
                case Transition::Positive:
                case Transition::Negative:
                    if (edge.target < 0)
                        return;
                    node = stacks.Push(
                        node, LookAheadEntry(edge.target, edge.type == Transition::Negative));
                    lookAheads = true;
                    break;
                case Transition::Capture:
                    node = stacks.Push(node, OpenStacks::kCapture);
                    break;
                case Transition::End:
                    // Nothing to close: never passes. A negative look-ahead's End is never taken:
                    // its body's match sends the search back to where the look-ahead began.
                    if (node == 0 ||
                        (stacks.Top(node) != OpenStacks::kCapture && stacks.Top(node) % 2 == 1)) {
                        continue;
                    }
                    node = stacks.Parent(node);
                    break;
                case Transition::Epsilon:
                    continue;  // never taken
                default:
                    break;
            }
            if (edge.target < 0)
                return;
            nint& known = open[static_cast<size_t>(edge.target)];
            if (known == -1) {
                known = node;
                pending.push_back(edge.target);
            } else if (known != node) {
                return;
            }
        }
    }
    if (!ReferencesAllowMemo())
        return;
    if (lookAheads && !memoReferenced.empty()) {
        memoReferenced.clear();
        return;
    }
    std::vector<nint> lookAheadOf(static_cast<size_t>(stateCount), -1);
    for (nint s = 0; s < stateCount; s++) {
        if (open[static_cast<size_t>(s)] >= 0)
            lookAheadOf[static_cast<size_t>(s)] = stacks.LookAhead(open[static_cast<size_t>(s)]);
    }
    AssignMemoSlots(lookAheadOf);
}

// PrepareMemo's slots: the states worth remembering, those inside one look-ahead (`lookAheadOf`
// tells by the innermost one, -1 outside every look-ahead) together.
void RichInterpretor::AssignMemoSlots(const std::vector<nint>& lookAheadOf) {
    const nint stateCount = dfa->states.size();
    std::vector<std::pair<nint, nint>> order;  // (innermost look-ahead, state) of each state
    for (nint s = 0; s < stateCount; s++)
        order.emplace_back(lookAheadOf[static_cast<size_t>(s)], s);
    std::sort(order.begin(), order.end());
    std::vector<int32_t> slots(static_cast<size_t>(stateCount), -1);
    std::vector<int32_t> levels(2 * static_cast<size_t>(stateCount), 0);
    int32_t count = 0;
    for (size_t begin = 0, end = 0; begin < order.size(); begin = end) {
        const int32_t levelFirst = count;
        for (end = begin; end < order.size() && order[end].first == order[begin].first; end++) {
            const nint s = order[end].second;
            const RichStepTable::StateInfo& info = table.Info(s);
            bool loop = false;
            for (nint t = 0; t < info.count; t++)
                loop =
                    loop || (info.edges[t].type == Transition::Chars && info.edges[t].target == s);
            if (datas[s].NeedKeepState || loop)
                slots[static_cast<size_t>(s)] = count++;
        }
        for (size_t k = begin; k < end && order[begin].first >= 0; k++) {
            levels[2 * static_cast<size_t>(order[k].second)] = levelFirst;
            levels[2 * static_cast<size_t>(order[k].second) + 1] = count;
        }
    }
    memoSlots.swap(slots);
    if (!order.empty() && order.back().first >= 0)  // some state inside a look-ahead
        memoLevels.swap(levels);
    memoSlotCount = count;
}

// With back-references the memo tells the captures apart by version (RegexRich.cpp). That is
// sound unless a capture can open or close on a cycle that consumes nothing, where two visits
// of one state at one position could see different captures: then the memo does not serve.
// Fills memoReferenced, the capture numbers (+ 1) that back-references read.
bool RichInterpretor::ReferencesAllowMemo() {
    memoReferenced.clear();
    const nint stateCount = dfa->states.size();
    std::vector<uint8_t> referenced(static_cast<size_t>(dfa->captureNames.size()) + 1, 0);
    bool any = false;
    for (nint s = 0; s < stateCount; s++) {
        const RichStepTable::StateInfo& info = table.Info(s);
        for (nint t = 0; t < info.count; t++) {
            const Transition* transition = info.edges[t].transition;
            if (info.edges[t].type != Transition::Match)
                continue;
            const nint slot = transition->capture + 1;
            if (slot < 0 || slot >= static_cast<nint>(referenced.size()))
                return false;
            referenced[static_cast<size_t>(slot)] = 1;
            any = true;
        }
    }
    if (!any)
        return true;
    // Whether some Capture or End edge lies on a cycle of edges that may consume nothing: from
    // its target, its source is reached again through such edges alone.
    auto zeroWidth = [](Transition::Type type) {
        return type != Transition::Chars && type != Transition::Epsilon &&
               type != Transition::NegativeFail;
    };
    std::vector<nint> seen(static_cast<size_t>(stateCount), -1);
    std::vector<nint> pending;
    nint walks = 0;
    for (nint s = 0; s < stateCount; s++) {
        const RichStepTable::StateInfo& info = table.Info(s);
        for (nint t = 0; t < info.count; t++) {
            const RichStepTable::Edge& edge = info.edges[t];
            if (edge.type != Transition::Capture && edge.type != Transition::End)
                continue;
            if (++walks > kMostCycleWalks)
                return false;
            pending.assign(1, edge.target);
            seen[static_cast<size_t>(edge.target)] = walks;
            while (!pending.empty()) {
                const nint u = pending.back();
                pending.pop_back();
                if (u == s)
                    return false;
                const RichStepTable::StateInfo& from = table.Info(u);
                for (nint k = 0; k < from.count; k++) {
                    const nint v = from.edges[k].target;
                    if (zeroWidth(from.edges[k].type) && v >= 0 &&
                        seen[static_cast<size_t>(v)] != walks) {
                        seen[static_cast<size_t>(v)] = walks;
                        pending.push_back(v);
                    }
                }
            }
        }
    }
    memoReferenced.swap(referenced);
    return true;
}

// Which states' visits a search records: those the cycle test or the memo may ask about. The
// cycle test asks whether a state is on the path at the position it is entered at, which it can
// only be where a path leads from the state back to it.
void RichInterpretor::KeepVisits() {
    const nint stateCount = dfa->states.size();
    visitsKept.assign(static_cast<size_t>(stateCount), 1);
    for (nint s = 0; s < stateCount; s++) {
        const bool remembered = memoSlotCount > 0 && memoSlots[static_cast<size_t>(s)] >= 0;
        visitsKept[static_cast<size_t>(s)] = table.Info(s).onCycle || remembered;
    }
}

RichInterpretor::~RichInterpretor() {}

void RichInterpretor::DatasOwner::Own(Automaton* _dfa, UserData* _datas) {
    dfa = _dfa;
    datas = _datas;
}

RichInterpretor::DatasOwner::~DatasOwner() {
    if (!datas)
        return;
    // Leave no pointer into the released records behind in a DFA that others may still hold.
    for (nint s = 0; dfa && s < dfa->states.size(); s++) {
        State* state = dfa->states[s].Obj();
        if (state->userData == &datas[s])
            state->userData = nullptr;
    }
    delete[] datas;
}

// MatchHead (`head`) or Match with the given working memory and bounds. Match tries only the
// positions the start filter lets through; a failed scan leaves the captures empty, as a failed
// search at any position does.
bool RichInterpretor::Scan(const wchar_t* input, const wchar_t* start, RichResult& result,
                           RichSearchWork& work, const RichLimits& limits, bool head,
                           const wchar_t* end) {
    PrepareSearches();
    const nint stateCount = dfa->states.size();
    const SearchSetup setup{datas,
                            &table,
                            shortcuts,
                            shortcuts && stretches,
                            shortcuts && chains,
                            shortcuts && plainSteps,
                            stateCount,
                            memoise && memoSlotCount > 0 ? memoSlots.data() : nullptr,
                            memoSlotCount,
                            memoReferenced.empty() ? nullptr : memoReferenced.data(),
                            static_cast<nuint64_t>(memoAfterSteps),
                            memoLevels.empty() ? nullptr : memoLevels.data(),
                            shortcuts && plainSteps ? visitsKept.data() : nullptr,
                            shortcuts && turns};
    work.Prepare(serial, stateCount, setup.memoSlots, start);
    Search search(setup, work, limits, start, result);
    search.TextEnds(end);
    if (head) {
        if (search.Run(dfa->startState, input))
            return true;
        result.captures.clear();
        return false;
    }
    TextReach clear{input, end};
    const wchar_t* read = SkipToStart(input, clear);
    // A match from `read` on holds the required character at or after `read`: none is left once
    // the scan has passed its last occurrence. It holds `placed` between requiredNear and
    // requiredFar characters on: a start too far before its next occurrence cannot match.
    const wchar_t* need = read;
    const wchar_t* next = read;
    while (*read != 0) {
        if (required != 0 && required != placed && need <= read &&
            !(need = std::wcschr(read, required)))
            break;
        if (placed != 0) {
            if (!(next = NextPlaced(read, next)))
                break;
            if (next - read > requiredFar) {
                read = SkipToStart(next - requiredFar, clear);
                continue;
            }
        }
        if (anchored && read != start)
            break;
        if (search.Run(dfa->startState, read))
            return true;
        read = SkipToStart(read + 1, clear);
    }
    if (*input != 0)
        result.captures.clear();
    return false;
}

bool RichInterpretor::MatchHead(const wchar_t* input, const wchar_t* start, RichResult& result) {
    RichSearchWork work;
    return Scan(input, start, result, work, RichLimits(), true);
}

bool RichInterpretor::Match(const wchar_t* input, const wchar_t* start, RichResult& result) {
    RichSearchWork work;
    return Scan(input, start, result, work, RichLimits(), false);
}

RichSearch::RichSearch(const RichLimits& _limits) : limits(_limits) {}

RichSearch::~RichSearch() {}

size_t RichSearch::Recycle() {
    outcome = Finished;
    if (!work)
        return 0;
    work->Recycle();
    return work->StackBytes() + work->lastVisit.capacity() * sizeof(const wchar_t*);
}

// A search stopped at a bound, or short of memory, leaves nothing behind: no captures, and none
// of its working memory.
bool RichInterpretor::Bounded(const wchar_t* input, const wchar_t* start, RichResult& result,
                              RichSearch& search, bool head, const wchar_t* end) {
    search.outcome = RichSearch::Finished;
    try {
        if (!search.work)
            search.work.reset(new RichSearchWork());
        return Scan(input, start, result, *search.work, search.limits, head, end);
    } catch (const Stopped& stopped) {
        search.outcome = stopped.outcome;
    } catch (const std::bad_alloc&) {
        search.outcome = RichSearch::OutOfMemory;
    }
    search.work.reset();
    result.captures.clear();
    return false;
}

bool RichInterpretor::MatchHead(const wchar_t* input, const wchar_t* start, RichResult& result,
                                RichSearch& search) {
    return Bounded(input, start, result, search, true);
}

bool RichInterpretor::Match(const wchar_t* input, const wchar_t* start, RichResult& result,
                            RichSearch& search) {
    return Bounded(input, start, result, search, false);
}

bool RichInterpretor::Match(const wchar_t* input, const wchar_t* start, const wchar_t* end,
                            RichResult& result, RichSearch& search) {
    return Bounded(input, start, result, search, false, end);
}

const List<std::wstring>& RichInterpretor::CaptureNames() {
    return dfa->captureNames;
}

}  // namespace regex_internal
}  // namespace nubo
