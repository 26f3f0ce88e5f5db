// The token rules nubo-lex compiles into a regex::RegexLexer: reading a rules file, the built-in
// rules for C-like source, and compiling a rule list with errors that name the faulty rule.
//
// A rules file has one rule a line, `name<TAB>pattern`, in priority order: when two rules match
// the same longest text, the earlier one wins. Blank lines and lines whose first non-blank
// character is `#` are skipped; a carriage return before the line feed is ignored. A name is a
// letter or `_` followed by letters, digits or `_`, so that it can serve as a CSS class; several
// rules may share a name (a line comment and a block comment are both `comment`). The pattern is
// everything after the first tab.
//
//   keyword	if|else|while
//   name	\l\w*
//   space	\s+
//
// The lexer runs one table-driven matcher, so its patterns may not use anchors, back-references
// or look-ahead; captures are allowed and ignored.
#ifndef NUBO_TOOLS_LEXERRULES_H
#define NUBO_TOOLS_LEXERRULES_H

#include <memory>
#include <string>
#include <vector>

#include "nubo/Regex/Regex.h"

namespace nubo_tools {

struct LexerRule {
    std::string name;      // the rule's name, printed for its tokens
    std::wstring pattern;  // the rule's pattern
    std::string source;    // where the rule was written ("rules.txt:4"), for messages
};

// The built-in rules for C-like source, as the text of a rules file.
const char* BuiltInCRules();

// Reads the rules of a rules file's text; on a malformed line reports it (naming `source` and
// the line number) and returns false.
bool ParseRules(const std::string& text, const std::string& source, std::vector<LexerRule>& rules);

// Compiles the rules into one lexer; on a pattern error reports the rule, the library's message
// and the pattern, and returns null.
std::unique_ptr<nubo::regex::RegexLexer> CompileRules(const std::vector<LexerRule>& rules);

}  // namespace nubo_tools

#endif  // NUBO_TOOLS_LEXERRULES_H
