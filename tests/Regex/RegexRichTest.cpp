// RichInterpretor: which states save backtracking points, the stack primitives, the search
// order, captures, back-references, anchors, positive and negative look-ahead, and the end of
// every search on loops whose body can match nothing.
#include "nubo/Regex/RegexRich.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "MatcherPipeline.h"

using namespace nubo;
using namespace nubo::regex_internal;
using nubo::collections::List;
using nubo::regex_test::CompileDfa;
using nubo::regex_test::CompileRich;

namespace {

TEST(RichInterpretorTest, NeedKeepStateWhereAlternativesExist) {
    typedef Transition::Type T;
    const struct {
        std::initializer_list<T> types;
        bool needKeep;
    } cases[] = {
        {{}, false},
        {{Transition::Chars}, false},
        {{Transition::Chars, Transition::Chars}, false},
        {{Transition::Nop}, false},
        {{Transition::End}, false},
        {{Transition::Chars, Transition::Nop}, true},
        {{Transition::Nop, Transition::Chars}, true},
        {{Transition::Capture, Transition::Capture}, true},
        {{Transition::Positive}, true},
        {{Transition::Negative}, true},
    };
    Automaton::Ref dfa = new Automaton;
    State* sink = dfa->NewState();
    dfa->startState = sink;
    for (const auto& c : cases) {
        State* state = dfa->NewState();
        for (T type : c.types)
            dfa->NewTransition(state, sink)->type = type;
    }
    RichInterpretor rich(dfa);
    EXPECT_EQ(rich.dfa.Obj(), dfa.Obj());
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const nint s = static_cast<nint>(i) + 1;
        EXPECT_EQ(cases[i].needKeep, rich.datas[s].NeedKeepState) << "case " << i;
        // Each state carries its own record.
        EXPECT_EQ(dfa->states[s]->userData, &rich.datas[s]) << "case " << i;
    }
}

static_assert(StateStoreType::Positive == 0 && StateStoreType::Negative == 1 &&
                  StateStoreType::Other == 2,
              "the snapshot tags keep their values");
static_assert(std::is_same<StateStoreType, StateSaver::StateStoreType>::value, "one tag type");

struct Entry : SaverBase {
    nint value;
};

Entry MakeEntry(nint value) {
    Entry e{};
    e.value = value;
    return e;
}

TEST(RichInterpretorTest, StackPrimitivesKeepTheirDepthOutsideTheList) {
    List<Entry> list;
    nint available = -1;
    nint count = 0;
    Push(list, available, count, MakeEntry(10));
    Push(list, available, count, MakeEntry(11));
    EXPECT_EQ(2, list.size());
    EXPECT_EQ(1, available);
    EXPECT_EQ(0, list[1].previous);
    EXPECT_EQ(-1, list[0].previous);

    // Pop unlinks without lowering the count; the entry stays in place.
    EXPECT_EQ(11, Pop(list, available, count).value);
    EXPECT_EQ(0, available);
    EXPECT_EQ(2, count);
    EXPECT_EQ(11, list[1].value);

    // A push below the list's size overwrites the stale slot.
    count = 1;
    Push(list, available, count, MakeEntry(12));
    EXPECT_EQ(2, list.size());
    EXPECT_EQ(12, list[1].value);
    EXPECT_EQ(0, list[1].previous);

    List<nint> plain;
    nint depth = 0;
    PushNonSaver(plain, depth, 1);
    PushNonSaver(plain, depth, 2);
    EXPECT_EQ(2, PopNonSaver(plain, depth));
    EXPECT_EQ(1, depth);
    PushNonSaver(plain, depth, 3);
    EXPECT_EQ(2, plain.size());
    EXPECT_EQ(3, plain[1]);
}

TEST(RichInterpretorDeathTest, StacksRejectPushesBeyondAndPopsBelow) {
    List<nint> plain;
    nint depth = 1;
    EXPECT_DEATH(PushNonSaver(plain, depth, 5), "count >= 0 && count <= elements.size");
    // Popping an empty stack reads no slot: the list's own index check stops it.
    nint empty = 0;
    EXPECT_DEATH(PopNonSaver(plain, empty), "index >= 0 && index < this->count");
    List<Entry> entries;
    nint none = -1;
    nint entryCount = 0;
    EXPECT_DEATH(Pop(entries, none, entryCount), "index >= 0 && index < this->count");
}

TEST(RichInterpretorDeathTest, ADfaServesOneInterpretor) {
    CharRange::List subsets;
    Automaton::Ref dfa = CompileDfa(L"a|b", RichEpsilonChecker, subsets);
    RichInterpretor first(dfa);
    RichInterpretor second(dfa);
    RichResult result;
    EXPECT_TRUE(second.MatchHead(L"a", L"a", result));
    EXPECT_DEATH(first.MatchHead(L"a", L"a", result), "belongs to this RichInterpretor");
}

struct MatchCase {
    const wchar_t* pattern;
    const wchar_t* text;
    bool success;
    nint start;
    nint length;
};

void ExpectMatches(const MatchCase* cases, size_t count, bool head) {
    for (size_t i = 0; i < count; i++) {
        const MatchCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        auto rich = CompileRich(c.pattern);
        RichResult result;
        const std::wstring text = c.text;
        const bool found = head ? rich->MatchHead(text.c_str(), text.c_str(), result)
                                : rich->Match(text.c_str(), text.c_str(), result);
        ASSERT_EQ(c.success, found);
        if (!found) {
            EXPECT_EQ(0, result.captures.size());
            continue;
        }
        EXPECT_EQ(c.start, result.start);
        EXPECT_EQ(c.length, result.length);
    }
}

TEST(RichInterpretorTest, FirstPathInPriorityOrderWins) {
    const MatchCase cases[] = {
        {L"a|ab", L"ab", true, 0, 1},  // the left branch first, not the longest
        {L"ab|a", L"ab", true, 0, 1},  // the DFA state after a is final: the first final wins
        {L"a*", L"aaa", true, 0, 3},   // greedy: the body before the skip
        {L"a*?", L"aaa", true, 0, 0},  // lazy: the skip first, an empty match
        {L"a*?b", L"aab", true, 0, 3},
        {L"a+?", L"aaa", true, 0, 1},
        {L"a??a", L"aa", true, 0, 1},
        {L"a?a", L"aa", true, 0, 2},
        {L"a{2,3}", L"aaaa", true, 0, 3},
        {L"a{2,3}?", L"aaaa", true, 0, 2},
        {L"(a|ab)c", L"abc", true, 0, 3},  // backtracks into the second branch
        // The DFA joins the paths a-bcd and ab-c into one state, final after abc.
        {L"(a|ab)(c|bcd)", L"abcd", true, 0, 3},
        {L"b*", L"x", true, 0, 0},  // a starred pattern matches empty where it cannot match
        {L"a{0}b", L"b", true, 0, 1},
        {L"x", L"", false, 0, 0},
    };
    ExpectMatches(cases, sizeof cases / sizeof cases[0], true);
}

TEST(RichInterpretorTest, AnchorsReferToTheWholeText) {
    const wchar_t* text = L"aa";
    auto begin = CompileRich(L"^a");
    RichResult result;
    EXPECT_TRUE(begin->MatchHead(text, text, result));
    EXPECT_FALSE(begin->MatchHead(text + 1, text, result));
    EXPECT_FALSE(begin->Match(text + 1, text, result));

    auto end = CompileRich(L"a$");
    EXPECT_FALSE(end->MatchHead(text, text, result));
    ASSERT_TRUE(end->Match(text, text, result));
    EXPECT_EQ(1, result.start);
    EXPECT_EQ(1, result.length);

    // The position at the end of the text is never tried by Match.
    auto alone = CompileRich(L"$");
    EXPECT_FALSE(alone->Match(text, text, result));
    EXPECT_TRUE(alone->MatchHead(text + 2, text, result));
}

struct CaptureCase {
    const wchar_t* pattern;
    const wchar_t* text;
    nint length;
    std::vector<CaptureRecord> captures;
};

TEST(RichInterpretorTest, CapturesOfTheWinningPathInOpeningOrder) {
    const CaptureCase cases[] = {
        {L"(?a)(?b)", L"ab", 2, {{-1, 0, 1}, {-1, 1, 1}}},
        {L"(<x>a)(<y>b)(<x>c)", L"abc", 3, {{0, 0, 1}, {1, 1, 1}, {0, 2, 1}}},
        {L"(?(?a)b)", L"ab", 2, {{-1, 0, 2}, {-1, 0, 1}}},
        {L"(?a|ab)c", L"abc", 3, {{-1, 0, 2}}},
        {L"(?a)*", L"aaa", 3, {{-1, 0, 1}, {-1, 1, 1}, {-1, 2, 1}}},
        {L"(?a)b|(?a)c", L"ac", 2, {{-1, 0, 1}}},
        {L"(?a*)b", L"b", 1, {{-1, 0, 0}}},
        {L"(=(?a))a", L"a", 1, {{-1, 0, 1}}},         // captures in a look-ahead stay
        {L"(!(?a)b)(?a)", L"ac", 1, {{-1, 0, 1}}},    // those of a failed body go
        {L"(=(?a))b|(?a)c", L"ac", 2, {{-1, 0, 1}}},  // or of a held one, when what follows fails
        {L"(=a((=x)x|y))(?\\w+)", L"ay", 2, {{-1, 0, 2}}},
        {L"(<x>a)+(<$x>)", L"aaa", 3, {{0, 0, 1}, {0, 1, 1}}},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        auto rich = CompileRich(c.pattern);
        RichResult result;
        ASSERT_TRUE(rich->MatchHead(c.text, c.text, result));
        EXPECT_EQ(c.length, result.length);
        ASSERT_EQ(static_cast<nint>(c.captures.size()), result.captures.size());
        for (nint i = 0; i < result.captures.size(); i++) {
            EXPECT_EQ(c.captures[i].capture, result.captures[i].capture) << i;
            EXPECT_EQ(c.captures[i].start, result.captures[i].start) << i;
            EXPECT_EQ(c.captures[i].length, result.captures[i].length) << i;
        }
    }
}

TEST(RichInterpretorTest, CaptureNamesAndAFailureClearsCaptures) {
    auto rich = CompileRich(L"(<y>a)(<x>b)(<$y>)");
    ASSERT_EQ(2, rich->CaptureNames().size());
    EXPECT_EQ(L"y", rich->CaptureNames()[0]);
    EXPECT_EQ(L"x", rich->CaptureNames()[1]);
    RichResult result;
    ASSERT_TRUE(rich->MatchHead(L"aba", L"aba", result));
    EXPECT_EQ(2, result.captures.size());
    result.start = 5;
    result.length = 6;
    EXPECT_FALSE(rich->MatchHead(L"abb", L"abb", result));
    EXPECT_EQ(0, result.captures.size());
    EXPECT_EQ(5, result.start);
    EXPECT_EQ(6, result.length);
}

TEST(RichInterpretorTest, BackReferences) {
    const MatchCase cases[] = {
        {L"(<x>a+)b(<$x>)", L"aabaa", true, 0, 5},
        {L"(<x>a+)a(<$x>)", L"aaaa", true, 0, 3},  // a+ backtracks until the reference fits
        {L"(<x>a+)b(<$x>)", L"aaba", false, 0, 0},
        {L"(<x>a(<$x>))", L"aa", false, 0, 0},
        // Backtracking to a point inside the capture reopens it.
        {L"(<x>a|a(<$x>))b", L"aab", false, 0, 0},    // a capture still open never matches
        {L"(<x>a)(<x>b)(<$x>)", L"abb", true, 0, 3},  // no index: any closed occurrence
        {L"(<x>a)(<x>b)(<$x>)", L"aba", true, 0, 3},
        {L"(<x>a)(<x>ab)(<$x>)b", L"aabab", true, 0, 5},  // the earlier record first
        // The first record that fits is the reference's only way: the later one is not tried
        // when what follows fails.
        {L"(<x>a)(<x>ab)(<$x>)c", L"aababc", false, 0, 0},
        {L"(<x>ab)(<x>a)(<$x>)c", L"abaabc", true, 0, 6},
        {L"(<x>a)(<x>b)(<$x;1>)", L"abb", true, 0, 3},  // index k: only the k-th occurrence
        {L"(<x>a)(<x>b)(<$x;1>)", L"aba", false, 0, 0},
        {L"(<x>a)(<x>b)(<$x;0>)", L"aba", true, 0, 3},
        {L"(<x>a)(<x>b)(<$x;2>)", L"aba", false, 0, 0},
        // Index k counts the open record too: the reference stops at it.
        {L"(<x>a(<$x;0>))", L"aa", false, 0, 0},
        {L"(<x>a)(<x>b(<$x;1>))", L"abb", false, 0, 0},
        {L"(<x>a)(<x>b(<$x;0>))", L"aba", true, 0, 3},
        {L"(?a)(?b)(<$1>)", L"abb", true, 0, 3},  // unnamed captures by number
        {L"(?a)(?b)(<$1>)", L"aba", false, 0, 0},
        {L"(<x>ab)(<$x>)", L"aba", false, 0, 0},  // the remaining text is too short
        {L"(<x>b?)(<$x>)a", L"a", true, 0, 1},
    };
    ExpectMatches(cases, sizeof cases / sizeof cases[0], true);
}

TEST(RichInterpretorTest, LookAheads) {
    const MatchCase cases[] = {
        {L"(=ab)a", L"ab", true, 0, 1},  // consumes nothing
        {L"(=ab)\\w+", L"abc", true, 0, 3},
        {L"(=ab)\\w+", L"acb", false, 0, 0},
        {L"(=x)a|ab", L"ab", true, 0, 2},  // a failed look-ahead: the next transition
        {L"(=a)b|ac", L"ac", true, 0, 2},  // a look-ahead that held, then a failure after it
        {L"(!ab)\\w+", L"ac", true, 0, 2},
        {L"(!ab)\\w+", L"ab", false, 0, 0},
        {L"a(!b)", L"ac", true, 0, 1},
        {L"a(!b)", L"ab", false, 0, 0},
        {L"(!a)b|xc", L"xc", true, 0, 2},  // the way past a negative look-ahead failed later
        {L"(!a)x|xc", L"xc", true, 0, 1},
        {L"(!a)|b", L"a", false, 0, 0},
        {L"(=a(=b))ab", L"ab", true, 0, 2},
        {L"(=a(!c))ab", L"ab", true, 0, 2},
        {L"(!a(=b))\\w\\w", L"ab", false, 0, 0},
        {L"(!a(=b))\\w\\w", L"ac", true, 0, 2},
        // An inner look-ahead that fails and a point saved after it: the outer End still
        // returns to where the outer look-ahead began.
        {L"(=c((=x)|a)b)cab", L"cab", true, 0, 3},
        {L"(=a((=x)x|y))a", L"ay", true, 0, 1},
        {L"((=a)\\w)+", L"aab", true, 0, 2},  // look-aheads inside a loop
        {L"((!b)\\w)+", L"aab", true, 0, 2},
        // A capture in a positive look-ahead can be referred to; one in a failed negative
        // body is gone.
        {L"(=(<x>\\w))\\w(<$x>)", L"aa", true, 0, 2},
        {L"(!(<x>a)b)\\w(<$x>)", L"aca", false, 0, 0},
    };
    ExpectMatches(cases, sizeof cases / sizeof cases[0], true);
}

// Several look-aheads leave one state: each decides only its own alternative, and the way past
// a negative one leads on only behind it. The expected results are a standard backtracking
// engine's.
TEST(RichInterpretorTest, LookAheadsInAlternativesStayApart) {
    const MatchCase cases[] = {
        {L"(!a)c|(!c)d", L"c", true, 0, 1},  // the second body must not fail the first
        {L"(!a)c|(!c)d", L"d", true, 0, 1},  // the way past the second negative look-ahead
        {L"(!a)c|(!c)d", L"a", false, 0, 0},
        {L"(!a)b|(!c)c", L"c", false, 0, 0},  // past the first, only its own continuation
        {L"(!a)b|(!b)c", L"b", true, 0, 1},
        {L"(!a)b|(!b)c", L"c", true, 0, 1},
        {L"(!ab)a|(!a)b", L"ab", false, 0, 0},
        {L"(!ab)a|(!a)b", L"b", true, 0, 1},
        {L"(=a)c|(=ab)a", L"ab", true, 0, 1},  // the shorter body must not cut off the longer
        {L"(=ab)a|(=a)c", L"ac", false, 0, 0},
        {L"(=a)b|(=c)c", L"c", true, 0, 1},
        {L"(=a)a|(!a)b", L"b", true, 0, 1},
        {L"(!a)b|(=a)a", L"a", true, 0, 1},
        {L"(=a)(=b)|(=a)a", L"a", true, 0, 1},
        {L"((!a)c|(!c)d)+", L"cdcd", true, 0, 4},
        {L"x((!a)c|(!c)d)", L"xd", true, 0, 2},
        {L"(=(!a)c|(!c)d)\\w", L"c", true, 0, 1},
        {L"(!(=a)c|(=c)d)\\w", L"c", true, 0, 1},
    };
    ExpectMatches(cases, sizeof cases / sizeof cases[0], true);
}

// The way past a negative look-ahead is the NegativeFail after its Negative, and the first of
// the state when none follows it.
TEST(RichInterpretorTest, NegativeFailAfterTheNegativeFirst) {
    // 0: [fail>1, neg>2, fail>3]; 1 final; 2: [x>1]; 3: [a>1].
    Automaton::Ref dfa = new Automaton;
    State* s[4];
    for (State*& state : s)
        state = dfa->NewState();
    dfa->startState = s[0];
    s[1]->finalstate = true;
    dfa->NewNegativeFail(s[0], s[1]);
    dfa->NewNegative(s[0], s[2]);
    Transition* later = dfa->NewNegativeFail(s[0], s[3]);
    dfa->NewChars(s[2], s[1], CharRange(L'x', L'x'));
    dfa->NewChars(s[3], s[1], CharRange(L'a', L'a'));
    RichInterpretor rich(dfa);
    RichResult result;
    ASSERT_TRUE(rich.MatchHead(L"a", L"a", result));
    EXPECT_EQ(1, result.length);                       // through the NegativeFail that follows
    EXPECT_FALSE(rich.MatchHead(L"b", L"b", result));  // the earlier one is no other way
    later->type = Transition::Nop;
    ASSERT_TRUE(rich.MatchHead(L"b", L"b", result));
    EXPECT_EQ(0, result.length);  // none follows: the first of the state
}

TEST(RichInterpretorTest, EmptyLoopBodiesEndEverySearch) {
    const MatchCase cases[] = {
        {L"(a*)*b", L"c", false, 0, 0},           {L"(a*)*b", L"aaaaaaac", false, 0, 0},
        {L"(a*)*b", L"aab", true, 0, 3},          {L"(a*?)*?b", L"aac", false, 0, 0},
        {L"(a*?)*?b", L"aab", true, 0, 3},        {L"((=a))*b", L"aac", false, 0, 0},
        {L"((=a))*b", L"ab", true, 1, 1},         {L"(<x>a?)(<$x>)*b", L"aac", false, 0, 0},
        {L"(<x>a?)(<$x>)*b", L"aab", true, 0, 3}, {L"(<x>a?)(<$x>)*b", L"cb", true, 1, 1},
        {L"((!a))*b", L"ccb", true, 2, 1},        {L"(a?){3,}b", L"ab", true, 0, 2},
    };
    ExpectMatches(cases, sizeof cases / sizeof cases[0], false);
}

// A final start state (only hand-built DFAs have one) ends the search at once, with an empty
// match wherever it starts, but Match still never tries the end of the text.
TEST(RichInterpretorTest, FinalStartStateMatchesEmptyAtOnce) {
    Automaton::Ref dfa = new Automaton;
    State* state = dfa->NewState();
    state->finalstate = true;
    dfa->startState = state;
    dfa->NewChars(state, state, CharRange(L'a', L'a'));
    RichInterpretor rich(dfa);
    const wchar_t* text = L"ab";
    RichResult result;
    ASSERT_TRUE(rich.MatchHead(text + 1, text, result));
    EXPECT_EQ(1, result.start);
    EXPECT_EQ(0, result.length);
    EXPECT_FALSE(rich.Match(text + 2, text, result));
}

TEST(RichInterpretorTest, TextEndAndWideCharacters) {
    const MatchCase cases[] = {
        {L"a[\\d]", L"a", false, 0, 0},  // the set of code 0 never consumes the end
        {L"a[\\d]*", L"a", true, 0, 1},
        {L"\U0001F600+", L"x\U0001F600\U0001F600", true, 1, 2},
        {L"\\.", L"\U0001F600", false, 0, 0},
        {L"[^a]", L"\U0001F600", false, 0, 0},
    };
    ExpectMatches(cases, sizeof cases / sizeof cases[0], false);
}

TEST(RichInterpretorTest, MatchOnEmptyTextFails) {
    auto rich = CompileRich(L"a*");
    RichResult result;
    EXPECT_FALSE(rich->Match(L"", L"", result));
    EXPECT_TRUE(rich->MatchHead(L"", L"", result));
    EXPECT_EQ(0, result.length);

    // No position is tried, so the result stays as it was, captures included; a failure at a
    // position that was tried clears them.
    auto captured = CompileRich(L"(?a)");
    result.start = 4;
    result.length = 5;
    result.captures.add(CaptureRecord{-1, 6, 7});
    EXPECT_FALSE(captured->Match(L"", L"", result));
    EXPECT_EQ(4, result.start);
    EXPECT_EQ(5, result.length);
    ASSERT_EQ(1, result.captures.size());
    EXPECT_EQ((CaptureRecord{-1, 6, 7}), result.captures[0]);
    EXPECT_FALSE(captured->Match(L"b", L"b", result));
    EXPECT_EQ(4, result.start);
    EXPECT_EQ(0, result.captures.size());
}

// Words "a", "b", ..., "z", "ba", "bb", ...: distinct, none a prefix of a later one's start.
std::wstring Word(nint number) {
    std::wstring word;
    do {
        word.insert(word.begin(), static_cast<wchar_t>(L'a' + number % 26));
        number /= 26;
    } while (number > 0);
    return word + L"!";
}

// The conversions dominate the cost; under the sanitizers a tenth of the size keeps the suite
// quick, while the chains stay far deeper than a native stack walk could follow.
#if defined(__SANITIZE_ADDRESS__)
const nint kDeepScale = 10;
#else
const nint kDeepScale = 1;
#endif

TEST(DeepPatternTest, LongLiteralAndLongAlternationInBothMatchers) {
    std::wstring literal;
    for (nint i = 0; i < 100000 / kDeepScale; i++)
        literal += static_cast<wchar_t>(L'a' + i % 7);
    const nint wordCount = 20000 / kDeepScale;
    std::wstring words;
    for (nint i = 0; i < wordCount; i++)
        words += (i ? L"|" : L"") + Word(i);
    const std::wstring texts[] = {literal, Word(wordCount - 1)};
    const std::wstring patterns[] = {literal, words};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        auto pure = nubo::regex_test::CompilePure(patterns[i]);
        auto rich = CompileRich(patterns[i]);
        PureResult pureResult;
        RichResult richResult;
        const wchar_t* text = texts[i].c_str();
        ASSERT_TRUE(pure->MatchHead(text, text, pureResult));
        EXPECT_EQ(static_cast<nint>(texts[i].size()), pureResult.length);
        ASSERT_TRUE(rich->MatchHead(text, text, richResult));
        EXPECT_EQ(static_cast<nint>(texts[i].size()), richResult.length);
    }
}

}  // namespace
