// The automaton model: its factories and fields, the two epsilon checkers, transition equality
// and the closure walk.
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

// ---- the model -----------------------------------------------------------------------------

TEST(AutomatonModel, NewTransitionListsTheEdgeAtItsSourceItsTargetAndTheAutomaton) {
    Automaton a;
    // Read before the first NewState, so this pins down what a newly constructed automaton holds:
    // no start state.
    EXPECT_EQ(a.startState, nullptr);
    State* s0 = a.NewState();
    State* s1 = a.NewState();
    EXPECT_FALSE(s0->finalstate);
    EXPECT_EQ(s0->userData, nullptr);
    // One edge leaves s0, one enters it and one loops on it, so the two lists of s0 must differ:
    // outgoing t0 and t2, incoming t1 and t2. A list filled from the wrong end of an edge would
    // show up at once.
    Transition* t0 = a.NewEpsilon(s0, s1);
    Transition* t1 = a.NewChars(s1, s0, CharRange(L'a', L'z'));
    Transition* t2 = a.NewNop(s0, s0);

    // The size checks are ASSERTs because the lines after them index into the lists; a list that
    // came out too short must end the test before it is read past its end.
    ASSERT_EQ(a.states.size(), 2);
    EXPECT_EQ(a.states[0].Obj(), s0);
    ASSERT_EQ(a.transitions.size(), 3);
    EXPECT_EQ(a.transitions[0].Obj(), t0);
    EXPECT_EQ(a.transitions[2].Obj(), t2);
    // The lists of a state keep the order in which the edges were made, and the loop t2 stands in
    // both. The closure walk further down depends on this order.
    ASSERT_EQ(s0->transitions.size(), 2);
    EXPECT_EQ(s0->transitions[0], t0);
    EXPECT_EQ(s0->transitions[1], t2);
    ASSERT_EQ(s0->inputs.size(), 2);
    EXPECT_EQ(s0->inputs[0], t1);
    EXPECT_EQ(s0->inputs[1], t2);
    EXPECT_EQ(t1->source, s1);
    EXPECT_EQ(t1->target, s0);
    EXPECT_EQ(t1->range.begin, L'a');
    EXPECT_EQ(t1->range.end, L'z');
}

// Covers the factories other than NewChars, whose range is checked in the test above. A field that
// a factory has no argument for must hold its neutral value: -1 for capture and index, 0 to 0 for
// the range.
TEST(AutomatonModel, EachFactorySetsItsTypeAndFields) {
    Automaton a;
    // One state is enough: each edge loops on it, since this test reads just the edge's own fields
    // and not its ends.
    State* s = a.NewState();
    struct Case {
        Transition* transition;
        Transition::Type type;
        nint capture, index;
    } cases[] = {
        {a.NewEpsilon(s, s), Transition::Epsilon, -1, -1},
        {a.NewNop(s, s), Transition::Nop, -1, -1},
        {a.NewEnd(s, s), Transition::End, -1, -1},
        {a.NewBeginString(s, s), Transition::BeginString, -1, -1},
        {a.NewEndString(s, s), Transition::EndString, -1, -1},
        {a.NewCapture(s, s, 3), Transition::Capture, 3, -1},
        {a.NewMatch(s, s, 2, 5), Transition::Match, 2, 5},
        {a.NewPositive(s, s), Transition::Positive, -1, -1},
        {a.NewNegative(s, s), Transition::Negative, -1, -1},
        {a.NewNegativeFail(s, s), Transition::NegativeFail, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.transition->type, c.type);
        EXPECT_EQ(c.transition->capture, c.capture);
        EXPECT_EQ(c.transition->index, c.index);
        EXPECT_EQ(c.transition->range.begin, 0);
        EXPECT_EQ(c.transition->range.end, 0);
    }
    // Listed in the expected numeric order, so that position and value can be compared directly:
    // Chars must be 0, Nop 4 and End 10. Moving or inserting an enumerator breaks the match.
    const Transition::Type types[] = {
        Transition::Chars,        Transition::Epsilon,  Transition::BeginString,
        Transition::EndString,    Transition::Nop,      Transition::Capture,
        Transition::Match,        Transition::Positive, Transition::Negative,
        Transition::NegativeFail, Transition::End};
    // The bound is the last index of the eleven entries above; it has to change together with the
    // array.
    for (nint value = 0; value <= 10; value++)
        EXPECT_EQ(types[value], value);
    static_assert(sizeof(Transition::Type) == 4, "a 32-bit enumeration");
}

// The model's fields stand in their documented order (later stages and tools rely on it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
TEST(AutomatonModel, FieldsStandInOrder) {
    // Each field is compared with its successor, so the chain fixes the order alone. Padding or a
    // wider field type does not fail the test; swapping two fields does.
    EXPECT_LT(offsetof(Transition, source), offsetof(Transition, target));
    EXPECT_LT(offsetof(Transition, target), offsetof(Transition, range));
    EXPECT_LT(offsetof(Transition, range), offsetof(Transition, type));
    EXPECT_LT(offsetof(Transition, type), offsetof(Transition, capture));
    EXPECT_LT(offsetof(Transition, capture), offsetof(Transition, index));
    EXPECT_LT(offsetof(State, transitions), offsetof(State, inputs));
    EXPECT_LT(offsetof(State, inputs), offsetof(State, finalstate));
    EXPECT_LT(offsetof(State, finalstate), offsetof(State, userData));
    EXPECT_LT(offsetof(Automaton, states), offsetof(Automaton, transitions));
    EXPECT_LT(offsetof(Automaton, transitions), offsetof(Automaton, captureNames));
    EXPECT_LT(offsetof(Automaton, captureNames), offsetof(Automaton, startState));
    EXPECT_LT(offsetof(EpsilonNfa, start), offsetof(EpsilonNfa, end));
}
#pragma GCC diagnostic pop

// ---- the two checkers and transition equality ----------------------------------------------

TEST(EpsilonCheckers, DifferOnlyInNopCaptureAndEnd) {
    // Epsilon is the one type both checkers accept. Nop, Capture and End are accepted by the pure
    // checker alone, and the other seven by neither.
    struct Case {
        Transition::Type type;
        bool pure, rich;
    } cases[] = {
        {Transition::Chars, false, false},       {Transition::Epsilon, true, true},
        {Transition::BeginString, false, false}, {Transition::EndString, false, false},
        {Transition::Nop, true, false},          {Transition::Capture, true, false},
        {Transition::Match, false, false},       {Transition::Positive, false, false},
        {Transition::Negative, false, false},    {Transition::NegativeFail, false, false},
        {Transition::End, true, false},
    };
    for (const Case& c : cases) {
        // Nothing but the type is set, as the expected answers depend on the type alone.
        Transition t;
        t.type = c.type;
        EXPECT_EQ(PureEpsilonChecker(&t), c.pure) << c.type;
        EXPECT_EQ(RichEpsilonChecker(&t), c.rich) << c.type;
    }
}

// Rows expected to be equal differ on purpose in fields their type does not use: the two Chars
// edges have captures 0 and 1, the two Capture edges indexes 0 and 7, and the two End edges share
// no field but the type.
TEST(AreEqualTransitions, ComparesTypeAndTheFieldsOfThatType) {
    // Fills every compared field whatever the type, so that a row can plant a difference that must
    // be ignored. The result belongs to no automaton, and its source and target are not set here.
    auto make = [](Transition::Type type, CharRange range, nint capture, nint index) {
        Transition t;
        t.type = type;
        t.range = range;
        t.capture = capture;
        t.index = index;
        return t;
    };
    CharRange ab(L'a', L'b'), ac(L'a', L'c');
    struct Case {
        Transition a, b;
        bool equal;
    } cases[] = {
        {make(Transition::Chars, ab, 0, 0), make(Transition::Chars, ab, 1, 2), true},
        {make(Transition::Chars, ab, 0, 0), make(Transition::Chars, ac, 0, 0), false},
        {make(Transition::Chars, ab, 0, 0), make(Transition::Epsilon, ab, 0, 0), false},
        {make(Transition::Capture, ab, 1, 0), make(Transition::Capture, ac, 1, 7), true},
        {make(Transition::Capture, ab, 1, 0), make(Transition::Capture, ab, 2, 0), false},
        {make(Transition::Match, ab, 1, 2), make(Transition::Match, ac, 1, 2), true},
        {make(Transition::Match, ab, 1, 2), make(Transition::Match, ab, 1, 3), false},
        {make(Transition::Match, ab, 1, 2), make(Transition::Match, ab, 0, 2), false},
        {make(Transition::End, ab, 1, 2), make(Transition::End, ac, 3, 4), true},
        {make(Transition::Positive, ab, 1, 2), make(Transition::Negative, ab, 1, 2), false},
    };
    for (Case& c : cases) {
        EXPECT_EQ(AreEqual(&c.a, &c.b), c.equal) << Label(&c.a) << " " << Label(&c.b);
        // Asked the other way round as well, because equality must not depend on the order of the
        // arguments.
        EXPECT_EQ(AreEqual(&c.b, &c.a), c.equal) << Label(&c.a) << " " << Label(&c.b);
    }
}

// ---- the closure walk ----------------------------------------------------------------------

class CollectEpsilonTest : public ::testing::Test {
protected:
    // s0: e>s1 x>s5 e>s2;  s1: y>s6 e>s0 e>s3;  s2: z>s6;  s3 final, no edges.
    Automaton a;
    // s[4] gets no edges in SetUp, and s[5] and s[6] are only entered; the pure checker test adds
    // edges out of these three.
    State* s[7];
    Transition *x, *y, *z;
    // Receives the final flag of the closure. It has no edges and is never expected among the
    // collected states.
    State* target;

    // The order of these calls is part of the fixture: it decides the order of each state's edges,
    // and so the order the tests expect. The consuming edges stand between or before epsilon edges
    // to make interleaving visible.
    void SetUp() override {
        for (State*& state : s)
            state = a.NewState();
        s[3]->finalstate = true;
        a.NewEpsilon(s[0], s[1]);
        x = a.NewChars(s[0], s[5], CharRange(L'x', L'x'));
        a.NewEpsilon(s[0], s[2]);
        y = a.NewChars(s[1], s[6], CharRange(L'y', L'y'));
        // Closes a cycle between s0 and s1, so a walk that did not remember visited states would
        // not end.
        a.NewEpsilon(s[1], s[0]);
        a.NewEpsilon(s[1], s[3]);
        z = a.NewChars(s[2], s[6], CharRange(L'z', L'z'));
        target = a.NewState();
    }
};

// From s0 the walk enters s1 at once, takes y, skips the edge back to s0 and visits s3; back in s0
// it takes x, then enters s2 and takes z. So y comes before x, although x belongs to the starting
// state.
TEST_F(CollectEpsilonTest, WalksInPreOrderAndInterleavesTransitionsAsTheyStand) {
    collections::List<State*> states;
    collections::List<Transition*> transitions;
    CollectEpsilon(target, s[0], RichEpsilonChecker, states, transitions);
    ASSERT_EQ(states.size(), 4);
    EXPECT_EQ(states[0], s[0]);
    EXPECT_EQ(states[1], s[1]);
    EXPECT_EQ(states[2], s[3]);
    EXPECT_EQ(states[3], s[2]);
    ASSERT_EQ(transitions.size(), 3);
    EXPECT_EQ(transitions[0], y);
    EXPECT_EQ(transitions[1], x);
    EXPECT_EQ(transitions[2], z);
    // Set because s3, which is final, was reached through s1.
    EXPECT_TRUE(target->finalstate);
}

TEST_F(CollectEpsilonTest, StatesAlreadyListedCountAsVisited) {
    collections::List<State*> states;
    collections::List<Transition*> transitions;
    // With s1 listed beforehand the walk does not enter it, so y is not collected and s3 is not
    // reached; that is why target stays non-final below.
    states.add(s[1]);
    CollectEpsilon(target, s[0], RichEpsilonChecker, states, transitions);
    ASSERT_EQ(states.size(), 3);
    EXPECT_EQ(states[1], s[0]);
    EXPECT_EQ(states[2], s[2]);
    ASSERT_EQ(transitions.size(), 2);
    EXPECT_EQ(transitions[0], x);
    EXPECT_EQ(transitions[1], z);
    EXPECT_FALSE(target->finalstate);

    // Now the source itself is already listed, so a second walk adds neither states nor
    // transitions.
    CollectEpsilon(target, s[0], RichEpsilonChecker, states, transitions);
    EXPECT_EQ(states.size(), 3);
    EXPECT_EQ(transitions.size(), 2);
}

// Under the pure checker Nop, Capture and End are walked like Epsilon; under the rich one they
// are collected as transitions.
TEST_F(CollectEpsilonTest, PureCheckerWalksNopCaptureAndEnd) {
    // Extends the fixture to the chain s5, s4, s6, s3, joined by Nop, Capture and End in turn. The
    // pure walk passes through all of it to the final s3 and collects nothing.
    Transition* nop = a.NewNop(s[5], s[4]);
    Transition* capture = a.NewCapture(s[4], s[6], 0);
    a.NewEnd(s[6], s[3]);
    collections::List<State*> states;
    collections::List<Transition*> transitions;
    CollectEpsilon(target, s[5], PureEpsilonChecker, states, transitions);
    ASSERT_EQ(states.size(), 4);
    EXPECT_EQ(states[1], s[4]);
    EXPECT_EQ(states[2], s[6]);
    EXPECT_EQ(states[3], s[3]);
    EXPECT_EQ(transitions.size(), 0);
    EXPECT_TRUE(target->finalstate);

    // The transition list needs no clearing, as the walk before left it empty. The final flag of
    // target stays set from that walk, so it is not checked again.
    states.clear();
    CollectEpsilon(target, s[5], RichEpsilonChecker, states, transitions);
    EXPECT_EQ(states.size(), 1);
    ASSERT_EQ(transitions.size(), 1);
    EXPECT_EQ(transitions[0], nop);
    states.clear();
    transitions.clear();
    // Starts at s4 because the rich walk from s5 stops at the Nop edge and does not get as far as
    // the capture.
    CollectEpsilon(target, s[4], RichEpsilonChecker, states, transitions);
    ASSERT_EQ(transitions.size(), 1);
    EXPECT_EQ(transitions[0], capture);
}

// s3 is final and has no edges: the walk lists it as the source but leaves target alone. In the
// first closure test the same state does set the flag, since there it is reached along an epsilon
// edge.
TEST_F(CollectEpsilonTest, IgnoresTheFinalFlagOfTheSourceItself) {
    collections::List<State*> states;
    collections::List<Transition*> transitions;
    CollectEpsilon(target, s[3], RichEpsilonChecker, states, transitions);
    EXPECT_EQ(states.size(), 1);
    EXPECT_FALSE(target->finalstate);
}

}  // namespace
