// The syntax-tree nodes: their dispatch, their release, and the conflict-checked insertion of a
// range into a character set.
//
// Release is iterative. A sequence of n units is a left-nested chain n nodes deep, so letting
// each node's Ref members destroy their children would take one native stack frame per link.
// Instead, a dying node moves its child Refs onto a worklist that belongs to the outermost node
// being destroyed on this thread; that node drops the worklist's entries one at a time, and every
// node that dies on the way adds its own children to the same list. Shared children are simply
// released once more; they die only when their last owner lets go.
#include "nubo/Regex/RegexExpression.h"

#include "nubo/Regex/internal/RegexScratch.h"

namespace nubo {
namespace regex_internal {

namespace {

// The worklist of the outermost node being destroyed on this thread, or null when none is.
// A plain pointer, so it is usable at any time, also during thread and process exit.
thread_local ScratchVector<Expression::Ref>* dyingChildren = nullptr;

// Takes the child out of its dying parent; the worklist now holds the parent's share.
void HandOver(ScratchVector<Expression::Ref>& worklist, Expression::Ref& child) {
    if (child) {
        worklist.push_back(child);
        child = Expression::Ref();
    }
}

// Releases the children of one dying node without recursing into them.
void ReleaseChildren(Expression::Ref& first, Expression::Ref* second = nullptr) {
    if (dyingChildren) {
        HandOver(*dyingChildren, first);
        if (second)
            HandOver(*dyingChildren, *second);
        return;
    }
    // The worklist stays as short as the tree is wide, so it seldom leaves the arena's room.
    WalkScratch arena;
    ScratchVector<Expression::Ref> worklist(arena.Resource());
    dyingChildren = &worklist;
    HandOver(worklist, first);
    if (second)
        HandOver(worklist, *second);
    while (!worklist.empty()) {
        Expression::Ref child = worklist.back();
        worklist.pop_back();
        // `child` goes out of scope here; if it was the last share, the node dies and adds its
        // own children to `worklist`.
    }
    dyingChildren = nullptr;
}

}  // namespace

Expression::~Expression() {}

CharSetExpression::~CharSetExpression() {}
LoopExpression::~LoopExpression() {
    ReleaseChildren(expression);
}
SequenceExpression::~SequenceExpression() {
    ReleaseChildren(left, &right);
}
AlternateExpression::~AlternateExpression() {
    ReleaseChildren(left, &right);
}
BeginExpression::~BeginExpression() {}
EndExpression::~EndExpression() {}
CaptureExpression::~CaptureExpression() {
    ReleaseChildren(expression);
}
MatchExpression::~MatchExpression() {}
PositiveExpression::~PositiveExpression() {
    ReleaseChildren(expression);
}
NegativeExpression::~NegativeExpression() {
    ReleaseChildren(expression);
}
UsingExpression::~UsingExpression() {}

RegexExpression::~RegexExpression() {}

void CharSetExpression::Apply(IRegexExpressionAlgorithm& algorithm) {
    algorithm.Visit(this);
}
void LoopExpression::Apply(IRegexExpressionAlgorithm& algorithm) {
    algorithm.Visit(this);
}
void SequenceExpression::Apply(IRegexExpressionAlgorithm& algorithm) {
    algorithm.Visit(this);
}
void AlternateExpression::Apply(IRegexExpressionAlgorithm& algorithm) {
    algorithm.Visit(this);
}
void BeginExpression::Apply(IRegexExpressionAlgorithm& algorithm) {
    algorithm.Visit(this);
}
void EndExpression::Apply(IRegexExpressionAlgorithm& algorithm) {
    algorithm.Visit(this);
}
void CaptureExpression::Apply(IRegexExpressionAlgorithm& algorithm) {
    algorithm.Visit(this);
}
void MatchExpression::Apply(IRegexExpressionAlgorithm& algorithm) {
    algorithm.Visit(this);
}
void PositiveExpression::Apply(IRegexExpressionAlgorithm& algorithm) {
    algorithm.Visit(this);
}
void NegativeExpression::Apply(IRegexExpressionAlgorithm& algorithm) {
    algorithm.Visit(this);
}
void UsingExpression::Apply(IRegexExpressionAlgorithm& algorithm) {
    algorithm.Visit(this);
}

// Every stored range is checked: a set filled by hand (ranges.add) may hold overlapping ranges
// out of order, where a search by position could miss the one that overlaps. The parser, whose
// sets are disjoint by construction, checks its long sets by binary search instead.
bool CharSetExpression::AddRangewithConflict(CharRange range) {
    if (range.begin > range.end) {
        wchar_t begin = range.begin;
        range.begin = range.end;
        range.end = begin;
    }
    for (nint i = 0; i < ranges.size(); ++i) {
        const CharRange& r = ranges[i];
        if (!(r.end < range.begin || range.end < r.begin))
            return false;
    }
    ranges.add(range);
    return true;
}

}  // namespace regex_internal
}  // namespace nubo
