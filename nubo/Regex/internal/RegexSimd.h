// Library-internal vector kernels of the matchers' scans, and the one check of what the processor
// offers. The scans hand a stretch of text known to hold no NUL (so that a kernel may read it in
// blocks), or one that ends at the text's buffer end, in which a NUL stops the search as well, and
// get back the first character that may begin a match.
//
//   const bool wide = simd::HasAvx2();
//   const wchar_t* hit = simd::FindAnyOf(read, length, quotes, 2, wide);  // null: none there
//   simd::CharRanges digits(L"0", L"9", 1);
//   hit = simd::FindInRanges(read, length, digits, wide);
//
// Each kernel has a plain form and an SSE2 form (every x86-64 processor), and an AVX2 form that
// the caller asks for with `wide` where HasAvx2() says the processor has it.
//
// Not part of the library's public interface.
#ifndef NUBO_REGEX_REGEXSIMD_H
#define NUBO_REGEX_REGEXSIMD_H

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "nubo/Basic/Basic.h"

namespace nubo {
namespace regex_internal {
namespace simd {

// Whether the processor runs AVX2 instructions; asked once per process.
NUBO_API bool HasAvx2();

// The most characters FindAnyOf looks for at once, and the most ranges FindInRanges tests.
const nint kMostAnyOf = 4;
const nint kMostRanges = 3;

// The first of the `length` characters at `read` that is one of the `count` (1 to kMostAnyOf)
// characters of `wanted`, or null. A NUL is a character like any other: a stretch that may hold
// one lists it among `wanted` to stop there.
NUBO_API const wchar_t* FindAnyOf(const wchar_t* read, size_t length, const wchar_t* wanted,
                                  nint count, bool wide);

// Up to kMostRanges ranges of characters, prepared for FindInRanges: c lies in [begin, end] when
// c - begin, as an unsigned number, is below the range's size; flipping the sign bit of both
// sides turns that into the signed comparison that SSE2 and AVX2 offer.
struct NUBO_API CharRanges {
    nint count;
    int begin[kMostRanges];
    int limit[kMostRanges];  // the size of each range with its sign bit flipped
    nuint size[kMostRanges];

    CharRanges() : count(0), begin{}, limit{}, size{} {}  // no ranges; fill before searching
    CharRanges(const wchar_t* begins, const wchar_t* ends, nint count);
    bool Holds(wchar_t c) const {
        for (nint k = 0; k < count; k++) {
            if (static_cast<nuint>(c) - static_cast<nuint>(begin[k]) < size[k])
                return true;
        }
        return false;
    }
};

// The first of the `length` characters at `read` that lies in one of the ranges, or null.
NUBO_API const wchar_t* FindInRanges(const wchar_t* read, size_t length, const CharRanges& ranges,
                                     bool wide);
// FindInRanges over a stretch that may hold NUL: the first character that lies in one of the
// ranges or is NUL, or null. A scan that knows where its text's buffer ends searches up to there
// in one call, without measuring the text first.
NUBO_API const wchar_t* FindInRangesOrNul(const wchar_t* read, size_t length,
                                          const CharRanges& ranges, bool wide);

// The last of the `length` characters at `read` that lies in one of the ranges, or null.
NUBO_API const wchar_t* FindLastInRanges(const wchar_t* read, size_t length,
                                         const CharRanges& ranges, bool wide);

// Writes `value` into `count` entries, as fast as memset writes bytes.
void Fill(int* entries, nint count, int value);

// The first position from `read` that holds one of the characters `first`, `second` and `third`
// (each below 256), NUL, or a character from 256 on (or negative), looked at four characters at a
// time while at least four are left before `limit`; where fewer are left, the position it got to,
// from where the caller steps on one at a time. Inline: it is the lexer's inner loop.
inline const wchar_t* SkipToAnyOfThreeOrWide(const wchar_t* read, int first, int second, int third,
                                             const wchar_t* limit) {
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi32(first);
    const __m128i two = _mm_set1_epi32(second);
    const __m128i three = _mm_set1_epi32(third);
    const __m128i zero = _mm_setzero_si128();
    // Unsigned c > 255 is signed (c ^ INT32_MIN) > (255 ^ INT32_MIN).
    const __m128i flip = _mm_set1_epi32(INT32_MIN);
    const __m128i top = _mm_set1_epi32(INT32_MIN + 255);
    while (limit - read >= 3) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(read));
        const __m128i listed =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(v, one), _mm_cmpeq_epi32(v, two)),
                         _mm_or_si128(_mm_cmpeq_epi32(v, three), _mm_cmpeq_epi32(v, zero)));
        const __m128i wide = _mm_cmpgt_epi32(_mm_xor_si128(v, flip), top);
        const int hits = _mm_movemask_epi8(_mm_or_si128(listed, wide));
        if (hits)
            return read + (__builtin_ctz(static_cast<unsigned>(hits)) >> 2);
        read += 4;
    }
#else
    (void)first;
    (void)second;
    (void)third;
    (void)limit;
#endif
    return read;
}

}  // namespace simd
}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXSIMD_H
