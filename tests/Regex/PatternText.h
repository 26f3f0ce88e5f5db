// Pattern texts and parsed trees shared by the expression tests: long literals and wide
// alternations that make trees as deep as the pattern is long, and repeated pieces for nesting
// at and past the parser's limits.
//
//   Expression::Ref deep = regex_test::Merged(regex_test::LongLiteral(100000));
#ifndef NUBO_TESTS_REGEX_PATTERNTEXT_H
#define NUBO_TESTS_REGEX_PATTERNTEXT_H

#include <string>

#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"

namespace nubo {
namespace regex_test {

// The resolved tree of a pattern.
inline regex_internal::Expression::Ref Merged(const std::wstring& code) {
    return regex_internal::ParseRegexExpression(code)->Merge();
}

// `length` letters a to z, over and over: a left-nested chain of sequences.
inline std::wstring LongLiteral(nint length) {
    std::wstring code;
    for (nint i = 0; i < length; ++i)
        code += static_cast<wchar_t>(L'a' + i % 26);
    return code;
}

// w0|w1|...: `words` alternatives in one left-nested chain of alternations.
inline std::wstring WordAlternation(nint words) {
    std::wstring code;
    for (nint i = 0; i < words; ++i) {
        if (i > 0)
            code += L'|';
        code += L"w" + std::to_wstring(i);
    }
    return code;
}

// `piece` written `times` times.
inline std::wstring Repeat(const std::wstring& piece, nint times) {
    std::wstring text;
    for (nint i = 0; i < times; ++i)
        text += piece;
    return text;
}

}  // namespace regex_test
}  // namespace nubo

#endif  // NUBO_TESTS_REGEX_PATTERNTEXT_H
