// The backtracking matcher's step table: the compact edges of a DFA's states, its character
// classes, and per state the Chars transition of each class and the next transition that is
// not Chars.
#include "nubo/Regex/internal/RegexRichTable.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <functional>
#include <utility>
#include <vector>

#include "nubo/Regex/internal/RegexCompactAutomaton.h"
#include "nubo/Regex/internal/RegexScratch.h"

namespace nubo {
namespace regex_internal {

nint RichStepTable::FarClassOf(wchar_t c) const {
    // classBegins[0] is WCHAR_MIN, so some class begins at or before every character.
    auto after = std::upper_bound(classBegins.begin(), classBegins.end(), c);
    return static_cast<nint>(after - classBegins.begin()) - 1;
}

void RichStepTable::Build(const Automaton& dfa, const CompactAutomaton* compact) {
    *this = RichStepTable();
    BuildEdges(dfa, compact);
    BuildClasses(dfa);
    BuildInfos(dfa);
}

void RichStepTable::BuildEdges(const Automaton& dfa, const CompactAutomaton* compact) {
    const size_t stateCount = static_cast<size_t>(dfa.states.size());
    // Without the compact form: state numbers by address, sorted once and searched by halves,
    // one allocation where a hash map would make one per state.
    ScratchArena arena;
    ScratchVector<std::pair<const State*, nint>> numbers(arena.Resource());
    if (!compact) {
        numbers.reserve(stateCount);
        for (size_t s = 0; s < stateCount; s++)
            numbers.emplace_back(dfa.states[static_cast<nint>(s)].Obj(), static_cast<nint>(s));
        std::sort(
            numbers.begin(), numbers.end(),
            [](const std::pair<const State*, nint>& a, const std::pair<const State*, nint>& b) {
                return std::less<const State*>()(a.first, b.first) ||
                       (a.first == b.first && a.second < b.second);
            });
    }
    auto numberOf = [&numbers](const State* state) -> nint {
        auto found =
            std::lower_bound(numbers.begin(), numbers.end(), state,
                             [](const std::pair<const State*, nint>& entry, const State* key) {
                                 return std::less<const State*>()(entry.first, key);
                             });
        return found != numbers.end() && found->first == state ? found->second : -1;
    };
    size_t transitionCount = 0;
    for (size_t s = 0; s < stateCount; s++)
        transitionCount +=
            static_cast<size_t>(dfa.states[static_cast<nint>(s)]->transitions.size());
    firstEdge.reserve(stateCount + 1);
    edges.reserve(transitionCount);
    nextOther.reserve(transitionCount + stateCount);
    for (size_t s = 0; s < stateCount; s++) {
        const State* state = dfa.states[static_cast<nint>(s)].Obj();
        const nint count = state->transitions.size();
        firstEdge.push_back(edges.size());
        for (nint t = 0; t < count; t++) {
            Transition* transition = state->transitions[t];
            const nint target =
                compact ? compact->Out(compact->OutBegin(static_cast<nint>(s)) + t).target
                        : numberOf(transition->target);
            edges.push_back(Edge{transition->type, transition->range.begin, transition->range.end,
                                 target, transition, transition->target});
        }
        // nextOther[t] for t = count..0: the first index at or after t that is not Chars.
        const size_t base = nextOther.size();
        nextOther.resize(base + static_cast<size_t>(count) + 1);
        int32_t next = static_cast<int32_t>(count);
        for (nint t = count; t >= 0; t--) {
            if (t < count && state->transitions[t]->type != Transition::Chars)
                next = static_cast<int32_t>(t);
            nextOther[base + static_cast<size_t>(t)] = next;
        }
    }
    firstEdge.push_back(edges.size());
}

void RichStepTable::BuildClasses(const Automaton& dfa) {
    const size_t stateCount = static_cast<size_t>(dfa.states.size());
    // Every range begins a class and ends one; the classes cover all characters.
    ScratchArena arena;
    ScratchVector<wchar_t> begins(1, WCHAR_MIN, arena.Resource());
    for (const Edge& edge : edges) {
        if (edge.type != Transition::Chars)
            continue;
        begins.push_back(edge.begin);
        if (edge.end < WCHAR_MAX)
            begins.push_back(static_cast<wchar_t>(edge.end + 1));
    }
    std::sort(begins.begin(), begins.end());
    begins.erase(std::unique(begins.begin(), begins.end()), begins.end());
    if (stateCount == 0 || begins.size() > kMaxEntries / stateCount)
        return;  // no class table: every state is searched as a list
    classBegins.assign(begins.begin(), begins.end());
    classCount = classBegins.size();

    // What FarClassOf gives for each character below kDirect, a run per class: class k holds
    // the characters from its first one up to the next class's first one.
    direct.resize(kDirect);
    for (size_t k = 0; k < classCount; k++) {
        const long long from = std::max<long long>(classBegins[k], 0);
        const long long to = k + 1 < classCount ? std::min<long long>(classBegins[k + 1], kDirect)
                                                : static_cast<long long>(kDirect);
        if (from < to)
            std::fill(direct.begin() + from, direct.begin() + to, static_cast<int32_t>(k));
    }

    tabled.assign(stateCount, 1);
    chars.assign(stateCount * classCount, -1);
    for (size_t s = 0; s < stateCount; s++) {
        const Edge* first = edges.data() + firstEdge[s];
        const nint count = static_cast<nint>(firstEdge[s + 1] - firstEdge[s]);
        int32_t* row = chars.data() + s * classCount;
        for (nint t = 0; t < count && tabled[s]; t++) {
            const Edge& edge = first[t];
            if (edge.type != Transition::Chars || edge.begin > edge.end)
                continue;
            const nint last = FarClassOf(edge.end);
            for (nint k = FarClassOf(edge.begin); k <= last; k++) {
                if (row[k] != -1) {
                    tabled[s] = 0;  // two ranges overlap: the state is searched as a list
                    break;
                }
                row[k] = static_cast<int32_t>(t);
            }
        }
    }
}

// The infos point into the arrays, so they are made once the arrays are complete.
void RichStepTable::BuildInfos(const Automaton& dfa) {
    const size_t stateCount = static_cast<size_t>(dfa.states.size());
    infos.resize(stateCount);
    size_t slot = 0;  // the first entry of the state in nextOther
    WalkScratch arena;
    ScratchVector<std::pair<wchar_t, wchar_t>> ranges(arena.Resource());  // of one state
    for (size_t s = 0; s < stateCount; s++) {
        StateInfo& info = infos[s];
        info.edges = edges.data() + firstEdge[s];
        info.count = static_cast<nint>(firstEdge[s + 1] - firstEdge[s]);
        info.nextOther = nextOther.data() + slot;
        slot += static_cast<size_t>(info.count) + 1;
        info.chars = !tabled.empty() && tabled[s] ? chars.data() + s * classCount : nullptr;
        info.lastOther = -1;
        info.neverStuck = dfa.states[static_cast<nint>(s)]->finalstate;
        ranges.clear();
        for (nint t = 0; t < info.count; t++) {
            const Edge& edge = info.edges[t];
            if (edge.type == Transition::Chars) {
                ranges.emplace_back(edge.begin, edge.end);
                continue;
            }
            if (edge.type == Transition::Epsilon || edge.type == Transition::NegativeFail)
                continue;
            info.lastOther = t;
            if (edge.type == Transition::Nop || edge.type == Transition::Capture ||
                edge.type == Transition::Positive || edge.type == Transition::Negative) {
                info.neverStuck = true;
            }
        }
        info.hasChars = !ranges.empty();
        info.lazyLoop = info.chars && !dfa.states[static_cast<nint>(s)]->finalstate &&
                        info.count >= 2 && info.edges[0].type == Transition::Nop &&
                        info.edges[0].target >= 0;
        for (nint t = 1; t < info.count && info.lazyLoop; t++) {
            info.lazyLoop = info.edges[t].type == Transition::Chars &&
                            info.edges[t].target == static_cast<nint>(s);
        }
        std::sort(ranges.begin(), ranges.end());
        info.disjointChars = true;
        for (size_t r = 1; r < ranges.size(); r++) {
            if (ranges[r].first <= ranges[r - 1].second)
                info.disjointChars = false;
        }
    }
}

}  // namespace regex_internal
}  // namespace nubo
