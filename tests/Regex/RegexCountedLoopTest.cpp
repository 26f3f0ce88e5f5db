// Bounded loops in a compiled expression, whose optional copies share one exit: every walk gives
// what the copies written out one by one give, and the backtracking search's steps grow with the
// bound, not with its square. The model (GenerateEpsilonNfa) keeps the documented shape, in
// which each copy is skippable by itself.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "CountedLoopCases.h"
#include "MatcherPipeline.h"
#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"

using namespace nubo;
using namespace nubo::regex;
using nubo::regex_test::Show;

namespace {

// Each piece of a walk with all it holds: value and start, success, every unnamed capture and
// every occurrence of every named group.
std::string Describe(const RegexMatch::List& pieces) {
    auto piece = [](const RegexString& r) {
        return Show(r.Value()) + "@" + std::to_string(r.Start());
    };
    std::string out;
    for (nint m = 0; m < pieces.size(); m++) {
        const RegexMatch& match = *pieces[m].Obj();
        out += (match.Success() ? "[" : "(") + piece(match.Result());
        for (nint i = 0; i < match.Captures().size(); i++)
            out += " c:" + piece(match.Captures()[i]);
        const RegexMatch::CaptureGroup& groups = match.Groups();
        for (nint k = 0; k < groups.keys().size(); k++) {
            out += " " + Show(groups.keys()[k]) + ":";
            for (nint i = 0; i < groups.getbyindex(k).size(); i++)
                out += piece(groups.getbyindex(k)[i]) + ";";
        }
        out += match.Success() ? "] " : ") ";
    }
    return out;
}

// The fewest steps with which `pattern` still finishes a Search over `text`.
nuint64_t LeastSteps(const std::wstring& pattern, const std::wstring& text) {
    auto finishes = [&](nuint64_t steps) {
        RegexLimits limits;
        limits.maxSteps = steps;
        Regex regex(pattern, false, limits);
        RegexMatch::List matches;
        try {
            regex.Search(text, matches);
            return true;
        } catch (const char*) {
            return false;
        }
    };
    nuint64_t high = 1;
    while (!finishes(high))
        high *= 2;
    nuint64_t low = high / 2;
    while (high - low > 1) {
        const nuint64_t middle = low + (high - low) / 2;
        (finishes(middle) ? high : low) = middle;
    }
    return high;
}

}  // namespace

// `x{1,4}` finds what `xx?x?x?` finds, and `x{1,4}?` what `xx??x??x??` finds, through Search and
// Cut, start, length and every capture, whatever the body: alternatives, captures, a body that
// may match nothing, a back-reference to it; on both matchers' paths (`preferPure` true and
// false).
TEST(RegexCountedLoopTest, WalksGiveWhatTheCopiesWrittenOutGive) {
    std::mt19937 random(20270102);
    for (const regex_test::CountedLoopCase& c : regex_test::CountedLoopCases()) {
        for (bool lazy : {false, true}) {
            const std::wstring written = c.WrittenOut(lazy);
            const std::wstring counted = c.Counted(lazy);
            for (bool preferPure : {false, true}) {
                SCOPED_TRACE("pattern " + Show(counted) + (preferPure ? " pure" : " rich"));
                Regex loop(counted, preferPure);
                Regex copies(written, preferPure);
                for (int t = 0; t < 60; t++) {
                    std::wstring text;
                    for (int i = std::uniform_int_distribution<int>(0, 16)(random); i > 0; i--)
                        text += static_cast<wchar_t>(
                            L'a' + std::uniform_int_distribution<int>(0, 2)(random));
                    SCOPED_TRACE("text " + Show(text));
                    RegexMatch::List got, want;
                    loop.Search(text, got);
                    copies.Search(text, want);
                    ASSERT_EQ(Describe(got), Describe(want));
                    got.clear();
                    want.clear();
                    loop.Cut(text, true, got);
                    copies.Cut(text, true, want);
                    ASSERT_EQ(Describe(got), Describe(want));
                }
            }
        }
    }
}

// Doubling the bound of a greedy counted loop at most doubles the steps of a search, where
// leaving copies out in every way would take the square: the match at the first position, and a
// quoted run that never closes.
TEST(RegexCountedLoopTest, StepsGrowWithTheBoundNotItsSquare) {
    const std::wstring text = L"xab" + std::wstring(300, L'y');
    const std::wstring quoted = L"it's a " + std::wstring(300, L'z');
    nuint64_t previous = 0, previousQuoted = 0;
    for (int bound : {16, 32, 64, 128}) {
        SCOPED_TRACE(bound);
        const std::wstring count = L"{0," + std::to_wstring(bound) + L"}";
        const nuint64_t steps = LeastSteps(L"(?\\." + count + L")ab", text);
        const nuint64_t quotedSteps = LeastSteps(L"(<q>[\"'])\\." + count + L"(<$q>)", quoted);
        if (previous != 0) {
            EXPECT_LE(steps, 2 * previous + 16);
            EXPECT_LE(quotedSteps, 2 * previousQuoted + 16);
        }
        previous = steps;
        previousQuoted = quotedSteps;
    }
}

// The model keeps one skip per optional copy: `a{0,3}` is three copies chained, each with its own
// way round, and nothing more.
TEST(RegexCountedLoopTest, TheModelKeepsOneSkipPerCopy) {
    using namespace nubo::regex_internal;
    Expression::Ref tree = ParseRegexExpression(L"a{0,3}")->Merge();
    CharRange::List subsets;
    tree->NormalizeCharSet(subsets);
    Automaton::Ref enfa = tree->GenerateEpsilonNfa();
    nint nops = 0;
    for (nint t = 0; t < enfa->transitions.size(); t++)
        nops += enfa->transitions[t]->type == Transition::Nop;
    EXPECT_EQ(nops, 3);
    // Three copies of two states each, their starts and ends, no shared exit.
    EXPECT_EQ(enfa->states.size(), 3 * 2 + 3 * 2);
}
