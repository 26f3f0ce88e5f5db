// nubo-grep's patterns compiled for searching: the -e/-f patterns joined into one alternation,
// -F, -i, -w and -x applied to the tree, and the two ways the tool matches.
//
// A block is many lines decoded into one wide text, each line followed by a line feed and the
// whole preceded by one; NUL bytes become U+D800, which no decoded text holds. Every character
// set of the pattern leaves out the line feed and U+D800, so on the table-driven matcher no
// match can reach across a line or a NUL: scanning the block with it gives, line by line, what
// matching each line on its own gives, at a fraction of the cost of one call per line. -x and
// -w add a set of their own at each end of the block form, which reads the line feed (or, for
// -w, any character that is not a letter, digit or _) around the match; a match there holds
// one such character at each end.
//
// Patterns that need the backtracking matcher (anchors, look-ahead, back-references, lazy
// loops, --rich) run line by line on the line form, where -x is ^(...)$ and -w is
// (^|[^\w])(...)(![\w]) with the middle captured under kWordCapture.
#ifndef NUBO_TOOLS_GREPPATTERN_H
#define NUBO_TOOLS_GREPPATTERN_H

#include <memory>
#include <string>

#include "GrepLiteral.h"
#include "GrepOptions.h"
#include "nubo/Regex/Regex.h"

namespace nubo_tools {

// What a NUL byte is in a block's wide text.
const wchar_t kBlockNul = 0xD800;
// The capture that holds the word of a -w match on the line form; never printed.
extern const wchar_t* const kWordCapture;
// What an empty pattern (as -e '' or an empty line of a -f file) is refused with.
extern const char* const kEmptyPatternMessage;

// A Regex whose table-driven matcher the block scan drives directly.
class GrepRegex : public nubo::regex::Regex {
public:
    using Regex::Regex;
    nubo::regex_internal::PureInterpretor* Pure() const { return pure; }
};

struct GrepPattern {
    std::shared_ptr<GrepRegex> block;  // the block form; null when the lines go one by one
    std::shared_ptr<GrepRegex> line;   // the line form; null when the block form does it all
    bool blockHasEnds = false;         // -w or -x: a block match holds one character at each end
    bool blockGivesMatches = false;    // the block form's matches are the ones to print
    bool matchesNothing = false;       // no pattern at all (an empty -f file)
    GrepLiteral literal;               // what every match holds; empty when nothing is known
};

// Compiles the patterns of `options`; reports errors (and warnings) and returns false on error.
bool CompileGrepPattern(const GrepOptions& options, GrepPattern& pattern);

}  // namespace nubo_tools

#endif  // NUBO_TOOLS_GREPPATTERN_H
