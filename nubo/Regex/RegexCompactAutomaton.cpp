// The compact automaton: building it, reading the model into it, building the model from it, and
// the whole way from an expression to a DFA without the two intermediate models.
#include "nubo/Regex/internal/RegexCompactAutomaton.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "nubo/Regex/internal/RegexScratch.h"

namespace nubo {
namespace regex_internal {

nint CompactAutomaton::NewState(nint existingStates) {
    if (StateCount() + existingStates >= MaxAutomatonStates)
        throw ExpressionTooComplexMessage;
    finalstate.push_back(false);
    return StateCount() - 1;
}

nint CompactAutomaton::NewEdge(nint source, nint target, Transition::Type type, CharRange range,
                               nint capture, nint index, nint existingTransitions) {
    if (static_cast<nint>(edges.size()) + existingTransitions >= MaxAutomatonTransitions)
        throw ExpressionTooComplexMessage;
    // Written field by field in place: a record built aside and copied in whole would be read
    // back before its separate stores have settled, which stalls the copy.
    edges.emplace_back();
    CompactEdge& edge = edges.back();
    edge.source = source;
    edge.target = target;
    edge.range = range;
    edge.type = type;
    edge.capture = capture;
    edge.index = index;
    return static_cast<nint>(edges.size()) - 1;
}

// A counting sort by source, stable, so each group keeps the creation order. The placing pass
// uses each state's entry as its cursor, which leaves it at the start of the next state; one
// shift puts the starts back, so no second array is needed.
void CompactAutomaton::Seal() {
    const nint count = StateCount();
    firstOutgoing.assign(count + 1, 0);
    for (const CompactEdge& edge : edges)
        firstOutgoing[edge.source + 1]++;
    for (nint s = 0; s < count; s++)
        firstOutgoing[s + 1] += firstOutgoing[s];
    outgoing.resize(edges.size());
    for (nint e = 0; e < static_cast<nint>(edges.size()); e++)
        outgoing[firstOutgoing[edges[e].source]++] = e;
    for (nint s = count; s > 0; s--)
        firstOutgoing[s] = firstOutgoing[s - 1];
    firstOutgoing[0] = 0;
}

namespace {

// Each state's position in its automaton, found by binary search over the states sorted by
// address.
class StatePositions {
public:
    explicit StatePositions(Automaton* automaton) {
        byAddress.reserve(automaton->states.size());
        for (nint i = 0; i < automaton->states.size(); i++)
            byAddress.emplace_back(automaton->states[i].Obj(), i);
        std::sort(byAddress.begin(), byAddress.end(), ByAddress);
    }

    // -1 for a state of another automaton (or null).
    nint operator()(State* state) const {
        auto found = std::lower_bound(byAddress.begin(), byAddress.end(),
                                      std::make_pair(state, static_cast<nint>(-1)), ByAddress);
        return found != byAddress.end() && found->first == state ? found->second : -1;
    }

private:
    std::vector<std::pair<State*, nint>> byAddress;

    static bool ByAddress(const std::pair<State*, nint>& a, const std::pair<State*, nint>& b) {
        return std::less<State*>()(a.first, b.first);
    }
};

}  // namespace

void ReadAutomaton(Automaton* automaton, CompactAutomaton& compact, EpsilonChecker epsilonChecker,
                   std::vector<char>* epsilon) {
    const StatePositions positions(automaton);
    const nint count = automaton->states.size();
    compact.finalstate.resize(count);
    compact.firstOutgoing.assign(count + 1, 0);
    for (nint s = 0; s < count; s++) {
        State* state = automaton->states[s].Obj();
        compact.finalstate[s] = state->finalstate;
        compact.firstOutgoing[s + 1] = compact.firstOutgoing[s] + state->transitions.size();
    }
    compact.edges.reserve(compact.firstOutgoing[count]);
    if (epsilon)
        epsilon->reserve(compact.firstOutgoing[count]);
    for (nint s = 0; s < count; s++) {
        State* state = automaton->states[s].Obj();
        for (nint t = 0; t < state->transitions.size(); t++) {
            Transition* transition = state->transitions[t];
            compact.edges.push_back(CompactEdge{s, positions(transition->target), transition->range,
                                                transition->type, transition->capture,
                                                transition->index});
            if (epsilon)
                epsilon->push_back(epsilonChecker(transition));
        }
    }
    compact.outgoing.resize(compact.edges.size());
    for (nint e = 0; e < static_cast<nint>(compact.edges.size()); e++)
        compact.outgoing[e] = e;
    compact.startState = positions(automaton->startState);
    for (nint i = 0; i < automaton->captureNames.size(); i++)
        compact.captureNames.push_back(automaton->captureNames[i]);
}

// Every list is grown once to its final size (List::reserve reaches the capacity that adding one
// by one would), so the model costs one array per list instead of one per growth step.
void Materialize(const CompactAutomaton& compact, Automaton* target, std::vector<State*>* created) {
    const nint count = compact.StateCount();
    ScratchArena arena;
    ScratchVector<nint> degrees(2 * static_cast<size_t>(count), 0, arena.Resource());  // out, in
    for (const CompactEdge& edge : compact.edges) {
        degrees[2 * edge.source]++;
        degrees[2 * edge.target + 1]++;
    }
    target->states.reserve(target->states.size() + count);
    target->transitions.reserve(target->transitions.size() +
                                static_cast<nint>(compact.edges.size()));
    std::vector<State*> states(count);
    for (nint s = 0; s < count; s++) {
        states[s] = target->NewState();
        states[s]->finalstate = compact.finalstate[s];
        states[s]->transitions.reserve(degrees[2 * s]);
        states[s]->inputs.reserve(degrees[2 * s + 1]);
    }
    for (const CompactEdge& edge : compact.edges) {
        Transition* transition = target->NewTransition(states[edge.source], states[edge.target]);
        transition->range = edge.range;
        transition->type = edge.type;
        transition->capture = edge.capture;
        transition->index = edge.index;
    }
    if (created)
        *created = std::move(states);
}

std::vector<char> EpsilonFlags(const CompactAutomaton& automaton, EpsilonChecker epsilonChecker) {
    std::vector<char> epsilon(automaton.edges.size());
    Transition probe;
    for (size_t e = 0; e < automaton.edges.size(); e++) {
        const CompactEdge& edge = automaton.edges[e];
        probe.range = edge.range;
        probe.type = edge.type;
        probe.capture = edge.capture;
        probe.index = edge.index;
        epsilon[e] = epsilonChecker(&probe);
    }
    return epsilon;
}

void BuildCompactEpsilonNfa(Expression* expression, CompactAutomaton& enfa, bool sharedExits) {
    nint stateCount, transitionCount;
    CheckEpsilonNfaSize(expression, stateCount, transitionCount, sharedExits);
    enfa.finalstate.reserve(stateCount);
    enfa.edges.reserve(transitionCount);
    nint start, end;
    BuildEpsilonNfa(expression, enfa, start, end, 0, 0, sharedExits);
    enfa.startState = start;
    enfa.finalstate[end] = true;
    enfa.Seal();
}

void CompactEpsilonNfaToDfa(const CompactAutomaton& enfa, EpsilonChecker epsilonChecker,
                            CompactAutomaton& dfa, bool* startFinal, bool shortcuts) {
    CompactAutomaton nfa;
    CompactEpsilonNfaToNfa(enfa, EpsilonFlags(enfa, epsilonChecker), nfa, nullptr);
    if (startFinal)
        *startFinal = nfa.finalstate[nfa.startState];
    // The names pass from the NFA, which goes now, to the DFA instead of being copied.
    std::vector<std::wstring> names;
    names.swap(nfa.captureNames);
    CompactNfaToDfa(nfa, dfa, nullptr, nullptr, shortcuts);
    dfa.captureNames.swap(names);
}

Automaton::Ref ToAutomaton(const CompactAutomaton& compact) {
    Automaton::Ref automaton = new Automaton;
    for (const std::wstring& name : compact.captureNames)
        automaton->captureNames.add(name);
    std::vector<State*> states;
    Materialize(compact, automaton.Obj(), &states);
    automaton->startState = states[compact.startState];
    return automaton;
}

void ExpressionToCompactDfa(Expression* expression, EpsilonChecker epsilonChecker,
                            CompactAutomaton& dfa, bool* startFinal, bool shortcuts,
                            bool sharedExits) {
    CompactAutomaton enfa;
    BuildCompactEpsilonNfa(expression, enfa, sharedExits);
    CompactEpsilonNfaToDfa(enfa, epsilonChecker, dfa, startFinal, shortcuts);
}

Automaton::Ref ExpressionToDfa(Expression* expression, EpsilonChecker epsilonChecker,
                               bool* startFinal) {
    CompactAutomaton dfa;
    ExpressionToCompactDfa(expression, epsilonChecker, dfa, startFinal);
    return ToAutomaton(dfa);
}

}  // namespace regex_internal
}  // namespace nubo
