// The backtracking scan's start from the required character: where every match holds a
// character at a bounded distance from its start, Match tries only the starts that an
// occurrence allows, and must find exactly what it finds trying every start.
//
// The reference is MatchHead at every position from the input on (what Match is defined to
// return), and the same matcher without its placed character (the scan as it was); both are
// compared on random patterns over a, b, a rare x and a character above 0xFFFF, with
// look-aheads, back-references, counted and optional parts, and on a table of hand cases whose
// distances are checked too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MatcherPipeline.h"
#include "PatternText.h"
#include "RandomPatternGrammar.h"
#include "RichResultCheck.h"
#include "nubo/Regex/RegexRich.h"

using namespace nubo;
using namespace nubo::regex_internal;
using nubo::regex_test::ExpectSameResult;
using nubo::regex_test::Show;

namespace {

const wchar_t kWide = static_cast<wchar_t>(0x1F600);  // beyond 16 bits, no surrogate pair

// The matcher as it is, with its distance in sight.
struct SkipRich : RichInterpretor {
    explicit SkipRich(Automaton::Ref dfa) : RichInterpretor(dfa) {}
    wchar_t Required() const { return required; }
    wchar_t Placed() const { return placed; }
    nint Near() const { return requiredNear; }
    nint Far() const { return requiredFar; }
};

// The same matcher that knows the required character but no place of one.
struct NoSkipRich : RichInterpretor {
    explicit NoSkipRich(Automaton::Ref dfa) : RichInterpretor(dfa) { placed = 0; }
};

struct Matchers {
    std::unique_ptr<SkipRich> skip;
    std::unique_ptr<NoSkipRich> noSkip;
};

bool Compile(const std::wstring& pattern, Matchers& m) {
    return regex_test::CompileBoth(pattern, m.skip, m.noSkip);
}

const nuint64_t kSteps = 20000;  // where the plain searches give up: nothing to compare

// MatchHead at one position of a text, within kSteps.
struct Head {
    bool found = false;
    bool finished = true;  // false: the search stopped at its bound
    RichResult result;
};

std::vector<Head> Heads(RichInterpretor& rich, const std::wstring& text) {
    std::vector<Head> heads(text.size());
    RichLimits limits;
    limits.maxSteps = kSteps;
    for (size_t k = 0; k < text.size(); k++) {
        RichSearch search(limits);
        heads[k].found = rich.MatchHead(text.c_str() + k, text.c_str(), heads[k].result, search);
        heads[k].finished = search.GetOutcome() == RichSearch::Finished;
    }
    return heads;
}

// What Match from `at` must find: the first position from `at` on at which MatchHead succeeds,
// null for none; `finished` false when a search before it stopped at its bound.
const Head* FirstFrom(const std::vector<Head>& heads, size_t at, bool& finished) {
    finished = true;
    for (size_t k = at; k < heads.size(); k++) {
        if (!heads[k].finished) {
            finished = false;
            return nullptr;
        }
        if (heads[k].found)
            return &heads[k];
    }
    return nullptr;
}

void ExpectResult(bool found, const RichResult& got, const Head* want) {
    ExpectSameResult(found, got, want != nullptr, want ? want->result : RichResult());
}

// Match from every position against both references; the scan with the skip, given the step
// bound within which the scan without it finished, finishes too. Then a walk that reuses one
// search context from match to match, as Regex's walks do.
void ExpectSame(Matchers& m, const std::wstring& text) {
    const wchar_t* begin = text.c_str();
    const std::vector<Head> heads = Heads(*m.skip, text);
    for (size_t at = 0; at <= text.size(); at++) {
        SCOPED_TRACE(testing::Message() << "at " << at);
        bool finished = false;
        const Head* want = FirstFrom(heads, at, finished);
        if (!finished)
            continue;
        RichResult got;
        ExpectResult(m.skip->Match(begin + at, begin, got), got, want);

        RichLimits limits;
        limits.maxSteps = kSteps;
        RichSearch plain(limits);
        RichResult old;
        const bool before = m.noSkip->Match(begin + at, begin, old, plain);
        if (plain.GetOutcome() != RichSearch::Finished)
            continue;
        ExpectResult(before, old, want);
        RichSearch bounded(limits);
        ExpectResult(m.skip->Match(begin + at, begin, got, bounded), got, want);
        EXPECT_EQ(bounded.GetOutcome(), RichSearch::Finished);
    }
    RichSearch search;
    size_t at = 0;
    while (at < text.size()) {
        SCOPED_TRACE(testing::Message() << "walk at " << at);
        bool finished = false;
        const Head* want = FirstFrom(heads, at, finished);
        if (!finished)
            break;
        RichResult got;
        ExpectResult(m.skip->Match(begin + at, begin, got, search), got, want);
        if (!want)
            break;
        at = static_cast<size_t>(want->result.start +
                                 (want->result.length > 0 ? want->result.length : 1));
    }
}

// Patterns over a, b, a rare x and a wide character, so that the rarest required character is
// often x or the wide one, at a distance that loops, options, look-aheads and back-references
// before it make fixed, bounded or unknown.
class RequiredMaker : public regex_test::RandomPatternGrammar {
public:
    explicit RequiredMaker(unsigned seed) : RandomPatternGrammar(seed, 4) {}

    std::wstring Pattern() { return ShortPattern(40); }
    std::wstring Text() {
        static const wchar_t letters[] = {L'a', L'b', L'x', kWide, L'a', L'b'};
        std::wstring text;
        for (int i = Pick(16); i > 0; i--)
            text += letters[Pick(sizeof letters / sizeof letters[0])];
        return text;
    }

private:
    std::wstring Unit(int depth) override {
        static const std::wstring atoms[] = {
            L"a",    L"b",  L"x",      L"x",       L"[ab]",    L"\\.",     L"[^x]",
            L"^",    L"$",  L"(<$n>)", L"ab",      L"(=[ax])", L"(!b)",    L"(=\\.x)",
            L"(!x)", L"bx", L"(<$0>)", L"[x\\.]a", L"(=a)",    L"(=b\\.)", {kWide}};
        static const wchar_t* const loops[] = {L"",    L"",     L"",   L"*",     L"+",
                                               L"?",   L"*?",   L"??", L"{0,3}", L"{2,4}",
                                               L"{3}", L"{1,}", L"+?", L"{0,2}?"};
        return GroupOrAtom(depth, atoms, loops);
    }
};

// Only the patterns with a placed character are searched: the others scan as before.
TEST(RichRequiredTest, SkipFindsWhatEveryStartFindsOnRandomPatterns) {
    RequiredMaker maker(20270102);
    int placed = 0;
    int fixed = 0;
    for (int p = 0; p < 1000; p++) {
        const std::wstring pattern = maker.Pattern();
        Matchers m;
        if (!Compile(pattern, m) || m.skip->Placed() == 0)
            continue;
        placed++;
        fixed += m.skip->Near() == m.skip->Far() ? 1 : 0;
        SCOPED_TRACE("pattern " + Show(pattern));
        for (int t = 0; t < 8; t++) {
            const std::wstring text = maker.Text();
            SCOPED_TRACE("text " + Show(text));
            ExpectSame(m, text);
            if (HasFatalFailure())
                return;
        }
    }
    // The grammar reaches the skip, at fixed and at bounded distances.
    EXPECT_GT(fixed, 200);
    EXPECT_GT(placed - fixed, 40);
}

// FirstStart, which Regex asks before it sets a search up, rules a scan out only where Match
// finds nothing, and elsewhere names a position from which Match finds what it finds from the
// input. Every rule of it comes up: no start at all, a start past the beginning for an anchored
// pattern, a short text without the required character.
TEST(RichRequiredTest, FirstStartRulesOutOnlyWhatMatchFindsNothingIn) {
    RequiredMaker maker(20270104);
    int ruledOut = 0;
    int searched = 0;
    for (int p = 0; p < 400; p++) {
        const std::wstring pattern = maker.Pattern();
        Matchers m;
        if (!Compile(pattern, m))
            continue;
        SCOPED_TRACE("pattern " + Show(pattern));
        for (int t = 0; t < 6; t++) {
            const std::wstring text = maker.Text();
            SCOPED_TRACE("text " + Show(text));
            const wchar_t* begin = text.c_str();
            const wchar_t* end = begin + text.size();
            const std::vector<Head> heads = Heads(*m.skip, text);
            for (size_t at = 0; at <= text.size(); at++) {
                bool finished = false;
                const Head* want = FirstFrom(heads, at, finished);
                if (!finished)
                    continue;
                const wchar_t* first = m.skip->FirstStart(begin + at, begin, end);
                if (!first) {
                    ruledOut++;
                    EXPECT_EQ(want, nullptr) << "ruled out at " << at;
                    continue;
                }
                searched++;
                EXPECT_GE(first, begin + at);
                RichSearch search;
                RichResult got;
                ExpectResult(m.skip->Match(first, begin, end, got, search), got, want);
            }
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(ruledOut, 1000);
    EXPECT_GT(searched, 1000);
}

// The distance worked out, and the results, for the cases where it is easy to get wrong.
TEST(RichRequiredTest, DistancesOfHandCases) {
    const std::wstring wide(1, kWide);
    const struct Case {
        std::wstring pattern;
        wchar_t required;  // ends the scan
        wchar_t placed;    // at a bounded distance, 0 for none: nothing skipped
        nint near;
        nint far;
    } cases[] = {
        {L"\"(?[^\"]*)\"", L'"', L'"', 0, 0},         // at the match's first character
        {L"x[ab]*", L'x', L'x', 0, 0},                // the same
        {L"ab(?x+)", L'x', L'x', 2, 2},               // after a fixed prefix
        {L"a(?x)?b", L'b', L'b', 1, 2},               // x optional, so not required
        {L"[ab]{2,5}x", L'x', L'x', 2, 5},            // after a counted loop
        {L"a{1,3}?x", L'x', L'x', 1, 3},              // after a lazy one
        {L"(?ax|bbx)", L'x', L'x', 1, 2},             // in alternatives
        {L"a+x", L'x', L'a', 0, 0},                   // x past an unbounded loop: a serves
        {L"[ab]{2,3}=[ab]*;", L';', L'=', 2, 3},      // as rare, and placed
        {L"a(!x)bx", L'x', L'x', 2, 2},               // in a negative look-ahead, and after it
        {L"a(=\\.*x)", L'x', L'a', 0, 0},             // only in a look-ahead, past a loop
        {L"(=a)[ab]x", L'x', L'x', 1, 1},             // a look-ahead consumes nothing
        {L"ab(=[ab]x)", L'x', L'x', 3, 3},            // only in a look-ahead, past the match
        {L"(=(?a)b)[ab][ab]x", L'x', L'x', 2, 2},     // a capture inside a look-ahead
        {L"(=[ab](=[ab]))\\.x", L'x', 0, 0, 0},       // nested look-aheads: nothing known
        {L"(<r>x)a(<$r>)", L'x', L'x', 0, 0},         // in a capture a back-reference repeats
        {L"(<r>[ab])(<$r>)x", L'x', 0, 0, 0},         // after a back-reference: nothing known
        {L"(<r>a|aa)((<$r>)|b)x", L'x', L'a', 0, 0},  // x after one or not: a serves
        {L"^ab$|^bx", L'b', L'b', 0, 1},              // anchors consume nothing
        {L"a" + wide + L"b", kWide, kWide, 1, 1},     // a character above 0xFFFF
        {L"(<q>[\"'])\\.{0,3}(<$q>)", 0, 0, 0, 0}     // a set, not a character: nothing required
    };
    const std::wstring texts[] = {L"",
                                  L"x",
                                  L"abx",
                                  L"aabbxx",
                                  L"\"ab\"x\"",
                                  L"ababbbx",
                                  L"aaxbx",
                                  L"axbxab",
                                  L"bbbbbxb",
                                  L"'ab'\"a\"",
                                  L"aa" + wide + L"ba" + wide + L"b",
                                  L"xax" + wide + L"xabax",
                                  L"aab=ab;ba=;",
                                  L"aaaax"};
    for (const Case& c : cases) {
        SCOPED_TRACE("pattern " + Show(c.pattern));
        Matchers m;
        ASSERT_TRUE(Compile(c.pattern, m));
        EXPECT_EQ(m.skip->Required(), c.required);
        EXPECT_EQ(m.skip->Placed(), c.placed);
        if (c.placed != 0) {
            EXPECT_EQ(m.skip->Near(), c.near);
            EXPECT_EQ(m.skip->Far(), c.far);
        }
        for (const std::wstring& text : texts) {
            SCOPED_TRACE("text " + Show(text));
            ExpectSame(m, text);
        }
    }
}

// Starts that the required character rules out are never searched, so they cost no step: a
// scan past thousands of starts the first character allows finds its match within a few steps.
TEST(RichRequiredTest, SkippedStartsCostNoSteps) {
    const std::wstring text = regex_test::Repeat(L"ab", 5000) + L"abxx";
    Matchers m;
    ASSERT_TRUE(Compile(L"ab(?x+)", m));
    RichLimits limits;
    limits.maxSteps = 50;
    RichSearch search(limits);
    RichResult result;
    ASSERT_TRUE(m.skip->Match(text.c_str(), text.c_str(), result, search));
    EXPECT_EQ(result.start, 10000);
    EXPECT_EQ(result.length, 4);
    ASSERT_EQ(result.captures.size(), 1);
    EXPECT_EQ(result.captures[0], (CaptureRecord{-1, 10002, 2}));
    RichSearch plain(limits);
    EXPECT_FALSE(m.noSkip->Match(text.c_str(), text.c_str(), result, plain));
    EXPECT_EQ(plain.GetOutcome(), RichSearch::StepLimit);
}

}  // namespace
