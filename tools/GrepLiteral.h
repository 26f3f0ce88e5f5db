// The literal every match of a pattern holds, and a fast search for it in the raw bytes of a
// file, so that nubo-grep decodes and matches only the lines that hold it.
//
// The literal is worked out from the expression tree, bottom up: a node that matches exactly one
// text is exact; a sequence joins what its left part must end with to what its right part must
// begin with; a loop taken at least once requires what its body requires; an alternative, an
// optional part and a back-reference require nothing. Anchors and look-ahead consume nothing,
// so they are exact with the empty text. Only ASCII characters other than NUL and the line feed
// go into the literal: an ASCII byte of a UTF-8 file always decodes to itself, so the bytes of
// the literal are in a line exactly when its characters are in the decoded line. A set of an
// ASCII letter in both cases (what -i makes of a letter) is one position that matches either.
//
// The search compares sixteen bytes at a time against the literal's first and last byte (SSE2)
// and checks the whole literal only where both agree.
#ifndef NUBO_TOOLS_GREPLITERAL_H
#define NUBO_TOOLS_GREPLITERAL_H

#include <cstddef>
#include <string>

#include "nubo/Regex/RegexExpression.h"

namespace nubo_tools {

class GrepLiteral {
public:
    // The best literal every match of `tree` holds; empty when there is none.
    static GrepLiteral Required(nubo::regex_internal::Expression::Ref tree);

    bool Empty() const { return bytes.empty(); }
    std::size_t Size() const { return bytes.size(); }
    // The first position in [from, to) at which the literal starts and ends before `to`;
    // `to` when there is none.
    std::size_t Find(const char* text, std::size_t from, std::size_t to) const;

    // Byte i of the literal matches a text byte b when (b | masks[i]) == bytes[i]: masks[i] is
    // 0x20 for a letter of either case (bytes[i] is then its lower case), 0 otherwise.
    std::string bytes;
    std::string masks;

private:
    bool Matches(const char* at) const;
};

}  // namespace nubo_tools

#endif  // NUBO_TOOLS_GREPLITERAL_H
