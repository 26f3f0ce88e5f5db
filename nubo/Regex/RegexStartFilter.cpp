// The start-position filter: building the character set and finding the next candidate position,
// by the set or by a literal prefix.
#include "nubo/Regex/internal/RegexStartFilter.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <utility>

#include "nubo/Regex/internal/RegexSimd.h"

namespace nubo {
namespace regex_internal {

namespace {}  // namespace

// Letters follow English letter frequency; characters outside ASCII count as rare. The prefix
// search looks for its least common character, so that it stops as seldom as possible.
nint Commonness(wchar_t c) {
    static const wchar_t kByFrequency[] = L" etaoinsrhldcumfpgwybvkxjqz";
    const nint letters = static_cast<nint>(sizeof(kByFrequency) / sizeof(wchar_t)) - 1;
    if (c >= L'A' && c <= L'Z')
        c = c - L'A' + L'a';
    for (nint i = 0; i < letters; i++) {
        if (kByFrequency[i] == c)
            return 2 * (letters - i) + 1;
    }
    if (c >= L'0' && c <= L'9')
        return letters;  // about as common as a middling letter
    if (c > 0 && c < 128)
        return letters / 2;  // punctuation
    return 0;
}

namespace {

// The share of a character in ordinary text, per thousand: letters by English letter frequency,
// three quarters of the text, a tenth of them capitals; spaces and line ends; the rest thin.
nint ShareInText(wchar_t c) {
    static const nint kLetterPerMille[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2,  8, 40, 24,
                                             67, 75, 19, 1,  60,  63, 91, 28, 10, 24, 2, 20, 1};
    if (c >= L'a' && c <= L'z')
        return kLetterPerMille[c - L'a'] * 68 / 100;
    if (c >= L'A' && c <= L'Z')
        return (kLetterPerMille[c - L'A'] * 7 + 99) / 100;
    if (c == L' ')
        return 150;
    if (c == L'\n' || c == L'\t')
        return 20;
    if (c >= L'0' && c <= L'9')
        return 3;
    if (c > L' ' && c < 127)
        return 5;
    return 0;
}

const size_t kFirstBlock = 32;  // characters in the first block, for matches close by
const size_t kBlock = 256;      // the largest block, reached by doubling the first

// Block by block: wcsnlen tells how much of the next block lies before the terminating NUL, so
// that the block can be searched several characters at a time without reading past the text.
// The blocks grow from small to large, so that a match a few dozen characters on does not pay
// for measuring hundreds.
const wchar_t* SkipInBlocks(const wchar_t* read, const simd::CharRanges& ranges, bool wide) {
    for (size_t block = kFirstBlock;; block = std::min(2 * block, kBlock)) {
        const size_t length = wcsnlen(read, block);
        const wchar_t* hit = simd::FindInRanges(read, length, ranges, wide);
        if (hit)
            return hit;
        read += length;
        if (length < block)
            return read;  // the terminating NUL
    }
}

}  // namespace

StartFilter::StartFilter()
    : direct{}, rare(0), rangeCount(0), ranges{}, searchRanges(), wide(false) {
    direct[0] = 1;  // NUL stops every scan
}

void StartFilter::Add(wchar_t begin, wchar_t end) {
    if (begin > end)
        return;
    if (begin >= 0 && static_cast<nuint>(begin) < kDirect) {
        const nuint last = std::min<nuint>(static_cast<nuint>(end), kDirect - 1);
        for (nuint c = static_cast<nuint>(begin); c <= last; c++)
            direct[c >> 6] |= nuint64_t(1) << (c & 63);
        if (static_cast<nuint>(end) < kDirect)
            return;
        begin = static_cast<wchar_t>(kDirect);
    } else if (begin < 0 && end >= 0) {
        // A range across zero: its negative part goes to the list, the rest as above.
        far.push_back(Range{begin, -1});
        Add(0, end);
        return;
    }
    far.push_back(Range{begin, end});
}

void StartFilter::SetPrefix(std::wstring text) {
    prefix = std::move(text);
    rare = 0;
    for (size_t i = 1; i < prefix.size(); i++) {
        if (Commonness(prefix[i]) < Commonness(prefix[rare]))
            rare = i;
    }
}

void StartFilter::Finish() {
    std::sort(far.begin(), far.end(),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    std::vector<Range> merged;
    for (const Range& range : far) {
        // Ranges that touch are merged too; `end + 1` cannot overflow below the maximum.
        if (!merged.empty() &&
            (merged.back().end >= range.begin ||
             (merged.back().end < WCHAR_MAX && merged.back().end + 1 == range.begin))) {
            merged.back().end = std::max(merged.back().end, range.end);
        } else {
            merged.push_back(range);
        }
    }
    far.swap(merged);
    FindRanges();
}

// The set as a sorted list of ranges without the NUL: the negative characters first, then the
// runs of the bit table, then the other far ranges (one that begins at the bit table's end joins
// the run before it). The block search is used when there are few of them.
void StartFilter::FindRanges() {
    rangeCount = 0;
    wide = simd::HasAvx2();
    // A range is only ever added or widened, never dropped, so the list is given up as soon as
    // it holds more than kMostRanges ranges.
    Range all[kMostRanges + 1];
    nint count = 0;
    auto append = [&](const Range& range) {
        if (count > kMostRanges)
            return;
        all[count++] = range;
    };
    for (const Range& range : far) {
        if (range.begin < 0)
            append(range);
    }
    // The runs of the bit table, a word at a time: the bits between two runs are skipped whole.
    for (nuint c = 1; c < kDirect && count <= kMostRanges;) {
        const nuint64_t rest = direct[c >> 6] >> (c & 63);
        if (rest == 0) {
            c = (c | 63) + 1;
            continue;
        }
        c += static_cast<nuint>(__builtin_ctzll(rest));
        const nuint64_t ones = ~(direct[c >> 6] >> (c & 63));
        const nuint run = ones == 0 ? 64 - (c & 63) : static_cast<nuint>(__builtin_ctzll(ones));
        const wchar_t first = static_cast<wchar_t>(c);
        const wchar_t last = static_cast<wchar_t>(c + run - 1);
        if (count > 0 && all[count - 1].end + 1 == first)
            all[count - 1].end = last;
        else
            append(Range{first, last});
        c += run;
    }
    for (const Range& range : far) {
        if (range.begin < 0)
            continue;
        if (count > 0 && all[count - 1].end >= 0 && all[count - 1].end < WCHAR_MAX &&
            all[count - 1].end + 1 == range.begin)
            all[count - 1].end = range.end;
        else
            append(range);
    }
    if (count == 0 || count > kMostRanges)
        return;
    std::copy(all, all + count, ranges);
    rangeCount = count;
    static_assert(kMostRanges <= simd::kMostRanges, "the kernel tests every range of the set");
    wchar_t begins[kMostRanges], ends[kMostRanges];
    for (nint k = 0; k < rangeCount; k++) {
        begins[k] = ranges[k].begin;
        ends[k] = ranges[k].end;
    }
    searchRanges = simd::CharRanges(begins, ends, rangeCount);
}

const wchar_t* StartFilter::SkipByRanges(const wchar_t* read) const {
    return SkipInBlocks(read, searchRanges, wide);
}

const wchar_t* StartFilter::SkipByRangesTo(const wchar_t* read, const wchar_t* end) const {
    const wchar_t* hit =
        simd::FindInRangesOrNul(read, static_cast<size_t>(end - read), searchRanges, wide);
    return hit ? hit : end;
}

nint StartFilter::ExpectedStartsPerMille() const {
    nint share = 0;
    for (wchar_t c = 1; c < 127; c++)
        share += Holds(c) ? ShareInText(c) : 0;
    return share;
}

bool StartFilter::HoldsFar(wchar_t c) const {
    // The last range that begins at or before c is the only one that can hold it.
    auto after = std::upper_bound(far.begin(), far.end(), c, [](wchar_t value, const Range& range) {
        return value < range.begin;
    });
    return after != far.begin() && c <= (after - 1)->end;
}

// Every match begins with the prefix, so its rarest character sits at a fixed distance from the
// match start. wcschr finds each occurrence of that character (it stops at the NUL); the prefix
// is then compared one character at a time, which stops at the NUL as well.
const wchar_t* StartFilter::SkipToPrefix(const wchar_t* read) const {
    const wchar_t* from = read;
    for (;;) {
        const wchar_t* hit = std::wcschr(from, prefix[rare]);
        if (!hit)
            return from + std::wcslen(from);
        from = hit + 1;
        if (static_cast<size_t>(hit - read) < rare)
            continue;  // the prefix would begin before `read`
        const wchar_t* candidate = hit - rare;
        size_t i = 0;
        while (i < prefix.size() && candidate[i] == prefix[i])
            i++;
        if (i == prefix.size())
            return candidate;
    }
}

}  // namespace regex_internal
}  // namespace nubo
