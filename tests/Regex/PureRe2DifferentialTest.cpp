// The table-driven matcher against RE2 in longest-match mode, on random extension-free patterns
// (sets, concatenation, groups, alternation, greedy loops with small bounds) over a small
// alphabet and random texts. At every start position of every text the longest non-empty match
// must be the same: RE2 runs anchored at that position, and where RE2's longest match there is
// empty (or there is none), nubo finds none.
//
// Where the two languages differ by design, a pattern is translated by these rules, never
// skipped:
//   1. nubo's any character `\.` is U+0001 to U+FFFF; RE2's is `(?s:.)`. The texts use a to d.
//   2. nubo reads `{m,n}` with n below m as exactly m copies; RE2 is given `{m}`.
//   3. nubo's `(e)` groups without capturing, its `(?e)` captures; the table-driven matcher
//      ignores captures, so both become `(?:e)`.
//   4. nubo never reports an empty match (its DFA's start state is never final): an empty RE2
//      match counts as no match.
#include <gtest/gtest.h>

#include <re2/re2.h>

#include <random>
#include <string>

#include "MatcherPipeline.h"

using namespace nubo;
using namespace nubo::regex_internal;

namespace {

// The sanitizer builds check memory safety, which a tenth of the patterns shows as well; the
// plain build checks the whole sample.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const int kPatterns = 400;
#else
const int kPatterns = 4000;
#endif

struct PatternPair {
    std::wstring nubo;
    std::string re2;
};

class Re2PatternMaker {
public:
    explicit Re2PatternMaker(unsigned seed) : random(seed) {}

    // A pattern of at most 40 characters in nubo's syntax, so that the DFAs stay small.
    PatternPair Make() {
        for (;;) {
            PatternPair pattern = Alternation(2);
            if (pattern.nubo.size() <= 40)
                return pattern;
        }
    }

    std::wstring Text(int maxLength) {
        std::wstring text;
        for (int length = Pick(maxLength + 1); length > 0; length--)
            text += static_cast<wchar_t>(L'a' + Pick(4));
        return text;
    }

private:
    std::mt19937 random;

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    PatternPair Alternation(int depth) {
        PatternPair pattern = Sequence(depth);
        while (Pick(3) == 0) {
            PatternPair right = Sequence(depth);
            pattern = {pattern.nubo + L"|" + right.nubo, pattern.re2 + "|" + right.re2};
        }
        return pattern;
    }

    PatternPair Sequence(int depth) {
        PatternPair pattern = Unit(depth);
        for (int more = Pick(3); more > 0; more--) {
            PatternPair next = Unit(depth);
            pattern = {pattern.nubo + next.nubo, pattern.re2 + next.re2};
        }
        return pattern;
    }

    PatternPair Unit(int depth) {
        static const PatternPair atoms[] = {
            {L"a", "a"},         {L"b", "b"},          {L"c", "c"},     {L"[ab]", "[ab]"},
            {L"[^a]", "[^a]"},   {L"[a-c]", "[a-c]"},  {L"\\w", "\\w"}, {L"\\.", "(?s:.)"},
            {L"[b-d]", "[b-d]"}, {L"[ac-d]", "[ac-d]"}};
        PatternPair unit;
        if (depth > 0 && Pick(3) == 0) {
            PatternPair inner = Alternation(depth - 1);
            const wchar_t* open = Pick(2) ? L"(" : L"(?";
            unit = {open + inner.nubo + L")", "(?:" + inner.re2 + ")"};
        } else {
            unit = atoms[Pick(sizeof atoms / sizeof atoms[0])];
        }
        return Loop(unit);
    }

    PatternPair Loop(PatternPair unit) {
        // Wrapping a loop in a group keeps RE2 from reading two suffixes as one.
        auto wrap = [](const std::string& re2) { return "(?:" + re2 + ")"; };
        switch (Pick(10)) {
            case 0:
                return {unit.nubo + L"*", wrap(unit.re2) + "*"};
            case 1:
                return {unit.nubo + L"+", wrap(unit.re2) + "+"};
            case 2:
                return {unit.nubo + L"?", wrap(unit.re2) + "?"};
            case 3: {
                const int m = Pick(4);
                const int n = m + Pick(3);
                return {unit.nubo + L"{" + std::to_wstring(m) + L"," + std::to_wstring(n) + L"}",
                        wrap(unit.re2) + "{" + std::to_string(m) + "," + std::to_string(n) + "}"};
            }
            case 4: {
                const int m = 1 + Pick(3);
                return {unit.nubo + L"{" + std::to_wstring(m) + L",}",
                        wrap(unit.re2) + "{" + std::to_string(m) + ",}"};
            }
            case 5: {  // rule 2
                const int m = 2 + Pick(2);
                return {
                    unit.nubo + L"{" + std::to_wstring(m) + L"," + std::to_wstring(m - 1) + L"}",
                    wrap(unit.re2) + "{" + std::to_string(m) + "}"};
            }
            default:
                return unit;
        }
    }
};

TEST(PureRe2DifferentialTest, LongestMatchAtEveryPositionAgrees) {
    Re2PatternMaker maker(20261221);
    RE2::Options options;
    options.set_longest_match(true);
    options.set_log_errors(false);
    int patterns = 0;
    long positions = 0;
    long matched = 0;
    for (; patterns < kPatterns; patterns++) {
        const PatternPair pattern = maker.Make();
        RE2 peer(pattern.re2, options);
        ASSERT_TRUE(peer.ok()) << pattern.re2 << ": " << peer.error();
        std::unique_ptr<PureInterpretor> pure;
        try {
            pure = regex_test::CompilePure(pattern.nubo);
        } catch (const char* message) {
            FAIL() << "pattern " << pattern.re2 << ": " << message;
        } catch (const wchar_t*) {
            FAIL() << "pattern " << pattern.re2 << ": a wide message";
        }
        for (int t = 0; t < 16; t++) {
            const std::wstring text = maker.Text(10);
            const std::string narrow(text.begin(), text.end());
            const wchar_t* begin = text.c_str();
            for (size_t at = 0; at < text.size(); at++, positions++) {
                re2::StringPiece found;
                const bool peerFound =
                    peer.Match(narrow, at, narrow.size(), RE2::ANCHOR_START, &found, 1) &&
                    !found.empty();  // rule 4
                PureResult result;
                const bool nuboFound = pure->MatchHead(begin + at, begin, result);
                ASSERT_EQ(nuboFound, peerFound)
                    << "pattern " << pattern.re2 << " text " << narrow << " at " << at;
                if (nuboFound) {
                    matched++;
                    ASSERT_EQ(static_cast<size_t>(result.length), found.size())
                        << "pattern " << pattern.re2 << " text " << narrow << " at " << at;
                }
            }
        }
    }
    RecordProperty("patterns", patterns);
    RecordProperty("positions", static_cast<int>(positions));
    std::printf("%d patterns, %ld positions compared, %ld with a match\n", patterns, positions,
                matched);
}

}  // namespace
