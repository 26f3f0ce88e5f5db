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
// A set of very few characters (a quote, a bracket) is looked for block by block: wcsnlen first
// tells how much of the next block lies before the terminating NUL, so that the block can then
// be searched four characters at a time without reading past the text.
#include <algorithm>
#include <cwchar>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define NUBO_RICH_AVX2 1
#endif

#include "nubo/Regex/RegexRich.h"

namespace nubo {
namespace regex_internal {

namespace {

const size_t kBlock = 256;  // characters per block of the search for few characters
const nint kMostFew = 4;    // the most characters FindFew looks for at once

#if defined(__SSE2__) && WCHAR_MAX == 0x7FFFFFFF
// The lanes of `block` (four characters) that hold one of the N wanted characters.
template <nint N>
__m128i Hits(__m128i block, const __m128i* needles) {
    __m128i hits = _mm_cmpeq_epi32(block, needles[0]);
    for (nint k = 1; k < N; k++)
        hits = _mm_or_si128(hits, _mm_cmpeq_epi32(block, needles[k]));
    return hits;
}

int Lanes(__m128i hits) {
    return _mm_movemask_ps(_mm_castsi128_ps(hits));
}

// FindFew for N characters: sixteen characters per step while they last, then four, then one.
template <nint N>
const wchar_t* FindFewOf(const wchar_t* read, size_t length, const wchar_t* wanted) {
    static_assert(sizeof(wchar_t) == 4, "four characters fill a 16-byte vector");
    __m128i needles[N];
    for (nint k = 0; k < N; k++)
        needles[k] = _mm_set1_epi32(static_cast<int>(wanted[k]));
    const __m128i* blocks = reinterpret_cast<const __m128i*>(read);
    size_t i = 0;
    for (; i + 16 <= length; i += 16, blocks += 4) {
        const __m128i a = Hits<N>(_mm_loadu_si128(blocks), needles);
        const __m128i b = Hits<N>(_mm_loadu_si128(blocks + 1), needles);
        const __m128i c = Hits<N>(_mm_loadu_si128(blocks + 2), needles);
        const __m128i d = Hits<N>(_mm_loadu_si128(blocks + 3), needles);
        if (Lanes(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0)
            break;  // the four-character steps below find the hit
    }
    for (; i + 4 <= length; i += 4) {
        const int lanes =
            Lanes(Hits<N>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(read + i)), needles));
        if (lanes != 0)
            return read + i + __builtin_ctz(static_cast<unsigned>(lanes));
    }
    for (; i < length; i++) {
        for (nint k = 0; k < N; k++) {
            if (read[i] == wanted[k])
                return read + i;
        }
    }
    return nullptr;
}
#else
template <nint N>
const wchar_t* FindFewOf(const wchar_t* read, size_t length, const wchar_t* wanted) {
    for (size_t i = 0; i < length; i++) {
        for (nint k = 0; k < N; k++) {
            if (read[i] == wanted[k])
                return read + i;
        }
    }
    return nullptr;
}
#endif

#if defined(NUBO_RICH_AVX2)
// FindFewOf with eight characters to a vector, for processors with AVX2: thirty-two characters
// per step while they last, then eight; the rest as FindFewOf does it.
// The lanes of eight characters at `at` that hold one of the N wanted characters.
template <nint N>
__attribute__((target("avx2"), always_inline)) inline __m256i WideHits(const wchar_t* at,
                                                                       const __m256i* needles) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i found = _mm256_cmpeq_epi32(block, needles[0]);
    for (nint k = 1; k < N; k++)
        found = _mm256_or_si256(found, _mm256_cmpeq_epi32(block, needles[k]));
    return found;
}

// FindFewOf with eight characters to a vector, for processors with AVX2: thirty-two characters
// per step while they last, then eight; the rest as FindFewOf does it.
template <nint N>
__attribute__((target("avx2"))) const wchar_t* FindFewWide(const wchar_t* read, size_t length,
                                                           const wchar_t* wanted) {
    __m256i needles[N];
    for (nint k = 0; k < N; k++)
        needles[k] = _mm256_set1_epi32(static_cast<int>(wanted[k]));
    size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        const __m256i any = _mm256_or_si256(
            _mm256_or_si256(WideHits<N>(read + i, needles), WideHits<N>(read + i + 8, needles)),
            _mm256_or_si256(WideHits<N>(read + i + 16, needles),
                            WideHits<N>(read + i + 24, needles)));
        if (!_mm256_testz_si256(any, any))
            break;  // the eight-character steps below find the hit
    }
    for (; i + 8 <= length; i += 8) {
        const int lanes = _mm256_movemask_ps(_mm256_castsi256_ps(WideHits<N>(read + i, needles)));
        if (lanes != 0)
            return read + i + __builtin_ctz(static_cast<unsigned>(lanes));
    }
    return FindFewOf<N>(read + i, length - i, wanted);
}

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#else
template <nint N>
const wchar_t* FindFewWide(const wchar_t* read, size_t length, const wchar_t* wanted) {
    return FindFewOf<N>(read, length, wanted);
}

bool HasAvx2() {
    return false;
}
#endif

// The first of the `length` characters at `read` (none of them NUL) that is one of the
// `count` characters of `wanted`, or null; `wide` chooses the AVX2 search.
const wchar_t* FindFew(const wchar_t* read, size_t length, const wchar_t* wanted, nint count,
                       bool wide) {
    switch (count) {
        case 1:
            return std::wmemchr(read, wanted[0], length);
        case 2:
            return wide ? FindFewWide<2>(read, length, wanted) : FindFewOf<2>(read, length, wanted);
        case 3:
            return wide ? FindFewWide<3>(read, length, wanted) : FindFewOf<3>(read, length, wanted);
        default:
            NUBO_ASSERT(count == kMostFew, "count >= 1 && count <= kMostFew");
            return wide ? FindFewWide<kMostFew>(read, length, wanted)
                        : FindFewOf<kMostFew>(read, length, wanted);
    }
}

}  // namespace

void RichInterpretor::BuildStartFilter() {
    filterStart = false;
    fewStartCount = 0;
    required = 0;
    anchored = false;
    wideStarts = HasAvx2();
    try {
        filterStart = CollectStartCharacters();
        FindRequiredCharacter();
        // BeginString passes only at the beginning of the text, and a search never goes back
        // before its start position.
        anchored = dfa->startState && EveryPathTakes([](const RichStepTable::Edge& edge) {
                       return edge.type == Transition::BeginString;
                   });
    } catch (...) {
        // Out of memory: a scan without the filter gives the same results, only slower.
        filterStart = false;
        required = 0;
        anchored = false;
    }
    if (!filterStart)
        fewStartCount = 0;
}

const wchar_t* RichInterpretor::SkipToStart(const wchar_t* read, const wchar_t*& clear) const {
    if (!filterStart)
        return read;
    return fewStartCount > 0 && shortcuts ? SkipToFewStarts(read, clear) : startFilter.Skip(read);
}

// Searches the rest of the stretch already measured first; wcsnlen measures the next block only
// when the search reaches its end, so that a scan trying many candidates measures the text once.
const wchar_t* RichInterpretor::SkipToFewStarts(const wchar_t* read, const wchar_t*& clear) const {
    static_assert(kFewStarts <= kMostFew, "FindFew looks for every one of the few starts");
    for (;;) {
        if (read >= clear)
            clear = read + wcsnlen(read, kBlock);  // at the terminating NUL when it is that near
        const size_t length = static_cast<size_t>(clear - read);
        if (const wchar_t* hit = FindFew(read, length, fewStarts, fewStartCount, wideStarts))
            return hit;
        read = clear;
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
    const size_t kMostCandidates = 16;  // each costs one walk of the automaton
    for (size_t k = 0; k < candidates.size() && k < kMostCandidates; k++) {
        if (Requires(candidates[k])) {
            required = candidates[k];
            return;
        }
    }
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
    }
    return true;
}

}  // namespace regex_internal
}  // namespace nubo
