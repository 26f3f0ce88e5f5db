// Library-internal: what a compiled expression asks of resolution besides RegexExpression::Merge.
//
//   Expression::Ref main = ResolvedMainExpression(ParseRegexExpression(code), code);
//   Expression::Ref copy = CopyUnresolvedTree(builderTree.Obj());  // the caller's nodes untouched
//
// Not part of the library's public interface: nothing here is exported.
#ifndef NUBO_REGEX_REGEXRESOLUTION_H
#define NUBO_REGEX_REGEXRESOLUTION_H

#include <string>

#include "nubo/Regex/RegexExpression.h"

namespace nubo {
namespace regex_internal {

// The resolved main expression of the pattern `code` as parsed into `regex`: Merge(), or the
// parsed tree itself when there is nothing to resolve, since no one else holds it.
Expression::Ref ResolvedMainExpression(const RegexExpression::Ref& regex, const std::wstring& code);

// A copy of a tree that did not come from the parser (built with RegexWriter.h, say), so that a
// compile can normalise it in place. Sub-trees shared by several parents stay shared. A missing
// node throws "Regular expression syntax error: Expression expected."; a reference to a named
// definition, which nothing can resolve here, throws the message of a missing definition.
Expression::Ref CopyUnresolvedTree(Expression* root);

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXRESOLUTION_H
