// The census of a chunk's bytes (see GrepBytes.h).
#include "GrepBytes.h"

#include <emmintrin.h>

namespace nubo_tools {

namespace {

// Sixteen-byte steps between two flushes of the per-lane line-feed counters, which are bytes.
const std::size_t kStepsPerFlush = 255;

// Differencing against zero adds up the sixteen unsigned byte counters as two 64-bit sums, one per
// eight lanes, which are then added together.
uint64_t SumLanes(__m128i counts) {
    __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

}  // namespace

ByteCensus TakeCensus(const char* bytes, std::size_t size) {
    ByteCensus census;
    const __m128i feed = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    __m128i nul = zero, high = zero;
    std::size_t at = 0;
    while (size - at >= 16) {
        __m128i counts = zero;
        // A lane grows by at most one per step, so 255 steps can fill a byte counter but not wrap
        // it.
        for (std::size_t step = 0; step < kStepsPerFlush && size - at >= 16; step++, at += 16) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            // An equal lane compares to 0xFF, which is -1, so subtracting it adds one to that
            // lane's count.
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, feed));
            nul = _mm_or_si128(nul, _mm_cmpeq_epi8(block, zero));
            high = _mm_or_si128(high, block);
        }
        census.lineFeeds += SumLanes(counts);
    }
    census.hasNul = _mm_movemask_epi8(nul) != 0;
    // The OR of all blocks keeps any top bit that was set, and the movemask reads just those top
    // bits.
    census.hasHigh = _mm_movemask_epi8(high) != 0;
    // Takes the last bytes short of a block: with size 37, two blocks cover 32 and five remain.
    for (; at < size; at++) {
        unsigned char c = static_cast<unsigned char>(bytes[at]);
        census.lineFeeds += c == '\n';
        census.hasNul |= c == 0;
        census.hasHigh |= c >= 0x80;
    }
    return census;
}

// Needs from <= to, as the unsigned to - at would otherwise wrap to a huge length.
uint64_t CountLineFeeds(const char* bytes, std::size_t from, std::size_t to) {
    const __m128i feed = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    uint64_t total = 0;
    std::size_t at = from;
    while (to - at >= 16) {
        __m128i counts = zero;
        for (std::size_t step = 0; step < kStepsPerFlush && to - at >= 16; step++, at += 16) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, feed));
        }
        total += SumLanes(counts);
    }
    for (; at < to; at++)
        total += bytes[at] == '\n';
    return total;
}

}  // namespace nubo_tools
