// Telling a node's class by the tag its constructor wrote (or one dispatch through Apply), listing
// its children and copying it over copies of them, for the passes that walk trees with an explicit
// stack (see RegexExpressionKind.h).
#include "nubo/Regex/internal/RegexExpressionKind.h"

namespace nubo {
namespace regex_internal {

namespace {

// A visitor that only records which Visit overload the node chose.
class KindRecorder : public IRegexExpressionAlgorithm {
public:
    // The initial value carries no meaning of its own: KindOf reads this field only after Apply,
    // when a Visit overload has replaced it.
    ExpressionKind kind = ExpressionKind::CharSet;

    // Each overload names its enumerator outright, so this path, unlike the tag arithmetic in
    // KindOf, does not depend on the order of ExpressionKind.
    void Visit(CharSetExpression*) override { kind = ExpressionKind::CharSet; }
    void Visit(LoopExpression*) override { kind = ExpressionKind::Loop; }
    void Visit(SequenceExpression*) override { kind = ExpressionKind::Sequence; }
    void Visit(AlternateExpression*) override { kind = ExpressionKind::Alternate; }
    void Visit(BeginExpression*) override { kind = ExpressionKind::Begin; }
    void Visit(EndExpression*) override { kind = ExpressionKind::End; }
    void Visit(CaptureExpression*) override { kind = ExpressionKind::Capture; }
    void Visit(MatchExpression*) override { kind = ExpressionKind::Match; }
    void Visit(PositiveExpression*) override { kind = ExpressionKind::Positive; }
    void Visit(UsingExpression*) override { kind = ExpressionKind::Using; }
    void Visit(NegativeExpression*) override { kind = ExpressionKind::Negative; }
};

// A new look-ahead of class Node around the given body.
template <typename Node>
Expression::Ref Around(const Expression::Ref& body) {
    Ptr<Node> copy = new Node;
    // The body is attached as it is, not cloned, so the caller must pass the finished copy or the
    // new tree would share a subtree with the old one.
    copy->expression = body;
    return copy;
}

// A new sequence or alternation over the given sides.
template <typename Node>
Expression::Ref Between(const Expression::Ref* sides) {
    Ptr<Node> copy = new Node;
    // The array must hold two entries in ChildrenOf's order. Swapping them would turn a copied
    // `ab` into `ba`.
    copy->left = sides[0];
    copy->right = sides[1];
    return copy;
}

}  // namespace

ExpressionKind KindOf(Expression* expression) {
    // The same check as Invoke's: a walk meets every node that a recursive pass would invoke.
    NUBO_ASSERT(expression != nullptr, "expression != nullptr");
    // The tag is the enumerator's value plus one, which leaves 0 to mean that no tag is set. A
    // Loop node (enumerator 1) carries tag 2, and 2 - 1 gives Loop back. Reordering ExpressionKind
    // therefore requires the tags to change with it.
    if (expression->kindTag != 0)
        return static_cast<ExpressionKind>(expression->kindTag - 1);
    // The answer is not written back to the node, so an untagged node pays for the dispatch on
    // every call.
    KindRecorder recorder;
    expression->Apply(recorder);
    return recorder.kind;
}

// The casts are unchecked, so `kind` must be the node's real class, as KindOf gives it. Only the
// slots counted by the result are written: after the sequence `ab*` fills both, its loop sets
// children[0] and leaves the old children[1] in place. No child is tested for null here; KindOf
// does that when the walk reaches it.
nint ChildrenOf(Expression* expression, ExpressionKind kind, Expression* children[2]) {
    switch (kind) {
        case ExpressionKind::Loop:
            children[0] = static_cast<LoopExpression*>(expression)->expression.Obj();
            return 1;
        case ExpressionKind::Sequence: {
            SequenceExpression* sequence = static_cast<SequenceExpression*>(expression);
            children[0] = sequence->left.Obj();
            children[1] = sequence->right.Obj();
            return 2;
        }
        case ExpressionKind::Alternate: {
            AlternateExpression* alternate = static_cast<AlternateExpression*>(expression);
            children[0] = alternate->left.Obj();
            children[1] = alternate->right.Obj();
            return 2;
        }
        case ExpressionKind::Capture:
            children[0] = static_cast<CaptureExpression*>(expression)->expression.Obj();
            return 1;
        case ExpressionKind::Positive:
            children[0] = static_cast<PositiveExpression*>(expression)->expression.Obj();
            return 1;
        case ExpressionKind::Negative:
            children[0] = static_cast<NegativeExpression*>(expression)->expression.Obj();
            return 1;
        // Character sets, Begin, End, Match and Using have no children to walk. A new kind with
        // children needs its own case, or walks would silently skip its subtree.
        default:
            return 0;
    }
}

// Copies one level only, so a walk must finish the children before their parent: for `a|b`, the
// copies of `a` and `b` come first, then the alternation over them. Kinds without children never
// read `children`.
Expression::Ref CopyNode(Expression* node, ExpressionKind kind, const Expression::Ref* children) {
    switch (kind) {
        case ExpressionKind::CharSet: {
            auto source = static_cast<CharSetExpression*>(node);
            Ptr<CharSetExpression> copy = new CharSetExpression;
            copy->ranges = source->ranges;
            copy->reverse = source->reverse;
            return copy;
        }
        case ExpressionKind::Loop: {
            auto source = static_cast<LoopExpression*>(node);
            Ptr<LoopExpression> copy = new LoopExpression;
            copy->expression = children[0];
            copy->min = source->min;
            copy->max = source->max;
            copy->preferlong = source->preferlong;
            return copy;
        }
        // Between sets nothing but the two sides, so any further field given to these classes
        // would have to be copied here as well.
        case ExpressionKind::Sequence:
            return Between<SequenceExpression>(children);
        case ExpressionKind::Alternate:
            return Between<AlternateExpression>(children);
        case ExpressionKind::Begin:
            return new BeginExpression;
        case ExpressionKind::End:
            return new EndExpression;
        case ExpressionKind::Capture: {
            Ptr<CaptureExpression> copy = new CaptureExpression;
            copy->expression = children[0];
            copy->name = static_cast<CaptureExpression*>(node)->name;
            return copy;
        }
        case ExpressionKind::Match: {
            auto source = static_cast<MatchExpression*>(node);
            Ptr<MatchExpression> copy = new MatchExpression;
            copy->name = source->name;
            copy->index = source->index;
            return copy;
        }
        case ExpressionKind::Positive:
            return Around<PositiveExpression>(children[0]);
        case ExpressionKind::Negative:
            return Around<NegativeExpression>(children[0]);
        // Listed by name instead of under a default, so that compilers which warn about unhandled
        // enumerators point here when a kind is added.
        case ExpressionKind::Using:
            break;
    }
    // Callers must handle this empty result before attaching it to a parent, since a walk over a
    // tree with a missing child stops at KindOf's assertion.
    return Expression::Ref();
}

}  // namespace regex_internal
}  // namespace nubo
