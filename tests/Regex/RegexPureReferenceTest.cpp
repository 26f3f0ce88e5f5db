// PureInterpretor's MatchHead and Match against a plain reference that steps through the
// documented tables (`charMap`, `transition`, `finalState`) exactly as the longest-match walk
// and the scan are defined, one position after another. The matcher walks its own compact table
// and scans with an automaton over sets of states; these tests make sure neither changes a
// single field of any result: on random DFAs (start states that are final or re-entered,
// ranges above U+FFFF and below zero), on random patterns, on texts with characters outside
// the class table, with a NUL inside, empty, and scanned from inside the text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MatcherPipeline.h"
#include "nubo/Regex/RegexPure.h"
#include "tests/Regex/PatternText.h"

using namespace nubo;
using namespace nubo::regex_internal;
using nubo::regex_test::Narrow;

namespace {

// Reads the documented tables and tells which way Match scanned.
struct PureProbe : PureInterpretor {
    PureProbe(Automaton::Ref dfa, CharRange::List& subsets)
        : PureInterpretor(dfa, subsets), ranges(subsets) {}

    CharRange::List ranges;  // the subsets, for the classes of characters outside charMap

    nint ReferenceClass(wchar_t c) const {
        if (c >= 0 && c < 65536)
            return charMap[c];
        for (nint i = 0; i < ranges.size(); i++) {
            if (ranges[i].begin <= c && c <= ranges[i].end)
                return i;
        }
        return charSetCount - 1;
    }

    // The longest-match walk, step by step as defined.
    bool ReferenceHead(const wchar_t* input, const wchar_t* begin, PureResult& result) const {
        result.start = input - begin;
        result.length = result.finalState = result.terminateState = -1;
        nint current = startState, terminateState = -1, terminateLength = -1;
        const wchar_t* read = input;
        while (current != -1) {
            terminateState = current;
            terminateLength = read - input;
            if (finalState[current]) {
                result.length = terminateLength;
                result.finalState = current;
            }
            if (*read == 0)
                break;
            current = transition[current][ReferenceClass(*read)];
            read++;
        }
        if (result.finalState != -1)
            return true;
        if (terminateLength > 0)
            result.terminateState = terminateState;
        result.length = terminateLength;
        return false;
    }

    // MatchHead at every position from `input` until one succeeds.
    bool ReferenceMatch(const wchar_t* input, const wchar_t* begin, PureResult& result) const {
        for (const wchar_t* read = input; *read != 0; read++) {
            if (ReferenceHead(read, begin, result))
                return true;
        }
        return false;
    }

    // 0: scans by restarts; with the set automaton, 1: skipping by the start filter, 2: one
    // character at a time, 3: two at a time.
    int ScanKind() const {
        const SearchAutomaton* automaton = search.load();
        if (!automaton || !automaton->usable)
            return 0;
        if (automaton->skipEmpty)
            return 1;
        return automaton->pairs.empty() ? 2 : 3;
    }
};

void ExpectSame(const PureResult& expected, const PureResult& actual) {
    EXPECT_EQ(expected.start, actual.start);
    EXPECT_EQ(expected.length, actual.length);
    EXPECT_EQ(expected.finalState, actual.finalState);
    EXPECT_EQ(expected.terminateState, actual.terminateState);
}

// Every MatchHead, and Match from `from` and from every eighth position.
void ExpectAsReference(PureProbe& pure, const std::wstring& text, size_t from) {
    const wchar_t* begin = text.c_str();
    for (size_t at = 0; at <= text.size(); at++) {
        PureResult expected{-7, -7, -7, -7};
        PureResult actual{-7, -7, -7, -7};
        const bool found = pure.ReferenceHead(begin + at, begin, expected);
        ASSERT_EQ(found, pure.MatchHead(begin + at, begin, actual)) << "MatchHead at " << at;
        ExpectSame(expected, actual);
    }
    for (size_t at = from; at <= text.size(); at += at == from ? 1 : 8) {
        PureResult expected{-7, -7, -7, -7};
        PureResult actual{-7, -7, -7, -7};
        const bool found = pure.ReferenceMatch(begin + at, begin, expected);
        ASSERT_EQ(found, pure.Match(begin + at, begin, actual)) << "Match from " << at;
        ExpectSame(expected, actual);
    }
}

// Characters for the random texts: each class of RandomSubsets, one outside all of them, code
// points far above and below, and (rarely, see RandomText) a NUL that ends the text early.
const wchar_t kTextCharacters[] = {
    -3,   L' ', L'a', L'b', L'c',  static_cast<wchar_t>(0xFFF5),  static_cast<wchar_t>(0x10003),
    L'z', L'b', L'a', L' ', L'\n', static_cast<wchar_t>(0x1F600), -0x7FFFFFFF,
};

CharRange::List RandomSubsets() {
    CharRange::List list;
    for (const CharRange& range :
         {CharRange(-5, 3), CharRange(L' ', L' '), CharRange(L'a', L'a'), CharRange(L'b', L'b'),
          CharRange(L'c', L'c'), CharRange(0xFFF0, 0x10005), CharRange(0x1F600, 0x1F64F)})
        list.add(range);
    return list;
}

std::wstring RandomText(std::mt19937& random, size_t characters) {
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    const size_t alphabet = 1 + pick(sizeof kTextCharacters / sizeof kTextCharacters[0]);
    std::wstring text;
    for (size_t i = 0; i < characters; i++)
        text += kTextCharacters[pick(alphabet)];
    if (!text.empty() && pick(5) == 0)
        text[pick(text.size())] = 0;  // the text ends here; what follows must not count
    return text;
}

TEST(PureReferenceTest, RandomDfasScanAsTheReference) {
    std::mt19937 random(20261221);
    auto pick = [&](nint n) { return std::uniform_int_distribution<nint>(0, n - 1)(random); };
    CharRange::List subsets = RandomSubsets();
    int kinds[4] = {0, 0, 0, 0};
    for (int round = 0; round < 400; round++) {
        const nint count = 1 + pick(12);
        Automaton::Ref dfa = new Automaton;
        for (nint i = 0; i < count; i++)
            dfa->NewState();
        dfa->startState = dfa->states[0].Obj();
        for (nint i = 0; i < count; i++) {
            // A final start state now and then; edges back to the start state often.
            dfa->states[i]->finalstate = pick(i == 0 ? 12 : 4) == 0;
            for (nint k = 0; k < subsets.size(); k++) {
                if (pick(2) == 0)
                    continue;
                const nint target = pick(3) == 0 ? 0 : pick(count);
                dfa->NewChars(dfa->states[i].Obj(), dfa->states[target].Obj(), subsets[k]);
            }
        }
        PureProbe pure(dfa, subsets);
        for (int t = 0; t < 4; t++) {
            const std::wstring text = RandomText(random, pick(4) == 0 ? pick(4) : 1 + pick(120));
            const size_t from = text.empty() ? 0 : pick(static_cast<nint>(text.size()));
            SCOPED_TRACE(testing::Message() << "round " << round << " text " << t);
            ExpectAsReference(pure, text, from);
        }
        kinds[pure.ScanKind()]++;
    }
    // Each way of scanning was taken (one character at a time: see LargeAlphabets).
    EXPECT_GT(kinds[0], 0);
    EXPECT_GT(kinds[1], 0);
    EXPECT_GT(kinds[3], 0);
}

TEST(PureReferenceTest, RandomPatternsScanAsTheReference) {
    std::mt19937 random(1221);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    static const wchar_t* const units[] = {
        L"a",     L"b",    L"[ab]",   L" ",    L"a*",     L"b+",  L"c",          L"a?",
        L"(ab)+", L"[^c]", L"(a|bc)", L"a{2}", L"[0-9]+", L"\\.", L"\U0001F600", L"[ -b]"};
    const int unitCount = sizeof units / sizeof units[0];
    int kinds[4] = {0, 0, 0, 0};
    for (int p = 0; p < 250; p++) {
        std::wstring pattern;
        for (int n = 1 + pick(4); n > 0; n--)
            pattern += units[pick(unitCount)];
        if (pick(3) == 0)
            pattern += L"|" + std::wstring(units[pick(unitCount)]) + L"c";
        CharRange::List subsets;
        Automaton::Ref dfa = regex_test::CompileDfa(pattern, PureEpsilonChecker, subsets);
        PureProbe pure(dfa, subsets);
        for (int t = 0; t < 4; t++) {
            std::wstring text = RandomText(random, pick(4) == 0 ? pick(4) : 1 + pick(150));
            for (wchar_t& c : text) {
                if (c == L'z' && pick(2) == 0)
                    c = static_cast<wchar_t>(L'0' + pick(10));
            }
            const size_t from = text.empty() ? 0 : pick(static_cast<int>(text.size()));
            SCOPED_TRACE(testing::Message() << "pattern " << Narrow(pattern) << " text " << t);
            ExpectAsReference(pure, text, from);
        }
        kinds[pure.ScanKind()]++;
    }
    EXPECT_GT(kinds[1], 0);
    EXPECT_GT(kinds[3], 0);
}

// Alternations of random words over many letters: many classes and many sets, too many for two
// characters at a time.
TEST(PureReferenceTest, LargeAlphabetsScanAsTheReference) {
    std::mt19937 random(4242);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int p = 0; p < 20; p++) {
        std::wstring pattern;
        for (int w = 0; w < 60; w++) {
            pattern += w == 0 ? L"" : L"|";
            for (int n = 3 + pick(6); n > 0; n--)
                pattern += static_cast<wchar_t>(L'a' + pick(26));
            if (pick(4) == 0)
                pattern += L"[0-9]+";
        }
        CharRange::List subsets;
        PureProbe pure(regex_test::CompileDfa(pattern, PureEpsilonChecker, subsets), subsets);
        for (int t = 0; t < 6; t++) {
            std::wstring text;
            for (int i = 0, n = pick(400); i < n; i++)
                text += static_cast<wchar_t>(pick(8) == 0 ? L'0' + pick(10) : L'a' + pick(26));
            SCOPED_TRACE(testing::Message() << "pattern " << Narrow(pattern) << " text " << t);
            ExpectAsReference(pure, text, text.empty() ? 0 : pick(static_cast<int>(text.size())));
        }
        EXPECT_EQ(2, pure.ScanKind()) << Narrow(pattern);
    }
}

// A pattern whose set automaton would need a set for each of the last twelve characters' a/b
// choices: Match scans by restarts and still finds what the reference finds.
TEST(PureReferenceTest, OversizedSetAutomatonFallsBackToRestarts) {
    CharRange::List subsets;
    Automaton::Ref dfa = regex_test::CompileDfa(
        L"[ab]*a[ab][ab][ab][ab][ab][ab][ab][ab][ab][ab][ab][ab]c", PureEpsilonChecker, subsets);
    PureProbe pure(dfa, subsets);
    std::mt19937 random(7);
    for (int t = 0; t < 20; t++) {
        std::wstring text;
        for (int i = 0; i < 300; i++)
            text += L"abc"[std::uniform_int_distribution<int>(0, 9)(random) == 0 ? 2 : i % 2];
        ExpectAsReference(pure, text, 0);
    }
    EXPECT_EQ(0, pure.ScanKind());
}

// An alphabet so large that the second row of the set automaton passes its cap.
TEST(PureReferenceTest, HugeAlphabetsFallBackToRestarts) {
    CharRange::List subsets;
    for (wchar_t c = 2; c < 2 + 2 * 200000; c += 2)
        subsets.add(CharRange(c, c));
    Automaton::Ref dfa = new Automaton;
    for (int i = 0; i < 3; i++)
        dfa->NewState();
    dfa->startState = dfa->states[0].Obj();
    dfa->states[2]->finalstate = true;
    dfa->NewChars(dfa->states[0].Obj(), dfa->states[1].Obj(), subsets[10]);      // 22
    dfa->NewChars(dfa->states[1].Obj(), dfa->states[2].Obj(), subsets[150000]);  // 300002
    PureProbe pure(dfa, subsets);
    const std::wstring text = {22, 23, 22, 22, 300002, 22};
    ExpectAsReference(pure, text, 0);
    PureResult result;
    ASSERT_TRUE(pure.Match(text.c_str(), text.c_str(), result));
    EXPECT_EQ(3, result.start);
    EXPECT_EQ(0, pure.ScanKind());
}

// A walk that starts early, leaves the start state and comes back to it is still alive there:
// the scan must not take that position for one at which no earlier walk was alive.
TEST(PureReferenceTest, WalksReturningToTheStartStateKeepTheirStart) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* text;
        nint start;
        nint length;
    } cases[] = {
        {L"(ab)*c", L"xababc", 1, 5},
        {L"(ab)*abc|b", L"ababd", 1, 1},
        {L"(a b)*a x", L"a ba ba x", 0, 9},
        {L"(<#x>(ab)*)c|(<&x>)d", L"zababd", 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.pattern));
        CharRange::List subsets;
        PureProbe pure(regex_test::CompileDfa(c.pattern, PureEpsilonChecker, subsets), subsets);
        PureResult result;
        ASSERT_TRUE(pure.Match(c.text, c.text, result));
        EXPECT_EQ(c.start, result.start);
        EXPECT_EQ(c.length, result.length);
        ExpectAsReference(pure, c.text, 0);
    }
}

// Every walk from the a's runs to the end and fails, and the match is the last character: the
// scan finds it without walking from every a to the end (the large text would take minutes).
TEST(PureReferenceTest, LongFailingWalksBeforeTheMatch) {
    for (const wchar_t* pattern : {L"a+b|c", L"(a|aa)+b|ac"}) {
        SCOPED_TRACE(Narrow(pattern));
        CharRange::List subsets;
        PureProbe pure(regex_test::CompileDfa(pattern, PureEpsilonChecker, subsets), subsets);
        ExpectAsReference(pure, std::wstring(300, L'a') + L"c", 0);
        const std::wstring text = std::wstring(1000000, L'a') + L"c";
        PureResult result;
        ASSERT_TRUE(pure.Match(text.c_str(), text.c_str(), result));
        PureResult expected;
        ASSERT_TRUE(pure.ReferenceHead(text.c_str() + result.start, text.c_str(), expected));
        EXPECT_EQ(expected.start, result.start);
        EXPECT_EQ(expected.length, result.length);
        EXPECT_EQ(static_cast<nint>(text.size()) - (pattern[1] == L'+' ? 1 : 2), result.start);
    }
}

// The first Match builds the set automaton; threads that make it at once must all get it whole.
TEST(PureReferenceTest, ConcurrentFirstMatchesAgree) {
    auto pure = regex_test::CompilePure(L"[a-z]+[0-9]|x y");
    const std::wstring text = std::wstring(5000, L'q') + L" x y";
    std::vector<std::thread> threads;
    std::vector<PureResult> results(8);
    std::vector<int> found(8, 0);
    for (int i = 0; i < 8; i++) {
        threads.emplace_back(
            [&, i] { found[i] = pure->Match(text.c_str(), text.c_str(), results[i]) ? 1 : 0; });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(1, found[i]);
        EXPECT_EQ(5001, results[i].start);
        EXPECT_EQ(3, results[i].length);
    }
}

}  // namespace
