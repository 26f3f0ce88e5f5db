// Copying a tree with its character sets rewritten, and the case-folding rewrite (see
// RegexCaseFold.h).
//
// The copy runs post-order on the compiler's tree walk (internal/RegexTreeWalk.h): a node is
// built once all its children have copies, which also makes every shared node one shared copy. The
// case partners are listed once per FoldCase call as pairs (c, partner) with c != partner; a set
// then gains, for each pair, the side it lacks when it holds the other, and again until nothing is
// missing, so a set ends closed under the relation.
#include "nubo/Regex/RegexCaseFold.h"

#include <algorithm>
#include <cwctype>
#include <utility>
#include <vector>

#include "nubo/Regex/internal/RegexTreeWalk.h"

namespace nubo {
namespace regex_internal {

namespace {

// The last character whose case partners FoldCase looks up.
const wchar_t kLastFolded = 0x1FFFF;

// The walk behind MapCharSets: a node's copy is made once its children have theirs, and a node
// met again (shared) keeps its one copy. A missing child stays missing and is not walked; a
// reference is copied as it stands.
struct SetRewriter {
    static const bool kLeaves = true;
    const std::function<void(CharSetExpression&)>& rewrite;
    NodeMap<Expression::Ref> copies;

    WalkStep Enter(Expression* node, ExpressionKind) {
        return copies.Find(node) ? WalkStep::Skip : WalkStep::Descend;
    }
    nint WalkedChildren(Expression* node, ExpressionKind kind, Expression* walked[2]) {
        Expression* children[2] = {nullptr, nullptr};
        nint count = kind == ExpressionKind::Using ? 0 : ChildrenOf(node, kind, children);
        nint kept = 0;
        for (nint i = 0; i < count; i++) {
            if (children[i])
                walked[kept++] = children[i];
        }
        return kept;
    }
    void Leave(Expression* node, ExpressionKind kind, Expression**, nint) {
        copies.Insert(node, Copy(node, kind));
    }

    Expression::Ref Copy(Expression* node, ExpressionKind kind) {
        if (kind == ExpressionKind::Using) {
            Ptr<UsingExpression> copy = new UsingExpression;
            copy->name = static_cast<UsingExpression*>(node)->name;
            return copy;
        }
        Expression* children[2] = {nullptr, nullptr};
        Expression::Ref copied[2];
        nint count = ChildrenOf(node, kind, children);
        for (nint i = 0; i < count; i++) {
            if (children[i])
                copied[i] = *copies.Find(children[i]);
        }
        Expression::Ref copy = CopyNode(node, kind, copied);
        if (kind == ExpressionKind::CharSet)
            rewrite(*static_cast<CharSetExpression*>(copy.Obj()));
        return copy;
    }
};

// Every pair (c, partner) of a character and a different towlower or towupper of it.
std::vector<std::pair<wchar_t, wchar_t>> CasePartners() {
    std::vector<std::pair<wchar_t, wchar_t>> pairs;
    for (wchar_t c = 1; c <= kLastFolded; c++) {
        wchar_t lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        wchar_t upper = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
        if (lower != c)
            pairs.push_back({c, lower});
        if (upper != c && upper != lower)
            pairs.push_back({c, upper});
    }
    return pairs;
}

bool Holds(const std::vector<CharRange>& ranges, wchar_t c) {
    auto after =
        std::upper_bound(ranges.begin(), ranges.end(), c,
                         [](wchar_t value, const CharRange& r) { return value < r.begin; });
    return after != ranges.begin() && (after - 1)->end >= c;
}

// Sorts `ranges` and joins the ones that overlap or touch.
std::vector<CharRange> Merged(std::vector<CharRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const CharRange& a, const CharRange& b) { return a.begin < b.begin; });
    std::vector<CharRange> merged;
    for (const CharRange& r : ranges) {
        if (!merged.empty() && (merged.back().end >= r.begin || merged.back().end + 1 == r.begin))
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    }
    return merged;
}

// The characters that a pair adds to `ranges`: the side it lacks when it holds the other.
std::vector<CharRange> MissingPartners(const std::vector<CharRange>& ranges,
                                       const std::vector<std::pair<wchar_t, wchar_t>>& partners) {
    std::vector<CharRange> added;
    for (const auto& pair : partners) {
        bool first = Holds(ranges, pair.first), second = Holds(ranges, pair.second);
        if (first != second) {
            wchar_t missing = first ? pair.second : pair.first;
            added.push_back(CharRange(missing, missing));
        }
    }
    return added;
}

// Adds partners until none is missing: the KELVIN SIGN gains k, and then k gains K.
void FoldSet(CharSetExpression& set, const std::vector<std::pair<wchar_t, wchar_t>>& partners) {
    std::vector<CharRange> ranges;
    for (nint i = 0; i < set.ranges.size(); i++)
        ranges.push_back(set.ranges[i]);
    ranges = Merged(ranges);
    bool changed = false;
    for (;;) {
        std::vector<CharRange> added = MissingPartners(ranges, partners);
        if (added.empty())
            break;
        ranges.insert(ranges.end(), added.begin(), added.end());
        ranges = Merged(ranges);
        changed = true;
    }
    if (!changed)
        return;
    set.ranges.clear();
    for (const CharRange& r : ranges)
        set.ranges.add(r);
}

}  // namespace

Expression::Ref MapCharSets(Expression::Ref expression,
                            const std::function<void(CharSetExpression&)>& rewrite) {
    if (!expression)
        return expression;
    SetRewriter rewriter{rewrite, {}};
    WalkTree(expression.Obj(), rewriter, nullptr, 0);
    return *rewriter.copies.Find(expression.Obj());
}

Expression::Ref FoldCase(Expression::Ref expression) {
    std::vector<std::pair<wchar_t, wchar_t>> partners = CasePartners();
    return MapCharSets(expression, [&](CharSetExpression& set) { FoldSet(set, partners); });
}

}  // namespace regex_internal
}  // namespace nubo
