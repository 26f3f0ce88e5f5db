// The matchers' vector kernels: the backward range search finds the last character in the
// ranges, and the forward one that also stops at NUL the first character in the ranges or NUL,
// in every lane of a block and in the stretch's tail, with and without AVX2, as the plain test of
// each character does.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif
#include <string>
#include <vector>

#include "nubo/Regex/internal/RegexSimd.h"

using namespace nubo;
using namespace nubo::regex_internal;

namespace {

const wchar_t* LastByHand(const std::wstring& text, const simd::CharRanges& ranges) {
    for (size_t i = text.size(); i > 0; i--) {
        if (ranges.Holds(text[i - 1]))
            return text.c_str() + i - 1;
    }
    return nullptr;
}

std::vector<bool> Widths() {
    std::vector<bool> widths = {false};
    if (simd::HasAvx2())
        widths.push_back(true);
    return widths;
}

TEST(RegexSimdTest, LastInRangesFindsTheLastHitAtEveryPlace) {
    const wchar_t begins[] = {L'X', L'0', static_cast<wchar_t>(0x1F600)};
    const wchar_t ends[] = {L'X', L'9', static_cast<wchar_t>(INT_MAX)};
    const wchar_t inside[] = {L'X', L'5', static_cast<wchar_t>(INT_MAX)};
    const wchar_t outside[] = {
        L'W', L'Y', L'/', L':', static_cast<wchar_t>(-1), static_cast<wchar_t>(INT_MIN)};
    for (nint count = 1; count <= simd::kMostRanges; count++) {
        const simd::CharRanges ranges(begins, ends, count);
        for (bool wide : Widths()) {
            for (size_t length = 0; length <= 70; length++) {
                for (size_t second = 0; second <= length; second++) {
                    // A hit at `first` (none when equal to length) and at `second`, as far
                    // apart as the lengths allow, over a filler outside every range.
                    std::wstring text(length, outside[length % 6]);
                    const size_t first = length / 3;
                    if (first < length)
                        text[first] = inside[length % static_cast<size_t>(count)];
                    if (second < length)
                        text[second] = inside[second % static_cast<size_t>(count)];
                    SCOPED_TRACE(testing::Message() << "ranges " << count << " wide " << wide
                                                    << " length " << length << " hit " << second);
                    EXPECT_EQ(simd::FindLastInRanges(text.c_str(), length, ranges, wide),
                              LastByHand(text, ranges));
                }
            }
        }
    }
}

// Whether the upper halves of the vector registers are in use (XINUSE bit 2): 1 or 0, or -1 where
// the processor does not tell.
int UpperHalvesInUse() {
#if defined(__x86_64__) && defined(__GNUC__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx) || !(eax & 4))
        return -1;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return static_cast<int>(low >> 2 & 1);
#else
    return -1;
#endif
}

// Every AVX2 kernel leaves the upper halves of the vector registers clear, also when it hands a
// stretch's tail to the SSE2 one: left in use, they slow down all SSE code that runs after it
// (the lexer's, a peer engine's) until something clears them.
TEST(RegexSimdTest, WideKernelsLeaveTheUpperHalvesClear) {
    if (!simd::HasAvx2() || UpperHalvesInUse() < 0)
        GTEST_SKIP() << "no AVX2, or the processor does not tell";
    const wchar_t begins[] = {L'X', L'0', L'a'};
    const wchar_t ends[] = {L'X', L'9', L'z'};
    const wchar_t wanted[] = {L'X', L'5', L'a', L'q'};
    const simd::CharRanges ranges(begins, ends, simd::kMostRanges);
    for (size_t length = 0; length <= 48; length++) {
        const std::wstring text(length, L' ');
        const wchar_t* read = text.c_str();
        int inUse[5];
        simd::FindAnyOf(read, length, wanted, 3, true);
        inUse[0] = UpperHalvesInUse();
        simd::FindAnyOf(read, length, wanted, simd::kMostAnyOf, true);
        inUse[1] = UpperHalvesInUse();
        simd::FindInRanges(read, length, ranges, true);
        inUse[2] = UpperHalvesInUse();
        simd::FindInRangesOrNul(read, length, ranges, true);
        inUse[3] = UpperHalvesInUse();
        simd::FindLastInRanges(read, length, ranges, true);
        inUse[4] = UpperHalvesInUse();
        for (int k = 0; k < 5; k++)
            EXPECT_EQ(inUse[k], 0) << "kernel " << k << ", length " << length;
    }
}

// A NUL and a character in the ranges, each at every place of stretches of every length up to
// a few blocks: the search stops at whichever comes first.
TEST(RegexSimdTest, InRangesOrNulFindsTheFirstHitOrNulAtEveryPlace) {
    const wchar_t begins[] = {L'X', L'0', static_cast<wchar_t>(0x1F600)};
    const wchar_t ends[] = {L'X', L'9', static_cast<wchar_t>(INT_MAX)};
    const wchar_t inside[] = {L'X', L'5', static_cast<wchar_t>(INT_MAX)};
    const wchar_t outside[] = {L'W', L'Y', L'/', L':', static_cast<wchar_t>(-1), L'\x1'};
    for (nint count = 1; count <= simd::kMostRanges; count++) {
        const simd::CharRanges ranges(begins, ends, count);
        for (bool wide : Widths()) {
            for (size_t length = 0; length <= 70; length++) {
                for (size_t nul = 0; nul <= length; nul++) {
                    // A NUL at `nul` and a hit at `hit` (none when equal to length).
                    std::wstring text(length, outside[length % 6]);
                    const size_t hit = (length * 2 + nul) % (length + 1);
                    if (hit < length)
                        text[hit] = inside[hit % static_cast<size_t>(count)];
                    if (nul < length)
                        text[nul] = L'\0';
                    const size_t first = std::min(hit, nul);
                    SCOPED_TRACE(testing::Message() << "ranges " << count << " wide " << wide
                                                    << " length " << length << " nul " << nul);
                    EXPECT_EQ(simd::FindInRangesOrNul(text.data(), length, ranges, wide),
                              first < length ? text.data() + first : nullptr);
                }
            }
        }
    }
}

// FindAnyOf narrows the characters to bytes where every wanted one is below 255: characters that
// narrow to a wanted one (a larger one with its low byte, one that saturates, a negative one
// beside a wanted NUL) are passed over, at every place of stretches of a few blocks, and a
// wanted 255 or larger is still told apart.
TEST(RegexSimdTest, AnyOfFindsTheFirstWantedAmongLookAlikes) {
    const struct {
        wchar_t wanted[3];
        nint count;
    } sets[] = {{{L'\0', L'"', L'\''}, 3}, {{L'"', L'\''}, 2}, {{L'\xff', L'"', L'\x122'}, 3}};
    const wchar_t lookAlikes[] = {L'\x122',
                                  L'\x1ff',
                                  static_cast<wchar_t>(0x10027),
                                  static_cast<wchar_t>(0x8022),
                                  static_cast<wchar_t>(-1),
                                  static_cast<wchar_t>(INT_MIN),
                                  L'a'};
    for (const auto& set : sets) {
        for (bool wide : Widths()) {
            for (size_t length = 0; length <= 100; length++) {
                for (size_t hit = 0; hit <= length; hit++) {
                    std::wstring text(length, L' ');
                    for (size_t i = 0; i < length; i++)
                        text[i] = lookAlikes[(i + length) % 7];
                    if (hit < length)
                        text[hit] = set.wanted[hit % static_cast<size_t>(set.count)];
                    const wchar_t* want = std::find_first_of(text.data(), text.data() + length,
                                                             set.wanted, set.wanted + set.count);
                    SCOPED_TRACE(testing::Message() << "set " << set.count << " wide " << wide
                                                    << " length " << length << " hit " << hit);
                    EXPECT_EQ(simd::FindAnyOf(text.data(), length, set.wanted, set.count, wide),
                              want == text.data() + length ? nullptr : want);
                }
            }
        }
    }
}

}  // namespace
