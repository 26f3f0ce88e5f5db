// The pattern language and its recursive-descent parser, and the helpers that convert between
// literal text and patterns.
//
// The language, loosest binding first:
//   pattern     := definition* expression              nothing may follow
//   definition  := "(<#" name ">" expression ")"
//   expression  := alternative ("|" alternative)*      a|b|c is Alt(Alt(a, b), c)
//   alternative := unit unit*                          abc is Seq(Seq(a, b), c)
//   unit        := (charset | function) loop*          each suffix wraps all before it
//   loop        := ("+" | "?" | "*" | "{m}" | "{m,}" | "{m,n}") "?"?   a trailing ? is lazy
//   charset     := "^" | "$" | escape | "[" set "]" | any character but ()+*?{}|
//   function    := "(=" e ")" | "(!" e ")" | "(<&" name ">)" | "(<$" name ">)"
//                | "(<$" name ";" number ">)" | "(<$" number ">)" | "(<" name ">" e ")"
//                | "(?" e ")" | "(" e ")"
// Both \ and / escape, everywhere. A bare . is a full stop; \. is any character from 1 to
// 65535. \d \l \w \s \n \r \t are the usual classes; every special character escapes to itself.
//
//   RegexExpression::Ref regex = ParseRegexExpression(L"(<#d>\\d)(<&d>)+");
//   // regex->definitions holds d; regex->expressions is a loop around a UsingExpression.
//
// Errors end the whole parse by throwing a pointer to a constant message. Most messages are
// narrow (const char*); "Regular expression syntax error: \">\" expected." after a definition's
// name and "Regular expression syntax error: Found unnecessary tokens." are wide
// (const wchar_t*), so callers catch both kinds.
//
// Limits. A bracket form that encloses an expression (a definition included) must not be empty,
// so "()" or "(?)" is an error ("... Expression expected."). Loop bounds and back-reference numbers
// must fit in 32 bits. Brackets nest at most MaxExpressionNesting deep, and no path through the
// tree crosses more than that many brackets and loop suffixes together (so `a` followed by 2,000
// `*` is rejected too); beyond it the parser throws "Regular expression syntax error: Expression
// nested too deeply.". Long sequences and alternations are not limited: they are built without
// recursion.
#ifndef NUBO_REGEX_REGEXPARSER_H
#define NUBO_REGEX_REGEXPARSER_H

#include <string>

#include "nubo/Basic/Basic.h"
#include "nubo/Regex/RegexExpression.h"

namespace nubo {
namespace regex_internal {

// The most brackets and loop suffixes that may enclose any one node of a pattern.
const nint MaxExpressionNesting = 1000;

// Parses a whole pattern: its definitions and its main expression.
NUBO_API RegexExpression::Ref ParseRegexExpression(const std::wstring& code);

// Each of the following reads from `input`, a pointer into a null-terminated text, and advances
// it past what it consumed. An empty result means that no such construct starts at `input`.
NUBO_API Expression::Ref ParseExpression(const wchar_t*& input);  // the same as ParseAlt
NUBO_API Expression::Ref ParseAlt(const wchar_t*& input);         // alternatives split by |
NUBO_API Expression::Ref ParseJoin(const wchar_t*& input);        // a run of units
NUBO_API Expression::Ref ParseUint(const wchar_t*& input);        // one unit with its loops
NUBO_API Ptr<LoopExpression> ParseLoop(const wchar_t*& input);    // one loop suffix, body empty
NUBO_API Expression::Ref ParseCharset(const wchar_t*& input);     // a character form
NUBO_API Expression::Ref ParseFunction(const wchar_t*& input);    // a bracket form

// If the current character is `c`, consumes it and returns true. The terminating null is never
// consumed: at the end of the input IsChar(input, 0) is true and leaves `input` where it is.
NUBO_API bool IsChar(const wchar_t*& input, wchar_t c);
// If the current character occurs in the null-terminated `chars`, stores it in `c`, consumes it
// and returns true. The end of the input counts as a member of every set (with `c` set to 0),
// but the terminating null is not consumed.
NUBO_API bool IsChars(const wchar_t*& input, const wchar_t* chars, wchar_t& c);
NUBO_API bool IsChars(const wchar_t*& input, const wchar_t* chars);
// If the input starts with the whole of `str`, consumes it and returns true.
NUBO_API bool IsStr(const wchar_t*& input, const wchar_t* str);
// Reads decimal digits into `number` (set to 0 first); true when at least one digit was read.
// A run of digits whose value does not fit in 32 bits is not a number: false, nothing consumed.
NUBO_API bool IsPositiveInteger(const wchar_t*& input, nint& number);
// Reads an identifier ([A-Za-z_][A-Za-z0-9_]*) into `name`; consumes nothing when none starts.
NUBO_API bool IsName(const wchar_t*& input, std::wstring& name);

// Literal text and patterns. The special characters are those that escape to themselves:
// ! $ ( ) * + / < = > ? [ \ ] ^ { | }   (the full stop and the hyphen are not special).
//
//   EscapeTextForRegex(L"(1/2)")            == L"\\(1\\/2\\)"
//   UnescapeTextForRegex(L"\\(1\\/2\\)")    == L"(1/2)"
//   NormalizeEscapedTextForRegex(L"/(")     == L"\\("
//   IsRegexEscapedListeralString(L"a\\*b")  == true

// A pattern that matches `literalString` exactly: special characters get a backslash, tab, line
// feed and carriage return become \t, \n and \r.
NUBO_API std::wstring EscapeTextForRegex(const std::wstring& literalString);
// Replaces every escape by the character it stands for (\r \t \n by their control characters,
// anything else by itself); an escape character at the very end stays.
NUBO_API std::wstring UnescapeTextForRegex(const std::wstring& escapedText);
// Writes every escape with a backslash (so /( becomes \( ).
NUBO_API std::wstring NormalizeEscapedTextForRegex(const std::wstring& escapedText);
// True when no special character stands outside an escape.
NUBO_API bool IsRegexEscapedListeralString(const std::wstring& regex);

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXPARSER_H
