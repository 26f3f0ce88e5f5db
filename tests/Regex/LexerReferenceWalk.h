// The lexer's tokens read the plain way, as the reference the token stream is held against: each
// segment rebuilt from single walker steps from the start state, unrecognised segments merged,
// rows and columns counted one character at a time. It walks every segment to its dead end
// anew, so it costs the square of the text for lexers whose walks run far past their tokens;
// keep its texts short. Shared by the reading tests and the lexer's fuzz target.
//
//   std::vector<regex_test::LexerToken> expected = regex_test::ReadByWalking(lexer, text, 7);
#ifndef NUBO_TESTS_REGEX_LEXERREFERENCEWALK_H
#define NUBO_TESTS_REGEX_LEXERREFERENCEWALK_H

#include <cwchar>
#include <ostream>
#include <string>
#include <vector>

#include "nubo/Collections/List.h"
#include "nubo/Regex/Regex.h"

namespace nubo {
namespace regex_test {

// Every field of a token that the stream fills, `reading` as an offset into the text.
struct LexerToken {
    nint start, length, token, offset, codeIndex;
    bool complete;
    nint rowStart, columnStart, rowEnd, columnEnd;
    bool operator==(const LexerToken& t) const {
        return start == t.start && length == t.length && token == t.token && offset == t.offset &&
               codeIndex == t.codeIndex && complete == t.complete && rowStart == t.rowStart &&
               columnStart == t.columnStart && rowEnd == t.rowEnd && columnEnd == t.columnEnd;
    }
    bool operator!=(const LexerToken& t) const { return !(*this == t); }
};

inline std::ostream& operator<<(std::ostream& out, const LexerToken& t) {
    return out << "(" << t.start << ", " << t.length << ", " << t.token << ", @" << t.offset
               << ", #" << t.codeIndex << ", " << (t.complete ? "complete" : "incomplete") << ", "
               << t.rowStart << ":" << t.columnStart << " - " << t.rowEnd << ":" << t.columnEnd
               << ")";
}

inline LexerToken TokenOf(const regex::RegexToken& t, const wchar_t* text) {
    return {t.start,     t.length,        t.token,    static_cast<nint>(t.reading - text),
            t.codeIndex, t.completeToken, t.rowStart, t.columnStart,
            t.rowEnd,    t.columnEnd};
}

// The tokens of a list, with `reading` as an offset from `text`.
inline std::vector<LexerToken> TokensOf(const collections::List<regex::RegexToken>& list,
                                        const wchar_t* text) {
    std::vector<LexerToken> tokens;
    for (nint i = 0; i < list.size(); i++)
        tokens.push_back(TokenOf(list[i], text));
    return tokens;
}

// The segment at `position`, one walker step per character: the longest prefix ending in a
// final state; else everything walked, labelled with the token it heads for (incomplete); else
// one unrecognised character. `end` is the text's first NUL.
inline LexerToken SegmentByWalking(const regex::RegexLexerWalker& walker, const std::wstring& text,
                                   nint position, nint end) {
    nint state = walker.GetStartState(), walked = 0, best = 0, bestToken = -1;
    for (nint i = position; i < end; i++) {
        nint next = state, token;
        bool finalState, stop;
        walker.Walk(text[i], next, token, finalState, stop);
        if (stop || next == -1)
            break;
        state = next;
        walked++;
        if (token != -1) {
            best = walked;
            bestToken = token;
        }
    }
    LexerToken segment = {};
    segment.start = segment.offset = position;
    segment.complete = true;
    if (best > 0) {
        segment.length = best;
        segment.token = bestToken;
        return segment;
    }
    nint related = walked > 0 ? walker.GetRelatedToken(state) : -1;
    segment.length = related != -1 ? walked : 1;
    segment.token = related;
    segment.complete = related == -1;
    return segment;
}

// The whole token stream of `text` read the plain way.
inline std::vector<LexerToken> ReadByWalking(const regex::RegexLexer& lexer,
                                             const std::wstring& text, nint codeIndex) {
    regex::RegexLexerWalker walker = lexer.Walk();
    const nint end = static_cast<nint>(wcslen(text.c_str()));
    std::vector<LexerToken> tokens;
    for (nint position = 0; position < end;) {
        LexerToken segment = SegmentByWalking(walker, text, position, end);
        if (segment.token == -1 && !tokens.empty() && tokens.back().token == -1)
            tokens.back().length += segment.length;
        else
            tokens.push_back(segment);
        position += segment.length;
    }
    nint row = 0, column = 0;
    for (LexerToken& t : tokens) {
        t.codeIndex = codeIndex;
        t.rowStart = t.rowEnd = row;
        t.columnStart = t.columnEnd = column;
        for (nint k = 0; k < t.length; k++) {
            t.rowEnd = row;
            t.columnEnd = column;
            if (text[t.start + k] == L'\n') {
                row++;
                column = 0;
            } else {
                column++;
            }
        }
    }
    return tokens;
}

}  // namespace regex_test
}  // namespace nubo

#endif  // NUBO_TESTS_REGEX_LEXERREFERENCEWALK_H
