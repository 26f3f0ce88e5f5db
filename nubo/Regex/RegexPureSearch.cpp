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

namespace nubo {
namespace regex_internal {

namespace {

// Caps of the subset construction: past any of them the scan restarts MatchHead instead.
const size_t kMaxSearchSets = 4096;
const size_t kMaxSearchCells = 256 * 1024;      // table entries, 4 bytes each
const size_t kMaxSearchWork = 8 * 1024 * 1024;  // DFA states visited while building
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
        return Add(targets) * static_cast<int32_t>(charSetCount);
    }
};

}  // namespace

// Runs once, through searchOnce. A scan from a final start state succeeds at once, so the
// automaton serves only DFAs whose start state is not final.
void PureInterpretor::BuildSearch() {
    std::unique_ptr<SearchAutomaton> built(new (std::nothrow) SearchAutomaton{{}, false, false});
    if (!built)
        return;  // Match then scans by restarts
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
    built->skipEmpty =
        filterStart &&
        (startFilter.HasPrefix() || startFilter.ExpectedStartsPerMille() < kSparseStartsPerMille);
    search.store(built.release(), std::memory_order_release);
}

// Some walk that started in [from, end) reached a final state at `end`, none earlier: the first
// of them that succeeds is the answer. With a single start in the range, that one succeeds.
bool PureInterpretor::FinishScan(const wchar_t* from, const wchar_t* end, const wchar_t* start,
                                 PureResult& result) {
    if (end - from == 1)
        return MatchHead(from, start, result);
    return RestartScan(from, start, result);
}

bool PureInterpretor::SearchScan(const wchar_t* input, const wchar_t* start, PureResult& result) {
    const int32_t* table = search.load(std::memory_order_relaxed)->table.data();
    const wchar_t* read = input;
    const wchar_t* lastEmpty = input;  // the last position at which no earlier walk was alive
    if (search.load(std::memory_order_relaxed)->skipEmpty) {
        for (;;) {
            read = startFilter.Skip(read);
            lastEmpty = read;
            if (*read == 0)
                break;
            ptrdiff_t row = 0;
            do {
                row = table[row + CharClass(*read)];
                read++;
            } while (row > 0);
            if (row < 0)
                return FinishScan(lastEmpty, read, start, result);
            if (read[-1] == 0) {  // every walk ended with the text
                read--;
                break;
            }
        }
    } else {
        ptrdiff_t row = 0;  // pointer-wide: a loaded entry needs no extension before the next step
        for (;; read++) {
            const wchar_t c = *read;
            lastEmpty = row == 0 ? read : lastEmpty;
            if (c == 0)
                break;
            row = table[row + CharClass(c)];
            if (row < 0)
                return FinishScan(lastEmpty, read + 1, start, result);
        }
    }
    if (read != input)
        MatchHead(read - 1, start, result);
    return false;
}

}  // namespace regex_internal
}  // namespace nubo
