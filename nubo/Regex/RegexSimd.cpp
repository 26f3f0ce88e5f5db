// The matchers' vector kernels: looking for one of a few characters, or for a character within a
// few ranges (forwards, or backwards from the end of a stretch), sixteen or thirty-two characters
// per step while the stretch lasts, then a vector at a time, then one by one; filling a table with
// one value.
#include "nubo/Regex/internal/RegexSimd.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#if defined(__SSE2__) && WCHAR_MAX == 0x7FFFFFFF
#include <emmintrin.h>
#define NUBO_SIMD_SSE2 1
#endif
#if defined(NUBO_SIMD_SSE2) && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define NUBO_SIMD_AVX2 1
#endif

namespace nubo {
namespace regex_internal {
namespace simd {

namespace {

template <nint N>
const wchar_t* AnyOfOneByOne(const wchar_t* read, size_t length, const wchar_t* wanted) {
    for (size_t i = 0; i < length; i++) {
        for (nint k = 0; k < N; k++) {
            if (read[i] == wanted[k])
                return read + i;
        }
    }
    return nullptr;
}

template <bool Nul>
const wchar_t* InRangesOneByOne(const wchar_t* read, size_t length, const CharRanges& ranges) {
    for (size_t i = 0; i < length; i++) {
        if ((Nul && read[i] == 0) || ranges.Holds(read[i]))
            return read + i;
    }
    return nullptr;
}

const wchar_t* LastInRangesOneByOne(const wchar_t* read, size_t length, const CharRanges& ranges) {
    for (size_t i = length; i > 0; i--) {
        if (ranges.Holds(read[i - 1]))
            return read + i - 1;
    }
    return nullptr;
}

#if defined(NUBO_SIMD_SSE2)
static_assert(sizeof(wchar_t) == 4, "four characters fill a 16-byte vector");

int Lanes(__m128i hits) {
    return _mm_movemask_ps(_mm_castsi128_ps(hits));
}

// The lanes of `block` (four characters) that hold one of the N wanted characters.
template <nint N>
__m128i Hits(__m128i block, const __m128i* needles) {
    __m128i hits = _mm_cmpeq_epi32(block, needles[0]);
    for (nint k = 1; k < N; k++)
        hits = _mm_or_si128(hits, _mm_cmpeq_epi32(block, needles[k]));
    return hits;
}

template <nint N>
const wchar_t* AnyOfNarrow(const wchar_t* read, size_t length, const wchar_t* wanted) {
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
    return AnyOfOneByOne<N>(read + i, length - i, wanted);
}

// The lanes of `block` that lie in one of the N ranges, or that hold NUL when `Nul`.
template <nint N, bool Nul = false>
__m128i InRanges(__m128i block, const __m128i* begin, const __m128i* limit) {
    const __m128i sign = _mm_set1_epi32(INT_MIN);
    __m128i hits = _mm_cmpgt_epi32(limit[0], _mm_xor_si128(_mm_sub_epi32(block, begin[0]), sign));
    for (nint k = 1; k < N; k++) {
        hits = _mm_or_si128(
            hits, _mm_cmpgt_epi32(limit[k], _mm_xor_si128(_mm_sub_epi32(block, begin[k]), sign)));
    }
    if (Nul)
        hits = _mm_or_si128(hits, _mm_cmpeq_epi32(block, _mm_setzero_si128()));
    return hits;
}

// N ranges in every lane, tested against four characters at a time, and against sixteen for
// the wide steps of the searches below.
template <nint N, bool Nul>
struct RangeLanes {
    __m128i begin[N], limit[N];

    explicit RangeLanes(const CharRanges& ranges) {
        for (nint k = 0; k < N; k++) {
            begin[k] = _mm_set1_epi32(ranges.begin[k]);
            limit[k] = _mm_set1_epi32(ranges.limit[k]);
        }
    }
    // The lanes of the four characters from `at` in the ranges (Lanes order).
    int Four(const wchar_t* at) const { return Lanes(InRanges<N, Nul>(Load(at), begin, limit)); }
    // Whether any of the sixteen characters from `at` is in the ranges.
    bool AnyOfSixteen(const wchar_t* at) const {
        const __m128i any =
            _mm_or_si128(_mm_or_si128(InRanges<N, Nul>(Load(at), begin, limit),
                                      InRanges<N, Nul>(Load(at + 4), begin, limit)),
                         _mm_or_si128(InRanges<N, Nul>(Load(at + 8), begin, limit),
                                      InRanges<N, Nul>(Load(at + 12), begin, limit)));
        return _mm_movemask_epi8(any) != 0;
    }
    static __m128i Load(const wchar_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
};

template <nint N, bool Nul>
const wchar_t* InRangesNarrow(const wchar_t* read, size_t length, const CharRanges& ranges) {
    const RangeLanes<N, Nul> lanes(ranges);
    size_t i = 0;
    while (i + 16 <= length && !lanes.AnyOfSixteen(read + i))
        i += 16;  // the four-character steps below find the hit
    for (; i + 4 <= length; i += 4) {
        const int hits = lanes.Four(read + i);
        if (hits != 0)
            return read + i + __builtin_ctz(static_cast<unsigned>(hits));
    }
    return InRangesOneByOne<Nul>(read + i, length - i, ranges);
}

// InRangesNarrow from the end of the stretch backwards: the last character in the ranges.
template <nint N>
const wchar_t* LastInRangesNarrow(const wchar_t* read, size_t length, const CharRanges& ranges) {
    const RangeLanes<N, false> lanes(ranges);
    size_t i = length;  // the characters from i on hold no hit
    while (i >= 16 && !lanes.AnyOfSixteen(read + i - 16))
        i -= 16;  // the four-character steps below find the hit
    for (; i >= 4; i -= 4) {
        const int hits = lanes.Four(read + i - 4);
        if (hits != 0)
            return read + i - 4 + (31 - __builtin_clz(static_cast<unsigned>(hits)));
    }
    return LastInRangesOneByOne(read, i, ranges);
}
#else
template <nint N>
const wchar_t* AnyOfNarrow(const wchar_t* read, size_t length, const wchar_t* wanted) {
    return AnyOfOneByOne<N>(read, length, wanted);
}

template <nint N, bool Nul>
const wchar_t* InRangesNarrow(const wchar_t* read, size_t length, const CharRanges& ranges) {
    return InRangesOneByOne<Nul>(read, length, ranges);
}

template <nint N>
const wchar_t* LastInRangesNarrow(const wchar_t* read, size_t length, const CharRanges& ranges) {
    return LastInRangesOneByOne(read, length, ranges);
}
#endif

#if defined(NUBO_SIMD_AVX2)
// Clears the upper halves of the vector registers before an AVX2 kernel hands its tail to the
// SSE2 one. The compiler does so on returning, but not before such a tail call; left set, they
// slow every SSE instruction that runs after it, in the kernels and in the caller's own code (the
// lexer's), until something else clears them.
__attribute__((target("avx2"), always_inline)) inline void LeaveWide() {
    _mm256_zeroupper();
}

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

// Whether every one of the N wanted characters lies from 0 to 254, so that NarrowedHits tells
// them apart from the rest.
template <nint N>
bool Narrowable(const wchar_t* wanted) {
    for (nint k = 0; k < N; k++) {
        if (wanted[k] < 0 || wanted[k] >= 255)
            return false;
    }
    return true;
}

// The 32 characters at `at` narrowed to bytes with saturation, where a character from 0 to 255
// keeps its value, a larger one becomes 255 and a negative one 0, and compared with the wanted
// ones as bytes: a byte lane that holds one of them marks a character that may be it (a negative
// character passes for NUL), in an order the packing scrambles. A third of the instructions of
// comparing the characters themselves.
template <nint N>
__attribute__((target("avx2"), always_inline)) inline __m256i NarrowedHits(const wchar_t* at,
                                                                           const __m256i* bytes) {
    const __m256i* blocks = reinterpret_cast<const __m256i*>(at);
    const __m256i low =
        _mm256_packs_epi32(_mm256_loadu_si256(blocks), _mm256_loadu_si256(blocks + 1));
    const __m256i high =
        _mm256_packs_epi32(_mm256_loadu_si256(blocks + 2), _mm256_loadu_si256(blocks + 3));
    const __m256i narrowed = _mm256_packus_epi16(low, high);
    __m256i found = _mm256_cmpeq_epi8(narrowed, bytes[0]);
    for (nint k = 1; k < N; k++)
        found = _mm256_or_si256(found, _mm256_cmpeq_epi8(narrowed, bytes[k]));
    return found;
}

template <nint N>
__attribute__((target("avx2"))) const wchar_t* AnyOfWide(const wchar_t* read, size_t length,
                                                         const wchar_t* wanted) {
    __m256i needles[N];
    for (nint k = 0; k < N; k++)
        needles[k] = _mm256_set1_epi32(static_cast<int>(wanted[k]));
    size_t i = 0;
    if (Narrowable<N>(wanted)) {
        __m256i bytes[N];
        for (nint k = 0; k < N; k++)
            bytes[k] = _mm256_set1_epi8(static_cast<char>(wanted[k]));
        for (; i + 32 <= length; i += 32) {
            const __m256i maybe = NarrowedHits<N>(read + i, bytes);
            if (_mm256_testz_si256(maybe, maybe))
                continue;
            for (size_t k = i; k < i + 32; k += 8) {
                const int lanes =
                    _mm256_movemask_ps(_mm256_castsi256_ps(WideHits<N>(read + k, needles)));
                if (lanes != 0)
                    return read + k + __builtin_ctz(static_cast<unsigned>(lanes));
            }
        }
    }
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
    LeaveWide();
    return AnyOfNarrow<N>(read + i, length - i, wanted);
}

template <nint N, bool Nul = false>
__attribute__((target("avx2"), always_inline)) inline __m256i WideInRanges(const wchar_t* at,
                                                                           const __m256i* begin,
                                                                           const __m256i* limit) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i sign = _mm256_set1_epi32(INT_MIN);
    __m256i hits =
        _mm256_cmpgt_epi32(limit[0], _mm256_xor_si256(_mm256_sub_epi32(block, begin[0]), sign));
    for (nint k = 1; k < N; k++) {
        hits = _mm256_or_si256(
            hits, _mm256_cmpgt_epi32(limit[k],
                                     _mm256_xor_si256(_mm256_sub_epi32(block, begin[k]), sign)));
    }
    if (Nul)
        hits = _mm256_or_si256(hits, _mm256_cmpeq_epi32(block, _mm256_setzero_si256()));
    return hits;
}

template <nint N, bool Nul>
__attribute__((target("avx2"))) const wchar_t* InRangesWide(const wchar_t* read, size_t length,
                                                            const CharRanges& ranges) {
    __m256i begin[N], limit[N];
    for (nint k = 0; k < N; k++) {
        begin[k] = _mm256_set1_epi32(ranges.begin[k]);
        limit[k] = _mm256_set1_epi32(ranges.limit[k]);
    }
    size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(WideInRanges<N, Nul>(read + i, begin, limit),
                                            WideInRanges<N, Nul>(read + i + 8, begin, limit)),
                            _mm256_or_si256(WideInRanges<N, Nul>(read + i + 16, begin, limit),
                                            WideInRanges<N, Nul>(read + i + 24, begin, limit)));
        if (!_mm256_testz_si256(any, any))
            break;  // the eight-character steps below find the hit
    }
    for (; i + 8 <= length; i += 8) {
        const int lanes =
            _mm256_movemask_ps(_mm256_castsi256_ps(WideInRanges<N, Nul>(read + i, begin, limit)));
        if (lanes != 0)
            return read + i + __builtin_ctz(static_cast<unsigned>(lanes));
    }
    LeaveWide();
    return InRangesNarrow<N, Nul>(read + i, length - i, ranges);
}

template <nint N>
__attribute__((target("avx2"))) const wchar_t* LastInRangesWide(const wchar_t* read, size_t length,
                                                                const CharRanges& ranges) {
    __m256i begin[N], limit[N];
    for (nint k = 0; k < N; k++) {
        begin[k] = _mm256_set1_epi32(ranges.begin[k]);
        limit[k] = _mm256_set1_epi32(ranges.limit[k]);
    }
    size_t i = length;  // the characters from i on hold no hit
    for (; i >= 32; i -= 32) {
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(WideInRanges<N>(read + i - 32, begin, limit),
                                            WideInRanges<N>(read + i - 24, begin, limit)),
                            _mm256_or_si256(WideInRanges<N>(read + i - 16, begin, limit),
                                            WideInRanges<N>(read + i - 8, begin, limit)));
        if (!_mm256_testz_si256(any, any))
            break;  // the eight-character steps below find the hit
    }
    for (; i >= 8; i -= 8) {
        const int lanes =
            _mm256_movemask_ps(_mm256_castsi256_ps(WideInRanges<N>(read + i - 8, begin, limit)));
        if (lanes != 0)
            return read + i - 8 + (31 - __builtin_clz(static_cast<unsigned>(lanes)));
    }
    LeaveWide();
    return LastInRangesNarrow<N>(read, i, ranges);
}

bool CheckAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#else
template <nint N>
const wchar_t* AnyOfWide(const wchar_t* read, size_t length, const wchar_t* wanted) {
    return AnyOfNarrow<N>(read, length, wanted);
}

template <nint N, bool Nul>
const wchar_t* InRangesWide(const wchar_t* read, size_t length, const CharRanges& ranges) {
    return InRangesNarrow<N, Nul>(read, length, ranges);
}

template <nint N>
const wchar_t* LastInRangesWide(const wchar_t* read, size_t length, const CharRanges& ranges) {
    return LastInRangesNarrow<N>(read, length, ranges);
}

bool CheckAvx2() {
    return false;
}
#endif

template <nint N>
const wchar_t* AnyOf(const wchar_t* read, size_t length, const wchar_t* wanted, bool wide) {
    return wide ? AnyOfWide<N>(read, length, wanted) : AnyOfNarrow<N>(read, length, wanted);
}

template <nint N, bool Nul>
const wchar_t* InRangesOf(const wchar_t* read, size_t length, const CharRanges& ranges, bool wide) {
    return wide ? InRangesWide<N, Nul>(read, length, ranges)
                : InRangesNarrow<N, Nul>(read, length, ranges);
}

template <bool Nul>
const wchar_t* InRangesByCount(const wchar_t* read, size_t length, const CharRanges& ranges,
                               bool wide) {
    switch (ranges.count) {
        case 1:
            return InRangesOf<1, Nul>(read, length, ranges, wide);
        case 2:
            return InRangesOf<2, Nul>(read, length, ranges, wide);
        default:
            return InRangesOf<kMostRanges, Nul>(read, length, ranges, wide);
    }
}

template <nint N>
const wchar_t* LastInRangesOf(const wchar_t* read, size_t length, const CharRanges& ranges,
                              bool wide) {
    return wide ? LastInRangesWide<N>(read, length, ranges)
                : LastInRangesNarrow<N>(read, length, ranges);
}

}  // namespace

bool HasAvx2() {
    static const bool has = CheckAvx2();
    return has;
}

const wchar_t* FindAnyOf(const wchar_t* read, size_t length, const wchar_t* wanted, nint count,
                         bool wide) {
    switch (count) {
        case 1:
            return std::wmemchr(read, wanted[0], length);
        case 2:
            return AnyOf<2>(read, length, wanted, wide);
        case 3:
            return AnyOf<3>(read, length, wanted, wide);
        default:
            NUBO_ASSERT(count == kMostAnyOf, "count >= 1 && count <= kMostAnyOf");
            return AnyOf<kMostAnyOf>(read, length, wanted, wide);
    }
}

CharRanges::CharRanges(const wchar_t* begins, const wchar_t* ends, nint _count)
    : count(_count), begin{}, limit{}, size{} {
    NUBO_ASSERT(count >= 1 && count <= kMostRanges, "count >= 1 && count <= kMostRanges");
    for (nint k = 0; k < count; k++) {
        size[k] = static_cast<nuint>(ends[k]) - static_cast<nuint>(begins[k]) + 1;
        begin[k] = static_cast<int>(begins[k]);
        limit[k] = static_cast<int>(size[k] ^ 0x80000000u);
    }
}

const wchar_t* FindInRanges(const wchar_t* read, size_t length, const CharRanges& ranges,
                            bool wide) {
    return InRangesByCount<false>(read, length, ranges, wide);
}

const wchar_t* FindInRangesOrNul(const wchar_t* read, size_t length, const CharRanges& ranges,
                                 bool wide) {
    return InRangesByCount<true>(read, length, ranges, wide);
}

const wchar_t* FindLastInRanges(const wchar_t* read, size_t length, const CharRanges& ranges,
                                bool wide) {
    switch (ranges.count) {
        case 1:
            return LastInRangesOf<1>(read, length, ranges, wide);
        case 2:
            return LastInRangesOf<2>(read, length, ranges, wide);
        default:
            return LastInRangesOf<kMostRanges>(read, length, ranges, wide);
    }
}

// The class table is written on every construction of a table-driven matcher, so this is its
// floor: `rep stos` writes a quarter of a megabyte as fast as memset does, about three times as
// fast as a vectorised loop of 16-byte stores.
void Fill(int* entries, nint count, int value) {
    if (count <= 0)
        return;
#if defined(__x86_64__) && defined(__GNUC__)
    size_t remaining = static_cast<size_t>(count);
    asm volatile("rep stosl" : "+D"(entries), "+c"(remaining) : "a"(value) : "memory");
#else
    std::fill(entries, entries + count, value);
#endif
}

}  // namespace simd
}  // namespace regex_internal
}  // namespace nubo
