// The NFA and DFA conversions, on worked examples and against a literal transcription of their
// definition on random trees and automata.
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

// ---- conversions ---------------------------------------------------------------------------

TEST(Conversion, WorkedExampleAbOrAc) {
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
    EXPECT_EQ(Describe(rich->dfa.Obj()), Describe(rich->nfa.Obj()));
}

TEST(Conversion, StartStateOfTheDfaIsNeverFinal) {
    auto c = Convert(Loop(C(L'a'), 0, -1), PureEpsilonChecker);
    EXPECT_TRUE(c->nfa->startState->finalstate);
    EXPECT_EQ(Describe(c->dfa.Obj()), "0S: a>1 | 1F: a>1");
}

// A transition back into a final NFA start state must reach a final DFA state, so the set of
// the start state alone is not found again as the (never final) DFA start state.
TEST(Conversion, ReturningToAFinalNfaStartReachesAFinalState) {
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
    for (nint i = count - 1; i >= 0; i--)
        allocated[i] = owner.NewState();
    Automaton::Ref reordered = new Automaton;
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
    auto stir = [&churn]() {
        for (int i = 0; i < 64; i++)
            churn.emplace_back(new char[sizeof(State) + (i % 3) * 8]);
        for (size_t i = 0; i < churn.size(); i += 2)
            churn[i].reset();
    };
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
    auto c = Convert(tree, PureEpsilonChecker);
    EXPECT_EQ(c->nfaStateMap.size(), c->nfa->states.size());
    EXPECT_EQ(c->dfaStateMap.size(), c->dfa->states.size());
    EXPECT_EQ(c->nfaStateMap[c->nfa->startState], c->enfa->startState);
    const auto& start = c->dfaStateMap[c->dfa->startState];
    ASSERT_EQ(start.size(), 1);
    EXPECT_EQ(start[0], c->nfa->startState);
    // (a|b)*a(a|b){3}: one DFA state per window of the last four characters, and the start.
    EXPECT_EQ(c->dfa->states.size(), 17);
}

TEST(ConversionDeathTest, NeedsAStartStateAndOnlyItsOwnStates) {
    Automaton::Ref empty = new Automaton;
    collections::Dictionary<State*, State*> nfaStateMap;
    collections::Group<State*, State*> dfaStateMap;
    EXPECT_DEATH(EpsilonNfaToNfa(empty, PureEpsilonChecker, nfaStateMap),
                 "source->startState != nullptr");
    EXPECT_DEATH(NfaToDfa(empty, dfaStateMap), "source->startState != nullptr");

    Automaton other;
    Automaton::Ref stray = new Automaton;
    stray->startState = stray->NewState();
    stray->NewChars(stray->startState, other.NewState(), CharRange(L'a', L'a'));
    EXPECT_DEATH(EpsilonNfaToNfa(stray, PureEpsilonChecker, nfaStateMap),
                 "state belongs to the automaton");
    EXPECT_DEATH(NfaToDfa(stray, dfaStateMap), "state belongs to the automaton");
}

// ---- the conversions against a literal transcription of their definition ------------------

// Epsilon removal built on CollectEpsilon, one closure walk per new state.
Automaton::Ref ReferenceEpsilonNfaToNfa(Automaton::Ref source, EpsilonChecker checker) {
    Automaton::Ref target = new Automaton;
    std::unordered_map<State*, State*> stateMap;
    std::vector<State*> standsFor{source->startState};
    stateMap[source->startState] = target->NewState();
    target->startState = target->states[0].Obj();
    for (nint i = 0; i < target->states.size(); i++) {
        State* current = target->states[i].Obj();
        if (standsFor[i]->finalstate)
            current->finalstate = true;
        collections::List<State*> states;
        collections::List<Transition*> transitions;
        CollectEpsilon(current, standsFor[i], checker, states, transitions);
        for (nint j = 0; j < transitions.size(); j++) {
            Transition* t = transitions[j];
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
    bool lookAhead = a->type == Transition::Positive || a->type == Transition::Negative ||
                     a->type == Transition::NegativeFail;
    return AreEqual(a, b) && (!lookAhead || a->target == b->target);
}

// Subset construction with linear searches, sets ordered by NFA position.
Automaton::Ref ReferenceNfaToDfa(Automaton::Ref source) {
    auto positions = Positions(source.Obj());
    Automaton::Ref target = new Automaton;
    std::vector<std::vector<nint>> sets{{positions[source->startState]}};
    target->startState = target->NewState();
    for (nint i = 0; i < target->states.size(); i++) {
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
            std::sort(set.begin(), set.end());
            set.erase(std::unique(set.begin(), set.end()), set.end());
            size_t found = source->startState->finalstate ? 1 : 0;
            while (found < sets.size() && sets[found] != set)
                found++;
            if (found == sets.size()) {
                State* state = target->NewState();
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
        for (nint e = next(3 * count + 1); e > 0; e--) {
            State* from = automaton->states[next(count)].Obj();
            State* to = automaton->states[next(count)].Obj();
            Transition* t = automaton->NewTransition(from, to);
            t->type = static_cast<Transition::Type>(next(11));
            if (t->type == Transition::Chars) {
                wchar_t c = static_cast<wchar_t>(L'a' + next(3));
                t->range = CharRange(c, c);
            }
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
        bool startFinal = !c->nfa->startState->finalstate;
        Automaton::Ref dfa = ExpressionToDfa(tree.Obj(), checker, &startFinal);
        ASSERT_EQ(Describe(dfa.Obj()), Describe(c->dfa.Obj())) << what;
        ASSERT_EQ(startFinal, c->nfa->startState->finalstate) << what;
        ASSERT_EQ(dfa->startState, dfa->states[0].Obj()) << what;
        ASSERT_EQ(dfa->transitions.size(), c->dfa->transitions.size()) << what;
        ASSERT_EQ(dfa->captureNames.size(), c->dfa->captureNames.size()) << what;
        for (nint i = 0; i < dfa->captureNames.size(); i++)
            ASSERT_EQ(dfa->captureNames[i], c->dfa->captureNames[i]) << what;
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
        CharRange::List subsets;
        tree->NormalizeCharSet(subsets);
        for (EpsilonChecker checker : {PureEpsilonChecker, RichEpsilonChecker})
            expectSame(tree, checker, std::string(pattern, pattern + wcslen(pattern)));
    }
}

// The subset construction makes a set of one NFA state with at most one transition without
// its table of classes; with and without that shortcut the DFA is the same, edge for edge.
TEST(Conversion, SetsOfOneStateGiveTheDfaOfTheTableOfClasses) {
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

void ExpectRunsMatchThePlainWalk(nint padding) {
    SCOPED_TRACE(testing::Message() << "padding " << padding);
    Automaton::Ref enfa = new Automaton;
    State* s[10];
    for (State*& state : s)
        state = enfa->NewState();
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

}  // namespace
