// The expression builder: syntax trees written as C++ expressions instead of pattern text.
//
// A RegexNode holds one node of the syntax tree (nubo/Regex/RegexExpression.h). Factory functions
// make the leaves (a character range, the common classes, anchors, captures, back-references,
// references to named definitions); operators and methods combine nodes into sequences (a + b),
// alternations (a | b), repetitions (a.Some()), look-aheads (+a, -a), unions of character sets
// (a % b) and complements (!a). Every operation returns a new node and leaves its operands as
// they are: the operands' trees are shared under the new node, never copied, so one sub-tree may
// appear in several places of the result. Character-set operations copy the range lists instead.
//
//   using namespace nubo::regex;
//   RegexNode number = rCapture(L"digits", r_d().Some()) + (rC(L'.', 0) + r_d().Some()).Opt();
//   Regex regex(number.expression);          // compile the tree (nubo/Regex/Regex.h)
//
// Repetitions made here always prefer the longer match; loop bounds are stored as given.
// Misuse of the set operators is a precondition failure: `%` asserts "left&&right" and `!`
// asserts "source" when an operand is not a character set. A union of two sets that overlap
// throws a narrow message (GBK bytes) as pattern errors do.
#ifndef NUBO_REGEX_REGEXWRITER_H
#define NUBO_REGEX_REGEXWRITER_H

#include <string>

#include "nubo/Basic/Basic.h"
#include "nubo/Basic/Pointer.h"
#include "nubo/Regex/RegexExpression.h"

namespace nubo {
namespace regex {

// One node of a tree under construction; copies share the same tree node.
class NUBO_API RegexNode : public Object {
public:
    regex_internal::Expression::Ref expression;  // the tree this node stands for

    RegexNode(regex_internal::Expression::Ref _expression);  // a node for an existing tree
    RegexNode(const RegexNode&) = default;                   // shares the tree node
    RegexNode(RegexNode&&) = default;                        // takes the tree node over
    RegexNode& operator=(const RegexNode&) = default;        // shares the tree node
    RegexNode& operator=(RegexNode&&) = default;             // takes the tree node over
    ~RegexNode() override;

    // `min` to `max` repetitions (-1: no upper bound), preferring the longer match.
    RegexNode Loop(nint min, nint max) const;
    RegexNode Some() const;             // one or more
    RegexNode Any() const;              // zero or more
    RegexNode Opt() const;              // zero or one
    RegexNode AtLeast(nint min) const;  // `min` or more

    RegexNode operator+(const RegexNode& node) const;  // this node, then `node`
    RegexNode operator|(const RegexNode& node) const;  // this node or `node`
    RegexNode operator%(const RegexNode& node) const;  // union of two character sets
    RegexNode operator+() const;                       // positive look-ahead
    RegexNode operator-() const;                       // negative look-ahead
    RegexNode operator!() const;                       // complement of a character set
};

// The characters `a` to `b` (the single character `a` when `b` is 0); reversed ends are swapped.
NUBO_API RegexNode rC(wchar_t a, wchar_t b = 0);
NUBO_API RegexNode r_d();       // digits 0-9
NUBO_API RegexNode r_l();       // letters and underscore
NUBO_API RegexNode r_w();       // letters, digits and underscore
NUBO_API RegexNode rAnyChar();  // every character from U+0001 to U+FFFF
// Captures what `node` matches under `name`; an empty name makes an unnamed capture.
NUBO_API RegexNode rCapture(const std::wstring& name, const RegexNode& node);
// A reference to a named definition; only pattern text can define names, so a tree that holds
// one cannot be compiled on its own.
NUBO_API RegexNode rUsing(const std::wstring& name);
// Matches again the text captured under `name`: the `index`-th capture of that name, or any
// of them when `index` is -1.
NUBO_API RegexNode rMatch(const std::wstring& name, nint index = -1);
NUBO_API RegexNode rMatch(nint index);  // the same for unnamed captures
NUBO_API RegexNode rBegin();            // start of the text
NUBO_API RegexNode rEnd();              // end of the text

}  // namespace regex
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXWRITER_H
