// The table-driven matcher's scan by one automaton over sets of DFA states.
//
// Match looks for the first position at which MatchHead succeeds. Instead of restarting the walk
// at every position, the scan runs all walks at once: at each position the set A holds the DFA
// states of the walks that started earlier and are still alive, and one character takes it to
//
//     A' = { transition[s][class] : s in A or s = startState } without -1,
//
// since a new walk starts at every position. The sets are the states of a second automaton,
// built once by the subset construction over the DFA's own states, so the scan costs one table
// entry per character. Sets holding a final state are not expanded: the scan stops there.
//
// When the scan first reaches such a set, at position e, some walk has reached a final state
// and every walk that succeeds reaches its first final state at e or later. A walk that started
// before the last position r at which A was empty would have been alive at r, so none did; the
// first successful start lies in [r, e), and the scan by restarts from r finds it and fills the
// result exactly as the scan from the beginning would. When the text ends first, no position
// succeeds, and the result is the outcome at the last position, as the plain scan leaves it.
//
// The empty set stays empty on every character that cannot begin a match, so when few
// characters can, the scan leaves the empty set through the start filter, which skips them
// faster than the table does.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "nubo/Regex/RegexPure.h"
#include "nubo/Regex/internal/RegexHints.h"
#include "nubo/Regex/internal/RegexStartFilter.h"

namespace nubo {
namespace regex_internal {

namespace {

// Caps of the subset construction: past any of them the scan restarts MatchHead instead.
const size_t kMaxSearchSets = 4096;
const size_t kMaxSearchCells = 256 * 1024;      // table entries, 4 bytes each
const size_t kMaxSearchWork = 8 * 1024 * 1024;  // DFA states visited while building
// Entries of the pair table, 2 bytes each: every row offset stays below kPairFinal.
const size_t kMaxPairCells = 65535;
const uint16_t kPairFinal = 0xFFFF;  // the pair table's entry for a set holding a final state
// The start filter pays for the empty set when it searches for a literal prefix, or when fewer
// characters per thousand than this are expected to begin a match (a digit class, rare
// letters): each stop of the filter costs more than a step through the table.
const nint kSparseStartsPerMille = 100;

typedef std::vector<int32_t> StateSet;  // DFA states, ascending

struct SetHash {
    size_t operator()(const StateSet& set) const {
        size_t hash = 14695981039346656037ull;
        for (int32_t state : set)
            hash = (hash ^ static_cast<uint32_t>(state)) * 1099511628211ull;
        return hash;
    }
};

// The subset construction over the rows of `transition`: fills `table` with rows of
// `charSetCount` entries, row 0 being the empty set. False when a cap is passed.
class SetBuilder {
public:
    SetBuilder(nint** transition, const bool* finalState, nint stateCount, nint charSetCount,
               nint startState)
        : transition(transition),
          finalState(finalState),
          charSetCount(charSetCount),
          startState(startState),
          seenAt(stateCount, -1),
          stamp(0),
          work(0) {}

    bool Build(std::vector<int32_t>& table) {
        Add(StateSet());
        for (size_t a = 0; a < sets.size(); a++) {
            if (sets.size() > kMaxSearchSets || sets.size() * charSetCount > kMaxSearchCells)
                return false;
            table.resize(sets.size() * charSetCount, 0);
            for (nint k = 0; k < charSetCount; k++) {
                const int32_t entry = Step(a, k);
                if (entry == kTooLarge)
                    return false;
                table[a * charSetCount + k] = entry;
            }
        }
        return true;
    }

private:
    static const int32_t kTooLarge = -2;

    nint** transition;
    const bool* finalState;
    nint charSetCount;
    nint startState;
    std::vector<StateSet> sets;                            // by number, in order of discovery
    std::unordered_map<StateSet, int32_t, SetHash> known;  // set to number
    std::vector<int64_t> seenAt;  // per DFA state: the last step that met it
    int64_t stamp;
    size_t work;
    StateSet targets;

    int32_t Add(const StateSet& set) {
        auto found = known.emplace(set, static_cast<int32_t>(sets.size()));
        if (found.second)
            sets.push_back(set);
        return found.first->second;
    }

    // The entry of set `a` on class `k`: the row of the next set, or -1 when it holds a final.
    int32_t Step(size_t a, nint k) {
        stamp++;
        targets.clear();
        bool final = false;
        auto visit = [&](nint state) {
            const nint next = transition[state][k];
            if (next == -1 || seenAt[next] == stamp)
                return;
            seenAt[next] = stamp;
            targets.push_back(static_cast<int32_t>(next));
            final = final || finalState[next];
        };
        visit(startState);
        for (int32_t state : sets[a])
            visit(state);
        work += sets[a].size() + 1;
        if (work > kMaxSearchWork)
            return kTooLarge;
        if (final)
            return -1;
        std::sort(targets.begin(), targets.end());
        const int32_t set = Add(targets);
        // Checked before the row offset is formed, so that it cannot overflow.
        if (sets.size() > kMaxSearchSets || sets.size() * charSetCount > kMaxSearchCells)
            return kTooLarge;
        return set * static_cast<int32_t>(charSetCount);
    }
};

// The pair table from the single one (see PairScan), when it stays small. Its entries are
// 16 bits wide, so that a table for a few dozen sets and classes stays in the first-level cache.
void BuildPairs(const std::vector<int32_t>& table, nint charSetCount,
                std::vector<uint16_t>& pairs) {
    const size_t classes = static_cast<size_t>(charSetCount);
    const size_t sets = table.size() / classes;
    const size_t stride = classes * classes + classes;
    if (sets * stride > kMaxPairCells)
        return;
    auto pairRow = [&](int32_t singleRow) {
        return singleRow < 0 ? kPairFinal : static_cast<uint16_t>(singleRow / classes * stride);
    };
    pairs.resize(sets * stride);
    for (size_t a = 0; a < sets; a++) {
        uint16_t* row = pairs.data() + a * stride;
        for (size_t first = 0; first < classes; first++) {
            const int32_t middle = table[a * classes + first];
            row[classes * classes + first] = pairRow(middle);
            for (size_t second = 0; second < classes; second++)
                row[first * classes + second] =
                    middle < 0 ? kPairFinal : pairRow(table[middle + second]);
        }
    }
}

// `at` when `row` is the empty set, else `lastEmpty`. Whether a set is empty follows the text
// and is hard to predict: the hint asks for a conditional move instead of a branch.
template <class Position>
inline Position EmptyAt(ptrdiff_t row, Position at, Position lastEmpty) {
    return NUBO_EVEN(row == 0) ? at : lastEmpty;
}

}  // namespace

// Runs once, through searchOnce. A scan from a final start state succeeds at once, so the
// automaton serves only DFAs whose start state is not final.
void PureInterpretor::BuildSearch() {
    std::unique_ptr<SearchAutomaton> built(new (std::nothrow)
                                               SearchAutomaton{{}, {}, false, false});
    if (!built)
        return;  // Match then scans by restarts
    built->skipEmpty =
        filterStart &&
        (startFilter->HasPrefix() || startFilter->ExpectedStartsPerMille() < kSparseStartsPerMille);
    if (startState >= 0 && startState < stateCount && !finalState[startState]) {
        try {
            SetBuilder builder(transition, finalState, stateCount, charSetCount, startState);
            built->usable = builder.Build(built->table);
        } catch (const std::bad_alloc&) {
            built->usable = false;
        }
        if (!built->usable)
            std::vector<int32_t>().swap(built->table);
    }
    // The scan that skips through the start filter steps one character at a time.
    if (built->usable && !built->skipEmpty) {
        try {
            BuildPairs(built->table, charSetCount, built->pairs);
        } catch (const std::bad_alloc&) {
            std::vector<uint16_t>().swap(built->pairs);
        }
    }
    search.store(built.release(), std::memory_order_release);
}

// Some walk that started at `from` or after it reached a final state (the scan stopped there),
// none earlier, and no position before `from` succeeds: the first start from `from` on that
// succeeds is the answer, which the scan by restarts finds. Most often that is `from` itself (the
// set was empty just before the match began), which MatchHead tells at once.
bool PureInterpretor::FinishScan(const wchar_t* from, const wchar_t* start, PureResult& result) {
    if (MatchHead(from, start, result))
        return true;
    return RestartScan(from + 1, start, nullptr, result);
}

bool PureInterpretor::SearchScan(const wchar_t* input, const wchar_t* start, const wchar_t* end,
                                 PureResult& result) {
    const SearchAutomaton& automaton = *search.load(std::memory_order_relaxed);
    if (automaton.skipEmpty)
        return SkipScan(automaton, input, start, end, result);
    if (!automaton.pairs.empty())
        return PairScan(automaton, input, start, result);
    return StepScan(automaton, input, start, result);
}

// No position from `input` to `end`, the end of the text, succeeds: the result is the outcome at
// the last position, as the scan that tries every position leaves it.
bool PureInterpretor::EndScan(const wchar_t* input, const wchar_t* end, const wchar_t* start,
                              PureResult& result) {
    if (end != input)
        MatchHead(end - 1, start, result);
    return false;
}

// The scans below read rows and entries into pointer-wide variables, so that a loaded entry
// needs no extension before the next step.

// Leaves the empty set through the start filter.
bool PureInterpretor::SkipScan(const SearchAutomaton& automaton, const wchar_t* input,
                               const wchar_t* start, const wchar_t* end, PureResult& result) {
    const int32_t* table = automaton.table.data();
    const StartFilter& filter = *startFilter;  // SkipScan runs only where the scan filters
    const wchar_t* read = input;
    for (;;) {
        read = filter.Skip(read, end);
        if (*read == 0)
            return EndScan(input, read, start, result);
        const wchar_t* lastEmpty = read;  // no earlier walk is alive here
        ptrdiff_t row = 0;
        do {
            row = Column(table, CharClass(*read))[row];
            read++;
        } while (row > 0);
        if (row < 0)
            return FinishScan(lastEmpty, start, result);
        if (read[-1] == 0)  // every walk ended with the text
            return EndScan(input, read - 1, start, result);
    }
}

// One entry per character.
bool PureInterpretor::StepScan(const SearchAutomaton& automaton, const wchar_t* input,
                               const wchar_t* start, PureResult& result) {
    const int32_t* table = automaton.table.data();
    ptrdiff_t lastEmpty = 0;  // the last offset from `input` at which no earlier walk was alive
    ptrdiff_t row = 0;
    for (ptrdiff_t at = 0;; at++) {
        const wchar_t c = input[at];
        lastEmpty = EmptyAt(row, at, lastEmpty);
        if (c == 0)
            return EndScan(input, input + at, start, result);
        row = Column(table, CharClass(c))[row];
        if (row < 0)
            return FinishScan(input + lastEmpty, start, result);
    }
}

// One entry per two characters: the pair table's rows hold an entry for each pair of classes,
// then one for each single class, for the characters that go alone (the last before the end of
// the text, those outside the class table, and the pairs in which some walk reaches a final
// state).
bool PureInterpretor::PairScan(const SearchAutomaton& automaton, const wchar_t* input,
                               const wchar_t* start, PureResult& result) {
    const uint16_t* table = automaton.pairs.data();
    const ptrdiff_t classes = charSetCount;
    const uint16_t* singles = table + classes * classes;  // the single entries of row 0
    const wchar_t* lastEmpty = input;  // the last position at which no earlier walk was alive
    const wchar_t* read = input;
    ptrdiff_t row = 0;
    for (;;) {
        const uint32_t first = static_cast<uint32_t>(read[0]);
        lastEmpty = EmptyAt(row, read, lastEmpty);
        // `code - 1 < 0xFFFF`: neither the NUL nor a code outside the class table.
        if (first - 1 < 0xFFFF) {
            const uint32_t second = static_cast<uint32_t>(read[1]);
            if (second - 1 < 0xFFFF) {
                const ptrdiff_t pair = charMap[first] * classes + charMap[second];
                const ptrdiff_t next = Column(table, pair)[row];
                if (next != kPairFinal) {
                    row = next;
                    read += 2;
                    continue;
                }
            }
        }
        if (first == 0)
            return EndScan(input, read, start, result);
        row = singles[row + CharClass(read[0])];
        read++;
        if (row == kPairFinal)
            return FinishScan(LastEmpty(singles, lastEmpty, read), start, result);
    }
}

// The pair scan notes the empty set only between pairs; once some walk has reached a final state
// at `end`, the steps from `from` (where the set was empty) are taken again one at a time to find
// the last empty set before `end`. Each such replay covers text that the scan then leaves
// behind, so it adds at most one more step per character.
const wchar_t* PureInterpretor::LastEmpty(const uint16_t* singles, const wchar_t* from,
                                          const wchar_t* end) {
    const wchar_t* last = from;
    ptrdiff_t row = 0;
    for (const wchar_t* read = from; read + 1 < end; read++) {
        row = singles[row + CharClass(*read)];
        last = EmptyAt(row, read + 1, last);
    }
    return last;
}

}  // namespace regex_internal
}  // namespace nubo
