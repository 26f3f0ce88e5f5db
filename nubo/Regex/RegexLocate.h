// Library-internal help for Regex: a table-driven matcher that tells where a match of a pattern
// that only the backtracking matcher can run may begin.
//
// A pattern `X(=B)Y` whose part X before the first look-ahead and whose look-ahead body B have
// no extensions matches at a position only when the text there begins with a text of X
// followed by a text of B (the look-ahead must match where X ends). The locator is the
// table-driven matcher of the sequence X B: where it finds no match, the backtracking matcher
// cannot match either, so a scan tries only the positions the locator finds.
//
//   PureInterpretor* locator = BuildLookAheadLocator(expression, subsets);  // may be null
//
// Not part of the library's public interface: nothing here is exported.
#ifndef NUBO_REGEX_REGEXLOCATE_H
#define NUBO_REGEX_REGEXLOCATE_H

#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexPure.h"

namespace nubo {
namespace regex_internal {

// The locator of a normalised expression (`subsets` its normalised ranges), owned by the
// caller, or null when the expression has no such form or X B could match the empty text. Never
// throws: a locator that cannot be built is left out.
PureInterpretor* BuildLookAheadLocator(Expression::Ref expression, CharRange::List& subsets);

// False when BuildLookAheadLocator certainly gives null: no unit of the top-level sequence is a
// look-ahead. Cheap, so that a caller that builds the locator later keeps the tree only when it
// may be needed.
bool MayHaveLookAheadLocator(const Expression::Ref& expression);

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXLOCATE_H
