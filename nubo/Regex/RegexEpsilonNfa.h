// Building an epsilon-NFA from a resolved, normalised expression tree.
//
// Each node becomes a fragment with one entry and one exit, glued to its neighbours by Epsilon
// edges (Thompson's construction). States and transitions are created in a fixed order, and that
// order is the matching priority: an alternation's left branch before its right one, a greedy
// loop's body before its skip edge (Nop), a lazy loop's skip edge first. Capture and
// back-reference names are numbered in the order the construction meets them.
//
// The walk keeps its pending work on an explicit stack, so neither long chains (a pattern of
// 100,000 characters is a sequence nested 100,000 deep) nor deep nesting of any other kind
// consume native stack.
//
//   Automaton::Ref enfa = expression->GenerateEpsilonNfa();   // one final state
//   // enfa->startState is the entry; enfa->captureNames lists the named groups.
#ifndef NUBO_REGEX_REGEXEPSILONNFA_H
#define NUBO_REGEX_REGEXEPSILONNFA_H

#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexExpression.h"

namespace nubo {
namespace regex_internal {

// Builds the fragment of a node into the automaton it is given. Every Apply returns the complete
// fragment of its node, children included. A UsingExpression (an unresolved reference) throws a
// narrow message.
class NUBO_API EpsilonNfaAlgorithm : public RegexExpressionAlgorithm<EpsilonNfa, Automaton*> {
public:
    // `a` followed by `b`: an Epsilon from a's exit to b's entry. An empty side yields the other.
    EpsilonNfa Connect(EpsilonNfa a, EpsilonNfa b, Automaton* target);

    EpsilonNfa Apply(CharSetExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(LoopExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(SequenceExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(AlternateExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(BeginExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(EndExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(CaptureExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(MatchExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(PositiveExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(NegativeExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(UsingExpression* expression, Automaton* target) override;
};

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXEPSILONNFA_H
