// The backtracking matcher's bounded searches: a search context (RichSearch) stops a search at
// its step bound or its memory bound, or when the heap runs out, and then reports why, leaves no
// captures and nothing allocated, and the matcher goes on serving. Without a context, searches
// are unbounded and an allocation failure reaches the caller as std::bad_alloc. The program's
// operator new is the failing one of FailingHeap.h.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CountedLoopCases.h"
#include "FailingHeap.h"
#include "MatcherPipeline.h"
#include "RandomPatternGrammar.h"
#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/RegexRich.h"
#include "nubo/Regex/internal/RegexCompactAutomaton.h"
#include "nubo/Regex/internal/RegexRichTable.h"

using failing_heap::allocationsBeforeFailure;
using failing_heap::liveAllocations;

using namespace nubo;
using namespace nubo::regex_internal;

namespace {

RichLimits Steps(nuint64_t steps) {
    RichLimits limits;
    limits.maxSteps = steps;
    return limits;
}

RichLimits Bytes(nuint64_t bytes) {
    RichLimits limits;
    limits.maxMemory = bytes;
    return limits;
}

void ExpectSameMatch(const RichResult& got, const RichResult& want) {
    EXPECT_EQ(got.start, want.start);
    EXPECT_EQ(got.length, want.length);
    ASSERT_EQ(got.captures.size(), want.captures.size());
    for (nint i = 0; i < want.captures.size(); i++)
        EXPECT_EQ(got.captures[i], want.captures[i]);
}

// A back-reference keeps the search exponential: only the bound stops it.
TEST(RichBoundsTest, BackReferenceSearchStopsAtTheStepBound) {
    auto rich = regex_test::CompileRich(L"((?a)|aa)*(<$1>)b");
    const std::wstring text = std::wstring(40, L'a') + L"cb";  // a b, but too late
    RichSearch search(Steps(100000));
    RichResult result;
    result.captures.add(CaptureRecord{1, 2, 3});
    EXPECT_FALSE(rich->Match(text.c_str(), text.c_str(), result, search));
    EXPECT_EQ(search.GetOutcome(), RichSearch::StepLimit);
    EXPECT_EQ(result.captures.size(), 0);

    // The same context serves the next call, and a short text is within the bound.
    const std::wstring found = L"aaab";
    EXPECT_TRUE(rich->Match(found.c_str(), found.c_str(), result, search));
    EXPECT_EQ(search.GetOutcome(), RichSearch::Finished);
}

// The bound is exact: the least bound that lets a search finish gives the unbounded result, and
// one step less stops it.
TEST(RichBoundsTest, StepBoundIsExact) {
    auto rich = regex_test::CompileRich(L"((?a)|aa)*(<$1>)b");
    const std::wstring text = std::wstring(12, L'a') + L"b";
    RichResult want;
    ASSERT_TRUE(rich->Match(text.c_str(), text.c_str(), want));
    nuint64_t least = 1;
    for (;; least++) {
        RichSearch search(Steps(least));
        RichResult result;
        if (rich->Match(text.c_str(), text.c_str(), result, search)) {
            ExpectSameMatch(result, want);
            break;
        }
        ASSERT_EQ(search.GetOutcome(), RichSearch::StepLimit);
        ASSERT_LT(least, 1000000u);
    }
    RichSearch search(Steps(least - 1));
    RichResult result;
    EXPECT_FALSE(rich->Match(text.c_str(), text.c_str(), result, search));
    EXPECT_EQ(search.GetOutcome(), RichSearch::StepLimit);
}

// The least step bound that lets a search of `text` finish; the search with one step less
// stops at the bound.
nuint64_t LeastSteps(RichInterpretor& rich, const std::wstring& text) {
    auto finishes = [&](nuint64_t steps) {
        RichSearch search(Steps(steps));
        RichResult result;
        rich.Match(text.c_str(), text.c_str(), result, search);
        return search.GetOutcome() == RichSearch::Finished;
    };
    nuint64_t low = 0, high = 1;  // low stops (0 only stands for "none tried")
    while (!finishes(high)) {
        low = high;
        high *= 2;
    }
    while (high - low > 1) {
        const nuint64_t middle = low + (high - low) / 2;
        (finishes(middle) ? high : low) = middle;
    }
    return high;
}

// A greedy loop that gives back a long stretch of characters at which its way out fails by
// the character alone counts one step per character given back, as it does one at a time:
// each more character before the way out's first character costs the same, wherever the
// stretch ends against the blocks the stretch is searched in, and a bound that falls inside the
// stretch stops the search there.
TEST(RichBoundsTest, StepsOfALoopGivingBackAStretchAreCountedPerCharacter) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* head;  // the way out's text, then the loop's stretch follows
    } cases[] = {
        {L"^\\.*XYZZY", L"XYZZ"},
        {L"^\\.*[XW]Y", L"WYW"},
        {L"^\\.*(?X)Y$", L"XY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << regex_test::Show(c.pattern));
        auto rich = regex_test::CompileRich(c.pattern);
        nuint64_t previous = 0, each = 0;
        for (size_t length = 60; length <= 140; length++) {
            const std::wstring text = c.head + std::wstring(length, L'a');
            const nuint64_t least = LeastSteps(*rich, text);
            if (previous != 0) {
                if (each == 0)
                    each = least - previous;
                EXPECT_EQ(least - previous, each) << "length " << length;
            }
            previous = least;
        }
        EXPECT_GE(each, 2u);  // a step forward and a step back per character at least
    }
}

// The same matcher with its loop runs followed and given back a step at a time, or its steps
// without a choice taken by the general step (`plain` false), and its memo set up after
// `memoAfter` steps.
struct StretchRich : RichInterpretor {
    StretchRich(Automaton::Ref dfa, bool stretch, nint memoAfter, bool plain = true)
        : RichInterpretor(dfa) {
        stretches = stretch;
        plainSteps = plain;
        memoAfterSteps = memoAfter;
    }
};

// What a walk over a text found, match after match, through one search context.
struct WalkSeen {
    bool finished = false;
    std::vector<std::vector<nint>> matches;  // start, length, then each capture's three numbers

    bool operator==(const WalkSeen& other) const {
        return finished == other.finished && matches == other.matches;
    }
};

// `knownEnd`: each scan is told where the text's buffer ends, as the walks of Regex tell it.
WalkSeen Walk(RichInterpretor& rich, const std::wstring& text, nuint64_t steps,
              bool knownEnd = false) {
    WalkSeen seen;
    RichSearch search(Steps(steps));
    const wchar_t* begin = text.c_str();
    const wchar_t* input = begin;
    const wchar_t* end = knownEnd ? begin + text.size() : nullptr;
    RichResult result;
    while (*input != 0 && rich.Match(input, begin, end, result, search)) {
        std::vector<nint> match{result.start, result.length};
        for (nint i = 0; i < result.captures.size(); i++) {
            const CaptureRecord& record = result.captures[i];
            match.insert(match.end(), {record.capture, record.start, record.length});
        }
        seen.matches.push_back(match);
        input = begin + result.start + (result.length > 0 ? result.length : 1);
    }
    seen.finished = search.GetOutcome() == RichSearch::Finished;
    return seen;
}

// The least step bound with which the walk finishes, and what it found.
nuint64_t LeastWalkSteps(RichInterpretor& rich, const std::wstring& text, WalkSeen& seen,
                         bool knownEnd = false) {
    nuint64_t low = 0, high = 1;
    while (!(seen = Walk(rich, text, high, knownEnd)).finished) {
        low = high;
        high *= 2;
    }
    while (high - low > 1) {
        const nuint64_t middle = low + (high - low) / 2;
        const WalkSeen tried = Walk(rich, text, middle, knownEnd);
        if (tried.finished) {
            high = middle;
            seen = tried;
        } else {
            low = middle;
        }
    }
    return high;
}

// A loop run followed and given back a stretch at a time (vector searches, a literal way out
// compared at once) finds what the one-by-one steps find and counts exactly their steps, with
// the memo from the first step and from its usual start, over long runs that cross the
// stretches' blocks and end against the step bound anywhere.
// `plain` false: the same for the steps without a choice, short and general.
void ExpectStretchesAsOneByOne(const std::wstring& pattern, const std::wstring& text,
                               bool knownEnd = false, bool plain = true) {
    SCOPED_TRACE("pattern " + regex_test::Show(pattern) + " text " +
                 regex_test::Show(text.substr(0, 40)) + "... (" + std::to_string(text.size()) +
                 ")");
    for (nint memoAfter : {0, 256}) {
        CharRange::List a, b;
        StretchRich stretched(regex_test::CompileDfa(pattern, RichEpsilonChecker, a), true,
                              memoAfter);
        StretchRich oneByOne(regex_test::CompileDfa(pattern, RichEpsilonChecker, b), !plain,
                             memoAfter, plain);
        WalkSeen got, want;
        EXPECT_EQ(LeastWalkSteps(stretched, text, got, knownEnd),
                  LeastWalkSteps(oneByOne, text, want))
            << "memo after " << memoAfter;
        EXPECT_TRUE(got == want) << "memo after " << memoAfter;
    }
}

std::wstring Repeat(const std::wstring& piece, size_t length) {
    std::wstring text;
    while (text.size() < length)
        text += piece;
    text.resize(length);
    return text;
}

TEST(RichBoundsTest, LoopStretchesCountTheStepsOfOneByOne) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* piece;  // repeated to make the run
        const wchar_t* tail;   // after the run
    } cases[] = {
        {L"^\\.*XYZZY", L"abcXYZZ", L""},
        {L"^\\.*XYZZY", L"abcXYZZ", L"XYZZYab"},
        {L"\\.*XYZZY", L"XYZZXYZ", L""},
        {L"^\\.*XX", L"XaXX", L"a"},
        {L"^\\.*XXY", L"XXXX", L"X"},
        {L"^[^\"]*\"x", L"ab\"c", L"\"x"},
        {L"[a-c]*abd", L"abcab", L"abd"},
        {L"^(?\\.*)XYZ(?\\.*)Q", L"XYZXY", L"Q"},
        {L"^(?\\.*XY)*Z", L"aXYXaY", L"XYZ"},
        {L"^(<x>[a-z]*)AB(<$x>)", L"abAB", L"AB"},
        {L"(\\d+9x)|\\.*9", L"1929a", L"9x"},
        {L"^\\.*?XYZ", L"abXY", L"XYZ"},
        {L"^\\.*$|\\.*XY", L"aXbY", L""},
        // The run from 0 meets the failures of the one from 40, past its first characters.
        {L"(?abcdefghijabcdefghijabcdefghijabcdefghij)?\\.*XY", L"abcdefghij", L"YX"},
    };
    for (const auto& c : cases) {
        for (size_t length : {0, 5, 40, 1100, 2100}) {
            ExpectStretchesAsOneByOne(c.pattern, Repeat(c.piece, length) + c.tail);
            if (HasFatalFailure())
                return;
        }
    }
}

// A lazy loop goes round a stretch at a time up to a character at which it may stop or its way
// out may pass (a Chars transition, the first character of what a back-reference reads, the
// text's end), measuring the text or reading up to its known end, with the steps and results of
// one by one: a quote closed late or never, a back-reference whose first character comes
// early but not the rest, an empty capture (the reference passes everywhere), more stop ranges
// than the kernel holds, a way out the step table cannot judge, an embedded NUL.
TEST(RichBoundsTest, LazyLoopStretchesCountTheStepsOfOneByOne) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* piece;  // repeated to make the run
        std::wstring tail;     // after the run
    } cases[] = {
        {L"(<q>[\"'])[^\n]*?(<$q>)", L"it's a \"word\" ", L"'\n"},
        {L"(<q>[\"'])[^\n]*?(<$q>)", L"abcdefg'", L"\n\"x\""},
        {L"\"[^\n]*?\"", L"ab\"cd ", L"\n"},
        {L"(<q>[ab]+)\\.*?(<$q>)c", L"xab a ba", L"abc"},
        {L"(<q>a*)[^x]*?(<$q>)y", L"bbbb", L"y"},
        {L"[^ace]*?[bdf]", L"xyzxyz", L"f"},
        {L"\\.*?$", L"abc", L""},
        {L"(\\.*?(<$1>))x", L"abab", L"x"},
        {L"(<q>[\"'])[^\n]*?(=(<$q>))", L"'ab\" ", L"'"},
        {L"'[^\n]*?'", L"'a", std::wstring(L"b\0'c'", 5)},
    };
    for (const auto& c : cases) {
        for (size_t length : {0, 3, 40, 300, 2100}) {
            const std::wstring text = Repeat(c.piece, length) + c.tail;
            for (bool knownEnd : {false, true}) {
                ExpectStretchesAsOneByOne(c.pattern, text, knownEnd);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// A greedy loop's run read up to the text's known end stops where the measured one does.
TEST(RichBoundsTest, GreedyLoopStretchesToTheKnownEndCountTheStepsOfOneByOne) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* piece;
        std::wstring tail;
    } cases[] = {
        {L"^\\.*XYZZY", L"abcXYZZ", L""},
        {L"[^\n]*x", L"ab\nab", std::wstring(L"a\0x", 3)},
        {L"(<q>[\"'])[^\n]*(<$q>)", L"it's \"a\" ", L"\n"},
    };
    for (const auto& c : cases) {
        for (size_t length : {0, 40, 2100})
            ExpectStretchesAsOneByOne(c.pattern, Repeat(c.piece, length) + c.tail, true);
    }
}

// The steps without a choice (a state with one transition that can pass: a capture opening or
// closing, a literal character, a back-reference, an anchor, a loop's skip), taken the short way
// and by the general step, find the same and count the same steps: chains of them, a chain that
// fails half way or runs into a state with a choice, a capture closing a look-ahead's body, a
// lazy loop that takes its way out, patterns with a state on a cycle and without.
TEST(RichBoundsTest, PlainStepsCountTheStepsOfTheGeneralStep) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* piece;  // repeated to make the text
        std::wstring tail;     // after it
    } cases[] = {
        {L"(<q>[\"'])[^\n]*?(<$q>)", L"it's a \"word\" 'x' ", L"'\n"},
        {L"(<q>a)bcdefghij(<$q>)", L"abcdefghija abcdefghi ", L"abcdefghija"},
        {L"^(<x>ab)(<y>c)(<$y>)(<$x>)$", L"abccab", L""},
        {L"((a)(b))c(<$2>)", L"abca abcb ", L"abc"},
        {L"(<x>\\d+)-(<$x>)", L"12-12 3-4 56-5 ", L"7-7"},
        {L"(=(<x>ab))a(<$x>)", L"aab abab ", L""},
        {L"(!(<x>b))\\w(<x>c)", L"abcbc ", L""},
        {L"(<x>\\.*?)z(<$x>)y", L"abzab", L"y"},
        {L"$|a(<x>b)c", L"abc ab", L""},
        {L"(?ab)*(<x>c)(<$x>)", L"ababcc abc", L"cc"},
        // A capture on a cycle that may consume nothing, and a loop around lazy loops whose
        // rounds may be empty: the cycle test ends them.
        {L"(<x>a*)*(<$x>)b", L"aab ab aaa", L"b"},
        {L"^b|(?(?[^c]*)?(?[bc]*?)*ca)*[bc]*?c", L"aacccabacbbac", L"cab"},
    };
    for (const auto& c : cases) {
        for (size_t length : {0, 7, 60}) {
            for (bool knownEnd : {false, true}) {
                ExpectStretchesAsOneByOne(c.pattern, Repeat(c.piece, length) + c.tail, knownEnd,
                                          false);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// Random patterns of loops over one character and literals, over texts of three letters.
class StretchMaker : public regex_test::RandomPatternGrammar {
public:
    explicit StretchMaker(unsigned seed) : RandomPatternGrammar(seed, 4) {}

    std::wstring Pattern() { return MaybeAnchored(); }
    std::wstring Text() { return Letters(400); }

private:
    std::wstring Unit(int depth) override {
        static const wchar_t* const atoms[] = {L"\\.*", L"[ab]*", L"a+",  L"[^c]*", L"b*",
                                               L"ab",   L"abc",   L"ca",  L"cab",   L"b",
                                               L"c",    L"$",     L"a?b", L"\\.+",  L"[bc]*?"};
        if (depth > 0 && Pick(3) == 0) {
            static const wchar_t* const groups[] = {L"(", L"(?"};
            static const wchar_t* const loops[] = {L"", L"*", L"?"};
            return groups[Pick(2)] + Alternation(depth - 1) + L")" + loops[Pick(3)];
        }
        return atoms[Pick(sizeof atoms / sizeof atoms[0])];
    }
};

// Calls check(pattern, text) for `patterns` patterns of `maker`, each with `texts` texts of it,
// until a check fails fatally.
template <class Maker, class Check>
void OnRandomCases(Maker& maker, int patterns, int texts, Check&& check) {
    for (int p = 0; p < patterns; p++) {
        const std::wstring pattern = maker.Pattern();
        for (int t = 0; t < texts; t++) {
            check(pattern, maker.Text());
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(RichBoundsTest, LoopStretchesCountTheStepsOfOneByOneOnRandomPatterns) {
    StretchMaker maker(20270102);
    OnRandomCases(maker, 60, 4, [&](const std::wstring& pattern, const std::wstring& text) {
        ExpectStretchesAsOneByOne(pattern, text);
    });
}

// The same matcher with the turns of its loops around captures of one character taken a turn
// at a step (`turn`) or by the general steps, and its memo set up after `memoAfter` steps.
struct TurnRich : RichInterpretor {
    TurnRich(Automaton::Ref dfa, bool turn, nint memoAfter) : RichInterpretor(dfa) {
        turns = turn;
        memoAfterSteps = memoAfter;
    }
    // Whether some state heads a loop whose turns are taken a turn at a step.
    bool HasTurns() const {
        for (nint s = 0; s < dfa->states.size(); s++) {
            if (table.Info(s).turn)
                return true;
        }
        return false;
    }
};

// Turns taken a turn at a step find what the general steps find, every occurrence of every
// capture included, and count exactly their steps, with the memo from the first step and from
// its usual start: the least step bound with which a walk finishes is the same, so that a bound
// that falls inside a run of turns stops both there. Returns whether the pattern has such turns.
bool ExpectTurnsAsGeneralSteps(const std::wstring& pattern, const std::wstring& text,
                               bool knownEnd = false) {
    SCOPED_TRACE("pattern " + regex_test::Show(pattern) + " text " +
                 regex_test::Show(text.substr(0, 40)) + "... (" + std::to_string(text.size()) +
                 ")");
    bool fused = false;
    for (nint memoAfter : {0, 256}) {
        CharRange::List a, b;
        TurnRich taken(regex_test::CompileDfa(pattern, RichEpsilonChecker, a), true, memoAfter);
        TurnRich general(regex_test::CompileDfa(pattern, RichEpsilonChecker, b), false, memoAfter);
        fused = taken.HasTurns();
        WalkSeen got, want;
        if (!Walk(general, text, 2000000).finished)
            return fused;  // exponential: too long to compare step by step
        EXPECT_EQ(LeastWalkSteps(taken, text, got, knownEnd), LeastWalkSteps(general, text, want))
            << "memo after " << memoAfter;
        EXPECT_TRUE(got == want) << "memo after " << memoAfter;
    }
    return fused;
}

// Loops around captures of one character: greedy, one or more, lazy, over a set, named, nested,
// followed by the text's end, a literal, a back-reference to the capture (whose turns the
// general steps take) or to another one, inside look-aheads and alternatives, with texts that
// end inside the run or leave it early.
TEST(RichBoundsTest, TurnsCountTheStepsOfTheGeneralSteps) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* piece;  // repeated to make the text
        const wchar_t* tail;   // after it
        bool fused;            // whether some state heads such a loop, with turns taken a turn
                               // at a step (not those of a capture a back-reference reads)
    } cases[] = {
        {L"(?\\.)*$", L"a", L"", true},
        {L"(?\\.)+$", L"ab", L"c", true},
        {L"(?\\.)*?$", L"a", L"", true},
        {L"(?[a-c])*x", L"abcab", L"x", true},
        {L"(?[a-c])*x", L"abcab", L"dx", true},
        {L"(<n>\\.)*$", L"ab", L"", true},
        {L"(?(<n>\\.))*$", L"ab", L"", true},
        {L"(?(?(?(?[ab]))))*b", L"ab", L"c", true},
        {L"(?\\.)*ab", L"xyab", L"a", true},
        {L"(?\\.)*(<$0>)", L"abc", L"", false},
        {L"(<x>b)(?\\.)*(<$x>)c", L"abab", L"bc", true},
        {L"(?[^x])*?x", L"abc", L"x", true},
        {L"((?\\.)|b)*$", L"ab", L"", true},
        {L"^(?\\.)*(=b)\\.", L"ab", L"ba", true},
        {L"(=(?\\.)*$)a", L"ab", L"", true},
        {L"(!(?a)*b)\\.", L"aab", L"a", true},
        {L"((?a)*b)*c", L"aab", L"c", true},
        {L"(?\\.)*x|(?[ab])*$", L"abc", L"", true},
        {L"(?a|b)*c", L"ab", L"c", false},  // two ways round, no turn
        {L"(?\\.)*(?\\.)*$", L"ab", L"", true},
        {L"((?\\.)*)*$", L"ab", L"", true},
    };
    for (const auto& c : cases) {
        for (size_t length : {0, 5, 40, 700}) {
            for (bool knownEnd : {false, true}) {
                const bool fused = ExpectTurnsAsGeneralSteps(
                    c.pattern, Repeat(c.piece, length) + c.tail, knownEnd);
                EXPECT_EQ(fused, c.fused) << regex_test::Show(c.pattern);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// Random patterns around loops over captures of one character, over texts of three letters.
class TurnMaker : public StretchMaker {
public:
    explicit TurnMaker(unsigned seed) : StretchMaker(seed) {}

private:
    std::wstring Unit(int depth) override {
        static const wchar_t* const atoms[] = {L"(?\\.)*",    L"(?[ab])*", L"(?a)+", L"(<n>[^c])*?",
                                               L"(?(<n>b))*", L"(?\\.)*?", L"a",     L"b",
                                               L"c",          L"$",        L"\\.*",  L"(<$n>)",
                                               L"ab",         L"[bc]",     L"(?a)?", L"(?[ac])+?"};
        static const wchar_t* const loops[] = {L"", L"", L"", L"*", L"+", L"?"};
        return GroupOrAtom(depth, atoms, loops);
    }
};

TEST(RichBoundsTest, TurnsCountTheStepsOfTheGeneralStepsOnRandomPatterns) {
    TurnMaker maker(20270102);
    nint fused = 0;
    OnRandomCases(maker, 70, 2, [&](const std::wstring& pattern, const std::wstring& text) {
        fused += ExpectTurnsAsGeneralSteps(pattern, text) ? 1 : 0;
    });
    EXPECT_GT(fused, 35);  // the maker reaches the turns
}

// A memory bound stops a run of turns once its capture records outgrow it, leaving nothing
// behind; a bound with room for them lets the search keep every occurrence.
TEST(RichBoundsTest, MemoryBoundStopsARunOfTurns) {
    auto rich = regex_test::CompileRich(L"(?\\.)*$");
    const std::wstring text(20000, L'a');
    RichSearch tight(Bytes(64 * 1024));
    RichResult result;
    EXPECT_FALSE(rich->Match(text.c_str(), text.c_str(), result, tight));
    EXPECT_EQ(tight.GetOutcome(), RichSearch::MemoryLimit);
    EXPECT_EQ(result.captures.size(), 0);

    RichSearch roomy(Bytes(4 << 20));
    ASSERT_TRUE(rich->Match(text.c_str(), text.c_str(), result, roomy));
    EXPECT_EQ(result.length, 20000);
    ASSERT_EQ(result.captures.size(), 20000);
    for (nint i = 0; i < result.captures.size(); i++)
        ASSERT_EQ(result.captures[i], (CaptureRecord{-1, i, 1})) << i;
}

// The matcher of the DFA a compiled expression builds (the optional copies of a bounded greedy
// loop share one exit), with the copies followed and the points whose way on fails at once
// dropped without the general steps (`drop`) or by them, and its memo set up after `memoAfter`
// steps; `plain` false: its steps without a choice taken by the general step too.
struct ChainRich : RichInterpretor {
    ChainRich(Automaton::Ref dfa, const CompactAutomaton& compact, bool drop, nint memoAfter,
              bool plain)
        : RichInterpretor(dfa, compact) {
        chains = drop;
        memoAfterSteps = memoAfter;
        plainSteps = plain;
    }
};

// Null when the pattern does not compile.
std::unique_ptr<ChainRich> SharedExitsRich(const std::wstring& pattern, bool drop, nint memoAfter,
                                           bool plain = true) {
    CompactAutomaton dfa;
    try {
        Expression::Ref tree = ParseRegexExpression(pattern)->Merge();
        CharRange::List subsets;
        tree->NormalizeCharSet(subsets);
        ExpressionToCompactDfa(tree.Obj(), RichEpsilonChecker, dfa, nullptr, true, true);
    } catch (...) {
        return nullptr;
    }
    return std::unique_ptr<ChainRich>(new ChainRich(ToAutomaton(dfa), dfa, drop, memoAfter, plain));
}

// Following the copies and dropping a point whose way on fails at once finds what the general
// steps find and counts exactly their steps, with the memo from the first step and from its
// usual start.
// `plain` false: both with their steps without a choice taken by the general step, so that every
// state records its visits.
void ExpectDroppedPointsAsGeneralSteps(const std::wstring& pattern, const std::wstring& text,
                                       bool plain = true) {
    SCOPED_TRACE("pattern " + regex_test::Show(pattern) + " text " + regex_test::Show(text));
    for (nint memoAfter : {0, 256}) {
        std::unique_ptr<ChainRich> dropping = SharedExitsRich(pattern, true, memoAfter, plain);
        std::unique_ptr<ChainRich> general = SharedExitsRich(pattern, false, memoAfter, plain);
        if (!dropping)
            return;
        WalkSeen got, want;
        if (!Walk(*general, text, 200000).finished)
            return;  // exponential: too long to compare step by step
        EXPECT_EQ(LeastWalkSteps(*dropping, text, got), LeastWalkSteps(*general, text, want))
            << "memo after " << memoAfter;
        EXPECT_TRUE(got == want) << "memo after " << memoAfter;
    }
}

// Ways on that fail at once through states that consume nothing: the shared exit of a counted
// loop's copies, the End of the capture around it, a back-reference after it (which reads the
// capture being closed, or one closed before), look-aheads and anchors on the way, a loop over
// one state whose way out closes a capture, and ways that pass at the text's end. The walks stop
// at every step bound on the way, inside the runs of copies too, with the steps without a
// choice taken the short way and by the general step.
TEST(RichBoundsTest, DroppedPointsCountTheStepsOfTheGeneralSteps) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* piece;  // repeated to make the text
        const wchar_t* tail;
    } cases[] = {
        {L"(?\\.{0,28})ab", L"y", L""},
        {L"(?\\.{0,28})ab", L"yyyayyab", L"yab"},
        {L"(<q>[\"'])\\.{0,32}(<$q>)", L"it's \"a\" 'b ", L"'"},
        {L"(?\\.*)ab", L"xyab", L"a"},
        {L"((?\\.{0,6}))(<$0>)x", L"abab", L"x"},
        {L"(<n>a{0,5})(?b{2,6})(<$n>)c", L"aabbbaa", L"c"},
        {L"(?(?[ab]{0,4})c{0,3})$", L"abc", L""},
        {L"\\d+(!%)", L"1 23%", L""},
        {L"(?[a-c]{0,5})(=b)\\.", L"aacb", L""},
        {L"(?(?a{1,5})|b{0,4})(!c)", L"aaaac", L"b"},
        {L"^(?x{0,4})(?y{0,3})$", L"xxy", L""},
        {L"(?\\.{0,8}?)ab", L"yyab", L""},
        // A way on of higher priority than another that may pass.
        {L"(?\\.{1,6}c?{0,3}a?)(<$0>)", L"acbbba", L""},
        {L"c?{1,6}(<$n>){0,5}b{1,6}", L"bbbababcab", L""},
        // Copies that may match nothing: a copy comes back to a state at the same position.
        {L"(a{0,3}){2,7}(<$n;1>)+?[ab]{0,5}", L"c", L"bbaaabbaaaaacbca"},
        {L"c?{0,5}b+?", L"a", L"accccacc"},
        // Runs of copies over one character set, held by one backtracking point and given back
        // by a search backward for where the way on may pass: a loop before the copies comes
        // back to them at the same positions (the memo's marks tell), bounds from 0 and from
        // more, beyond the vector search's first characters, nested captures around the copies,
        // a back-reference, a look-ahead, anchors or a lazy loop on the way on.
        {L"[ab]*\\.{0,5}c", L"ab", L"c"},
        {L"(?[ab]*)(?\\.{3,9})c", L"aab", L"cab"},
        {L"[ab]*(?[^c]{0,40})c", L"abb", L"c"},
        {L"((?\\.{0,7}))ab", L"xyb", L"ab"},
        {L"(<q>[ab])\\.{0,9}(<$q>)c", L"abba", L"ac"},
        {L"(<q>[ab]*)\\.{0,6}(<$q>)", L"ab", L""},
        {L"\\.{0,9}(=ab)", L"aab", L"ab"},
        {L"(?\\.{0,9})(!a)b", L"ab", L"cb"},
        {L"(?[a-c]{0,12})$", L"abc", L""},
        {L"^[ab]{0,9}b", L"aab", L""},
        {L"(?\\.{0,6})[ab]*?c", L"abab", L"c"},
        {L"(?\\.{2,5}){1,3}c", L"aabb", L"c"},
        // Copies inside a look-ahead, and a capture around them that a back-reference reads.
        {L"(=(?\\.{0,8})b)\\.", L"aab", L"c"},
        {L"(!\\.{0,6}c)\\.", L"abcab", L""},
        {L"(<x>\\.{0,6})b(<$x>)", L"abab", L"b"},
        // Candidates for the way on far apart: the search backward looks past its first ones.
        {L"\\.{0,40}cd", L"abababababababababac", L"cd"},
        {L"(?[^d]{0,40})cd", L"abababababababababac", L"cd"},
        {L"[ab]*\\.{0,30}cd", L"abababababababababababc", L"cd"},
    };
    for (const auto& c : cases) {
        for (size_t length : {0, 1, 7, 40, 300}) {
            for (bool plain : {true, false})
                ExpectDroppedPointsAsGeneralSteps(c.pattern, Repeat(c.piece, length) + c.tail,
                                                  plain);
            if (HasFatalFailure())
                return;
        }
    }
}

// A DFA whose run of copies is also entered half way: `a` leads into the first of five copies
// of `[a-y]`, each of which may leave for the way on `cd`, `b` into the third, and, where
// `threeAhead`, any three characters into the third, tried first. A search from `b` enters the
// third copy where a search from `a` two characters before went through it and failed: it fails
// at once, known to the memo from the copies given back. A run of copies from `a` goes through
// the third copy where the way of three characters failed before it: it stops there.
Automaton::Ref RunEnteredHalfWay(bool threeAhead) {
    Automaton::Ref dfa = new Automaton();
    State* start = dfa->NewState();
    std::vector<State*> copies;
    for (int k = 0; k < 6; k++)
        copies.push_back(dfa->NewState());
    State* exit = dfa->NewState();
    State* final = dfa->NewState();
    final->finalstate = true;
    dfa->startState = start;
    State* ahead = start;
    for (int k = 0; k < 4 && threeAhead; k++) {
        State* next = k < 3 ? dfa->NewState() : copies[2];
        if (k == 0)
            dfa->NewNop(ahead, next);
        else
            dfa->NewChars(ahead, next, CharRange(L'a', L'y'));
        ahead = next;
    }
    dfa->NewChars(start, copies[0], CharRange(L'a', L'a'));
    dfa->NewChars(start, copies[2], CharRange(L'b', L'b'));
    for (int k = 0; k < 5; k++) {
        dfa->NewChars(copies[k], copies[k + 1], CharRange(L'a', L'y'));
        dfa->NewNop(copies[k], exit);
    }
    dfa->NewNop(copies[5], exit);
    State* last = dfa->NewState();
    dfa->NewChars(exit, last, CharRange(L'c', L'c'));
    dfa->NewChars(last, final, CharRange(L'd', L'd'));
    return dfa;
}

struct HandChainRich : RichInterpretor {
    HandChainRich(bool threeAhead, bool drop, nint memoAfter)
        : RichInterpretor(RunEnteredHalfWay(threeAhead)) {
        chains = drop;
        memoAfterSteps = memoAfter;
    }
};

TEST(RichBoundsTest, RunOfCopiesEnteredHalfWayLeavesTheMemoMarksOfTheGeneralSteps) {
    for (bool threeAhead : {false, true}) {
        for (const wchar_t* text : {L"axbyycyd", L"abbbbbycd", L"axbyycd"}) {
            for (nint memoAfter : {0, 256}) {
                HandChainRich dropping(threeAhead, true, memoAfter);
                HandChainRich general(threeAhead, false, memoAfter);
                WalkSeen got, want;
                EXPECT_EQ(LeastWalkSteps(dropping, text, got), LeastWalkSteps(general, text, want))
                    << regex_test::Show(text) << " memo after " << memoAfter << " three ahead "
                    << threeAhead;
                EXPECT_TRUE(got == want) << regex_test::Show(text);
            }
        }
    }
}

// Random patterns of counted loops, captures, back-references, anchors and look-aheads; with
// `longLoops`, of long counted loops over one character set, over longer texts.
class ChainMaker : public regex_test::RandomPatternGrammar {
public:
    explicit ChainMaker(unsigned seed, bool longLoops = false)
        : RandomPatternGrammar(seed, 3), longLoops(longLoops) {}

    std::wstring Pattern() { return ShortPattern(40); }
    std::wstring Text() { return Letters(longLoops ? 60 : 30); }

private:
    const bool longLoops;

    std::wstring Unit(int depth) override {
        static const wchar_t* const atoms[] = {L"a", L"b",  L"[ab]",   L"\\.",    L"^",
                                               L"$", L"c?", L"(<$n>)", L"(<$0>)", L"(<$n;1>)"};
        static const wchar_t* const loops[] = {L"",      L"",  L"{0,3}", L"{0,5}", L"{1,6}",
                                               L"{2,7}", L"*", L"?",     L"+?",    L"{0,4}?"};
        static const wchar_t* const longAtoms[] = {L"a",    L"b",      L"[ab]",   L"\\.", L"$",
                                                   L"[^a]", L"(<$n>)", L"(<$0>)", L"c?",  L"(=ab)"};
        static const wchar_t* const longBounds[] = {L"",       L"",       L"{0,20}", L"{3,26}",
                                                    L"{0,40}", L"{1,18}", L"*",      L"?"};
        if (longLoops)
            return GroupOrAtom(depth, longAtoms, longBounds);
        return GroupOrAtom(depth, atoms, loops);
    }
};

// And the counted loops that are held against their copies written out, over random texts.
TEST(RichBoundsTest, DroppedPointsCountTheStepsOfTheGeneralStepsOnRandomPatterns) {
    ChainMaker maker(20270103);
    for (const regex_test::CountedLoopCase& c : regex_test::CountedLoopCases()) {
        for (bool lazy : {false, true}) {
            for (int t = 0; t < 4; t++)
                ExpectDroppedPointsAsGeneralSteps(c.Counted(lazy), maker.Text());
        }
    }
    OnRandomCases(maker, 200, 2, [&](const std::wstring& pattern, const std::wstring& text) {
        ExpectDroppedPointsAsGeneralSteps(pattern, text);
    });
}

// And long counted loops over one character set, whose runs of copies are given back by the
// vector search, over longer texts.
TEST(RichBoundsTest, RunsOfCopiesCountTheStepsOfTheGeneralStepsOnRandomPatterns) {
    ChainMaker maker(20270104, true);
    OnRandomCases(maker, 25, 2, [&](const std::wstring& pattern, const std::wstring& text) {
        ExpectDroppedPointsAsGeneralSteps(pattern, text);
    });
}

TEST(RichBoundsTest, PlainStepsCountTheStepsOfTheGeneralStepOnRandomPatterns) {
    StretchMaker maker(20270103);
    OnRandomCases(maker, 60, 4, [&](const std::wstring& pattern, const std::wstring& text) {
        ExpectStretchesAsOneByOne(pattern, text, false, false);
    });
}

// The steps of every search of one context count together, as for the scans of one walk.
TEST(RichBoundsTest, StepsAddUpOverTheSearchesOfOneContext) {
    auto rich = regex_test::CompileRich(L"(?a)b");
    const std::wstring text = L"ab ab ab ab ab ab";
    RichSearch one(Steps(1000));
    RichResult result;
    ASSERT_TRUE(rich->Match(text.c_str(), text.c_str(), result, one));
    nuint64_t least = 1;
    for (;; least++) {
        RichSearch search(Steps(least));
        if (rich->Match(text.c_str(), text.c_str(), result, search))
            break;
    }
    RichSearch walk(Steps(least * 3));
    const wchar_t* input = text.c_str();
    int found = 0;
    while (rich->Match(input, text.c_str(), result, walk)) {
        found++;
        input = text.c_str() + result.start + result.length;
    }
    EXPECT_EQ(walk.GetOutcome(), RichSearch::StepLimit);
    EXPECT_GE(found, 1);
    EXPECT_LT(found, 6);
}

// A context keeps what its searches learnt of the automaton for the next call; an interpreter
// built where one it served has gone (the same address) learns its own. Each pair of patterns
// shares the shape of its automaton, so that what the first learnt about a state would mislead
// the second there; the second of the last pair has many more states than the first, so that
// memory sized for the first would be too small.
TEST(RichBoundsTest, ContextServesAnInterpreterBuiltWhereAnotherWas) {
    const std::wstring run(60, L'x');
    const struct {
        std::wstring first;
        std::wstring second;
        std::wstring text;  // which the second matches, from `start` for `length`
        nint start;
        nint length;
    } cases[] = {
        {L"^\\.*XYZZY", L"^\\.*ABCDE", L"zzABCDEzz", 0, 7},
        {L"(?a)+b", L"(?a)+c", L"aac", 0, 3},
        {L"(<q>['\"])(?a)+", L"(<q>['\"])[^\\n]*?(<$q>)" + run + L"(?[a-z]+)\\.*END",
         L"y 'a'" + run + L"bc xEND", 2, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(regex_test::Show(c.second));
        regex_internal::CharRange::List subsets;
        Automaton::Ref first = regex_test::CompileDfa(c.first, RichEpsilonChecker, subsets);
        Automaton::Ref second = regex_test::CompileDfa(c.second, RichEpsilonChecker, subsets);
        alignas(RichInterpretor) unsigned char place[sizeof(RichInterpretor)];
        RichSearch search;
        RichResult result;
        const wchar_t* text = c.text.c_str();
        RichInterpretor* rich = new (place) RichInterpretor(first);
        rich->Match(text, text, result, search);
        rich->~RichInterpretor();
        rich = new (place) RichInterpretor(second);
        RichResult want;
        ASSERT_TRUE(rich->Match(text, text, want));
        EXPECT_TRUE(rich->Match(text, text, result, search));
        EXPECT_EQ(search.GetOutcome(), RichSearch::Finished);
        EXPECT_EQ(result.start, c.start);
        EXPECT_EQ(result.length, c.length);
        ExpectSameMatch(result, want);
        rich->~RichInterpretor();
    }
}

// A capture in a loop over every character holds memory per character; the memory bound stops
// it, and a large enough bound gives the unbounded result.
TEST(RichBoundsTest, MemoryBoundStopsAGrowingSearch) {
    auto rich = regex_test::CompileRich(L"(?\\.)*$");
    const std::wstring text(20000, L'a');
    RichSearch small(Bytes(64 * 1024));
    RichResult result;
    EXPECT_FALSE(rich->MatchHead(text.c_str(), text.c_str(), result, small));
    EXPECT_EQ(small.GetOutcome(), RichSearch::MemoryLimit);
    EXPECT_EQ(result.captures.size(), 0);

    RichResult want;
    ASSERT_TRUE(rich->MatchHead(text.c_str(), text.c_str(), want));
    RichSearch large(Bytes(64 * 1024 * 1024));
    ASSERT_TRUE(rich->MatchHead(text.c_str(), text.c_str(), result, large));
    EXPECT_EQ(large.GetOutcome(), RichSearch::Finished);
    ExpectSameMatch(result, want);
    EXPECT_EQ(result.captures.size(), 20000);
}

// A greedy loop over one character keeps one backtracking point for its whole run, so a search
// that gives the run back character by character fits in a small bound whatever its length.
TEST(RichBoundsTest, LoopOverOneCharacterHoldsMemoryPerLoop) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* ending;  // what makes the long text match
    };
    const Case cases[] = {{L"^\\.*XYZZY", L"XYZZY"},
                          {L"^[^\"]*\"", L"\""},
                          {L"^(?\\d+)x", L"x"},
                          {L"^\\.*?XYZZY", L"XYZZY"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(regex_test::Show(c.pattern));
        auto rich = regex_test::CompileRich(c.pattern);
        const std::wstring text(200000, L'7');
        RichSearch search(Bytes(48 * 1024));
        RichResult result;
        EXPECT_FALSE(rich->Match(text.c_str(), text.c_str(), result, search));
        EXPECT_EQ(search.GetOutcome(), RichSearch::Finished);
        const std::wstring found = text + c.ending;
        EXPECT_TRUE(rich->MatchHead(found.c_str(), found.c_str(), result, search));
        EXPECT_EQ(search.GetOutcome(), RichSearch::Finished);
        EXPECT_EQ(result.length, static_cast<nint>(found.size()));
    }
}

// Whichever allocation fails, a bounded search either gives the unbounded result or reports
// that it ran out of memory with no captures; either way nothing stays allocated, and the
// matcher still matches.
TEST(RichBoundsTest, AllocationFailureIsAnOutcome) {
    auto rich = regex_test::CompileRich(L"(<q>[\"'])(?[^\"']*)(<$q>)|(?a+)*b");
    const std::wstring text = L"x 'abc' \"de\" aaab" + std::wstring(300, L'a') + L"'q'";
    RichResult want;
    ASSERT_TRUE(rich->Match(text.c_str() + 8, text.c_str(), want));
    bool failed = false;
    for (long n = 0; n < 200; n++) {
        const long before = liveAllocations.load();
        {
            RichSearch search;
            RichResult result;
            allocationsBeforeFailure = n;
            const bool found = rich->Match(text.c_str() + 8, text.c_str(), result, search);
            allocationsBeforeFailure = -1;
            if (found) {
                ExpectSameMatch(result, want);
            } else {
                EXPECT_EQ(search.GetOutcome(), RichSearch::OutOfMemory) << n;
                EXPECT_EQ(result.captures.size(), 0);
                failed = true;
            }
        }
        EXPECT_EQ(liveAllocations.load(), before) << n;
    }
    EXPECT_TRUE(failed);
    RichResult again;
    ASSERT_TRUE(rich->Match(text.c_str() + 8, text.c_str(), again));
    ExpectSameMatch(again, want);
}

TEST(RichBoundsTest, UnboundedSearchLetsAllocationFailureThrough) {
    auto rich = regex_test::CompileRich(L"(?\\.)*$");
    const std::wstring text(1000, L'a');
    // The search's last allocation fails, however few it makes.
    const long made = failing_heap::AllocationsOf([&] {
        RichResult counted;
        rich->MatchHead(text.c_str(), text.c_str(), counted);
    });
    ASSERT_GT(made, 0);
    RichResult result;
    allocationsBeforeFailure = made - 1;
    EXPECT_THROW(rich->MatchHead(text.c_str(), text.c_str(), result), std::bad_alloc);
    allocationsBeforeFailure = -1;
    EXPECT_TRUE(rich->MatchHead(text.c_str(), text.c_str(), result));
}

}  // namespace
