// The epsilon-NFA construction: the states and edges it makes, in priority order.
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

// ---- epsilon-NFA construction --------------------------------------------------------------

struct ConstructionCase {
    // Only labels a failure; the tree beside it is built by hand, so the parser takes no part in
    // these tests.
    const char* pattern;  // what the tree stands for
    E tree;
    // States in numbered order, split by `|`. `S` marks the start and `F` the final state; `e` is
    // an epsilon edge, `a>1` reads a and goes to state 1. The edges of one state stand in the
    // order they are tried.
    const char* expected;
};

// A greedy loop and its lazy twin differ only in edge order: in `a*` state 2 has `e>0 nop>3`,
// entering the body first, while `a*?` has `nop>3 e>0`, leaving first. Sorting or regrouping the
// edges would therefore change what a pattern matches.
TEST(EpsilonNfaConstruction, CreatesStatesAndEdgesInPriorityOrder) {
    // Numbers follow creation, and a loop's body is made before the state that decides on it,
    // hence the start at 2 in `a*`. In `a{2,3}` the two required copies are states 0 to 3, the
    // optional one is 4 and 5, and 6 and 7 are its entry and exit. A maximum below the minimum
    // adds no optional copy: `a{3,1}` is three plain copies.
    ConstructionCase cases[] = {
        {"a", C(L'a'), "0S: a>1 | 1F:"},
        {"ab", Literal(L"ab"), "0S: a>1 | 1: e>2 | 2: b>3 | 3F:"},
        {"a|b", Alt(C(L'a'), C(L'b')), "0S: e>2 e>4 | 1F: | 2: a>3 | 3: e>1 | 4: b>5 | 5: e>1"},
        {"a*", Loop(C(L'a'), 0, -1), "0: a>1 | 1: e>2 | 2S: e>0 nop>3 | 3F:"},
        {"a*?", Loop(C(L'a'), 0, -1, false), "0: a>1 | 1: e>2 | 2S: nop>3 e>0 | 3F:"},
        {"a+", Loop(C(L'a'), 1, -1), "0S: a>1 | 1: e>2 nop>4 | 2: a>3 | 3: e>1 | 4F:"},
        {"a{2,3}", Loop(C(L'a'), 2, 3),
         "0S: a>1 | 1: e>2 | 2: a>3 | 3: e>6 | 4: a>5 | 5: e>7 | 6: e>4 nop>7 | 7F:"},
        {"a??", Loop(C(L'a'), 0, 1, false), "0: a>1 | 1: e>3 | 2S: nop>3 e>0 | 3F:"},
        {"a{3,1}", Loop(C(L'a'), 3, 1), "0S: a>1 | 1: e>2 | 2: a>3 | 3: e>4 | 4: a>5 | 5F:"},
        {"a{2}", Loop(C(L'a'), 2, 2), "0S: a>1 | 1: e>2 | 2: a>3 | 3F:"},
        {"a{2,}", Loop(C(L'a'), 2, -1),
         "0S: a>1 | 1: e>2 | 2: a>3 | 3: e>4 nop>6 | 4: a>5 | 5: e>3 | 6F:"},
        {"a+?", Loop(C(L'a'), 1, -1, false), "0S: a>1 | 1: nop>4 e>2 | 2: a>3 | 3: e>1 | 4F:"},
        {"a?", Loop(C(L'a'), 0, 1), "0: a>1 | 1: e>3 | 2S: e>0 nop>3 | 3F:"},
        // Optional copies are chained, each skippable by itself, not nested.
        {"a{0,2}", Loop(C(L'a'), 0, 2),
         "0: a>1 | 1: e>3 | 2S: e>0 nop>3 | 3: e>6 | 4: a>5 | 5: e>7 | 6: e>4 nop>7 | 7F:"},
        {"(a*)*", Loop(Loop(C(L'a'), 0, -1), 0, -1),
         "0: a>1 | 1: e>2 | 2: e>0 nop>3 | 3: e>4 | 4S: e>2 nop>5 | 5F:"},
        {"(<x>a)(<x>b)", Seq(Cap(L"x", C(L'a')), Cap(L"x", C(L'b'))),
         "0S: cap0>2 | 1: e>4 | 2: a>3 | 3: end>1 | 4: cap0>6 | 5F: | 6: b>7 | 7: end>5"},
        {"[a-c] in three ranges",
         Set({CharRange(L'a', L'a'), CharRange(L'b', L'b'), CharRange(L'c', L'c')}),
         "0S: a>1 b>1 c>1 | 1F:"},
        {"^$", Seq(Begin(), EndOf()), "0S: ^>1 | 1: e>2 | 2: $>3 | 3F:"},
        {"(=a)", Pos(C(L'a')), "0S: pos>2 | 1F: | 2: a>3 | 3: end>1"},
        {"(!a)", Neg(C(L'a')), "0S: neg>2 fail>1 | 1F: | 2: a>3 | 3: end>1"},
        {"(?a)", Cap(L"", C(L'a')), "0S: cap-1>2 | 1F: | 2: a>3 | 3: end>1"},
        {"(<$3>)", BackRef(L"", 3), "0S: ref-1,3>1 | 1F:"},
        {"(a|b)*", Loop(Alt(C(L'a'), C(L'b')), 0, -1),
         "0: e>2 e>4 | 1: e>6 | 2: a>3 | 3: e>1 | 4: b>5 | 5: e>1 | 6S: e>0 nop>7 | 7F:"},
    };
    for (ConstructionCase& c : cases) {
        // The character sets are not normalised first, so a set keeps one edge for each range it
        // was given, as the row with three ranges shows.
        Automaton::Ref enfa = c.tree->GenerateEpsilonNfa();
        EXPECT_EQ(Describe(enfa.Obj()), c.expected) << c.pattern;
    }
}

// The automaton's own list holds the transitions in the order the construction made them, across
// states, and each state's `inputs` the transitions entering it in that order too.
TEST(EpsilonNfaConstruction, ListsTransitionsInCreationOrder) {
    struct Case {
        const char* pattern;
        E tree;
        // Each entry is label:source>target. For `ab|c` both branches are complete before the four
        // edges that tie them to states 0 and 1 appear, although those two states were made first.
        const char* transitions;
    } cases[] = {
        {"ab|c", Alt(Literal(L"ab"), C(L'c')), "a:2>3 b:4>5 e:3>4 c:6>7 e:0>2 e:5>1 e:0>6 e:7>1"},
        {"a*", Loop(C(L'a'), 0, -1), "a:0>1 e:2>0 e:1>2 nop:2>3"},
        {"(?a)(!b)", Seq(Cap(L"", C(L'a')), Neg(C(L'b'))),
         "a:2>3 cap-1:0>2 end:3>1 b:6>7 neg:4>6 end:7>5 fail:4>5 e:1>4"},
    };
    for (Case& c : cases) {
        Automaton::Ref enfa = c.tree->GenerateEpsilonNfa();
        // Transitions refer to their states by pointer, which differs from run to run; the
        // positions turn them into stable numbers.
        auto positions = Positions(enfa.Obj());
        std::string text;
        for (nint i = 0; i < enfa->transitions.size(); i++) {
            Transition* t = enfa->transitions[i].Obj();
            text += (i ? " " : "") + Label(t) + ":" + std::to_string(positions[t->source]) + ">" +
                    std::to_string(positions[t->target]);
        }
        EXPECT_EQ(text, c.transitions) << c.pattern;
        for (nint s = 0; s < enfa->states.size(); s++) {
            State* state = enfa->states[s].Obj();
            // Rebuilds what `inputs` should hold by scanning the whole list, so the expected order
            // is creation order even when the edges come from different states.
            std::vector<Transition*> entering;
            for (nint i = 0; i < enfa->transitions.size(); i++) {
                if (enfa->transitions[i]->target == state)
                    entering.push_back(enfa->transitions[i].Obj());
            }
            // Fatal on purpose: the loop below indexes `entering` up to the size of `inputs` and
            // would run past its end if the sizes differed.
            ASSERT_EQ(static_cast<nint>(entering.size()), state->inputs.size()) << c.pattern;
            for (nint i = 0; i < state->inputs.size(); i++)
                EXPECT_EQ(entering[i], state->inputs[i]) << c.pattern << " state " << s;
        }
    }
}

// A loop that allows no copy is one fresh state, entry and exit alike, wherever it stands.
TEST(EpsilonNfaConstruction, LoopWithMaximumZeroIsOneState) {
    // In the last case the body is the single state 0, so `0: e>1` and `1S: e>0` form a cycle that
    // reads nothing. The conversions below have to terminate on it.
    ConstructionCase cases[] = {
        {"a{0}", Loop(C(L'a'), 0, 0), "0SF:"},
        {"b(a{0,0})", Seq(C(L'b'), Loop(C(L'a'), 0, 0)), "0S: b>1 | 1: e>2 | 2F:"},
        {"a{0}b", Seq(Loop(C(L'a'), 0, 0), C(L'b')), "0S: e>1 | 1: b>2 | 2F:"},
        {"a{0}|b", Alt(Loop(C(L'a'), 0, 0), C(L'b')),
         "0S: e>2 e>3 | 1F: | 2: e>1 | 3: b>4 | 4: e>1"},
        {"(?a{0})", Cap(L"", Loop(C(L'a'), 0, 0)), "0S: cap-1>2 | 1F: | 2: end>1"},
        {"(=a{0})", Pos(Loop(C(L'a'), 0, 0)), "0S: pos>2 | 1F: | 2: end>1"},
        {"(a{0})*", Loop(Loop(C(L'a'), 0, 0), 0, -1), "0: e>1 | 1S: e>0 nop>2 | 2F:"},
    };
    for (ConstructionCase& c : cases) {
        // Declared outside the assertion, because the macro runs its statement in a scope of its
        // own and the automaton is needed afterwards.
        Automaton::Ref enfa;
        ASSERT_NO_FATAL_FAILURE(enfa = c.tree->GenerateEpsilonNfa()) << c.pattern;
        EXPECT_EQ(Describe(enfa.Obj()), c.expected) << c.pattern;
        // It also survives both conversions.
        collections::Dictionary<State*, State*> nfaStateMap;
        collections::Group<State*, State*> dfaStateMap;
        Automaton::Ref dfa =
            NfaToDfa(EpsilonNfaToNfa(enfa, RichEpsilonChecker, nfaStateMap), dfaStateMap);
        // Expected even for `a{0}`, whose epsilon-NFA starts in its final state.
        EXPECT_FALSE(dfa->startState->finalstate) << c.pattern;
    }
}

// A name gets its number where it is first met, in a group or in a reference: z becomes 0 although
// no group defines it. Both x groups share number 1, and y follows as 2.
TEST(EpsilonNfaConstruction, NumbersCaptureNamesInTheOrderTheyAreMet) {
    // (<$z>)(<x>a)(<y>(<x>b))(<$x;1>)(<$y>)
    E tree = Seq(Seq(Seq(Seq(BackRef(L"z", -1), Cap(L"x", C(L'a'))), Cap(L"y", Cap(L"x", C(L'b')))),
                     BackRef(L"x", 1)),
                 BackRef(L"y", -1));
    Automaton::Ref enfa = tree->GenerateEpsilonNfa();
    ASSERT_EQ(enfa->captureNames.size(), 3);
    EXPECT_EQ(enfa->captureNames[0], L"z");
    EXPECT_EQ(enfa->captureNames[1], L"x");
    EXPECT_EQ(enfa->captureNames[2], L"y");
    // A group's capture edge is created after its body, so the inner x gives its `cap1` before the
    // enclosing y gives `cap2`. In `ref1,1` the first number is the name's and the second the
    // index asked for; -1 stands for a part that is absent.
    std::vector<std::string> labels;
    for (nint i = 0; i < enfa->transitions.size(); i++) {
        Transition* t = enfa->transitions[i].Obj();
        if (t->type == Transition::Capture || t->type == Transition::Match)
            labels.push_back(Label(t));
    }
    // y is registered before the inner x group's body is built, and the inner group reuses x.
    EXPECT_EQ(labels,
              (std::vector<std::string>{"ref0,-1", "cap1", "cap1", "cap2", "ref1,1", "ref2,-1"}));
}

TEST(EpsilonNfaConstruction, BuildingTwiceGivesEqualAutomataWithTheirOwnNames) {
    E tree = Alt(Cap(L"n", C(L'a')), Loop(C(L'b'), 1, 2, false));
    Automaton::Ref first = tree->GenerateEpsilonNfa();
    Automaton::Ref second = tree->GenerateEpsilonNfa();
    EXPECT_EQ(Describe(first.Obj()), Describe(second.Obj()));
    // If both automata shared one list, the second would now hold two names instead of just n.
    first->captureNames.add(L"extra");
    EXPECT_EQ(second->captureNames.size(), 1);
}

TEST(EpsilonNfaConstruction, OnlyTheEndIsFinalAndNothingLeavesIt) {
    // Mixes required and optional copies, a capture and a lookahead, whose inner fragments have
    // ends of their own that must not stay marked final.
    E tree = Seq(Loop(Alt(Literal(L"ab"), Cap(L"c", C(L'c'))), 2, 4), Neg(Loop(C(L'd'), 0, -1)));
    Automaton::Ref enfa = tree->GenerateEpsilonNfa();
    nint finals = 0;
    for (nint i = 0; i < enfa->states.size(); i++) {
        State* s = enfa->states[i].Obj();
        if (s->finalstate) {
            finals++;
            EXPECT_EQ(s->transitions.size(), 0);
        }
    }
    // Counted as well, since the loop above would also pass with no final state at all.
    EXPECT_EQ(finals, 1);
}

TEST(EpsilonNfaConstruction, UnresolvedReferenceThrowsTheGbkMessage) {
    UsingExpression* use = new UsingExpression;
    use->name = L"d";
    // The reference stands second in a sequence, so the exception has to come out of a
    // construction already under way.
    E tree = Seq(C(L'a'), E(use));
    // The tail is written as byte escapes, which keeps the comparison independent of the encoding
    // this source is read in.
    const char* expected =
        "RegexExpression::GenerateEpsilonNfa()#UsingExpression"
        "\xb2\xbb\xc4\xdc\xb2\xfa\xc9\xfa\xd7\xb4\xcc\xac\xbb\xfa\xa1\xa3";
    try {
        tree->GenerateEpsilonNfa();
        FAIL() << "no exception";
    } catch (const char* message) {
        // Compares the characters; EXPECT_EQ on two narrow pointers would compare addresses.
        EXPECT_STREQ(message, expected);
    }
}

// The algorithm used by hand: each Invoke adds a fragment to the automaton it is given, after the
// states already there and with the names already registered; Connect joins two fragments with
// one Epsilon and passes the second through when the first is empty.
TEST(EpsilonNfaConstruction, InvokeAddsFragmentsAndConnectJoinsThem) {
    Automaton::Ref automaton = new Automaton;
    EpsilonNfaAlgorithm algorithm;
    // The tree is a temporary that dies with this statement. The fragment stays usable because it
    // points at states held by the automaton.
    EpsilonNfa a = algorithm.Invoke(Cap(L"x", C(L'a')).Obj(), automaton.Obj());
    EpsilonNfa b =
        algorithm.Invoke(Seq(Cap(L"y", C(L'b')), BackRef(L"x", -1)).Obj(), automaton.Obj());
    // Four states from the first call, two for the group and two for its body, then six from the
    // second: 4 and 5 for y, 6 and 7 for b, 8 and 9 for the reference.
    ASSERT_EQ(automaton->states.size(), 10);
    EXPECT_EQ(a.start, automaton->states[0].Obj());
    EXPECT_EQ(a.end, automaton->states[1].Obj());
    EXPECT_EQ(b.start, automaton->states[4].Obj());
    EXPECT_EQ(b.end, automaton->states[9].Obj());
    // The reference to x in the second call finds the name the first call registered, so no third
    // entry appears.
    ASSERT_EQ(automaton->captureNames.size(), 2);
    EXPECT_EQ(automaton->captureNames[0], L"x");
    EXPECT_EQ(automaton->captureNames[1], L"y");

    const nint transitions = automaton->transitions.size();
    // A default-constructed fragment counts as empty. The unchanged transition count shows that no
    // edge was made for it.
    EpsilonNfa passed = algorithm.Connect(EpsilonNfa(), b, automaton.Obj());
    EXPECT_EQ(passed.start, b.start);
    EXPECT_EQ(passed.end, b.end);
    EXPECT_EQ(automaton->transitions.size(), transitions);

    EpsilonNfa joined = algorithm.Connect(a, b, automaton.Obj());
    EXPECT_EQ(joined.start, a.start);
    EXPECT_EQ(joined.end, b.end);
    // Fatal, because the new edge is then read at the old count, the last place in the list.
    ASSERT_EQ(automaton->transitions.size(), transitions + 1);
    Transition* joint = automaton->transitions[transitions].Obj();
    EXPECT_EQ(joint->type, Transition::Epsilon);
    EXPECT_EQ(joint->source, a.end);
    EXPECT_EQ(joint->target, b.start);
    // Neither Invoke nor Connect marks a start or a final state; GenerateEpsilonNfa does that for
    // a whole tree, and here it is done by hand before the automaton is described.
    automaton->startState = joined.start;
    joined.end->finalstate = true;
    // `1: e>4` is the edge Connect added; `5: e>8` was made inside the second Invoke, by the
    // sequence itself.
    EXPECT_EQ(Describe(automaton.Obj()),
              "0S: cap0>2 | 1: e>4 | 2: a>3 | 3: end>1 | 4: cap1>6 | 5: e>8 | 6: b>7 | 7: end>5 | "
              "8: ref0,-1>9 | 9F:");
}

}  // namespace
