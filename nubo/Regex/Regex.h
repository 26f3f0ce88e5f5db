// The public regex classes: compiled expressions with their match results, and the lexer.
//
// A Regex compiles a pattern once, in its constructor, through the whole pipeline of this
// folder: parse (RegexParser.h), resolve the named definitions, normalise the character sets,
// choose the matchers (RegexExpression.h), build epsilon-NFA, NFA and DFA (RegexAutomaton.h) and
// hand the DFA to the table-driven matcher (RegexPure.h), the backtracking matcher
// (RegexRich.h), or both:
//
//   - a pattern of character sets, sequences, alternatives and greedy loops gets only the
//     table-driven matcher, which finds the longest match;
//   - a pattern whose only extension is captures gets both: tests use the table-driven one,
//     matches the backtracking one, which reports the captures;
//   - any other pattern (anchors, back-references, look-aheads, lazy loops), and every pattern
//     compiled with preferPure false, gets only the backtracking matcher, which takes the first
//     path that succeeds in priority order.
//
//   using namespace nubo::regex;
//   Regex date(L"(<year>\\d{4})-(<month>\\d\\d)");
//   RegexMatch::Ref m = date.Match(L"due 2024-05, paid");
//   if (m) {
//       m->Result().Start();                              // 4
//       m->Groups()[L"year"][0].Value();                  // L"2024"
//   }
//   RegexMatch::List pieces;
//   date.Cut(L"a 2024-05 b", false, pieces);              // "a ", "2024-05", " b"
//
// Pattern and compiler errors leave the constructor as thrown message pointers, narrow
// (const char*) or wide (const wchar_t*); matching never throws. A compiled Regex is immutable:
// any number of threads may match with one Regex at the same time.
#ifndef NUBO_REGEX_REGEX_H
#define NUBO_REGEX_REGEX_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nubo/Basic/Basic.h"
#include "nubo/Basic/Pointer.h"
#include "nubo/Collections/Dictionary.h"
#include "nubo/Collections/Interfaces.h"
#include "nubo/Collections/List.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexPure.h"
#include "nubo/Regex/RegexRich.h"

namespace nubo {
namespace regex {

// A piece of a text, copied out of it: a match, a capture or the text between matches.
class NUBO_API RegexString : public Object {
public:
    std::wstring value;  // the characters of the piece
    nint start;          // offset of the piece in the text it was taken from
    nint length;         // length of the piece in characters

    // An empty piece at `start`.
    explicit RegexString(nint start = 0);
    // The `length` characters of `string` from `start`.
    RegexString(const std::wstring& string, nint start, nint length);
    ~RegexString() override;

    nint Start() const { return start; }                 // offset of the piece in its text
    nint Length() const { return length; }               // length in characters
    const std::wstring& Value() const { return value; }  // the characters of the piece
    bool operator==(const RegexString& string) const;    // same start, length and characters
};

// One result of matching: a match with its captures, or a piece of text between matches.
class NUBO_API RegexMatch : public Object, public NotCopyable {
    friend class Regex;

public:
    typedef Ptr<RegexMatch> Ref;                                         // how results are held
    typedef collections::List<Ref> List;                                 // results in text order
    typedef collections::List<RegexString> CaptureList;                  // unnamed captures
    typedef collections::Group<std::wstring, RegexString> CaptureGroup;  // name to its pieces

protected:
    CaptureList captures;  // unnamed captures, in the order they were opened
    CaptureGroup groups;   // named captures: name to its pieces, in the order they were opened
    bool success;          // true for a match, false for a piece between matches
    RegexString result;    // the matched text, or the piece between matches

public:
    // These three are made by Regex: a match of the table-driven matcher (no captures), a
    // match of the backtracking matcher (captures named through `rich`), a failed piece.
    RegexMatch(const std::wstring& string, regex_internal::PureResult* result);
    // A match of the backtracking matcher in `string`.
    RegexMatch(const std::wstring& string, regex_internal::RichResult* result,
               regex_internal::RichInterpretor* rich);
    explicit RegexMatch(const RegexString& result);  // a piece between matches
    ~RegexMatch() override;

private:
    // A match or piece at `start` whose value Regex fills in afterwards: the walks make all their
    // objects first and copy all their strings next, so that equal-sized blocks lie together.
    RegexMatch(bool success, nint start, nint length);

public:
    bool Success() const { return success; }                  // a match, not a piece between
    const RegexString& Result() const { return result; }      // the match or piece
    const CaptureList& Captures() const { return captures; }  // unnamed captures, in order
    const CaptureGroup& Groups() const { return groups; }     // named captures by name
};

// Bounds on the work of one matching call on the backtracking matcher, for patterns whose
// search can take exponential time in the text (back-references). Zero means no bound, as for
// a Regex built without limits. A call that goes over a bound throws the matching message below
// and returns nothing: no match, no piece, nothing appended.
struct NUBO_API RegexLimits {
    nuint64_t maxSteps = 0;   // search steps per matching call
    nuint64_t maxMemory = 0;  // bytes of backtracking memory per matching call
};

// The messages a matching operation throws, as const char* (compare the pointer or the text):
// the first two only for a Regex built with RegexLimits, the third whenever a search cannot get
// the memory it needs. The Regex stays usable after any of them.
extern NUBO_API const char* const RegexStepLimitExceeded;  // "Backtracking step limit exceeded."
extern NUBO_API const char* const
    RegexMemoryLimitExceeded;                        // "Backtracking memory limit exceeded."
extern NUBO_API const char* const RegexOutOfMemory;  // "Out of memory while matching."

// A compiled pattern. All operations count offsets from the first character of the text they
// are given; a NUL character ends the text for matching.
class NUBO_API Regex : public Object, private NotCopyable {
protected:
    regex_internal::PureInterpretor* pure;  // table-driven matcher, owned; may be null
    regex_internal::RichInterpretor* rich;  // backtracking matcher, owned; may be null

    // The walk behind Search, Split and Cut: appends the matches (`keepSuccess`) and the pieces
    // between them (`keepFail`; empty ones only with `keepEmpty`) to `matches`, in text order.
    // After an empty match the next scan starts one character later, and that character
    // belongs to the following piece, so the walk always ends and covers the whole text.
    void Process(const std::wstring& text, bool keepEmpty, bool keepSuccess, bool keepFail,
                 RegexMatch::List& matches) const;

private:
    // A table-driven matcher that finds every position at which the backtracking matcher can
    // match, and some more, much faster: `pure` itself, or a locator that only this object
    // owns (`ownsLocator`); null when there is none (see Regex::Compile).
    RegexLimits limits;  // bounds on each matching call's backtracking search

    mutable regex_internal::PureInterpretor* locator = nullptr;
    mutable bool ownsLocator = false;

    // The look-ahead locator of a pattern with a backtracking matcher only speeds up scans, so
    // it is built on the first operation that reads it, once for all threads (Prepare);
    // construction keeps what it is built from. Building it never throws a message of its own.
    struct Deferred;
    mutable Deferred* deferred = nullptr;  // owned; null once built or when nothing waits
    mutable std::once_flag deferredOnce;
    mutable std::atomic<bool> prepared{false};  // the once above has run
    void Prepare() const;
    void BuildDeferred() const;

    struct Found;    // what a walk hands out, before it becomes a RegexMatch (Regex.cpp)
    class Findings;  // a walk's Found items in order (Regex.cpp)

    void Compile(regex_internal::Expression::Ref expression, bool preferPure);
    RegexMatch::Ref Find(const std::wstring& text, bool head) const;
    bool Locate(const wchar_t* input, const wchar_t* start,
                regex_internal::RichResult& result) const;
    void Walk(const std::wstring& text, bool keepEmpty, bool keepSuccess, bool keepFail,
              Findings& found) const;
    static void CopyValues(const std::wstring& text, Findings& found);
    static void Deliver(const std::wstring& text, Findings& found, RegexMatch::List& matches);

public:
    // Compiles pattern text; throws the pattern's errors as message pointers, narrow or wide.
    Regex(const std::wstring& code, bool preferPure = true);
    // Compiles a syntax tree, such as one made with the builder (RegexWriter.h); the tree is
    // copied, not changed. A tree with references to named definitions (rUsing) has nothing to
    // resolve them against and throws the message of a missing name; a tree with a missing
    // node throws "Regular expression syntax error: Expression expected.".
    Regex(regex_internal::Expression::Ref expression, bool preferPure = true);
    // The same, with bounds on every matching call's backtracking search (see RegexLimits).
    Regex(const std::wstring& code, bool preferPure, const RegexLimits& limits);
    Regex(regex_internal::Expression::Ref expression, bool preferPure, const RegexLimits& limits);
    ~Regex() override;

    // The bounds this Regex was built with (all zero: none).
    const RegexLimits& Limits() const { return limits; }

    // Whether MatchHead, Match, Search, Split and Cut use the table-driven matcher (only then
    // are they longest-match, and without captures).
    bool IsPureMatch() const;
    // Whether TestHead and Test use the table-driven matcher.
    bool IsPureTest() const;

    // The match that begins at the first character of `text`, or null.
    RegexMatch::Ref MatchHead(const std::wstring& text) const;
    // The first match anywhere in `text`, or null. The position at the end is never tried.
    RegexMatch::Ref Match(const std::wstring& text) const;
    // Whether there is a match at the first character, respectively anywhere.
    bool TestHead(const std::wstring& text) const;
    bool Test(const std::wstring& text) const;  // whether there is a match anywhere
    // Appends every match, left to right, without overlap.
    void Search(const std::wstring& text, RegexMatch::List& matches) const;
    // Appends the pieces between matches, and before the first and after the last.
    void Split(const std::wstring& text, bool keepEmptyMatch, RegexMatch::List& matches) const;
    // Appends pieces (Success() false) and matches (true) interleaved in text order.
    void Cut(const std::wstring& text, bool keepEmptyMatch, RegexMatch::List& matches) const;
};

}  // namespace regex
}  // namespace nubo

// The lexer: token patterns compiled into one DFA, and texts read as token streams.
//
// A RegexLexer takes an ordered list of token patterns (pure patterns: no anchors,
// back-references or look-ahead; capture groups are ignored) and compiles them into one
// table-driven matcher whose final states are labelled with pattern numbers. A token is the
// longest non-empty prefix of the remaining text that some pattern matches; on a tie the
// pattern listed first wins. Characters no pattern can start form runs of token -1, and a
// text that ends or breaks off inside a token gives an incomplete token (completeToken
// false) labelled with the pattern it was heading for. The tokens cover the text in order
// (up to its first NUL), every character in exactly one token.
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

namespace nubo {
namespace regex_internal {
class LexerTable;
}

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

#endif  // NUBO_REGEX_REGEX_H
