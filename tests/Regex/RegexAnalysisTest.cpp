// Tests of the structural analyses of expression trees: IsEqual, HasNoExtension and
// CanTreatAsPure, per node class, on deep trees and on graphs shared by resolution.
#include <gtest/gtest.h>

#include <string>

#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"
#include "tests/Regex/PatternText.h"

using namespace nubo;
using namespace nubo::regex_internal;
using namespace nubo::regex_test;

namespace {

struct EqualityCase {
    const wchar_t* left;
    const wchar_t* right;
    bool equal;
};

const EqualityCase kEqualityCases[] = {
    {L"a", L"a", true},
    {L"abc|d*e{2,3}?", L"abc|d*e{2,3}?", true},
    {L"[^a-c]", L"[a-c]", false},  // reverse differs
    {L"[a-c]", L"[a-bc]", false},  // the same characters, split differently
    {L"[a-c]", L"[a-d]", false},
    {L"[ab]", L"[a]", false},       // number of ranges
    {L"a*", L"a*?", false},         // only preferlong differs
    {L"a{2,3}", L"a{2,4}", false},  // max
    {L"a{2,3}", L"a{1,3}", false},  // min
    {L"a*", L"b*", false},          // the bodies
    {L"^", L"$", false},
    {L"^", L"^", true},
    {L"$", L"$", true},
    {L"ab", L"ab", true},
    {L"ab", L"ac", false},  // right compared after an equal left
    {L"ab", L"cb", false},
    {L"a|b", L"b|a", false},  // branches compared by position
    {L"ab", L"a|b", false},   // another node class
    {L"(<x>a)", L"(<x>a)", true},
    {L"(<x>a)", L"(<y>a)", false},
    {L"(?a)", L"(<x>a)", false},  // the empty name is a name too
    {L"(?a)", L"(?b)", false},
    {L"(<$x>)", L"(<$x>)", true},
    {L"(<$x>)", L"(<$y>)", false},
    {L"(<$x;1>)", L"(<$x>)", false},  // index
    {L"(<$3>)", L"(<$4>)", false},
    {L"(=a)", L"(=a)", true},
    {L"(=a)", L"(=b)", false},
    {L"(=a)", L"(!a)", false},
    {L"(!a)", L"(!a)", true},
    {L"(!a)", L"(!b)", false},
};

TEST(RegexAnalysisTest, IsEqualComparesShapeAndContents) {
    for (const EqualityCase& c : kEqualityCases) {
        Expression::Ref left = Merged(c.left);
        Expression::Ref right = Merged(c.right);
        EXPECT_EQ(left->IsEqual(right.Obj()), c.equal) << "left " << c.left << " right " << c.right;
        EXPECT_EQ(right->IsEqual(left.Obj()), c.equal) << "left " << c.right << " right " << c.left;
        EXPECT_TRUE(left->IsEqual(left.Obj())) << c.left;
    }
}

TEST(RegexAnalysisTest, IsEqualComparesReferencesByName) {
    RegexExpression::Ref a = ParseRegexExpression(L"(<#a>x)(<#b>x)(<&a>)");
    RegexExpression::Ref sameName = ParseRegexExpression(L"(<#a>y)(<&a>)");
    RegexExpression::Ref otherName = ParseRegexExpression(L"(<#a>x)(<#b>x)(<&b>)");
    EXPECT_TRUE(a->expressions->IsEqual(sameName->expressions.Obj()));
    EXPECT_FALSE(a->expressions->IsEqual(otherName->expressions.Obj()));
}

TEST(RegexAnalysisTest, IsEqualWithNullIsFalse) {
    EXPECT_FALSE(Merged(L"a")->IsEqual(nullptr));
    EXPECT_FALSE(Merged(L"ab*")->IsEqual(nullptr));
    Ptr<BeginExpression> begin = new BeginExpression;
    EXPECT_FALSE(begin->IsEqual(nullptr));
}

struct ExtensionCase {
    const wchar_t* code;
    bool hasNoExtension;
    bool canTreatAsPure;
};

const ExtensionCase kExtensionCases[] = {
    {L"a", true, true},
    {L"[^a-z]", true, true},
    {L"ab|c*", true, true},
    {L"a+b?c{2,}d{1,3}", true, true},
    {L"(<#d>\\d)(<&d>)+", true, true},  // resolved references leave no trace
    {L"(?a)", false, true},
    {L"x(<n>a|b)*", false, true},
    {L"(?(<n>a)b)c", false, true},
    {L"a*?", false, false},
    {L"(?a*?)", false, false},
    {L"abc(d|e(f|g?"
     L"?))",
     false, false},  // one lazy loop deep inside
    {L"^a", false, false},
    {L"a$", false, false},
    {L"(?a)(<$1>)", false, false},
    {L"(<$x>)", false, false},
    {L"(=a)b", false, false},
    {L"(!a)b", false, false},
    {L"a|(?b)(=c)", false, false},
};

TEST(RegexAnalysisTest, ExtensionsPerNodeClass) {
    for (const ExtensionCase& c : kExtensionCases) {
        Expression::Ref expression = Merged(c.code);
        EXPECT_EQ(expression->HasNoExtension(), c.hasNoExtension) << c.code;
        EXPECT_EQ(expression->CanTreatAsPure(), c.canTreatAsPure) << c.code;
    }
}

TEST(RegexAnalysisTest, UnresolvedReferenceIsAnExtension) {
    RegexExpression::Ref parsed = ParseRegexExpression(L"(<#d>a)(<&d>)");
    EXPECT_FALSE(parsed->expressions->HasNoExtension());
    EXPECT_FALSE(parsed->expressions->CanTreatAsPure());
    RegexExpression::Ref inside = ParseRegexExpression(L"(<#d>a)b(?(<&d>))*");
    EXPECT_FALSE(inside->expressions->CanTreatAsPure());
}

TEST(RegexAnalysisTest, AlgorithmsAgreeWithTheOperations) {
    Expression::Ref expression = Merged(L"a(?b)c*");
    Expression::Ref other = Merged(L"a(?b)c*");
    EXPECT_FALSE(HasNoExtensionAlgorithm().Invoke(expression, nullptr));
    EXPECT_TRUE(CanTreatAsPureAlgorithm().Invoke(expression, nullptr));
    EXPECT_TRUE(IsEqualAlgorithm().Invoke(expression, other.Obj()));
}

TEST(RegexAnalysisTest, DeepChainsDoNotExhaustTheStack) {
    for (const std::wstring& code : {LongLiteral(100000), WordAlternation(20000)}) {
        Expression::Ref expression = Merged(code);
        Expression::Ref copy = Merged(code);
        EXPECT_TRUE(expression->IsEqual(copy.Obj()));
        EXPECT_TRUE(expression->HasNoExtension());
        EXPECT_TRUE(expression->CanTreatAsPure());
    }
    Expression::Ref lazyAtTheEnd = Merged(LongLiteral(100000) + L"x??");
    EXPECT_FALSE(lazyAtTheEnd->HasNoExtension());
    EXPECT_FALSE(lazyAtTheEnd->IsEqual(Merged(LongLiteral(100000) + L"x?").Obj()));
}

// Definitions that each use the previous one twice: the resolved graph has 2^n paths, which
// the analyses must not walk one by one.
std::wstring DoublingDefinitions(nint levels) {
    std::wstring code = L"(<#d0>x)";
    for (nint i = 1; i <= levels; ++i) {
        std::wstring previous = L"(<&d" + std::to_wstring(i - 1) + L">)";
        code += L"(<#d" + std::to_wstring(i) + L">" + previous + previous + L")";
    }
    return code + L"(<&d" + std::to_wstring(levels) + L">)";
}

TEST(RegexAnalysisTest, SharedSubtreesAreJudgedOnce) {
    Expression::Ref expression = Merged(DoublingDefinitions(60));
    Expression::Ref copy = Merged(DoublingDefinitions(60));
    EXPECT_TRUE(expression->HasNoExtension());
    EXPECT_TRUE(expression->CanTreatAsPure());
    EXPECT_TRUE(expression->IsEqual(copy.Obj()));
}

// The expression builder can nest loops, captures and look-aheads deeper than any pattern text
// may: every pass must still walk the tree without one native frame per node.
Expression::Ref DeepUnaryChain(nint depth) {
    Ptr<CharSetExpression> set = new CharSetExpression;
    set->ranges.add(CharRange(L'a', L'a'));
    Expression::Ref node = set;
    for (nint i = 0; i < depth; ++i) {
        if (i % 3 == 0) {
            Ptr<LoopExpression> loop = new LoopExpression;
            loop->expression = node;
            node = loop;
        } else if (i % 3 == 1) {
            Ptr<CaptureExpression> capture = new CaptureExpression;
            capture->expression = node;
            node = capture;
        } else {
            Ptr<SequenceExpression> sequence = new SequenceExpression;
            sequence->left = set;
            sequence->right = node;
            node = sequence;
        }
    }
    return node;
}

TEST(RegexAnalysisTest, HandBuiltDeepNestingDoesNotExhaustTheStack) {
    Expression::Ref tree = DeepUnaryChain(100000);
    RegexExpression::Ref regex = new RegexExpression;
    regex->expressions = tree;
    Expression::Ref merged = regex->Merge();
    EXPECT_TRUE(merged->IsEqual(tree.Obj()));
    EXPECT_FALSE(merged->HasNoExtension());
    EXPECT_TRUE(merged->CanTreatAsPure());
    CharRange::List subsets;
    merged->NormalizeCharSet(subsets);
    EXPECT_EQ(subsets.size(), 1);
}

// Each rule is a conjunction that stops at the first false: a lazy loop is judged without its
// body, a sequence or alternation whose left side fails without its right, and a capture is an
// extension before its body is looked at. The children left out here are never reached.
TEST(RegexAnalysisTest, AnalysesStopAtTheFirstFalse) {
    Ptr<LoopExpression> lazy = new LoopExpression;
    lazy->preferlong = false;
    Ptr<SequenceExpression> sequence = new SequenceExpression;
    sequence->left = new BeginExpression;
    Ptr<AlternateExpression> alternate = new AlternateExpression;
    alternate->left = new EndExpression;
    const Expression::Ref trees[] = {lazy, sequence, alternate};
    for (const Expression::Ref& tree : trees) {
        EXPECT_FALSE(tree->HasNoExtension());
        EXPECT_FALSE(tree->CanTreatAsPure());
    }
    Ptr<CaptureExpression> capture = new CaptureExpression;
    EXPECT_FALSE(capture->HasNoExtension());
}

// A tree with a missing child is a broken precondition of every pass, caught as Invoke would.
TEST(RegexAnalysisDeathTest, AMissingChildStopsEveryPass) {
    Ptr<SequenceExpression> sequence = new SequenceExpression;
    sequence->left = Merged(L"a");
    Ptr<LoopExpression> loop = new LoopExpression;
    loop->expression = sequence;
    RegexExpression::Ref regex = new RegexExpression;
    regex->expressions = loop;
    CharRange::List subsets;
    EXPECT_DEATH(loop->HasNoExtension(), "expression != nullptr");
    EXPECT_DEATH(loop->CanTreatAsPure(), "expression != nullptr");
    EXPECT_DEATH(loop->IsEqual(loop.Obj()), "expression != nullptr");
    EXPECT_DEATH(regex->Merge(), "expression != nullptr");
    EXPECT_DEATH(loop->NormalizeCharSet(subsets), "expression != nullptr");
    EXPECT_FALSE(Merged(L"a*")->IsEqual(loop.Obj()));  // a missing child on the other side
}

}  // namespace
