// The table-driven matcher's scan (Match) against the plain definition, MatchHead tried at every
// position in turn: on random patterns, on random texts long enough that the scan merges its
// walks, and on texts of one repeated character that make every walk run to the end. Match must
// give the same answer and fill the result with the same fields, after a success and after a
// failure.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "MatcherPipeline.h"
#include "tests/Regex/PatternText.h"

using namespace nubo;
using namespace nubo::regex_internal;
using nubo::regex_test::Narrow;

namespace {

// What Match is defined to do: the first position at which MatchHead succeeds; after a failure
// the result of the last position tried.
bool PlainScan(PureInterpretor& pure, const wchar_t* input, const wchar_t* start,
               PureResult& result) {
    for (const wchar_t* read = input; *read != 0; read++) {
        if (pure.MatchHead(read, start, result))
            return true;
    }
    return false;
}

void ExpectSameScan(PureInterpretor& pure, const std::wstring& text, size_t from) {
    PureResult expected{-7, -7, -7, -7};
    PureResult actual{-7, -7, -7, -7};
    const wchar_t* begin = text.c_str();
    ASSERT_EQ(pure.Match(begin + from, begin, actual),
              PlainScan(pure, begin + from, begin, expected));
    EXPECT_EQ(actual.start, expected.start);
    EXPECT_EQ(actual.length, expected.length);
    EXPECT_EQ(actual.finalState, expected.finalState);
    EXPECT_EQ(actual.terminateState, expected.terminateState);
}

TEST(PureScanTest, MatchEqualsMatchHeadAtEveryPosition) {
    std::mt19937 random(20261224);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    static const wchar_t* const units[] = {L"a", L"b",  L"[ab]",  L"\\.",   L"a*",     L"b+",
                                           L"c", L"a?", L"(ab)+", L"[^c]*", L"(a|bc)", L"a{3}"};
    for (int p = 0; p < 300; p++) {
        std::wstring pattern;
        for (int n = 1 + pick(4); n > 0; n--)
            pattern += units[pick(sizeof units / sizeof units[0])];
        if (pick(3) == 0)
            pattern += L"|" + std::wstring(units[pick(sizeof units / sizeof units[0])]) + L"c";
        auto pure = regex_test::CompilePure(pattern);
        for (int t = 0; t < 6; t++) {
            std::wstring text;
            const int length = pick(3) == 0 ? pick(8) : 200 + pick(600);
            const int alphabet = 1 + pick(3);  // few letters: long walks, late or no match
            for (int i = 0; i < length; i++)
                text += static_cast<wchar_t>(L'a' + pick(alphabet));
            SCOPED_TRACE(testing::Message() << "pattern " << Narrow(pattern) << " text of "
                                            << text.size() << " from 0");
            ExpectSameScan(*pure, text, 0);
            if (!text.empty())
                ExpectSameScan(*pure, text, pick(static_cast<int>(text.size())));
        }
    }
}

// The walks of these patterns run to the end of the text from every position: the scan that
// restarts at each position would read the text's length squared over two characters.
TEST(PureScanTest, RepeatedCharacterTextsThatNeverMatch) {
    const std::wstring text(100 * 1024, L'a');
    for (const wchar_t* pattern : {L"\\.*x", L"a+b", L"(aa)*b", L"a*(b|ab)"}) {
        SCOPED_TRACE(Narrow(pattern));
        auto pure = regex_test::CompilePure(pattern);
        PureResult result;
        EXPECT_FALSE(pure->Match(text.c_str(), text.c_str(), result));
        EXPECT_EQ(result.start, static_cast<nint>(text.size()) - 1);  // the last position tried
        EXPECT_EQ(result.length, 1);
        ExpectSameScan(*pure, text.substr(0, 3000), 0);
    }
    // A match at the very end is found from the earliest position that reaches it.
    auto pure = regex_test::CompilePure(L"a+b");
    const std::wstring ending = text + L"b";
    PureResult result;
    ASSERT_TRUE(pure->Match(ending.c_str(), ending.c_str(), result));
    EXPECT_EQ(result.start, 0);
    EXPECT_EQ(result.length, static_cast<nint>(ending.size()));
}

}  // namespace
