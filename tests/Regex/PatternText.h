// Pattern texts and parsed trees shared by the expression tests: long literals and wide
// alternations that make trees as deep as the pattern is long, repeated pieces for nesting at
// and past the parser's limits, the pattern list of a lexer, and wide text shown in messages.
//
//   Expression::Ref deep = regex_test::Merged(regex_test::LongLiteral(100000));
#ifndef NUBO_TESTS_REGEX_PATTERNTEXT_H
#define NUBO_TESTS_REGEX_PATTERNTEXT_H

#include <initializer_list>
#include <string>

#include "nubo/Collections/List.h"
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

// The token patterns of a lexer, in the order given.
inline collections::List<std::wstring> Patterns(std::initializer_list<const wchar_t*> patterns) {
    collections::List<std::wstring> list;
    for (const wchar_t* p : patterns)
        list.add(p);
    return list;
}

// A wide text cut to one byte a character, for the messages of failed checks.
inline std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

}  // namespace regex_test
}  // namespace nubo

#endif  // NUBO_TESTS_REGEX_PATTERNTEXT_H
