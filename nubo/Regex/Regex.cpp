// Compiled expressions: the compile pipeline, the choice of matchers, and the walks that match,
// search, split and cut a text.
#include "nubo/Regex/Regex.h"

#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexCompactAutomaton.h"
#include "nubo/Regex/RegexExpressionKind.h"
#include "nubo/Regex/RegexLocate.h"
#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/RegexScratch.h"

namespace nubo {
namespace regex {

using namespace collections;
using namespace regex_internal;

const char* const RegexStepLimitExceeded = "Backtracking step limit exceeded.";
const char* const RegexMemoryLimitExceeded = "Backtracking memory limit exceeded.";
const char* const RegexOutOfMemory = "Out of memory while matching.";

namespace {

const char* const ExpressionExpected = "Regular expression syntax error: Expression expected.";

const char* const MissingDefinition =
    "Regular expression syntax error: Cannot find sub expression reference.";

// The copy of a tree that did not come from the parser, which the compile then normalises in
// place without touching the caller's nodes. The parser guarantees every child; here a missing
// one throws as an empty body does in a pattern. A sub-tree shared by several parents is copied
// once and stays shared (resolution would copy it once per path, and a tree built by doubling,
// x = x + x, has exponentially many), and the walk keeps its own stack for deep trees.
Expression::Ref CopyTree(Expression* root) {
    if (!root)
        throw ExpressionExpected;
    std::unordered_map<Expression*, Expression::Ref> copies;
    std::vector<std::pair<Expression*, bool>> pending{{root, false}};  // node, children queued
    while (!pending.empty()) {
        Expression* node = pending.back().first;
        if (copies.count(node)) {
            pending.pop_back();
            continue;
        }
        ExpressionKind kind = KindOf(node);
        Expression* children[2];
        nint count = ChildrenOf(node, kind, children);
        if (!pending.back().second) {
            pending.back().second = true;
            for (nint i = 0; i < count; i++) {
                if (!children[i])
                    throw ExpressionExpected;
                pending.push_back({children[i], false});
            }
            continue;
        }
        pending.pop_back();
        Expression::Ref copied[2];
        for (nint i = 0; i < count; i++)
            copied[i] = copies[children[i]];
        if (kind == ExpressionKind::Using)
            throw MissingDefinition;  // nothing to resolve a reference against here
        copies[node] = CopyNode(node, kind, copied);
    }
    return copies[root];
}

// Whether a tree holds a reference to a named definition; a missing child counts as one, so that
// resolution reports it as it always does.
bool HasReference(Expression* root) {
    WalkScratch arena;
    ScratchVector<Expression*> pending(1, root, arena.Resource());
    while (!pending.empty()) {
        Expression* node = pending.back();
        pending.pop_back();
        if (!node)
            return true;
        ExpressionKind kind = KindOf(node);
        if (kind == ExpressionKind::Using)
            return true;
        Expression* children[2];
        for (nint i = ChildrenOf(node, kind, children); i-- > 0;)
            pending.push_back(children[i]);
    }
    return false;
}

// The resolved main expression of a parsed pattern. Without definitions and references there is
// nothing to resolve, and resolution would only copy the tree, which no one else holds: the
// parsed tree itself is used. The parser makes a reference only from the text "(<&", so a pattern
// without it needs no walk to know that its tree has none.
Expression::Ref Resolved(const RegexExpression::Ref& regex, const std::wstring& code) {
    if (regex->definitions.size() == 0 && regex->expressions &&
        code.find(L"(<&") == std::wstring::npos)
        return regex->expressions;
    if (regex->definitions.size() == 0 && !HasReference(regex->expressions.Obj()))
        return regex->expressions;
    return regex->Merge();
}

}  // namespace

RegexString::RegexString(nint _start) : start(_start), length(0) {}

RegexString::RegexString(const std::wstring& string, nint _start, nint _length)
    : value(_length != 0 ? std::wstring(string, _start, _length) : std::wstring()),
      start(_start),
      length(_length) {}

RegexString::~RegexString() {}

bool RegexString::operator==(const RegexString& string) const {
    return start == string.start && length == string.length && value == string.value;
}

RegexMatch::RegexMatch(const std::wstring& string, PureResult* _result)
    : success(true), result(string, _result->start, _result->length) {}

RegexMatch::RegexMatch(const std::wstring& string, RichResult* _result, RichInterpretor* rich)
    : success(true), result(string, _result->start, _result->length) {
    const collections::List<std::wstring>& names = rich->CaptureNames();
    for (nint i = 0; i < _result->captures.size(); i++) {
        const CaptureRecord& record = _result->captures[i];
        RegexString piece(string, record.start, record.length);
        if (record.capture == -1) {
            captures.add(piece);
        } else {
            groups.add(names[record.capture], piece);
        }
    }
}

RegexMatch::RegexMatch(const RegexString& _result) : success(false), result(_result) {}

RegexMatch::RegexMatch(bool _success, nint start, nint length) : success(_success), result(start) {
    result.length = length;
}

RegexMatch::~RegexMatch() {}

Regex::Regex(const std::wstring& code, bool preferPure) : pure(nullptr), rich(nullptr) {
    RegexExpression::Ref regex = ParseRegexExpression(code);
    Compile(Resolved(regex, code), preferPure);
}

Regex::Regex(Expression::Ref expression, bool preferPure) : pure(nullptr), rich(nullptr) {
    Compile(CopyTree(expression.Obj()), preferPure);
}

Regex::Regex(const std::wstring& code, bool preferPure, const RegexLimits& _limits)
    : pure(nullptr), rich(nullptr), limits(_limits) {
    RegexExpression::Ref regex = ParseRegexExpression(code);
    Compile(Resolved(regex, code), preferPure);
}

Regex::Regex(Expression::Ref expression, bool preferPure, const RegexLimits& _limits)
    : pure(nullptr), rich(nullptr), limits(_limits) {
    Compile(CopyTree(expression.Obj()), preferPure);
}

// What the look-ahead locator of a pattern with a backtracking matcher is built from.
struct Regex::Deferred {
    explicit Deferred(const CharRange::List& _subsets) : subsets(_subsets) {}

    CharRange::List subsets;
    Expression::Ref lookAhead;  // the expression the locator comes from
};

Regex::~Regex() {
    if (ownsLocator)
        delete locator;
    delete pure;
    delete rich;
    delete deferred;
}

// Everything after resolution. A matcher already built is released when a later step throws,
// because the destructor does not run for a constructor that throws.
void Regex::Compile(Expression::Ref expression, bool preferPure) {
    CharRange::List subsets;
    expression->NormalizeCharSet(subsets);
    bool noExtension = preferPure && expression->HasNoExtension();
    bool buildPure = noExtension || (preferPure && expression->CanTreatAsPure());
    bool buildRich = !noExtension;
    try {
        // Both matchers start from one epsilon-NFA; the checker decides which transitions
        // vanish. The automata stay in the compact form: only the backtracking matcher's DFA,
        // which that matcher keeps, is built as objects.
        CompactAutomaton epsilonNfa;
        BuildCompactEpsilonNfa(expression.Obj(), epsilonNfa);
        if (buildPure) {
            CompactAutomaton dfa;
            CompactEpsilonNfaToDfa(epsilonNfa, PureEpsilonChecker, dfa);
            pure = new PureInterpretor(dfa, subsets);
        }
        if (buildRich) {
            CompactAutomaton dfa;
            CompactEpsilonNfaToDfa(epsilonNfa, RichEpsilonChecker, dfa);
            rich = new RichInterpretor(ToAutomaton(dfa), dfa);
        }
        // A pattern whose only extensions are captures has both matchers over one language,
        // so the backtracking matcher succeeds at a position exactly when the table-driven one
        // does, unless it can match the empty text there (the other never reports an empty
        // match). A pattern with a look-ahead may have a locator of its own (RegexLocate.h),
        // built on first use, since only scans need it.
        if (buildPure && buildRich && rich->ConsumesFirst())
            locator = pure;
        if (buildRich && preferPure && !buildPure && MayHaveLookAheadLocator(expression)) {
            std::unique_ptr<Deferred> later(new Deferred(subsets));
            later->lookAhead = expression;
            deferred = later.release();
        }
    } catch (...) {
        delete pure;
        delete rich;
        pure = nullptr;
        rich = nullptr;
        throw;
    }
}

// Builds the look-ahead locator once; every reader of `locator` comes here first.
void Regex::Prepare() const {
    if (prepared.load(std::memory_order_acquire))
        return;
    std::call_once(deferredOnce, [this] {
        BuildDeferred();
        prepared.store(true, std::memory_order_release);
    });
}

void Regex::BuildDeferred() const {
    if (!deferred)
        return;
    locator = BuildLookAheadLocator(deferred->lookAhead, deferred->subsets);
    ownsLocator = locator != nullptr;
    delete deferred;
    deferred = nullptr;
}

bool Regex::IsPureMatch() const {
    return rich == nullptr;
}

bool Regex::IsPureTest() const {
    return pure != nullptr;
}

// A match or a piece between matches that a walk found, in text order. The walk builds the
// matches of the backtracking matcher at once, as their captures last only until its next scan;
// all others are built when the walk is over (Deliver).
struct Regex::Found {
    nint start;
    nint length;
    bool success;
    RegexMatch* match;  // owned until it moves into the caller's list; null until built
};

// The items of one walk, in blocks of a fixed size: the store grows without moving what it holds,
// where a vector would copy everything at each doubling and, for a long walk, take fresh pages
// from the system for its large arrays; one allocation serves a whole block.
class Regex::Findings {
public:
    void push_back(const Found& item) {
        if (count % BlockSize == 0) {
            std::unique_ptr<Found[]> block(new Found[BlockSize]);
            blocks.push_back(std::move(block));
        }
        blocks.back()[count % BlockSize] = item;
        count++;
    }

    Found& back() { return blocks.back()[(count - 1) % BlockSize]; }
    size_t size() const { return count; }

    // Calls `visit` with each item, in order.
    template <typename Visit>
    void ForEach(Visit visit) {
        for (size_t b = 0; b < blocks.size(); b++) {
            size_t used = b + 1 < blocks.size() ? BlockSize : count - b * BlockSize;
            for (size_t i = 0; i < used; i++)
                visit(blocks[b][i]);
        }
    }

private:
    static constexpr size_t BlockSize = 16384 / sizeof(Found);  // a few pages per block
    std::vector<std::unique_ptr<Found[]>> blocks;
    size_t count = 0;
};

RegexMatch::Ref Regex::Find(const std::wstring& text, bool head) const {
    const wchar_t* start = text.c_str();
    std::unique_ptr<RegexMatch> match;
    if (rich) {
        RichResult result;
        bool found;
        if (!head)
            Prepare();
        if (head) {
            found = rich->MatchHead(start, start, result);
        } else if (locator) {
            found = Locate(start, start, result);
        } else {
            found = rich->Match(start, start, result);
        }
        if (found)
            match.reset(new RegexMatch(text, &result, rich));
    } else {
        PureResult result;
        if (head ? pure->MatchHead(start, start, result) : pure->Match(start, start, result))
            match.reset(new RegexMatch(text, &result));
    }
    RegexMatch::Ref owned(match.get());
    match.release();
    return owned;
}

// The backtracking matcher's scan over the positions the locator finds: it cannot match
// anywhere else, so the first of them at which it matches is the first match of the scan.
bool Regex::Locate(const wchar_t* input, const wchar_t* start, RichResult& result) const {
    PureResult located;
    for (const wchar_t* from = input; locator->Match(from, start, located);) {
        const wchar_t* at = start + located.start;
        if (rich->MatchHead(at, start, result))
            return true;
        from = at + 1;
    }
    return false;
}

RegexMatch::Ref Regex::MatchHead(const std::wstring& text) const {
    return Find(text, true);
}

RegexMatch::Ref Regex::Match(const std::wstring& text) const {
    return Find(text, false);
}

bool Regex::TestHead(const std::wstring& text) const {
    const wchar_t* start = text.c_str();
    if (pure) {
        PureResult result;
        return pure->MatchHead(start, start, result);
    }
    RichResult result;
    return rich->MatchHead(start, start, result);
}

bool Regex::Test(const std::wstring& text) const {
    const wchar_t* start = text.c_str();
    if (pure) {
        PureResult result;
        return pure->Match(start, start, result);
    }
    Prepare();
    RichResult result;
    return locator ? Locate(start, start, result) : rich->Match(start, start, result);
}

// Finds the pieces and matches that go into `matches`, in order. After an empty match the next
// scan starts one character later, and that character belongs to the following piece.
void Regex::Walk(const std::wstring& text, bool keepEmpty, bool keepSuccess, bool keepFail,
                 Findings& found) const {
    const wchar_t* start = text.c_str();
    nint pieceStart = 0;  // where the text not yet handed out begins
    nint scan = 0;        // where the next scan begins: pieceStart, or one past an empty match
    PureResult pureResult;
    RichResult richResult;
    if (rich)
        Prepare();
    for (;;) {
        const wchar_t* input = start + scan;
        nint matchStart;
        nint matchLength;
        if (rich) {
            if (!(locator ? Locate(input, start, richResult)
                          : rich->Match(input, start, richResult)))
                break;
            matchStart = richResult.start;
            matchLength = richResult.length;
        } else {
            if (!pure->Match(input, start, pureResult))
                break;
            matchStart = pureResult.start;
            matchLength = pureResult.length;
        }
        if (keepFail && (matchStart != pieceStart || keepEmpty))
            found.push_back(Found{pieceStart, matchStart - pieceStart, false, nullptr});
        if (keepSuccess) {
            found.push_back(Found{matchStart, matchLength, true, nullptr});
            if (rich)
                found.back().match = new RegexMatch(text, &richResult, rich);
        }
        pieceStart = matchStart + matchLength;
        // An empty match never lies at the end of the text (no scan tries that position), so
        // stepping over one character stays inside the text.
        scan = matchLength == 0 ? pieceStart + 1 : pieceStart;
    }
    if (keepFail) {
        nint length = static_cast<nint>(text.size()) - pieceStart;
        if (length != 0 || keepEmpty)
            found.push_back(Found{pieceStart, length, false, nullptr});
    }
}

// Builds what a walk found and appends it to `matches`, in three rounds: every object, then every
// copied string, then every counter. Blocks of one size then lie side by side in the heap, where
// the allocator hands them out and takes them back (when the caller lets the list go) about
// twice as fast as the same blocks interleaved by match, on walks of many matches. The list
// grows once, so that no element is copied while it grows.
// Fills every piece's copy of its text. On sparse matches the walk has long left a piece's text
// behind, and on many matches the first round has left the objects behind; reading either waits
// for memory, so both are asked for a few pieces ahead.
void Regex::CopyValues(const std::wstring& text, Findings& found) {
    const size_t ahead = 8;
    Found* pending[ahead];
    size_t seen = 0;
    auto copy = [&text](Found& item) {
        std::wstring& value = item.match->result.value;
        if (item.length != 0 && value.empty())
            value = std::wstring(text, item.start, item.length);  // sized exactly, as in the match
    };
    found.ForEach([&](Found& item) {
        __builtin_prefetch(text.data() + item.start);
        __builtin_prefetch(&item.match->result.value, 1);
        Found*& slot = pending[seen % ahead];
        if (seen >= ahead)
            copy(*slot);
        slot = &item;
        seen++;
    });
    for (size_t i = seen > ahead ? seen - ahead : 0; i < seen; i++)
        copy(*pending[i % ahead]);
}

void Regex::Deliver(const std::wstring& text, Findings& found, RegexMatch::List& matches) {
    found.ForEach([](Found& item) {
        if (!item.match)
            item.match = new RegexMatch(item.success, item.start, item.length);
    });
    CopyValues(text, found);
    const nint base = matches.size();
    try {
        if (found.size() > static_cast<size_t>(std::numeric_limits<nint>::max() - base))
            throw std::bad_alloc();
        matches.reserve(base + static_cast<nint>(found.size()));
        found.ForEach([&matches](Found& item) {
            RegexMatch::Ref owned(item.match);
            item.match = nullptr;
            matches.add(owned);
        });
    } catch (...) {
        if (matches.size() > base)
            matches.removerange(base, matches.size() - base);
        throw;
    }
}

void Regex::Process(const std::wstring& text, bool keepEmpty, bool keepSuccess, bool keepFail,
                    RegexMatch::List& matches) const {
    Findings found;
    try {
        Walk(text, keepEmpty, keepSuccess, keepFail, found);
        Deliver(text, found, matches);
    } catch (...) {
        found.ForEach([](Found& item) { delete item.match; });
        throw;
    }
}

void Regex::Search(const std::wstring& text, RegexMatch::List& matches) const {
    Process(text, false, true, false, matches);
}

void Regex::Split(const std::wstring& text, bool keepEmptyMatch, RegexMatch::List& matches) const {
    Process(text, keepEmptyMatch, false, true, matches);
}

void Regex::Cut(const std::wstring& text, bool keepEmptyMatch, RegexMatch::List& matches) const {
    Process(text, keepEmptyMatch, true, true, matches);
}

}  // namespace regex
}  // namespace nubo
