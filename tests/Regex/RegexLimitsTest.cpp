// Bounds on the backtracking search of one matching call: a Regex built with RegexLimits throws
// the message of the bound a call goes over, from every matching operation, with nothing partial
// (a list passed in holds what it held before), and stays usable; without limits nothing
// changes. The program's operator new is the counting one of FailingHeap.h, for the memory that
// one walk's searches share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FailingHeap.h"
#include "nubo/Regex/Regex.h"

using namespace nubo;
using namespace nubo::regex;

namespace {

// A back-reference after a loop of two ways to read the same text: the `c` that every match needs
// is in the text, but not where a run of a can reach it, so the search tries every way to cut the
// run into pieces, exponentially many (for the 24 characters below some 10^5 paths from the
// first position: far over the bounds, yet quick to finish without them).
const wchar_t* const Costly = L"(<q>a|aa)+(<$q>)c";

std::wstring Hostile() {
    return std::wstring(24, L'a') + L" c";
}

std::string Render(const RegexMatch::List& matches) {
    std::string out;
    for (nint i = 0; i < matches.size(); i++)
        out += (matches[i]->Success() ? "[" : "") + std::to_string(matches[i]->Result().Start()) +
               "+" + std::to_string(matches[i]->Result().Length()) + " ";
    return out;
}

// Every matching operation over `text`, one by one, through `run(name, call)`.
template <typename Run>
void EachOperation(const Regex& regex, const std::wstring& text, RegexMatch::List& matches,
                   Run run) {
    run("MatchHead", [&] { regex.MatchHead(text); });
    run("Match", [&] { regex.Match(text); });
    run("TestHead", [&] { regex.TestHead(text); });
    run("Test", [&] { regex.Test(text); });
    run("Search", [&] { regex.Search(text, matches); });
    run("Split", [&] { regex.Split(text, true, matches); });
    run("Cut", [&] { regex.Cut(text, false, matches); });
    run("ForEachMatch", [&] { regex.ForEachMatch(text, [](const RegexMatchView&) {}); });
    run("ForEachPiece", [&] { regex.ForEachPiece(text, true, [](const RegexMatchView&) {}); });
}

TEST(RegexLimitsTest, EveryOperationThrowsTheBoundItGoesOverAndKeepsNothing) {
    struct Case {
        RegexLimits limits;
        const char* expected;
    } cases[] = {
        {{10000, 0}, RegexStepLimitExceeded},
        {{0, 4096}, RegexMemoryLimitExceeded},
    };
    for (const Case& c : cases) {
        Regex regex(Costly, true, c.limits);
        const std::wstring text = Hostile();
        RegexMatch::List matches;
        regex.Search(L"aac aaaac", matches);
        const std::string before = Render(matches);
        EachOperation(regex, text, matches, [&](const char* name, auto call) {
            SCOPED_TRACE(name);
            const char* thrown = nullptr;
            try {
                call();
            } catch (const char* message) {
                thrown = message;
            }
            EXPECT_EQ(thrown, c.expected);
            EXPECT_EQ(Render(matches), before);
        });
        // The same Regex answers a text within its bounds as one without bounds does.
        RegexMatch::List bounded, unbounded;
        regex.Cut(L"aac aaaac", false, bounded);
        Regex(Costly, true).Cut(L"aac aaaac", false, unbounded);
        EXPECT_EQ(Render(bounded), Render(unbounded));
    }
}

TEST(RegexLimitsTest, WithoutLimitsOrWithinThemNothingIsThrown) {
    for (RegexLimits limits : {RegexLimits{}, RegexLimits{1000000, 1 << 20}}) {
        Regex regex(Costly, true, limits);
        EXPECT_EQ(regex.Limits().maxSteps, limits.maxSteps);
        RegexMatch::List matches;
        regex.Search(L"aac x aaaac", matches);
        EXPECT_EQ(Render(matches), "[0+3 [6+5 ");
    }
}

// A compiled expression finds what cuts its searches short (the memo's states, the character
// every match needs) at its first search, and every search takes it: over a long run of a, where
// the first pattern is exponential without the memo and the second quadratic without the required
// x, a walk of the whole text stays within a bound linear in the text.
TEST(RegexLimitsTest, SearchesOfACompiledExpressionTakeTheMemoAndTheRequiredCharacter) {
    const std::wstring run(2000, L'a');
    const char* const names[] = {"(?a|aa)*c", "(?\\.*)x(<$0>)"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const Regex regex(std::wstring(name, name + std::strlen(name)), false,
                          RegexLimits{40 * run.size(), 0});
        ASSERT_FALSE(regex.IsPureTest());
        for (int call = 0; call < 2; call++) {
            RegexMatch::List matches;
            EXPECT_NO_THROW(regex.Search(run, matches));
            EXPECT_EQ(matches.size(), 0);
        }
    }
}

using failing_heap::AllocationsOf;

// The backtracking matcher's searches of one walk share their memory: after the first visit a walk
// of thousands of matches allocates no more than a few times, whatever the number of matches.
TEST(RegexLimitsTest, TheBacktrackingWalkReusesItsMemory) {
    std::wstring text;
    for (int i = 0; i < 2000; i++)
        text += L"key=12 x ";
    Regex regex(L"(<k>[a-z]+)=(<v>\\d+)(!\\d)");
    ASSERT_FALSE(regex.IsPureMatch());
    nint visits = 0;
    long atFirst = -1;
    long total = AllocationsOf([&] {
        regex.ForEachMatch(text, [&](const RegexMatchView& view) {
            if (visits++ == 0)
                atFirst = (1L << 40) - failing_heap::allocationsBeforeFailure.load();
            EXPECT_EQ(view.GroupCount(L"v"), 1);
        });
    });
    EXPECT_EQ(visits, 2000);
    EXPECT_LE(total - atFirst, 8);
}

// A Regex keeps the backtracking searches' memory from one call to the next: a second walk over a
// text the first one needed room for allocates nothing.
TEST(RegexLimitsTest, TheNextCallReusesTheLastCallsMemory) {
    std::wstring text;
    for (int i = 0; i < 500; i++)
        text += L"key=12 " + std::wstring(i % 7, L'x') + L" ";
    Regex regex(L"(?\\.)*(<k>[a-z]+)=(<v>\\d+)(!\\d)");
    ASSERT_FALSE(regex.IsPureMatch());
    nint first = 0;
    regex.ForEachMatch(text, [&](const RegexMatchView&) { first++; });
    nint second = 0;
    EXPECT_EQ(
        AllocationsOf([&] { regex.ForEachMatch(text, [&](const RegexMatchView&) { second++; }); }),
        0);
    EXPECT_EQ(second, first);
}

// What one call learnt of its text is not taken for the next call's: a buffer overwritten in
// place between two calls, at the same address, is a new text. The first call's memo knows the
// states that fail all along the run of a; the second text matches there.
TEST(RegexLimitsTest, ATextOverwrittenInPlaceIsSearchedAnew) {
    const Regex regex(L"^(?a|aa)*c", false);
    std::wstring text = std::wstring(3000, L'a') + L"!c";
    const wchar_t* address = text.c_str();
    EXPECT_FALSE(regex.Match(text));
    text[3000] = L'a';
    ASSERT_EQ(text.c_str(), address);
    RegexMatch::Ref match = regex.Match(text);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->Result().Length(), 3002);
}

}  // namespace
