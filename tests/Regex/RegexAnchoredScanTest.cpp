// Patterns anchored by ^ and $ scan on table-driven machinery (only the first character for ^,
// the leftmost position whose rest of the text the pattern takes for $), yet answer exactly as
// the backtracking matcher alone does: the same compiled with preferPure false, which builds no
// locator, is the reference, on random anchored patterns and random texts.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MatcherPipeline.h"
#include "RandomPatternGrammar.h"
#include "nubo/Regex/Regex.h"

using namespace nubo;
using namespace nubo::regex;

namespace {

// Random bodies over a, b and 1 from sets, loops greedy and lazy, groups, and unnamed and named
// captures, wrapped in anchors as the scan shortcuts expect them and as they do not.
class AnchoredPatternMaker : public regex_test::RandomPatternGrammar {
public:
    explicit AnchoredPatternMaker(unsigned seed) : RandomPatternGrammar(seed, 3) {}

    // At most one level of groups: nested loops over bodies that match the empty text cost the
    // backtracking matcher exponential time, which is not what this test is about.
    std::wstring Make() {
        const std::wstring body = Alternation(Pick(2));
        switch (Pick(8)) {
            case 0:
            case 1:
                return L"^" + body;
            case 2:
            case 3:
                return body + L"$";
            case 4:
                return L"^" + body + L"$";
            case 5:
                return L"^(" + body + L")$";
            case 6:
                return body + L"|^b";  // an anchor inside an alternative: no shortcut
            default:
                return L"(" + body + L")$b?";  // $ not last: no shortcut
        }
    }

    std::wstring Text() {
        static const wchar_t letters[] = L"ab1 ";
        std::wstring text(Pick(12), L' ');
        for (wchar_t& c : text)
            c = letters[Pick(4)];
        return text;
    }

private:
    std::wstring Unit(int depth) override {
        static const wchar_t* const atoms[] = {L"a", L"b", L"1", L"[ab]", L"\\w", L"[^1]"};
        static const wchar_t* const loops[] = {L"", L"", L"*", L"+", L"?", L"{0,2}", L"*?"};
        std::wstring unit = atoms[Pick(6)];
        if (depth > 0) {
            switch (Pick(5)) {
                case 0:
                    unit = L"(" + Alternation(depth - 1) + L")";
                    break;
                case 1:
                    unit = L"(?" + Alternation(depth - 1) + L")";
                    break;
                case 2:
                    unit = L"(<n>" + Alternation(depth - 1) + L")";
                    break;
            }
        }
        return unit + loops[Pick(7)];
    }
};

// Everything a Regex answers about a text: the first match, the tests and the three walks, with
// every capture and group.
std::string Answers(const Regex& regex, const std::wstring& text) {
    auto describe = [](const RegexMatch& match) {
        std::string out = (match.Success() ? "[" : "") + std::to_string(match.Result().Start()) +
                          "+" + std::to_string(match.Result().Length());
        for (nint i = 0; i < match.Captures().size(); i++)
            out += " c" + std::to_string(match.Captures()[i].Start()) + "+" +
                   std::to_string(match.Captures()[i].Length());
        const RegexMatch::CaptureGroup& groups = match.Groups();
        for (nint k = 0; k < groups.keys().size(); k++) {
            for (nint i = 0; i < groups.getbyindex(k).size(); i++)
                out += " g" + std::to_string(groups.getbyindex(k)[i].Start()) + "+" +
                       std::to_string(groups.getbyindex(k)[i].Length());
        }
        return out + ";";
    };
    auto describeAll = [&](const RegexMatch::List& matches) {
        std::string out;
        for (nint i = 0; i < matches.size(); i++)
            out += describe(*matches[i].Obj());
        return out;
    };
    std::string out;
    RegexMatch::Ref first = regex.Match(text);
    out += "match " + (first ? describe(*first.Obj()) : std::string("-"));
    out += regex.Test(text) ? " test" : " no";
    RegexMatch::List search, split, cut;
    regex.Search(text, search);
    regex.Split(text, true, split);
    regex.Cut(text, false, cut);
    out += " search " + describeAll(search) + " split " + describeAll(split) + " cut " +
           describeAll(cut);
    nint visits = regex.ForEachMatch(text, [](const RegexMatchView&) {});
    out += " visits " + std::to_string(visits);
    return out;
}

TEST(RegexAnchoredScanTest, AnchoredScansAnswerAsTheBacktrackingMatcherAlone) {
    AnchoredPatternMaker maker(20270102);
    for (int p = 0; p < 250; p++) {
        const std::wstring pattern = maker.Make();
        Regex located(pattern, true);
        Regex plain(pattern, false);
        ASSERT_FALSE(located.IsPureMatch());
        for (int t = 0; t < 20; t++) {
            const std::wstring text = maker.Text();
            ASSERT_EQ(Answers(located, text), Answers(plain, text))
                << "pattern " << regex_test::Show(pattern) << " text '" << regex_test::Show(text)
                << "'";
        }
    }
}

TEST(RegexAnchoredScanTest, TheFirstPathDecidesWhereTheLongestWouldDiffer) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        const char* search;  // start+length of each match
    } cases[] = {
        {L"^(a|ab)", L"ab", "0+1"},     // the first alternative, not the longer one
        {L"^(?a|ab)", L"abab", "0+1"},  // with the capture reported
        {L"^a*?", L"aa", "0+0"},        // lazy: the empty match
        {L"(a|ab)$", L"xab", "1+2"},    // at the end the length is fixed
        {L"a*$", L"baa", "1+2"},
        {L"a*$", L"bbb", ""},  // the empty match at the end is never tried
        {L"^$", L"", ""},
        {L"^a+$", L"aaa", "0+3"},
        {L"^a+$", L"aab", ""},
        {L"\U0001F600+$", L"a\U0001F600\U0001F600", "1+2"},  // codes beyond the class table
        {L"^[a\U0001F600]+$", L"a\U0001F600", "0+2"},
    };
    for (const Case& c : cases) {
        for (bool preferPure : {true, false}) {
            SCOPED_TRACE(regex_test::Show(c.pattern) + " on " + regex_test::Show(c.text));
            Regex regex(c.pattern, preferPure);
            std::string found;
            regex.ForEachMatch(c.text, [&](const RegexMatchView& view) {
                found += (found.empty() ? "" : " ") + std::to_string(view.Start()) + "+" +
                         std::to_string(view.Length());
            });
            EXPECT_EQ(found, c.search);
        }
    }
}

// A NUL ends the text for $ as for the backtracking matcher; the pieces still reach the end of
// the string.
TEST(RegexAnchoredScanTest, ANulCharacterIsTheEndOfTheText) {
    std::wstring text = L"ab";
    text += L'\0';
    text += L"b";
    for (const wchar_t* pattern : {L"b$", L"(?[ab]+)$", L"^[ab]+$", L"^a"}) {
        SCOPED_TRACE(regex_test::Show(pattern));
        EXPECT_EQ(Answers(Regex(pattern, true), text), Answers(Regex(pattern, false), text));
    }
    EXPECT_EQ(Regex(L"b$").Match(text)->Result().Start(), 1);
}

// The anchor plan is built by the first scan, whichever thread runs it.
TEST(RegexAnchoredScanTest, ThreadsThatFirstScanTogetherAgree) {
    const std::wstring text = L"ab ab1 b1";
    for (const wchar_t* pattern : {L"^(?[ab]+) ", L"(<n>\\w+)$", L"[ab1 ]+$"}) {
        SCOPED_TRACE(regex_test::Show(pattern));
        const std::string expected = Answers(Regex(pattern, false), text);
        const Regex shared(pattern);
        std::atomic<int> failures(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; t++)
            threads.emplace_back([&] { failures += Answers(shared, text) != expected; });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(failures.load(), 0);
    }
}

}  // namespace
