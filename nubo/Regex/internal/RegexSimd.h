// Library-internal vector kernels of the matchers' scans, and the one check of what the processor
// offers. The scans hand a stretch of text known to hold no NUL (so that a kernel may read it in
// blocks) and get back the first character that may begin a match.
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

#include "nubo/Basic/Basic.h"

namespace nubo {
namespace regex_internal {
namespace simd {

// Whether the processor runs AVX2 instructions; asked once per process.
NUBO_API bool HasAvx2();

// The most characters FindAnyOf looks for at once, and the most ranges FindInRanges tests.
const nint kMostAnyOf = 4;
const nint kMostRanges = 3;

// The first of the `length` characters at `read` (none of them NUL) that is one of the `count`
// (1 to kMostAnyOf) characters of `wanted`, or null.
const wchar_t* FindAnyOf(const wchar_t* read, size_t length, const wchar_t* wanted, nint count,
                         bool wide);

// Up to kMostRanges ranges of characters, prepared for FindInRanges: c lies in [begin, end] when
// c - begin, as an unsigned number, is below the range's size; flipping the sign bit of both
// sides turns that into the signed comparison that SSE2 and AVX2 offer.
struct NUBO_API CharRanges {
    nint count;
    int begin[kMostRanges];
    int limit[kMostRanges];  // the size of each range with its sign bit flipped
    nuint size[kMostRanges];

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
const wchar_t* FindInRanges(const wchar_t* read, size_t length, const CharRanges& ranges,
                            bool wide);

// The last of the `length` characters at `read` that lies in one of the ranges, or null.
NUBO_API const wchar_t* FindLastInRanges(const wchar_t* read, size_t length,
                                         const CharRanges& ranges, bool wide);

// Writes `value` into `count` entries, as fast as memset writes bytes.
void Fill(int* entries, nint count, int value);

}  // namespace simd
}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXSIMD_H
