// Compiled expressions: the match results, the compile pipeline and the choice of matchers, and
// the locators that spare the backtracking matcher most positions of a scan. The walks that use
// them live in RegexWalk.cpp, the views of one match in RegexMatchView.cpp.
#include "nubo/Regex/Regex.h"

#include <memory>

#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/RegexPure.h"
#include "nubo/Regex/RegexRich.h"
#include "nubo/Regex/internal/RegexCompactAutomaton.h"
#include "nubo/Regex/internal/RegexLocate.h"
#include "nubo/Regex/internal/RegexMessages.h"
#include "nubo/Regex/internal/RegexResolution.h"

namespace nubo {
namespace regex {

using namespace collections;
using namespace regex_internal;

const char* const RegexStepLimitExceeded = messages::StepLimitExceeded;
const char* const RegexMemoryLimitExceeded = messages::MemoryLimitExceeded;
const char* const RegexOutOfMemory = messages::OutOfMemory;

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

Regex::MatcherOwner::~MatcherOwner() {
    delete pure;
    delete rich;
}

// What the locators of a pattern with a backtracking matcher are built from.
struct Regex::Deferred {
    explicit Deferred(const CharRange::List& _subsets) : subsets(_subsets) {}

    CharRange::List subsets;
    Expression::Ref lookAhead;  // the expression of a look-ahead locator, or null
    Expression::Ref anchored;   // the expression of an anchor plan, or null
};

Regex::Regex(const std::wstring& code, bool preferPure) : pure(nullptr), rich(nullptr) {
    RegexExpression::Ref regex = ParseRegexExpression(code);
    Compile(ResolvedMainExpression(regex, code), preferPure);
}

Regex::Regex(Expression::Ref expression, bool preferPure) : pure(nullptr), rich(nullptr) {
    Compile(CopyUnresolvedTree(expression.Obj()), preferPure);
}

Regex::Regex(const std::wstring& code, bool preferPure, const RegexLimits& _limits)
    : pure(nullptr), rich(nullptr), limits(_limits) {
    RegexExpression::Ref regex = ParseRegexExpression(code);
    Compile(ResolvedMainExpression(regex, code), preferPure);
}

Regex::Regex(Expression::Ref expression, bool preferPure, const RegexLimits& _limits)
    : pure(nullptr), rich(nullptr), limits(_limits) {
    Compile(CopyUnresolvedTree(expression.Obj()), preferPure);
}

Regex::~Regex() {}

// Everything after resolution. A matcher already built is released by `owner` when a later step
// throws.
void Regex::Compile(Expression::Ref expression, bool preferPure) {
    CharRange::List subsets;
    expression->NormalizeCharSet(subsets);
    bool noExtension = preferPure && expression->HasNoExtension();
    bool buildPure = noExtension || (preferPure && expression->CanTreatAsPure());
    bool buildRich = !noExtension;
    // Both matchers start from one epsilon-NFA; the checker decides which transitions vanish.
    // The automata stay in the compact form: only the backtracking matcher's DFA, which that
    // matcher keeps, is built as objects. Bounded greedy loops share their exits: the same
    // matches, and the backtracking search gives such a loop back one copy at a time.
    CompactAutomaton epsilonNfa;
    BuildCompactEpsilonNfa(expression.Obj(), epsilonNfa, true);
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
    // A pattern whose only extensions are captures has both matchers over one language, so the
    // backtracking matcher succeeds at a position exactly when the table-driven one does, unless
    // it can match the empty text there (the other never reports an empty match). A pattern with
    // a look-ahead, or anchored by ^ or $, may have a locator of its own (RegexLocate.h), built on
    // first use, since only scans need it.
    if (buildPure && buildRich && rich->ConsumesFirst())
        locator = pure;
    if (!buildRich || !preferPure || buildPure)
        return;
    const bool lookAhead = MayHaveLookAheadLocator(expression);
    const bool anchored = MayHaveAnchorPlan(expression);
    if (lookAhead || anchored) {
        deferred.reset(new Deferred(subsets));
        if (lookAhead)
            deferred->lookAhead = expression;
        if (anchored)
            deferred->anchored = expression;
    }
}

// Builds the locators once; every reader of `locator` and `anchors` comes here first.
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
    if (deferred->anchored)
        anchors = BuildAnchorPlan(deferred->anchored, deferred->subsets);
    if (!anchors && deferred->lookAhead) {
        ownedLocator.reset(BuildLookAheadLocator(deferred->lookAhead, deferred->subsets));
        locator = ownedLocator.get();
    }
    deferred.reset();
}

bool Regex::IsPureMatch() const {
    return rich == nullptr;
}

bool Regex::IsPureTest() const {
    return pure != nullptr;
}

}  // namespace regex
}  // namespace nubo
