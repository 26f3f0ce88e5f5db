// Library-internal: the text of every message the pattern compiler and the compiled expressions
// throw, each defined once. Compile errors are thrown as these pointers (narrow, or wide where the
// pattern language says so); a caller may compare the pointer or the text.
//
// Not part of the library's public interface: nothing here is exported. The messages a matching
// call throws are public (Regex.h) and defined with these texts.
#ifndef NUBO_REGEX_REGEXMESSAGES_H
#define NUBO_REGEX_REGEXMESSAGES_H

namespace nubo {
namespace regex_internal {
namespace messages {

// The parser.
inline const char* const IllegalCharSet =
    "Regular expression syntax error: Illegal character set definition.";
inline const char* const IllegalLoop = "Regular expression syntax error: Illegal loop expression.";
inline const char* const CloseExpected = "Regular expression syntax error: \")\" expected.";
inline const char* const AngleExpected = "Regular expression syntax error: \">\" expected.";
inline const wchar_t* const DefinitionAngleExpected =
    L"Regular expression syntax error: \">\" expected.";
inline const char* const IdentifierExpected =
    "Regular expression syntax error: Identifier expected.";
inline const char* const NumberExpected = "Regular expression syntax error: Number expected.";
inline const char* const ExpressionExpected =
    "Regular expression syntax error: Expression expected.";
inline const char* const DuplicatedName =
    "Regular expression syntax error: Found duplicated sub expression name";
inline const wchar_t* const UnnecessaryTokens =
    L"Regular expression syntax error: Found unnecessary tokens.";
inline const char* const NestedTooDeeply =
    "Regular expression syntax error: Expression nested too deeply.";

// Resolution of named definitions.
inline const char* const ReferenceLoop = "Regular expression syntax error: Found reference loops .";
inline const char* const MissingReference =
    "Regular expression syntax error: Cannot find sub expression reference.";

// A matching call of a compiled expression.
inline const char* const StepLimitExceeded = "Backtracking step limit exceeded.";
inline const char* const MemoryLimitExceeded = "Backtracking memory limit exceeded.";
inline const char* const OutOfMemory = "Out of memory while matching.";

}  // namespace messages
}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXMESSAGES_H
