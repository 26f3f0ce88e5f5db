// The backtracking matcher's start filter: the characters a match can consume first.
//
// Before a search consumes its first character it is still at the position where it began: the
// transitions that consume nothing (anchors, loop skips, captures, look-ahead openings and ends,
// the way out of a negative look-ahead) keep the position, and the end of a positive look-ahead
// returns to a position saved before anything was consumed. So the first character consumed on
// a successful path is the character at the start position, and it lies in the range of a Chars
// transition of a state that the start state reaches through such transitions alone. Taking all
// of them, whatever their conditions, gives a superset of the possible first characters.
//
// Nothing is filtered when that walk reaches a final state (the pattern can match the empty
// text, at any position) or a back-reference (it can consume any text, or none).
//
// A set of very few characters (a quote, a bracket) is looked for a vector at a time
// (RegexSimd.h). Where the caller knows the end of the text's buffer, the search looks for
// them and the NUL together, up to there; elsewhere it goes block by block, wcsnlen first
// telling how much of the next block lies before the terminating NUL, so that it never reads
// past the text.
//
// Two more facts of the automaton cut scans short: a character that every match contains (a
// scan ends once the text holds no more of it), and whether every match begins at the beginning
// of the text (a pattern anchored by BeginString on every path).
//
// Where the characters a match consumes before its first required character are between near
// and far in number on every path (no unbounded loop and no back-reference before it; a
// look-ahead consumes nothing on the way past it), a match at p holds that character at some q
// in [p + near, p + far]. A scan at `read` then finds the first occurrence q from read + near
// on, and no start before q - far can match: with near = far = d the only candidates are the
// occurrences less d. The rarest required character whose place is bounded serves; it need not
// be the rarest required one, which still ends the scan.
#include <algorithm>
#include <cwchar>
#include <unordered_set>
#include <vector>

#include "nubo/Regex/RegexRich.h"
#include "nubo/Regex/internal/RegexRichTable.h"
#include "nubo/Regex/internal/RegexScratch.h"
#include "nubo/Regex/internal/RegexSimd.h"
#include "nubo/Regex/internal/RegexStartFilter.h"

namespace nubo {
namespace regex_internal {

namespace {

const size_t kFirstBlock = 32;  // characters in the first block of the search for few characters
const size_t kBlock = 256;      // the largest block, reached by doubling the first

// What the walk of FindRequiredDistance knows of the paths that reach a state: the least and
// the most characters they consumed, the extensions (captures, look-aheads) open there, and
// inside a positive look-ahead how many were open where it began and the least and the most
// consumed there, where its End takes the path back to.
struct Reach {
    nint least;  // -1: not reached
    nint most;
    nint open;
    nint aheadOpen;  // -1: outside every positive look-ahead
    nint aheadLeast;
    nint aheadMost;
};

// What the paths that reach the source of `edge` as `from` know at its target, consumed counts
// kept at most `cap`: `next.least` -1 when no successful path goes on through the edge, false
// when nothing can be known (a back-reference, a look-ahead inside a positive one).
bool Follow(const RichStepTable::Edge& edge, const Reach& from, nint cap, Reach& next) {
    next = from;
    switch (edge.type) {
        case Transition::Chars:
            next.least = std::min(from.least + 1, cap);
            next.most = std::min(from.most + 1, cap);
            return true;
        case Transition::Negative:  // the path goes on by NegativeFail
        case Transition::Epsilon:   // never taken
            next.least = -1;
            return true;
        case Transition::Match:
            return false;
        case Transition::Positive:
            if (from.aheadOpen >= 0)
                return false;
            next.aheadOpen = from.open;
            next.aheadLeast = from.least;
            next.aheadMost = from.most;
            next.open++;
            return true;
        case Transition::Capture:
            next.open++;
            return true;
        case Transition::End:
            if (from.open == 0) {
                next.least = -1;  // nothing to close: it never passes
                return true;
            }
            next.open--;
            if (next.open == from.aheadOpen) {
                next.least = from.aheadLeast;
                next.most = from.aheadMost;
                next.aheadOpen = -1;
                next.aheadLeast = next.aheadMost = 0;
            }
            return true;
        default:
            return true;  // Nop, the anchors, NegativeFail: nothing consumed
    }
}

// Adds the paths of `next` to what the walk knows of a state (`grew` when that changed); false
// when they disagree on the open extensions.
bool Join(Reach& known, const Reach& next, bool& grew) {
    if (known.least < 0) {
        known = next;
        grew = true;
        return true;
    }
    if (known.open != next.open || known.aheadOpen != next.aheadOpen)
        return false;
    const Reach before = known;
    known.least = std::min(known.least, next.least);
    known.most = std::max(known.most, next.most);
    known.aheadLeast = std::min(known.aheadLeast, next.aheadLeast);
    known.aheadMost = std::max(known.aheadMost, next.aheadMost);
    grew = known.least != before.least || known.most != before.most ||
           known.aheadLeast != before.aheadLeast || known.aheadMost != before.aheadMost;
    return true;
}

}  // namespace

void RichInterpretor::BuildStartFilter() {
    filterStart = false;
    fewStartCount = 0;
    wideStarts = simd::HasAvx2();
    try {
        filterStart = CollectStartCharacters();
    } catch (...) {
        // Out of memory: a scan without the filter gives the same results, only slower.
        filterStart = false;
    }
    if (!filterStart)
        fewStartCount = 0;
}

// The required character and whether every match begins at the beginning of the text.
void RichInterpretor::FindScanLimits() {
    required = 0;
    placed = 0;
    requiredNear = 0;
    requiredFar = 0;
    anchored = false;
    try {
        FindRequiredCharacter();
        // BeginString passes only at the beginning of the text, and a search never goes back
        // before its start position.
        anchored = dfa->startState && EveryPathTakes([](const RichStepTable::Edge& edge) {
                       return edge.type == Transition::BeginString;
                   });
    } catch (...) {
        // Out of memory: a scan that stops at neither gives the same results, only slower.
        required = 0;
        placed = 0;
        anchored = false;
    }
}

const wchar_t* RichInterpretor::SkipToStart(const wchar_t* read, TextReach& clear) const {
    if (!filterStart)
        return read;
    return fewStartCount > 0 && shortcuts ? SkipToFewStarts(read, clear)
                                          : startFilter.Skip(read, clear.end);
}

// The rules of Scan that end it before its first search. The required character is looked for
// only over a short text, where finding it once more in Scan costs little.
const wchar_t* RichInterpretor::FirstStart(const wchar_t* input, const wchar_t* start,
                                           const wchar_t* end) {
    TextReach clear{input, end};
    const wchar_t* first = SkipToStart(input, clear);
    if (*first == 0)
        return nullptr;
    PrepareSearches();
    if (anchored && first != start)
        return nullptr;
    if (required != 0 && end && end - first <= kShortText && !std::wcschr(first, required))
        return nullptr;
    return first;
}

// With the buffer's end known and room for the NUL among the characters FindAnyOf looks for,
// one search up to the end. Otherwise it searches the rest of the stretch already measured
// first; wcsnlen measures the next block only when the search reaches its end, so that a scan
// trying many candidates measures the text once. The blocks grow from small to large, so that a
// scan that finds its match a few dozen characters on (one of the many scans of a walk) does
// not pay for measuring hundreds.
const wchar_t* RichInterpretor::SkipToFewStarts(const wchar_t* read, TextReach& clear) const {
    static_assert(kFewStarts <= simd::kMostAnyOf, "FindAnyOf looks for every one of them");
    // A scan often begins at a start already found (Regex looks for the first one before it
    // takes memory for a search): that one needs no vector search.
    for (nint k = 0; k < fewStartCount; k++) {
        if (*read == fewStarts[k])
            return read;
    }
    if (clear.end && fewStartCount < simd::kMostAnyOf) {
        const wchar_t* hit = simd::FindAnyOf(read, static_cast<size_t>(clear.end - read), fewStarts,
                                             fewStartCount + 1, wideStarts);
        return hit ? hit : clear.end;
    }
    for (size_t block = kFirstBlock;; block = std::min(2 * block, kBlock)) {
        if (read >= clear.clear)
            clear.clear = read + wcsnlen(read, block);  // at the terminating NUL when that near
        const size_t length = static_cast<size_t>(clear.clear - read);
        if (const wchar_t* hit =
                simd::FindAnyOf(read, length, fewStarts, fewStartCount, wideStarts))
            return hit;
        read = clear.clear;
        if (*read == 0)
            return read;  // the terminating NUL
    }
}

// The rarest character, by Commonness, that every successful path consumes: every path from the
// start state to a final state takes a Chars transition for exactly that character. Paths are
// followed through every transition, whatever its condition (a look-ahead's body, the way past
// it, a back-reference), so a character found is required, and some required ones are missed.
void RichInterpretor::FindRequiredCharacter() {
    const nint stateCount = dfa->states.size();
    if (!dfa->startState || stateCount == 0)
        return;
    std::vector<wchar_t> candidates;
    for (nint s = 0; s < stateCount; s++) {
        const RichStepTable::StateInfo& info = table.Info(s);
        for (nint t = 0; t < info.count; t++) {
            const RichStepTable::Edge& edge = info.edges[t];
            if (edge.type == Transition::Chars && edge.begin == edge.end && edge.begin != 0)
                candidates.push_back(edge.begin);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](wchar_t a, wchar_t b) { return Commonness(a) < Commonness(b); });
    const size_t kMostCandidates = 16;  // each costs a walk or two of the automaton
    // Past the rarest required one, a candidate matters only with a bounded place, and the walk
    // that works that out mostly gives up at the first loop: it goes before Requires.
    for (size_t k = 0; k < candidates.size() && k < kMostCandidates; k++) {
        const wchar_t c = candidates[k];
        if (required == 0) {
            if (!Requires(c))
                continue;
            required = c;
        }
        if (FindRequiredDistance(c) && (required == c || Requires(c))) {
            placed = c;
            return;
        }
    }
}

// The least and the most characters consumed before the first Chars transition for `c`, over
// every path from the start state, into requiredNear and requiredFar; false, and nothing set,
// where the most may exceed kMostRequiredDistance or cannot be known. A negative look-ahead's body
// is no part of a path that goes on (it goes on by NegativeFail); a positive one's is, but its End
// takes the path back to where the look-ahead began. Nothing is known past a back-reference
// (it consumes what a capture did), a look-ahead inside a positive one, or a state that paths
// reach with different extensions open.
bool RichInterpretor::FindRequiredDistance(wchar_t c) {
    // A bounded distance is below the number of states: a path that consumes more comes back to
    // a state further on, round a loop that it can take again.
    const nint stateCount = dfa->states.size();
    const nint most = kMostRequiredDistance;  // by value: std::min takes references
    const nint cap = std::min(most, stateCount) + 1;
    // Inside the frame for the small automata of most patterns: no allocation per candidate.
    SmallVector<Reach, 16> reach;
    reach.assign(static_cast<size_t>(stateCount), Reach{-1, -1, 0, -1, 0, 0});
    const nint first = static_cast<nint>(static_cast<UserData*>(dfa->startState->userData) - datas);
    reach[static_cast<size_t>(first)].least = reach[static_cast<size_t>(first)].most = 0;
    SmallVector<nint, 16> pending;
    pending.push_back(first);
    nint near = cap;
    nint far = -1;
    while (pending.size() > 0) {
        const nint s = pending.back();
        pending.pop_back();
        const Reach from = reach[static_cast<size_t>(s)];
        const RichStepTable::StateInfo& info = table.Info(s);
        for (nint t = 0; t < info.count; t++) {
            const RichStepTable::Edge& edge = info.edges[t];
            if (edge.type == Transition::Chars && edge.begin == c && edge.end == c) {
                near = std::min(near, from.least);
                far = std::max(far, from.most);
                continue;
            }
            if (edge.type == Transition::Chars && edge.target == s)
                return false;  // a loop over characters: the most has no bound
            Reach next;
            if (!Follow(edge, from, cap, next))
                return false;
            if (next.least < 0)
                continue;
            bool grew = false;
            if (edge.target < 0 || !Join(reach[static_cast<size_t>(edge.target)], next, grew))
                return false;
            if (next.most >= cap)
                return false;  // the character may lie further on than a bound worth keeping
            if (grew)
                pending.push_back(edge.target);
        }
    }
    if (far < 0)
        return false;  // the character is on no path: nothing to go by
    requiredNear = near;
    requiredFar = far;
    return true;
}

const wchar_t* RichInterpretor::NextPlaced(const wchar_t* read, const wchar_t* next) const {
    if (next < read || *next != placed)
        next = std::wcschr(read, placed);
    while (next && next - read < requiredNear)
        next = std::wcschr(next + 1, placed);
    return next;
}

// Whether no final state is reached from the start state without a Chars transition for
// exactly `c`.
bool RichInterpretor::Requires(wchar_t c) const {
    return EveryPathTakes([c](const RichStepTable::Edge& edge) {
        return edge.type == Transition::Chars && edge.begin == c && edge.end == c;
    });
}

// Whether every path from the start state to a final state takes a transition that `wanted`
// picks out (false when the walk meets a target it cannot follow).
template <typename Wanted>
bool RichInterpretor::EveryPathTakes(Wanted wanted) const {
    const nint stateCount = dfa->states.size();
    const nint first = static_cast<nint>(static_cast<UserData*>(dfa->startState->userData) - datas);
    std::vector<bool> seen(static_cast<size_t>(stateCount), false);
    std::vector<nint> pending{first};
    seen[static_cast<size_t>(first)] = true;
    while (!pending.empty()) {
        const nint s = pending.back();
        pending.pop_back();
        if (dfa->states[s]->finalstate)
            return false;
        const RichStepTable::StateInfo& info = table.Info(s);
        for (nint t = 0; t < info.count; t++) {
            const RichStepTable::Edge& edge = info.edges[t];
            if (wanted(edge))
                continue;
            if (edge.target < 0)
                return false;  // a state the walk cannot follow: nothing is known
            if (!seen[static_cast<size_t>(edge.target)]) {
                seen[static_cast<size_t>(edge.target)] = true;
                pending.push_back(edge.target);
            }
        }
    }
    return true;
}

bool RichInterpretor::CollectStartCharacters() {
    State* first = dfa->startState;
    if (!first)
        return false;
    std::vector<State*> pending{first};
    std::unordered_set<State*> seen{first};
    std::vector<wchar_t> few;  // the characters while there are at most kFewStarts of them
    bool many = false;
    while (!pending.empty()) {
        State* state = pending.back();
        pending.pop_back();
        if (state->finalstate)
            return false;
        for (nint t = 0; t < state->transitions.size(); t++) {
            Transition* transition = state->transitions[t];
            if (transition->type == Transition::Chars) {
                const wchar_t begin = transition->range.begin;
                const wchar_t end = transition->range.end;
                startFilter.Add(begin, end);
                // Widened, so that neither the size of a huge range nor `c + 1` overflows.
                for (long long c = begin; !many && c <= end; c++) {
                    if (std::find(few.begin(), few.end(), static_cast<wchar_t>(c)) == few.end())
                        few.push_back(static_cast<wchar_t>(c));
                    many = few.size() > static_cast<size_t>(kFewStarts);
                }
                continue;
            }
            if (transition->type == Transition::Match)
                return false;
            State* target = transition->target;
            if (target && seen.insert(target).second)
                pending.push_back(target);
        }
    }
    startFilter.Finish();
    if (!many) {
        std::copy(few.begin(), few.end(), fewStarts);
        fewStartCount = static_cast<nint>(few.size());
        fewStarts[fewStartCount] = 0;  // the NUL after them
    }
    return true;
}

}  // namespace regex_internal
}  // namespace nubo
