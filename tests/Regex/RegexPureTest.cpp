// PureInterpretor: table construction and its two errors, the longest match with its success
// and failure fields, the scan, the single steps, related final states, and the characters the
// class table does not cover (code 0, codes above U+FFFF, negative codes).
#include "nubo/Regex/RegexPure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "MatcherPipeline.h"
#include "nubo/Regex/internal/RegexCompactAutomaton.h"

using namespace nubo;
using namespace nubo::regex_internal;
using nubo::regex_test::CompilePure;

namespace {

// from and to are positions in the automaton's state list, and begin and end are both included in
// the range, so {0, 1, L'a', L'a'} is an edge on the single character a.
struct Edge {
    nint from;
    nint to;
    wchar_t begin;
    wchar_t end;
};

// A DFA made by hand: `count` states (state 0 the start), the given final states and Chars edges.
Automaton::Ref MakeDfa(nint count, std::initializer_list<nint> finals,
                       std::initializer_list<Edge> edges) {
    // The states are made before the edges, because NewChars takes pointers to existing states. A
    // state's number is its creation order, so the from, to and finals values must lie below
    // count, and count must be at least 1 for states[0] to exist.
    Automaton::Ref dfa = new Automaton;
    for (nint i = 0; i < count; i++)
        dfa->NewState();
    dfa->startState = dfa->states[0].Obj();
    for (nint f : finals)
        dfa->states[f]->finalstate = true;
    // Edges are added in the order of the list. That order matters to the constructor tests, which
    // expect the first bad transition of a state to be the one reported.
    for (const Edge& e : edges) {
        dfa->NewChars(dfa->states[e.from].Obj(), dfa->states[e.to].Obj(),
                      CharRange(e.begin, e.end));
    }
    return dfa;
}

CharRange::List Subsets(std::initializer_list<CharRange> ranges) {
    // The position of a range in this list becomes its class number, so the order of the arguments
    // fixes the columns of the transition table. With a, b, c the columns are 0, 1, 2, and column
    // 3 is the class of characters in no range.
    CharRange::List list;
    for (const CharRange& r : ranges)
        list.add(r);
    return list;
}

// Exposes the related-final-state table to check that it is built once.
struct PureProbe : PureInterpretor {
    using PureInterpretor::PureInterpretor;
    // Null until PrepareForRelatedFinalStateTable has run, so comparing the pointer before and
    // after a second call shows whether the table was built again.
    const nint* RelatedTable() const { return relatedFinalState; }
};

// Exposes the class table.
struct ClassProbe : PureInterpretor {
    using PureInterpretor::PureInterpretor;
    // The argument indexes the table directly and must lie in 0..65535; characters beyond that get
    // their class by another way than charMap.
    int ClassOf(nint c) const { return charMap[c]; }
};

// abc: 0 -a-> 1 -b-> 2 -c-> 3 (final).
Automaton::Ref AbcDfa() {
    return MakeDfa(4, {3}, {{0, 1, L'a', L'a'}, {1, 2, L'b', L'b'}, {2, 3, L'c', L'c'}});
}

CharRange::List AbcSubsets() {
    return Subsets({CharRange(L'a', L'a'), CharRange(L'b', L'b'), CharRange(L'c', L'c')});
}

// The expected fields of one MatchHead call. On success terminateState is -1; on failure
// finalState is -1, and terminateState is the last live state only if at least one character was
// consumed.
struct HeadCase {
    const wchar_t* text;
    bool success;
    nint length;
    nint finalState;
    nint terminateState;
};

void ExpectHead(PureInterpretor& pure, const HeadCase& c) {
    SCOPED_TRACE(testing::Message() << "text \"" << std::wstring(c.text).size() << " chars\"");
    PureResult result;
    // Two characters stand before the matched position so that the two pointers differ: start must
    // come out as 2, the offset from the beginning of the text, while length still counts from the
    // position itself.
    const std::wstring text = std::wstring(L"--") + c.text;
    EXPECT_EQ(c.success, pure.MatchHead(text.c_str() + 2, text.c_str(), result));
    EXPECT_EQ(2, result.start);
    EXPECT_EQ(c.length, result.length);
    EXPECT_EQ(c.finalState, result.finalState);
    EXPECT_EQ(c.terminateState, result.terminateState);
}

TEST(PureInterpretorTest, MatchHeadReportsSuccessAndFailureFields) {
    CharRange::List subsets = AbcSubsets();
    PureInterpretor pure(AbcDfa(), subsets);
    // On abx the walk goes 0, 1, 2 and dies at x, which gives length 2 and terminateState 2. On
    // xbc it dies at the first character, so length is 0 and terminateState stays -1 although the
    // walk stood in state 0. The empty text gives the same fields.
    const HeadCase cases[] = {
        {L"abc", true, 3, 3, -1},   {L"abcd", true, 3, 3, -1}, {L"abx", false, 2, -1, 2},
        {L"xbc", false, 0, -1, -1}, {L"ab", false, 2, -1, 2},  {L"a", false, 1, -1, 1},
        {L"", false, 0, -1, -1},
    };
    for (const HeadCase& c : cases)
        ExpectHead(pure, c);
}

TEST(PureInterpretorTest, MatchHeadFindsTheLongestMatch) {
    // ab|abcd: 0 -a-> 1 -b-> 2 (final) -c-> 3 -d-> 4 (final).
    CharRange::List subsets = Subsets({CharRange(L'a', L'a'), CharRange(L'b', L'b'),
                                       CharRange(L'c', L'c'), CharRange(L'd', L'd')});
    PureInterpretor pure(
        MakeDfa(5, {2, 4},
                {{0, 1, L'a', L'a'}, {1, 2, L'b', L'b'}, {2, 3, L'c', L'c'}, {3, 4, L'd', L'd'}}),
        subsets);
    // Each text goes through final state 2 at length 2. On abcx the walk goes on to state 3, dies
    // at x and has to fall back to the remembered length 2 and state 2, not report the 3
    // characters it read.
    const HeadCase cases[] = {
        {L"abcx", true, 2, 2, -1},
        {L"abcd", true, 4, 4, -1},
        {L"abc", true, 2, 2, -1},
        {L"abcdd", true, 4, 4, -1},
    };
    for (const HeadCase& c : cases)
        ExpectHead(pure, c);
}

TEST(PureInterpretorTest, MatchHeadWalksRunsOfAState) {
    // ab*(c+d)?: 0 -a-> 1 (final) -b-> 1, 1 -c-> 2 -c-> 2 -d-> 3 (final); and ab*c with the run
    // of b in a state that is not final: 0 -a-> 1 -b-> 1 -c-> 2 (final). A run may end at
    // another state, at a dead end, at the end of the text or at a character outside the table.
    CharRange::List subsets =
        Subsets({CharRange(L'a', L'a'), CharRange(L'b', L'b'), CharRange(L'c', L'c'),
                 CharRange(L'd', L'd'), CharRange(0x10000, 0x10000)});
    // State 1 is final and loops on b, so each further b extends the match; state 2 loops on c
    // without being final, so a run there counts only if a d follows. U+10000 has a class of its
    // own but no edge, so it ends the walk from every state.
    PureInterpretor finalRun(MakeDfa(4, {1, 3},
                                     {{0, 1, L'a', L'a'},
                                      {1, 1, L'b', L'b'},
                                      {1, 2, L'c', L'c'},
                                      {2, 2, L'c', L'c'},
                                      {2, 3, L'd', L'd'}}),
                             subsets);
    // Trace of abbccc: the match grows to length 3 in state 1, the c's lead to state 2 and the
    // text ends there, so the result is 3 and state 1. With abbccd the d reaches state 3, and the
    // whole 6 characters count.
    const HeadCase finalCases[] = {
        {L"abbb", true, 4, 1, -1},
        {L"abbbc", true, 4, 1, -1},
        {L"abbcccd", true, 7, 3, -1},
        {L"abbccc", true, 3, 1, -1},
        {L"abbccd", true, 6, 3, -1},
        {L"abbx", true, 3, 1, -1},
        {L"a", true, 1, 1, -1},
        {L"abb\U00010000", true, 3, 1, -1},
        {L"abcc\U00010000d", true, 2, 1, -1},
    };
    for (const HeadCase& c : finalCases)
        ExpectHead(finalRun, c);
    PureInterpretor liveRun(
        MakeDfa(3, {2}, {{0, 1, L'a', L'a'}, {1, 1, L'b', L'b'}, {1, 2, L'c', L'c'}}), subsets);
    // With no final state on the way, a run that ends early is a failure whose length is the
    // characters consumed: abbx gives 3 and terminateState 1. In the last U+10000 case the c
    // behind it must not be reached, since the walk is already dead.
    const HeadCase liveCases[] = {
        {L"abbb", false, 4, -1, 1}, {L"abbbc", true, 5, 2, -1},
        {L"abbx", false, 3, -1, 1}, {L"abb\U00010000c", false, 3, -1, 1},
        {L"ac", true, 2, 2, -1},
    };
    for (const HeadCase& c : liveCases)
        ExpectHead(liveRun, c);
}

TEST(PureInterpretorTest, MatchScansForTheFirstPosition) {
    CharRange::List subsets = AbcSubsets();
    PureInterpretor pure(AbcDfa(), subsets);
    const wchar_t* text = L"xxabcabc";
    PureResult result;
    // The scan fails at both x's and succeeds at 2. The second call begins at offset 3, inside the
    // first match, and must still report 5, because start is measured from the text and not from
    // where the scan began.
    ASSERT_TRUE(pure.Match(text, text, result));
    EXPECT_EQ(2, result.start);
    EXPECT_EQ(3, result.length);
    ASSERT_TRUE(pure.Match(text + 3, text, result));
    EXPECT_EQ(5, result.start);

    // After a failed scan the result holds the last position tried.
    const wchar_t* miss = L"zab";
    // Position 1 gets as far as ab with length 2, but the fields come from position 2, where b has
    // no edge from the start state. Hence length 0 and terminateState -1 rather than the best
    // partial walk.
    EXPECT_FALSE(pure.Match(miss, miss, result));
    EXPECT_EQ(2, result.start);
    EXPECT_EQ(0, result.length);
    EXPECT_EQ(-1, result.terminateState);
}

TEST(PureInterpretorTest, MatchOnEmptyTextLeavesTheResultUntouched) {
    CharRange::List subsets = AbcSubsets();
    PureInterpretor pure(AbcDfa(), subsets);
    // Match tries no position when the first character is the terminating zero, so nothing writes
    // the result and the four distinct values must survive. MatchHead differs here: on an empty
    // text it does fill the fields.
    PureResult result{7, 8, 9, 10};
    EXPECT_FALSE(pure.Match(L"", L"", result));
    EXPECT_EQ(7, result.start);
    EXPECT_EQ(8, result.length);
    EXPECT_EQ(9, result.finalState);
    EXPECT_EQ(10, result.terminateState);
}

TEST(PureInterpretorTest, SingleStepsAcceptAnyStateValue) {
    CharRange::List subsets = AbcSubsets();
    PureInterpretor pure(AbcDfa(), subsets);
    EXPECT_EQ(0, pure.GetStartState());
    EXPECT_EQ(1, pure.Transit(L'a', 0));
    EXPECT_EQ(-1, pure.Transit(L'b', 0));
    EXPECT_EQ(-1, pure.Transit(L'z', 0));  // outside every range: the last class
    // The automaton has states 0 to 3, so 4 is the first number past the end and -1 is what a
    // failed Transit returns. Accepting them lets a caller feed a dead state back in without a
    // check of its own.
    for (nint state : {-1, -2, 4, 1000}) {
        EXPECT_EQ(-1, pure.Transit(L'a', state)) << state;
        EXPECT_FALSE(pure.IsFinalState(state)) << state;
        EXPECT_TRUE(pure.IsDeadState(state)) << state;
        EXPECT_EQ(-1, pure.GetRelatedFinalState(state)) << state;
    }
    EXPECT_FALSE(pure.IsFinalState(0));
    EXPECT_FALSE(pure.IsDeadState(0));
    // A final state without outgoing transitions is final and dead.
    EXPECT_TRUE(pure.IsFinalState(3));
    EXPECT_TRUE(pure.IsDeadState(3));
}

TEST(PureInterpretorTest, RelatedFinalStatesFollowLowestColumnWithinPass) {
    // Columns a, b, c. State 2 reaches the final 4 directly by b, but state 1 (set earlier in
    // the same pass, lower column a) already leads to the final 3. State 5 reaches nothing.
    CharRange::List subsets = AbcSubsets();
    // First pass: state 0 finds 2 and 5 still unset, state 1 takes 3 from its c edge, and state 2
    // looks at column a first, where state 1 already holds 3. Second pass: state 0 takes 3 through
    // state 2. Were the values of a pass held back until its end, state 2 would get 4 instead.
    PureProbe pure(MakeDfa(6, {3, 4},
                           {{0, 2, L'a', L'a'},
                            {0, 5, L'c', L'c'},
                            {1, 3, L'c', L'c'},
                            {2, 1, L'a', L'a'},
                            {2, 4, L'b', L'b'}}),
                   subsets);
    // Until the table is prepared the answer is -1 for each state, including the final states 3
    // and 4, which later map to themselves.
    for (nint state = 0; state < 6; state++)
        EXPECT_EQ(-1, pure.GetRelatedFinalState(state));
    pure.PrepareForRelatedFinalStateTable();
    const nint expected[] = {3, 3, 3, 3, 4, -1};
    for (nint state = 0; state < 6; state++) {
        EXPECT_EQ(expected[state], pure.GetRelatedFinalState(state)) << state;
    }
    const nint* table = pure.RelatedTable();
    pure.PrepareForRelatedFinalStateTable();
    EXPECT_EQ(table, pure.RelatedTable());
}

// The related table as repeated passes over the states compute it, for comparison.
std::vector<nint> RelatedByPasses(const std::vector<std::vector<nint>>& next,
                                  const std::vector<bool>& final) {
    const nint count = static_cast<nint>(next.size());
    std::vector<nint> related(count);
    for (nint i = 0; i < count; i++)
        related[i] = final[i] ? i : -1;
    // Values are written in place, so a later state sees what an earlier one got in the same pass;
    // the expected results depend on this. An entry that is set is not changed again, so each
    // repeated pass has filled at least one more entry and the loop ends even on cycles.
    for (bool changed = true; changed;) {
        changed = false;
        for (nint i = 0; i < count; i++) {
            if (related[i] != -1)
                continue;
            for (nint target : next[i]) {
                if (target != -1 && related[target] != -1) {
                    related[i] = related[target];
                    changed = true;
                    // The lowest column that leads to a known final state decides. Going on would
                    // let a higher column overwrite it.
                    break;
                }
            }
        }
    }
    return related;
}

TEST(PureInterpretorTest, RelatedFinalStatesMatchRepeatedPassesOnRandomDfas) {
    const wchar_t columns[] = {L'a', L'b', L'c'};
    CharRange::List subsets = AbcSubsets();
    unsigned seed = 12345;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same automata on
    // each run. The upper 16 bits are taken because the low bits of such a generator repeat with
    // short periods.
    auto random = [&seed](unsigned bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (int round = 0; round < 300; round++) {
        const nint count = 1 + static_cast<nint>(random(30));
        std::vector<std::vector<nint>> next(count, std::vector<nint>(3, -1));
        std::vector<bool> final(count, false);
        Automaton::Ref dfa = new Automaton;
        for (nint i = 0; i < count; i++)
            dfa->NewState();
        dfa->startState = dfa->states[0].Obj();
        for (nint i = 0; i < count; i++) {
            final[i] = random(6) == 0;
            dfa->states[i]->finalstate = final[i];
            // At most one edge is made for each state and column, so the automaton stays
            // deterministic, and next records the same edge for the comparison. A skipped column
            // keeps its -1.
            for (nint j = 0; j < 3; j++) {
                if (random(3) == 0)
                    continue;
                next[i][j] = static_cast<nint>(random(count));
                dfa->NewChars(dfa->states[i].Obj(), dfa->states[next[i][j]].Obj(),
                              CharRange(columns[j], columns[j]));
            }
        }
        PureInterpretor pure(dfa, subsets);
        pure.PrepareForRelatedFinalStateTable();
        // Both sides must agree on which final state is chosen, not just on whether one can be
        // reached, so the reference follows the same state and column order.
        const std::vector<nint> expected = RelatedByPasses(next, final);
        for (nint i = 0; i < count; i++)
            ASSERT_EQ(expected[i], pure.GetRelatedFinalState(i))
                << "round " << round << " state " << i;
    }
}

// The constructor's two messages, as GBK bytes.
const unsigned char kOnlyChars[] = {0xD6, 0xBB, 0xBD, 0xD3, 0xCA, 0xDC, 'T',  'r',  'a', 'n',
                                    's',  'i',  't',  'i',  'o',  'n',  ':',  ':',  'C', 'h',
                                    'a',  'r',  's',  0xD7, 0xAA, 0xBB, 0xBB, 0xA1, 0xA3};
const unsigned char kNotNormalised[] = {
    0xD6, 0xB8, 0xB6, 0xA8, 0xB5, 0xC4, 0xD7, 0xD6, 0xB7, 0xFB, 0xBC, 0xAF, 0xD7, 0xAA, 0xBB, 0xBB,
    0xC3, 0xBB, 0xD3, 0xD0, 0xB3, 0xF6, 0xCF, 0xD6, 0xD4, 0xDA, 0xD5, 0xFD, 0xB9, 0xE6, 0xBB, 0xAF,
    0xB5, 0xC4, 0xD7, 0xD6, 0xB7, 0xFB, 0xBC, 0xAF, 0xBD, 0xE1, 0xB9, 0xFB, 0xC9, 0xCF, 0xA1, 0xA3};

// The byte arrays carry no terminating zero, so their size has to be passed along; building the
// string from the pointer alone would read past the end.
std::string Message(const char* prefix, const unsigned char* bytes, size_t size) {
    return std::string(prefix) + std::string(reinterpret_cast<const char*>(bytes), size);
}

// Construction is expected to throw a plain C string, whose text is copied into the returned
// string. An exception of another type passes through and fails the test, and the fallback text
// makes a constructor that accepts the automaton show up as a mismatch.
std::string Thrown(Automaton::Ref dfa, CharRange::List& subsets) {
    try {
        PureInterpretor pure(dfa, subsets);
    } catch (const char* message) {
        return message;
    }
    return "(nothing thrown)";
}

TEST(PureInterpretorTest, ConstructorRejectsTransitionsOtherThanChars) {
    Automaton::Ref dfa = AbcDfa();
    dfa->NewNop(dfa->states[3].Obj(), dfa->states[0].Obj());  // range (0, 0): the type test wins
    CharRange::List subsets = AbcSubsets();
    // The adjacent literals join, so this message has PureInterpretor once more after the # sign.
    // The message for a bad range lacks it, which helps tell the two errors apart.
    EXPECT_EQ(Message("PureInterpretor::PureInterpretor(Automaton::Ref, CharRange::List&)#"
                      "PureInterpretor",
                      kOnlyChars, sizeof kOnlyChars),
              Thrown(dfa, subsets));
}

TEST(PureInterpretorTest, ConstructorRejectsRangesOutsideTheSubsets) {
    CharRange::List subsets = AbcSubsets();
    // The members a..a and b..b together cover a..b, yet the edge is refused: a transition's range
    // has to be one of the subsets itself, not a union of them.
    Automaton::Ref dfa = MakeDfa(2, {1}, {{0, 1, L'a', L'b'}});  // a..b is not a member
    EXPECT_EQ(Message("PureInterpretor::PureInterpretor(Automaton::Ref, CharRange::List&)#",
                      kNotNormalised, sizeof kNotNormalised),
              Thrown(dfa, subsets));
}

// Transitions are examined state by state, each state's in order, the type test first.
TEST(PureInterpretorTest, ConstructorReportsTheFirstBadTransitionInStateOrder) {
    CharRange::List subsets = AbcSubsets();
    // State 0 has the unknown range a..b and state 1 the epsilon transition. The range error must
    // win because state 0 is examined first; checking all types before any range would report the
    // other message.
    Automaton::Ref rangeFirst = MakeDfa(2, {1}, {{0, 1, L'a', L'b'}});
    rangeFirst->NewEpsilon(rangeFirst->states[1].Obj(), rangeFirst->states[0].Obj());
    EXPECT_EQ(Message("PureInterpretor::PureInterpretor(Automaton::Ref, CharRange::List&)#",
                      kNotNormalised, sizeof kNotNormalised),
              Thrown(rangeFirst, subsets));
    Automaton::Ref typeFirst = MakeDfa(2, {1}, {{0, 1, L'a', L'a'}});
    // Here state 0 is valid, and state 1 holds the transition of the wrong type before the one
    // with the unknown range x..x, so the type error is reported.
    typeFirst->NewBeginString(typeFirst->states[1].Obj(), typeFirst->states[0].Obj());
    typeFirst->NewChars(typeFirst->states[1].Obj(), typeFirst->states[0].Obj(),
                        CharRange(L'x', L'x'));
    EXPECT_EQ(Message("PureInterpretor::PureInterpretor(Automaton::Ref, CharRange::List&)#"
                      "PureInterpretor",
                      kOnlyChars, sizeof kOnlyChars),
              Thrown(typeFirst, subsets));
}

// The tables are public fields, read as they are by the stages built on the matcher.
TEST(PureInterpretorTest, TablesFollowTheDfaAndTheSubsets) {
    CharRange::List subsets;
    Automaton::Ref dfa = regex_test::CompileDfa(L"a|[b-c]d", PureEpsilonChecker, subsets);
    PureInterpretor pure(dfa, subsets);
    ASSERT_EQ(subsets.size(), 3);
    // Three subsets, a, b-c and d, plus one last class for all other characters make 4 columns.
    // The classes below probe the neighbours of the ranges, the character before a and the one
    // after d, as well as both ends of the table.
    EXPECT_EQ(pure.charSetCount, 4);
    EXPECT_EQ(pure.stateCount, 4);
    EXPECT_EQ(pure.startState, 0);
    EXPECT_EQ(pure.relatedFinalState, nullptr);
    const std::pair<wchar_t, int> classes[] = {{L'a', 0}, {L'b', 1}, {L'c', 1}, {L'd', 2},
                                               {0, 3},    {L'e', 3}, {L'`', 3}, {0xFFFF, 3}};
    for (const auto& c : classes)
        EXPECT_EQ(pure.charMap[c.first], c.second) << static_cast<int>(c.first);
    // State 0 goes to the final state 1 on a and to state 2 on b or c, and state 2 goes to the
    // final state 3 on d. Column 3 is -1 in each row, so a character outside the subsets ends a
    // walk.
    const nint rows[4][4] = {{1, 2, -1, -1}, {-1, -1, -1, -1}, {-1, -1, 3, -1}, {-1, -1, -1, -1}};
    const bool finals[4] = {false, true, false, true};
    for (nint state = 0; state < 4; state++) {
        EXPECT_EQ(pure.finalState[state], finals[state]) << state;
        for (nint c = 0; c < 4; c++)
            EXPECT_EQ(pure.transition[state][c], rows[state][c]) << state << "," << c;
    }
    pure.PrepareForRelatedFinalStateTable();
    ASSERT_NE(pure.relatedFinalState, nullptr);
    EXPECT_EQ(pure.relatedFinalState[0], 1);
    EXPECT_EQ(pure.relatedFinalState[2], 3);
}

// The start state is the position of the DFA's startState, whichever it is.
TEST(PureInterpretorTest, StartStateNeedNotBeTheFirst) {
    CharRange::List subsets = AbcSubsets();
    // The edges run from the highest state down: 2 -a-> 1 -b-> 0. MakeDfa sets state 0 as the
    // start, so startState is replaced before the matcher is built. The match then ends in state
    // 0, which must be reported as a real final state, since -1 is the value for none.
    Automaton::Ref dfa = MakeDfa(3, {0}, {{2, 1, L'a', L'a'}, {1, 0, L'b', L'b'}});
    dfa->startState = dfa->states[2].Obj();
    PureInterpretor pure(dfa, subsets);
    EXPECT_EQ(pure.GetStartState(), 2);
    PureResult result;
    const wchar_t* text = L"abc";
    ASSERT_TRUE(pure.MatchHead(text, text, result));
    EXPECT_EQ(result.length, 2);
    EXPECT_EQ(result.finalState, 0);
}

// An automaton without states makes an interpreter that matches nothing.
TEST(PureInterpretorTest, AutomatonWithoutStatesMatchesNothing) {
    Automaton::Ref dfa = new Automaton;
    CharRange::List subsets;
    PureInterpretor pure(dfa, subsets);
    EXPECT_EQ(pure.stateCount, 0);
    // With no subsets the one remaining class is the class of characters in no range. The calls
    // below must cope with tables that have no rows, preparing the related table included.
    EXPECT_EQ(pure.charSetCount, 1);
    PureResult result;
    const wchar_t* text = L"ab";
    EXPECT_FALSE(pure.MatchHead(text, text, result));
    EXPECT_FALSE(pure.Match(text, text, result));
    EXPECT_EQ(pure.Transit(L'a', 0), -1);
    pure.PrepareForRelatedFinalStateTable();
    EXPECT_EQ(pure.GetRelatedFinalState(0), -1);
}

TEST(PureInterpretorTest, CharactersOutsideTheTableGetTheClassOfTheirRange) {
    // State 0 leads to state i+1 on class i, so Transit reveals the class of a character.
    CharRange::List subsets = Subsets(
        {CharRange(-0x7FFFFFFF - 1, -1000), CharRange(-5, 3), CharRange(L'a', L'a'),
         CharRange(0xFFF0, 0x10005), CharRange(0x1F600, 0x1F64F), CharRange(0x20000, 0x7FFFFFFF)});
    // Each of the six classes gets its own target state, so state i+1 stands for class i and -1
    // for the last class. For example, 0x1F600 lies in the range at position 4 and must lead to
    // state 5.
    Automaton::Ref dfa = MakeDfa(7, {1, 2, 3, 4, 5, 6}, {});
    for (nint i = 0; i < subsets.size(); i++) {
        dfa->NewChars(dfa->states[0].Obj(), dfa->states[i + 1].Obj(), subsets[i]);
    }
    PureInterpretor pure(dfa, subsets);
    const struct {
        wchar_t c;
        nint state;
    } cases[] = {
        {0, -1},  // the terminating NUL is never consumed, although -5..3 holds it
        {2, 2},
        {-3, 2},
        {-5, 2},
        {-6, -1},
        {-999, -1},
        {-1000, 1},
        {-0x7FFFFFFF - 1, 1},
        {L'a', 3},
        {L'b', -1},
        {0xFFF5, 4},
        {0xFFFF, 4},
        {0x10000, 4},
        {0x10005, 4},
        {0x10006, -1},
        {0x1F5FF, -1},
        {0x1F600, 5},
        {0x1F64F, 5},
        {0x1F650, -1},
        {0x20000, 6},
        {0x7FFFFFFF, 6},
    };
    // The values sit on both sides of each boundary. The range 0xFFF0..0x10005 crosses the end of
    // the class table, so 0xFFFF, read from the table, and 0x10000, looked up among the ranges,
    // must give the same state 4.
    for (const auto& c : cases) {
        EXPECT_EQ(c.state, pure.Transit(c.c, 0)) << std::hex << static_cast<long>(c.c);
    }
    const wchar_t emoji[] = {0x1F601, 0};
    PureResult result;
    ASSERT_TRUE(pure.MatchHead(emoji, emoji, result));
    EXPECT_EQ(1, result.length);
    // A negative character matches through its range, as in the backtracking matcher.
    const wchar_t negative[] = {L'x', -4, 0};
    // The x belongs to no range, so position 0 fails; -4 lies in -5..3, class 1, and leads to the
    // final state 2, which gives a match of one character at position 1.
    ASSERT_TRUE(pure.Match(negative, negative, result));
    EXPECT_EQ(1, result.start);
    EXPECT_EQ(1, result.length);
}

// The class table as the plain rule gives it: every entry the last class, then each range in list
// order over the entries it covers, a later range overwriting an earlier one; code 0 never has a
// range. The construction writes ascending, disjoint lists in one pass instead.
std::vector<int> PlainClassTable(CharRange::List& subsets) {
    std::vector<int> table(65536, subsets.size());
    for (nint i = 0; i < subsets.size(); i++) {
        // Clipping to 0..65535 handles ranges partly or wholly outside the table: -5..3 covers
        // entries 0 to 3, and 0x10000..0x20000 covers none. A reversed range such as z..a also
        // runs the loop zero times.
        for (long c = std::max<long>(subsets[i].begin, 0);
             c <= std::min<long>(subsets[i].end, 65535); c++)
            table[c] = i;
    }
    // This has to follow the loop, because a range such as -5..3 has just written its class into
    // entry 0.
    table[0] = subsets.size();
    return table;
}

void ExpectPlainClassTable(CharRange::List& subsets) {
    // A single state without edges is enough to build the class table. It also lets overlapping
    // and reversed lists through, as there is no transition whose range would have to be found in
    // the list.
    Automaton::Ref dfa = MakeDfa(1, {}, {});
    ClassProbe pure(dfa, subsets);
    std::vector<int> expected = PlainClassTable(subsets);
    nint wrong = 0;
    for (nint c = 0; c < 65536; c++) {
        // The counter moves on mismatches alone, so a wrong table reports its first three codes
        // instead of up to 65536 failures.
        if (pure.ClassOf(c) != expected[c] && wrong++ < 3)
            ADD_FAILURE() << "code " << c << ": " << pure.ClassOf(c) << " != " << expected[c];
    }
}

TEST(PureInterpretorTest, ClassTableFollowsThePlainRule) {
    const std::vector<std::vector<CharRange>> cases = {
        {},
        {CharRange(1, 65535)},
        {CharRange(0, 0)},
        {CharRange(-5, 3), CharRange(L'a', L'z'), CharRange(0xFFF0, 0x10005)},
        {CharRange(L'a', L'a'), CharRange(L'b', L'b'), CharRange(65535, 65535)},
        {CharRange(0x10000, 0x20000)},
        {CharRange(L'a', L'z'), CharRange(L'c', L'd')},  // overlapping: the later one wins
        {CharRange(L'z', L'a'), CharRange(L'b', L'c')},  // a reversed range covers nothing
    };
    for (const auto& ranges : cases) {
        CharRange::List subsets;
        for (const CharRange& r : ranges)
            subsets.add(r);
        ExpectPlainClassTable(subsets);
    }
    std::mt19937 random(8);
    for (int round = 0; round < 200; round++) {
        CharRange::List subsets;
        // Even rounds build ascending, disjoint lists, the shape the one-pass construction is
        // meant for. Odd rounds draw each start independently, so ranges may overlap or come out
        // of order and the later one has to win.
        const bool disjoint = round % 2 == 0;
        wchar_t next = static_cast<wchar_t>(random() % 40) - 10;
        for (int n = random() % 8; n > 0; n--) {
            wchar_t begin = disjoint ? next : static_cast<wchar_t>(random() % 70000) - 10;
            // Every third round allows widths up to 30000 characters, so a few ranges can run past
            // 65535; the other rounds stay at 40 or fewer.
            wchar_t end = begin + static_cast<wchar_t>(random() % (round % 3 == 0 ? 30000 : 40));
            subsets.add(CharRange(begin, end));
            // The gap is 0 to 2 characters, so neighbouring ranges sometimes touch without
            // overlapping, which shows an off-by-one at a boundary.
            next = end + 1 + static_cast<wchar_t>(random() % 3);
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectPlainClassTable(subsets);
    }
}

// A compiled expression builds its matcher from the compact DFA; the tables are those built
// from the DFA's objects.
TEST(PureInterpretorTest, CompactDfaGivesTheTablesOfTheModel) {
    for (const wchar_t* pattern : {L"ab|abcd", L"[A-Za-z_][A-Za-z0-9_]*", L"(a|b)*a(a|b){3}",
                                   L"[^a-c]+x|\\.{2,3}", L"[0-9]+(.[0-9]+)?", L"do|double|done"}) {
        CharRange::List subsets;
        Automaton::Ref model = regex_test::CompileDfa(pattern, PureEpsilonChecker, subsets);
        // The pattern is parsed a second time so that the compact path works on its own tree.
        // Normalizing that tree fills treeSubsets, which the second matcher needs for its classes.
        Expression::Ref tree = ParseRegexExpression(pattern)->Merge();
        CharRange::List treeSubsets;
        tree->NormalizeCharSet(treeSubsets);
        CompactAutomaton compact;
        ExpressionToCompactDfa(tree.Obj(), PureEpsilonChecker, compact);
        PureInterpretor fromModel(model, subsets);
        PureInterpretor fromCompact(compact, treeSubsets);
        ASSERT_EQ(fromModel.GetStartState(), fromCompact.GetStartState());
        // States are compared by number, so both constructions must number them alike, not merely
        // accept the same texts. The loop also takes one number below and one above the valid
        // states, where the two must agree as well.
        for (nint state = -1; state <= model->states.size(); state++) {
            ASSERT_EQ(fromModel.IsFinalState(state), fromCompact.IsFinalState(state));
            for (wchar_t c = 0; c < 300; c++)
                ASSERT_EQ(fromModel.Transit(c, state), fromCompact.Transit(c, state))
                    << "state " << state << ", code " << static_cast<int>(c);
        }
    }
}

TEST(PureInterpretorTest, EmptyMatchesAreNeverReported) {
    auto pure = CompilePure(L"a*");
    PureResult result;
    // The pattern a* accepts the empty string, but a walk that consumes nothing must fail here
    // instead of succeeding with length 0. Otherwise the scan of baa would stop at position 0 and
    // miss the two a's at position 1.
    EXPECT_FALSE(pure->MatchHead(L"b", L"b", result));
    EXPECT_FALSE(pure->Match(L"b", L"b", result));
    ASSERT_TRUE(pure->Match(L"baa", L"baa", result));
    EXPECT_EQ(1, result.start);
    EXPECT_EQ(2, result.length);
}

TEST(PureInterpretorTest, PatternsFromText) {
    // The #d and &d case needs a digit and then one or more further digits, so x12y3 matches 12
    // and the lone 3 could not match. The split literal keeps the final a from being read as
    // another digit of the hexadecimal escape.
    const struct {
        const wchar_t* pattern;
        const wchar_t* text;
        bool success;
        nint start;
        nint length;
    } cases[] = {
        {L"ab|abcd", L"abcx", true, 0, 2},
        {L"ab|abcd", L"abcd", true, 0, 4},
        {L"(<#d>\\d)(<&d>)+", L"x12y3", true, 1, 2},
        {L"[^a]+",
         L"aab\xFFFF"
         L"a",
         true, 2, 2},
        {L"\\.", L"\U0001F600", false, 0, 0},  // any-character stops at U+FFFF
        {L"\U0001F600+", L"x\U0001F600\U0001F600", true, 1, 2},
        {L"(?a|b)c", L"bc", true, 0, 2},  // a capture leaves the pure path intact
        {L"[\\d]", L"a", false, 0, 0},    // the set of code 0 matches no character
    };
    for (const auto& c : cases) {
        // The subtraction gives the index of the case, which works because c is a reference into
        // the array and not a copy.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        auto pure = CompilePure(c.pattern);
        PureResult result;
        const std::wstring text = c.text;
        ASSERT_EQ(c.success, pure->Match(text.c_str(), text.c_str(), result));
        // The zeros listed for failing cases are fillers. After a failed scan start holds the last
        // position tried, so the fields are compared for successes alone.
        if (!c.success)
            continue;
        EXPECT_EQ(c.start, result.start);
        EXPECT_EQ(c.length, result.length);
    }
}

TEST(PureInterpretorTest, PatternWithAnchorIsRejected) {
    CharRange::List subsets;
    // The anchor consumes no character, and PureEpsilonChecker does not remove it, so it reaches
    // the constructor as a transition that is not Chars. Patterns of this kind are refused when
    // the matcher is built, before any text is read.
    Automaton::Ref dfa = nubo::regex_test::CompileDfa(L"^a", PureEpsilonChecker, subsets);
    EXPECT_EQ(Message("PureInterpretor::PureInterpretor(Automaton::Ref, CharRange::List&)#"
                      "PureInterpretor",
                      kOnlyChars, sizeof kOnlyChars),
              Thrown(dfa, subsets));
}

}  // namespace
