// FoldCase and MapCharSets: which characters fold, what stays exact, and that the given tree is
// left alone however it is shaped.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexCaseFold.h"
#include "nubo/Regex/RegexParser.h"

using namespace nubo::regex;
using namespace nubo::regex_internal;

namespace {

class RegexCaseFoldTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

Expression::Ref Folded(const std::wstring& pattern) {
    return FoldCase(ParseRegexExpression(pattern)->Merge());
}

TEST_F(RegexCaseFoldTest, FoldedPatternsMatchInAnyCase) {
    struct {
        const wchar_t* pattern;
        const wchar_t* text;
        bool matches;
    } cases[] = {
        {L"hello", L"HeLLo", true},
        {L"HELLO", L"hello", true},
        {L"[a-c]+x", L"AbCX", true},
        {L"[^a]", L"A", false},  // the negated set leaves out both cases
        {L"[^a]", L"b", true},
        {L"k", L"\x212A", true},  // KELVIN SIGN lower-cases to k
        {L"K", L"\x212A", true},
        {L"\x212A", L"K", true},
        {L"stra\xDF"
         L"e",
         L"STRA\xDF"
         L"E",
         true},                      // no one-character upper case: itself
        {L"\x3A3", L"\x3C3", true},  // Greek sigma
        {L"caf\xE9", L"CAF\xC9", true},
        {L"\\d+", L"12", true},
        {L"a\\.b", L"AxB", true},
        {L"(<x>a)(<$x>)", L"aA", false},  // a back-reference matches the text as captured
        {L"(<x>a)(<$x>)", L"AA", true},
        {L"(<#w>ab)(<&w>)c", L"ABC", true},
    };
    for (const auto& each : cases) {
        Regex regex(Folded(each.pattern));
        EXPECT_EQ(regex.Test(each.text), each.matches) << each.pattern << " on " << each.text;
    }
}

TEST_F(RegexCaseFoldTest, InTheCLocaleOnlyAsciiLettersFold) {
    std::setlocale(LC_CTYPE, "C");
    EXPECT_TRUE(Regex(Folded(L"ab")).Test(L"AB"));
    EXPECT_FALSE(Regex(Folded(L"\xE9")).Test(L"\xC9"));
}

TEST_F(RegexCaseFoldTest, FoldedSetsStayDisjointAndSorted) {
    Expression::Ref tree = Folded(L"[a-cX-Z0]");
    auto set = dynamic_cast<CharSetExpression*>(tree.Obj());
    ASSERT_NE(set, nullptr);
    std::wstring ranges;
    for (nubo::nint i = 0; i < set->ranges.size(); i++)
        ranges += std::wstring(1, set->ranges[i].begin) + L"-" + set->ranges[i].end + L" ";
    EXPECT_EQ(ranges, L"0-0 A-C X-Z a-c x-z ");
}

TEST_F(RegexCaseFoldTest, TheGivenTreeIsNotChanged) {
    Expression::Ref tree = ParseRegexExpression(L"ab|c")->Merge();
    Expression::Ref folded = FoldCase(tree);
    EXPECT_TRUE(Regex(folded).Test(L"C"));
    EXPECT_FALSE(Regex(tree).Test(L"C"));
    EXPECT_TRUE(Regex(tree).Test(L"c"));
}

// A long literal is a chain of sequences as deep as it is long; a definition used many times
// is one node with many parents. Neither may cost a native call per node or per path.
TEST_F(RegexCaseFoldTest, DeepAndSharedTreesFold) {
    std::wstring literal(20000, L'q');
    Regex deep(Folded(literal));
    EXPECT_TRUE(deep.Test(std::wstring(20000, L'Q')));

    std::wstring shared = L"(<#a0>x)";
    for (int i = 1; i < 40; i++)
        shared += L"(<#a" + std::to_wstring(i) + L">(<&a" + std::to_wstring(i - 1) + L">)(<&a" +
                  std::to_wstring(i - 1) + L">))";
    shared += L"(<&a39>)|y";
    Expression::Ref tree = Folded(shared);  // 2^39 paths to x: copied once, not per path
    auto alternate = dynamic_cast<AlternateExpression*>(tree.Obj());
    ASSERT_NE(alternate, nullptr);
    EXPECT_TRUE(Regex(alternate->right).Test(L"Y"));
}

TEST_F(RegexCaseFoldTest, MapCharSetsRewritesEverySetAndKeepsMissingChildren) {
    nubo::nint seen = 0;
    Expression::Ref tree = ParseRegexExpression(L"a(?b)(=c)[^d]")->Merge();
    Expression::Ref copy = MapCharSets(tree, [&](CharSetExpression& set) {
        seen++;
        set.reverse = !set.reverse;
    });
    EXPECT_EQ(seen, 4);
    EXPECT_TRUE(Regex(copy).Test(L"xyzd"));

    nubo::Ptr<SequenceExpression> missing = new SequenceExpression;
    missing->right = new CharSetExpression;
    Expression::Ref missingCopy = MapCharSets(missing, [](CharSetExpression&) {});
    auto sequence = dynamic_cast<SequenceExpression*>(missingCopy.Obj());
    ASSERT_NE(sequence, nullptr);
    EXPECT_FALSE(sequence->left);
    EXPECT_TRUE(sequence->right);
    EXPECT_FALSE(MapCharSets(Expression::Ref(), [](CharSetExpression&) {}));
}

}  // namespace
