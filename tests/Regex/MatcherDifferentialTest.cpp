// The two matchers against each other on random extension-free patterns and random texts. At
// every position: where the table-driven matcher finds a match, the backtracking matcher finds
// one no longer (it takes the first path in priority order, the other the longest); where the
// backtracking matcher finds a non-empty match, the table-driven matcher finds one at least as
// long (it never reports an empty one).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "MatcherPipeline.h"
#include "RandomPatternGrammar.h"

using namespace nubo;
using namespace nubo::regex_internal;

namespace {

// Builds random patterns over the letters a to c from sets, sequences, alternations and
// greedy loops.
class PatternMaker : public regex_test::RandomPatternGrammar {
public:
    explicit PatternMaker(unsigned seed) : RandomPatternGrammar(seed, 3) {}

    // A pattern of at most 40 characters, so that the DFAs stay small.
    std::wstring Make() {
        for (;;) {
            std::wstring pattern = Alternation(1 + Pick(2));
            if (pattern.size() <= 40)
                return pattern;
        }
    }
    std::wstring Text(size_t maxLength) {
        std::wstring text;
        const size_t length = Pick(static_cast<int>(maxLength) + 1);
        for (size_t i = 0; i < length; i++)
            text += static_cast<wchar_t>(L'a' + Pick(4));
        return text;
    }

private:
    std::wstring Unit(int depth) override {
        static const wchar_t* const atoms[] = {L"a",     L"b",   L"c",   L"[ab]", L"[^a]",
                                               L"[a-c]", L"\\w", L"\\.", L"[b-d]"};
        static const wchar_t* const loops[] = {L"",  L"",    L"",      L"*",    L"+",
                                               L"?", L"{2}", L"{0,2}", L"{1,}", L"{0}"};
        std::wstring unit = depth > 0 && Pick(3) == 0 ? L"(" + Alternation(depth - 1) + L")"
                                                      : atoms[Pick(sizeof atoms / sizeof atoms[0])];
        return unit + loops[Pick(sizeof loops / sizeof loops[0])];
    }
};

TEST(MatcherDifferentialTest, BothMatchersAgreeOnExtensionFreePatterns) {
    PatternMaker maker(20261220);
    for (int p = 0; p < 400; p++) {
        const std::wstring pattern = maker.Make();
        auto pure = regex_test::CompilePure(pattern);
        auto rich = regex_test::CompileRich(pattern);
        for (int t = 0; t < 30; t++) {
            const std::wstring text = maker.Text(8);
            const wchar_t* begin = text.c_str();
            for (size_t at = 0; at <= text.size(); at++) {
                SCOPED_TRACE(testing::Message()
                             << "pattern " << std::string(pattern.begin(), pattern.end())
                             << " text " << std::string(text.begin(), text.end()) << " at " << at);
                PureResult pureResult;
                RichResult richResult;
                const bool pureFound = pure->MatchHead(begin + at, begin, pureResult);
                const bool richFound = rich->MatchHead(begin + at, begin, richResult);
                if (pureFound) {
                    ASSERT_TRUE(richFound);
                    EXPECT_LE(richResult.length, pureResult.length);
                    EXPECT_GT(pureResult.length, 0);
                }
                if (richFound && richResult.length > 0) {
                    ASSERT_TRUE(pureFound);
                    EXPECT_GE(pureResult.length, richResult.length);
                }
            }
        }
    }
}

}  // namespace
