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
// of threads may match with one Regex at the same time. It keeps the backtracking matcher's
// working memory from one call to the next (up to 64 MB; a call that needed more frees it), so
// that calls in a row allocate nothing their stacks already had room for; threads keep theirs
// apart, in up to eight slots.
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

namespace nubo {
namespace regex_internal {
// The matchers (RegexPure.h, RegexRich.h) and their results, which the classes below hold by
// pointer only; include those headers to drive a matcher directly.
class PureInterpretor;
struct PureResult;
class RichInterpretor;
struct RichResult;
struct AnchorPlan;
}  // namespace regex_internal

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

    nint Start() const { return start; }    // offset of the match or piece in the text
    nint Length() const { return length; }  // its length in characters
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
// and returns nothing: no match, no piece, nothing appended. Start positions that the search
// rules out without trying them (no match can begin with that character, or none can reach the
// next occurrence of a character every match holds) cost no step.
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

    class Scanner;  // one matching call's searches (RegexWalk.cpp)
    // The backtracking searches' working memory and record, kept from one matching call to the
    // next, so that a call allocates nothing the last one had room for (RegexWalk.cpp). A call
    // takes it from the slot of its thread and gives it back there: threads that match with one
    // Regex at once mostly use slots of their own, each on a cache line of its own.
    struct Spare;
    // The slots of the kept memory, one for each thread in turn.
    struct SpareHolder {
        static const int kSlots = 8;
        // One thread's kept memory, alone on its cache line.
        struct Slot {
            std::atomic<Spare*> spare{nullptr};  // null while a call has it, and before the first
            char line[64 - sizeof(std::atomic<Spare*>)];  // keeps the next slot off its line
        };
        char before[64];  // keeps the first slot off the line of what comes before
        Slot slots[kSlots];
        ~SpareHolder();
        std::atomic<Spare*>& Mine();  // the slot of the calling thread
    };
    mutable SpareHolder kept;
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
    nint WalkPureMatches(const std::wstring& text, VisitProc visit, void* argument) const;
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
    bool Test(const std::wstring& text) const;  // whether there is a match anywhere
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

// The lexer family (RegexLexer, RegexTokens, RegexToken, the walker and the colorizer) has a header
// of its own; it comes with this one, as it always has.
#include "nubo/Regex/RegexLexer.h"

#endif  // NUBO_REGEX_REGEX_H
