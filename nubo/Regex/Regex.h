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
//   date.ForEachMatch(text, [](const RegexMatchView& m) { use(m.Start(), m.Length()); });
//
// Pattern and compiler errors leave the constructor as thrown message pointers, narrow
// (const char*) or wide (const wchar_t*). Matching throws in two cases only, both as the
// const char* messages declared below, with nothing partial left behind (a list passed in holds
// what it held before the call) and the Regex still usable: a backtracking search that goes over
// the RegexLimits the Regex was built with (RegexStepLimitExceeded, RegexMemoryLimitExceeded),
// and a call that cannot get the memory it needs (RegexOutOfMemory, in place of std::bad_alloc).
// Without limits a failed match is a null Ptr or false. A compiled Regex is immutable: any number
// of threads may match with one Regex at the same time.
#ifndef NUBO_REGEX_REGEX_H
#define NUBO_REGEX_REGEX_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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
namespace regex_internal {
struct AnchorPlan;
}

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

    nint Start() const { return start; }
    nint Length() const { return length; }
    const std::wstring& Value() const { return value; }
    bool operator==(const RegexString& string) const;
};

// One result of matching: a match with its captures, or a piece of text between matches.
class NUBO_API RegexMatch : public Object, public NotCopyable {
    friend class Regex;

public:
    typedef Ptr<RegexMatch> Ref;
    typedef collections::List<Ref> List;
    typedef collections::List<RegexString> CaptureList;
    typedef collections::Group<std::wstring, RegexString> CaptureGroup;

protected:
    CaptureList captures;  // unnamed captures, in the order they were opened
    CaptureGroup groups;   // named captures: name to its pieces, in the order they were opened
    bool success;          // true for a match, false for a piece between matches
    RegexString result;    // the matched text, or the piece between matches

public:
    // These three are made by Regex: a match of the table-driven matcher (no captures), a
    // match of the backtracking matcher (captures named through `rich`), a failed piece.
    RegexMatch(const std::wstring& string, regex_internal::PureResult* result);
    RegexMatch(const std::wstring& string, regex_internal::RichResult* result,
               regex_internal::RichInterpretor* rich);
    explicit RegexMatch(const RegexString& result);
    ~RegexMatch() override;

private:
    // A match or piece at `start` whose value Regex fills in afterwards: the walks make all their
    // objects first and copy all their strings next, so that equal-sized blocks lie together.
    RegexMatch(bool success, nint start, nint length);

public:
    bool Success() const { return success; }
    const RegexString& Result() const { return result; }
    const CaptureList& Captures() const { return captures; }
    const CaptureGroup& Groups() const { return groups; }
};

// One match, or one piece of text between matches, as ForEachMatch and ForEachPiece hand it to
// their visit: offsets into the caller's text, nothing copied. Valid only during the visit that
// receives it; ToMatch() makes the RegexMatch that Search or Cut would have returned, to keep.
//
//   regex.ForEachMatch(text, [&](const RegexMatchView& m) {
//       for (nint i = 0; i < m.GroupCount(L"key"); i++)
//           keys.push_back(text.substr(m.Group(L"key", i).start, m.Group(L"key", i).length));
//       return keys.size() < 100;  // false stops the walk
//   });
class NUBO_API RegexMatchView {
    friend class Regex;

public:
    // A stretch of the text: a capture, or the whole match.
    struct Span {
        nint start;   // offset from the first character of the text
        nint length;  // number of characters
    };

    nint Start() const { return start; }
    nint Length() const { return length; }
    // True for a match, false for a piece between matches.
    bool Success() const { return success; }
    // The characters of the match or piece, inside the caller's text.
    std::wstring_view Value() const;

    // The unnamed captures, in the order they were opened.
    nint CaptureCount() const;
    Span Capture(nint index) const;  // 0 <= index < CaptureCount(), checked
    // The pieces captured under `name`, in the order they were opened; none for a name the
    // pattern does not have or the match did not reach.
    nint GroupCount(const wchar_t* name) const;
    nint GroupCount(const std::wstring& name) const { return GroupCount(name.c_str()); }
    Span Group(const wchar_t* name, nint index) const;  // 0 <= index < GroupCount(name), checked
    Span Group(const std::wstring& name, nint index) const { return Group(name.c_str(), index); }

    // A new RegexMatch with copies of the pieces, as Search (or Cut, for a piece) builds it.
    // Throws RegexOutOfMemory when it cannot get the memory.
    RegexMatch::Ref ToMatch() const;

private:
    RegexMatchView(const std::wstring& _text, nint _start, nint _length, bool _success,
                   regex_internal::RichResult* _captured, regex_internal::RichInterpretor* _rich)
        : text(&_text),
          start(_start),
          length(_length),
          success(_success),
          captured(_captured),
          rich(_rich) {}

    const std::wstring* text;                   // the text being walked
    nint start;                                 // offset of the match or piece
    nint length;                                // its length
    bool success;                               // a match (true) or a piece (false)
    regex_internal::RichResult* captured;       // the backtracking matcher's record; null otherwise
    regex_internal::RichInterpretor* rich;      // names the captures of `captured`
    nint NameIndex(const wchar_t* name) const;  // capture number of `name`, or -1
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
    // Deletes `pure` and `rich`: declared after them, it runs when the Regex goes and when its
    // constructor throws after building one of them.
    struct MatcherOwner {
        regex_internal::PureInterpretor*& pure;
        regex_internal::RichInterpretor*& rich;
        ~MatcherOwner();
    };
    MatcherOwner owner{pure, rich};

    RegexLimits limits;  // bounds on each matching call's backtracking search

    // A table-driven matcher that finds every position at which the backtracking matcher can
    // match, and some more, much faster: `pure` itself, or a locator that only this object
    // owns (`ownedLocator`); null when there is none (see Regex::Compile).
    mutable regex_internal::PureInterpretor* locator = nullptr;
    mutable std::unique_ptr<regex_internal::PureInterpretor> ownedLocator;
    // Where a match can begin and end, for a pattern anchored by ^ or $ (RegexLocate.h); null
    // for any other pattern. Built with the look-ahead locator, which it replaces.
    mutable std::unique_ptr<regex_internal::AnchorPlan> anchors;

    // The look-ahead locator and the anchor plan of a pattern with a backtracking matcher only
    // speed up scans, so they are built on the first operation that reads them, once for all
    // threads (Prepare); construction keeps what they are built from. Building them never
    // throws.
    struct Deferred;
    mutable std::unique_ptr<Deferred> deferred;  // null once built or when nothing waits
    mutable std::once_flag deferredOnce;
    mutable std::atomic<bool> prepared{false};  // the once above has run
    void Prepare() const;
    void BuildDeferred() const;

    class Scanner;   // one matching call's searches (RegexWalk.cpp)
    struct Found;    // what a walk hands out, before it becomes a RegexMatch (RegexWalk.cpp)
    class Findings;  // a walk's Found items in order (RegexWalk.cpp)

    void Compile(regex_internal::Expression::Ref expression, bool preferPure);
    RegexMatch::Ref Find(const std::wstring& text, bool head) const;
    bool Check(const std::wstring& text, bool head) const;
    static void CopyValues(const std::wstring& text, Findings& found);
    static void Deliver(const std::wstring& text, Findings& found, RegexMatch::List& matches);

    // The one walk behind ForEachMatch and ForEachPiece: calls `visit(argument, view)` for what
    // Process would append, in the same order, until a visit returns false; returns the number
    // of visits.
    typedef bool (*VisitProc)(void* argument, const RegexMatchView& view);
    nint Walk(const std::wstring& text, bool keepEmpty, bool keepSuccess, bool keepFail,
              VisitProc visit, void* argument) const;
    static void* Argument(const void* visit) { return const_cast<void*>(visit); }
    // A plain function becomes a callable object, whose address the walk can carry.
    template <class Visit>
    static auto Callable(Visit& visit) {
        if constexpr (std::is_function<Visit>::value) {
            return [function = &visit](const RegexMatchView& view) { return function(view); };
        } else {
            return std::ref(visit);
        }
    }

    template <class F>
    static bool CallVisit(void* argument, const RegexMatchView& view) {
        F& visit = *static_cast<F*>(argument);  // a lambda, or a reference_wrapper of the visit
        typedef decltype(visit(view)) Returned;
        static_assert(std::is_same<Returned, bool>::value || std::is_void<Returned>::value,
                      "a visit returns bool (false stops the walk) or nothing");
        if constexpr (std::is_void<Returned>::value) {
            visit(view);
            return true;
        } else {
            return visit(view);
        }
    }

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
    bool Test(const std::wstring& text) const;
    // Appends every match, left to right, without overlap.
    void Search(const std::wstring& text, RegexMatch::List& matches) const;
    // Appends the pieces between matches, and before the first and after the last.
    void Split(const std::wstring& text, bool keepEmptyMatch, RegexMatch::List& matches) const;
    // Appends pieces (Success() false) and matches (true) interleaved in text order.
    void Cut(const std::wstring& text, bool keepEmptyMatch, RegexMatch::List& matches) const;

    // Calls `visit(const RegexMatchView&)` for each match that Search would append, in the same
    // order, without building any object: on the table-driven matcher no call allocates after
    // the first, on the backtracking one the searches reuse their memory. A visit may return
    // bool, and false stops the walk after it. Returns the number of visits. A limit or a
    // shortage of memory throws as Search does, after the visits made so far; what a visit
    // throws passes through unchanged.
    template <class Visit>
    nint ForEachMatch(const std::wstring& text, Visit&& visit) const {
        auto callable = Callable(visit);
        return Walk(text, false, true, false, &CallVisit<decltype(callable)>,
                    Argument(std::addressof(callable)));
    }
    // The same for what Cut appends: the matches (Success() true) and the pieces between them
    // (false; empty ones only with `keepEmptyMatch`), in text order.
    template <class Visit>
    nint ForEachPiece(const std::wstring& text, bool keepEmptyMatch, Visit&& visit) const {
        auto callable = Callable(visit);
        return Walk(text, keepEmptyMatch, true, true, &CallVisit<decltype(callable)>,
                    Argument(std::addressof(callable)));
    }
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

    RegexTokens(regex_internal::PureInterpretor* _pure,
                const collections::Array<nint>& _stateTokens, const std::wstring& _code,
                nint _codeIndex, const regex_internal::LexerTable* _table);

public:
    RegexTokens(const RegexTokens& tokens);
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

    RegexLexerWalker(regex_internal::PureInterpretor* _pure,
                     const collections::Array<nint>& _stateTokens);

public:
    RegexLexerWalker(const RegexLexerWalker& walker);
    ~RegexLexerWalker();

    nint GetStartState() const;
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
    typedef void (*TokenProc)(void* argument, nint start, nint length, nint token);

protected:
    RegexLexerWalker walker;  // its own copy of the lexer's walker
    nint currentState;        // the state after the last character passed in

    RegexLexerColorizer(const RegexLexerWalker& _walker);

public:
    RegexLexerColorizer(const RegexLexerColorizer& colorizer);
    ~RegexLexerColorizer();

    void Reset(nint state);
    // Advances the state over one character without reporting anything.
    void Pass(wchar_t input);
    nint GetStartState() const;
    nint GetCurrentState() const;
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
    RegexLexer(const collections::List<std::wstring>& tokens);
    ~RegexLexer();

    RegexTokens Parse(const std::wstring& code, nint codeIndex) const;
    RegexLexerWalker Walk() const;
    RegexLexerColorizer Colorize() const;
};

}  // namespace regex
}  // namespace nubo

#endif  // NUBO_REGEX_REGEX_H
