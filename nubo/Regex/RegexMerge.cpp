// Named-expression resolution: RegexExpression::Merge turns a parsed pattern into one
// self-contained tree in which every reference (<&name>) is the resolved body of its definition.
//
// Every node that is not a reference is copied; a reference resolves its definition on first use
// and every later reference to the same name, in the main expression or in other definitions, gets
// that very subtree, so the result is in general a graph of shared nodes. While a definition is
// being resolved its name maps to an empty Ref; meeting the name again then means the definitions
// refer to each other in a loop.
//
// The copy is made by the tree walker (RegexTreeWalk.h), with an explicit stack instead of one
// native call per node, so deep chains (long sequences and alternations, long runs of loop
// suffixes, definitions that refer to definitions) cannot exhaust the stack. The walk goes in the
// order a recursive copy would: depth first, left before right, a definition's body walked where
// its first reference is met, so definitions are resolved in the order their references are met
// and the first error met is the one raised.
//
// A node that several parents share in the source (trees built by hand or with the expression
// builder can be such graphs) is copied once per run, and the copy is shared in the same way:
// copying it once for every path would take time and memory exponential in the depth of the
// sharing. Its copy is the same on every path, because references resolve to one subtree per name.
//
//   RegexExpression::Ref parsed = ParseRegexExpression(L"(<#d>\\d)(<&d>)+");
//   Expression::Ref merged = parsed->Merge();   // a loop around the digit set itself
//
// A compiled expression also comes here for the two things it needs besides Merge
// (RegexResolution.h): the shortcut that skips resolution when there is nothing to resolve, and
// the copy of a builder's tree, which it must not change.
#include <unordered_map>
#include <utility>
#include <vector>

#include "nubo/Collections/Linq.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/internal/RegexExpressionKind.h"
#include "nubo/Regex/internal/RegexMessages.h"
#include "nubo/Regex/internal/RegexResolution.h"
#include "nubo/Regex/internal/RegexTreeWalk.h"

namespace nubo {
namespace regex_internal {

namespace {

// The walk of a resolution run. A reference not yet resolved is descended into with its
// definition's body as its one child, and leaving it defines the name as that body's copy.
class Resolver {
public:
    static const bool kLeaves = true;

    explicit Resolver(MergeParameter* _target) : target(_target) {}

    Expression::Ref Run(Expression* root) {
        WalkTree(root, *this, nullptr, 0);
        return results.back();
    }

    WalkStep Enter(Expression* node, ExpressionKind kind) {
        if (kind == ExpressionKind::Using)
            return EnterReference(static_cast<UsingExpression*>(node));
        if (Expression::Ref* copied = copies.Find(node)) {
            results.push_back(*copied);
            return WalkStep::Skip;
        }
        return WalkStep::Descend;
    }

    nint WalkedChildren(Expression* node, ExpressionKind kind, Expression* children[2]) {
        if (kind != ExpressionKind::Using)
            return ChildrenOf(node, kind, children);
        children[0] = target->regex->definitions[static_cast<UsingExpression*>(node)->name].Obj();
        return 1;
    }

    void Leave(Expression* node, ExpressionKind kind, Expression* [2], nint) {
        if (kind == ExpressionKind::Using) {
            target->definitions.set(static_cast<UsingExpression*>(node)->name, results.back());
            return;
        }
        results.push_back(Copy(node, kind));
        copies.Insert(node, results.back());
    }

private:
    MergeParameter* target;
    std::vector<Expression::Ref> results;  // resolved subtrees not yet taken by their parent
    NodeMap<Expression::Ref> copies;       // source nodes already copied

    // A reference resolved before gives its subtree; one being resolved closes a loop; one to an
    // undefined name is an error; any other is walked into (WalkedChildren).
    WalkStep EnterReference(UsingExpression* reference) {
        const std::wstring& name = reference->name;
        if (target->definitions.keys().contains(name)) {
            Expression::Ref resolved = target->definitions[name];
            if (!resolved)
                throw messages::ReferenceLoop;
            results.push_back(resolved);
            return WalkStep::Skip;
        }
        if (!target->regex->definitions.keys().contains(name))
            throw messages::MissingReference;
        target->definitions.add(name, Expression::Ref());
        return WalkStep::Descend;
    }

    Expression::Ref TakeResult() {
        Expression::Ref result = results.back();
        results.pop_back();
        return result;
    }

    // A new node of class `kind` with the fields of `node` and the resolved children on top of
    // the results (the right child topmost). References are resolved on entry, never copied.
    Expression::Ref Copy(Expression* node, ExpressionKind kind) {
        if (kind == ExpressionKind::CharSet) {
            // Resolution sorts the ranges once more than a plain copy does; for the overlapping
            // ranges a hand-built set may hold, that decides their order, so it stays here.
            CharSetExpression* source = static_cast<CharSetExpression*>(node);
            Ptr<CharSetExpression> copy = new CharSetExpression;
            copy->ranges = collections::from(source->ranges).to_nubo_sortlist();
            copy->reverse = source->reverse;
            return copy;
        }
        Expression* sources[2];
        Expression::Ref children[2];
        for (nint i = ChildrenOf(node, kind, sources); i-- > 0;)
            children[i] = TakeResult();
        return CopyNode(node, kind, children);
    }
};

Expression::Ref Resolve(Expression* expression, MergeParameter* target) {
    Resolver resolver(target);
    return resolver.Run(expression);
}

}  // namespace

MergeParameter::MergeParameter() : regex(nullptr) {}

MergeParameter::~MergeParameter() {}

Expression::Ref MergeAlgorithm::Apply(CharSetExpression* expression, MergeParameter* target) {
    return Resolve(expression, target);
}
Expression::Ref MergeAlgorithm::Apply(LoopExpression* expression, MergeParameter* target) {
    return Resolve(expression, target);
}
Expression::Ref MergeAlgorithm::Apply(SequenceExpression* expression, MergeParameter* target) {
    return Resolve(expression, target);
}
Expression::Ref MergeAlgorithm::Apply(AlternateExpression* expression, MergeParameter* target) {
    return Resolve(expression, target);
}
Expression::Ref MergeAlgorithm::Apply(BeginExpression* expression, MergeParameter* target) {
    return Resolve(expression, target);
}
Expression::Ref MergeAlgorithm::Apply(EndExpression* expression, MergeParameter* target) {
    return Resolve(expression, target);
}
Expression::Ref MergeAlgorithm::Apply(CaptureExpression* expression, MergeParameter* target) {
    return Resolve(expression, target);
}
Expression::Ref MergeAlgorithm::Apply(MatchExpression* expression, MergeParameter* target) {
    return Resolve(expression, target);
}
Expression::Ref MergeAlgorithm::Apply(PositiveExpression* expression, MergeParameter* target) {
    return Resolve(expression, target);
}
Expression::Ref MergeAlgorithm::Apply(NegativeExpression* expression, MergeParameter* target) {
    return Resolve(expression, target);
}
Expression::Ref MergeAlgorithm::Apply(UsingExpression* expression, MergeParameter* target) {
    return Resolve(expression, target);
}

Expression::Ref RegexExpression::Merge() {
    MergeParameter merge;
    merge.regex = this;
    MergeAlgorithm algorithm;
    return algorithm.Invoke(expressions, &merge);
}

namespace {

// Finds a reference to a named definition, or a missing child, which counts as one, so that
// resolution reports it as it always does.
struct ReferenceFinder {
    static const bool kLeaves = false;

    WalkStep Enter(Expression* node, ExpressionKind kind) {
        if (kind == ExpressionKind::Using)
            return WalkStep::Stop;
        Expression* children[2];
        for (nint i = ChildrenOf(node, kind, children); i-- > 0;) {
            if (!children[i])
                return WalkStep::Stop;
        }
        return WalkStep::Descend;
    }
    void Restart() {}
};

bool HasReference(Expression* root) {
    ReferenceFinder finder;
    return !root || WalkTreeOnce(root, finder) == WalkEnd::Stopped;
}

}  // namespace

// Without definitions and references there is nothing to resolve, and Merge would only copy the
// tree. The parser makes a reference only from the text "(<&", so a pattern without it needs no
// walk to know that its tree has none.
Expression::Ref ResolvedMainExpression(const RegexExpression::Ref& regex,
                                       const std::wstring& code) {
    if (regex->definitions.size() == 0 && regex->expressions &&
        code.find(L"(<&") == std::wstring::npos)
        return regex->expressions;
    if (regex->definitions.size() == 0 && !HasReference(regex->expressions.Obj()))
        return regex->expressions;
    return regex->Merge();
}

// A sub-tree shared by several parents is copied once and stays shared (resolution would copy it
// once per path, and a tree built by doubling, x = x + x, has exponentially many).
Expression::Ref CopyUnresolvedTree(Expression* root) {
    if (!root)
        throw messages::ExpressionExpected;
    auto check = [](Expression* node, ExpressionKind kind) {
        Expression* children[2];
        for (nint i = ChildrenOf(node, kind, children); i-- > 0;) {
            if (!children[i])
                throw messages::ExpressionExpected;
        }
        if (kind == ExpressionKind::Using)
            throw messages::MissingReference;  // nothing to resolve a reference against here
    };
    return CopyTreeOnce(root, check, CopyNode);
}

}  // namespace regex_internal
}  // namespace nubo
