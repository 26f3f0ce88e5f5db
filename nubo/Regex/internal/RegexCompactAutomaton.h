// The compact form of an automaton in which the compiler builds and converts its automata.
//
// The automaton model (RegexAutomaton.h) gives every state and every transition an object of its
// own, two lists per state and a counter per object: well suited to the matchers, which read a
// finished automaton, but costly to build and throw away three times per compiled pattern. The
// epsilon-NFA construction and both conversions therefore work on this form, where a state is
// its number and the transitions live in one array in creation order, and the model is built
// only from the results a caller asks for (Materialize). The two forms describe the same
// automaton: states in creation order, each state's transitions in creation (= priority) order.
//
//   CompactAutomaton enfa;
//   BuildEpsilonNfa(expression, enfa);                      // as GenerateEpsilonNfa builds it
//   CompactAutomaton nfa, dfa;
//   CompactEpsilonNfaToNfa(enfa, PureEpsilonChecker, nfa, nullptr);
//   CompactNfaToDfa(nfa, dfa, nullptr);
//   Automaton::Ref model = new Automaton;
//   Materialize(dfa, model.Obj());
//
// Not part of the library's public interface, except ExpressionToDfa for the tests.
#ifndef NUBO_REGEX_REGEXCOMPACTAUTOMATON_H
#define NUBO_REGEX_REGEXCOMPACTAUTOMATON_H

#include <string>
#include <vector>

#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexExpression.h"

namespace nubo {
namespace regex_internal {

// One transition: the fields of Transition, with state numbers for the two states.
struct CompactEdge {
    nint source;
    nint target;  // -1 for a state outside the automaton (only in automata read from the model)
    CharRange range;
    Transition::Type type;
    nint capture;
    nint index;
};

class CompactAutomaton {
public:
    std::vector<CompactEdge> edges;   // every transition, in creation order
    std::vector<char> finalstate;     // per state
    std::vector<nint> outgoing;       // edge numbers grouped by source, in creation order
    std::vector<nint> firstOutgoing;  // per state, where its group starts; one more at the end
    std::vector<std::wstring> captureNames;
    nint startState = -1;

    nint StateCount() const { return static_cast<nint>(finalstate.size()); }

    // A new state, or ExpressionTooComplexMessage beyond MaxAutomatonStates states counting
    // `existingStates` more (those of a model the result is added to).
    nint NewState(nint existingStates = 0);
    // A new transition with the given fields, or ExpressionTooComplexMessage beyond
    // MaxAutomatonTransitions counting `existingTransitions` more.
    nint NewEdge(nint source, nint target, Transition::Type type, CharRange range = CharRange(),
                 nint capture = -1, nint index = -1, nint existingTransitions = 0);
    // Builds `outgoing` and `firstOutgoing` once all transitions are made.
    void Seal();

    nint OutBegin(nint state) const { return firstOutgoing[state]; }
    nint OutEnd(nint state) const { return firstOutgoing[state + 1]; }
    const CompactEdge& Out(nint position) const { return edges[outgoing[position]]; }
};

// Reads an automaton of the model: states numbered by their position in `states`, transitions in
// the order of `states` and of each state's list. A transition into a state of another automaton
// gets the target -1, and `startState` is -1 when the start is not one of the states.
// `epsilon`, when given, receives per transition (in `edges` order) what `epsilonChecker` says.
void ReadAutomaton(Automaton* automaton, CompactAutomaton& compact,
                   EpsilonChecker epsilonChecker = nullptr, std::vector<char>* epsilon = nullptr);

// Appends the states and transitions of `compact` to `target`, in their creation order; the
// model's state for each compact state goes to `created` when given. Start state, capture names
// and user data are left to the caller.
void Materialize(const CompactAutomaton& compact, Automaton* target,
                 std::vector<State*>* created = nullptr);

// Throws ExpressionTooComplexMessage when the epsilon-NFA of `expression` would pass the compile
// limits, before anything is built. Otherwise stores the estimated numbers of states and
// transitions (never fewer than the construction makes, or only slightly more).
// `sharedExits` as for BuildEpsilonNfa.
NUBO_API void CheckEpsilonNfaSize(Expression* expression, nint& states, nint& transitions,
                                  bool sharedExits = false);

// Thompson's construction of `expression` into `target`, exactly as GenerateEpsilonNfa builds
// the model (same states, transitions, order and capture numbers), starting from the capture
// names already in `target`. Returns the fragment's entry and exit, -1 for an empty fragment.
// `existingStates` and `existingTransitions` count towards the compile limits. With
// `sharedExits`, the optional copies of a greedy bounded loop of three or more of them skip to
// one exit instead of each to the next copy: the same matches and captures in the same priority
// order, without the backtracking search trying every way of leaving copies out.
void BuildEpsilonNfa(Expression* expression, CompactAutomaton& target, nint& start, nint& end,
                     nint existingStates = 0, nint existingTransitions = 0,
                     bool sharedExits = false);

// The conversions of RegexAutomaton.h on the compact form. `source` must be sealed; the result
// is sealed. `epsilon` holds, per transition of `source`, whether it is an empty move.
// `standsFor`, when given, receives per NFA state the epsilon-NFA state it stands for.
void CompactEpsilonNfaToNfa(const CompactAutomaton& source, const std::vector<char>& epsilon,
                            CompactAutomaton& target, std::vector<nint>* standsFor);
// `members` and `firstMember`, when given, receive the NFA states of each DFA state: those of
// DFA state d are members[firstMember[d]] to members[firstMember[d + 1] - 1], ascending.
// `shortcuts` false makes every DFA state through the table of classes, also a set of one NFA
// state with at most one transition, for the tests that compare the two ways.
void CompactNfaToDfa(const CompactAutomaton& source, CompactAutomaton& target,
                     std::vector<nint>* members, std::vector<nint>* firstMember,
                     bool shortcuts = true);

// Whether `epsilonChecker` treats each transition of `automaton` as an empty move, in `edges`
// order.
std::vector<char> EpsilonFlags(const CompactAutomaton& automaton, EpsilonChecker epsilonChecker);

// The epsilon-NFA of a resolved, normalised expression, sealed, with its start and its one final
// state, exactly as GenerateEpsilonNfa builds it (with `sharedExits`, as BuildEpsilonNfa says);
// refused before anything is built when it would pass the compile limits.
NUBO_API void BuildCompactEpsilonNfa(Expression* expression, CompactAutomaton& enfa,
                                     bool sharedExits = false);

// The DFA of a sealed epsilon-NFA through the given checker; `startFinal` as below.
void CompactEpsilonNfaToDfa(const CompactAutomaton& enfa, EpsilonChecker epsilonChecker,
                            CompactAutomaton& dfa, bool* startFinal = nullptr,
                            bool shortcuts = true);

// The model of a compact DFA (or any converted automaton), with its start state and capture
// names. Exported for the tests.
NUBO_API Automaton::Ref ToAutomaton(const CompactAutomaton& compact);

// The DFA of a resolved, normalised expression through the given checker, equal in every state,
// transition and capture name to what GenerateEpsilonNfa, EpsilonNfaToNfa and NfaToDfa build.
// `startFinal`, when given, receives whether the NFA's start state is final: whether a final
// state of the epsilon-NFA is reached from its start by empty moves alone.
NUBO_API Automaton::Ref ExpressionToDfa(Expression* expression, EpsilonChecker epsilonChecker,
                                        bool* startFinal = nullptr);
// The same DFA in the compact form, for the table-driven matcher, which needs no objects;
// `shortcuts` as for CompactNfaToDfa, `sharedExits` as for BuildEpsilonNfa (the DFA a compiled
// expression builds).
NUBO_API void ExpressionToCompactDfa(Expression* expression, EpsilonChecker epsilonChecker,
                                     CompactAutomaton& dfa, bool* startFinal = nullptr,
                                     bool shortcuts = true, bool sharedExits = false);

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXCOMPACTAUTOMATON_H
