// Library-internal help for Regex: table-driven machinery that tells where a match of a pattern
// that only the backtracking matcher can run may begin, so that a scan tries few positions.
//
// Look-ahead locator.
// A pattern `X(=B)Y` whose part X before the first look-ahead and whose look-ahead body B have
// no extensions matches at a position only when the text there begins with a text of X
// followed by a text of B (the look-ahead must match where X ends). The locator is the
// table-driven matcher of the sequence X B: where it finds no match, the backtracking matcher
// cannot match either, so a scan tries only the positions the locator finds.
//
//   PureInterpretor* locator = BuildLookAheadLocator(expression, subsets);  // may be null
//
// Anchor plan. A pattern `^X`, `X$` or `^X$` whose body X has no extension but captures can
// match only at the first character of the text (^), respectively only up to its end ($). With
// ^ a scan tries the first character alone. With $ the match at a position p is the rest of the
// text from p, whatever path the backtracking matcher takes, so p is a match exactly when the
// rest belongs to X: the table-driven matcher of X read backwards, run once from the end of the
// text towards its beginning, finds the leftmost such p. Where X has no captures that stretch is
// the match; otherwise the backtracking matcher runs at p alone, for the captures. Where the
// first path and the longest one can differ (`^(a|ab)` on "ab") the backtracking matcher always
// decides.
//
//   std::unique_ptr<AnchorPlan> plan = BuildAnchorPlan(expression, subsets);  // may be null
//
// Not part of the library's public interface: nothing here is exported.
#ifndef NUBO_REGEX_REGEXLOCATE_H
#define NUBO_REGEX_REGEXLOCATE_H

#include <memory>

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

// Where the matches of an anchored pattern can lie (see above).
struct AnchorPlan {
    bool headOnly = false;  // every match begins at the first character of the text
    bool endOnly = false;   // every match ends where the text ends (its first NUL)
    bool decides = false;   // endOnly without captures: the located stretch is the match
    std::unique_ptr<PureInterpretor> reversed;  // X read backwards; null unless endOnly

    // The first position from `input` on, before the end of the text, at which a match may
    // begin, or null. With endOnly, `end` receives the end of the text.
    const wchar_t* Locate(const wchar_t* input, const wchar_t* start, const wchar_t*& end) const;
};

// The plan of a normalised expression (`subsets` its normalised ranges), or null when the
// expression has no such form. Never throws: a plan that cannot be built is left out.
std::unique_ptr<AnchorPlan> BuildAnchorPlan(Expression::Ref expression, CharRange::List& subsets);

// False when BuildAnchorPlan certainly gives null: the top-level sequence neither begins with ^
// nor ends with $.
bool MayHaveAnchorPlan(const Expression::Ref& expression);

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXLOCATE_H
