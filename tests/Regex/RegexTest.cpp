// Compiled expressions: the choice of matchers, what each operation reports with which matcher,
// captures and named groups, the Search/Split/Cut walks (empty matches included), errors from
// compiling, builder trees, and sharing one Regex between threads.
#include "nubo/Regex/Regex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "MatcherPipeline.h"
#include "nubo/Regex/RegexWriter.h"

using namespace nubo;
using namespace nubo::regex;

namespace {

// Renders results compactly: a match as "[value@start]", a piece between matches as
// "value@start", separated by blanks. Also checks that each value has its stated length.
std::string Render(const RegexMatch::List& matches) {
    // Each item holds at least "@" and an offset, so `out` is empty only before the first item.
    // That is why the blank below can depend on it, even when a match or piece has an empty value.
    std::string out;
    for (nint i = 0; i < matches.size(); i++) {
        const RegexString& r = matches[i]->Result();
        EXPECT_EQ(static_cast<nint>(r.Value().size()), r.Length());
        // Copying wchar_t to char element by element keeps ASCII intact but would mangle wider
        // characters, so the tests with characters above U+FFFF compare RegexString values instead
        // of rendered text.
        std::string value(r.Value().begin(), r.Value().end());
        std::string item = value + "@" + std::to_string(r.Start());
        if (matches[i]->Success())
            item = "[" + item + "]";
        if (!out.empty())
            out += " ";
        out += item;
    }
    return out;
}

// The list starts empty on each call. Search appends to the list it is given, so a reused one
// would mix the results of several calls into one string.
std::string SearchOf(const Regex& regex, const std::wstring& text) {
    RegexMatch::List matches;
    regex.Search(text, matches);
    return Render(matches);
}

// With keepEmpty true the result has one more piece than there are matches: two matches in "a12b3"
// give "a@0 b@3 @5".
std::string SplitOf(const Regex& regex, const std::wstring& text, bool keepEmpty) {
    RegexMatch::List matches;
    regex.Split(text, keepEmpty, matches);
    return Render(matches);
}

// Brackets tell the two kinds of item apart here, since Cut puts matches and the pieces between
// them into one list in text order.
std::string CutOf(const Regex& regex, const std::wstring& text, bool keepEmpty) {
    RegexMatch::List matches;
    regex.Cut(text, keepEmpty, matches);
    return Render(matches);
}

// The message a compile throws, prefixed with its kind ("narrow: " or "wide: ").
template <typename Compile>
std::string ThrownBy(Compile compile) {
    // Just the two pointer types are caught, because compiling throws plain string literals of
    // either width. An exception of another type leaves this function and fails the test that
    // called it.
    try {
        compile();
    } catch (const char* message) {
        return std::string("narrow: ") + message;
    } catch (const wchar_t* message) {
        std::wstring wide(message);
        return "wide: " + std::string(wide.begin(), wide.end());
    }
    // Reached when the compile succeeds. The word carries no "narrow: " or "wide: " prefix, so it
    // cannot equal an expected message.
    return "nothing";
}

// `(<#d>\d)` only defines the expression d and consumes nothing, and `(<&d>)+` uses it. The single
// "3" at offset 4 shows this: if the definition also matched, at least two digits would be needed.
TEST(RegexTest, OverviewExampleIsPureAndFindsTheDigitRuns) {
    Regex regex(L"(<#d>\\d)(<&d>)+", true);
    EXPECT_TRUE(regex.IsPureMatch());
    EXPECT_TRUE(regex.IsPureTest());
    RegexMatch::List matches;
    regex.Search(L"a12b3", matches);
    ASSERT_EQ(matches.size(), 2);
    EXPECT_TRUE(matches[0]->Success());
    EXPECT_EQ(matches[0]->Result(), RegexString(L"a12b3", 1, 2));
    EXPECT_EQ(matches[1]->Result(), RegexString(L"a12b3", 4, 1));
    EXPECT_EQ(matches[1]->Result().Value(), L"3");
}

TEST(RegexTest, ReadmeExampleWorksAsShown) {
    // Both groups are captures, so the matches below come from the backtracking matcher, the one
    // that can fill Groups().
    Regex date(L"(<year>\\d{4})-(<month>\\d\\d)");
    RegexMatch::Ref m = date.Match(L"due 2024-05, paid");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Result().Start(), 4);
    EXPECT_EQ(m->Result().Value(), L"2024-05");
    EXPECT_EQ(m->Groups()[L"year"][0].Value(), L"2024");
    EXPECT_EQ(m->Groups()[L"month"][0].Value(), L"05");
    RegexMatch::List all;
    date.Search(L"2023-12 and 2024-01", all);
    EXPECT_EQ(Render(all), "[2023-12@0] [2024-01@12]");
    // Offsets in a group count from the start of the whole text, not of the match: the match
    // starts at 12, "2024-" takes five characters, so the month is at 17.
    EXPECT_EQ(all[1]->Groups()[L"month"][0], RegexString(L"2023-12 and 2024-01", 17, 2));
    RegexMatch::List pieces;
    date.Cut(L"a 2024-05 b", false, pieces);
    EXPECT_EQ(Render(pieces), "a @0 [2024-05@2]  b@9");
}

// Reaches the protected walk and matchers of a Regex.
struct OpenRegex : Regex {
    using Regex::Process;
    using Regex::Regex;
    // Exposes the matcher pointers themselves, because a null one is how the test below sees that
    // a matcher was not built. IsPureMatch and IsPureTest report only the choice.
    regex_internal::PureInterpretor* Pure() const { return pure; }
    regex_internal::RichInterpretor* Rich() const { return rich; }
};

// Each case expects one of three set-ups. pureMatch and pureTest both true means the table-driven
// matcher alone, only pureTest true means both matchers, and both false means the backtracker
// alone. pureMatch true with pureTest false does not occur.
TEST(RegexTest, MatcherChoiceFollowsPreferPureAndTheAnalyses) {
    struct Case {
        const wchar_t* pattern;
        bool preferPure;
        bool pureMatch, pureTest;
    } cases[] = {
        // No extension: the table-driven matcher alone.
        {L"a+b|c", true, true, true},
        {L"[^0-9]{2,3}", true, true, true},
        // Captures only: both, matching with captures.
        {L"(?a)+b", true, false, true},
        {L"(<n>\\d)+", true, false, true},
        // Any other extension: the backtracking matcher alone.
        {L"^a", true, false, false},
        {L"a$", true, false, false},
        {L"a+?", true, false, false},
        {L"(=a)a", true, false, false},
        {L"(!b)a", true, false, false},
        {L"(<x>a)(<$x>)", true, false, false},
        // preferPure false: the backtracking matcher alone, whatever the pattern.
        {L"a+b|c", false, false, false},
        {L"(?a)+b", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.pattern) + (c.preferPure ? L" pure" : L" rich"));
        OpenRegex regex(c.pattern, c.preferPure);
        // The matchers exist once the constructor has returned, before any operation.
        EXPECT_EQ(regex.Pure() != nullptr, c.pureTest);
        // The backtracker is present exactly when matching cannot be left to the table. For
        // `(?a)+b` both pointers are set, while for `a+b|c` this one is null.
        EXPECT_EQ(regex.Rich() != nullptr, !c.pureMatch);
        EXPECT_EQ(regex.IsPureMatch(), c.pureMatch);
        EXPECT_EQ(regex.IsPureTest(), c.pureTest);
    }
}

TEST(RegexTest, CompiledExpressionsAndMatchesAreNotCopyable) {
    // is_base_of ignores access while the pointer conversion respects it, so only the two together
    // prove private inheritance: the base is there, but outside code cannot convert to it.
    static_assert(std::is_base_of<NotCopyable, Regex>::value &&
                      !std::is_convertible<Regex*, NotCopyable*>::value,
                  "Regex is privately NotCopyable");
    // Here the conversion must succeed, which needs an accessible base, unlike the private one of
    // Regex.
    static_assert(std::is_convertible<RegexMatch*, NotCopyable*>::value,
                  "RegexMatch is NotCopyable");
    static_assert(!std::is_copy_constructible<Regex>::value, "Regex cannot be copied");
    static_assert(!std::is_copy_constructible<RegexMatch>::value, "RegexMatch cannot be copied");
    static_assert(std::is_copy_assignable<RegexString>::value, "RegexString is a value");
}

// Leaves the second argument out for both constructors, the one taking pattern text and the one
// taking a builder expression, so each default is checked on its own.
TEST(RegexTest, PreferPureDefaultsToTrue) {
    EXPECT_TRUE(Regex(L"ab").IsPureMatch());
    EXPECT_TRUE(Regex(r_d().Some().expression).IsPureMatch());
}

TEST(RegexTest, TableDrivenMatcherNeverReportsAnEmptyMatch) {
    Regex pure(L"a*", true);
    // At the head of "ba" the pattern `a*` can match nothing but the empty string, so for this
    // matcher the head operations fail although the pattern accepts the empty string.
    EXPECT_FALSE(pure.MatchHead(L"ba"));
    EXPECT_FALSE(pure.TestHead(L"ba"));
    // Match goes on past the position where only an empty match was possible and finds the "a" at
    // 1. The backtracker would already stop at 0 with an empty match.
    RegexMatch::Ref later = pure.Match(L"ba");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->Result(), RegexString(L"ba", 1, 1));

    Regex rich(L"a*", false);
    RegexMatch::Ref empty = rich.MatchHead(L"ba");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Success());
    // RegexString(0) is the empty piece at offset 0. Equality covers the offset too, so this also
    // pins where the empty match was found.
    EXPECT_EQ(empty->Result(), RegexString(0));
    EXPECT_TRUE(rich.TestHead(L"ba"));
}

TEST(RegexTest, WithBothMatchersTestsFollowTheTableAndMatchesTheBacktracker) {
    // A capture around a starred body: the backtracker accepts the empty string, the
    // table-driven matcher never reports it.
    Regex both(L"(?a)*", true);
    ASSERT_FALSE(both.IsPureMatch());
    ASSERT_TRUE(both.IsPureTest());
    // From here on the same Regex gives opposite answers for the same text: the tests say no and
    // the matches say yes. Callers must not take Test returning false to mean that Match would
    // return null.
    EXPECT_FALSE(both.TestHead(L"b"));
    EXPECT_FALSE(both.Test(L"b"));
    RegexMatch::Ref head = both.MatchHead(L"b");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Result().Length(), 0);
    EXPECT_TRUE(both.Match(L"b"));
}

// A pattern whose only extensions are captures builds its table-driven matcher when first
// needed, and for a small NFA its DFA then too; the tests answer as that matcher built at once
// from the same pattern, on short patterns (DFA made later) and long ones (DFA made at once).
TEST(RegexTest, TableDrivenMatcherMadeLaterTestsAsOneMadeAtOnce) {
    // A fixed seed makes a run repeat the same patterns and texts, so a failure can be reproduced.
    std::mt19937 random(99);
    // Gives a number from 0 to n - 1. n must be at least 1, since it is used as a divisor.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const wchar_t* const atoms[] = {L"a", L"b", L"[ab]", L"[^a]", L"c", L"bc"};
    // The empty string is listed twice so that two units in seven, on average, get no loop.
    const wchar_t* const loops[] = {L"", L"", L"*", L"+", L"?", L"{2}", L"{1,3}"};
    const wchar_t* const groups[] = {L"(", L"(?", L"(<x>"};
    // These fixed patterns come first, before the random ones. They make sure that a long alphabet
    // run, counted loops and a starred capture are covered whatever the generator draws.
    std::vector<std::wstring> patterns = {L"(<w>abcdefghijklmnopqrstuvwxyz)+",
                                          L"(?[a-c]+x[a-c]+y[a-c]+z)+|(<n>[0-9]{8})", L"(?a)*b"};
    for (int p = 0; p < 300; p++) {
        std::wstring pattern;
        // The upper limit grows with p % 6, so patterns have from one unit up to 2 + p % 6 of
        // them, which is two when p is 0 and seven when p is 5. Short and longer automata thus
        // alternate through the run.
        for (int u = 1 + pick(2 + p % 6); u > 0; u--) {
            std::wstring unit = atoms[pick(6)];
            // About a third of the units are wrapped in a group, and about a third of those get a
            // second branch. The closing bracket is added before the loop, so a loop such as `{2}`
            // repeats the whole group, as in `(?a|c){2}`.
            if (pick(3) == 0)
                unit = std::wstring(groups[pick(3)]) + unit + (pick(3) == 0 ? L"|c" : L"") + L")";
            pattern += unit + loops[pick(7)];
        }
        // The outer brackets are a plain group and capture nothing, so they change the shape of
        // the tree but not which matchers are chosen.
        if (pick(4) == 0)
            pattern = L"(" + pattern + L")";
        patterns.push_back(pattern);
    }
    // x and 0 are not named by the random atoms, but `[^a]` accepts them, so they exercise the
    // complement as well as failing the other atoms.
    const wchar_t letters[] = {L'a', L'b', L'c', L'x', L'0'};
    nint compared = 0;
    for (const std::wstring& pattern : patterns) {
        SCOPED_TRACE(regex_test::Show(pattern));
        Regex regex(pattern, true);
        if (regex.IsPureMatch())
            continue;  // no captures drawn: only the table-driven matcher, built at once
        // A pattern with captures and no other extension must still be tested by the table.
        // Without that, the comparison below would check the backtracker against a table that may
        // rightly disagree on empty matches.
        ASSERT_TRUE(regex.IsPureTest());
        std::unique_ptr<regex_internal::PureInterpretor> atOnce = regex_test::CompilePure(pattern);
        compared++;
        for (int t = 0; t < 8; t++) {
            std::wstring text;
            // pick runs once, when the loop starts, so a text has from 0 to 11 characters. The
            // empty text is among those tried.
            for (int i = pick(12); i > 0; i--)
                text += letters[pick(5)];
            // Needed as an output argument only. The comparison is between the yes or no answers,
            // since TestHead and Test give no positions.
            regex_internal::PureResult result;
            EXPECT_EQ(regex.TestHead(text), atOnce->MatchHead(text.c_str(), text.c_str(), result))
                << regex_test::Show(text);
            EXPECT_EQ(regex.Test(text), atOnce->Match(text.c_str(), text.c_str(), result))
                << regex_test::Show(text);
        }
    }
    // Patterns without captures are skipped above, so this guards against a generator that draws
    // hardly any and leaves the test passing with nothing compared.
    EXPECT_GT(compared, 100);
}

TEST(RegexTest, LongestMatchAgainstFirstPath) {
    // The table-driven matcher takes the longest alternative, the backtracker the first.
    EXPECT_EQ(Regex(L"a|ab", true).MatchHead(L"abc")->Result().Value(), L"ab");
    // The first branch already succeeds with "a", and nothing after the alternation forces the
    // backtracker to go back and try "ab".
    EXPECT_EQ(Regex(L"a|ab", false).MatchHead(L"abc")->Result().Value(), L"a");
    // preferPure is true, yet a lazy loop is an extension that the table cannot handle, so the
    // backtracker runs and stops after the fewest repeats allowed, which is one.
    EXPECT_EQ(Regex(L"a+?", true).MatchHead(L"aaa")->Result().Value(), L"a");
}

// The walks rely on this rule. After an empty match at the last character the scan lands on the
// end of the text, where no further match is tried, so they stop there.
TEST(RegexTest, MatchAndTestNeverTryTheEndOfTheText) {
    for (bool preferPure : {true, false}) {
        Regex regex(L"a*", preferPure);
        // An empty text has no character to start at, so even the backtracker, which accepts the
        // empty string for this pattern, finds nothing.
        EXPECT_FALSE(regex.Match(L""));
        EXPECT_FALSE(regex.Test(L""));
    }
    // The head of an empty text is still tried, and only the backtracker accepts it there.
    EXPECT_FALSE(Regex(L"a*", true).MatchHead(L""));
    // The Regex is a temporary that is gone after this statement. The match is still read below,
    // so it must not depend on the Regex that made it.
    RegexMatch::Ref empty = Regex(L"a*", false).MatchHead(L"");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Result(), RegexString(0));
}

// The digits in "x12" start at 1, so the head operations must fail where Match and Test succeed.
// The results are the same for both matchers because `\d+` cannot match the empty string.
TEST(RegexTest, HeadOperationsOnlyMatchAtTheFirstCharacter) {
    for (bool preferPure : {true, false}) {
        Regex regex(L"\\d+", preferPure);
        EXPECT_FALSE(regex.MatchHead(L"x12"));
        EXPECT_FALSE(regex.TestHead(L"x12"));
        EXPECT_TRUE(regex.Test(L"x12"));
        RegexMatch::Ref match = regex.Match(L"x12");
        ASSERT_TRUE(match);
        EXPECT_EQ(match->Result(), RegexString(L"x12", 1, 2));
        EXPECT_FALSE(regex.Match(L"xyz"));
        EXPECT_FALSE(regex.Test(L"xyz"));
    }
}

TEST(RegexTest, TableDrivenMatchesHaveNoCaptures) {
    RegexMatch::Ref match = Regex(L"\\d+", true).Match(L"ab12");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->Captures().size(), 0);
    EXPECT_EQ(match->Groups().size(), 0);
}

// The outer capture closes last but opens first, so it comes first: the whole "12-345" at 1, then
// "12" at 1, then "345" at 4.
TEST(RegexTest, UnnamedCapturesInOrderOfOpening) {
    const std::wstring text = L"x12-345";
    RegexMatch::Ref match = Regex(L"(?(?\\d+)-(?\\d+))").Match(text);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->Result(), RegexString(text, 1, 6));
    ASSERT_EQ(match->Captures().size(), 3);
    EXPECT_EQ(match->Captures()[0], RegexString(text, 1, 6));
    EXPECT_EQ(match->Captures()[1], RegexString(text, 1, 2));
    EXPECT_EQ(match->Captures()[2], RegexString(text, 4, 3));
    // Unnamed captures go to Captures() alone and leave no entry under an empty name.
    EXPECT_EQ(match->Groups().size(), 0);
}

TEST(RegexTest, NamedGroupsCollectEveryPieceUnderTheirName) {
    const std::wstring text = L"k=1,2,3;";
    // The loop takes "1," and "2,", and its third try captures "3" but fails on ";". That capture
    // must be undone before the last `(<v>\d)` takes the same "3", so v holds three pieces and not
    // four.
    RegexMatch::Ref match = Regex(L"(<key>\\l)=((<v>\\d),)*(<v>\\d)(?;)").Match(text);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->Result(), RegexString(text, 0, 8));
    const RegexMatch::CaptureGroup& groups = match->Groups();
    ASSERT_EQ(groups.size(), 2);
    ASSERT_EQ(groups[L"key"].size(), 1);
    EXPECT_EQ(groups[L"key"][0], RegexString(text, 0, 1));
    ASSERT_EQ(groups[L"v"].size(), 3);
    EXPECT_EQ(groups[L"v"][0], RegexString(text, 2, 1));
    EXPECT_EQ(groups[L"v"][1], RegexString(text, 4, 1));
    EXPECT_EQ(groups[L"v"][2], RegexString(text, 6, 1));
    // The named pieces are not repeated among the unnamed ones: only `(?;)`, which matches at 7,
    // appears here.
    ASSERT_EQ(match->Captures().size(), 1);
    EXPECT_EQ(match->Captures()[0], RegexString(text, 7, 1));
}

TEST(RegexTest, GroupsOfAFailedAlternativeLeaveNoEntry) {
    Regex regex(L"(<a>x)|(<b>y)(<a>z)", false);
    // The first branch fails at once on "y", so both groups come from the second one: b takes "y"
    // at 0 and a takes "z" at 1. The name a is shared by both branches.
    RegexMatch::Ref match = regex.Match(L"yz");
    ASSERT_TRUE(match);
    ASSERT_EQ(match->Groups().size(), 2);
    ASSERT_EQ(match->Groups()[L"a"].size(), 1);
    EXPECT_EQ(match->Groups()[L"a"][0], RegexString(L"yz", 1, 1));
    EXPECT_EQ(match->Groups()[L"b"][0], RegexString(L"yz", 0, 1));
    // y without z: the second branch fails at 0, and x matches at 1 on its own.
    match = regex.Match(L"yx");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->Result(), RegexString(L"yx", 1, 1));
    ASSERT_EQ(match->Groups().size(), 1);
    // b had already captured "y" at 0 before "z" failed to match. Backtracking must drop that
    // record, and the name must be absent rather than present with an empty list.
    EXPECT_FALSE(match->Groups().contains(L"b"));
    EXPECT_EQ(match->Groups()[L"a"][0], RegexString(L"yx", 1, 1));
}

// In the last but one case `\d+` first takes "23", the "%" after it makes the look-ahead fail, and
// the loop gives back one digit: "2" followed by "3" is accepted. The next try, at "3", fails, so
// the result is [1@0] [2@2].
TEST(RegexTest, BackReferencesAnchorsAndLookAheads) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        const char* search;
    } cases[] = {
        {L"(<x>\\l)(<$x>)", L"abccdd", "[cc@2] [dd@4]"},
        {L"^\\d", L"12", "[1@0]"},
        {L"\\d$", L"12", "[2@1]"},
        {L"\\d+(=%)", L"1 23% 4%", "[23@2] [4@6]"},
        {L"\\d+(!%)", L"1 23%", "[1@0] [2@2]"},
        {L"\\d+?", L"123", "[1@0] [2@1] [3@2]"},
    };
    // Each pattern here uses an extension other than a plain capture, so the backtracker handles
    // them all. The `^` case yields "1" alone, which shows that resuming the search at 1 does not
    // count as a new start of the text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(SearchOf(Regex(c.pattern), c.text), c.search);
    }
}

TEST(RegexTest, SearchSplitAndCutWalkTheText) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        // Matches alone. The columns below hold the pieces between them, and the cut columns hold
        // both merged in text order.
        const char* search;
        const char* split;       // keepEmptyMatch false
        const char* splitEmpty;  // keepEmptyMatch true
        const char* cut;
        const char* cutEmpty;
    } cases[] = {
        {L"\\d+", L"a12b3", "[12@1] [3@4]", "a@0 b@3", "a@0 b@3 @5", "a@0 [12@1] b@3 [3@4]",
         "a@0 [12@1] b@3 [3@4] @5"},
        // Matches at both ends.
        {L"\\d+", L"12a3", "[12@0] [3@3]", "a@2", "@0 a@2 @4", "[12@0] a@2 [3@3]",
         "@0 [12@0] a@2 [3@3] @4"},
        // Adjacent matches leave empty pieces between them.
        {L"a", L"aa", "[a@0] [a@1]", "", "@0 @1 @2", "[a@0] [a@1]", "@0 [a@0] @1 [a@1] @2"},
        // No match: the whole text is one piece either way.
        {L"\\d", L"abc", "", "abc@0", "abc@0", "abc@0", "abc@0"},
        // The empty text.
        {L"\\d", L"", "", "", "@0", "", "@0"},
    };
    for (const Case& c : cases) {
        // The same expectations serve both matchers because none of these patterns can match the
        // empty string, which is where the two would differ.
        for (bool preferPure : {true, false}) {
            SCOPED_TRACE(std::wstring(c.pattern) + L" on " + c.text +
                         (preferPure ? L" pure" : L" rich"));
            Regex regex(c.pattern, preferPure);
            EXPECT_EQ(SearchOf(regex, c.text), c.search);
            EXPECT_EQ(SplitOf(regex, c.text, false), c.split);
            // Pieces are the gaps before, between and after the matches, so there is one more of
            // them than matches. "aa" with two matches gives three empty pieces at 0, 1 and 2, and
            // a text without matches gives itself.
            EXPECT_EQ(SplitOf(regex, c.text, true), c.splitEmpty);
            EXPECT_EQ(CutOf(regex, c.text, false), c.cut);
            EXPECT_EQ(CutOf(regex, c.text, true), c.cutEmpty);
        }
    }
}

TEST(RegexTest, EmptyMatchesStepOverOneCharacterThatJoinsTheNextPiece) {
    Regex regex(L"a*", false);
    // The empty match at 0 steps over "b" and the scan resumes at 1, where "a" matches. At 2
    // another empty match steps over the last "b" and reaches the end, where nothing more is
    // tried.
    EXPECT_EQ(SearchOf(regex, L"bab"), "[@0] [a@1] [@2]");
    // After "aa" the scan resumes at 2 without a step, because that match was not empty. The empty
    // match at 2 is therefore still reported.
    EXPECT_EQ(SearchOf(regex, L"aab"), "[aa@0] [@2]");
    // The stepped-over "b" was not consumed by the match, so it opens the next piece: the one at 0
    // runs up to the match at 1, and the one at 2 runs to the end.
    EXPECT_EQ(SplitOf(regex, L"bab", false), "b@0 b@2");
    EXPECT_EQ(CutOf(regex, L"bab", false), "[@0] b@0 [a@1] [@2] b@2");
    // The two extra items are the empty gap before the first match and the one at 2, between the
    // end of "a" and the empty match there. Each gap is listed before the match it leads to.
    EXPECT_EQ(CutOf(regex, L"bab", true), "@0 [@0] b@0 [a@1] @2 [@2] b@2");
    // A pattern that only ever matches the empty string still ends.
    EXPECT_EQ(SearchOf(Regex(L"(=b)", true), L"abb"), "[@1] [@2]");
    // Each look-ahead match is empty, at 1 and at 2. Without the step over one character the scan
    // would find the match at 1 again and again.
    EXPECT_EQ(CutOf(Regex(L"(=b)", true), L"abb", false), "a@0 [@1] b@1 [@2] b@2");
}

TEST(RegexTest, CutCoversTheTextWithoutGapsOrOverlaps) {
    // The list mixes patterns that can match nothing, patterns whose branches have different
    // lengths, and a pure look-ahead, so empty and non-empty matches both occur, with and without
    // captures.
    const wchar_t* patterns[] = {L"\\d+", L"a*", L"(?a)*b?", L"(=a)", L"\\l\\d*|\\d", L"a|ab"};
    const wchar_t* texts[] = {L"", L"a", L"b", L"ab1a22bb", L"aaa", L"1a1b1"};
    for (const wchar_t* pattern : patterns) {
        for (bool preferPure : {true, false}) {
            Regex regex(pattern, preferPure);
            for (const wchar_t* text : texts) {
                for (bool keepEmpty : {true, false}) {
                    SCOPED_TRACE(std::wstring(pattern) + L" on '" + text + L"'");
                    RegexMatch::List cut, split, search;
                    regex.Cut(text, keepEmpty, cut);
                    regex.Split(text, keepEmpty, split);
                    regex.Search(text, search);
                    std::wstring joined;
                    RegexMatch::List pieces, matches;
                    for (nint i = 0; i < cut.size(); i++) {
                        const RegexString& r = cut[i]->Result();
                        // Comparing the offset with what has been joined so far checks both faults
                        // at once: a gap would make Start() larger than the joined length, and an
                        // overlap would make it smaller.
                        EXPECT_EQ(r.Start(), static_cast<nint>(joined.size()));
                        joined += r.Value();
                        (cut[i]->Success() ? matches : pieces).add(cut[i]);
                        // An empty piece may appear only on request, but an empty match is kept
                        // either way, so only items that are not successes are checked.
                        if (!keepEmpty && !cut[i]->Success()) {
                            EXPECT_GT(r.Length(), 0);
                        }
                    }
                    // Catches a tail that was left out, which the offset check cannot see because
                    // no later item follows it.
                    EXPECT_EQ(joined, text);
                    // Split and Search must be exactly the two halves of Cut: the same items in
                    // the same order, with the same offsets.
                    EXPECT_EQ(Render(pieces), Render(split));
                    EXPECT_EQ(Render(matches), Render(search));
                }
            }
        }
    }
}

TEST(RegexTest, WalksAppendToTheCallersList) {
    Regex regex(L"\\d");
    RegexMatch::List matches;
    regex.Search(L"1a2", matches);
    // The pieces are added after the matches already in the list and not sorted in by offset, so
    // "a@1" ends up behind "[2@2]". A caller that wants one operation's results must pass an empty
    // list.
    regex.Split(L"1a2", false, matches);
    EXPECT_EQ(Render(matches), "[1@0] [2@2] a@1");
}

TEST(RegexTest, ProcessKeepsWhatItsFlagsAsk) {
    // Matches "1", "2", "2"; pieces "" before, "a", "" between the 2s, "" after.
    const std::wstring text = L"1a22";
    // keepSuccess selects the matches and keepFail the pieces. keepEmpty merely widens what
    // keepFail selects, which is why it changes nothing in the rows where keepFail is false.
    struct Case {
        bool keepEmpty, keepSuccess, keepFail;
        const char* expected;
    } cases[] = {
        {false, false, false, ""},
        {true, false, false, ""},
        {false, true, false, "[1@0] [2@2] [2@3]"},
        {true, true, false, "[1@0] [2@2] [2@3]"},  // empty pieces need keepFail too
        {false, false, true, "a@1"},
        {true, false, true, "@0 a@1 @3 @4"},
        {false, true, true, "[1@0] a@1 [2@2] [2@3]"},
        {true, true, true, "@0 [1@0] a@1 [2@2] @3 [2@3] @4"},
    };
    for (bool preferPure : {true, false}) {
        OpenRegex regex(L"\\d", preferPure);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.keepEmpty) + std::to_string(c.keepSuccess) +
                         std::to_string(c.keepFail) + (preferPure ? " pure" : " rich"));
            RegexMatch::List matches;
            // The three flags are plain bools in a row, so a swapped pair would still compile. The
            // rows of the table are different enough to show such a mistake.
            regex.Process(text, c.keepEmpty, c.keepSuccess, c.keepFail, matches);
            EXPECT_EQ(Render(matches), c.expected);
        }
    }
}

TEST(RegexTest, MatchesAreBuiltFromTheMatchersRecords) {
    const std::wstring text = L"xaby";
    // The match starts at 1 and has length 2, giving "ab" in "xaby". Neither of the last two
    // values shows up in the RegexMatch that is built.
    regex_internal::PureResult pure = {1, 2, 3, -1};
    RegexMatch fromPure(text, &pure);
    EXPECT_TRUE(fromPure.Success());
    EXPECT_EQ(fromPure.Result(), RegexString(text, 1, 2));
    EXPECT_EQ(fromPure.Captures().size(), 0);
    EXPECT_EQ(fromPure.Groups().size(), 0);

    // Records with capture -1 are unnamed; the others are filed under the matcher's names.
    OpenRegex named(L"(<k>a)(<v>b)", false);
    // Records refer to names by their index in this list, so the test looks the indexes up instead
    // of assuming the order in which the names were stored.
    const collections::List<std::wstring>& names = named.Rich()->CaptureNames();
    const nint k = names.firstindexof(L"k"), v = names.firstindexof(L"v");
    ASSERT_NE(k, -1);
    ASSERT_NE(v, -1);
    regex_internal::RichResult rich;
    rich.start = 1;
    rich.length = 3;
    // A record is the name index, the start and the length. The names are deliberately
    // interleaved, v before k and unnamed ones between, so that filing by name is tested apart
    // from the order of arrival.
    rich.captures.add({v, 2, 1});
    rich.captures.add({-1, 1, 2});
    rich.captures.add({k, 1, 1});
    // An empty capture still counts as a piece: it becomes the second entry of v, an empty string
    // at offset 3.
    rich.captures.add({v, 3, 0});
    // The offset 4 is the end of the text, a valid place for a capture of length 0.
    rich.captures.add({-1, 4, 0});
    // The matcher is passed along because the records hold only indexes, and its list of names
    // turns them into the keys of Groups().
    RegexMatch fromRich(text, &rich, named.Rich());
    EXPECT_TRUE(fromRich.Success());
    EXPECT_EQ(fromRich.Result(), RegexString(text, 1, 3));
    ASSERT_EQ(fromRich.Captures().size(), 2);
    EXPECT_EQ(fromRich.Captures()[0], RegexString(text, 1, 2));
    EXPECT_EQ(fromRich.Captures()[1], RegexString(4));
    const RegexMatch::CaptureGroup& groups = fromRich.Groups();
    ASSERT_EQ(groups.size(), 2);
    // Pieces under one name keep the order of their records, so "b" at 2 comes before the empty
    // piece at 3.
    ASSERT_EQ(groups[L"v"].size(), 2);
    EXPECT_EQ(groups[L"v"][0], RegexString(text, 2, 1));
    EXPECT_EQ(groups[L"v"][1], RegexString(3));
    ASSERT_EQ(groups[L"k"].size(), 1);
    EXPECT_EQ(groups[L"k"][0], RegexString(text, 1, 1));

    // The constructor taking just a RegexString builds a piece between matches, which is why
    // Success() is false while Result() still holds the text and offset.
    RegexMatch piece(RegexString(text, 0, 1));
    EXPECT_FALSE(piece.Success());
    EXPECT_EQ(piece.Result(), RegexString(text, 0, 1));
    EXPECT_EQ(piece.Captures().size(), 0);
    EXPECT_EQ(piece.Groups().size(), 0);
}

// A match with everything it holds, offsets shifted by `shift`: "[value@start]" or "value@start",
// then the unnamed captures and the named groups.
std::string Describe(const RegexMatch& match, nint shift) {
    // Adds the shift to offsets only. It is needed when the match was made on the rest of a text,
    // whose offsets count from the start of that rest.
    auto piece = [shift](const RegexString& r) {
        EXPECT_EQ(static_cast<nint>(r.Value().size()), r.Length());
        return std::string(r.Value().begin(), r.Value().end()) + "@" +
               std::to_string(r.Start() + shift);
    };
    std::string out = piece(match.Result());
    if (match.Success())
        out = "[" + out + "]";
    for (nint i = 0; i < match.Captures().size(); i++)
        out += " c:" + piece(match.Captures()[i]);
    const RegexMatch::CaptureGroup& groups = match.Groups();
    // Names and their pieces are paired by index. The order of the keys does not matter to the
    // tests, since both sides of a comparison are described by this same function.
    for (nint k = 0; k < groups.keys().size(); k++) {
        const std::wstring& name = groups.keys()[k];
        out += " " + std::string(name.begin(), name.end()) + ":";
        for (nint i = 0; i < groups.getbyindex(k).size(); i++)
            out += piece(groups.getbyindex(k)[i]) + ";";
    }
    return out;
}

// Uses shift 0, since these matches come from walks over the whole text and already carry offsets
// into it.
std::vector<std::string> Described(const RegexMatch::List& matches) {
    std::vector<std::string> out;
    for (nint i = 0; i < matches.size(); i++)
        out.push_back(Describe(*matches[i].Obj(), 0));
    return out;
}

// The walk of Search (keepFail false), Split (keepSuccess false) and Cut rebuilt from Match on
// the rest of the text, one match at a time. Only for patterns without `^`, which a rest of the
// text would satisfy at its first character.
std::vector<std::string> WalkByMatch(const Regex& regex, const std::wstring& text, bool keepEmpty,
                                     bool keepSuccess, bool keepFail) {
    std::vector<std::string> out;
    // The two positions differ only after an empty match: the scan moves one character on, while
    // the next piece still starts where the match ended, so the skipped character falls into that
    // piece.
    size_t pieceStart = 0;
    size_t scan = 0;
    auto piece = [&](size_t from, size_t to) {
        // Mirrors the flags of Process: an empty piece needs both keepFail and keepEmpty, and a
        // non-empty one needs keepFail alone.
        if (keepFail && (to != from || keepEmpty)) {
            std::wstring value = text.substr(from, to - from);
            out.push_back(std::string(value.begin(), value.end()) + "@" + std::to_string(from));
        }
    };
    // substr throws if scan passes the end of the text. It cannot, because Match never tries the
    // end: an empty match starts at most at the last character, so scan is at most text.size().
    // There the rest is empty, Match returns null and the loop ends.
    while (RegexMatch::Ref match = regex.Match(text.substr(scan))) {
        // Match counted from the start of the rest, so scan is added. With scan 3 and a result at
        // 2, the match is at 5 in the full text.
        size_t start = scan + match->Result().Start();
        size_t length = match->Result().Length();
        piece(pieceStart, start);
        if (keepSuccess)
            out.push_back(Describe(*match.Obj(), static_cast<nint>(scan)));
        pieceStart = start + length;
        // With an empty match at 2 the piece starts at 2 and the scan goes on at 3. Without the
        // extra step the same empty match would come back forever.
        scan = length == 0 ? pieceStart + 1 : pieceStart;
    }
    // The rest after the last match, or the whole text if nothing matched. The loop emits a piece
    // only in front of a match, so this one has to be added here.
    piece(pieceStart, text.size());
    return out;
}

TEST(RegexTest, WalksAgreeWithMatchingTheRestOfTheTextAgainAndAgain) {
    struct Case {
        const wchar_t* pattern;
        bool preferPure;
    } cases[] = {
        {L"a+", true},                 // table-driven matcher only
        {L"[ab]*1|b", true},           // longest match
        {L"(<x>a)+b?", true},          // both matchers: named captures, several under one name
        {L"(a)(<n>b)?1*", true},       // an unnamed capture and an optional named one
        {L"a*", false},                // empty matches
        {L"(<q>[ab])1*(<$q>)", true},  // back-reference
        {L"a+?b", true},               // lazy loop
        {L"[ab]+(=1)", true},          // look-ahead, with a locator
        {L"(<w>\\w)(!1)", false},      // negative look-ahead
    };
    std::mt19937 random(8);
    // Taking the random number modulo 4 picks one of the four letters and never the terminator
    // that the array also holds.
    const wchar_t alphabet[] = L"ab1 ";
    std::vector<std::wstring> texts = {L"", L"a", L"ab1", L"aab11ba 1"};
    for (int i = 0; i < 150; i++) {
        std::wstring text(random() % 24, L' ');
        for (wchar_t& c : text)
            c = alphabet[random() % 4];
        texts.push_back(text);
    }
    texts.push_back(std::wstring(1000, L'a') + L"b1");  // long matches, and many of them below
    // Called on the spot to build the text: "ba" when i is a multiple of three, "ab1 " otherwise.
    // The 600 parts give many separate matches, where the text above gives few but long ones.
    texts.push_back([] {
        std::wstring many;
        for (int i = 0; i < 600; i++)
            many += i % 3 ? L"ab1 " : L"ba";
        return many;
    }());
    for (const Case& c : cases) {
        Regex regex(c.pattern, c.preferPure);
        for (const std::wstring& text : texts) {
            // Only the first 40 characters go into the trace, so a failure on the two long texts
            // stays readable.
            SCOPED_TRACE(std::wstring(c.pattern) + L" on '" + text.substr(0, 40) + L"'");
            RegexMatch::List search;
            regex.Search(text, search);
            // keepEmpty has no effect here because keepFail is false. ASSERT stops at the first
            // difference, which avoids a flood of output from the many texts that follow.
            ASSERT_EQ(Described(search), WalkByMatch(regex, text, false, true, false));
            for (bool keepEmpty : {false, true}) {
                RegexMatch::List split, cut;
                regex.Split(text, keepEmpty, split);
                regex.Cut(text, keepEmpty, cut);
                ASSERT_EQ(Described(split), WalkByMatch(regex, text, keepEmpty, false, true));
                ASSERT_EQ(Described(cut), WalkByMatch(regex, text, keepEmpty, true, true));
            }
        }
    }
}

TEST(RegexTest, ANulCharacterEndsTheTextForMatching) {
    // The length is given explicitly because a string built from the literal alone would end at
    // the NUL. The text really has five characters.
    const std::wstring text(L"ab\0ab", 5);
    Regex regex(L"b");
    // The second "b", at 4, lies behind the NUL and is not found, although the std::wstring goes
    // on.
    EXPECT_EQ(SearchOf(regex, text), "[b@1]");
    RegexMatch::List cut;
    regex.Cut(text, false, cut);
    ASSERT_EQ(cut.size(), 3);
    // The last piece still runs to the true end of the string: three characters from 2, the NUL
    // included. The NUL hides matches but loses no text.
    EXPECT_EQ(cut[2]->Result(), RegexString(text, 2, 3));
}

TEST(RegexTest, ASetHoldingTheNulCharacterNeverReadsPastTheText) {
    // An unknown escape inside a set stands for the character 0; the text's terminator must
    // not match it. The text is long enough to live on the heap, where overruns are caught.
    const std::wstring text = std::wstring(40, L'-') + L"x";
    for (bool preferPure : {true, false}) {
        // The "x" is the last character of the text, so after it the set is compared with the
        // terminator. If that counted as a match, the matcher would go on to look for "y" beyond
        // the buffer.
        Regex regex(L"x[\\q]y", preferPure);
        EXPECT_FALSE(regex.Match(text));
        EXPECT_FALSE(regex.Test(text));
    }
    for (bool preferPure : {true, false}) {
        // Here the character 0 enters the set as the low end of a range, from 0 to "a". With 0 as
        // the second argument, as for x and y, rC gives a single character.
        Regex built((rC(L'x', 0) + rC(0, L'a') + rC(L'y', 0)).expression, preferPure);
        EXPECT_FALSE(built.Match(text));
    }
}

TEST(RegexTest, CharactersAboveUFFFFMatchWithEitherMatcher) {
    // The expected offsets and lengths count one wchar_t for each such character, so they assume a
    // 32-bit wchar_t. With 16 bits each of them would take two elements.
    const std::wstring text = L"ab\U0001F600\U0001F601c";
    for (bool preferPure : {true, false}) {
        SCOPED_TRACE(preferPure);
        RegexMatch::Ref single = Regex(L"\U0001F600+", preferPure).Match(text);
        ASSERT_TRUE(single);
        // The loop repeats the first emoji only and stops at the second, which is a different
        // character. The range below covers both, so it matches two.
        EXPECT_EQ(single->Result(), RegexString(text, 2, 1));
        RegexMatch::Ref range =
            Regex(rC(0x1F600, 0x1F64F).Some().expression, preferPure).Match(text);
        ASSERT_TRUE(range);
        EXPECT_EQ(range->Result(), RegexString(text, 2, 2));
        // The any-character class and complements stop at U+FFFF.
        EXPECT_FALSE(Regex(L"\\.", preferPure).Match(L"\U0001F600"));
        EXPECT_FALSE(Regex(L"[^a]", preferPure).Match(L"\U0001F600"));
    }
}

TEST(RegexTest, RegexStringCopiesItsPiece) {
    const std::wstring text = L"hello";
    RegexString piece(text, 1, 3);
    EXPECT_EQ(piece.Value(), L"ell");
    EXPECT_EQ(piece.Start(), 1);
    EXPECT_EQ(piece.Length(), 3);
    EXPECT_EQ(RegexString(text, 4, 0).Value(), L"");
    // With length 0 the offset is not checked against the text: 100 is far beyond "hello" and
    // still gives an empty piece instead of an exception.
    EXPECT_EQ(RegexString(text, 100, 0).Value(), L"");
    RegexString empty(7);
    EXPECT_EQ(empty.Start(), 7);
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.Value(), L"");
    // A piece of length 0 equals the piece made from the offset alone, even though 7 lies outside
    // this text.
    EXPECT_EQ(RegexString(text, 7, 0), empty);
    // Offset, length and value all count. These two have the same offset and length but hold "e"
    // and "h". The next line varies the length, and the last one the offset of two empty pieces.
    EXPECT_FALSE(RegexString(text, 1, 1) == RegexString(L"xhx", 1, 1));
    EXPECT_FALSE(RegexString(text, 1, 1) == RegexString(text, 1, 2));
    EXPECT_FALSE(RegexString(text, 1, 0) == RegexString(text, 2, 0));
}

TEST(RegexTest, MatchesOutliveTheTextAndTheRegex) {
    RegexMatch::Ref match;
    {
        std::wstring text = L"id=42";
        Regex regex(L"(<n>\\d+)");
        match = regex.Match(text);
        // Overwriting the text before it is destroyed makes a match that merely pointed into it
        // likely to show "xxxxx" instead of the old digits.
        text.assign(L"xxxxx");
    }
    ASSERT_TRUE(match);
    EXPECT_EQ(match->Result().Value(), L"42");
    EXPECT_EQ(match->Groups()[L"n"][0].Value(), L"42");
}

// Errors are thrown as narrow or wide literals depending on where they arise. The prefix pins the
// width too, because a handler for const char* does not catch a const wchar_t*.
TEST(RegexTest, CompileErrorsPropagateUnchanged) {
    struct Case {
        const wchar_t* pattern;
        const char* thrown;
    } cases[] = {
        {L"", "narrow: Regular expression syntax error: Expression expected."},
        {L"(a", "narrow: Regular expression syntax error: \")\" expected."},
        {L"a)", "wide: Regular expression syntax error: Found unnecessary tokens."},
        {L"(<#d a)b", "wide: Regular expression syntax error: \">\" expected."},
        {L"[a-cb]", "narrow: Regular expression syntax error: Illegal character set definition."},
        {L"a{2", "narrow: Regular expression syntax error: Illegal loop expression."},
        {L"(<&x>)",
         "narrow: Regular expression syntax error: Cannot find sub expression reference."},
        {L"(<#a>x(<&a>))(<&a>)",
         "narrow: Regular expression syntax error: Found reference loops ."},
    };
    for (const Case& c : cases) {
        for (bool preferPure : {true, false}) {
            SCOPED_TRACE(c.pattern);
            EXPECT_EQ(ThrownBy([&] { Regex regex(c.pattern, preferPure); }), c.thrown);
        }
    }
    // The limits of compiling, from the parser and from building the automata.
    const std::wstring deep = std::wstring(1001, L'(') + L"a" + std::wstring(1001, L')');
    // One level above the thousand brackets would be enough to matter for a recursive parser, so
    // pattern text nested 1001 deep must be refused with a message rather than accepted.
    EXPECT_EQ(ThrownBy([&] { Regex regex(deep); }),
              "narrow: Regular expression syntax error: Expression nested too deeply.");
    for (bool preferPure : {true, false}) {
        // The pattern is short, but unrolling its count would need two thousand million copies of
        // the body. It has to be refused with an error, with and without the table-driven matcher.
        EXPECT_EQ(ThrownBy([&] { Regex regex(L"(?a){2000000000}", preferPure); }),
                  "narrow: Regular expression syntax error: Expression too complex.");
    }
}

TEST(RegexTest, BuilderTreesCompileAndMatch) {
    // One node object is used as both operands of the first case, so its expression appears twice
    // in the same tree. Compiling must treat the two places as separate digits.
    RegexNode digit = r_d();
    RegexNode digits = digit.Some();
    struct Case {
        const char* name;
        RegexNode node;
        const wchar_t* text;
        const char* search;
    } cases[] = {
        {"shared operand", digit + digit, L"12345", "[12@0] [34@2]"},
        {"sequence", r_l() + digits, L"a1 b22 3", "[a1@0] [b22@3]"},
        {"alternation", rC(L'a', 0) | rC(L'b', 0).Some(), L"abbc", "[a@0] [bb@1]"},
        {"union", r_d() + r_d() % rC(L'x', 0), L"12x9", "[12@0]"},
        {"complement", (!r_w()).Some(), L"ab, cd!", "[, @2] [!@6]"},
        {"bounded loop", r_d().Loop(2, 3), L"1 1234", "[123@2]"},
        {"anchors", rBegin() + digits + rEnd(), L"123", "[123@0]"},
        {"positive look-ahead", digits + +rC(L'%', 0), L"12 34%", "[34@3]"},
        {"negative look-ahead", digits + -rC(L'%', 0), L"12%", "[1@0]"},
        {"back-reference", rCapture(L"x", r_l()) + rMatch(L"x"), L"xbaa", "[aa@2]"},
        {"any character", rC(L'<', 0) + rAnyChar() + rC(L'>', 0), L"<<>", "[<<>@0]"},
    };
    // In "union", `%` binds tighter than `+`, so the tree is a digit followed by a digit or x.
    // "12" is taken first, and the remaining "x9" holds no such pair. In "bounded loop" the lone
    // "1" is too short, and "1234" gives up its first three digits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SearchOf(Regex(c.node.expression), c.text), c.search);
    }
}

TEST(RegexTest, BuilderCapturesAreReported) {
    // An empty name makes an unnamed capture, so the digits are reported in Captures() while the
    // letters are filed under "key".
    RegexNode pair = rCapture(L"key", r_l().Some()) + rC(L'=', 0) + rCapture(L"", r_d().Some());
    Regex regex(pair.expression);
    EXPECT_FALSE(regex.IsPureMatch());
    EXPECT_TRUE(regex.IsPureTest());
    RegexMatch::Ref match = regex.Match(L"  ab=12");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->Groups()[L"key"][0], RegexString(L"  ab=12", 2, 2));
    ASSERT_EQ(match->Captures().size(), 1);
    EXPECT_EQ(match->Captures()[0].Value(), L"12");
}

TEST(RegexTest, CompilingATreeLeavesItUnchanged) {
    // The node is used twice in the tree, so a compile that rewrote the set in place would both
    // change the caller's object and work on an already altered set the second time.
    RegexNode notDigit = !(r_d() % rC(L'a', L'f'));
    RegexNode tree = notDigit + notDigit;
    Regex regex(tree.expression);
    // Two characters in a row must lie outside 0-9 and a-f. "zz" does, while "q" is followed by a
    // digit and cannot form a pair.
    EXPECT_EQ(SearchOf(regex, L"0zzq1"), "[zz@1]");
    // The union and its complement are held in one set expression with two ranges and a flag. The
    // checks below read it after compiling, so a normalised or inverted copy written back would
    // show up.
    auto* set = dynamic_cast<regex_internal::CharSetExpression*>(notDigit.expression.Obj());
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->reverse);
    ASSERT_EQ(set->ranges.size(), 2);
    EXPECT_EQ(set->ranges[0].begin, L'0');
    EXPECT_EQ(set->ranges[1].end, L'f');
    // The same tree compiles again with the same result.
    EXPECT_EQ(SearchOf(Regex(tree.expression, false), L"0zzq1"), "[zz@1]");
}

TEST(RegexTest, DeepBuilderTreesCompile) {
    // Trees as deep as they are long: a right-nested chain, and captures inside captures.
    RegexNode chain = rC(L'a');
    // Each step puts the old chain on the right, so the depth grows with the length, to 5001
    // characters in all. This is far deeper than the bracket nesting that is refused in pattern
    // text.
    for (int i = 0; i < 5000; i++)
        chain = rC(L'a') + chain;
    RegexNode nested = rC(L'b');
    for (int i = 0; i < 1000; i++)
        nested = rCapture(L"", nested);
    for (bool preferPure : {true, false}) {
        // The text is one character longer than the chain, so a length of 5001 shows that the
        // match ends with the tree and not with the text.
        RegexMatch::Ref match = Regex(chain.expression, preferPure).Match(std::wstring(5002, L'a'));
        ASSERT_TRUE(match);
        EXPECT_EQ(match->Result().Length(), 5001);
        match = Regex(nested.expression, preferPure).Match(L"ab");
        ASSERT_TRUE(match);
        // All thousand captures enclose the same "b", and each is reported separately. The
        // captures also make the backtracker do the matching for both values of preferPure.
        EXPECT_EQ(match->Captures().size(), 1000);
    }
}

TEST(RegexTest, SharedBuilderSubtreesCostTheirNodesNotTheirPaths) {
    // Doubling makes 2^n paths through n + 1 nodes.
    RegexNode doubled = rC(L'a');
    // Each round adds one node whose two operands are the same subtree. After ten rounds the tree
    // stands for 2^10 = 1024 characters.
    for (int i = 0; i < 10; i++)
        doubled = doubled + doubled;
    for (bool preferPure : {true, false}) {
        RegexMatch::Ref match =
            Regex(doubled.expression, preferPure).Match(std::wstring(1030, L'a'));
        ASSERT_TRUE(match);
        EXPECT_EQ(match->Result().Length(), 1024);
    }
    // Thirty more rounds take it to 2^40 characters in a tree of 41 nodes. Building it is cheap,
    // but expanding it is impossible, so compiling must give up with an error instead of running
    // out of memory.
    for (int i = 10; i < 40; i++)
        doubled = doubled + doubled;
    for (bool preferPure : {true, false}) {
        EXPECT_EQ(ThrownBy([&] { Regex regex(doubled.expression, preferPure); }),
                  "narrow: Regular expression syntax error: Expression too complex.");
    }
}

TEST(RegexTest, BuilderTreesThatCannotBeCompiledThrow) {
    const char* missingName =
        "narrow: Regular expression syntax error: Cannot find sub expression reference.";
    const char* missingNode = "narrow: Regular expression syntax error: Expression expected.";
    // The braces matter: with round brackets this line would declare a function. The node wraps a
    // null expression, which the cases below place at different spots in a tree.
    RegexNode nothing{regex_internal::Expression::Ref()};
    // The nodes are built here, outside ThrownBy, so building with a null operand or an undefined
    // name must not throw. The error belongs to the Regex constructor.
    struct Case {
        const char* name;
        RegexNode node;
        const char* thrown;
    } cases[] = {
        {"reference", rUsing(L"d"), missingName},
        {"nested reference", r_d() + rUsing(L"d").Some(), missingName},
        {"empty tree", nothing, missingNode},
        {"empty operand", r_d() + nothing, missingNode},
        {"empty loop body", nothing.Some() | r_d(), missingNode},
        {"empty capture body", rCapture(L"x", nothing), missingNode},
        {"empty look-ahead body", r_d() + -nothing, missingNode},
    };
    for (const Case& c : cases) {
        for (bool preferPure : {true, false}) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(ThrownBy([&] { Regex regex(c.node.expression, preferPure); }), c.thrown);
        }
    }
}

TEST(RegexConcurrencyTest, OneRegexServesManyThreadsAtOnce) {
    // Both matchers: Match runs the backtracker (with its capture names), Test the table.
    const Regex regex(L"(<key>\\l+)=(<value>\\d+)");
    ASSERT_FALSE(regex.IsPureMatch());
    ASSERT_TRUE(regex.IsPureTest());
    // Threads count their failures instead of asserting, and the total is checked once they have
    // finished. The counter is atomic because several may raise it at the same time.
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        // t is copied because the loop goes on changing it while the thread runs. The Regex and
        // the counter are shared by reference and outlive the joins below.
        threads.emplace_back([&regex, &failures, t] {
            // Each thread has its own number, so a result leaking from another thread would show
            // as a wrong value. For t = 3 the text is "-- k3 id=21": "k3" is not followed by "=",
            // so value must be "21".
            const std::wstring text =
                L"-- k" + std::to_wstring(t) + L" id=" + std::to_wstring(t * 7);
            for (int i = 0; i < 10000; i++) {
                RegexMatch::Ref match = regex.Match(text);
                // The null check comes first, so the groups are read only from a match that
                // exists.
                if (!match || match->Groups()[L"value"][0].Value() != std::to_wstring(t * 7) ||
                    !regex.Test(text)) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(RegexConcurrencyTest, ThreadsThatFirstUseARegexTogetherAgree) {
    // The table-driven matcher of a pattern with captures, and the locator of a look-ahead, are
    // built by the first operation that needs them, whichever thread runs it.
    const wchar_t* const patterns[] = {L"(<key>\\l+)=(<value>\\d+)", L"\\l+(=\\()"};
    const std::wstring text = L"f(x) k=12, id=7 g (y)";
    for (const wchar_t* pattern : patterns) {
        SCOPED_TRACE(pattern);
        // Used by this thread alone to work out the expected answers, so its first use happens
        // without competition.
        const Regex alone(pattern);
        RegexMatch::List expected;
        alone.Search(text, expected);
        const bool expectedTest = alone.Test(text);
        const bool expectedHead = alone.TestHead(text);
        // A separate object that nothing has used yet. If the expected answers came from this one,
        // its delayed parts would already exist and the threads would have nothing to build
        // together.
        const Regex shared(pattern);
        std::atomic<int> failures(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; t++) {
            // Capturing by reference is possible because everything captured lives in this loop
            // body, and the threads are joined before it ends.
            threads.emplace_back([&] {
                RegexMatch::List found;
                shared.Search(text, found);
                // The sizes are compared first, and the loop stops as soon as `same` is false, so
                // expected[i] is never read beyond its end.
                bool same = found.size() == expected.size();
                for (nint i = 0; same && i < found.size(); i++)
                    same = found[i]->Result() == expected[i]->Result();
                if (!same || shared.Test(text) != expectedTest ||
                    shared.TestHead(text) != expectedHead ||
                    shared.IsPureTest() != alone.IsPureTest())
                    ++failures;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(failures.load(), 0);
        // An empty expected list would let the comparison pass without proving anything. The first
        // pattern finds "k=12" and "id=7", the second only "f", the one run of letters directly
        // followed by a bracket.
        EXPECT_GT(expected.size(), 0);
    }
}

}  // namespace
