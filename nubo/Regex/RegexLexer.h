// The lexer: token patterns compiled into one DFA, and texts read as token streams.
//
// A RegexLexer takes an ordered list of token patterns (pure patterns: no anchors,
// back-references or look-ahead; capture groups are ignored, and a lazy loop such as `a+?` reads
// as a greedy one, since a token is always the longest match) and compiles them into one
// table-driven matcher whose final states are labelled with pattern numbers. A token is the
// longest non-empty prefix of the remaining text that some pattern matches; on a tie the
// pattern listed first wins. Characters no pattern can start form runs of token -1, and a
// text that ends or breaks off inside a token gives an incomplete token (completeToken
// false) labelled with the pattern it was heading for. The tokens cover the text in order
// (up to its first NUL), every character in exactly one token.
//
// Cost: compiling is done once, in the constructor. A token stream remembers where walks that
// ran past their token failed (two such walks per character), so it does not walk those
// stretches again: reading it to the end costs time linear in the text, unless more than two
// different walks fail over one stretch. The walker and the colorizer step one
// character at a time and restart after each token without that memory: on rules whose walks
// run far past their tokens (a+b and a, over a long run of a) colouring one buffer can cost the
// square of its length.
//
//   collections::List<std::wstring> patterns = {L"[a-z]+", L"\\d+", L" "};
//   RegexLexer lexer(patterns);
//   RegexTokens tokens = lexer.Parse(L"abc 42", 0);
//   collections::List<RegexToken> list = tokens.ToList();  // (0,3,0) (3,1,2) (4,2,1)
//
// Lifetimes nest: the lexer outlives its token streams, walkers and colorizers; a token
// stream outlives its enumerators and the `reading` addresses of its tokens, which point into
// the stream's own copy of the text. A lexer is immutable from construction on and may be
// shared by threads; token streams, enumerators and colorizers belong to one thread at a time.
//
// Declared in nubo/Regex/RegexLexer.h, which nubo/Regex/Regex.h includes: either header gives
// the whole lexer family.
#ifndef NUBO_REGEX_REGEXLEXER_H
#define NUBO_REGEX_REGEXLEXER_H

#include <string>

#include "nubo/Basic/Basic.h"
#include "nubo/Collections/Interfaces.h"
#include "nubo/Collections/List.h"

namespace nubo {
namespace regex_internal {
class LexerTable;
class PureInterpretor;
}  // namespace regex_internal

namespace regex {

class RegexLexer;

// One token: a stretch of the text and the number of the pattern that matched it.
struct NUBO_API RegexToken {
    nint start;   // offset of the first character from the beginning of the text
    nint length;  // number of characters
    nint token;   // index of the winning pattern; -1 for a run of unrecognised characters
    const wchar_t* reading;  // address of the first character inside the text being read
    nint codeIndex;          // the number the caller passed with the text
    bool completeToken;      // false when the text ended or broke off inside the token
    nint rowStart;           // 0-based row of the first character (only line feed starts a row)
    nint columnStart;        // 0-based column of the first character
    nint rowEnd;             // 0-based row of the last character
    nint columnEnd;          // 0-based column of the last character

    // Same stretch of the same buffer with the same token number (`reading` compared by address).
    bool operator==(const RegexToken& _token) const;
    // The token's text equals the zero-terminated `_token`.
    bool operator==(const wchar_t* _token) const;
};

// The tokens of one text, read on demand. Holds its own copy of the text; must not outlive the
// lexer that made it.
class NUBO_API RegexTokens : public Object, public IEnumerable<RegexToken> {
    friend class RegexLexer;

protected:
    regex_internal::PureInterpretor* pure;        // the lexer's matcher; not owned
    const collections::Array<nint>& stateTokens;  // the lexer's state-to-token table
    std::wstring code;                            // the copy of the text that tokens point into
    nint codeIndex;                               // copied into every token
    const regex_internal::LexerTable* table;      // the lexer's reading table; not owned

    // Made by RegexLexer::Parse only.
    RegexTokens(regex_internal::PureInterpretor* _pure,
                const collections::Array<nint>& _stateTokens, const std::wstring& _code,
                nint _codeIndex, const regex_internal::LexerTable* _table);

public:
    RegexTokens(const RegexTokens& tokens);  // copies the text too
    ~RegexTokens();

    // A new enumerator before the first token; the caller deletes it.
    IEnumerator<RegexToken>* CreateEnumerator() const override;
    // Appends every token for which `discard(token.token)` is false (all of them when `discard`
    // is null). `tokens` is not cleared first.
    void ReadToEnd(collections::List<RegexToken>& tokens, bool (*discard)(nint)) const;
    // Every token, unrecognised runs included.
    collections::List<RegexToken> ToList() const;
};

// Steps the lexer's DFA one character at a time for an editor; the caller keeps the state
// number (-1: not started, or fallen off the DFA).
class NUBO_API RegexLexerWalker : public Object {
    friend class RegexLexer;

protected:
    regex_internal::PureInterpretor* pure;        // the lexer's matcher; not owned
    const collections::Array<nint>& stateTokens;  // the lexer's state-to-token table

    // Made by RegexLexer::Walk only.
    RegexLexerWalker(regex_internal::PureInterpretor* _pure,
                     const collections::Array<nint>& _stateTokens);

public:
    RegexLexerWalker(const RegexLexerWalker& walker);  // a walker over the same lexer
    ~RegexLexerWalker();

    nint GetStartState() const;  // the state before any character
    // The token that `state` is heading for (its related final state's token), or -1.
    nint GetRelatedToken(nint state) const;
    // One step over `input` from `state` (updated). `token` is set when the new state is final;
    // `finalState` is true at a final state or when the walk fell off the DFA;
    // `previousTokenStop` is true when `input` does not continue the token in progress.
    void Walk(wchar_t input, nint& state, nint& token, bool& finalState,
              bool& previousTokenStop) const;
    // The same step; returns the new state.
    nint Walk(wchar_t input, nint state) const;
    // Whether reading `input` from the start state runs into a dead end, so nothing more can be
    // appended to it within one token. An empty input is not closed.
    bool IsClosedToken(const wchar_t* input, nint length) const;
    bool IsClosedToken(const std::wstring& input) const;
};

// Colours a buffer (typically one line) piece by piece, keeping the walk's state between calls
// so that a token spanning several lines continues on the next one.
//
//   RegexLexerColorizer colorizer = lexer.Colorize();
//   colorizer.Colorize(line, length, OnPiece, &view);   // OnPiece(&view, start, length, token)
//   nint saved = colorizer.GetCurrentState();           // restore with Reset(saved)
class NUBO_API RegexLexerColorizer : public Object {
    friend class RegexLexer;

public:
    // Called for each piece: the argument given to Colorize, the piece's offset in the buffer
    // and its length, and its token number or -1.
    typedef void (*TokenProc)(void* argument, nint start, nint length, nint token);

protected:
    RegexLexerWalker walker;  // its own copy of the lexer's walker
    nint currentState;        // the state after the last character passed in

    // Made by RegexLexer::Colorize only; starts at the walker's start state.
    RegexLexerColorizer(const RegexLexerWalker& _walker);

public:
    RegexLexerColorizer(const RegexLexerColorizer& colorizer);  // copies the state too
    ~RegexLexerColorizer();

    // Sets the state: one saved with GetCurrentState, the start state, or -1.
    void Reset(nint state);
    // Advances the state over one character without reporting anything.
    void Pass(wchar_t input);
    nint GetStartState() const;    // the state before any text
    nint GetCurrentState() const;  // the state after the last character passed in
    // Reports consecutive pieces covering `length` characters of `input` (no terminating zero
    // needed) through `tokenProc`, with the token number of each piece or -1.
    void Colorize(const wchar_t* input, nint length, TokenProc tokenProc, void* tokenProcArgument);
};

// Compiles an ordered list of token patterns into one DFA; pattern i yields tokens numbered i.
// Pattern errors (narrow or wide messages) pass out of the constructor unchanged.
class NUBO_API RegexLexer : public Object, private NotCopyable {
protected:
    regex_internal::PureInterpretor* pure;  // the compiled matcher; owned
    collections::Array<nint> ids;           // kept empty
    collections::Array<nint> stateTokens;   // token number of each matcher state (read for finals)
    regex_internal::LexerTable* table;      // the matcher's states laid out for reading; owned

public:
    // Compiles `tokens` in list order; their errors leave the constructor as they are thrown.
    RegexLexer(const collections::List<std::wstring>& tokens);
    ~RegexLexer();

    // The tokens of `code`, read from the stream's own copy; `codeIndex` goes into every token.
    RegexTokens Parse(const std::wstring& code, nint codeIndex) const;
    RegexLexerWalker Walk() const;         // a walker over this lexer
    RegexLexerColorizer Colorize() const;  // a colorizer at the start state
};

}  // namespace regex
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXLEXER_H
