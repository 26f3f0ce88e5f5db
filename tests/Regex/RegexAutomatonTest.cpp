// The automaton model, the epsilon-NFA construction and the NFA and DFA conversions.
//
// Automata are compared through a one-line description that names states by their position:
// "0S: a>1 | 1F:" is a start state 0 with a Chars edge on `a` to the final state 1. Edges are
// listed in the state's order, which is the matching priority, so a description pins down both
// the structure and the order of creation.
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
#include "nubo/Regex/RegexCompactAutomaton.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"

using namespace nubo;
using namespace nubo::regex_internal;

namespace {

// ---- describing automata -------------------------------------------------------------------

std::string CharText(wchar_t c) {
    // Printable characters other than the space stand for themselves and the rest appear as a
    // number, so the space is "#32". Descriptions use spaces to separate edges, so a literal space
    // in a label would make them ambiguous.
    if (c > 32 && c < 127)
        return std::string(1, static_cast<char>(c));
    return "#" + std::to_string(static_cast<long>(c));
}

// Gives an edge a short text built from its type and the fields that matter for that type. A
// Capture shows its number, so an unnamed group reads "cap-1", and a Match shows capture and
// index, as in "ref0,-1". Fields that do not belong to the type, such as the range of a Match, are
// left out, so a test that cares about them has to compare them itself.
std::string Label(Transition* t) {
    switch (t->type) {
        case Transition::Chars:
            // A range of one character is printed without a dash: 'a' to 'a' gives "a", '0' to '9'
            // gives "0-9".
            if (t->range.begin == t->range.end)
                return CharText(t->range.begin);
            return CharText(t->range.begin) + "-" + CharText(t->range.end);
        case Transition::Epsilon:
            return "e";
        case Transition::BeginString:
            return "^";
        case Transition::EndString:
            return "$";
        case Transition::Nop:
            return "nop";
        case Transition::Capture:
            return "cap" + std::to_string(t->capture);
        case Transition::Match:
            return "ref" + std::to_string(t->capture) + "," + std::to_string(t->index);
        case Transition::Positive:
            return "pos";
        case Transition::Negative:
            return "neg";
        case Transition::NegativeFail:
            return "fail";
        case Transition::End:
            return "end";
    }
    return "?";
}

// Maps each state's address to its index in the automaton's list. The result is a snapshot: states
// created later are missing from it. Callers look up with operator[], which gives 0 for an unknown
// key, so the edges of the automaton must stay inside its own list for the text to mean anything.
std::unordered_map<State*, nint> Positions(Automaton* automaton) {
    std::unordered_map<State*, nint> positions;
    for (nint i = 0; i < automaton->states.size(); i++)
        positions[automaton->states[i].Obj()] = i;
    return positions;
}

// Produces the one-line form the tests compare. The start mark comes before the final mark, so a
// state that is both reads "0SF:", and a state without edges ends at its colon, as in "1F:".
// Capture names and userData do not appear, so tests that need them check them separately.
std::string Describe(Automaton* automaton) {
    auto positions = Positions(automaton);
    std::string text;
    for (nint i = 0; i < automaton->states.size(); i++) {
        State* state = automaton->states[i].Obj();
        if (i > 0)
            text += " | ";
        text += std::to_string(i);
        if (state == automaton->startState)
            text += "S";
        if (state->finalstate)
            text += "F";
        text += ":";
        for (nint j = 0; j < state->transitions.size(); j++) {
            Transition* t = state->transitions[j];
            text += " " + Label(t) + ">" + std::to_string(positions[t->target]);
        }
    }
    return text;
}

// The values of a state map, as positions in `inner`, listed in the order of the outer states.
std::string DescribeNfaMap(Automaton* nfa, Automaton* enfa,
                           collections::Dictionary<State*, State*>& map) {
    auto positions = Positions(enfa);
    std::string text;
    for (nint i = 0; i < nfa->states.size(); i++) {
        if (i > 0)
            text += " ";
        // For ab|ac the result is "0 3 7 5 9": NFA state 1 stands for epsilon-NFA state 3, NFA
        // state 2 for state 7, and so on.
        text += std::to_string(positions[map[nfa->states[i].Obj()]]);
    }
    return text;
}

// Prints one bracket per DFA state with the NFA positions it stands for, in the order the group
// holds them. "[0] [1,2] [3] [4]" says that DFA state 1 is the set of NFA states 1 and 2. The
// members are not sorted here, so their order is part of what a test checks.
std::string DescribeDfaMap(Automaton* dfa, Automaton* nfa,
                           collections::Group<State*, State*>& map) {
    auto positions = Positions(nfa);
    std::string text;
    for (nint i = 0; i < dfa->states.size(); i++) {
        const auto& values = map[dfa->states[i].Obj()];
        text += i > 0 ? " [" : "[";
        for (nint j = 0; j < values.size(); j++) {
            if (j > 0)
                text += ",";
            text += std::to_string(positions[values[j]]);
        }
        text += "]";
    }
    return text;
}

// ---- building trees by hand ----------------------------------------------------------------

typedef Expression::Ref E;

// The ranges are kept exactly as given, with no merging or splitting, so three adjacent ranges
// give three separate edges. Trees that come from pattern text pass through NormalizeCharSet
// instead.
E Set(std::initializer_list<CharRange> ranges) {
    CharSetExpression* set = new CharSetExpression;
    for (CharRange r : ranges)
        set->ranges.add(r);
    return set;
}

// One character is a set with a single range whose two ends are equal, which Label prints as a
// plain letter.
E C(wchar_t c) {
    return Set({CharRange(c, c)});
}

// Joins exactly two expressions. Longer sequences are nested calls, and the nesting decides the
// order in which the construction creates its states and joining edges.
E Seq(E left, E right) {
    SequenceExpression* e = new SequenceExpression;
    e->left = left;
    e->right = right;
    return e;
}

// The left branch has priority: in the built automaton its edge leaves the entry state before the
// edge to the right branch.
E Alt(E left, E right) {
    AlternateExpression* e = new AlternateExpression;
    e->left = left;
    e->right = right;
    return e;
}

// A max of -1 means no upper bound. Any other max below min gives just the min copies, so 3 and 1
// build three copies of the body. With preferlong the edge into another copy precedes the Nop edge
// that leaves the loop; without it the Nop comes first.
E Loop(E body, nint min, nint max, bool preferlong = true) {
    LoopExpression* e = new LoopExpression;
    e->expression = body;
    e->min = min;
    e->max = max;
    e->preferlong = preferlong;
    return e;
}

// An empty name makes an unnamed group, which gets capture number -1 and adds nothing to
// captureNames.
E Cap(const std::wstring& name, E body) {
    CaptureExpression* e = new CaptureExpression;
    e->name = name;
    e->expression = body;
    return e;
}

// An index of -1 refers to the capture by name without choosing one of its matches. An empty name
// gives capture number -1, so BackRef(L"", 3) is labelled "ref-1,3".
E BackRef(const std::wstring& name, nint index) {
    MatchExpression* e = new MatchExpression;
    e->name = name;
    e->index = index;
    return e;
}

E Pos(E body) {
    PositiveExpression* e = new PositiveExpression;
    e->expression = body;
    return e;
}

// A negative look-ahead becomes two edges from its entry: Negative into the body, and
// NegativeFail, listed right after it, to the exit. A positive one needs just the edge into the
// body.
E Neg(E body) {
    NegativeExpression* e = new NegativeExpression;
    e->expression = body;
    return e;
}

E Begin() {
    return new BeginExpression;
}
E EndOf() {
    return new EndExpression;
}

// A run of literal characters, nested to the left as the parser builds it.
E Literal(const std::wstring& text) {
    // The text must not be empty. The first character starts the chain, and for an empty string
    // text[0] is the null character, which would become a set matching character 0 and not an
    // empty expression.
    E result = C(text[0]);
    for (size_t i = 1; i < text.size(); i++)
        result = Seq(result, C(text[i]));
    return result;
}

// Keeps the automata of all stages together with the two maps between them. The maps hold plain
// State pointers as keys and values, so they are meaningful just as long as the automata they
// point into are alive.
struct Converted {
    Automaton::Ref enfa, nfa, dfa;
    collections::Dictionary<State*, State*> nfaStateMap;
    collections::Group<State*, State*> dfaStateMap;
};

// Runs the three stages in order and keeps every intermediate result. nfaStateMap leads from NFA
// states to the epsilon-NFA states they stand for, dfaStateMap from DFA states to sets of NFA
// states. The checker matters in epsilon removal alone; the subset construction treats whatever
// edges remain as symbols.
std::unique_ptr<Converted> Convert(E tree, EpsilonChecker checker) {
    std::unique_ptr<Converted> c(new Converted);
    c->enfa = tree->GenerateEpsilonNfa();
    c->nfa = EpsilonNfaToNfa(c->enfa, checker, c->nfaStateMap);
    c->dfa = NfaToDfa(c->nfa, c->dfaStateMap);
    return c;
}

// ---- the model -----------------------------------------------------------------------------

TEST(AutomatonModel, NewTransitionListsTheEdgeAtItsSourceItsTargetAndTheAutomaton) {
    // Each factory call files the edge in three lists: the automaton's, the source's transitions
    // and the target's inputs. t2 runs from s0 to itself, so it appears in both lists of s0, after
    // t0 among the transitions and after t1 among the inputs.
    Automaton a;
    EXPECT_EQ(a.startState, nullptr);
    State* s0 = a.NewState();
    State* s1 = a.NewState();
    EXPECT_FALSE(s0->finalstate);
    EXPECT_EQ(s0->userData, nullptr);
    Transition* t0 = a.NewEpsilon(s0, s1);
    Transition* t1 = a.NewChars(s1, s0, CharRange(L'a', L'z'));
    Transition* t2 = a.NewNop(s0, s0);

    ASSERT_EQ(a.states.size(), 2);
    EXPECT_EQ(a.states[0].Obj(), s0);
    ASSERT_EQ(a.transitions.size(), 3);
    EXPECT_EQ(a.transitions[0].Obj(), t0);
    EXPECT_EQ(a.transitions[2].Obj(), t2);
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

TEST(AutomatonModel, EachFactorySetsItsTypeAndFields) {
    Automaton a;
    State* s = a.NewState();
    // One row per factory except NewChars, with the capture and index it should leave behind.
    // Fields that a type does not use are expected to be -1, and the range to be 0 to 0, so a
    // default that changes shows up even where Label would not print it.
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
    // Pins the numeric value of each type, 0 for Chars up to 10 for End. The test on random
    // automata draws a number below 11 and casts it to Transition::Type, so it relies on this
    // range having no gaps.
    const Transition::Type types[] = {
        Transition::Chars,        Transition::Epsilon,  Transition::BeginString,
        Transition::EndString,    Transition::Nop,      Transition::Capture,
        Transition::Match,        Transition::Positive, Transition::Negative,
        Transition::NegativeFail, Transition::End};
    for (nint value = 0; value <= 10; value++)
        EXPECT_EQ(types[value], value);
    static_assert(sizeof(Transition::Type) == 4, "a 32-bit enumeration");
}

// The model's fields stand in their documented order (later stages and tools rely on it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
TEST(AutomatonModel, FieldsStandInOrder) {
    // These checks compare the order of the fields and not their distances, so a field added
    // between two others passes while a swap fails.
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

// ---- epsilon-NFA construction --------------------------------------------------------------

struct ConstructionCase {
    // The pattern is used just as a message on failure. The tree beside it is built by hand and is
    // what the test converts, so the two have to be kept in step when a case changes.
    const char* pattern;  // what the tree stands for
    E tree;
    const char* expected;
};

TEST(EpsilonNfaConstruction, CreatesStatesAndEdgesInPriorityOrder) {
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
        Automaton::Ref enfa = c.tree->GenerateEpsilonNfa();
        EXPECT_EQ(Describe(enfa.Obj()), c.expected) << c.pattern;
    }
}

// The automaton's own list holds the transitions in the order the construction made them, across
// states, and each state's `inputs` the transitions entering it in that order too.
TEST(EpsilonNfaConstruction, ListsTransitionsInCreationOrder) {
    // Each entry reads label:source>target. For "ab|c" the bodies of both branches come first,
    // then the edges from the entry and to the exit, branch by branch. So "e:0>2" stands after
    // "c:6>7", although state 0 was created before all the others.
    struct Case {
        const char* pattern;
        E tree;
        const char* transitions;
    } cases[] = {
        {"ab|c", Alt(Literal(L"ab"), C(L'c')), "a:2>3 b:4>5 e:3>4 c:6>7 e:0>2 e:5>1 e:0>6 e:7>1"},
        {"a*", Loop(C(L'a'), 0, -1), "a:0>1 e:2>0 e:1>2 nop:2>3"},
        {"(?a)(!b)", Seq(Cap(L"", C(L'a')), Neg(C(L'b'))),
         "a:2>3 cap-1:0>2 end:3>1 b:6>7 neg:4>6 end:7>5 fail:4>5 e:1>4"},
    };
    for (Case& c : cases) {
        Automaton::Ref enfa = c.tree->GenerateEpsilonNfa();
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
            // Rebuilds the expected inputs of a state by filtering the automaton's own list, which
            // keeps creation order. The two lists must then agree element by element.
            std::vector<Transition*> entering;
            for (nint i = 0; i < enfa->transitions.size(); i++) {
                if (enfa->transitions[i]->target == state)
                    entering.push_back(enfa->transitions[i].Obj());
            }
            // The sizes are asserted and not merely expected, because the loop below indexes both
            // lists with the same counter.
            ASSERT_EQ(static_cast<nint>(entering.size()), state->inputs.size()) << c.pattern;
            for (nint i = 0; i < state->inputs.size(); i++)
                EXPECT_EQ(entering[i], state->inputs[i]) << c.pattern << " state " << s;
        }
    }
}

// A loop that allows no copy is one fresh state, entry and exit alike, wherever it stands.
TEST(EpsilonNfaConstruction, LoopWithMaximumZeroIsOneState) {
    // A fragment whose entry and exit are the same state still has to connect like any other. In
    // "(a{0})*" the body is state 0 alone: the loop state 1 enters it by an Epsilon and it returns
    // by another, an empty cycle that the closure walk must cope with.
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
        Automaton::Ref enfa;
        ASSERT_NO_FATAL_FAILURE(enfa = c.tree->GenerateEpsilonNfa()) << c.pattern;
        EXPECT_EQ(Describe(enfa.Obj()), c.expected) << c.pattern;
        // It also survives both conversions.
        collections::Dictionary<State*, State*> nfaStateMap;
        collections::Group<State*, State*> dfaStateMap;
        Automaton::Ref dfa =
            NfaToDfa(EpsilonNfaToNfa(enfa, RichEpsilonChecker, nfaStateMap), dfaStateMap);
        // Several of these patterns match the empty string, yet the DFA start state is not marked
        // final, as for every DFA built here. The main point is that a fragment of one state
        // passes through both conversions.
        EXPECT_FALSE(dfa->startState->finalstate) << c.pattern;
    }
}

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
    // The labels follow the order in which edges were created, not the order in the pattern. A
    // group's Capture edge is made after its body, so the inner group's "cap1" stands before the
    // enclosing "cap2".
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
    // Adding a name to the first automaton must not show in the second. Each construction owns its
    // list of names and numbers them afresh, so nothing is carried over from one build of the tree
    // to the next.
    first->captureNames.add(L"extra");
    EXPECT_EQ(second->captureNames.size(), 1);
}

TEST(EpsilonNfaConstruction, OnlyTheEndIsFinalAndNothingLeavesIt) {
    E tree = Seq(Loop(Alt(Literal(L"ab"), Cap(L"c", C(L'c'))), 2, 4), Neg(Loop(C(L'd'), 0, -1)));
    Automaton::Ref enfa = tree->GenerateEpsilonNfa();
    nint finals = 0;
    for (nint i = 0; i < enfa->states.size(); i++) {
        State* s = enfa->states[i].Obj();
        // The ends of inner fragments, such as a loop's copy, a branch or the body of the
        // look-ahead, must not be final. If one were, the automaton would accept a match that had
        // covered just part of the pattern.
        if (s->finalstate) {
            finals++;
            EXPECT_EQ(s->transitions.size(), 0);
        }
    }
    EXPECT_EQ(finals, 1);
}

TEST(EpsilonNfaConstruction, UnresolvedReferenceThrowsTheGbkMessage) {
    // A UsingExpression is a reference to a definition that has not been put in its place yet. The
    // construction cannot build it and throws, so trees parsed from text go through Merge first.
    // Here the node sits inside a sequence, so the error has to come out of a nested node.
    UsingExpression* use = new UsingExpression;
    use->name = L"d";
    E tree = Seq(C(L'a'), E(use));
    // The message is compared byte for byte. Its non-ASCII part is spelled as escapes, so the
    // encoding in which this source is saved or compiled cannot change it.
    const char* expected =
        "RegexExpression::GenerateEpsilonNfa()#UsingExpression"
        "\xb2\xbb\xc4\xdc\xb2\xfa\xc9\xfa\xd7\xb4\xcc\xac\xbb\xfa\xa1\xa3";
    // The exception is a plain C string, and its text matters as well as its type, so it is caught
    // by hand: EXPECT_THROW would check the type alone.
    try {
        tree->GenerateEpsilonNfa();
        FAIL() << "no exception";
    } catch (const char* message) {
        EXPECT_STREQ(message, expected);
    }
}

// The algorithm used by hand: each Invoke adds a fragment to the automaton it is given, after the
// states already there and with the names already registered; Connect joins two fragments with
// one Epsilon and passes the second through when the first is empty.
TEST(EpsilonNfaConstruction, InvokeAddsFragmentsAndConnectJoinsThem) {
    Automaton::Ref automaton = new Automaton;
    EpsilonNfaAlgorithm algorithm;
    // The first fragment takes states 0 to 3, with its entry and exit first and its body after
    // them. The second starts at state 4: its capture takes 4 to 7 and the reference 8 and 9, so
    // it ends at state 9. The reference to x finds the name registered by the first call and
    // reuses number 0.
    EpsilonNfa a = algorithm.Invoke(Cap(L"x", C(L'a')).Obj(), automaton.Obj());
    EpsilonNfa b =
        algorithm.Invoke(Seq(Cap(L"y", C(L'b')), BackRef(L"x", -1)).Obj(), automaton.Obj());
    ASSERT_EQ(automaton->states.size(), 10);
    EXPECT_EQ(a.start, automaton->states[0].Obj());
    EXPECT_EQ(a.end, automaton->states[1].Obj());
    EXPECT_EQ(b.start, automaton->states[4].Obj());
    EXPECT_EQ(b.end, automaton->states[9].Obj());
    ASSERT_EQ(automaton->captureNames.size(), 2);
    EXPECT_EQ(automaton->captureNames[0], L"x");
    EXPECT_EQ(automaton->captureNames[1], L"y");

    const nint transitions = automaton->transitions.size();
    // With an empty first fragment there is nothing to join, so the second comes back unchanged
    // and no edge is added. This lets a loop that chains copies begin from an empty fragment
    // without a special case.
    EpsilonNfa passed = algorithm.Connect(EpsilonNfa(), b, automaton.Obj());
    EXPECT_EQ(passed.start, b.start);
    EXPECT_EQ(passed.end, b.end);
    EXPECT_EQ(automaton->transitions.size(), transitions);

    EpsilonNfa joined = algorithm.Connect(a, b, automaton.Obj());
    EXPECT_EQ(joined.start, a.start);
    EXPECT_EQ(joined.end, b.end);
    ASSERT_EQ(automaton->transitions.size(), transitions + 1);
    Transition* joint = automaton->transitions[transitions].Obj();
    EXPECT_EQ(joint->type, Transition::Epsilon);
    EXPECT_EQ(joint->source, a.end);
    EXPECT_EQ(joint->target, b.start);
    // The start state and the final mark are set by the caller. Invoke and Connect leave both
    // alone, as the description below shows: state 1, the end of the first fragment, carries no F.
    automaton->startState = joined.start;
    joined.end->finalstate = true;
    EXPECT_EQ(Describe(automaton.Obj()),
              "0S: cap0>2 | 1: e>4 | 2: a>3 | 3: end>1 | 4: cap1>6 | 5: e>8 | 6: b>7 | 7: end>5 | "
              "8: ref0,-1>9 | 9F:");
}

// ---- the two checkers and transition equality ----------------------------------------------

TEST(EpsilonCheckers, DifferOnlyInNopCaptureAndEnd) {
    // Both checkers answer whether an edge may be crossed as an empty move. The pure one also
    // crosses Nop, Capture and End, which loses captures and the priority edges of loops. Neither
    // crosses string anchors, references or look-aheads, since those test something.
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
        Transition t;
        t.type = c.type;
        EXPECT_EQ(PureEpsilonChecker(&t), c.pure) << c.type;
        EXPECT_EQ(RichEpsilonChecker(&t), c.rich) << c.type;
    }
}

TEST(AreEqualTransitions, ComparesTypeAndTheFieldsOfThatType) {
    // Builds a transition outside any automaton, with all the compared fields set. That lets a
    // case give two edges different values in fields that should not count.
    auto make = [](Transition::Type type, CharRange range, nint capture, nint index) {
        Transition t;
        t.type = type;
        t.range = range;
        t.capture = capture;
        t.index = index;
        return t;
    };
    CharRange ab(L'a', L'b'), ac(L'a', L'c');
    // A Chars edge is judged by its range, a Capture by its number, a Match by number and index,
    // and the other types by type alone. So two End edges are equal although all their other
    // fields differ, while two Match edges with indexes 2 and 3 are not.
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
    // Each pair is compared in both directions, because the answer must not depend on which edge
    // comes first.
    for (Case& c : cases) {
        EXPECT_EQ(AreEqual(&c.a, &c.b), c.equal) << Label(&c.a) << " " << Label(&c.b);
        EXPECT_EQ(AreEqual(&c.b, &c.a), c.equal) << Label(&c.a) << " " << Label(&c.b);
    }
}

// ---- the closure walk ----------------------------------------------------------------------

class CollectEpsilonTest : public ::testing::Test {
protected:
    // s0: e>s1 x>s5 e>s2;  s1: y>s6 e>s0 e>s3;  s2: z>s6;  s3 final, no edges.
    Automaton a;
    // s[4] has no edges in the common graph; one test below uses it as a link in a chain. target
    // belongs to the same automaton but no edge enters it. It is there to receive the final mark
    // from the walk.
    State* s[7];
    Transition *x, *y, *z;
    State* target;

    void SetUp() override {
        for (State*& state : s)
            state = a.NewState();
        s[3]->finalstate = true;
        a.NewEpsilon(s[0], s[1]);
        x = a.NewChars(s[0], s[5], CharRange(L'x', L'x'));
        a.NewEpsilon(s[0], s[2]);
        y = a.NewChars(s[1], s[6], CharRange(L'y', L'y'));
        a.NewEpsilon(s[1], s[0]);
        a.NewEpsilon(s[1], s[3]);
        z = a.NewChars(s[2], s[6], CharRange(L'z', L'z'));
        target = a.NewState();
    }
};

TEST_F(CollectEpsilonTest, WalksInPreOrderAndInterleavesTransitionsAsTheyStand) {
    collections::List<State*> states;
    collections::List<Transition*> transitions;
    // The walk follows an Epsilon at the point where it stands in the list. From s0 it goes first
    // into s1, collects y, skips s0 as already listed and reaches the final s3. It then returns to
    // s0 for x, and finally enters s2 for z. So y comes before x, which keeps the matching
    // priority of the edges.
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
    EXPECT_TRUE(target->finalstate);
}

TEST_F(CollectEpsilonTest, StatesAlreadyListedCountAsVisited) {
    collections::List<State*> states;
    collections::List<Transition*> transitions;
    // With s1 listed beforehand the walk does not enter it, so y is not collected and the final
    // state s3, reachable just through s1, leaves target unmarked. A caller that wants a full
    // closure must therefore start with an empty list of states.
    states.add(s[1]);
    CollectEpsilon(target, s[0], RichEpsilonChecker, states, transitions);
    ASSERT_EQ(states.size(), 3);
    EXPECT_EQ(states[1], s[0]);
    EXPECT_EQ(states[2], s[2]);
    ASSERT_EQ(transitions.size(), 2);
    EXPECT_EQ(transitions[0], x);
    EXPECT_EQ(transitions[1], z);
    EXPECT_FALSE(target->finalstate);

    // s0 is itself listed by now, so a second walk from it ends at once and adds nothing to either
    // list.
    CollectEpsilon(target, s[0], RichEpsilonChecker, states, transitions);
    EXPECT_EQ(states.size(), 3);
    EXPECT_EQ(transitions.size(), 2);
}

// Under the pure checker Nop, Capture and End are walked like Epsilon; under the rich one they
// are collected as transitions.
TEST_F(CollectEpsilonTest, PureCheckerWalksNopCaptureAndEnd) {
    // Extends the graph by a chain from s5 over Nop to s4, over Capture to s6 and over End to the
    // final s3. The pure checker walks all of it and finds no edge to collect.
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

    // The states must be cleared, or the walk would find s5 already listed and stop. The rich
    // checker then halts at the first edge: it collects the Nop and does not go on to s4.
    states.clear();
    CollectEpsilon(target, s[5], RichEpsilonChecker, states, transitions);
    EXPECT_EQ(states.size(), 1);
    ASSERT_EQ(transitions.size(), 1);
    EXPECT_EQ(transitions[0], nop);
    states.clear();
    transitions.clear();
    CollectEpsilon(target, s[4], RichEpsilonChecker, states, transitions);
    ASSERT_EQ(transitions.size(), 1);
    EXPECT_EQ(transitions[0], capture);
}

TEST_F(CollectEpsilonTest, IgnoresTheFinalFlagOfTheSourceItself) {
    collections::List<State*> states;
    collections::List<Transition*> transitions;
    // The walk marks target for final states it reaches by empty moves, not for the state it
    // starts from. The caller has to copy that flag itself, as the reference conversion below does
    // before it calls CollectEpsilon.
    CollectEpsilon(target, s[3], RichEpsilonChecker, states, transitions);
    EXPECT_EQ(states.size(), 1);
    EXPECT_FALSE(target->finalstate);
}

// ---- conversions ---------------------------------------------------------------------------

TEST(Conversion, WorkedExampleAbOrAc) {
    // Closures turn the ten epsilon-NFA states into five: the start, and one state for each target
    // of a Chars edge. The start has two edges on a, to NFA states 1 and 2. The subset
    // construction joins them into the set [1,2], which then has an edge on b to [3] and one on c
    // to [4].
    auto c = Convert(Alt(Literal(L"ab"), Literal(L"ac")), PureEpsilonChecker);
    EXPECT_EQ(Describe(c->enfa.Obj()),
              "0S: e>2 e>6 | 1F: | 2: a>3 | 3: e>4 | 4: b>5 | 5: e>1 | 6: a>7 | 7: e>8 | "
              "8: c>9 | 9: e>1");
    EXPECT_EQ(Describe(c->nfa.Obj()), "0S: a>1 a>2 | 1: b>3 | 2: c>4 | 3F: | 4F:");
    EXPECT_EQ(c->nfaStateMap.size(), 5);
    EXPECT_EQ(DescribeNfaMap(c->nfa.Obj(), c->enfa.Obj(), c->nfaStateMap), "0 3 7 5 9");
    EXPECT_EQ(Describe(c->dfa.Obj()), "0S: a>1 | 1: b>2 c>3 | 2F: | 3F:");
    EXPECT_EQ(c->dfaStateMap.size(), 4);
    EXPECT_EQ(DescribeDfaMap(c->dfa.Obj(), c->nfa.Obj(), c->dfaStateMap), "[0] [1,2] [3] [4]");
}

TEST(Conversion, ResultsCarryTheCaptureNames) {
    // The names are chosen so that the order of first appearance, b then a, differs from
    // alphabetical order. The numbers on Capture and Match edges are indexes into this list, so a
    // conversion must not reorder it.
    auto c = Convert(Seq(Cap(L"b", C(L'x')), Cap(L"a", C(L'y'))), RichEpsilonChecker);
    for (Automaton* a : {c->nfa.Obj(), c->dfa.Obj()}) {
        ASSERT_EQ(a->captureNames.size(), 2);
        EXPECT_EQ(a->captureNames[0], L"b");
        EXPECT_EQ(a->captureNames[1], L"a");
    }
}

TEST(Conversion, SourcesAreLeftAsTheyWere) {
    E tree = Seq(Loop(Cap(L"n", Alt(C(L'a'), Loop(C(L'b'), 0, -1))), 1, -1), BackRef(L"n", -1));
    for (EpsilonChecker checker : {PureEpsilonChecker, RichEpsilonChecker}) {
        Automaton::Ref enfa = tree->GenerateEpsilonNfa();
        const std::string enfaBefore = Describe(enfa.Obj());
        collections::Dictionary<State*, State*> nfaStateMap;
        Automaton::Ref nfa = EpsilonNfaToNfa(enfa, checker, nfaStateMap);
        EXPECT_EQ(Describe(enfa.Obj()), enfaBefore);
        const std::string nfaBefore = Describe(nfa.Obj());
        collections::Group<State*, State*> dfaStateMap;
        NfaToDfa(nfa, dfaStateMap);
        EXPECT_EQ(Describe(nfa.Obj()), nfaBefore);
        // Describe does not print userData, so it is checked apart: a conversion must not leave
        // marks of its own on the states it reads.
        for (nint i = 0; i < nfa->states.size(); i++)
            EXPECT_EQ(nfa->states[i]->userData, nullptr);
    }
}

TEST(Conversion, PurePathDropsCapturesAndRichPathKeepsThem) {
    E tree = Cap(L"", Alt(C(L'a'), Loop(C(L'b'), 0, -1)));
    auto pure = Convert(tree, PureEpsilonChecker);
    auto rich = Convert(tree, RichEpsilonChecker);
    EXPECT_EQ(Describe(pure->dfa.Obj()), "0S: a>1 b>2 | 1F: | 2F: b>2");
    EXPECT_EQ(Describe(rich->nfa.Obj()),
              "0S: cap-1>1 | 1: a>2 b>3 nop>4 | 2: end>5 | 3: b>3 nop>4 | 4: end>5 | 5F:");
    // On the rich path no state has two edges with the same label, so each set in the subset
    // construction holds one NFA state and the DFA repeats the NFA state for state.
    EXPECT_EQ(Describe(rich->dfa.Obj()), Describe(rich->nfa.Obj()));
}

TEST(Conversion, StartStateOfTheDfaIsNeverFinal) {
    auto c = Convert(Loop(C(L'a'), 0, -1), PureEpsilonChecker);
    // The NFA start is final because a* matches the empty string, but the DFA does not show that
    // on its start state. Whoever needs to know about the empty match has to take it from the NFA;
    // ExpressionToDfa reports it through a separate flag.
    EXPECT_TRUE(c->nfa->startState->finalstate);
    EXPECT_EQ(Describe(c->dfa.Obj()), "0S: a>1 | 1F: a>1");
}

// A transition back into a final NFA start state must reach a final DFA state, so the set of
// the start state alone is not found again as the (never final) DFA start state.
TEST(Conversion, ReturningToAFinalNfaStartReachesAFinalState) {
    // The whole NFA is one final state with a loop on a. Its set is [0] both at the start and
    // after reading a. Reusing the start state would lose the final mark, so a second DFA state is
    // made for the same set, and from then on the loop stays there.
    Automaton::Ref nfa = new Automaton;
    State* n0 = nfa->NewState();
    nfa->startState = n0;
    n0->finalstate = true;
    nfa->NewChars(n0, n0, CharRange(L'a', L'a'));
    collections::Group<State*, State*> dfaStateMap;
    Automaton::Ref dfa = NfaToDfa(nfa, dfaStateMap);
    EXPECT_EQ(Describe(dfa.Obj()), "0S: a>1 | 1F: a>1");

    // When the start is not final, the set is found again as the start state.
    n0->finalstate = false;
    collections::Group<State*, State*> again;
    EXPECT_EQ(Describe(NfaToDfa(nfa, again).Obj()), "0S: a>0");
}

TEST(Conversion, EpsilonCyclesGiveFiniteClosures) {
    // ((a*)*)*: loops inside loops make epsilon cycles.
    auto c = Convert(Loop(Loop(Loop(C(L'a'), 0, -1), 0, -1), 0, -1), PureEpsilonChecker);
    // Entering a nested loop leads back to the outer loop states by empty moves alone. The walk
    // ends because a state already listed is not entered again. The NFA start keeps its final
    // mark, while the DFA start drops it.
    EXPECT_EQ(Describe(c->nfa.Obj()), "0SF: a>1 | 1F: a>1");
    EXPECT_EQ(Describe(c->dfa.Obj()), "0S: a>1 | 1F: a>1");
}

TEST(Conversion, CapturesWithDifferentNumbersStaySeparate) {
    Automaton::Ref nfa = new Automaton;
    State* n[5];
    for (State*& s : n)
        s = nfa->NewState();
    nfa->startState = n[0];
    nfa->NewCapture(n[0], n[1], 0);
    nfa->NewCapture(n[0], n[2], 1);
    // The first and third edge out of n[0] both carry capture 0 and merge into the set [1,3],
    // although an edge with capture 1 stands between them. From that set, "ref0,-1" leads to n[4]
    // and to n[2], giving [2,4], while the other two references lead to [4] and share one state.
    nfa->NewCapture(n[0], n[3], 0);
    nfa->NewMatch(n[1], n[4], 0, -1);
    nfa->NewMatch(n[1], n[4], 0, 2);
    nfa->NewMatch(n[1], n[4], 1, -1);
    nfa->NewMatch(n[3], n[2], 0, -1);
    collections::Group<State*, State*> dfaStateMap;
    Automaton::Ref dfa = NfaToDfa(nfa, dfaStateMap);
    EXPECT_EQ(Describe(dfa.Obj()),
              "0S: cap0>1 cap1>2 | 1: ref0,-1>3 ref0,2>4 ref1,-1>4 | 2: | 3: | 4:");
    EXPECT_EQ(DescribeDfaMap(dfa.Obj(), nfa.Obj(), dfaStateMap), "[0] [1,3] [2] [2,4] [4]");
}

// Look-ahead edges are one symbol only when they enter the same look-ahead: edges into the
// same state merge, edges into different ones stay apart, each NegativeFail right after its
// Negative.
TEST(Conversion, LookAheadsStaySeparateUnlessTheyLeadToTheSameState) {
    Automaton::Ref nfa = new Automaton;
    State* n[9];
    for (State*& s : n)
        s = nfa->NewState();
    nfa->startState = n[0];
    nfa->NewChars(n[0], n[1], CharRange(L'a', L'a'));
    nfa->NewChars(n[0], n[2], CharRange(L'a', L'a'));
    // After a the set is [1,2]. The edges of n[2] into n[3], n[5] and n[6] repeat those of n[1]
    // and merge with them. Its edges into n[4], n[7] and n[8] enter other look-aheads and make new
    // states, in the order in which they are met.
    nfa->NewPositive(n[1], n[3]);
    nfa->NewNegative(n[1], n[5]);
    nfa->NewNegativeFail(n[1], n[6]);
    nfa->NewPositive(n[2], n[3]);
    nfa->NewPositive(n[2], n[4]);
    nfa->NewNegative(n[2], n[5]);
    nfa->NewNegativeFail(n[2], n[6]);
    nfa->NewNegative(n[2], n[7]);
    nfa->NewNegativeFail(n[2], n[8]);
    collections::Group<State*, State*> dfaStateMap;
    Automaton::Ref dfa = NfaToDfa(nfa, dfaStateMap);
    EXPECT_EQ(Describe(dfa.Obj()),
              "0S: a>1 | 1: pos>2 neg>3 fail>4 pos>5 neg>6 fail>7 | 2: | 3: | 4: | 5: | 6: | 7:");
    EXPECT_EQ(DescribeDfaMap(dfa.Obj(), nfa.Obj(), dfaStateMap),
              "[0] [1,2] [3] [5] [6] [4] [7] [8]");

    // From a pattern: each alternative keeps its own look-ahead and its own way past it.
    auto c =
        Convert(Alt(Seq(Neg(C(L'a')), C(L'c')), Seq(Neg(C(L'c')), C(L'd'))), RichEpsilonChecker);
    // The two Negative edges stay apart because their bodies differ. The End edge of a look-ahead
    // and its NegativeFail edge lead to the same state, the one after the look-ahead: "5: end>2"
    // beside "fail>2".
    EXPECT_EQ(Describe(c->dfa.Obj()),
              "0S: neg>1 fail>2 neg>3 fail>4 | 1: a>5 | 2: c>6 | 3: c>7 | 4: d>8 | 5: end>2 | "
              "6F: | 7: end>4 | 8F:");
}

// The DFA depends on the positions of the NFA states, never on their addresses: the same NFA
// held in two different address orders converts to the same DFA.
TEST(Conversion, DfaDoesNotDependOnWhereStatesAreAllocated) {
    // N0 -a-> N1, N0 -a-> N2, N1 -b-> N3, N2 -c-> N4, N3 -d-> N1, N4 -d-> N2.
    struct Edge {
        nint from, to;
        wchar_t c;
    } edges[] = {{0, 1, 'a'}, {0, 2, 'a'}, {1, 3, 'b'}, {2, 4, 'c'}, {3, 1, 'd'}, {4, 2, 'd'}};
    const nint count = 5;

    // `owner` allocates the states in reverse; `reordered` lists them in the intended order.
    Automaton owner;
    std::vector<State*> allocated(count);
    // Position i belongs to the state allocated at step count - 1 - i, so the order of creation is
    // the reverse of the order of positions.
    for (nint i = count - 1; i >= 0; i--)
        allocated[i] = owner.NewState();
    Automaton::Ref reordered = new Automaton;
    // Adds the same states to a second automaton in the intended order: owner.states[4] is
    // allocated[0], and it becomes state 0 here. The edges are created through `reordered`, so its
    // lists are the ones the conversion reads.
    for (nint i = 0; i < count; i++)
        reordered->states.add(owner.states[count - 1 - i]);
    Automaton::Ref plain = new Automaton;
    std::vector<State*> fresh(count);
    for (nint i = 0; i < count; i++)
        fresh[i] = plain->NewState();
    for (const Edge& e : edges) {
        reordered->NewChars(allocated[e.from], allocated[e.to], CharRange(e.c, e.c));
        plain->NewChars(fresh[e.from], fresh[e.to], CharRange(e.c, e.c));
    }
    allocated[3]->finalstate = fresh[3]->finalstate = true;
    reordered->startState = allocated[0];
    plain->startState = fresh[0];
    ASSERT_EQ(Describe(reordered.Obj()), Describe(plain.Obj()));

    collections::Group<State*, State*> mapA, mapB;
    Automaton::Ref dfaA = NfaToDfa(reordered, mapA);
    Automaton::Ref dfaB = NfaToDfa(plain, mapB);
    // After a the set is [1,2]; b leads to [3] and c to [4]. The edges on d return to [1] and to
    // [2] alone. Neither equals [1,2], so states 4 and 5 are new, with their edges going back to
    // states 2 and 3.
    EXPECT_EQ(Describe(dfaA.Obj()), "0S: a>1 | 1: b>2 c>3 | 2F: d>4 | 3: d>5 | 4: b>2 | 5: c>3");
    EXPECT_EQ(Describe(dfaA.Obj()), Describe(dfaB.Obj()));
    EXPECT_EQ(DescribeDfaMap(dfaA.Obj(), reordered.Obj(), mapA),
              DescribeDfaMap(dfaB.Obj(), plain.Obj(), mapB));
}

// The whole pipeline with unrelated allocations interleaved between the stages.
TEST(Conversion, InterleavedAllocationsGiveIdenticalDfas) {
    E tree =
        Loop(Alt(Seq(Cap(L"x", Literal(L"ab")), C(L'c')), Seq(C(L'a'), Cap(L"", C(L'b')))), 1, -1);
    auto reference = Convert(tree, RichEpsilonChecker);

    std::vector<std::unique_ptr<char[]>> churn;
    // Allocates blocks near the size of a State and then frees every second one, so that later
    // states can land in the gaps and their address order differs from that of an undisturbed run.
    auto stir = [&churn]() {
        for (int i = 0; i < 64; i++)
            churn.emplace_back(new char[sizeof(State) + (i % 3) * 8]);
        for (size_t i = 0; i < churn.size(); i += 2)
            churn[i].reset();
    };
    // The stages are called one by one and not through Convert, because the heap has to be
    // disturbed between them.
    std::unique_ptr<Converted> c(new Converted);
    stir();
    c->enfa = tree->GenerateEpsilonNfa();
    stir();
    c->nfa = EpsilonNfaToNfa(c->enfa, RichEpsilonChecker, c->nfaStateMap);
    stir();
    c->dfa = NfaToDfa(c->nfa, c->dfaStateMap);
    EXPECT_EQ(Describe(c->dfa.Obj()), Describe(reference->dfa.Obj()));
    EXPECT_EQ(DescribeDfaMap(c->dfa.Obj(), c->nfa.Obj(), c->dfaStateMap),
              DescribeDfaMap(reference->dfa.Obj(), reference->nfa.Obj(), reference->dfaStateMap));
}

// Epsilon removal copies every collected transition, equal ones included; the subset
// construction then makes one transition of them.
TEST(Conversion, EqualTransitionsAreAllCopiedAndThenJoined) {
    Automaton::Ref enfa = new Automaton;
    State* s[3];
    for (State*& state : s)
        state = enfa->NewState();
    enfa->startState = s[0];
    s[1]->finalstate = true;
    // The start has three equal edges to s[1]: two of its own, with an Epsilon between them, and
    // one found through s[2]. s[2] gets no NFA state, since it is entered by an empty move alone,
    // so the state map reads "0 1".
    enfa->NewChars(s[0], s[1], CharRange(L'a', L'a'));
    enfa->NewEpsilon(s[0], s[2]);
    enfa->NewChars(s[0], s[1], CharRange(L'a', L'a'));
    enfa->NewChars(s[2], s[1], CharRange(L'a', L'a'));
    collections::Dictionary<State*, State*> nfaStateMap;
    Automaton::Ref nfa = EpsilonNfaToNfa(enfa, PureEpsilonChecker, nfaStateMap);
    EXPECT_EQ(Describe(nfa.Obj()), "0S: a>1 a>1 a>1 | 1F:");
    EXPECT_EQ(DescribeNfaMap(nfa.Obj(), enfa.Obj(), nfaStateMap), "0 1");
    collections::Group<State*, State*> dfaStateMap;
    Automaton::Ref dfa = NfaToDfa(nfa, dfaStateMap);
    EXPECT_EQ(Describe(dfa.Obj()), "0S: a>1 | 1F:");
    EXPECT_EQ(DescribeDfaMap(dfa.Obj(), nfa.Obj(), dfaStateMap), "[0] [1]");
}

TEST(Conversion, StateMapsHaveOneEntryPerResultState) {
    E tree =
        Seq(Loop(Alt(C(L'a'), C(L'b')), 0, -1), Seq(C(L'a'), Loop(Alt(C(L'a'), C(L'b')), 3, 3)));
    // Every state of a result needs its entry, including the start: an NFA state without one could
    // not be traced back to the pattern.
    auto c = Convert(tree, PureEpsilonChecker);
    EXPECT_EQ(c->nfaStateMap.size(), c->nfa->states.size());
    EXPECT_EQ(c->dfaStateMap.size(), c->dfa->states.size());
    EXPECT_EQ(c->nfaStateMap[c->nfa->startState], c->enfa->startState);
    // The DFA start stands for the NFA start alone. Closures were already worked into the edges by
    // epsilon removal, so the subset construction does not have to widen the first set.
    const auto& start = c->dfaStateMap[c->dfa->startState];
    ASSERT_EQ(start.size(), 1);
    EXPECT_EQ(start[0], c->nfa->startState);
    // (a|b)*a(a|b){3}: one DFA state per window of the last four characters, and the start.
    EXPECT_EQ(c->dfa->states.size(), 17);
}

TEST(ConversionDeathTest, NeedsAStartStateAndOnlyItsOwnStates) {
    // A missing start state and an edge to a foreign state end the process through a failed check.
    // They are errors of the calling code, unlike an expression that is too complex, which throws
    // and can be caught.
    Automaton::Ref empty = new Automaton;
    collections::Dictionary<State*, State*> nfaStateMap;
    collections::Group<State*, State*> dfaStateMap;
    EXPECT_DEATH(EpsilonNfaToNfa(empty, PureEpsilonChecker, nfaStateMap),
                 "source->startState != nullptr");
    EXPECT_DEATH(NfaToDfa(empty, dfaStateMap), "source->startState != nullptr");

    Automaton other;
    Automaton::Ref stray = new Automaton;
    stray->startState = stray->NewState();
    // The factory accepts a target that belongs to another automaton; the mistake comes to light
    // when a conversion looks for the state in the source's own list.
    stray->NewChars(stray->startState, other.NewState(), CharRange(L'a', L'a'));
    EXPECT_DEATH(EpsilonNfaToNfa(stray, PureEpsilonChecker, nfaStateMap),
                 "state belongs to the automaton");
    EXPECT_DEATH(NfaToDfa(stray, dfaStateMap), "state belongs to the automaton");
}

// ---- the conversions against a literal transcription of their definition ------------------

// Epsilon removal built on CollectEpsilon, one closure walk per new state.
Automaton::Ref ReferenceEpsilonNfaToNfa(Automaton::Ref source, EpsilonChecker checker) {
    // Capture names are not copied, as the comparison through Describe does not look at them.
    Automaton::Ref target = new Automaton;
    std::unordered_map<State*, State*> stateMap;
    // Runs in parallel with target->states: NFA state i stands for standsFor[i] in the source.
    // Whenever a state is created, its entry must be added in the same step, or the later indexes
    // no longer match.
    std::vector<State*> standsFor{source->startState};
    stateMap[source->startState] = target->NewState();
    target->startState = target->states[0].Obj();
    // The list grows while the loop runs, so it also serves as the queue of states still to be
    // expanded. The size has to be read again on each round.
    for (nint i = 0; i < target->states.size(); i++) {
        State* current = target->states[i].Obj();
        // CollectEpsilon reports final states reached by empty moves but not the state it starts
        // from, so its own flag is copied first.
        if (standsFor[i]->finalstate)
            current->finalstate = true;
        collections::List<State*> states;
        collections::List<Transition*> transitions;
        CollectEpsilon(current, standsFor[i], checker, states, transitions);
        for (nint j = 0; j < transitions.size(); j++) {
            Transition* t = transitions[j];
            // A target gets its new state the first time an edge leads to it. This fixes the
            // numbering that Describe compares: creating states earlier or in another order would
            // give a different text for the same graph.
            if (!stateMap.count(t->target)) {
                stateMap[t->target] = target->NewState();
                standsFor.push_back(t->target);
            }
            Transition* copy = target->NewTransition(current, stateMap[t->target]);
            copy->type = t->type;
            copy->range = t->range;
            copy->capture = t->capture;
            copy->index = t->index;
        }
    }
    return target;
}

// Look-ahead edges are one symbol only when they lead into the same look-ahead.
bool SameSymbol(Transition* a, Transition* b) {
    // AreEqual compares the type and its fields but not the target. For look-aheads the target
    // tells one body from another, so it has to be compared as well.
    bool lookAhead = a->type == Transition::Positive || a->type == Transition::Negative ||
                     a->type == Transition::NegativeFail;
    return AreEqual(a, b) && (!lookAhead || a->target == b->target);
}

// Subset construction with linear searches, sets ordered by NFA position.
Automaton::Ref ReferenceNfaToDfa(Automaton::Ref source) {
    auto positions = Positions(source.Obj());
    Automaton::Ref target = new Automaton;
    // sets[i] holds the NFA positions of DFA state i, sorted and without duplicates. Positions are
    // used in place of addresses so that the result does not depend on allocation. The first set
    // is the start state alone.
    std::vector<std::vector<nint>> sets{{positions[source->startState]}};
    target->startState = target->NewState();
    for (nint i = 0; i < target->states.size(); i++) {
        // Each class is one symbol: the first edge met with it, and the positions of the targets
        // of all edges that share it. Classes stay in the order of first meeting, so the DFA edges
        // follow the priority of the NFA edges, going through the members in order of position.
        std::vector<std::pair<Transition*, std::vector<nint>>> classes;
        for (nint member : std::vector<nint>(sets[i])) {
            State* state = source->states[member].Obj();
            for (nint j = 0; j < state->transitions.size(); j++) {
                Transition* t = state->transitions[j];
                size_t c = 0;
                while (c < classes.size() && !SameSymbol(classes[c].first, t))
                    c++;
                if (c == classes.size())
                    classes.push_back({t, {}});
                classes[c].second.push_back(positions[t->target]);
            }
        }
        for (auto& c : classes) {
            std::vector<nint> set = c.second;
            // Targets are gathered in edge order and may repeat. Sorting and removing duplicates
            // gives equal sets one form: the targets 4, 2, 4 and the targets 2, 4 both become 2,4
            // and find the same DFA state.
            std::sort(set.begin(), set.end());
            set.erase(std::unique(set.begin(), set.end()), set.end());
            // When the NFA start is final, the search skips the first set. The DFA start is not
            // marked final, so an edge that comes back to the NFA start must lead to a separate
            // state that is. When the start is not final, the first set can be found again like
            // any other.
            size_t found = source->startState->finalstate ? 1 : 0;
            while (found < sets.size() && sets[found] != set)
                found++;
            if (found == sets.size()) {
                State* state = target->NewState();
                // One final member is enough to make the set final, since any of the NFA states in
                // it may be the one that completes the match.
                for (nint member : set)
                    state->finalstate |= source->states[member]->finalstate;
                sets.push_back(set);
            }
            Transition* copy =
                target->NewTransition(target->states[i].Obj(), target->states[found].Obj());
            copy->type = c.first->type;
            copy->range = c.first->range;
            copy->capture = c.first->capture;
            copy->index = c.first->index;
        }
    }
    return target;
}

// Random trees over a small alphabet, with every node class but UsingExpression.
class TreeGenerator {
public:
    explicit TreeGenerator(unsigned seed) : state(seed) {}

    // Draws a tree of at most the given depth. Depth 0 gives a single character from a to c, and
    // two of the twelve choices stop early with such a leaf. The two calls in one argument list
    // may run in either order, so the tree for a given seed can differ between compilers, though
    // it repeats within one build.
    E Tree(int depth) {
        if (depth == 0)
            return C(static_cast<wchar_t>(L'a' + Next(3)));
        switch (Next(12)) {
            case 0:
            case 1:
                return Seq(Tree(depth - 1), Tree(depth - 1));
            case 2:
            case 3:
                return Alt(Tree(depth - 1), Tree(depth - 1));
            case 4:
            case 5: {
                nint min = Next(3);
                // One time in four the loop has no upper bound. Otherwise max lies between min - 1
                // and min + 1, which brings in the odd cases: min 0 can give -1, again without a
                // bound, 0 gives a loop of no copies, and min 2 can give 1, a bound below the
                // minimum.
                nint max = Next(4) == 0 ? -1 : min + Next(3) - 1;
                return Loop(Tree(depth - 1), min, max, Next(2) == 0);
            }
            case 6:
                return Cap(Next(2) ? L"x" : L"", Tree(depth - 1));
            case 7:
                return BackRef(Next(2) ? L"x" : L"", Next(3) - 1);
            case 8:
                return Next(2) ? Pos(Tree(depth - 1)) : Neg(Tree(depth - 1));
            case 9:
                return Next(2) ? Begin() : EndOf();
            default:
                return Tree(0);
        }
    }

private:
    unsigned state;
    nint Next(nint bound) {
        // A linear congruential step in 32-bit unsigned arithmetic, where overflow wraps by
        // definition. The low bits of such a generator repeat after short periods, so the result
        // is taken from the upper half. It lies between 0 and bound - 1, and bound must be
        // positive.
        state = state * 1103515245u + 12345u;
        return static_cast<nint>((state >> 16) % static_cast<unsigned>(bound));
    }
};

TEST(Conversion, AgreesWithTheReferenceOnRandomTrees) {
    TreeGenerator generator(2024);
    for (int i = 0; i < 300; i++) {
        E tree = generator.Tree(1 + i % 5);
        for (EpsilonChecker checker : {PureEpsilonChecker, RichEpsilonChecker}) {
            auto c = Convert(tree, checker);
            Automaton::Ref nfa = ReferenceEpsilonNfaToNfa(c->enfa, checker);
            ASSERT_EQ(Describe(c->nfa.Obj()), Describe(nfa.Obj())) << "tree " << i;
            // The reference is run on the NFA that was just checked and not on the epsilon-NFA, so
            // a difference here points to the subset construction alone.
            ASSERT_EQ(Describe(c->dfa.Obj()), Describe(ReferenceNfaToDfa(c->nfa).Obj()))
                << "tree " << i;
        }
    }
}

// Automata made by hand need not look like the construction's: the start anywhere, edges of every
// type added to the states in any order, epsilon cycles, several final states. Both conversions
// read them through each state's own list of edges.
TEST(Conversion, AgreesWithTheReferenceOnRandomAutomata) {
    unsigned seed = 99;
    auto next = [&seed](nint bound) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<nint>((seed >> 16) % static_cast<unsigned>(bound));
    };
    for (int i = 0; i < 400; i++) {
        Automaton::Ref automaton = new Automaton;
        nint count = 1 + next(10);
        for (nint s = 0; s < count; s++)
            automaton->NewState()->finalstate = next(4) == 0;
        automaton->startState = automaton->states[next(count)].Obj();
        // Draws between 0 and 3 * count edges, so some automata have none and others have many
        // edges between the same two states, or from a state to itself.
        for (nint e = next(3 * count + 1); e > 0; e--) {
            State* from = automaton->states[next(count)].Obj();
            State* to = automaton->states[next(count)].Obj();
            Transition* t = automaton->NewTransition(from, to);
            // The eleven types have the values 0 to 10, so each draw is a valid type. A
            // NegativeFail can appear without its Negative, and the conversions must treat it like
            // any other edge.
            t->type = static_cast<Transition::Type>(next(11));
            if (t->type == Transition::Chars) {
                wchar_t c = static_cast<wchar_t>(L'a' + next(3));
                t->range = CharRange(c, c);
            }
            // Set for every type, also for those that do not use them, so that edges differing
            // just in unused fields arise and have to be treated as equal.
            t->capture = next(3) - 1;
            t->index = next(3) - 1;
        }
        for (EpsilonChecker checker : {PureEpsilonChecker, RichEpsilonChecker}) {
            collections::Dictionary<State*, State*> nfaStateMap;
            Automaton::Ref nfa = EpsilonNfaToNfa(automaton, checker, nfaStateMap);
            ASSERT_EQ(Describe(nfa.Obj()),
                      Describe(ReferenceEpsilonNfaToNfa(automaton, checker).Obj()))
                << "automaton " << i;
            ASSERT_EQ(nfaStateMap.size(), nfa->states.size());
        }
        collections::Group<State*, State*> dfaStateMap;
        // The automaton goes straight into the subset construction with its Epsilon edges still in
        // it. NfaToDfa takes them as one more symbol and does not follow them as empty moves.
        Automaton::Ref dfa = NfaToDfa(automaton, dfaStateMap);
        ASSERT_EQ(Describe(dfa.Obj()), Describe(ReferenceNfaToDfa(automaton).Obj()))
            << "automaton " << i;
        ASSERT_EQ(dfaStateMap.size(), dfa->states.size());
    }
}

// The compiled expressions go from the tree to the DFA without building the epsilon-NFA and the
// NFA as objects; the DFA and its capture names are those of the three steps one by one.
TEST(Conversion, CompactPipelineGivesTheDfaOfTheThreeSteps) {
    auto expectSame = [](E tree, EpsilonChecker checker, const std::string& what) {
        auto c = Convert(tree, checker);
        // Starts as the opposite of the right answer. If ExpressionToDfa did not write the flag,
        // the comparison below would fail and not pass by luck.
        bool startFinal = !c->nfa->startState->finalstate;
        Automaton::Ref dfa = ExpressionToDfa(tree.Obj(), checker, &startFinal);
        ASSERT_EQ(Describe(dfa.Obj()), Describe(c->dfa.Obj())) << what;
        ASSERT_EQ(startFinal, c->nfa->startState->finalstate) << what;
        ASSERT_EQ(dfa->startState, dfa->states[0].Obj()) << what;
        ASSERT_EQ(dfa->transitions.size(), c->dfa->transitions.size()) << what;
        ASSERT_EQ(dfa->captureNames.size(), c->dfa->captureNames.size()) << what;
        for (nint i = 0; i < dfa->captureNames.size(); i++)
            ASSERT_EQ(dfa->captureNames[i], c->dfa->captureNames[i]) << what;
        // Goes through the automaton's own list, which Describe does not cover, and compares all
        // the data fields, including those that Label leaves out, such as the capture number of a
        // Chars edge.
        for (nint i = 0; i < dfa->transitions.size(); i++) {
            Transition* a = dfa->transitions[i].Obj();
            Transition* b = c->dfa->transitions[i].Obj();
            ASSERT_TRUE(a->type == b->type && a->capture == b->capture && a->index == b->index &&
                        a->range == b->range)
                << what << ", transition " << i;
        }
    };
    TreeGenerator generator(77);
    for (int i = 0; i < 300; i++) {
        E tree = generator.Tree(1 + i % 6);
        for (EpsilonChecker checker : {PureEpsilonChecker, RichEpsilonChecker})
            expectSame(tree, checker, "tree " + std::to_string(i));
    }
    for (const wchar_t* pattern :
         {L"(<#d>\\d)(<&d>)+", L"a{0}", L"ab{0,0}c", L"[a-c]|b", L"(<n>a)(<$n>)(<m>b)(<$1>)",
          L"(a|b)*a(a|b){5}", L"(=a)\\w+(!b)", L"^(<x>a*?)$|b{2,4}?"}) {
        Expression::Ref tree = ParseRegexExpression(pattern)->Merge();
        // NormalizeCharSet needs a list to fill with the disjoint ranges it finds. This test has
        // no use for the list, but the call changes the tree, so it must come before any
        // construction.
        CharRange::List subsets;
        tree->NormalizeCharSet(subsets);
        for (EpsilonChecker checker : {PureEpsilonChecker, RichEpsilonChecker})
            expectSame(tree, checker, std::string(pattern, pattern + wcslen(pattern)));
    }
}

// The subset construction makes a set of one NFA state with at most one transition without
// its table of classes; with and without that shortcut the DFA is the same, edge for edge.
TEST(Conversion, SetsOfOneStateGiveTheDfaOfTheTableOfClasses) {
    // Builds the same DFA twice. The last argument turns the shortcut for sets of one state on and
    // then off, and all the arrays of the two results are compared directly. No State objects are
    // involved, so states are plain numbers here.
    auto expectSame = [](Expression* tree, EpsilonChecker checker, const std::string& what) {
        CompactAutomaton fast, plain;
        ExpressionToCompactDfa(tree, checker, fast, nullptr, true);
        ExpressionToCompactDfa(tree, checker, plain, nullptr, false);
        ASSERT_EQ(fast.startState, plain.startState) << what;
        ASSERT_EQ(fast.finalstate, plain.finalstate) << what;
        ASSERT_EQ(fast.captureNames, plain.captureNames) << what;
        ASSERT_EQ(fast.outgoing, plain.outgoing) << what;
        ASSERT_EQ(fast.firstOutgoing, plain.firstOutgoing) << what;
        ASSERT_EQ(fast.edges.size(), plain.edges.size()) << what;
        // Compares each edge with its partner at the same index, field by field, so the order in
        // which edges are made has to agree as well.
        for (size_t e = 0; e < fast.edges.size(); e++) {
            const CompactEdge& a = fast.edges[e];
            const CompactEdge& b = plain.edges[e];
            ASSERT_TRUE(a.source == b.source && a.target == b.target && a.type == b.type &&
                        a.range == b.range && a.capture == b.capture && a.index == b.index)
                << what << ", edge " << e;
        }
    };
    TreeGenerator generator(78);
    for (int i = 0; i < 300; i++) {
        E tree = generator.Tree(1 + i % 6);
        for (EpsilonChecker checker : {PureEpsilonChecker, RichEpsilonChecker})
            expectSame(tree.Obj(), checker, "tree " + std::to_string(i));
    }
    for (const wchar_t* pattern :
         {L"indemnify", L"auto|break|case|char|const|do|double|else", L"[0-9]+(.[0-9]+)?",
          L"(<q>[\"'])[^\\n]*?(<$q>)", L"[A-Za-z_][A-Za-z0-9_]*(=\\()", L"a{0}b{0,0}c"}) {
        Expression::Ref tree = ParseRegexExpression(pattern)->Merge();
        CharRange::List subsets;
        tree->NormalizeCharSet(subsets);
        for (EpsilonChecker checker : {PureEpsilonChecker, RichEpsilonChecker})
            expectSame(tree.Obj(), checker, std::string(pattern, pattern + wcslen(pattern)));
    }
}

// Builds a small graph with three kinds of runs. s4 leads to the final s2 and on to s3, which has
// a real edge. s9 leads into the cycle of s7 and s8, where s8 is final. s1 joins the run at s2 but
// is not reachable from the start.
void ExpectRunsMatchThePlainWalk(nint padding) {
    SCOPED_TRACE(testing::Message() << "padding " << padding);
    Automaton::Ref enfa = new Automaton;
    State* s[10];
    for (State*& state : s)
        state = enfa->NewState();
    // Each added state has an edge into the graph and none entering it, so the start cannot reach
    // it. It makes the automaton larger without changing the result; with a padding of 100 there
    // are 110 states.
    for (nint i = 0; i < padding; i++)
        enfa->NewEpsilon(enfa->NewState(), s[i % 10]);
    enfa->startState = s[0];
    s[2]->finalstate = true;
    s[8]->finalstate = true;
    enfa->NewChars(s[0], s[6], CharRange(L'x', L'x'));
    enfa->NewEpsilon(s[1], s[2]);
    enfa->NewEpsilon(s[2], s[3]);
    enfa->NewChars(s[3], s[5], CharRange(L'y', L'y'));
    enfa->NewEpsilon(s[4], s[2]);
    enfa->NewEpsilon(s[6], s[4]);
    enfa->NewChars(s[6], s[5], CharRange(L'z', L'z'));
    enfa->NewChars(s[6], s[9], CharRange(L'w', L'w'));
    enfa->NewEpsilon(s[7], s[8]);
    enfa->NewEpsilon(s[8], s[7]);
    enfa->NewEpsilon(s[9], s[7]);
    collections::Dictionary<State*, State*> nfaStateMap;
    Automaton::Ref nfa = EpsilonNfaToNfa(enfa, PureEpsilonChecker, nfaStateMap);
    // From s6, NFA state 1, the walk goes over s4 to s2, which makes the state final, and collects
    // y at s3. Then come z and w from s6 itself. The targets of y and z are the same state s5.
    // State 3 stands for s9, which is final because the cycle behind it contains s8.
    EXPECT_EQ(Describe(nfa.Obj()), "0S: x>1 | 1F: y>2 z>2 w>3 | 2: | 3F:");
    EXPECT_EQ(Describe(nfa.Obj()),
              Describe(ReferenceEpsilonNfaToNfa(enfa, PureEpsilonChecker).Obj()));
}

// States whose only edge is an empty move, in runs that end in a final state, in a state with
// other edges, or in a cycle, are walked past exactly as a plain closure walk would. Small
// automata are walked without looking for runs; unreachable states make this one large enough
// for the runs to be used.
TEST(Conversion, RunsOfSingleEmptyMovesMatchThePlainWalk) {
    for (nint padding : {0, 100})
        ExpectRunsMatchThePlainWalk(padding);
}

// ---- depth ---------------------------------------------------------------------------------

// Chains as deep as they are long go through construction and both conversions without
// consuming native stack per link.
TEST(Depth, LongLiteralAndWideAlternation) {
    std::wstring text;
    for (int i = 0; i < 100000; i++)
        text += static_cast<wchar_t>(L'a' + i % 26);
    auto literal = Convert(Literal(text), PureEpsilonChecker);
    // One state per character and the start. The literal is nested 100000 levels deep to the left,
    // so a walk that called itself once per level would need that many stack frames.
    EXPECT_EQ(literal->dfa->states.size(), 100001);

    E words;
    for (int i = 0; i < 20000; i++) {
        std::wstring word;
        // Writes i as four digits in base 26, lowest first, with a for 0: 27 gives "bbaa". Since
        // 20000 is below 26^4, all the words are different.
        for (int n = i; word.size() < 4; n /= 26)
            word += static_cast<wchar_t>(L'a' + n % 26);
        words = words ? Alt(words, Literal(word)) : Literal(word);
    }
    auto alternation = Convert(words, RichEpsilonChecker);
    // The NFA start has one edge for each word. The DFA start joins them by first letter, which
    // leaves 26.
    EXPECT_EQ(alternation->nfa->states[0]->transitions.size(), 20000);
    EXPECT_EQ(alternation->dfa->states[0]->transitions.size(), 26);
}

// Nesting of every other kind is as safe as the two chains.
TEST(Depth, DeeplyNestedLoopsCapturesAndLookAheads) {
    E loops = C(L'a');
    E groups = C(L'b');
    for (int i = 0; i < 30000; i++) {
        // Greedy and lazy loops alternate. Under the pure checker the difference disappears, and
        // all the levels together accept what a* does, so the DFA has just two states.
        loops = Loop(loops, 0, -1, i % 2 == 0);
        groups = i % 3 == 0 ? Cap(L"", groups) : i % 3 == 1 ? Pos(groups) : Neg(groups);
    }
    auto l = Convert(loops, PureEpsilonChecker);
    EXPECT_EQ(Describe(l->dfa.Obj()), "0S: a>1 | 1F: a>1");
    auto g = Convert(groups, RichEpsilonChecker);
    // Under the rich checker each capture and look-ahead keeps edges of its own, so the depth of
    // the tree is still visible in the number of states.
    EXPECT_GT(g->dfa->states.size(), 30000);
    EXPECT_FALSE(g->dfa->startState->finalstate);
}

// ---- from pattern text ---------------------------------------------------------------------

Automaton::Ref CompileToDfa(const std::wstring& pattern, EpsilonChecker checker) {
    // Merge has to run before the construction: it puts definitions in place of references, and a
    // reference left in the tree would make GenerateEpsilonNfa throw.
    Expression::Ref tree = ParseRegexExpression(pattern)->Merge();
    CharRange::List subsets;
    // Splits overlapping ranges into disjoint ones. In [a-c]|b the set becomes a, b and c, so both
    // branches have an edge on exactly b and the subset construction can join them. Without this
    // step "a-c" and "b" would count as different symbols, and the character b would fit two edges
    // of one state.
    tree->NormalizeCharSet(subsets);
    collections::Dictionary<State*, State*> nfaStateMap;
    collections::Group<State*, State*> dfaStateMap;
    return NfaToDfa(EpsilonNfaToNfa(tree->GenerateEpsilonNfa(), checker, nfaStateMap), dfaStateMap);
}

TEST(Pipeline, ParsedPatternsCompile) {
    // The pairs of similar patterns show what makes symbols equal. Groups named x and y give two
    // Capture edges and two separate paths, while x in both branches gives one edge on cap0, after
    // which the characters a and b decide. In [a-c]|b, b alone reaches both branches and so gets a
    // state of its own.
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
    // The definition itself builds no states. The first use takes states 0 to 3 and the second 4
    // to 7, joined by the Epsilon from 1 to 4. Both have their own Capture edge, with the same
    // number 0.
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
    // Runs the pattern through the stages one by one and records whether they threw, then through
    // ExpressionToDfa with a freshly parsed tree. A difference between the two is reported here,
    // so a caller just has to check the returned answer.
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
    // The estimate has to multiply through nested bounds. By the construction above each optional
    // copy of a takes four states, so (a{0,1000}){1000} comes to 1000 * 1000 * 4, or four million,
    // although neither bound is large on its own.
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
    // Eighty nested bounds of 65535 multiply to almost 2^1280, beyond the range of a double. An
    // estimate that multiplied such a size by the outer count of 0 would give NaN in floating
    // point, so a loop of no copies needs an answer that does not depend on its body.
    for (int i = 0; i < 80; i++) {
        nested = L"(" + nested + L"){65535}";
        shared = L"(" + shared + L"){65535}";
    }
    std::wstring definitions = L"(<#d0>a)";
    for (int i = 1; i <= 17; i++) {
        // Each definition uses the one before it twice, so d17 stands for 2^17 = 131072 copies of
        // a while the tree holds just a handful of shared nodes.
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
        // The loop contributes nothing to the match: the text "b" matches at its head, and "ab"
        // does not, because no copy of the body may take the a.
        EXPECT_TRUE(regex.TestHead(L"b"));
        EXPECT_FALSE(regex.TestHead(L"ab"));
    }
}

// The size known before building covers what the construction makes, and a definition used n
// times counts n times: the walk once per path (small trees) and the walk once per shared node
// (a definition doubled 16 times, past the first walk's visits) give the same sizes.
TEST(CompileLimits, TheEstimateCoversTheConstructionAndCountsEverySharedUse) {
    std::mt19937 random(31);
    // Reduces the raw output of the engine directly. The C++ standard fixes the sequence of
    // std::mt19937 for a seed but not the results of its distributions, so this keeps the draws
    // the same with every library.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const wchar_t* const atoms[] = {L"a", L"[ab]", L"^", L"$", L"(<$x>)", L"bc"};
    const wchar_t* const loops[] = {L"",      L"*",   L"+",    L"?", L"{2}",
                                    L"{0,2}", L"{0}", L"{3,}", L"*?"};
    const wchar_t* const groups[] = {L"(", L"(<x>", L"(=", L"(!", L"(?"};
    nint shared = 0;
    for (int p = 0; p < 150; p++) {
        std::wstring pattern;
        // A pattern is one to four units. A unit is an atom, in one case of three wrapped in a
        // group, to which a second branch may be added, and followed by one of nine loop suffixes,
        // the first of them empty.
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
        // Returns the sizes computed from the tree without building anything. They may exceed what
        // the construction then makes, but must not fall below it, since the limits are enforced
        // on the estimate.
        CheckEpsilonNfaSize(tree.Obj(), states, transitions);
        Automaton::Ref enfa = tree->GenerateEpsilonNfa();
        EXPECT_GE(states, enfa->states.size());
        EXPECT_GE(transitions, enfa->transitions.size());
        // At the threshold itself the doubled pattern needs 15 * 65536 = 983040 states and 30 *
        // 65536 + 65535 = 2031615 transitions.
        if (states > 15 || transitions > 30)
            continue;  // 65536 uses would pass the limits
        std::wstring doubled = L"(<#d0>" + pattern + L")";
        // d1 uses d0 twice, d2 uses d1 twice, and so on, so one use of d16 stands for 2^16 = 65536
        // uses of the pattern.
        for (int i = 1; i <= 16; i++) {
            const std::wstring previous = L"(<&d" + std::to_wstring(i - 1) + L">)";
            doubled += L"(<#d" + std::to_wstring(i) + L">" + previous + previous + L")";
        }
        Expression::Ref uses = ParseRegexExpression(doubled + L"(<&d16>)")->Merge();
        CharRange::List more;
        uses->NormalizeCharSet(more);
        nint usedStates, usedTransitions;
        CheckEpsilonNfaSize(uses.Obj(), usedStates, usedTransitions);
        // Here the sizes must be exact multiples, as both walks apply the same rules. For the
        // pattern a, with two states and one transition, they are 131072 states and 65536 + 65535
        // = 131071 transitions.
        EXPECT_EQ(usedStates, 65536 * states);
        EXPECT_EQ(usedTransitions, 65536 * transitions + 65535);  // one edge per sequence
        shared++;
    }
    // Patterns over the threshold skip the second half of the loop body, so this makes sure that
    // enough of them did go through the doubled form.
    EXPECT_GT(shared, 40);
}

// A small NFA can still ask for a huge DFA or a huge conversion: both patterns stop at the step
// limit long before their DFA or NFA is complete. The path that keeps loop skips as edges builds
// both of them small.
TEST(CompileLimits, ExponentialDfaAndQuadraticNfaFail) {
    // The rich path keeps the way out of a loop as a Nop edge, so the a inside (a|b)* and the a
    // after it leave different states and the sets stay small. On the pure path each of the 3000
    // optional copies can skip to any later one, which gives 3000 * 3001 / 2, about 4.5 million
    // edges.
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
    // Together with the start this makes exactly MaxDfaStates states in one chain, and each DFA
    // state stands for one of them.
    for (nint i = 1; i < MaxDfaStates; i++)
        nfa->NewChars(nfa->states[i - 1].Obj(), nfa->NewState(), CharRange(L'a', L'a'));
    nfa->states[MaxDfaStates - 1]->finalstate = true;
    {
        collections::Group<State*, State*> dfaStateMap;
        EXPECT_EQ(NfaToDfa(nfa, dfaStateMap)->states.size(), MaxDfaStates);
    }
    // Lengthens the same chain by one state. The old last state keeps its final mark, which does
    // not affect the count.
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
        // Words have three to eight letters. Adding i in every step keeps n from running down to
        // 0, so letters after the first few still vary; just the word for i = 0 consists of a
        // alone.
        std::wstring word;
        for (int n = i * 7919; word.size() < static_cast<size_t>(3 + i % 6); n = n / 26 + i)
            word += static_cast<wchar_t>(L'a' + n % 26);
        keywords += word + L"|";
    }
    keywords += L"[a-zA-Z_]\\w*|\\d+|\"(\\\\\\.|[^\"\\\\])*\")";
    EXPECT_FALSE(ThrowsTooComplex(keywords, PureEpsilonChecker));  // the lexer's path
    for (EpsilonChecker checker : {PureEpsilonChecker, RichEpsilonChecker}) {
        // These have the same shapes as the refused patterns but smaller counts. On the pure path
        // the first needs 2^13 + 1 = 8193 DFA states, and the second about 200 * 201 / 2 = 20100
        // NFA edges.
        for (const wchar_t* pattern : {L"(a|b)*a(a|b){12}", L"(a?){200}", L"\\.*a{1000}"})
            EXPECT_FALSE(ThrowsTooComplex(pattern, checker)) << pattern;
    }
}

// The factories themselves refuse to grow an automaton past the limits, whoever builds it, and
// leave it as it was.
TEST(CompileLimits, FactoriesStopAtTheAutomatonLimits) {
    Automaton automaton;
    // One state serves as both ends of all the edges, so its two lists grow to the full limit
    // along with the automaton's list.
    State* a = automaton.NewState();
    for (nint i = 1; i < MaxAutomatonStates; i++)
        automaton.NewState();
    EXPECT_THROW(automaton.NewState(), const char*);
    EXPECT_EQ(automaton.states.size(), MaxAutomatonStates);
    for (nint i = 0; i < MaxAutomatonTransitions; i++)
        automaton.NewEpsilon(a, a);
    // The limit is shared by all edge types, so a Chars edge is refused after the Epsilon edges
    // have used it up. The check has to come before the edge is filed anywhere: the automaton's
    // list and both lists of the state must still have their old length afterwards.
    EXPECT_THROW(automaton.NewChars(a, a, CharRange(L'a', L'a')), const char*);
    EXPECT_EQ(automaton.transitions.size(), MaxAutomatonTransitions);
    EXPECT_EQ(a->transitions.size(), MaxAutomatonTransitions);
    EXPECT_EQ(a->inputs.size(), MaxAutomatonTransitions);
}

}  // namespace
