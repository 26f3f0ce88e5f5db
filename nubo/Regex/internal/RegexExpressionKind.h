// Library-internal help for the passes that walk expression trees without recursion.
//
// Patterns as long as a whole text turn into trees as deep as they are long: `abc...` is a
// left-nested chain of SequenceExpression nodes, `a|b|...` one of AlternateExpression nodes, and
// loop suffixes nest without bound. The structural analyses, resolution and character-set
// normalisation therefore walk the tree with an explicit stack of their own instead of one native
// call per node. To pick the rule for a node they ask KindOf, which tells the node's class by the
// tag its constructor wrote (or, for a node without one, a single dispatch through Apply), and
// ChildrenOf, which lists the children in visiting order.
//
//   Expression* children[2];
//   nint count = ChildrenOf(node, KindOf(node), children);   // left before right
//
// Not part of the library's public interface: nothing here is exported.
#ifndef NUBO_REGEX_REGEXEXPRESSIONKIND_H
#define NUBO_REGEX_REGEXEXPRESSIONKIND_H

#include <cstdint>
#include <utility>
#include <vector>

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
NUBO_API ExpressionKind KindOf(Expression* expression);

// Stores the children of `expression` (of class `kind`) in `children`, the left child of a
// sequence or alternation first, and returns how many there are (0, 1 or 2).
NUBO_API nint ChildrenOf(Expression* expression, ExpressionKind kind, Expression* children[2]);

// A new node of class `kind` with the fields of `node` (its ranges copied as they stand) over
// `children`, the copies of its children in ChildrenOf's order. A reference has no copy of its
// own: an empty Ref.
Expression::Ref CopyNode(Expression* node, ExpressionKind kind, const Expression::Ref* children);

// A walk over a tree whose nodes have one parent each meets every node once and needs no record
// of the nodes it has met, but after resolution (or in a tree built by hand) a node may have many
// parents, and a graph of shared nodes can have exponentially many paths. The walks therefore go
// without a record for up to this many visits, and start again with one (NodeMap) beyond that.
const nint PlainWalkVisits = 1 << 16;

// A map from nodes to values for the walks that meet shared nodes: open addressing in one array,
// so that a walk over a tree of n nodes allocates a few times instead of n times. Find gives the
// stored value or null; Insert adds a key that is not there yet and returns its value.
template <typename Value>
class NodeMap {
public:
    Value* Find(Expression* node) {
        if (slots.empty())
            return nullptr;
        size_t mask = slots.size() - 1;
        for (size_t position = Hash(node) & mask; slots[position].first;
             position = (position + 1) & mask) {
            if (slots[position].first == node)
                return &slots[position].second;
        }
        return nullptr;
    }

    Value& Insert(Expression* node, Value value) {
        if ((used + 1) * 2 > slots.size())
            Grow();
        used++;
        return Place(node, std::move(value));
    }

private:
    std::vector<std::pair<Expression*, Value>> slots;  // a null key marks an empty slot
    size_t used = 0;

    static size_t Hash(Expression* node) {
        uint64_t h = reinterpret_cast<uintptr_t>(node);
        h *= 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 32));
    }

    Value& Place(Expression* node, Value value) {
        size_t mask = slots.size() - 1;
        size_t position = Hash(node) & mask;
        while (slots[position].first)
            position = (position + 1) & mask;
        slots[position].first = node;
        slots[position].second = std::move(value);
        return slots[position].second;
    }

    void Grow() {
        std::vector<std::pair<Expression*, Value>> old(slots.empty() ? 32 : slots.size() * 2);
        old.swap(slots);
        for (auto& slot : old) {
            if (slot.first)
                Place(slot.first, std::move(slot.second));
        }
    }
};

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXEXPRESSIONKIND_H
