// The nodes of an expression tree for the tests that look at its shape, found by the tests' own
// walk (not the library's child listing, which they check).
//
//   for (Expression* node : regex_test::NodesOf(tree.Obj())) ...   // each node once
#ifndef NUBO_TESTS_REGEX_TREENODES_H
#define NUBO_TESTS_REGEX_TREENODES_H

#include <unordered_set>
#include <vector>

#include "nubo/Regex/RegexExpression.h"

namespace nubo {
namespace regex_test {

// Every node reachable from `root`, each once, in the order a recursive walk first meets them:
// a node before its children, the left child before the right. Missing children are passed over.
inline std::vector<regex_internal::Expression*> NodesOf(regex_internal::Expression* root) {
    using namespace regex_internal;
    std::vector<Expression*> nodes;
    std::unordered_set<Expression*> seen;
    std::vector<Expression*> pending{root};
    while (!pending.empty()) {
        Expression* node = pending.back();
        pending.pop_back();
        if (!node || !seen.insert(node).second)
            continue;
        nodes.push_back(node);
        if (auto* s = dynamic_cast<SequenceExpression*>(node)) {
            pending.push_back(s->right.Obj());
            pending.push_back(s->left.Obj());
        } else if (auto* a = dynamic_cast<AlternateExpression*>(node)) {
            pending.push_back(a->right.Obj());
            pending.push_back(a->left.Obj());
        } else if (auto* l = dynamic_cast<LoopExpression*>(node)) {
            pending.push_back(l->expression.Obj());
        } else if (auto* c = dynamic_cast<CaptureExpression*>(node)) {
            pending.push_back(c->expression.Obj());
        } else if (auto* p = dynamic_cast<PositiveExpression*>(node)) {
            pending.push_back(p->expression.Obj());
        } else if (auto* n = dynamic_cast<NegativeExpression*>(node)) {
            pending.push_back(n->expression.Obj());
        }
    }
    return nodes;
}

}  // namespace regex_test
}  // namespace nubo

#endif  // NUBO_TESTS_REGEX_TREENODES_H
