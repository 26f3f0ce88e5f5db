// Compiling without limits of native stack and within the limits of automaton size: deep trees,
// whole patterns, and patterns too complex to build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/internal/RegexCompactAutomaton.h"

#include "Regex/AutomatonDescription.h"

using namespace nubo;
using namespace nubo::regex_internal;
using namespace automaton_test;

namespace {

// ---- depth ---------------------------------------------------------------------------------

// Chains as deep as they are long go through construction and both conversions without
// consuming native stack per link.
TEST(Depth, LongLiteralAndWideAlternation) {
    std::wstring text;
    for (int i = 0; i < 100000; i++)
        text += static_cast<wchar_t>(L'a' + i % 26);
    auto literal = Convert(Literal(text), PureEpsilonChecker);
    EXPECT_EQ(literal->dfa->states.size(), 100001);

    E words;
    for (int i = 0; i < 20000; i++) {
        std::wstring word;
        for (int n = i; word.size() < 4; n /= 26)
            word += static_cast<wchar_t>(L'a' + n % 26);
        words = words ? Alt(words, Literal(word)) : Literal(word);
    }
    auto alternation = Convert(words, RichEpsilonChecker);
    EXPECT_EQ(alternation->nfa->states[0]->transitions.size(), 20000);
    EXPECT_EQ(alternation->dfa->states[0]->transitions.size(), 26);
}

// Nesting of every other kind is as safe as the two chains.
TEST(Depth, DeeplyNestedLoopsCapturesAndLookAheads) {
    E loops = C(L'a');
    E groups = C(L'b');
    for (int i = 0; i < 30000; i++) {
        loops = Loop(loops, 0, -1, i % 2 == 0);
        groups = i % 3 == 0 ? Cap(L"", groups) : i % 3 == 1 ? Pos(groups) : Neg(groups);
    }
    auto l = Convert(loops, PureEpsilonChecker);
    EXPECT_EQ(Describe(l->dfa.Obj()), "0S: a>1 | 1F: a>1");
    auto g = Convert(groups, RichEpsilonChecker);
    EXPECT_GT(g->dfa->states.size(), 30000);
    EXPECT_FALSE(g->dfa->startState->finalstate);
}

// ---- from pattern text ---------------------------------------------------------------------

Automaton::Ref CompileToDfa(const std::wstring& pattern, EpsilonChecker checker) {
    Expression::Ref tree = ParseRegexExpression(pattern)->Merge();
    CharRange::List subsets;
    tree->NormalizeCharSet(subsets);
    collections::Dictionary<State*, State*> nfaStateMap;
    collections::Group<State*, State*> dfaStateMap;
    return NfaToDfa(EpsilonNfaToNfa(tree->GenerateEpsilonNfa(), checker, nfaStateMap), dfaStateMap);
}

TEST(Pipeline, ParsedPatternsCompile) {
    struct Case {
        const wchar_t* pattern;
        EpsilonChecker checker;
        const char* dfa;
    } cases[] = {
        {L"(<#d>\\d)(<&d>)+", PureEpsilonChecker, "0S: 0-9>1 | 1F: 0-9>2 | 2F: 0-9>2"},
        {L"a{0}", PureEpsilonChecker, "0S:"},
        {L"ab{0,0}c", PureEpsilonChecker, "0S: a>1 | 1: c>2 | 2F:"},
        {L"a|a{0}", RichEpsilonChecker, "0S: a>1 | 1F:"},
        {L"[a-c]|b", PureEpsilonChecker, "0S: a>1 b>2 c>1 | 1F: | 2F:"},
        {L"ab|c", PureEpsilonChecker, "0S: a>1 c>2 | 1: b>3 | 2F: | 3F:"},
        {L"a|a", PureEpsilonChecker, "0S: a>1 | 1F:"},
        {L"a*", RichEpsilonChecker, "0S: a>1 nop>2 | 1: a>1 nop>2 | 2F:"},
        {L"^a$", RichEpsilonChecker, "0S: ^>1 | 1: a>2 | 2: $>3 | 3F:"},
        {L"(!a)b", RichEpsilonChecker, "0S: neg>1 fail>2 | 1: a>3 | 2: b>4 | 3: end>2 | 4F:"},
        {L"(<x>a)|(<y>a)", RichEpsilonChecker,
         "0S: cap0>1 cap1>2 | 1: a>3 | 2: a>4 | 3: end>5 | 4: end>6 | 5F: | 6F:"},
        {L"(<x>a)|(<x>b)", RichEpsilonChecker,
         "0S: cap0>1 | 1: a>2 b>3 | 2: end>4 | 3: end>5 | 4F: | 5F:"},
        {L"(<$1>)|(<$1>)", RichEpsilonChecker, "0S: ref-1,1>1 | 1F:"},
        {L"(<$1>)|(<$2>)", RichEpsilonChecker, "0S: ref-1,1>1 ref-1,2>2 | 1F: | 2F:"},
        {L"(<$x>)|(<$y>)", RichEpsilonChecker, "0S: ref0,-1>1 ref1,-1>2 | 1F: | 2F:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(CompileToDfa(c.pattern, c.checker).Obj()), c.dfa);
    }
}

// Every reference to a definition is one shared node; each occurrence still gets states of its
// own, and a capture inside it keeps one number.
TEST(Pipeline, SharedDefinitionsBuildSeparateCopiesWithOneCaptureNumber) {
    Expression::Ref tree = ParseRegexExpression(L"(<#d>(<n>\\d))(<&d>)(<&d>)")->Merge();
    CharRange::List subsets;
    tree->NormalizeCharSet(subsets);
    Automaton::Ref enfa = tree->GenerateEpsilonNfa();
    EXPECT_EQ(Describe(enfa.Obj()),
              "0S: cap0>2 | 1: e>4 | 2: 0-9>3 | 3: end>1 | 4: cap0>6 | 5F: | 6: 0-9>7 | "
              "7: end>5");
    ASSERT_EQ(enfa->captureNames.size(), 1);
    EXPECT_EQ(enfa->captureNames[0], L"n");
}

// ---- compile limits ------------------------------------------------------------------------

// Whether the pattern is refused as too complex; the compact way from the tree to the DFA must
// refuse exactly the same patterns.
bool ThrowsTooComplex(const std::wstring& pattern, EpsilonChecker checker) {
    bool thrown = false;
    try {
        CompileToDfa(pattern, checker);
    } catch (const char* message) {
        EXPECT_STREQ(message, "Regular expression syntax error: Expression too complex.");
        thrown = true;
    }
    Expression::Ref tree = ParseRegexExpression(pattern)->Merge();
    CharRange::List subsets;
    tree->NormalizeCharSet(subsets);
    try {
        ExpressionToDfa(tree.Obj(), checker);
        EXPECT_FALSE(thrown) << "only the model pipeline refused it";
    } catch (const char* message) {
        EXPECT_STREQ(message, "Regular expression syntax error: Expression too complex.");
        EXPECT_TRUE(thrown) << "only the compact pipeline refused it";
    }
    return thrown;
}

// Loops whose epsilon-NFA would exhaust the machine fail at once, on either path: the size is
// known from the tree before anything is built.
TEST(CompileLimits, HugeLoopBoundsFailBeforeBuilding) {
    const wchar_t* patterns[] = {
        L"a{2000000000}",              // two billion copies
        L"a{2147483647}",              // the largest bound there is
        L"a{0,2147483647}?",           // as many optional copies
        L"(a{1000}){1000}{1000}",      // bounds that multiply
        L"(a{0,1000}){1000}",          // optional copies count as well
        L"(<#x>a{1000})(<&x>){1000}",  // a definition is built once per use
        L"[a-z]{999999}",              // under the state limit, over the transition limit
    };
    for (const wchar_t* pattern : patterns) {
        EXPECT_TRUE(ThrowsTooComplex(pattern, PureEpsilonChecker)) << pattern;
        EXPECT_TRUE(ThrowsTooComplex(pattern, RichEpsilonChecker)) << pattern;
    }
}

// A loop of no copies is one state whatever its body: loops around the body whose sizes
// multiply past any number (to infinity) neither refuse the pattern nor break the estimate, on
// the walk once per path and on the walk once per shared node (the definition doubles 17 times).
TEST(CompileLimits, ALoopOfNoCopiesCostsOneStateWhateverItsBody) {
    std::wstring nested = L"a";
    std::wstring shared = L"(<&d17>)";
    for (int i = 0; i < 80; i++) {
        nested = L"(" + nested + L"){65535}";
        shared = L"(" + shared + L"){65535}";
    }
    std::wstring definitions = L"(<#d0>a)";
    for (int i = 1; i <= 17; i++) {
        definitions += L"(<#d" + std::to_wstring(i) + L">(<&d" + std::to_wstring(i - 1) +
                       L">)(<&d" + std::to_wstring(i - 1) + L">))";
    }
    const std::wstring patterns[] = {L"(" + nested + L"){0}b", L"(" + nested + L"){0,0}b|c",
                                     definitions + L"(" + shared + L"){0}b"};
    for (const std::wstring& pattern : patterns) {
        SCOPED_TRACE(pattern.substr(0, 40));
        EXPECT_FALSE(ThrowsTooComplex(pattern, PureEpsilonChecker));
        EXPECT_FALSE(ThrowsTooComplex(pattern, RichEpsilonChecker));
        regex::Regex regex(pattern, true);
        EXPECT_TRUE(regex.TestHead(L"b"));
        EXPECT_FALSE(regex.TestHead(L"ab"));
    }
}

// The size known before building covers what the construction makes, and a definition used n
// times counts n times: the walk once per path (small trees) and the walk once per shared node
// (a definition doubled 16 times, past the first walk's visits) give the same sizes.
TEST(CompileLimits, TheEstimateCoversTheConstructionAndCountsEverySharedUse) {
    std::mt19937 random(31);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const wchar_t* const atoms[] = {L"a", L"[ab]", L"^", L"$", L"(<$x>)", L"bc"};
    const wchar_t* const loops[] = {L"",      L"*",   L"+",    L"?", L"{2}",
                                    L"{0,2}", L"{0}", L"{3,}", L"*?"};
    const wchar_t* const groups[] = {L"(", L"(<x>", L"(=", L"(!", L"(?"};
    nint shared = 0;
    for (int p = 0; p < 150; p++) {
        std::wstring pattern;
        for (int u = 1 + pick(4); u > 0; u--) {
            std::wstring unit = atoms[pick(6)];
            if (pick(3) == 0)
                unit = std::wstring(groups[pick(5)]) + unit + (pick(2) ? L"|a" : L"") + L")";
            pattern += unit + loops[pick(9)];
        }
        SCOPED_TRACE(std::string(pattern.begin(), pattern.end()));
        Expression::Ref tree = ParseRegexExpression(pattern)->Merge();
        CharRange::List subsets;
        tree->NormalizeCharSet(subsets);
        nint states, transitions;
        CheckEpsilonNfaSize(tree.Obj(), states, transitions);
        Automaton::Ref enfa = tree->GenerateEpsilonNfa();
        EXPECT_GE(states, enfa->states.size());
        EXPECT_GE(transitions, enfa->transitions.size());
        if (states > 15 || transitions > 30)
            continue;  // 65536 uses would pass the limits
        std::wstring doubled = L"(<#d0>" + pattern + L")";
        for (int i = 1; i <= 16; i++) {
            const std::wstring previous = L"(<&d" + std::to_wstring(i - 1) + L">)";
            doubled += L"(<#d" + std::to_wstring(i) + L">" + previous + previous + L")";
        }
        Expression::Ref uses = ParseRegexExpression(doubled + L"(<&d16>)")->Merge();
        CharRange::List more;
        uses->NormalizeCharSet(more);
        nint usedStates, usedTransitions;
        CheckEpsilonNfaSize(uses.Obj(), usedStates, usedTransitions);
        EXPECT_EQ(usedStates, 65536 * states);
        EXPECT_EQ(usedTransitions, 65536 * transitions + 65535);  // one edge per sequence
        shared++;
    }
    EXPECT_GT(shared, 40);
}

// A small NFA can still ask for a huge DFA or a huge conversion: both patterns stop at the step
// limit long before their DFA or NFA is complete. The path that keeps loop skips as edges builds
// both of them small.
TEST(CompileLimits, ExponentialDfaAndQuadraticNfaFail) {
    struct Case {
        const wchar_t* pattern;
        EpsilonChecker checker;
        bool fails;
    } cases[] = {
        {L"(a|b)*a(a|b){20}", PureEpsilonChecker, true},  // a DFA of 2^21 + 1 states
        {L"(a|b)*a(a|b){20}", RichEpsilonChecker, false},
        {L"(a?){3000}", PureEpsilonChecker, true},  // an NFA of 4.5 million edges
        {L"(a?){3000}", RichEpsilonChecker, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThrowsTooComplex(c.pattern, c.checker), c.fails) << c.pattern;
}

// A DFA of exactly MaxDfaStates states is built; one more state is refused. (A chain NFA costs
// one step per state, so the state limit is what stops it.)
TEST(CompileLimits, DfaStopsAtTheStateLimit) {
    Automaton::Ref nfa = new Automaton;
    nfa->startState = nfa->NewState();
    for (nint i = 1; i < MaxDfaStates; i++)
        nfa->NewChars(nfa->states[i - 1].Obj(), nfa->NewState(), CharRange(L'a', L'a'));
    nfa->states[MaxDfaStates - 1]->finalstate = true;
    {
        collections::Group<State*, State*> dfaStateMap;
        EXPECT_EQ(NfaToDfa(nfa, dfaStateMap)->states.size(), MaxDfaStates);
    }
    nfa->NewChars(nfa->states[MaxDfaStates - 1].Obj(), nfa->NewState(), CharRange(L'a', L'a'));
    collections::Group<State*, State*> dfaStateMap;
    try {
        NfaToDfa(nfa, dfaStateMap);
        ADD_FAILURE() << "a DFA beyond the limit was built";
    } catch (const char* message) {
        EXPECT_STREQ(message, ExpressionTooComplexMessage);
    }
}

// Large realistic patterns stay well within the limits (the literal of 100,000 characters is
// in the depth tests above).
TEST(CompileLimits, RealisticPatternsCompile) {
    std::wstring keywords = L"(";
    for (int i = 0; i < 2000; i++) {
        std::wstring word;
        for (int n = i * 7919; word.size() < static_cast<size_t>(3 + i % 6); n = n / 26 + i)
            word += static_cast<wchar_t>(L'a' + n % 26);
        keywords += word + L"|";
    }
    keywords += L"[a-zA-Z_]\\w*|\\d+|\"(\\\\\\.|[^\"\\\\])*\")";
    EXPECT_FALSE(ThrowsTooComplex(keywords, PureEpsilonChecker));  // the lexer's path
    for (EpsilonChecker checker : {PureEpsilonChecker, RichEpsilonChecker}) {
        for (const wchar_t* pattern : {L"(a|b)*a(a|b){12}", L"(a?){200}", L"\\.*a{1000}"})
            EXPECT_FALSE(ThrowsTooComplex(pattern, checker)) << pattern;
    }
}

// The factories themselves refuse to grow an automaton past the limits, whoever builds it, and
// leave it as it was.
TEST(CompileLimits, FactoriesStopAtTheAutomatonLimits) {
    Automaton automaton;
    State* a = automaton.NewState();
    for (nint i = 1; i < MaxAutomatonStates; i++)
        automaton.NewState();
    EXPECT_THROW(automaton.NewState(), const char*);
    EXPECT_EQ(automaton.states.size(), MaxAutomatonStates);
    for (nint i = 0; i < MaxAutomatonTransitions; i++)
        automaton.NewEpsilon(a, a);
    EXPECT_THROW(automaton.NewChars(a, a, CharRange(L'a', L'a')), const char*);
    EXPECT_EQ(automaton.transitions.size(), MaxAutomatonTransitions);
    EXPECT_EQ(a->transitions.size(), MaxAutomatonTransitions);
    EXPECT_EQ(a->inputs.size(), MaxAutomatonTransitions);
}

}  // namespace
