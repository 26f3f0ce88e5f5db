// The look-ahead locator: finding the form X(=B)Y in the top-level sequence and building the
// table-driven matcher of X B.
#include "nubo/Regex/RegexLocate.h"

#include <vector>

#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexCompactAutomaton.h"
#include "nubo/Regex/RegexExpressionKind.h"
#include "nubo/Regex/RegexScratch.h"

namespace nubo {
namespace regex_internal {

namespace {

// The units of the top-level sequence, left to right, however the sequence nodes nest.
std::vector<Expression::Ref> SequenceUnits(const Expression::Ref& expression) {
    std::vector<Expression::Ref> units;
    std::vector<Expression::Ref> pending{expression};
    while (!pending.empty()) {
        Expression::Ref node = pending.back();
        pending.pop_back();
        if (node && KindOf(node.Obj()) == ExpressionKind::Sequence) {
            auto sequence = static_cast<SequenceExpression*>(node.Obj());
            pending.push_back(sequence->right);
            pending.push_back(sequence->left);
        } else {
            units.push_back(node);
        }
    }
    return units;
}

// `located` followed by `unit`; just `unit` when nothing precedes it.
Expression::Ref FollowedBy(const Expression::Ref& located, const Expression::Ref& unit) {
    if (!located)
        return unit;
    Ptr<SequenceExpression> sequence = new SequenceExpression;
    sequence->left = located;
    sequence->right = unit;
    return sequence;
}

}  // namespace

// The units of SequenceUnits, looked at in place: this runs on every pattern with a
// backtracking matcher, most of which have no look-ahead at all.
bool MayHaveLookAheadLocator(const Expression::Ref& expression) {
    WalkScratch arena;
    ScratchVector<Expression*> pending(1, expression.Obj(), arena.Resource());
    while (!pending.empty()) {
        Expression* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        ExpressionKind kind = KindOf(node);
        if (kind == ExpressionKind::Positive)
            return true;
        if (kind == ExpressionKind::Sequence) {
            auto sequence = static_cast<SequenceExpression*>(node);
            pending.push_back(sequence->right.Obj());
            pending.push_back(sequence->left.Obj());
        }
    }
    return false;
}

PureInterpretor* BuildLookAheadLocator(Expression::Ref expression, CharRange::List& subsets) {
    try {
        const std::vector<Expression::Ref> units = SequenceUnits(expression);
        Expression::Ref located;
        for (const Expression::Ref& unit : units) {
            if (!unit)
                return nullptr;
            if (KindOf(unit.Obj()) == ExpressionKind::Positive) {
                Expression::Ref body = static_cast<PositiveExpression*>(unit.Obj())->expression;
                if (!body || !body->HasNoExtension())
                    return nullptr;
                located = FollowedBy(located, body);
                // A locator that accepts the empty text would find every position.
                bool acceptsEmpty = false;
                CompactAutomaton dfa;
                ExpressionToCompactDfa(located.Obj(), PureEpsilonChecker, dfa, &acceptsEmpty);
                if (acceptsEmpty)
                    return nullptr;
                return new PureInterpretor(dfa, subsets);
            }
            if (!unit->HasNoExtension())
                return nullptr;
            located = FollowedBy(located, unit);
        }
        return nullptr;
    } catch (...) {
        return nullptr;  // too large for the tables, or out of memory: scan without a locator
    }
}

}  // namespace regex_internal
}  // namespace nubo
