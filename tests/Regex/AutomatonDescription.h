// Help for the automaton tests: automata described as one line that names states by their
// position, and syntax trees built by hand.
//
// "0S: a>1 | 1F:" is a start state 0 with a Chars edge on `a` to the final state 1. Edges are
// listed in the state's order, which is the matching priority, so a description pins down both
// the structure and the order of creation.
#ifndef NUBO_TESTS_REGEX_AUTOMATONDESCRIPTION_H
#define NUBO_TESTS_REGEX_AUTOMATONDESCRIPTION_H

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexExpression.h"

namespace automaton_test {

using namespace nubo;
using namespace nubo::regex_internal;

// ---- describing automata -------------------------------------------------------------------

inline std::string CharText(wchar_t c) {
    // Codes 33 to 126 stand for themselves and the rest become # and the decimal code, so a space
    // reads as #32 and a newline as #10. Spaces separate the edges in a description, so a literal
    // one would blur where an edge begins.
    if (c > 32 && c < 127)
        return std::string(1, static_cast<char>(c));
    return "#" + std::to_string(static_cast<long>(c));
}

// Gives the text of an edge without its target. Capture and Match edges carry their numbers, so
// two edges that differ only in these get different labels: capture 0 reads cap0, and capture 0
// with index 2 reads ref0,2.
inline std::string Label(Transition* t) {
    switch (t->type) {
        case Transition::Chars:
            // A range of one character is shortened to that character: a to a reads a, while a to
            // z reads a-z.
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
    // Reached only when the type matches none of the cases above.
    return "?";
}

// Inverts the state list, from state pointer to index, so that edges and state maps can name
// states by number. The keys are raw pointers, so the result is of use only while the automaton
// keeps those states.
inline std::unordered_map<State*, nint> Positions(Automaton* automaton) {
    std::unordered_map<State*, nint> positions;
    for (nint i = 0; i < automaton->states.size(); i++)
        positions[automaton->states[i].Obj()] = i;
    return positions;
}

// Walks the states in list order and appends the marks S and F independently, so a start state
// that is also final reads 0SF:. A state without edges ends at its colon.
inline std::string Describe(Automaton* automaton) {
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
            // Each target has to be in the automaton's own state list: operator[] yields 0 for an
            // unknown pointer, which would read as an edge to state 0.
            text += " " + Label(t) + ">" + std::to_string(positions[t->target]);
        }
    }
    return text;
}

// The values of a state map, as positions in `inner`, listed in the order of the outer states.
inline std::string DescribeNfaMap(Automaton* nfa, Automaton* enfa,
                                  collections::Dictionary<State*, State*>& map) {
    // The map's keys are states of nfa and its values states of enfa, so the positions come from
    // enfa while the loop runs over nfa. If states 0 and 1 came from 0 and 3, the text is "0 3".
    auto positions = Positions(enfa);
    std::string text;
    for (nint i = 0; i < nfa->states.size(); i++) {
        if (i > 0)
            text += " ";
        text += std::to_string(positions[map[nfa->states[i].Obj()]]);
    }
    return text;
}

// Writes one bracket per DFA state, holding the positions of its NFA states in the group's own
// order, so a test also fixes that order. A first state made from 0 and a second made from 2 and 1
// read "[0] [2,1]".
inline std::string DescribeDfaMap(Automaton* dfa, Automaton* nfa,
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

// Ranges are added in the order given. The raw pointer turns into a Ref on return, as in the
// builders below.
inline E Set(std::initializer_list<CharRange> ranges) {
    CharSetExpression* set = new CharSetExpression;
    for (CharRange r : ranges)
        set->ranges.add(r);
    return set;
}

inline E C(wchar_t c) {
    return Set({CharRange(c, c)});
}

inline E Seq(E left, E right) {
    SequenceExpression* e = new SequenceExpression;
    e->left = left;
    e->right = right;
    return e;
}

inline E Alt(E left, E right) {
    AlternateExpression* e = new AlternateExpression;
    e->left = left;
    e->right = right;
    return e;
}

// The bounds go into the node unchecked, and preferlong is true unless the caller passes false.
inline E Loop(E body, nint min, nint max, bool preferlong = true) {
    LoopExpression* e = new LoopExpression;
    e->expression = body;
    e->min = min;
    e->max = max;
    e->preferlong = preferlong;
    return e;
}

inline E Cap(const std::wstring& name, E body) {
    CaptureExpression* e = new CaptureExpression;
    e->name = name;
    e->expression = body;
    return e;
}

// The name and index are stored as given; Label later prints the capture number found on the
// transition, not this name.
inline E BackRef(const std::wstring& name, nint index) {
    MatchExpression* e = new MatchExpression;
    e->name = name;
    e->index = index;
    return e;
}

inline E Pos(E body) {
    PositiveExpression* e = new PositiveExpression;
    e->expression = body;
    return e;
}

inline E Neg(E body) {
    NegativeExpression* e = new NegativeExpression;
    e->expression = body;
    return e;
}

inline E Begin() {
    return new BeginExpression;
}
inline E EndOf() {
    return new EndExpression;
}

// A run of literal characters, nested to the left as the parser builds it.
inline E Literal(const std::wstring& text) {
    // Expects at least one character, since an empty text would give a set holding the NUL
    // character. For abc the loop builds Seq(Seq(a, b), c).
    E result = C(text[0]);
    for (size_t i = 1; i < text.size(); i++)
        result = Seq(result, C(text[i]));
    return result;
}

// Keeps the automata and the maps between them together, because the maps hold raw pointers to
// states that the automata own. nfaStateMap leads from nfa to enfa, dfaStateMap from dfa to nfa.
struct Converted {
    Automaton::Ref enfa, nfa, dfa;
    collections::Dictionary<State*, State*> nfaStateMap;
    collections::Group<State*, State*> dfaStateMap;
};

// The steps must run in this order, as each automaton is built from the one before, and the last
// two also fill the map back to their source. The checker is handed on to the step that makes the
// NFA.
inline std::unique_ptr<Converted> Convert(E tree, EpsilonChecker checker) {
    std::unique_ptr<Converted> c(new Converted);
    c->enfa = tree->GenerateEpsilonNfa();
    c->nfa = EpsilonNfaToNfa(c->enfa, checker, c->nfaStateMap);
    c->dfa = NfaToDfa(c->nfa, c->dfaStateMap);
    return c;
}

}  // namespace automaton_test

#endif  // NUBO_TESTS_REGEX_AUTOMATONDESCRIPTION_H
