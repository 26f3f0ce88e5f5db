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

namespace {

// A set of characters as ranges of unsigned numbers, as the vector kernels compare them.
using Span = std::pair<nuint, nuint>;

// Adds the characters from `begin` to `end`: two spans where they run from negative ones on.
void AddSpan(ScratchVector<Span>& spans, wchar_t begin, wchar_t end) {
    if (begin > end)
        return;
    if (begin < 0 && end >= 0) {
        spans.emplace_back(static_cast<nuint>(begin), UINT_MAX);
        spans.emplace_back(0, static_cast<nuint>(end));
        return;
    }
    spans.emplace_back(static_cast<nuint>(begin), static_cast<nuint>(end));
}

// The characters from 1 on that no span holds, into `gaps` (`spans` sorted on the way).
void AddGaps(ScratchVector<Span>& spans, ScratchVector<Span>& gaps) {
    std::sort(spans.begin(), spans.end());
    nuint first = 1;  // the first character not yet placed
    for (const Span& span : spans) {
        if (span.first > first)
            gaps.emplace_back(first, span.first - 1);
        if (span.second == UINT_MAX)
            return;
        first = std::max(first, span.second + 1);
    }
    gaps.emplace_back(first, UINT_MAX);
}

// StateInfo::plain, once its edges and class row are known.
bool PlainState(const RichStepTable::StateInfo& info) {
    if (info.hasChars)
        return info.chars && info.nextOther[0] == info.count;
    if (info.count != 1)
        return false;
    switch (info.edges[0].type) {
        case Transition::Capture:
        case Transition::End:
        case Transition::Match:
        case Transition::Nop:
        case Transition::BeginString:
        case Transition::EndString:
            return true;
        default:
            return false;
    }
}

}  // namespace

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
        info.lazyStops = nullptr;
        info.turn = nullptr;
        info.onCycle = true;
        info.copyRun = 0;
        info.copyAt = -1;
        info.copyStops = nullptr;
        info.final = dfa.states[static_cast<nint>(s)]->finalstate;
        info.neverStuck = info.final;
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
        info.plain = PlainState(info);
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

// Once every state's info is there, as a loop's way out leads to another state; the infos point
// into lazyStops once it is complete.
void RichStepTable::BuildLazyStops() {
    lazyStops.clear();
    std::vector<size_t> owners;  // the state of each entry of lazyStops
    for (size_t s = 0; s < infos.size(); s++) {
        LazyStops stops;
        if (infos[s].lazyLoop && FindLazyStops(infos[s], stops)) {
            lazyStops.push_back(stops);
            owners.push_back(s);
        }
    }
    for (size_t k = 0; k < owners.size(); k++)
        infos[owners[k]].lazyStops = &lazyStops[k];
}

// Tarjan's strongly connected components, with an explicit stack: a state lies on a cycle when
// its component holds another state too, or it has a transition to itself. Transitions that lead
// to no state of the DFA lead nowhere.
void RichStepTable::FindCycles() {
    const size_t stateCount = infos.size();
    const int32_t kUnseen = -1;
    std::vector<int32_t> order(stateCount, kUnseen);  // when each state was first reached
    std::vector<int32_t> low(stateCount, 0);          // the earliest state on the stack it reaches
    std::vector<uint8_t> stacked(stateCount, 0);
    std::vector<int32_t> component;              // the states not yet in a component
    std::vector<std::pair<int32_t, nint>> walk;  // each state of the walk, next edge
    int32_t reached = 0;
    for (size_t root = 0; root < stateCount; root++) {
        if (order[root] != kUnseen)
            continue;
        walk.emplace_back(static_cast<int32_t>(root), 0);
        while (!walk.empty()) {
            const int32_t s = walk.back().first;
            nint& edge = walk.back().second;
            StateInfo& info = infos[static_cast<size_t>(s)];
            if (edge == 0 && order[s] == kUnseen) {
                order[s] = low[s] = reached++;
                component.push_back(s);
                stacked[s] = 1;
                info.onCycle = false;
            }
            if (edge < info.count) {
                const nint target = info.edges[edge++].target;
                if (target < 0)
                    continue;
                if (target == s)
                    info.onCycle = true;
                if (order[target] == kUnseen)
                    walk.emplace_back(static_cast<int32_t>(target), 0);
                else if (stacked[target])
                    low[s] = std::min(low[s], order[target]);
                continue;
            }
            walk.pop_back();
            if (!walk.empty())
                low[walk.back().first] = std::min(low[walk.back().first], low[s]);
            if (low[s] != order[s])
                continue;
            const bool several = component.back() != s;
            int32_t member;
            do {
                member = component.back();
                component.pop_back();
                stacked[member] = 0;
                infos[static_cast<size_t>(member)].onCycle |= several;
            } while (member != s);
        }
    }
}

// The characters from 1 on that none of the Chars transitions of `info` takes, as the vector
// kernel's ranges; false when they do not fit them.
bool RichStepTable::CharsMiss(const StateInfo& info, simd::CharRanges& missed) const {
    WalkScratch arena;
    ScratchVector<Span> taken(arena.Resource());
    ScratchVector<Span> gaps(arena.Resource());
    for (nint t = 0; t < info.count; t++) {
        if (info.edges[t].type == Transition::Chars)
            AddSpan(taken, info.edges[t].begin, info.edges[t].end);
    }
    AddGaps(taken, gaps);
    if (gaps.size() > static_cast<size_t>(simd::kMostRanges))
        return false;
    wchar_t begins[simd::kMostRanges], ends[simd::kMostRanges];
    for (size_t k = 0; k < gaps.size(); k++) {
        begins[k] = static_cast<wchar_t>(gaps[k].first);
        ends[k] = static_cast<wchar_t>(gaps[k].second);
    }
    missed = simd::CharRanges(begins, ends, static_cast<nint>(gaps.size()));
    return true;
}

// The stops of a lazy loop, NUL aside, joined where they touch; false when they do not fit or
// its way out's state may pass by a transition that only the search can judge (an End), or
// always passes (the loop never goes round).
bool RichStepTable::FindLazyStops(const StateInfo& info, LazyStops& stops) const {
    const StateInfo& out = Info(info.edges[0].target);
    if (out.neverStuck)
        return false;
    WalkScratch arena;
    ScratchVector<Span> taken(arena.Resource());
    ScratchVector<Span> spans(arena.Resource());
    for (nint t = 1; t < info.count; t++)
        AddSpan(taken, info.edges[t].begin, info.edges[t].end);
    AddGaps(taken, spans);
    stops.references = false;
    for (nint t = 0; t < out.count; t++) {
        const Edge& edge = out.edges[t];
        switch (edge.type) {
            case Transition::Chars:
                AddSpan(spans, edge.begin, edge.end);
                break;
            case Transition::Match:
                stops.references = true;
                break;
            case Transition::BeginString:   // a loop that went round is past the beginning
            case Transition::EndString:     // at the NUL
            case Transition::Epsilon:       // never taken
            case Transition::NegativeFail:  // never taken here
                break;
            default:
                return false;
        }
    }
    std::sort(spans.begin(), spans.end());
    stops.count = 0;
    for (Span span : spans) {
        span.first = std::max<nuint>(span.first, 1);
        if (span.first > span.second)
            continue;
        nint& count = stops.count;
        if (count > 0 && span.first - 1 <= static_cast<nuint>(stops.ends[count - 1])) {
            const nuint last = std::max(span.second, static_cast<nuint>(stops.ends[count - 1]));
            stops.ends[count - 1] = static_cast<wchar_t>(last);
            continue;
        }
        if (count == kMostLazyStops)
            return false;
        stops.begins[count] = static_cast<wchar_t>(span.first);
        stops.ends[count] = static_cast<wchar_t>(span.second);
        count++;
    }
    return true;
}

}  // namespace regex_internal
}  // namespace nubo
