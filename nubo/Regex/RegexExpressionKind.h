// Library-internal help for the passes that walk expression trees without recursion.
//
// Patterns as long as a whole text turn into trees as deep as they are long: `abc...` is a
// left-nested chain of SequenceExpression nodes, `a|b|...` one of AlternateExpression nodes, and
// loop suffixes nest without bound. The structural analyses, resolution and character-set
// normalisation therefore walk the tree with an explicit stack of their own instead of one native
// call per node. To pick the rule for a node they ask KindOf, which tells the node's class by a
// single dispatch through Apply, and ChildrenOf, which lists the children in visiting order.
//
//   Expression* children[2];
//   nint count = ChildrenOf(node, KindOf(node), children);   // left before right
//
// Not part of the library's public interface: nothing here is exported.
#ifndef NUBO_REGEX_REGEXEXPRESSIONKIND_H
#define NUBO_REGEX_REGEXEXPRESSIONKIND_H

#include "nubo/Regex/RegexExpression.h"

namespace nubo {
namespace regex_internal {

// The eleven node classes of the syntax tree.
enum class ExpressionKind {
    CharSet,
    Loop,
    Sequence,
    Alternate,
    Begin,
    End,
    Capture,
    Match,
    Positive,
    Negative,
    Using,
};

// The class of `expression`. A null node (a tree with a missing child) stops the process with
// the assertion "expression != nullptr", as Invoke does.
ExpressionKind KindOf(Expression* expression);

// Stores the children of `expression` (of class `kind`) in `children`, the left child of a
// sequence or alternation first, and returns how many there are (0, 1 or 2).
nint ChildrenOf(Expression* expression, ExpressionKind kind, Expression* children[2]);

// A new node of class `kind` with the fields of `node` (its ranges copied as they stand) over
// `children`, the copies of its children in ChildrenOf's order. A reference has no copy of its
// own: an empty Ref.
Expression::Ref CopyNode(Expression* node, ExpressionKind kind, const Expression::Ref* children);

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXEXPRESSIONKIND_H
