// Compiles arbitrary patterns for both matchers and matches arbitrary texts with them.
//
// Input: the pattern, a zero byte, then the text. Each byte stands for the character of its
// code, except two escapes that reach every wchar_t value: 0xFE followed by two bytes is a
// character below U+10000 (big-endian), 0xFF followed by four bytes any 32-bit value (codes
// above U+FFFF, negative codes, and 0, which ends the text early).
//
// Patterns whose automata would be too large for a quick run are skipped before they are
// built. Where the backtracking matcher's memo serves a pattern without back-references, a
// search costs at most a few steps per state and character, times the text's length for each
// level of nested look-aheads (a body may be explored again from every position where it begins,
// as far as it reads): it sees the whole text, counted loops included, and must finish within
// such a bound. Elsewhere it is exponential by design (with a back-reference the memo speaks of
// one version of the captures at a time, and a loop around a referenced capture makes a new
// version on every path) and only sees texts short enough for the number of loops in the
// pattern. Where a pattern is
// extension-free, the two matchers must agree as the differential test states.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzInput.h"
#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/RegexPure.h"
#include "nubo/Regex/RegexRich.h"
#include "tests/Regex/MatcherPipeline.h"

using namespace nubo;
using namespace nubo::regex_internal;
using nubo::regex_test::Check;
using nubo::regex_test::ToDfa;

namespace {

const size_t kMaxPattern = 48;
const size_t kMaxPureText = 256;
const size_t kMaxRichText = 10;
const double kRichBudget = 2e5;  // paths of the backtracking search, roughly
const nint kMaxSize = 160;       // estimated epsilon-NFA states

// Decodes bytes into wide characters up to a zero byte (which it consumes) or the end.
std::wstring Decode(const uint8_t*& data, const uint8_t* end, size_t limit) {
    std::wstring text;
    while (data < end && text.size() < limit) {
        const uint8_t byte = *data++;
        if (byte == 0)
            break;
        if (byte == 0xFE && end - data >= 2) {
            text += static_cast<wchar_t>((data[0] << 8) | data[1]);
            data += 2;
        } else if (byte == 0xFF && end - data >= 4) {
            const uint32_t value =
                (static_cast<uint32_t>(data[0]) << 24) | (data[1] << 16) | (data[2] << 8) | data[3];
            text += static_cast<wchar_t>(static_cast<int32_t>(value));
            data += 4;
        } else {
            text += static_cast<wchar_t>(byte);
        }
    }
    return text;
}

nint Saturate(long long value) {
    return value > kMaxSize ? kMaxSize + 1 : static_cast<nint>(value);
}

// An upper estimate of the epsilon-NFA's state count (loops multiply their body); counts the
// loops on the way.
class SizeEstimate : public RegexExpressionAlgorithm<nint, nint*> {
public:
    nint Apply(CharSetExpression*, nint*) override { return 2; }
    nint Apply(LoopExpression* e, nint* loops) override {
        ++*loops;
        const long long copies =
            e->max == -1 ? static_cast<long long>(e->min) + 1 : std::max<long long>(e->min, e->max);
        return Saturate(copies * (Invoke(e->expression, loops) + 2) + 2);
    }
    nint Apply(SequenceExpression* e, nint* loops) override {
        return Saturate(static_cast<long long>(Invoke(e->left, loops)) + Invoke(e->right, loops));
    }
    nint Apply(AlternateExpression* e, nint* loops) override {
        return Saturate(2LL + Invoke(e->left, loops) + Invoke(e->right, loops));
    }
    nint Apply(BeginExpression*, nint*) override { return 2; }
    nint Apply(EndExpression*, nint*) override { return 2; }
    nint Apply(CaptureExpression* e, nint* loops) override {
        return Saturate(2LL + Invoke(e->expression, loops));
    }
    nint Apply(MatchExpression*, nint*) override { return 2; }
    nint Apply(PositiveExpression* e, nint* loops) override {
        return Saturate(2LL + Invoke(e->expression, loops));
    }
    nint Apply(NegativeExpression* e, nint* loops) override {
        return Saturate(2LL + Invoke(e->expression, loops));
    }
    nint Apply(UsingExpression*, nint*) override { return 2; }
};

// The ways the backtracking search can pass a node without consuming a character: anchors,
// look-aheads and back-references pass one way, and a loop of optional copies multiplies its
// body's ways (`{min,max}` of a body of e ways gives e^min (e+1)^(max-min)), so that counted
// loops of anchors such as `^{0,3}{2,8}` give millions of paths at a single position. An
// unbounded loop over a body of several ways may go round again as long as each round ends in
// a state the path has not yet visited at that position, which the estimate does not follow:
// it counts as more than any budget. `worst` receives the most ways found anywhere in the tree.
class EmptyWays : public RegexExpressionAlgorithm<double, double*> {
public:
    double Apply(CharSetExpression*, double*) override { return 0; }
    double Apply(LoopExpression* e, double* worst) override {
        const double body = Invoke(e->expression, worst);
        if (e->max == -1 && body > 1)
            return Note(HUGE_VAL, worst);
        const double extra = e->max == -1 ? 1 : std::max(0, e->max - e->min);
        return Note(std::pow(body, std::max(0, e->min)) * std::pow(body + 1, extra), worst);
    }
    double Apply(SequenceExpression* e, double* worst) override {
        return Note(Invoke(e->left, worst) * Invoke(e->right, worst), worst);
    }
    double Apply(AlternateExpression* e, double* worst) override {
        return Note(Invoke(e->left, worst) + Invoke(e->right, worst), worst);
    }
    double Apply(BeginExpression*, double*) override { return 1; }
    double Apply(EndExpression*, double*) override { return 1; }
    double Apply(CaptureExpression* e, double* worst) override {
        return Invoke(e->expression, worst);
    }
    double Apply(MatchExpression*, double*) override { return 1; }
    double Apply(PositiveExpression* e, double* worst) override {
        Note(Invoke(e->expression, worst), worst);
        return 1;
    }
    double Apply(NegativeExpression* e, double* worst) override {
        Note(Invoke(e->expression, worst), worst);
        return 1;
    }
    double Apply(UsingExpression*, double*) override { return 1; }

private:
    static double Note(double ways, double* worst) {
        *worst = std::max(*worst, ways);
        return ways;
    }
};

// The deepest nesting of look-aheads.
class LookAheadDepth : public RegexExpressionAlgorithm<int, void*> {
public:
    int Apply(CharSetExpression*, void*) override { return 0; }
    int Apply(LoopExpression* e, void*) override { return Invoke(e->expression, nullptr); }
    int Apply(SequenceExpression* e, void*) override {
        return std::max(Invoke(e->left, nullptr), Invoke(e->right, nullptr));
    }
    int Apply(AlternateExpression* e, void*) override {
        return std::max(Invoke(e->left, nullptr), Invoke(e->right, nullptr));
    }
    int Apply(BeginExpression*, void*) override { return 0; }
    int Apply(EndExpression*, void*) override { return 0; }
    int Apply(CaptureExpression* e, void*) override { return Invoke(e->expression, nullptr); }
    int Apply(MatchExpression*, void*) override { return 0; }
    int Apply(PositiveExpression* e, void*) override { return 1 + Invoke(e->expression, nullptr); }
    int Apply(NegativeExpression* e, void*) override { return 1 + Invoke(e->expression, nullptr); }
    int Apply(UsingExpression*, void*) override { return 0; }
};

// The backtracking matcher, and whether its memo serves the pattern.
struct FuzzRich : RichInterpretor {
    explicit FuzzRich(Automaton::Ref dfa) : RichInterpretor(dfa) {}
    bool Memoised() const { return memoSlotCount > 0; }
    // Whether a back-reference reads some capture.
    bool References() const {
        return std::find(memoReferenced.begin(), memoReferenced.end(), 1) != memoReferenced.end();
    }
    // Whether the turns of loops around captures of one character are taken a turn at a step.
    void TakeTurns(bool take) { turns = take; }
    // The bound a memoised search stays within: each (state, position) pair fails at most once,
    // after trying each of its transitions, and the steps before the memo is set up come on top.
    // A look-ahead's body is a search of its own, begun at most once per position from each
    // state with a transition into it, at each of `depth` levels of nesting.
    nuint64_t StepBound(size_t length, int depth) const {
        nuint64_t transitions = 0;
        nuint64_t lookAheads = 0;
        for (nint s = 0; s < dfa->states.size(); s++) {
            const auto& list = dfa->states[s]->transitions;
            transitions += static_cast<nuint64_t>(list.size()) + 1;
            for (nint t = 0; t < list.size(); t++) {
                const Transition::Type type = list[t]->type;
                lookAheads += type == Transition::Positive || type == Transition::Negative;
            }
        }
        double bound = 2.0 * (memoAfterSteps + 64) + 4.0 * transitions * (length + 2);
        for (int level = 0; level < depth; level++)
            bound *= 1.0 + static_cast<double>(lookAheads) * (length + 2);
        return bound < 1e18 ? static_cast<nuint64_t>(bound) : nuint64_t(1e18);
    }
};

// A bounded search of a memoised pattern, which must end within the bound.
bool BoundedSearch(FuzzRich& rich, const wchar_t* input, const wchar_t* begin, size_t length,
                   int depth, bool head, RichResult& result) {
    RichLimits limits;
    limits.maxSteps = rich.StepBound(length, depth);
    RichSearch search(limits);
    const bool found = head ? rich.MatchHead(input, begin, result, search)
                            : rich.Match(input, begin, result, search);
    Check(search.GetOutcome() == RichSearch::Finished);
    return found;
}

// Whether two searches found the same match, captures and all.
bool SameMatch(const RichResult& one, const RichResult& other) {
    if (one.start != other.start || one.length != other.length ||
        one.captures.size() != other.captures.size()) {
        return false;
    }
    for (nint i = 0; i < one.captures.size(); i++) {
        if (!(one.captures[i] == other.captures[i]))
            return false;
    }
    return true;
}

// The backtracking search may try about (2 loops + 1) ways per character, times the ways it can
// pass parts of the pattern without consuming; the text it sees is kept short enough for that
// to stay within the budget, and a pattern over the budget even at one position is not run.
bool RichFits(nint loops, double emptyWays, size_t length) {
    if (length > kMaxRichText)
        return false;
    double paths = std::max(1.0, emptyWays);
    for (size_t i = 0; i < length; i++)
        paths *= 2.0 * loops + 1;
    return paths <= kRichBudget;
}

void Run(const std::wstring& pattern, const std::wstring& text) {
    Expression::Ref expression;
    CharRange::List subsets;
    try {
        expression = ParseRegexExpression(pattern)->Merge();
    } catch (const char*) {
        return;
    } catch (const wchar_t*) {
        return;
    }
    nint loops = 0;
    if (SizeEstimate().Invoke(expression, &loops) > kMaxSize)
        return;
    double emptyWays = 1;
    EmptyWays().Invoke(expression, &emptyWays);
    const int depth = LookAheadDepth().Invoke(expression, nullptr);
    expression->NormalizeCharSet(subsets);
    const bool comparable = expression->HasNoExtension();

    std::unique_ptr<PureInterpretor> pure;
    try {
        pure.reset(new PureInterpretor(ToDfa(expression, PureEpsilonChecker), subsets));
    } catch (const char*) {
        // Anchors, back-references, look-aheads and lazy loops: the pure path refuses them.
    }
    std::unique_ptr<FuzzRich> built;
    try {
        built.reset(new FuzzRich(ToDfa(expression, RichEpsilonChecker)));
    } catch (const char*) {
        return;  // a DFA over the conversion's limits: refused as too complex, as documented
    }
    FuzzRich& rich = *built;

    const wchar_t* begin = text.c_str();
    const size_t length = std::char_traits<wchar_t>::length(begin);  // up to an early zero
    if (pure) {
        PureResult result;
        pure->Match(begin, begin, result);
        for (size_t at = 0; at <= length; at++) {
            pure->MatchHead(begin + at, begin, result);
            pure->Transit(begin[at], static_cast<nint>(at) - 1);
        }
        pure->PrepareForRelatedFinalStateTable();
        pure->GetRelatedFinalState(pure->GetStartState());
    }
    // Where the memo bounds the search: no back-reference makes versions of the captures.
    const bool memoised = rich.Memoised() && !rich.References();
    if (memoised || RichFits(loops, emptyWays, length)) {
        RichResult result;
        // The turns of loops around captures of one character, taken a turn at a step, find
        // what the general steps find.
        RichResult general;
        bool found[2];
        for (bool take : {true, false}) {
            RichResult& into = take ? result : general;
            rich.TakeTurns(take);
            found[take] = memoised ? BoundedSearch(rich, begin, begin, length, depth, false, into)
                                   : rich.Match(begin, begin, into);
        }
        rich.TakeTurns(true);
        Check(found[0] == found[1] && (!found[1] || SameMatch(result, general)));
        for (size_t at = 0; at <= length; at++) {
            const bool richFound =
                memoised ? BoundedSearch(rich, begin + at, begin, length, depth, true, result)
                         : rich.MatchHead(begin + at, begin, result);
            for (nint i = 0; i < result.captures.size(); i++) {
                const CaptureRecord& record = result.captures[i];
                Check(record.length >= 0 && record.start >= 0 &&
                      static_cast<size_t>(record.start + record.length) <= length);
            }
            if (!pure || !comparable)
                continue;
            PureResult pureResult;
            const bool pureFound = pure->MatchHead(begin + at, begin, pureResult);
            if (pureFound)
                Check(richFound && result.length <= pureResult.length);
            if (richFound && result.length > 0) {
                Check(pureFound && pureResult.length >= result.length);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    const std::wstring pattern = Decode(data, end, kMaxPattern);
    const std::wstring text = Decode(data, end, kMaxPureText);
    Run(pattern, text);
    return 0;
}
