// Library-internal: the one depth-first walk over expression trees that the compiler's passes
// share, so that each pass writes only what it does at a node.
//
// A pass is a visitor with two hooks. Enter(node, kind) runs before a node's children and says
// whether to walk them (Descend), to leave them out (Skip) or to end the whole walk (Stop).
// Leave(node, kind, children, count) runs after the children of a node that was descended into,
// for passes that combine their children's results (post-order); a visitor that has nothing to do
// there says so with `static const bool kLeaves = false`, and the walk then keeps no second
// visit on its stack. Children come left before right (ChildrenOf's order).
//
// A visitor may walk other children under a node than the node's own: given a member
// WalkedChildren(node, kind, children), the walk asks it, once Enter has descended into a node,
// which children to walk there, and hands the same ones to Leave. Resolution walks a reference's
// definition in its place that way.
//
// A visitor may also hand a value down each path: given a type Carried, its Enter takes a third
// argument, `Carried& carried`, which arrives as the parent's value (a default Carried at the
// root), and what Enter leaves there goes to the node's children. The size estimate carries the
// number of copies the loops above a node make of it that way.
//
// Trees are walked with an explicit stack, never with one native call per node, so that the deep
// chains of long patterns cannot exhaust the native stack. After resolution, or in a tree built
// by hand, a node may have several parents, and a graph of shared nodes can have exponentially
// many paths. WalkTreeOnce therefore walks every path while that is cheap (in a tree without
// sharing it meets each node once and needs no record), and beyond PlainWalkVisits starts again
// with a record of the inner nodes already walked, which it then never enters twice; leaves are
// entered on every path, since a record of them would cost more than they do. A pass that can run
// twice that way starts its second walk from Restart().
//
// Three walks keep a stack of their own, being other ideas than one walk over one tree: IsEqual
// walks two trees side by side, pair by pair; the epsilon-NFA construction interleaves the steps
// that glue fragments with the expansion of the nodes (two stacks, tasks and fragments); and a
// dying tree hands its children to a worklist rather than visiting them. The locator only follows
// the spine of a top-level sequence; the tools, which see the public headers alone, walk their
// patterns' trees themselves.
//
//   struct CountSets {
//       static const bool kLeaves = false;
//       nint sets = 0;
//       WalkStep Enter(Expression*, ExpressionKind kind) {
//           sets += kind == ExpressionKind::CharSet;
//           return WalkStep::Descend;
//       }
//       void Restart() { sets = 0; }
//   };
//
// Not part of the library's public interface.
#ifndef NUBO_REGEX_REGEXTREEWALK_H
#define NUBO_REGEX_REGEXTREEWALK_H

#include <type_traits>

#include "nubo/Regex/internal/RegexExpressionKind.h"
#include "nubo/Regex/internal/RegexScratch.h"

namespace nubo {
namespace regex_internal {

// What Enter asks of the walk.
enum class WalkStep {
    Descend,  // walk the node's children (then Leave the node)
    Skip,     // leave its children out
    Stop,     // end the walk here
};

// How a walk ended.
enum class WalkEnd {
    Done,     // every node was walked
    Stopped,  // a visitor's Enter returned Stop
    TooLong,  // the walk without a record went past its visit bound
};

// Whether a visitor chooses the children walked under a node (WalkedChildren).
template <typename Visitor, typename = void>
struct ChoosesChildren : std::false_type {};
template <typename Visitor>
struct ChoosesChildren<Visitor, std::void_t<decltype(&Visitor::WalkedChildren)>> : std::true_type {
};

// What a visitor hands down each path (its Carried type), or nothing.
struct NothingCarried {};
template <typename Visitor, typename = void>
struct CarriedOf {
    typedef NothingCarried type;
    static const bool kCarries = false;
};
template <typename Visitor>
struct CarriedOf<Visitor, std::void_t<typename Visitor::Carried>> {
    typedef typename Visitor::Carried type;
    static const bool kCarries = true;
};

// The children walked under `node`: its own, or those its visitor chooses.
template <typename Visitor>
nint WalkedChildrenOf(Visitor& visitor, Expression* node, ExpressionKind kind,
                      Expression* children[2]) {
    if constexpr (ChoosesChildren<Visitor>::value) {
        return visitor.WalkedChildren(node, kind, children);
    } else {
        (void)visitor;
        return ChildrenOf(node, kind, children);
    }
}

// The bytes of a walk's stack that live inside it, without the heap: room for the nesting of
// most patterns.
const size_t kWalkRoom = 1024;

// Walks the tree under `root` with `visitor`. With `walked`, an inner node already in it is not
// entered again, and every inner node descended into is recorded there; without it, every path
// is walked, and the walk ends TooLong after `maxVisits` nodes (0: no bound).
template <typename Visitor>
WalkEnd WalkTree(Expression* root, Visitor& visitor, NodeMap<bool>* walked, nint maxVisits) {
    typedef typename CarriedOf<Visitor>::type Carried;
    struct Pending {
        // Built in place on the stack: a whole entry written field by field and read back at
        // once would stall on every push.
        Pending(Expression* _node, ExpressionKind _kind, bool _entered, const Carried& _carried)
            : node(_node), kind(_kind), entered(_entered), carried(_carried) {}

        Expression* node;
        ExpressionKind kind;  // known once entered
        bool entered;         // a second visit, to Leave the node
        Carried carried;      // what the parent handed down
    };
    SmallVector<Pending, kWalkRoom / sizeof(Pending)> pending;
    pending.emplace_back(root, ExpressionKind::CharSet, false, Carried());
    nint visits = 0;
    while (pending.size() != 0) {
        Pending visit = pending.back();
        pending.pop_back();
        Expression* children[2];
        if constexpr (Visitor::kLeaves) {
            if (visit.entered) {
                visitor.Leave(visit.node, visit.kind, children,
                              WalkedChildrenOf(visitor, visit.node, visit.kind, children));
                continue;
            }
        }
        if (!walked && maxVisits > 0 && ++visits > maxVisits)
            return WalkEnd::TooLong;
        const ExpressionKind kind = KindOf(visit.node);
        // The node's own children are needed before Enter only for the record, and after it
        // only when the visitor does not choose them.
        nint count = 0;
        if (walked) {
            count = ChildrenOf(visit.node, kind, children);
            if (count > 0 && walked->Find(visit.node))
                continue;
        }
        WalkStep step;
        if constexpr (CarriedOf<Visitor>::kCarries) {
            step = visitor.Enter(visit.node, kind, visit.carried);
        } else {
            step = visitor.Enter(visit.node, kind);
        }
        if (step == WalkStep::Stop)
            return WalkEnd::Stopped;
        if (step == WalkStep::Skip)
            continue;
        if (walked && count > 0)
            walked->Insert(visit.node, true);
        if constexpr (ChoosesChildren<Visitor>::value) {
            count = visitor.WalkedChildren(visit.node, kind, children);
        } else if (!walked) {
            count = ChildrenOf(visit.node, kind, children);
        }
        if constexpr (Visitor::kLeaves)
            pending.emplace_back(visit.node, kind, true, visit.carried);
        for (nint i = count; i-- > 0;)
            pending.emplace_back(children[i], ExpressionKind::CharSet, false, visit.carried);
    }
    return WalkEnd::Done;
}

// Walks every path of the tree under `root` while that takes at most PlainWalkVisits nodes, and
// otherwise walks it again, from visitor.Restart(), entering every inner node once. Returns how
// the walk that counts ended: Done or Stopped.
template <typename Visitor>
WalkEnd WalkTreeOnce(Expression* root, Visitor& visitor) {
    const WalkEnd end = WalkTree(root, visitor, nullptr, PlainWalkVisits);
    if (end != WalkEnd::TooLong)
        return end;
    visitor.Restart();
    NodeMap<bool> walked;
    return WalkTree(root, visitor, &walked, 0);
}

// The walk behind CopyTreeOnce.
template <typename Check, typename Make>
struct TreeCopier {
    static const bool kLeaves = true;
    Check& check;
    Make& make;
    NodeMap<Expression::Ref> copies;  // the copy of every node walked so far

    WalkStep Enter(Expression* node, ExpressionKind kind) {
        if (copies.Find(node))
            return WalkStep::Skip;
        check(node, kind);
        return WalkStep::Descend;
    }
    void Leave(Expression* node, ExpressionKind kind, Expression* children[2], nint count) {
        Expression::Ref copied[2];
        for (nint i = 0; i < count; i++)
            copied[i] = *copies.Find(children[i]);
        copies.Insert(node, make(node, kind, copied));
    }
};

// A copy of the tree under `root` made node by node: `check(node, kind)` sees each node before
// its children (and may throw), `make(node, kind, copies)` makes its copy over the copies of its
// children, in ChildrenOf's order. A node shared by several parents is copied once, and its copy
// is shared in the same way.
template <typename Check, typename Make>
Expression::Ref CopyTreeOnce(Expression* root, Check check, Make make) {
    TreeCopier<Check, Make> copier{check, make, {}};
    WalkTree(root, copier, nullptr, 0);
    return *copier.copies.Find(root);
}

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXTREEWALK_H
