// Rewriting the character sets of a syntax tree, and the case-insensitive form of a pattern.
//
// MapCharSets copies a tree and hands every character set of the copy to a function that may
// change its ranges; the rest of the tree is copied as it stands. FoldCase is the rewrite that
// makes a pattern match regardless of case: every set gains the case partners of its members.
//
//   RegexExpression::Ref parsed = ParseRegexExpression(L"Hello [a-c]");
//   Regex regex(FoldCase(parsed->Merge()));
//   regex.Test(L"hELLO B");  // true
//
// Which characters fold. For every character c from U+0000 to U+1FFFF (the planes that hold
// every cased letter of Unicode), towlower(c) and towupper(c) under LC_CTYPE of the current
// locale are c's partners, and the relation is taken both ways and closed: a set that holds c
// gains towlower(c) and towupper(c), a set that holds towlower(c) or towupper(c) gains c, and
// so on until nothing more is added. So `k`, `K` and the KELVIN SIGN U+212A (whose lower case
// is `k`) all match one another, and `[^a]` matches neither `a` nor `A`. Case mappings to more
// than one character (the upper case of U+00DF is "SS") are not used: such a character folds
// only with its one-character partners. In the C locale only A-Z and a-z fold. Characters
// above U+1FFFF are left alone.
//
// What does not fold: back-references (<$name>) still match the captured text exactly as it
// was written, and the any-character set \. is already closed under case.
//
// Both walk the tree with an explicit stack, so trees as deep as long patterns make are fine,
// and a node shared by several parents is copied once and its copy shared alike. The tree
// given is never changed. A null child (a tree built by hand with a node missing) stays null.
#ifndef NUBO_REGEX_REGEXCASEFOLD_H
#define NUBO_REGEX_REGEXCASEFOLD_H

#include <functional>

#include "nubo/Regex/RegexExpression.h"

namespace nubo {
namespace regex_internal {

// A copy of `expression` in which `rewrite` has seen, and may have changed, every character
// set. The sets it is given are fresh copies that nothing else refers to; it must leave their
// ranges pairwise disjoint.
NUBO_API Expression::Ref MapCharSets(Expression::Ref expression,
                                     const std::function<void(CharSetExpression&)>& rewrite);

// A copy of `expression` that matches what it matches in any case (see above).
NUBO_API Expression::Ref FoldCase(Expression::Ref expression);

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXCASEFOLD_H
