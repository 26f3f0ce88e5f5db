// The three outputs of nubo-lex: token lines as TSV or JSON, and an HTML page that colours the
// source.
//
// TSV and JSON read the whole text as a token stream (RegexLexer::Parse). Each token gives its
// row and column (1-based, counted in characters; only a line feed starts a row), its length,
// its token number (-1 for unrecognised text), the rule's name (`?` for unrecognised text, with
// `!` appended for an incomplete token: text that ends, or breaks off, before the rule's pattern
// is complete) and its text:
//
//   3	5	6	0	keyword	return
//   {"file":"a.c","row":3,"column":5,"length":6,"token":0,"rule":"keyword","complete":true,...}
//
// HTML runs the lexer's colorizer over the text line by line, each line with its line feed,
// carrying the colorizer's state from one line to the next the way an editor does, so that a
// comment or string that spans lines keeps its colour. Each piece becomes a span whose CSS class
// is its rule's name; unrecognised text gets the class `nubo-unrecognised`. The page needs
// nothing beside itself: the style sheet is inline and all non-ASCII text is written as
// character references.
//
// Every write is checked: when the output takes no more (a full disk, a closed pipe) the writers
// throw OutputError at once, so the tool can stop there instead of tokenizing the rest in vain.
#ifndef NUBO_TOOLS_LEXEROUTPUT_H
#define NUBO_TOOLS_LEXEROUTPUT_H

#include <cstdio>
#include <string>
#include <vector>

#include "nubo/Regex/Regex.h"

namespace nubo_tools {

enum class LexFormat { Tsv, Json, Html };

// A write to the output failed; `error` is its errno.
struct OutputError {
    int error;
};

// Writes `text` to `out`, and flushes `out`; both throw OutputError when the write fails.
void WriteText(std::FILE* out, const std::string& text);
void FlushOutput(std::FILE* out);

// What every output needs: the lexer and the name of each of its rules, by token number.
struct LexerView {
    const nubo::regex::RegexLexer& lexer;
    const std::vector<std::string>& names;
};

// Prints one line per token of `text`. The file name leads each TSV line only when
// `withFileName` is set; JSON always names the file.
void WriteTokens(std::FILE* out, const LexerView& view, LexFormat format, const std::string& file,
                 bool withFileName, const std::wstring& text);

// The HTML page: the head with the style sheet for the rule names and a legend, one coloured
// section per file, the end.
void WriteHtmlHead(std::FILE* out, const LexerView& view, const std::string& title);
void WriteHtmlFile(std::FILE* out, const LexerView& view, const std::string& file,
                   const std::wstring& text);
void WriteHtmlEnd(std::FILE* out);

}  // namespace nubo_tools

#endif  // NUBO_TOOLS_LEXEROUTPUT_H
