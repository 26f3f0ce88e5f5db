// The backtracking matcher's step table: the runs of copies of a bounded greedy loop.
//
// A loop such as `\.{0,28}` becomes a chain of states, one per optional copy of its body: each
// takes a character of the body's set into the next copy, or leaves the loop by its other
// transitions (a Nop into the copies' shared exit). Where the body is one character set, the
// copies are alike but for the targets of their Chars transitions, and none lies on a cycle, so
// that a search takes a run of them one character each, with a backtracking point at each. The
// search keeps one point for the whole run (RegexRich.cpp, "Copies"); here each copy learns how
// many copies follow it in a row and where the run lists them, so that the search can name the
// copy any number of characters on without walking the chain.
//
// Where two copies lead into one (alike, from different places), the run of each ends before
// that copy, which begins a run of its own: every copy lies in one run.
#include <utility>
#include <vector>

#include "nubo/Regex/internal/RegexRichTable.h"

namespace nubo {
namespace regex_internal {

// The copy after `state`: the one target of its Chars transitions, which come before all its
// other transitions (of which it has one at least, one that always passes among them), when the
// state is not final and lies on no cycle; -1 when the state is no such copy.
nint RichStepTable::NextCopy(nint state) const {
    const StateInfo& info = Info(state);
    if (!info.chars || info.final || info.lazyLoop || info.onCycle || !info.neverStuck ||
        !info.hasChars) {
        return -1;
    }
    const nint others = info.nextOther[0];
    if (others == info.count)
        return -1;
    const nint next = info.edges[0].target;
    if (next < 0 || next == state)
        return -1;
    for (nint t = 0; t < info.count; t++) {
        const Edge& edge = info.edges[t];
        if ((t < others) != (edge.type == Transition::Chars))
            return -1;
        if (t < others && edge.target != next)
            return -1;
    }
    return next;
}

// Whether `next`, the copy after `state`, is a copy like it: its transitions the same, in the
// same order, but that its Chars transitions lead to the copy after it.
bool RichStepTable::SameCopy(nint state, nint next) const {
    if (NextCopy(next) < 0)
        return false;
    const StateInfo& a = Info(state);
    const StateInfo& b = Info(next);
    if (a.count != b.count || a.nextOther[0] != b.nextOther[0])
        return false;
    for (nint t = 0; t < a.count; t++) {
        const Edge& x = a.edges[t];
        const Edge& y = b.edges[t];
        if (x.type != y.type)
            return false;
        if (x.type == Transition::Chars) {
            if (x.begin != y.begin || x.end != y.end)
                return false;
            continue;
        }
        if (x.target != y.target || x.target < 0 ||
            x.transition->capture != y.transition->capture ||
            x.transition->index != y.transition->index) {
            return false;
        }
    }
    return true;
}

void RichStepTable::FindCopies(const Automaton& dfa) {
    copies.clear();
    copyStops.clear();
    std::vector<std::pair<size_t, size_t>> stopsOf;  // per run whose stops fit: first, last
    const size_t stateCount = infos.size();
    std::vector<nint> next(stateCount, -1);    // the copy after each copy, where it is alike
    std::vector<int32_t> into(stateCount, 0);  // how many copies lead into each state
    for (size_t s = 0; s < stateCount; s++) {
        const nint t = NextCopy(static_cast<nint>(s));
        if (t >= 0 && SameCopy(static_cast<nint>(s), t)) {
            next[s] = t;
            into[static_cast<size_t>(t)]++;
        }
    }
    for (size_t s = 0; s < stateCount; s++) {
        if (next[s] < 0 || into[s] == 1)
            continue;  // no copy, or not the first of its run
        const size_t first = copies.size();
        nint state = static_cast<nint>(s);
        for (;;) {
            copies.push_back(Copy{state, dfa.states[state].Obj()});
            const nint after = next[static_cast<size_t>(state)];
            if (after < 0 || into[static_cast<size_t>(after)] != 1)
                break;
            state = after;
        }
        const size_t last = copies.size() - 1;
        for (size_t k = first; k <= last; k++) {
            StateInfo& info = infos[static_cast<size_t>(copies[k].state)];
            info.copyAt = static_cast<int32_t>(k);
            info.copyRun = static_cast<int32_t>(last - k);
        }
        simd::CharRanges stops;
        if (CharsMiss(Info(static_cast<nint>(s)), stops)) {
            copyStops.push_back(stops);
            stopsOf.emplace_back(first, last);
        }
    }
    // The copies of a run take the same characters; the infos point into copyStops once it is
    // complete.
    for (size_t r = 0; r < stopsOf.size(); r++) {
        for (size_t k = stopsOf[r].first; k <= stopsOf[r].second; k++)
            infos[static_cast<size_t>(copies[k].state)].copyStops = &copyStops[r];
    }
}

}  // namespace regex_internal
}  // namespace nubo
