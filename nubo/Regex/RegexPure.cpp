// The table-driven matcher: building the class and transition tables from a DFA, the longest
// match walk, the scan, the single steps and the related-final-state table.
#include "nubo/Regex/RegexPure.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "nubo/Regex/internal/RegexCompactAutomaton.h"
#include "nubo/Regex/internal/RegexHints.h"
#include "nubo/Regex/internal/RegexScratch.h"
#include "nubo/Regex/internal/RegexSimd.h"
#include "nubo/Regex/internal/RegexStartFilter.h"

namespace nubo {
namespace regex_internal {

namespace {

// The two construction messages, Chinese text stored as GBK bytes.
const char* const kOnlyCharsMessage =
    "PureInterpretor::PureInterpretor(Automaton::Ref, CharRange::List&)#"
    "PureInterpretor\326\273\275\323\312\334Transition::Chars\327\252\273\273\241\243";
const char* const kRangeNotNormalisedMessage =
    "PureInterpretor::PureInterpretor(Automaton::Ref, CharRange::List&)#"
    "\326\270\266\250\265\304\327\326\267\373\274\257\327\252\273\273\303\273\323\320\263\366"
    "\317\326\324\332\325\375\271\346\273\257\265\304\327\326\267\373\274\257\275\341\271\373"
    "\311\317\241\243";

const nint kTableSize = 65536;

// The members of a subsets list by bounds, so that a transition's range is found by binary search.
// Equal bounds are ordered by position: the first one found is the first position in the list.
struct RangePosition {
    wchar_t begin;
    wchar_t end;
    nint position;

    bool operator<(const RangePosition& other) const {
        if (begin != other.begin)
            return begin < other.begin;
        if (end != other.end)
            return end < other.end;
        return position < other.position;
    }
};

ScratchVector<RangePosition> IndexRanges(CharRange::List& subsets,
                                         std::pmr::memory_resource* scratch) {
    ScratchVector<RangePosition> positions(scratch);
    positions.reserve(subsets.size());
    for (nint i = 0; i < subsets.size(); i++)
        positions.push_back(RangePosition{subsets[i].begin, subsets[i].end, i});
    std::sort(positions.begin(), positions.end());
    return positions;
}

// The first position of a range with these bounds in the subsets list, or -1.
nint FindRange(const ScratchVector<RangePosition>& positions, const CharRange& range) {
    auto found = std::lower_bound(positions.begin(), positions.end(),
                                  RangePosition{range.begin, range.end, -1});
    if (found == positions.end() || found->begin != range.begin || found->end != range.end)
        return -1;
    return found->position;
}

CompactAutomaton ReadCompact(Automaton* dfa) {
    CompactAutomaton compact;
    ReadAutomaton(dfa, compact);
    return compact;
}

}  // namespace

PureInterpretor::PureInterpretor(const CompactAutomaton& dfa, CharRange::List& subsets)
    : transition(nullptr),
      finalState(nullptr),
      relatedFinalState(nullptr),
      stateCount(0),
      charSetCount(0),
      startState(-1),
      wideClasses(nullptr),
      wideClassCount(0),
      filterStart(false),
      walk(nullptr),
      walkStride(0),
      walkStart(-1),
      walkFinalFrom(0),
      search(nullptr) {
    try {
        Build(dfa, subsets);
    } catch (...) {
        Release();
        throw;
    }
}

// The model is read into the compact form first, states numbered by position and transitions in
// state order, so both ways build the tables alike.
PureInterpretor::PureInterpretor(Automaton::Ref dfa, CharRange::List& subsets)
    : PureInterpretor(ReadCompact(dfa.Obj()), subsets) {}

PureInterpretor::~PureInterpretor() {
    Release();
}

void PureInterpretor::Release() {
    if (transition) {
        delete[] transition[0];  // all rows live in one block
        delete[] transition;
        transition = nullptr;
    }
    delete[] finalState;
    finalState = nullptr;
    delete[] relatedFinalState;
    relatedFinalState = nullptr;
    delete[] wideClasses;
    wideClasses = nullptr;
    delete[] walk;
    walk = nullptr;
    delete search.exchange(nullptr);
}

void PureInterpretor::Build(const CompactAutomaton& dfa, CharRange::List& subsets) {
    stateCount = dfa.StateCount();
    charSetCount = subsets.size() + 1;
    BuildCharMap(subsets);
    startState = dfa.startState;

    // One block for all rows keeps the rows adjacent and the release simple.
    const size_t cells = static_cast<size_t>(stateCount) * static_cast<size_t>(charSetCount);
    if (cells > static_cast<size_t>(MaxPureTableCells))
        throw ExpressionTooComplexMessage;
    transition = new nint*[stateCount > 0 ? stateCount : 1];
    transition[0] = new nint[cells > 0 ? cells : 1];
    std::fill(transition[0], transition[0] + cells, -1);
    for (nint s = 1; s < stateCount; s++)
        transition[s] = transition[s - 1] + charSetCount;

    WalkScratch arena;
    const ScratchVector<RangePosition> positions = IndexRanges(subsets, arena.Resource());
    for (nint s = 0; s < stateCount; s++) {
        for (nint t = dfa.OutBegin(s); t < dfa.OutEnd(s); t++) {
            const CompactEdge& edge = dfa.Out(t);
            if (edge.type != Transition::Chars)
                throw kOnlyCharsMessage;
            nint position = FindRange(positions, edge.range);
            if (position == -1)
                throw kRangeNotNormalisedMessage;
            transition[s][position] = edge.target;
        }
    }

    finalState = new bool[stateCount > 0 ? stateCount : 1];
    for (nint s = 0; s < stateCount; s++)
        finalState[s] = dfa.finalstate[s];
    BuildStartFilter(subsets);
    BuildWalk();
}

// MatchHead's table: the transitions again, as 32-bit row offsets, so that a step is one load
// and one addition: row = walk[row + class]. The rows are ordered with the final states last,
// which makes finality one comparison with walkFinalFrom, and each row ends with its state's
// number for the result. The last class (that of NUL, among others) leads nowhere, so the walk
// stops at the end of the text without a test of its own.
void PureInterpretor::BuildWalk() {
    walkStride = charSetCount + 1;
    WalkScratch arena;
    ScratchVector<int32_t> row(stateCount, 0, arena.Resource());
    int32_t next = 0;
    for (int final = 0; final < 2; final++) {
        if (final == 1)
            walkFinalFrom = next;
        for (nint s = 0; s < stateCount; s++) {
            if (finalState[s] == (final == 1)) {
                row[s] = next;
                next += static_cast<int32_t>(walkStride);
            }
        }
    }
    walk = new int32_t[next > 0 ? next : 1];
    for (nint s = 0; s < stateCount; s++) {
        int32_t* entries = walk + row[s];
        for (nint k = 0; k + 1 < charSetCount; k++) {
            const nint target = transition[s][k];
            entries[k] = target >= 0 && target < stateCount ? row[target] : -1;
        }
        entries[charSetCount - 1] = -1;
        entries[charSetCount] = static_cast<int32_t>(s);
    }
    walkStart = startState >= 0 && startState < stateCount ? row[startState] : -1;
}

void PureInterpretor::BuildCharMap(CharRange::List& subsets) {
    const nint lastClass = charSetCount - 1;
    nint wide = 0;
    // Ascending, disjoint ranges (every normalised list) are written in one pass, gaps and ranges
    // in turn, so that each entry is written once; any other list is written over a filled table,
    // a later range overwriting an earlier one.
    bool ascending = true;
    for (nint i = 0; i < subsets.size(); i++) {
        const CharRange& range = subsets[i];
        if (range.begin > range.end || (i > 0 && range.begin <= subsets[i - 1].end))
            ascending = false;
        if (range.begin <= range.end)
            wide += (range.begin < 0 ? 1 : 0) + (range.end >= kTableSize ? 1 : 0);
    }
    nint written = 0;  // entries below this one hold their final class
    if (!ascending) {
        simd::Fill(charMap, kTableSize, lastClass);
        written = kTableSize;
    }
    for (nint i = 0; i < subsets.size(); i++) {
        const CharRange& range = subsets[i];
        // Only the part of the range inside the table is written.
        const nint begin = std::max<nint>(range.begin, 0);
        const nint end = std::min<nint>(range.end, kTableSize - 1);
        if (begin > end)
            continue;
        if (written < begin)
            simd::Fill(charMap + written, begin - written, lastClass);
        simd::Fill(charMap + begin, end - begin + 1, static_cast<int>(i));
        written = std::max(written, end + 1);
    }
    simd::Fill(charMap + written, kTableSize - written, lastClass);
    // The terminating NUL is never part of a match, whatever the sets hold.
    charMap[0] = lastClass;

    if (wide == 0)
        return;
    wideClasses = new WideClass[wide];
    for (nint i = 0; i < subsets.size(); i++) {
        const CharRange& range = subsets[i];
        if (range.begin > range.end)
            continue;
        if (range.begin < 0) {
            const wchar_t end = std::min<wchar_t>(range.end, -1);
            wideClasses[wideClassCount++] = WideClass{range.begin, end, i};
        }
        if (range.end >= kTableSize) {
            const wchar_t begin = std::max<wchar_t>(range.begin, kTableSize);
            wideClasses[wideClassCount++] = WideClass{begin, range.end, i};
        }
    }
    std::stable_sort(wideClasses, wideClasses + wideClassCount,
                     [](const WideClass& a, const WideClass& b) { return a.begin < b.begin; });
}

nint PureInterpretor::WideCharClass(wchar_t c) const {
    const nint lastClass = charSetCount - 1;
    // The last range that begins at or before c is the only one that can hold it.
    const WideClass* first = wideClasses;
    const WideClass* end = first + wideClassCount;
    const WideClass* after = std::upper_bound(
        first, end, c, [](wchar_t value, const WideClass& range) { return value < range.begin; });
    if (after == first)
        return lastClass;
    const WideClass& candidate = *(after - 1);
    return c <= candidate.end ? candidate.charClass : lastClass;
}

// The outcome of a walk that stopped in `row` before the character at `read` (or the end of the
// text), having passed the final row `finalRow` (-1 for none) at `finalEnd`.
inline bool PureInterpretor::HeadResult(const wchar_t* input, const wchar_t* read, ptrdiff_t row,
                                        ptrdiff_t finalRow, const wchar_t* finalEnd,
                                        PureResult& result) {
    if (finalRow >= 0) {
        result.length = static_cast<nint>(finalEnd - input);
        result.finalState = walk[finalRow + charSetCount];
        return true;
    }
    result.length = static_cast<nint>(read - input);
    if (result.length > 0)
        result.terminateState = walk[row + charSetCount];
    return false;
}

// The walk over characters inside the class table, which calls nothing, so that a short walk
// costs little more than its steps. A character outside the table hands the walk, from its
// beginning, to WideMatchHead. Rows are kept pointer-wide so that a loaded entry needs no
// extension before the next step.
bool PureInterpretor::MatchHead(const wchar_t* input, const wchar_t* start, PureResult& result) {
    result.start = static_cast<nint>(input - start);
    result.finalState = -1;
    result.terminateState = -1;
    if (walkStart < 0) {
        result.length = -1;
        return false;
    }
    const int32_t* table = walk;
    const ptrdiff_t finalFrom = walkFinalFrom;
    ptrdiff_t row = walkStart;
    ptrdiff_t finalRow = -1;          // the row of the last final state passed
    const wchar_t* finalEnd = input;  // where the walk was in it
    const wchar_t* read = input;
    for (;;) {
        if (row >= finalFrom) {
            finalRow = row;
            finalEnd = read;
        }
        const uint32_t code = static_cast<uint32_t>(*read);
        if (code >= 65536)
            return WideMatchHead(input, result);
        ptrdiff_t next = Column(table, charMap[code])[row];
        if (next == row) {
            // A state that loops on this character most often loops on the next ones too (the
            // body of an identifier, a run of digits): while it does, the row stays known, so
            // each step's load waits for its character alone and not for the step before it.
            const ptrdiff_t self = row;
            do {
                read++;
                const uint32_t following = static_cast<uint32_t>(*read);
                if (following >= 65536)
                    return WideMatchHead(input, result);
                next = table[self + charMap[following]];
            } while (next == self);
            if (self >= finalFrom)
                finalEnd = read;
        }
        if (next < 0)
            break;
        row = next;
        read++;
    }
    return HeadResult(input, read, row, finalRow, finalEnd, result);
}

// MatchHead's walk for a text with characters outside the class table.
bool PureInterpretor::WideMatchHead(const wchar_t* input, PureResult& result) {
    ptrdiff_t row = walkStart;
    ptrdiff_t finalRow = -1;
    const wchar_t* finalEnd = input;
    const wchar_t* read = input;
    for (;;) {
        if (row >= walkFinalFrom) {
            finalRow = row;
            finalEnd = read;
        }
        const ptrdiff_t next = Column(walk, CharClass(*read))[row];
        if (next < 0)
            break;
        row = next;
        read++;
    }
    return HeadResult(input, read, row, finalRow, finalEnd, result);
}

bool PureInterpretor::Match(const wchar_t* input, const wchar_t* start, PureResult& result) {
    return Match(input, start, nullptr, result);
}

bool PureInterpretor::Match(const wchar_t* input, const wchar_t* start, const wchar_t* end,
                            PureResult& result) {
    SearchAutomaton* automaton = search.load(std::memory_order_acquire);
    if (!automaton) {
        std::call_once(searchOnce, [this] { BuildSearch(); });
        automaton = search.load(std::memory_order_acquire);
    }
    if (automaton && automaton->usable)
        return SearchScan(input, start, end, result);
    return RestartScan(input, start, end, result);
}

// The scan by restarts. Only the positions the start filter lets through are tried. When the
// scan fails, `result` must hold the outcome at the last position of the text, as if every
// position had been tried; that position is tried too when the filter skipped it.
bool PureInterpretor::RestartScan(const wchar_t* input, const wchar_t* start, const wchar_t* end,
                                  PureResult& result) {
    // Restarting costs the characters each failed walk reads; past this budget, merge the walks.
    // Merging first clears a table of one entry per state, so the budget covers that too.
    size_t walked = 0;
    size_t budget = 256 + static_cast<size_t>(stateCount);
    const wchar_t* tried = nullptr;
    // The quick test rules out walks that die early; from a final start state every walk
    // succeeds, so it must not be used there.
    const bool quick = startState >= 0 && startState < stateCount && !finalState[startState];
    const StartFilter* filter = startFilter.get();
    const wchar_t* read = filterStart ? filter->Skip(input, end) : input;
    while (*read != 0) {
        if (walked > budget)
            return MergedScan(read, start, result);
        budget += 4;
        // Most walks that fail die within two characters: those need no result.
        const nint first = quick ? transition[startState][CharClass(read[0])] : 0;
        if (quick && (first == -1 || (!finalState[first] && read[1] != 0 &&
                                      transition[first][CharClass(read[1])] == -1))) {
            walked += first == -1 ? 0 : 1;
        } else {
            if (MatchHead(read, start, result))
                return true;
            walked += static_cast<size_t>(result.length);
            tried = read;
        }
        read = filterStart ? filter->Skip(read + 1, end) : read + 1;
    }
    if (read != input && tried != read - 1)
        MatchHead(read - 1, start, result);
    return false;
}

// Runs the walks of MatchHead from every position at or after `from` side by side, one step per
// character. Walks in the same state at the same position go on identically, so each state keeps
// only the walk that started first. The first start whose walk reaches a final state is the
// answer once no walk that started earlier is still alive; MatchHead from there then fills the
// result, exactly as the plain scan would. When no walk succeeds, the plain scan's result is the
// outcome at the last position, which MatchHead gives again in one step.
bool PureInterpretor::MergedScan(const wchar_t* from, const wchar_t* start, PureResult& result) {
    std::vector<const wchar_t*> earliest(stateCount, nullptr);  // per state: its walk's start
    std::vector<const wchar_t*> next(stateCount, nullptr);
    std::vector<nint> active, stepped;  // the states with a walk, now and after the next step
    const wchar_t* found = nullptr;     // the earliest start known to succeed
    const wchar_t* read = from;
    const StartFilter* filter = startFilter.get();
    for (;;) {
        // With no walk alive, the next one begins where the start filter stops.
        if (!found && active.empty() && filterStart)
            read = filter->Skip(read);
        if (!found && *read != 0 && startState != -1 && (!filterStart || filter->Holds(*read))) {
            if (!earliest[startState])
                active.push_back(startState);
            if (!earliest[startState] || read < earliest[startState])
                earliest[startState] = read;
        }
        for (nint state : active) {
            if (finalState[state] && (!found || earliest[state] < found))
                found = earliest[state];
        }
        // With no match yet the scan goes on, also when the filter has left no walk alive.
        bool earlierAlive = !found;
        for (size_t i = 0; i < active.size() && !earlierAlive; i++)
            earlierAlive = earliest[active[i]] < found;
        if (!earlierAlive || *read == 0)
            break;
        const nint charClass = CharClass(*read);
        stepped.clear();
        for (nint state : active) {
            const wchar_t* walkStart = earliest[state];
            earliest[state] = nullptr;
            if (found && walkStart >= found)
                continue;
            const nint target = transition[state][charClass];
            if (target == -1)
                continue;
            if (!next[target])
                stepped.push_back(target);
            if (!next[target] || walkStart < next[target])
                next[target] = walkStart;
        }
        std::swap(earliest, next);
        std::swap(active, stepped);
        read++;
    }
    if (found)
        return MatchHead(found, start, result);
    while (*read != 0)
        read++;
    MatchHead(read - 1, start, result);
    return false;
}

nint PureInterpretor::GetStartState() {
    return startState;
}

nint PureInterpretor::Transit(wchar_t input, nint state) {
    if (state < 0 || state >= stateCount)
        return -1;
    return transition[state][CharClass(input)];
}

bool PureInterpretor::IsFinalState(nint state) {
    return state >= 0 && state < stateCount && finalState[state];
}

bool PureInterpretor::IsDeadState(nint state) {
    if (state < 0 || state >= stateCount)
        return true;
    const nint* row = transition[state];
    return std::all_of(row, row + charSetCount, [](nint next) { return next == -1; });
}

// The table is the fixed point of passes over the states in ascending order: an unlabelled
// state takes the label of the target of its lowest column whose label is already known at that
// moment, labels set earlier in the same pass included. Rerunning whole passes costs a pass per
// state on a long chain, so the passes are simulated instead: a state is labelled in pass p when
// some target was labelled in an earlier pass, or in pass p at a lower index. Visiting states in
// (pass, index) order with a heap labels each one exactly when, and as, the passes would.
void PureInterpretor::PrepareForRelatedFinalStateTable() {
    if (relatedFinalState)
        return;
    nint* related = new nint[stateCount > 0 ? stateCount : 1];
    std::vector<nint> pass(stateCount, -1);
    for (nint i = 0; i < stateCount; i++) {
        related[i] = finalState[i] ? i : -1;
        if (finalState[i])
            pass[i] = 0;
    }

    // Predecessors of every state, in compressed rows.
    std::vector<nint> firstPredecessor(stateCount + 1, 0);
    for (nint i = 0; i < stateCount; i++) {
        for (nint j = 0; j < charSetCount; j++) {
            const nint next = transition[i][j];
            if (next >= 0 && next < stateCount)
                firstPredecessor[next + 1]++;
        }
    }
    for (nint i = 0; i < stateCount; i++)
        firstPredecessor[i + 1] += firstPredecessor[i];
    std::vector<nint> predecessors(firstPredecessor[stateCount]);
    std::vector<nint> fill(firstPredecessor.begin(), firstPredecessor.end() - 1);
    for (nint i = 0; i < stateCount; i++) {
        for (nint j = 0; j < charSetCount; j++) {
            const nint next = transition[i][j];
            if (next >= 0 && next < stateCount)
                predecessors[fill[next]++] = i;
        }
    }

    // (pass, state) candidates, smallest first.
    typedef std::pair<nint, nint> Candidate;
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> queue;
    auto offer = [&](nint labelled) {
        for (nint k = firstPredecessor[labelled]; k < firstPredecessor[labelled + 1]; k++) {
            const nint state = predecessors[k];
            if (related[state] != -1)
                continue;
            // Final states are known before the first pass; a state labelled in pass q is seen
            // in pass q by higher states and in pass q + 1 by the others.
            const nint when = pass[labelled] == 0 ? 1 : pass[labelled] + (labelled < state ? 0 : 1);
            queue.push(Candidate(when, state));
        }
    };
    for (nint i = 0; i < stateCount; i++) {
        if (pass[i] == 0)
            offer(i);
    }
    while (!queue.empty()) {
        const Candidate candidate = queue.top();
        queue.pop();
        const nint state = candidate.second;
        if (related[state] != -1)
            continue;
        // Every state labelled so far comes before this one in the passes' order.
        for (nint j = 0; j < charSetCount; j++) {
            const nint next = transition[state][j];
            if (next >= 0 && next < stateCount && related[next] != -1) {
                related[state] = related[next];
                break;
            }
        }
        pass[state] = candidate.first;
        offer(state);
    }
    relatedFinalState = related;
}

nint PureInterpretor::GetRelatedFinalState(nint state) {
    if (!relatedFinalState || state < 0 || state >= stateCount)
        return -1;
    return relatedFinalState[state];
}

}  // namespace regex_internal
}  // namespace nubo
