// The factories of the automaton model, and the two small predicates on transitions that the
// conversions are parameterised with: which transitions are empty moves (the epsilon checkers) and
// when two transitions are the same input symbol (AreEqual).
#include "nubo/Regex/RegexAutomaton.h"

namespace nubo {
namespace regex_internal {

State* Automaton::NewState() {
    // The test runs before anything is allocated, so a throw leaves the automaton as it was. With
    // 999,999 states the call still succeeds; with 1,000,000 it throws. The thrown value is a
    // plain const char*, which a handler for std::exception does not catch.
    if (states.size() >= MaxAutomatonStates)
        throw ExpressionTooComplexMessage;
    State* state = new State;
    // The list element is a Ptr<State>, so ownership passes to the automaton here and the caller
    // gets only a borrowed pointer.
    states.add(state);
    return state;
}

Transition* Automaton::NewTransition(State* start, State* end) {
    if (transitions.size() >= MaxAutomatonTransitions)
        throw ExpressionTooComplexMessage;
    Transition* transition = new Transition;
    transition->source = start;
    transition->target = end;
    // Appending ranks the new edge behind those already leaving `start`, so callers must create
    // edges in order of preference. Both ends must be non-null; for a self-loop the same state
    // lists the edge in both of its lists.
    start->transitions.add(transition);
    end->inputs.add(transition);
    transitions.add(transition);
    return transition;
}

Transition* Automaton::NewChars(State* start, State* end, CharRange range) {
    Transition* transition = NewTransition(start, end);
    transition->range = range;
    transition->type = Transition::Chars;
    return transition;
}

namespace {

// Replaces the Epsilon type that the constructor gives every new edge; a factory that skipped this
// would leave an edge that both checkers treat as empty.
Transition* Typed(Transition* transition, Transition::Type type) {
    transition->type = type;
    return transition;
}

}  // namespace

Transition* Automaton::NewEpsilon(State* start, State* end) {
    return Typed(NewTransition(start, end), Transition::Epsilon);
}

Transition* Automaton::NewNop(State* start, State* end) {
    return Typed(NewTransition(start, end), Transition::Nop);
}

Transition* Automaton::NewEnd(State* start, State* end) {
    return Typed(NewTransition(start, end), Transition::End);
}

Transition* Automaton::NewBeginString(State* start, State* end) {
    return Typed(NewTransition(start, end), Transition::BeginString);
}

Transition* Automaton::NewEndString(State* start, State* end) {
    return Typed(NewTransition(start, end), Transition::EndString);
}

// `capture` is stored unchecked; keeping it in step with captureNames is up to the caller.
Transition* Automaton::NewCapture(State* start, State* end, nint capture) {
    Transition* transition = Typed(NewTransition(start, end), Transition::Capture);
    transition->capture = capture;
    return transition;
}

Transition* Automaton::NewMatch(State* start, State* end, nint capture, nint index) {
    Transition* transition = Typed(NewTransition(start, end), Transition::Match);
    transition->capture = capture;
    transition->index = index;
    return transition;
}

Transition* Automaton::NewPositive(State* start, State* end) {
    return Typed(NewTransition(start, end), Transition::Positive);
}

Transition* Automaton::NewNegative(State* start, State* end) {
    return Typed(NewTransition(start, end), Transition::Negative);
}

Transition* Automaton::NewNegativeFail(State* start, State* end) {
    return Typed(NewTransition(start, end), Transition::NegativeFail);
}

bool PureEpsilonChecker(Transition* transition) {
    switch (transition->type) {
        case Transition::Epsilon:
        case Transition::Nop:
        case Transition::Capture:
        // End closes look-aheads as well as captures, and both kinds are accepted here, while
        // Positive and Negative edges fall to the default and stay.
        case Transition::End:
            return true;
        default:
            return false;
    }
}

bool RichEpsilonChecker(Transition* transition) {
    return transition->type == Transition::Epsilon;
}

// Ranges match only when identical: a-c and a-f count as two symbols although they overlap, so
// character sets need normalizing to disjoint ranges first.
bool AreEqual(Transition* transA, Transition* transB) {
    if (transA->type != transB->type)
        return false;
    switch (transA->type) {
        case Transition::Chars:
            return transA->range.begin == transB->range.begin &&
                   transA->range.end == transB->range.end;
        case Transition::Capture:
            return transA->capture == transB->capture;
        case Transition::Match:
            return transA->capture == transB->capture && transA->index == transB->index;
        // These types carry no data to compare. Targets are ignored, so two Positive edges are
        // equal here wherever they lead, and NfaToDfa must tell them apart itself.
        default:
            return true;
    }
}

}  // namespace regex_internal
}  // namespace nubo
