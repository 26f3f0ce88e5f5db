// The look-ahead locator: finding the form X(=B)Y in the top-level sequence and building the
// table-driven matcher of X B; and the anchor plan of ^X, X$ and ^X$, with X read backwards.
#include "nubo/Regex/internal/RegexLocate.h"

#include <cwchar>
#include <unordered_map>
#include <vector>

#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/internal/RegexCompactAutomaton.h"
#include "nubo/Regex/internal/RegexExpressionKind.h"
#include "nubo/Regex/internal/RegexScratch.h"
#include "nubo/Regex/internal/RegexTreeWalk.h"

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

// A copy of `root` that reads its language backwards: the two sides of every sequence change
// places. Shared sub-trees are reversed once and stay shared.
Expression::Ref Reversed(Expression* root) {
    auto swapSequence = [](Expression* node, ExpressionKind kind, Expression::Ref* copied) {
        if (kind == ExpressionKind::Sequence)
            std::swap(copied[0], copied[1]);
        return CopyNode(node, kind, copied);
    };
    return CopyTreeOnce(
        root, [](Expression*, ExpressionKind) {}, swapSequence);
}

// The table-driven matcher of `expression`, over `subsets`, or null when `nonEmpty` asks for one
// that does not accept the empty text (a locator that does would find every position). Its start
// state is never final either way.
PureInterpretor* MatcherOf(Expression* expression, CharRange::List& subsets, bool nonEmpty) {
    bool acceptsEmpty = false;
    CompactAutomaton dfa;
    ExpressionToCompactDfa(expression, PureEpsilonChecker, dfa, &acceptsEmpty);
    return nonEmpty && acceptsEmpty ? nullptr : new PureInterpretor(dfa, subsets);
}

bool IsKind(const Expression::Ref& node, ExpressionKind kind) {
    return node && KindOf(node.Obj()) == kind;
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
                return MatcherOf(located.Obj(), subsets, true);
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

bool MayHaveAnchorPlan(const Expression::Ref& expression) {
    Expression* first = expression.Obj();
    Expression* last = expression.Obj();
    while (first && KindOf(first) == ExpressionKind::Sequence)
        first = static_cast<SequenceExpression*>(first)->left.Obj();
    while (last && KindOf(last) == ExpressionKind::Sequence)
        last = static_cast<SequenceExpression*>(last)->right.Obj();
    return (first && KindOf(first) == ExpressionKind::Begin) ||
           (last && KindOf(last) == ExpressionKind::End);
}

std::unique_ptr<AnchorPlan> BuildAnchorPlan(Expression::Ref expression, CharRange::List& subsets) {
    try {
        std::vector<Expression::Ref> units = SequenceUnits(expression);
        std::unique_ptr<AnchorPlan> plan(new AnchorPlan);
        plan->headOnly = !units.empty() && IsKind(units.front(), ExpressionKind::Begin);
        if (plan->headOnly)
            units.erase(units.begin());
        plan->endOnly = !units.empty() && IsKind(units.back(), ExpressionKind::End);
        if (plan->endOnly)
            units.pop_back();
        Expression::Ref body;
        bool captures = false;
        for (const Expression::Ref& unit : units) {
            if (!unit || !unit->CanTreatAsPure())
                return nullptr;
            captures = captures || !unit->HasNoExtension();
            body = FollowedBy(body, unit);
        }
        if (!plan->endOnly)
            return plan->headOnly ? std::move(plan) : nullptr;
        // A pattern of anchors alone matches nothing a scan tries but the empty text after ^.
        if (!body)
            return nullptr;
        // The matcher's start state is not final, so the end of the text, where an empty body
        // would match and no scan looks, is never located.
        plan->reversed.reset(MatcherOf(Reversed(body.Obj()).Obj(), subsets, false));
        plan->decides = !captures;
        return plan;
    } catch (...) {
        return nullptr;  // too large for the tables, or out of memory: scan without a plan
    }
}

const wchar_t* AnchorPlan::Locate(const wchar_t* input, const wchar_t* start,
                                  const wchar_t*& end) const {
    if (*input == 0 || (headOnly && input != start))
        return nullptr;
    if (!endOnly)
        return input;
    end = input + std::wcslen(input);
    const wchar_t* found = nullptr;
    nint state = reversed->GetStartState();
    for (const wchar_t* read = end; read > input;) {
        state = reversed->Transit(*--read, state);
        if (state == -1)
            break;
        if (reversed->IsFinalState(state))
            found = read;
    }
    return headOnly && found != start ? nullptr : found;
}

}  // namespace regex_internal
}  // namespace nubo
