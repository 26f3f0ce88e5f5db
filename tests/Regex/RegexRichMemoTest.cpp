// The backtracking matcher's memo of failed (state, position) pairs and its bounded searches.
//
// The memo must leave every result as it is: a matcher that uses it from the first step is
// compared with the same pattern's matcher without it (and without any shortcut) on random
// patterns made of what the memo serves (captures, anchors, greedy, lazy and counted loops, loops
// whose body may match nothing, where the rule that abandons a return to a state at the same
// position decides, positive and negative look-aheads in loops and around captures), on patterns
// it does not serve (some back-references, and back-references beside look-aheads), and on the
// fuzz seeds; at every position, by MatchHead and Match, and along a walk that reuses one search
// context from match to match. The bounds are shown by step counts rather than by time: patterns
// that take exponential time without the memo finish within a few steps per state and character.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CountedLoopCases.h"
#include "MatcherPipeline.h"
#include "RandomPatternGrammar.h"
#include "RichResultCheck.h"
#include "nubo/Regex/RegexRich.h"
#include "nubo/Regex/internal/RegexRichMemo.h"

using namespace nubo;
using namespace nubo::regex_internal;
using nubo::regex_test::ExpectSameResult;
using nubo::regex_test::Show;

namespace {

// The memo from the first step.
struct MemoRich : RichInterpretor {
    explicit MemoRich(Automaton::Ref dfa) : RichInterpretor(dfa) { memoAfterSteps = 0; }
    bool Serves() const { return memoSlotCount > 0; }
};

// No memo and no shortcut: the search as it is written in the matcher's header.
struct PlainRich : RichInterpretor {
    explicit PlainRich(Automaton::Ref dfa) : RichInterpretor(dfa) {
        memoise = false;
        shortcuts = false;
    }
};

struct Matchers {
    std::unique_ptr<MemoRich> memo;
    std::unique_ptr<PlainRich> plain;
};

bool Compile(const std::wstring& pattern, Matchers& matchers) {
    return regex_test::CompileBoth(pattern, matchers.memo, matchers.plain);
}

// The plain search, which may be exponential, within a bound; false when it stopped there.
bool PlainSearch(PlainRich& plain, const wchar_t* input, const wchar_t* begin, RichResult& result,
                 bool head, bool& found) {
    RichLimits limits;
    limits.maxSteps = 2000000;
    RichSearch search(limits);
    found = head ? plain.MatchHead(input, begin, result, search)
                 : plain.Match(input, begin, result, search);
    return search.GetOutcome() == RichSearch::Finished;
}

// MatchHead and Match from every position, then the walk of a search: one context for all the
// scans, each beginning where the last match ended (one further after an empty match). Where the
// plain search gives up at its bound there is nothing to compare.
void ExpectSame(Matchers& m, const std::wstring& text) {
    const wchar_t* begin = text.c_str();
    for (size_t at = 0; at <= text.size(); at++) {
        SCOPED_TRACE(testing::Message() << "at " << at);
        for (int head = 0; head < 2; head++) {
            RichResult got;
            RichResult want;
            bool expected = false;
            if (!PlainSearch(*m.plain, begin + at, begin, want, head, expected))
                continue;
            const bool found = head ? m.memo->MatchHead(begin + at, begin, got)
                                    : m.memo->Match(begin + at, begin, got);
            ExpectSameResult(found, got, expected, want);
        }
    }
    RichSearch search;
    const wchar_t* input = begin;
    while (*input != 0) {
        SCOPED_TRACE(testing::Message() << "walk at " << (input - begin));
        RichResult got;
        RichResult want;
        bool expected = false;
        if (!PlainSearch(*m.plain, input, begin, want, false, expected))
            break;
        const bool found = m.memo->Match(input, begin, got, search);
        EXPECT_EQ(search.GetOutcome(), RichSearch::Finished);
        ExpectSameResult(found, got, expected, want);
        if (!found || !expected)
            break;
        input = begin + want.start + (want.length > 0 ? want.length : 1);
    }
}

// Patterns of what the memo serves, over the letters a and b; with `lookAheads`, groups may be
// positive and negative look-aheads too, in loops, around captures and inside them.
class MemoMaker : public regex_test::RandomPatternGrammar {
public:
    explicit MemoMaker(unsigned seed, bool lookAheads = false)
        : RandomPatternGrammar(seed, 3), lookAheads(lookAheads) {}

    std::wstring Pattern() { return ShortPattern(40); }
    std::wstring Text() { return Letters(13); }

private:
    bool lookAheads;

    std::wstring Unit(int depth) override {
        static const wchar_t* const atoms[] = {L"a",  L"b", L"[ab]",   L"\\.",    L"^",       L"$",
                                               L"a?", L"a", L"(<$n>)", L"(<$0>)", L"(<$n;1>)"};
        static const wchar_t* const loops[] = {L"",      L"",      L"*",     L"+",
                                               L"?",     L"*?",    L"+?",    L"??",
                                               L"{0,3}", L"{2,4}", L"{1,}?", L"{0,2}?"};
        std::wstring unit;
        if (depth > 0 && Pick(2) == 0) {
            static const wchar_t* const groups[] = {L"(", L"(?", L"(<n>", L"(=", L"(!"};
            unit = groups[Pick(lookAheads ? 5 : 3)] +
                   (Pick(5) == 0 ? std::wstring() : Alternation(depth - 1)) + L")";
        } else {
            // With look-aheads, back-references (the last three, which the memo does not serve
            // with them) are rare.
            const int count = sizeof atoms / sizeof atoms[0];
            unit = atoms[Pick(lookAheads && Pick(8) != 0 ? count - 3 : count)];
        }
        return unit + loops[Pick(sizeof loops / sizeof loops[0])];
    }
};

TEST(RichMemoTest, MemoisedSearchMatchesThePlainSearchOnRandomPatterns) {
    MemoMaker maker(20270102);
    int served = 0;
    for (int p = 0; p < 500; p++) {
        const std::wstring pattern = maker.Pattern();
        Matchers m;
        if (!Compile(pattern, m))
            continue;
        served += m.memo->Serves() ? 1 : 0;
        SCOPED_TRACE("pattern " + Show(pattern));
        for (int t = 0; t < 12; t++) {
            const std::wstring text = maker.Text();
            SCOPED_TRACE("text " + Show(text));
            ExpectSame(m, text);
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(served, 200);  // the grammar reaches the memo
}

// Look-aheads: each exploration of a body is a search of its own, whose failures the memo keeps
// for the body's next exploration from elsewhere, except those that failed only because of the
// path that matched.
TEST(RichMemoTest, MemoisedSearchMatchesThePlainSearchOnRandomLookAheads) {
    MemoMaker maker(20270103, true);
    int served = 0;
    for (int p = 0; p < 800; p++) {
        const std::wstring pattern = maker.Pattern();
        Matchers m;
        if (!Compile(pattern, m))
            continue;
        const bool lookAhead =
            pattern.find(L"(=") != std::wstring::npos || pattern.find(L"(!") != std::wstring::npos;
        served += m.memo->Serves() && lookAhead ? 1 : 0;
        SCOPED_TRACE("pattern " + Show(pattern));
        for (int t = 0; t < 12; t++) {
            const std::wstring text = maker.Text();
            SCOPED_TRACE("text " + Show(text));
            ExpectSame(m, text);
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(served, 80);  // the grammar reaches the memo with look-aheads
}

// The rule that abandons a return to a state at the same position depends on the path: the
// memo is correct with it because such a return can only lead to a pair already on the path.
// Loops whose bodies may match nothing exercise it on every character.
TEST(RichMemoTest, LoopsOverEmptyBodiesMatchAsWithoutTheMemo) {
    const wchar_t* const patterns[] = {L"(a*)*b",      L"(?a*)*b",       L"(a|b?)*?b",
                                       L"((?a?)|a)+c", L"^(a?)*(?b*)*$", L"((?a*)|b)*?$",
                                       L"(?(?a?)*)*a", L"(a*?)*?(?a)$",  L"(^|a)*b",
                                       L"($|a)*",      L"(?\\.{0,6})ab", L"((?a){0,3}b?)*c"};
    const wchar_t* const texts[] = {L"",     L"a",    L"b",    L"aab",    L"aaaa",
                                    L"abab", L"aaac", L"baab", L"xxxxab", L"aaaaaaaaac"};
    for (const wchar_t* pattern : patterns) {
        SCOPED_TRACE("pattern " + Show(pattern));
        Matchers m;
        ASSERT_TRUE(Compile(pattern, m));
        EXPECT_TRUE(m.memo->Serves());
        for (const wchar_t* text : texts) {
            SCOPED_TRACE("text " + Show(text));
            ExpectSame(m, text);
        }
    }
}

// Look-aheads: the memo serves them, and nothing changes.
TEST(RichMemoTest, LookAheadsMatchAsBefore) {
    for (const wchar_t* pattern : {L"(=a)a*b", L"(!ab)[ab]+", L"((=a)a)*b", L"(?a(!b))*a"}) {
        SCOPED_TRACE("pattern " + Show(pattern));
        Matchers m;
        ASSERT_TRUE(Compile(pattern, m));
        EXPECT_TRUE(m.memo->Serves());
        for (const wchar_t* text : {L"", L"ab", L"aab", L"aaaab", L"abba", L"aaaaaab"})
            ExpectSame(m, text);
    }
}

// Where a look-ahead meets the memo: a body that matched leaves failures that held only beside its
// matching path, which its next exploration must not trust (the first); a positive body that
// matched where the way on is abandoned fails as a whole, and its pairs did not fail (the
// second); a negative body known to fail is a look-ahead that succeeds (the third).
TEST(RichMemoTest, LookAheadCornersMatchAsWithoutTheMemo) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* text;
    } cases[] = {{L"(=(<n>a?)*|(?\\.??a*)a?{0,3})", L"ccaccbaacab"},
                 {L"(=(?b+?)*)*^{0,3}a?+?", L"cbabbaba"},
                 {L"(!a??"
                  L"?(!\\.?^)+)+?",
                  L"aaaacabaaa"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("pattern " + Show(c.pattern));
        Matchers m;
        ASSERT_TRUE(Compile(c.pattern, m));
        EXPECT_TRUE(m.memo->Serves());
        ExpectSame(m, c.text);
    }
}

// A positive look-ahead's body explored again, one character on, is not cut short where the last
// exploration visited a state at the same position: that visit left the path when the body
// matched.
TEST(RichMemoTest, LookAheadBodySeesNoVisitOfItsLastExploration) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* text;
        nint length;  // of the match at 0
    } cases[] = {{L"^((=\\.b*c)\\.)*", L"?bc", 2},
                 {L"^((=\\.b*c)\\.)*c$", L"?bc", 3},
                 {L"^((=\\.(?b*)c)\\.)*", L"?bbc", 3},
                 {L"^((=\\.b*c)\\.)*", L"?bbc", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("pattern " + Show(c.pattern));
        Matchers m;
        ASSERT_TRUE(Compile(c.pattern, m));
        const std::wstring text = c.text;
        RichResult result;
        ASSERT_TRUE(m.plain->MatchHead(text.c_str(), text.c_str(), result));
        EXPECT_EQ(result.length, c.length);
        ExpectSame(m, text);
    }
}

// Back-references: the memo tells the captures they read apart by version, unless a capture
// can open or close on a cycle that consumes nothing (the first two patterns).
TEST(RichMemoTest, BackReferencesMatchAsWithoutTheMemo) {
    struct Case {
        const wchar_t* pattern;
        bool served;
    };
    const Case cases[] = {{L"((?a*))*(<$0>)b", false},        {L"(?(<x>a?)b?)*(<$x>)", false},
                          {L"(<x>a*)(<$x>)b", true},          {L"((?a)|aa)*(<$1>)b", true},
                          {L"(<q>[ab])\\.{0,3}(<$q>)", true}, {L"(<q>[ab])(?\\.*?)(<$q>)", true},
                          {L"(<x>a|b)*(<$x;1>)(<$x>)", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("pattern " + Show(c.pattern));
        Matchers m;
        ASSERT_TRUE(Compile(c.pattern, m));
        EXPECT_EQ(m.memo->Serves(), c.served);
        for (const wchar_t* text :
             {L"", L"ab", L"aab", L"aaaab", L"abba", L"aaaaaab", L"abaab", L"babbab", L"baaab"})
            ExpectSame(m, text);
    }
}

// The fuzz seeds of the matcher targets: the pattern, a zero byte, the text; bytes above 0xFD
// (the targets' escapes to wider characters) are read as they are.
TEST(RichMemoTest, FuzzSeedsMatchAsWithoutTheMemo) {
    const std::string root = std::string(NUBO_TEST_DATA_DIR) + "/../fuzz/corpus/";
    const char* const seeds[] = {"RegexMatchFuzz/alternation",
                                 "RegexMatchFuzz/anchor-loops-of-optional-copies",
                                 "RegexMatchFuzz/anchors",
                                 "RegexMatchFuzz/backref",
                                 "RegexMatchFuzz/backtrack",
                                 "RegexMatchFuzz/definitions",
                                 "RegexMatchFuzz/empty-loop",
                                 "RegexMatchFuzz/lookahead",
                                 "RegexMatchFuzz/lookahead-loop",
                                 "RegexMatchFuzz/stacked-loops-1",
                                 "RegexMatchFuzz/stacked-loops-2",
                                 "RegexMatchFuzz/star-over-anchor-loops",
                                 "RegexFuzz/anchors",
                                 "RegexFuzz/back-reference",
                                 "RegexFuzz/empty-matches",
                                 "RegexFuzz/look-ahead",
                                 "RegexFuzz/slow-nested-loops-1",
                                 "RegexFuzz/slow-nested-loops-2"};
    for (const char* seed : seeds) {
        SCOPED_TRACE(seed);
        std::ifstream file(root + seed, std::ios::binary);
        ASSERT_TRUE(file.good());
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        const size_t zero = bytes.find('\0');
        std::wstring pattern;
        std::wstring text;
        for (size_t i = 0; i < bytes.size(); i++) {
            if (i == zero)
                continue;
            (i < zero ? pattern : text) +=
                static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
        }
        Matchers m;
        if (!Compile(pattern, m))
            continue;
        SCOPED_TRACE("pattern " + Show(pattern));
        ExpectSame(m, text.substr(0, 24));
    }
}

// A failing search of `pattern` over `text`, by Match, within `steps` steps.
void ExpectFailsWithin(const std::wstring& pattern, const std::wstring& text, nuint64_t steps) {
    SCOPED_TRACE("pattern " + Show(pattern));
    auto rich = regex_test::CompileRich(pattern);
    RichLimits limits;
    limits.maxSteps = steps;
    RichSearch search(limits);
    RichResult result;
    EXPECT_FALSE(rich->Match(text.c_str(), text.c_str(), result, search));
    EXPECT_EQ(search.GetOutcome(), RichSearch::Finished);
}

// Loops around look-aheads, positive and negative, are exponential without the memo too.
TEST(RichMemoTest, LoopsAroundLookAheadsFailInLinearSteps) {
    const std::wstring run(2000, L'a');
    const nuint64_t n = run.size();
    ExpectFailsWithin(L"^((=a)a*)*b", run + L"!b", 20 * n);
    ExpectFailsWithin(L"^((!b)a*)*b", run + L"!b", 20 * n);
    ExpectFailsWithin(L"^((=a)(?a*))*b", run + L"!b", 40 * n);
    ExpectFailsWithin(L"^((=a)a|a(!b))*c", run + L"!c", 40 * n);
    ExpectFailsWithin(L"^((?(=a))a*)*c", run + L"!c", 40 * n);
    ExpectFailsWithin(L"^((=(!b)a)a*)*c", run + L"!c", 40 * n);
    ExpectFailsWithin(L"^((!(=b))(?a)|a)*c", run + L"!c", 40 * n);
    ExpectFailsWithin(L"^((=a(!b))a*)*?c$", run + L"!c", 40 * n);
}

// Patterns that are exponential without the memo fail, over a long text and from every start
// position, in a number of steps linear in the text.
TEST(RichMemoTest, AmbiguousLoopsFailInLinearSteps) {
    const std::wstring run(2000, L'a');
    const nuint64_t n = run.size();
    ExpectFailsWithin(L"^(a*)*b", run + L"!", 20 * n);
    ExpectFailsWithin(L"^(a+)+b", run, 20 * n);
    ExpectFailsWithin(L"(?a|aa)*c", run, 40 * n);
    ExpectFailsWithin(L"((?a*))*b", run, 40 * n);
    ExpectFailsWithin(L"(a*)*?b$", run + L"b!", 40 * n);
}

// Over a short text too: the memo is set up once a search has taken more steps than the text
// holds pairs, not only after the first few hundred steps, so that the steps stay linear in the
// text from its first characters on.
TEST(RichMemoTest, AmbiguousLoopsFailInLinearStepsOverShortTexts) {
    for (size_t length = 4; length <= 40; length++) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        const std::wstring run(length, L'a');
        const nuint64_t n = length + 1;
        ExpectFailsWithin(L"^(a*)*b", run + L"!b", 16 * n);
        ExpectFailsWithin(L"^(a+)+b", run + L"!b", 20 * n);
        ExpectFailsWithin(L"^(?a|aa)*c", run + L"!c", 12 * n);
        ExpectFailsWithin(L"^((=a)a*)*b", run + L"!b", 16 * n);
    }
}

// A counted loop is a chain of copies, each of which may be skipped: 2^c paths, c x n pairs.
TEST(RichMemoTest, CountedLoopsDoNotMultiplyPaths) {
    const std::wstring text = L"x" + std::wstring(60, L'y');
    ExpectFailsWithin(L"(?\\.{0,40})ab", text, 200000);
    ExpectFailsWithin(L"^(?a){2,30}b", std::wstring(40, L'a'), 100000);
    auto rich = regex_test::CompileRich(L"(?\\.{0,28})ab");
    const std::wstring found = L"xab" + std::wstring(40, L'y');
    RichLimits limits;
    limits.maxSteps = 100000;
    RichSearch search(limits);
    RichResult result;
    ASSERT_TRUE(rich->Match(found.c_str(), found.c_str(), result, search));
    EXPECT_EQ(result.start, 0);
    EXPECT_EQ(result.length, 3);
    ASSERT_EQ(result.captures.size(), 1);
    EXPECT_EQ(result.captures[0], (CaptureRecord{-1, 0, 1}));
}

// A counted loop finds what its copies written out one by one find (`x{1,4}` as `xx?x?x?`,
// `x{1,4}?` as `xx??x??x??`), start, length and every capture, whatever its body: alternatives,
// captures, a body that may match nothing, a back-reference to it; greedy and lazy, from every
// start position of random texts.
TEST(RichMemoTest, CountedLoopsMatchTheirCopiesWrittenOut) {
    std::mt19937 random(20270102);
    for (const regex_test::CountedLoopCase& c : regex_test::CountedLoopCases()) {
        for (bool lazy : {false, true}) {
            const std::wstring written = c.WrittenOut(lazy);
            const std::wstring counted = c.Counted(lazy);
            SCOPED_TRACE("pattern " + Show(counted));
            auto loop = regex_test::CompileRich(counted);
            auto copies = regex_test::CompileRich(written);
            for (int t = 0; t < 40; t++) {
                std::wstring text;
                for (int i = std::uniform_int_distribution<int>(0, 14)(random); i > 0; i--)
                    text += static_cast<wchar_t>(L'a' +
                                                 std::uniform_int_distribution<int>(0, 2)(random));
                SCOPED_TRACE("text " + Show(text));
                for (size_t at = 0; at <= text.size(); at++) {
                    RichResult got, want;
                    const bool expected = copies->Match(text.c_str() + at, text.c_str(), want);
                    ExpectSameResult(loop->Match(text.c_str() + at, text.c_str(), got), got,
                                     expected, want);
                }
            }
        }
    }
}

// A character every match contains ends a scan once the text holds no more of it: a search
// that is quadratic over a text without it fails at once, and one with it still finds its match.
TEST(RichMemoTest, RequiredCharacterEndsTheScan) {
    auto rich = regex_test::CompileRich(L"(?\\.*)x(<$0>)");
    const std::wstring text(40000, L'a');
    RichLimits limits;
    limits.maxSteps = 10;
    RichSearch search(limits);
    RichResult result;
    EXPECT_FALSE(rich->Match(text.c_str(), text.c_str(), result, search));
    EXPECT_EQ(search.GetOutcome(), RichSearch::Finished);
    const std::wstring found = L"abcxabc";
    ASSERT_TRUE(rich->Match(found.c_str(), found.c_str(), result));
    EXPECT_EQ(result.start, 0);
    EXPECT_EQ(result.length, 7);
    // Required characters found in look-ahead bodies and past back-references alike.
    const struct {
        const wchar_t* pattern;
        const wchar_t* text;
        bool found;
    } cases[] = {{L"a(=b)", L"aaaa", false},         {L"a(=b)", L"aaab", true},
                 {L"(<x>a)(<$x>)z", L"aaaa", false}, {L"(<x>a)(<$x>)z", L"aaz", true},
                 {L"a(!b)|c", L"aaa", true},         {L"(?\\.*)x", L"abc", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.pattern));
        auto matcher = regex_test::CompileRich(c.pattern);
        const std::wstring t = c.text;
        EXPECT_EQ(matcher->Match(t.c_str(), t.c_str(), result), c.found);
    }
}

// The memo's ring: what is marked is found again, at its slot and positions only, across growth,
// the window's moves and the reuse of rows for positions ahead.
TEST(RichMemoTest, RingKeepsWhatWasMarkedAndNothingElse) {
    RichMemo memo;
    EXPECT_FALSE(memo.Failed(0, 0));  // inactive: nothing is known
    ASSERT_TRUE(memo.Start(3, 1 << 20));
    memo.MarkFailed(1, 10, 20);
    for (nint p = 0; p < 40; p++) {
        EXPECT_EQ(memo.Failed(1, p), p >= 10 && p <= 20) << p;
        EXPECT_FALSE(memo.Failed(0, p));
        EXPECT_FALSE(memo.Failed(2, p));
    }
    memo.MarkFailed(2, 1000, 1000);  // the ring grows to reach it, keeping the rest
    EXPECT_TRUE(memo.Failed(2, 1000));
    EXPECT_TRUE(memo.Failed(1, 15));
    EXPECT_FALSE(memo.Failed(2, 999));
    memo.Forget(12, 14);
    EXPECT_TRUE(memo.Failed(1, 11));
    EXPECT_FALSE(memo.Failed(1, 13));
    EXPECT_TRUE(memo.Failed(1, 15));
    memo.Advance(16);  // behind the window: no longer known
    EXPECT_FALSE(memo.Failed(1, 15));
    EXPECT_TRUE(memo.Failed(1, 16));
    // Far ahead, rows are reused: nothing marked before shows through.
    memo.Advance(5000);
    memo.MarkFailed(0, 5000, 5100);
    for (nint p = 5000; p < 7000; p++) {
        EXPECT_EQ(memo.Failed(0, p), p <= 5100) << p;
        EXPECT_FALSE(memo.Failed(1, p)) << p;
        EXPECT_FALSE(memo.Failed(2, p)) << p;
    }
    memo.Clear();
    EXPECT_FALSE(memo.Failed(0, 5050));
}

// Growing moves every row of the marked stretch to its place in the larger ring, its first and
// last rows too, from a window that wraps round the ring's end; rows outside the stretch stay
// empty.
TEST(RichMemoTest, RingGrowthMovesEveryMarkedRow) {
    for (nint slots : {1, 5, 70}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        RichMemo memo;
        ASSERT_TRUE(memo.Start(slots, 1 << 20));
        memo.Advance(40);  // the window, 40 to 103, wraps round the ring at 64
        const nint marked[] = {40, 63, 64, 103};  // the window's ends, either side of the wrap
        for (nint p : marked)
            memo.MarkFailed(p % slots, p, p);
        memo.MarkFailed(slots - 1, 1000, 1000);  // the ring grows to reach it
        for (nint p = 40; p <= 1001; p++) {
            for (nint s = 0; s < slots; s++) {
                const bool want =
                    (p == 1000 && s == slots - 1) ||
                    (std::find(std::begin(marked), std::end(marked), p) != std::end(marked) &&
                     s == p % slots);
                ASSERT_EQ(memo.Failed(s, p), want) << "slot " << s << " position " << p;
            }
        }
    }
}

// A long stretch marked at once, far beyond the window, is all there after the ring grew to it;
// Highest() stays at or after every marked position, and falls back to -1 when nothing is.
TEST(RichMemoTest, LongStretchIsMarkedWholeAndHighestBoundsIt) {
    RichMemo memo;
    ASSERT_TRUE(memo.Start(2, 1 << 20));
    EXPECT_EQ(memo.Highest(), -1);
    memo.MarkFailed(1, 3, 100000);
    EXPECT_GE(memo.Highest(), 100000);
    for (nint p = 0; p <= 100001; p++) {
        ASSERT_EQ(memo.Failed(1, p), p >= 3 && p <= 100000) << p;
        ASSERT_FALSE(memo.Failed(0, p)) << p;
    }
    memo.MarkFailed(0, 10, 20);
    EXPECT_GE(memo.Highest(), 100000);
    memo.Clear();
    EXPECT_EQ(memo.Highest(), -1);
    EXPECT_FALSE(memo.Failed(1, 50));
    // Within its bound the ring marks as far as it reaches, and Highest still covers the rest.
    ASSERT_TRUE(memo.Start(8, 64));
    memo.MarkFailed(3, 10, 500);
    EXPECT_TRUE(memo.Failed(3, 63));
    EXPECT_FALSE(memo.Failed(3, 64));
    EXPECT_GE(memo.Highest(), 63);
    // A stretch across the end of the ring's rows, by whole words and single bits.
    ASSERT_TRUE(memo.Start(4, 32));  // 64 positions of 4 bits, and no more
    memo.Advance(41);
    memo.MarkFailed(2, 41, 104);
    for (nint p = 41; p <= 104; p++) {
        EXPECT_TRUE(memo.Failed(2, p)) << p;
        EXPECT_FALSE(memo.Failed(1, p) || memo.Failed(3, p)) << p;
    }
}

// Forgetting clears whole words where it can: exactly the rows asked for go, at any row width,
// where the ring wraps round too, and a range of slots clears those slots only.
TEST(RichMemoTest, RingForgetsExactlyTheRowsAndSlotsAskedFor) {
    for (nint slots : {1, 3, 64, 70}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        RichMemo memo;
        ASSERT_TRUE(memo.Start(slots, 64 * static_cast<size_t>(slots) / 8));  // 64 positions
        memo.Advance(40);  // the window, 40 to 103, wraps round the ring at 64
        for (nint s = 0; s < slots; s++)
            memo.MarkFailed(s, 40, 103);
        memo.Forget(50, 90);
        memo.Forget(95, 97, slots / 2, slots);
        for (nint p = 40; p <= 103; p++) {
            for (nint s = 0; s < slots; s++) {
                const bool gone = (p >= 50 && p <= 90) || (p >= 95 && p <= 97 && s >= slots / 2);
                ASSERT_EQ(memo.Failed(s, p), !gone) << "slot " << s << " position " << p;
            }
        }
        memo.Advance(60);  // the rows of 40 to 59 are cleared for 104 to 123
        for (nint s = 0; s < slots; s++) {
            ASSERT_FALSE(memo.Failed(s, 104 + s % 20));
            ASSERT_TRUE(memo.Failed(s, 91));
        }
        // Forgetting the low end of what is marked, marking below what is left, and moving on
        // past it: the row comes round again for a position ahead, and holds nothing.
        memo.Forget(60, 94);
        memo.MarkFailed(0, 70, 70);
        memo.Advance(80);
        ASSERT_FALSE(memo.Failed(0, 134));  // the row of 70
        ASSERT_FALSE(memo.Failed(0, 94));
        ASSERT_TRUE(memo.Failed(0, 98));
    }
}

// A ring that may not grow past its bound forgets what lies beyond the window, and says so by not
// knowing it: a cost in time, never a wrong answer.
TEST(RichMemoTest, RingWithinItsBoundForgetsBeyondTheWindow) {
    RichMemo memo;
    EXPECT_FALSE(memo.Start(64, 8));  // not even the first ring fits
    EXPECT_FALSE(memo.Active());
    ASSERT_TRUE(memo.Start(8, 64));  // 64 positions of 8 bits, and no more
    memo.MarkFailed(3, 0, 200);
    EXPECT_TRUE(memo.Failed(3, 63));
    EXPECT_FALSE(memo.Failed(3, 64));
    EXPECT_FALSE(memo.Failed(3, 200));
    EXPECT_LE(memo.Bytes(), 64u);
    memo.Advance(100);
    memo.MarkFailed(3, 100, 163);
    EXPECT_TRUE(memo.Failed(3, 163));
    EXPECT_FALSE(memo.Failed(3, 99));
}

}  // namespace
