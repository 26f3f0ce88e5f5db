// The automaton model shared by every stage after the syntax tree, and the two conversions that
// turn an epsilon-NFA into an NFA and an NFA into a DFA.
//
// One model serves all three kinds of automaton. An Automaton owns its States and Transitions;
// every State* and Transition* handed around (in states, transitions, startState and in the
// matchers' tables) is borrowed from the automaton that owns it and lives exactly as long as it.
// A state's number is its position in Automaton::states.
//
// Priority is structural: the transitions leaving a state are kept in creation order, and that
// order is the order in which the backtracking matcher tries them. The construction creates edges
// in order of preference (the left branch first, a greedy loop's body before its skip edge, a
// lazy loop's skip edge before its body), and both conversions keep the order through every
// epsilon closure. Sets of NFA states inside the subset construction are ordered by each state's
// position in the NFA, never by address, so results never depend on where objects are allocated.
//
//   Automaton::Ref enfa = expression->GenerateEpsilonNfa();
//   collections::Dictionary<State*, State*> nfaStateMap;
//   Automaton::Ref nfa = EpsilonNfaToNfa(enfa, PureEpsilonChecker, nfaStateMap);
//   collections::Group<State*, State*> dfaStateMap;
//   Automaton::Ref dfa = NfaToDfa(nfa, dfaStateMap);
//   // dfa->states[0] is the start state; it is never final.
#ifndef NUBO_REGEX_REGEXAUTOMATON_H
#define NUBO_REGEX_REGEXAUTOMATON_H

#include <string>

#include "nubo/Basic/Basic.h"
#include "nubo/Basic/Pointer.h"
#include "nubo/Collections/Dictionary.h"
#include "nubo/Collections/List.h"
#include "nubo/Regex/RegexData.h"

namespace nubo {
namespace regex_internal {

// Compile limits. Compiling costs time and memory in proportion to the automata it builds, and a
// short pattern can ask for enormous ones: `a{2000000000}` for four billion epsilon-NFA states,
// `(a?){3000}` for an NFA of 4.5 million transitions, `(a|b)*a(a|b){20}` for a DFA of two million
// states. Beyond any of these limits compiling throws ExpressionTooComplexMessage instead of
// exhausting the machine; what was built so far is released by its owners. Each limit is far
// above what realistic patterns and lexers need: a literal of 100,000 characters builds 200,000
// epsilon-NFA states, a DFA of 100,001 states and takes 300,000 conversion steps; 2,000 keywords
// and a few token classes in one alternation give a DFA of about 10,000 states in 320,000 steps.
//
// Every automaton, of any kind, holds at most this many states. GenerateEpsilonNfa works out
// from the tree how large the epsilon-NFA will be and refuses before it builds anything, so a
// huge loop bound fails at once.
const nint MaxAutomatonStates = 1000000;
// Every automaton, of any kind, holds at most this many transitions.
const nint MaxAutomatonTransitions = 2000000;
// A DFA made by NfaToDfa holds at most this many states.
const nint MaxDfaStates = 200000;
// The work of one conversion: EpsilonNfaToNfa visits at most this many states and transitions
// in all its epsilon closures together; NfaToDfa groups at most this many NFA transitions (and
// NFA states) into classes over all its DFA states, which also bounds the NFA-state sets it keeps.
const nint MaxConversionSteps = 5000000;
// The table-driven matcher's transition table (DFA states times character classes) holds at most
// this many entries, 128 MiB: a DFA of 100,000 states over 335 classes. Without it a literal of
// 60,000 different characters would ask for a table of 14 GiB.
const nint MaxPureTableCells = 32 * 1024 * 1024;

// The narrow message thrown beyond a compile limit.
const char* const ExpressionTooComplexMessage =
    "Regular expression syntax error: Expression too complex.";

class State;

// One edge of an automaton.
class NUBO_API Transition {
public:
    enum Type : nint {
        Chars = 0,         // consumes one character in `range`
        Epsilon = 1,       // consumes nothing; structural glue, removed by every conversion
        BeginString = 2,   // passable only at the beginning of the text
        EndString = 3,     // passable only at the end of the text
        Nop = 4,           // a loop's skip edge; empty for the table-driven path only
        Capture = 5,       // entry of a capture group; `capture` set
        Match = 6,         // a back-reference; `capture` and `index` set
        Positive = 7,      // entry of a positive look-ahead
        Negative = 8,      // entry of a negative look-ahead
        NegativeFail = 9,  // the way past a negative look-ahead, right after its Negative
        End = 10,          // exit of the innermost capture group or look-ahead
    };

    State* source;    // the state the edge leaves; not owned
    State* target;    // the state the edge enters; not owned
    CharRange range;  // Chars: the inclusive range consumed; (0, 0) for every other type
    Type type;
    nint capture;  // Capture and Match: position of the name in captureNames, or -1 for none
    nint index;    // Match: the number written in the back-reference, or -1 for none

    // `range` is (0, 0); the rest holds harmless values (no states, an Epsilon edge, -1 for the
    // numbers) until a factory of Automaton sets what the type needs.
    Transition()
        : source(nullptr), target(nullptr), range(0, 0), type(Epsilon), capture(-1), index(-1) {}
};

// One state of an automaton.
class NUBO_API State {
public:
    collections::List<Transition*> transitions;  // leaving edges, in creation (= priority) order
    collections::List<Transition*> inputs;       // entering edges, in creation order
    bool finalstate;                             // reaching the state completes a match
    void* userData;  // an opaque slot for later stages (matcher records, token numbers)

    State() : finalstate(false), userData(nullptr) {}
};

// Owns every state and transition it holds. Build it only through the factories, so that a
// transition is always listed in its source's `transitions`, its target's `inputs` and here.
// NewState and NewTransition (and so every factory) throw ExpressionTooComplexMessage rather than
// grow the automaton beyond MaxAutomatonStates states or MaxAutomatonTransitions transitions.
class NUBO_API Automaton {
public:
    typedef Ptr<Automaton> Ref;

    collections::List<Ptr<State>> states;            // every state, in creation order
    collections::List<Ptr<Transition>> transitions;  // every transition, in creation order
    collections::List<std::wstring> captureNames;  // named groups; a name's position is its number
    State* startState;                             // null until set

    Automaton() : startState(nullptr) {}

    State* NewState();
    Transition* NewTransition(State* start, State* end);
    Transition* NewChars(State* start, State* end, CharRange range);
    Transition* NewEpsilon(State* start, State* end);
    Transition* NewNop(State* start, State* end);
    Transition* NewEnd(State* start, State* end);
    Transition* NewBeginString(State* start, State* end);
    Transition* NewEndString(State* start, State* end);
    Transition* NewCapture(State* start, State* end, nint capture);
    Transition* NewMatch(State* start, State* end, nint capture, nint index);
    Transition* NewPositive(State* start, State* end);
    Transition* NewNegative(State* start, State* end);
    Transition* NewNegativeFail(State* start, State* end);
};

// A fragment of an epsilon-NFA under construction: one entry, one exit, and no edge leaving the
// exit when the fragment is handed back. A null `start` means an empty fragment.
class NUBO_API EpsilonNfa {
public:
    State* start;
    State* end;

    EpsilonNfa() : start(nullptr), end(nullptr) {}
    EpsilonNfa(State* _start, State* _end) : start(_start), end(_end) {}
};

// Decides which transitions a conversion treats as empty moves.
typedef bool (*EpsilonChecker)(Transition* transition);

// Epsilon for the table-driven matcher: Epsilon, Nop, Capture and End.
NUBO_API bool PureEpsilonChecker(Transition* transition);

// Epsilon for the backtracking matcher: Epsilon only.
NUBO_API bool RichEpsilonChecker(Transition* transition);

// Whether two transitions are the same input symbol for the subset construction: same type, and
// the same range (Chars), capture (Capture) or capture and index (Match). An equivalence.
NUBO_API bool AreEqual(Transition* transA, Transition* transB);

// Walks the epsilon closure of `sourceState` depth first, in pre-order: appends every state it
// visits to `epsilonStates` (states already there count as visited) and every non-epsilon
// transition leaving them to `transitions`, in the order the walk meets them, and marks
// `targetState` final when an epsilon step reaches a final state. Uses no native recursion.
NUBO_API void CollectEpsilon(State* targetState, State* sourceState, EpsilonChecker epsilonChecker,
                             collections::List<State*>& epsilonStates,
                             collections::List<Transition*>& transitions);

// A new automaton without the transitions `epsilonChecker` accepts: one state for the start and
// one for each target of a non-epsilon transition reachable from it, in order of discovery, each
// carrying the non-epsilon transitions of its closure in closure order. `nfaStateMap` (passed in
// empty) receives, for every new state, the epsilon-NFA state it stands for. `source` is not
// changed; captureNames are copied.
NUBO_API Automaton::Ref EpsilonNfaToNfa(Automaton::Ref source, EpsilonChecker epsilonChecker,
                                        collections::Dictionary<State*, State*>& nfaStateMap);

// The subset construction: a new automaton with at most one transition per class of equal
// transitions (AreEqual) per state, classes in order of first occurrence; Positive, Negative and
// NegativeFail transitions share a class only when they also lead to the same state, so that
// every look-ahead keeps a body and a way past of its own. `dfaStateMap` (passed
// in empty) receives, for every DFA state, the NFA states it is made of, ordered by their
// position in `source->states`. The start state (index 0) is never final. `source` is not
// changed; captureNames are copied.
NUBO_API Automaton::Ref NfaToDfa(Automaton::Ref source,
                                 collections::Group<State*, State*>& dfaStateMap);

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXAUTOMATON_H
