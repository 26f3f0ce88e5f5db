// The start-position filter of the matchers' scans: the set of characters with which a match can
// begin, and optionally a literal text every match begins with. A scan asks it for the next
// position worth a full match attempt and skips all others; a position the filter skips is one
// at which no match can begin, so the scan finds exactly the matches it would find by trying
// every position.
//
// Characters below U+0100 are looked up in a bit table, all others in a sorted list of merged
// ranges. The terminating NUL is always a stop, so Skip never walks past the end of the text.
// A set of at most three ranges (digits, letters) is also tested several characters at a time.
//
//   StartFilter filter;
//   filter.Add(L'a', L'z');
//   filter.Finish();
//   const wchar_t* next = filter.Skip(text);  // first letter of `text`, or its NUL
#ifndef NUBO_REGEX_REGEXSTARTFILTER_H
#define NUBO_REGEX_REGEXSTARTFILTER_H

#include <string>
#include <vector>

#include "nubo/Basic/Basic.h"
#include "nubo/Regex/internal/RegexSimd.h"

namespace nubo {
namespace regex_internal {

// A guess at how common a character is in ordinary text and source code: higher is more common.
// A search for one of several characters looks for the least common, to stop as seldom as
// possible.
nint Commonness(wchar_t c);

class NUBO_API StartFilter {
public:
    StartFilter();

    // Adds the characters from `begin` to `end` inclusive (nothing when begin > end).
    void Add(wchar_t begin, wchar_t end);
    // Every match begins with `prefix` (its characters are not NUL); Skip then looks for it.
    void SetPrefix(std::wstring prefix);
    // Prepares the lookup; call after the last Add and SetPrefix.
    void Finish();

    // The first position from `read` on whose character may begin a match, or the position of
    // the terminating NUL. A scan that knows where its text's buffer ends passes `end`, the
    // buffer's terminating NUL (the text may hold an earlier one, where it ends all the same):
    // the block search then reads up to there in one go instead of measuring the text first.
    const wchar_t* Skip(const wchar_t* read, const wchar_t* end = nullptr) const {
        if (!prefix.empty())
            return SkipToPrefix(read);
        if (rangeCount > 0) {
            // Matches often begin close by: the first few characters one by one, then blocks.
            // NUL holds, so this never passes `end`.
            for (nint i = 0; i < kNear; i++, read++) {
                if (Holds(*read))
                    return read;
            }
            return end ? SkipByRangesTo(read, end) : SkipByRanges(read);
        }
        for (;; read++) {
            const nuint c = static_cast<nuint>(*read);
            if (c < kDirect) {
                if ((direct[c >> 6] >> (c & 63)) & 1)
                    return read;
            } else if (HoldsFar(*read)) {
                return read;
            }
        }
    }
    // Whether Skip searches for a literal prefix.
    bool HasPrefix() const { return !prefix.empty(); }
    // A guess at how many characters per thousand of ordinary text (English prose or source
    // code) may begin a match, from English letter frequencies; a scan that has a faster way to
    // step over characters asks it whether skipping pays.
    nint ExpectedStartsPerMille() const;
    // Whether a match may begin with `c` (NUL counts as a stop, so it holds).
    bool Holds(wchar_t c) const {
        const nuint code = static_cast<nuint>(c);
        if (code < kDirect)
            return (direct[code >> 6] >> (code & 63)) & 1;
        return HoldsFar(c);
    }

private:
    static const nuint kDirect = 256;   // characters below this are in the bit table
    static const nint kMostRanges = 3;  // the most ranges the block search tests at once
    static const nint kNear = 8;        // characters Skip tests one by one before the blocks

    struct Range {
        wchar_t begin;
        wchar_t end;
    };

    nuint64_t direct[kDirect / 64];  // bit c: a match may begin with c; bit 0 (NUL) always set
    std::vector<Range> far;          // the other characters, merged and sorted after Finish
    std::wstring prefix;             // the literal every match begins with, or empty
    size_t rare;                     // the prefix character Skip searches for (the rarest guess)
    // When the set, NUL aside, is at most kMostRanges ranges: those ranges, which Skip tests
    // several characters at a time (four with SSE2, eight with AVX2 when `wide`).
    nint rangeCount;
    Range ranges[kMostRanges];
    simd::CharRanges searchRanges;  // the same, prepared for the kernels
    bool wide;

    bool HoldsFar(wchar_t c) const;
    const wchar_t* SkipToPrefix(const wchar_t* read) const;
    const wchar_t* SkipByRanges(const wchar_t* read) const;
    const wchar_t* SkipByRangesTo(const wchar_t* read, const wchar_t* end) const;
    void FindRanges();
};

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXSTARTFILTER_H
