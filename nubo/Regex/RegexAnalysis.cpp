// The structural analyses of an expression tree: IsEqual compares two trees node by node,
// HasNoExtension tells whether a pattern needs nothing but the table-driven matcher, and
// CanTreatAsPure whether that matcher can at least find where its matches begin and end.
//
// Each analysis is a conjunction over the nodes of the tree, so the order of the checks does not
// change the verdict. The nodes are walked by the compiler's one tree walk (RegexTreeWalk.h):
// after resolution a subtree may be shared by several parents; it is judged only once, since its
// verdict is the same on every path, which keeps the walk linear in the number of distinct nodes.
// IsEqual walks two trees side by side, pair by pair, with a stack of its own.
#include <unordered_set>
#include <utility>
#include <vector>

#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/internal/RegexTreeWalk.h"

namespace nubo {
namespace regex_internal {

namespace {

// Judges each node: a set, a greedy loop, a sequence or an alternation, or, when
// `capturesAllowed`, a capture passes; anything else ends the walk.
struct PureNodeJudge {
    static const bool kLeaves = false;
    bool capturesAllowed;

    WalkStep Enter(Expression* node, ExpressionKind kind) const {
        switch (kind) {
            case ExpressionKind::CharSet:
            case ExpressionKind::Sequence:
            case ExpressionKind::Alternate:
                return WalkStep::Descend;
            case ExpressionKind::Loop:
                return static_cast<LoopExpression*>(node)->preferlong ? WalkStep::Descend
                                                                      : WalkStep::Stop;
            case ExpressionKind::Capture:
                return capturesAllowed ? WalkStep::Descend : WalkStep::Stop;
            default:
                return WalkStep::Stop;
        }
    }
    void Restart() {}
};

// Whether every node under `root` is a set, a greedy loop, a sequence or an alternation, or,
// when `capturesAllowed`, a capture.
bool OnlyPureNodes(Expression* root, bool capturesAllowed) {
    PureNodeJudge judge{capturesAllowed};
    return WalkTreeOnce(root, judge) == WalkEnd::Done;
}

// Whether two nodes already known to be of class `kind` agree in everything but their children.
bool SameOwnFields(Expression* expression, Expression* target, ExpressionKind kind) {
    switch (kind) {
        case ExpressionKind::CharSet: {
            CharSetExpression* a = static_cast<CharSetExpression*>(expression);
            CharSetExpression* b = static_cast<CharSetExpression*>(target);
            if (a->reverse != b->reverse || a->ranges.size() != b->ranges.size())
                return false;
            for (nint i = 0; i < a->ranges.size(); ++i) {
                if (a->ranges[i].begin != b->ranges[i].begin)
                    return false;
                if (a->ranges[i].end != b->ranges[i].end)
                    return false;
            }
            return true;
        }
        case ExpressionKind::Loop: {
            LoopExpression* a = static_cast<LoopExpression*>(expression);
            LoopExpression* b = static_cast<LoopExpression*>(target);
            return a->min == b->min && a->max == b->max && a->preferlong == b->preferlong;
        }
        case ExpressionKind::Capture:
            return static_cast<CaptureExpression*>(expression)->name ==
                   static_cast<CaptureExpression*>(target)->name;
        case ExpressionKind::Match: {
            MatchExpression* a = static_cast<MatchExpression*>(expression);
            MatchExpression* b = static_cast<MatchExpression*>(target);
            return a->name == b->name && a->index == b->index;
        }
        case ExpressionKind::Using:
            return static_cast<UsingExpression*>(expression)->name ==
                   static_cast<UsingExpression*>(target)->name;
        default:
            return true;
    }
}

typedef std::pair<Expression*, Expression*> NodePair;

struct NodePairHash {
    size_t operator()(const NodePair& pair) const {
        std::hash<Expression*> hash;
        return hash(pair.first) * 31 + hash(pair.second);
    }
};

// Whether the tree under `expression` and the tree under `target` have the same shape and the
// same contents. Children are compared by position; a null `target` or child is unequal.
bool SameTree(Expression* expression, Expression* target) {
    std::vector<NodePair> pending{NodePair(expression, target)};
    std::unordered_set<NodePair, NodePairHash> walked;  // inner pairs already compared
    while (!pending.empty()) {
        NodePair pair = pending.back();
        pending.pop_back();
        ExpressionKind kind = KindOf(pair.first);
        if (!pair.second)
            return false;
        if (KindOf(pair.second) != kind || !SameOwnFields(pair.first, pair.second, kind)) {
            return false;
        }
        Expression* children[2];
        Expression* targetChildren[2];
        nint count = ChildrenOf(pair.first, kind, children);
        if (count == 0 || !walked.insert(pair).second)
            continue;
        ChildrenOf(pair.second, kind, targetChildren);
        for (nint i = count; i-- > 0;)
            pending.push_back(NodePair(children[i], targetChildren[i]));
    }
    return true;
}

}  // namespace

bool IsEqualAlgorithm::Apply(CharSetExpression* expression, Expression* target) {
    return SameTree(expression, target);
}
bool IsEqualAlgorithm::Apply(LoopExpression* expression, Expression* target) {
    return SameTree(expression, target);
}
bool IsEqualAlgorithm::Apply(SequenceExpression* expression, Expression* target) {
    return SameTree(expression, target);
}
bool IsEqualAlgorithm::Apply(AlternateExpression* expression, Expression* target) {
    return SameTree(expression, target);
}
bool IsEqualAlgorithm::Apply(BeginExpression* expression, Expression* target) {
    return SameTree(expression, target);
}
bool IsEqualAlgorithm::Apply(EndExpression* expression, Expression* target) {
    return SameTree(expression, target);
}
bool IsEqualAlgorithm::Apply(CaptureExpression* expression, Expression* target) {
    return SameTree(expression, target);
}
bool IsEqualAlgorithm::Apply(MatchExpression* expression, Expression* target) {
    return SameTree(expression, target);
}
bool IsEqualAlgorithm::Apply(PositiveExpression* expression, Expression* target) {
    return SameTree(expression, target);
}
bool IsEqualAlgorithm::Apply(NegativeExpression* expression, Expression* target) {
    return SameTree(expression, target);
}
bool IsEqualAlgorithm::Apply(UsingExpression* expression, Expression* target) {
    return SameTree(expression, target);
}

bool HasNoExtensionAlgorithm::Apply(CharSetExpression*, void*) {
    return true;
}
bool HasNoExtensionAlgorithm::Apply(LoopExpression* expression, void*) {
    return OnlyPureNodes(expression, false);
}
bool HasNoExtensionAlgorithm::Apply(SequenceExpression* expression, void*) {
    return OnlyPureNodes(expression, false);
}
bool HasNoExtensionAlgorithm::Apply(AlternateExpression* expression, void*) {
    return OnlyPureNodes(expression, false);
}
bool HasNoExtensionAlgorithm::Apply(BeginExpression*, void*) {
    return false;
}
bool HasNoExtensionAlgorithm::Apply(EndExpression*, void*) {
    return false;
}
bool HasNoExtensionAlgorithm::Apply(CaptureExpression*, void*) {
    return false;
}
bool HasNoExtensionAlgorithm::Apply(MatchExpression*, void*) {
    return false;
}
bool HasNoExtensionAlgorithm::Apply(PositiveExpression*, void*) {
    return false;
}
bool HasNoExtensionAlgorithm::Apply(NegativeExpression*, void*) {
    return false;
}
bool HasNoExtensionAlgorithm::Apply(UsingExpression*, void*) {
    return false;
}

bool CanTreatAsPureAlgorithm::Apply(CharSetExpression*, void*) {
    return true;
}
bool CanTreatAsPureAlgorithm::Apply(LoopExpression* expression, void*) {
    return OnlyPureNodes(expression, true);
}
bool CanTreatAsPureAlgorithm::Apply(SequenceExpression* expression, void*) {
    return OnlyPureNodes(expression, true);
}
bool CanTreatAsPureAlgorithm::Apply(AlternateExpression* expression, void*) {
    return OnlyPureNodes(expression, true);
}
bool CanTreatAsPureAlgorithm::Apply(BeginExpression*, void*) {
    return false;
}
bool CanTreatAsPureAlgorithm::Apply(EndExpression*, void*) {
    return false;
}
bool CanTreatAsPureAlgorithm::Apply(CaptureExpression* expression, void*) {
    return OnlyPureNodes(expression, true);
}
bool CanTreatAsPureAlgorithm::Apply(MatchExpression*, void*) {
    return false;
}
bool CanTreatAsPureAlgorithm::Apply(PositiveExpression*, void*) {
    return false;
}
bool CanTreatAsPureAlgorithm::Apply(NegativeExpression*, void*) {
    return false;
}
bool CanTreatAsPureAlgorithm::Apply(UsingExpression*, void*) {
    return false;
}

bool Expression::IsEqual(Expression* expression) {
    IsEqualAlgorithm algorithm;
    return algorithm.Invoke(this, expression);
}

bool Expression::HasNoExtension() {
    HasNoExtensionAlgorithm algorithm;
    return algorithm.Invoke(this, nullptr);
}

bool Expression::CanTreatAsPure() {
    CanTreatAsPureAlgorithm algorithm;
    return algorithm.Invoke(this, nullptr);
}

}  // namespace regex_internal
}  // namespace nubo
