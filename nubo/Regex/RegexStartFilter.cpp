// The start-position filter: building the character set and finding the next candidate position,
// by the set or by a literal prefix.
#include "nubo/Regex/RegexStartFilter.h"

#include <algorithm>
#include <cwchar>

namespace nubo {
namespace regex_internal {

namespace {

// A guess at how common a character is in ordinary text and source code: higher is more common.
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

}  // namespace

StartFilter::StartFilter() : direct{}, rare(0) {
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

void StartFilter::SetPrefix(const std::wstring& text) {
    prefix = text;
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
