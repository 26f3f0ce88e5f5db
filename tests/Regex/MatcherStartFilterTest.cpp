// The scans of both matchers skip the positions at which no match can begin. Here each scan is
// compared with a scan that tries every position with MatchHead, on random patterns and random
// texts that include characters above U+FFFF, negative values and embedded NULs: the outcome,
// success or failure, and every field of the result must be the same.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "MatcherPipeline.h"
#include "RandomPatternGrammar.h"
#include "nubo/Regex/Regex.h"
#include "nubo/Regex/internal/RegexStartFilter.h"

using namespace nubo;
using namespace nubo::regex_internal;

namespace {

wchar_t W(long long code) {
    return static_cast<wchar_t>(code);
}

const wchar_t kWide = W(0x1F600);
const wchar_t kNegative = W(-1);

class Maker : public regex_test::RandomPatternGrammar {
public:
    Maker(unsigned seed, bool rich) : RandomPatternGrammar(seed, 4), rich(rich) {}

    std::wstring Pattern() { return ShortPattern(40); }

    // A long text of few letters, on which failing walks run far: scans that try every
    // position then cost more than they may, and the scan switches to another way to go on.
    std::wstring LongText() {
        const std::wstring letters = {L'a', L'b', L'c', kWide, kNegative, L'x'};
        std::wstring text;
        for (int i = 300 + Pick(700); i > 0; i--)
            text += letters[Pick(Pick(8) == 0 ? 6 : 2)];
        return text;
    }

    std::wstring Text() {
        const std::wstring letters = {L'a',          L'b',       L'c',      kWide,
                                      kNegative,     W(INT_MIN), W(0xFFFF), W(0x10000),
                                      W(0x7FFFFFFF), L'a',       L'b'};
        std::wstring text;
        for (int i = Pick(11); i > 0; i--)
            text += letters[Pick(static_cast<int>(letters.size()))];
        if (Pick(8) == 0)
            text += std::wstring(1, L'\0') + L"ab";  // the matchers stop at the NUL
        return text;
    }

private:
    bool rich;

    std::wstring Unit(int depth) override {
        const std::wstring atoms[] = {L"a",
                                      L"b",
                                      L"ab",
                                      L"abc",
                                      std::wstring(1, kWide),
                                      std::wstring(1, kNegative),
                                      L"[ab]",
                                      L"[^a]",
                                      L".",
                                      std::wstring(L"[b-") + W(0x10000) + L"]",
                                      std::wstring(L"[") + kNegative + L"c]"};
        const std::wstring richAtoms[] = {L"^", L"$", L"(<$x>)", L"(<$0>)"};
        const wchar_t* const loops[] = {L"", L"", L"", L"*", L"+", L"?", L"{2}", L"{0,2}"};
        const wchar_t* const lazy[] = {L"*?", L"+?", L"??"};
        std::wstring unit;
        if (depth > 0 && Pick(3) == 0) {
            const wchar_t* const richGroups[] = {L"(", L"(?", L"(<x>", L"(=", L"(!"};
            unit = (rich ? richGroups[Pick(5)] : L"(") + Alternation(depth - 1) + L")";
        } else if (rich && Pick(6) == 0) {
            unit = richAtoms[Pick(4)];
        } else {
            unit = atoms[Pick(sizeof atoms / sizeof atoms[0])];
        }
        if (rich && Pick(5) == 0)
            return unit + lazy[Pick(3)];
        return unit + loops[Pick(sizeof loops / sizeof loops[0])];
    }
};

using regex_test::Show;

// The scan as it would run without a filter: MatchHead at every position up to the NUL.
template <typename Matcher, typename Result>
bool EveryPosition(Matcher& matcher, const wchar_t* input, const wchar_t* start, Result& result) {
    for (const wchar_t* read = input; *read != 0; read++) {
        if (matcher.MatchHead(read, start, result))
            return true;
    }
    return false;
}

// The table-driven matcher's filtered scan from `at` gives what MatchHead at every position
// gives, field by field; so does the scan told where the buffer ends (`size` characters on),
// which the text's first NUL still ends when it comes earlier.
void ExpectPureScanAsEveryPosition(PureInterpretor& pure, const wchar_t* begin, size_t at,
                                   size_t size) {
    PureResult scanned{7, 7, 7, 7};
    PureResult expected{7, 7, 7, 7};
    ASSERT_EQ(pure.Match(begin + at, begin, scanned),
              EveryPosition(pure, begin + at, begin, expected));
    EXPECT_EQ(scanned.start, expected.start);
    EXPECT_EQ(scanned.length, expected.length);
    EXPECT_EQ(scanned.finalState, expected.finalState);
    EXPECT_EQ(scanned.terminateState, expected.terminateState);
    PureResult bounded{7, 7, 7, 7};
    PureResult again{7, 7, 7, 7};
    ASSERT_EQ(pure.Match(begin + at, begin, begin + size, bounded),
              EveryPosition(pure, begin + at, begin, again));
    EXPECT_EQ(bounded.start, expected.start);
    EXPECT_EQ(bounded.length, expected.length);
    EXPECT_EQ(bounded.finalState, expected.finalState);
    EXPECT_EQ(bounded.terminateState, expected.terminateState);
}

// The same for the backtracking matcher, captures included. A stale record shows whether a
// failed scan clears the captures.
void ExpectRichScanAsEveryPosition(RichInterpretor& rich, const wchar_t* begin, size_t at) {
    RichResult scanned;
    scanned.start = scanned.length = 7;
    scanned.captures.add(CaptureRecord{5, 5, 5});
    RichResult expected;
    expected.start = expected.length = 7;
    expected.captures.add(CaptureRecord{5, 5, 5});
    ASSERT_EQ(rich.Match(begin + at, begin, scanned),
              EveryPosition(rich, begin + at, begin, expected));
    EXPECT_EQ(scanned.start, expected.start);
    EXPECT_EQ(scanned.length, expected.length);
    ASSERT_EQ(scanned.captures.size(), expected.captures.size());
    for (nint i = 0; i < expected.captures.size(); i++)
        EXPECT_EQ(scanned.captures[i], expected.captures[i]);
}

// One property run: patterns from a Maker with `seed`, each compiled for one matcher, and for
// each pattern `texts` texts on which its filtered scan from every position tried must give what
// MatchHead at every position gives.
struct ScanProperty {
    unsigned seed;
    bool rich;                    // the backtracking matcher, else the table-driven one
    int patterns;                 // patterns drawn
    const wchar_t* const* heads;  // put before pattern p: heads[p % headCount]
    int headCount;                // 0 for none
    const wchar_t* const* tails;  // put after pattern p: tails[p % tailCount]
    int tailCount;                // 0 for none
    int texts;                    // texts per pattern
    bool longTexts;               // Maker's long texts, else its short ones
    size_t stride;                // 0: every position; else every 1 + size / stride
};

void ExpectScanAsEveryPosition(const ScanProperty& run) {
    Maker maker(run.seed, run.rich);
    for (int p = 0; p < run.patterns; p++) {
        std::wstring pattern = run.headCount > 0 ? run.heads[p % run.headCount] : L"";
        pattern += maker.Pattern();
        if (run.tailCount > 0)
            pattern += run.tails[p % run.tailCount];
        std::unique_ptr<PureInterpretor> pure;
        std::unique_ptr<RichInterpretor> rich;
        try {
            if (run.rich) {
                rich = regex_test::CompileRich(pattern);
            } else {
                pure = regex_test::CompilePure(pattern);
            }
        } catch (...) {
            continue;
        }
        for (int t = 0; t < run.texts; t++) {
            const std::wstring text = run.longTexts ? maker.LongText() : maker.Text();
            const wchar_t* begin = text.c_str();
            const size_t step = run.stride == 0 ? 1 : 1 + text.size() / run.stride;
            for (size_t at = 0; at <= text.size(); at += step) {
                SCOPED_TRACE("pattern " + Show(pattern) +
                             (run.longTexts ? " long text " : " text ") + Show(text) + " at " +
                             std::to_string(at));
                if (run.rich) {
                    ExpectRichScanAsEveryPosition(*rich, begin, at);
                } else {
                    ExpectPureScanAsEveryPosition(*pure, begin, at, text.size());
                }
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
}

// Every other pattern ends with a character that the long texts hold seldom.
const wchar_t* const kEndsWithC[] = {L"c", L""};
// Patterns that begin with one of few rare characters, over long texts: the backtracking
// matcher's search for those characters runs block by block and carries what it measured of the
// text from one candidate to the next.
const wchar_t* const kRareHeads[] = {L"c", L"[cx]", L"(<x>x)", L"(?c|x)b"};

TEST(MatcherStartFilter, TableDrivenScanEqualsEveryPositionScan) {
    ExpectScanAsEveryPosition({8, false, 600, nullptr, 0, nullptr, 0, 25, false, 0});
}

TEST(MatcherStartFilter, TableDrivenScanEqualsEveryPositionScanOnLongTexts) {
    ExpectScanAsEveryPosition({11, false, 300, nullptr, 0, kEndsWithC, 2, 1, true, 5});
}

TEST(MatcherStartFilter, BacktrackingScanEqualsEveryPositionScan) {
    ExpectScanAsEveryPosition({9, true, 600, nullptr, 0, nullptr, 0, 25, false, 0});
}

TEST(MatcherStartFilter, BacktrackingScanEqualsEveryPositionScanOnLongTexts) {
    ExpectScanAsEveryPosition({12, true, 300, kRareHeads, 4, nullptr, 0, 1, true, 7});
}

// A pattern whose only extensions are captures gets both matchers, and the table-driven one
// finds where the backtracking one is to look. Every walk must give what the backtracking
// matcher alone gives: the same matches, pieces and captures.
TEST(MatcherStartFilter, BothMatchersCutAsTheBacktrackingMatcherAlone) {
    Maker maker(10, false);
    const std::wstring captures[] = {L"(?", L"(<x>", L"(<y>"};
    nint located = 0;
    for (int p = 0; p < 800; p++) {
        std::wstring pattern = maker.Pattern();
        // Wrap a random piece of the pattern in a capture; a cut inside a bracket or a loop
        // suffix may not parse, and such patterns are skipped.
        const size_t from = p % (pattern.size() + 1);
        pattern = pattern.substr(0, from) + captures[p % 3] + pattern.substr(from) + L")";
        if (p % 2 == 0)
            pattern = captures[(p / 2) % 3] + pattern + L")";
        std::unique_ptr<regex::Regex> both;
        std::unique_ptr<regex::Regex> alone;
        try {
            both.reset(new regex::Regex(pattern, true));
            alone.reset(new regex::Regex(pattern, false));
        } catch (...) {
            continue;
        }
        if (both->IsPureTest() && !both->IsPureMatch())
            located++;
        for (int t = 0; t < 20; t++) {
            const std::wstring text = maker.Text() + maker.Text();
            SCOPED_TRACE("pattern " + Show(pattern) + " text " + Show(text));
            regex::RegexMatch::List expected;
            regex::RegexMatch::List cut;
            alone->Cut(text, true, expected);
            both->Cut(text, true, cut);
            ASSERT_EQ(cut.size(), expected.size());
            for (nint i = 0; i < cut.size(); i++) {
                const regex::RegexMatch& a = *cut[i].Obj();
                const regex::RegexMatch& b = *expected[i].Obj();
                EXPECT_EQ(a.Success(), b.Success());
                EXPECT_TRUE(a.Result() == b.Result());
                ASSERT_EQ(a.Captures().size(), b.Captures().size());
                for (nint k = 0; k < a.Captures().size(); k++)
                    EXPECT_TRUE(a.Captures()[k] == b.Captures()[k]);
                ASSERT_EQ(a.Groups().size(), b.Groups().size());
                for (nint k = 0; k < a.Groups().size(); k++) {
                    EXPECT_EQ(a.Groups().keys()[k], b.Groups().keys()[k]);
                    const auto& pieces = a.Groups().getbyindex(k);
                    const auto& others = b.Groups().getbyindex(k);
                    ASSERT_EQ(pieces.size(), others.size());
                    for (nint j = 0; j < pieces.size(); j++)
                        EXPECT_TRUE(pieces[j] == others[j]);
                }
            }
        }
    }
    EXPECT_GT(located, 200);  // the walks above mostly ran with both matchers
}

// Compares every walk of a pattern compiled for both matchers with the backtracking matcher
// alone: the same matches, pieces and captures.
void ExpectSameCut(const std::wstring& pattern, const std::wstring& text, regex::Regex& both,
                   regex::Regex& alone) {
    SCOPED_TRACE("pattern " + Show(pattern) + " text " + Show(text));
    regex::RegexMatch::List expected;
    regex::RegexMatch::List cut;
    alone.Cut(text, true, expected);
    both.Cut(text, true, cut);
    ASSERT_EQ(cut.size(), expected.size());
    for (nint i = 0; i < cut.size(); i++) {
        const regex::RegexMatch& a = *cut[i].Obj();
        const regex::RegexMatch& b = *expected[i].Obj();
        EXPECT_EQ(a.Success(), b.Success());
        EXPECT_TRUE(a.Result() == b.Result());
        ASSERT_EQ(a.Captures().size(), b.Captures().size());
        for (nint k = 0; k < a.Captures().size(); k++)
            EXPECT_TRUE(a.Captures()[k] == b.Captures()[k]);
        ASSERT_EQ(a.Groups().size(), b.Groups().size());
    }
    EXPECT_EQ(both.Test(text), alone.Test(text));
}

// A pattern X(=B)Y gets a table-driven locator of X B that picks the positions the
// backtracking matcher tries.
TEST(MatcherStartFilter, LookAheadLocatorCutsAsTheBacktrackingMatcherAlone) {
    Maker pure(12, false);
    Maker rich(13, true);
    nint compiled = 0;
    for (int p = 0; p < 600; p++) {
        const std::wstring before = p % 5 == 0 ? L"" : pure.Pattern();
        const std::wstring body = pure.Pattern();
        const std::wstring after = p % 3 == 0 ? L"" : rich.Pattern();
        const std::wstring pattern = L"(" + before + L")(=" + body + L")" + after;
        std::unique_ptr<regex::Regex> both;
        std::unique_ptr<regex::Regex> alone;
        try {
            both.reset(new regex::Regex(pattern, true));
            alone.reset(new regex::Regex(pattern, false));
        } catch (...) {
            continue;
        }
        compiled++;
        for (int t = 0; t < 20; t++)
            ExpectSameCut(pattern, pure.Text() + pure.Text(), *both, *alone);
    }
    EXPECT_GT(compiled, 300);
}

// The filter itself: which position Skip stops at, for sets and for a literal prefix.
TEST(MatcherStartFilter, SkipStopsAtTheFirstPossibleStartOrTheNul) {
    struct Case {
        const char* name;
        std::vector<std::pair<wchar_t, wchar_t>> ranges;
        std::wstring prefix;
        std::wstring text;
        size_t stop;  // where Skip from the beginning stops
    };
    const std::wstring wide(1, kWide);
    const std::vector<Case> cases = {
        {"empty set", {}, L"", L"abc", 3},
        {"ascii range", {{L'b', L'c'}}, L"", L"aac", 2},
        {"range across the bit table's end",
         {{W(250), W(300)}},
         L"",
         std::wstring(L"a") + W(299),
         1},
        {"character above U+FFFF", {{kWide, kWide}}, L"", L"ab" + wide, 2},
        {"negative character", {{W(INT_MIN), W(-1)}}, L"", L"ab" + std::wstring(1, kNegative), 2},
        {"range across zero", {{W(-5), L'b'}}, L"", std::wstring(L"\xFF\xFE") + W(-3), 2},
        {"adjacent ranges merge",
         {{W(400), W(401)}, {W(402), W(500)}},
         L"",
         L"ab" + std::wstring(1, W(450)),
         2},
        {"prefix", {{L'i', L'i'}}, L"indemnify", L"in indemnifindemnify", 11},
        {"prefix cut by the end", {{L'a', L'a'}}, L"abz", L"abab", 4},
        {"prefix at the start", {{L'z', L'z'}}, L"zy", L"zy", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFilter filter;
        for (const auto& range : c.ranges)
            filter.Add(range.first, range.second);
        if (!c.prefix.empty())
            filter.SetPrefix(c.prefix);
        filter.Finish();
        EXPECT_EQ(filter.Skip(c.text.c_str()) - c.text.c_str(), static_cast<ptrdiff_t>(c.stop));
    }
}

}  // namespace

// Sets of a few ranges are searched several characters at a time, in blocks bounded by the NUL.
// Random sets (of up to five ranges, so both ways of searching run) over long random texts built
// from the characters at and around the ranges' bounds: Skip from every position must stop
// where a search one character at a time stops.
TEST(MatcherStartFilter, SkipBySetsOfRangesEqualsOneByOneSearch) {
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::vector<long long> bounds = {1,      L'0',    L'9', L'A',       L'Z', L'_',
                                           L'a',   L'z',    200,  255,        256,  300,
                                           0xFFFF, 0x1F600, -7,   INT_MIN + 1};
    for (int round = 0; round < 400; round++) {
        std::vector<std::pair<wchar_t, wchar_t>> ranges;
        for (int r = 1 + pick(5); r > 0; r--) {
            wchar_t a = W(bounds[pick(static_cast<int>(bounds.size()))]);
            wchar_t b = W(bounds[pick(static_cast<int>(bounds.size()))]);
            ranges.push_back({std::min(a, b), std::max(a, b)});
        }
        StartFilter filter;
        for (const auto& range : ranges)
            filter.Add(range.first, range.second);
        filter.Finish();
        auto holds = [&](wchar_t c) {
            for (const auto& range : ranges) {
                if (c >= range.first && c <= range.second)
                    return true;
            }
            return false;
        };
        std::vector<wchar_t> letters;
        for (const auto& range : ranges) {
            for (long long code :
                 {static_cast<long long>(range.first) - 1, static_cast<long long>(range.first),
                  static_cast<long long>(range.second), static_cast<long long>(range.second) + 1}) {
                if (code != 0 && code >= INT_MIN && code <= INT_MAX)
                    letters.push_back(W(code));
            }
        }
        letters.push_back(L' ');
        std::wstring text;
        for (int i = pick(700); i > 0; i--) {
            // Mostly characters outside the set, so that the search runs far.
            wchar_t c = letters[pick(static_cast<int>(letters.size()))];
            text += pick(40) == 0 || !holds(c) ? c : L' ';
        }
        for (size_t from = 0; from <= text.size(); from += 1 + pick(9)) {
            size_t expected = from;
            while (expected < text.size() && !holds(text[expected]))
                expected++;
            ASSERT_EQ(filter.Skip(text.c_str() + from) - text.c_str(),
                      static_cast<ptrdiff_t>(expected))
                << "round " << round << ", from " << from;
        }
    }
}

// A scan that knows where its text's buffer ends skips to the same place as one that measures
// the text as it goes, also where the text holds NULs before that end: random sets of one to
// three ranges (the ones searched several characters at a time) over texts with NULs scattered in
// them, from every position.
TEST(MatcherStartFilter, SkipToTheBufferEndStopsWhereSkipStops) {
    std::mt19937 random(13);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::wstring letters = {L'0', L'5', L'9', L'a', L'q', L'z', L' ', W(300), kWide, L'\0'};
    const std::pair<wchar_t, wchar_t> sets[][3] = {
        {{L'0', L'9'}}, {{L'a', L'z'}, {L'0', L'9'}}, {{L'q', L'q'}, {L'5', L'5'}, {kWide, kWide}}};
    for (int round = 0; round < 200; round++) {
        StartFilter filter;
        const int set = pick(3);
        for (int r = 0; r <= set; r++)
            filter.Add(sets[set][r].first, sets[set][r].second);
        filter.Finish();
        std::wstring text;
        for (int i = pick(300); i > 0; i--)
            text += pick(8) == 0 ? letters[pick(static_cast<int>(letters.size()))] : L' ';
        const wchar_t* begin = text.c_str();
        for (size_t from = 0; from <= text.size(); from++) {
            ASSERT_EQ(filter.Skip(begin + from, begin + text.size()), filter.Skip(begin + from))
                << "round " << round << ", from " << from;
        }
    }
}
