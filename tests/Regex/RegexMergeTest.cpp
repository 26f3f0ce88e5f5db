// Tests of named-expression resolution: copies, the sharing of one resolved subtree by every
// reference to a definition, the loop and missing-name errors, and deep patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"
#include "tests/Regex/PatternText.h"
#include "tests/Regex/TreeNodes.h"

using namespace nubo;
using namespace nubo::regex_internal;
using namespace nubo::regex_test;

namespace {

// MergeError returns the thrown text as a std::string and the tests compare it whole, so the space
// before the full stop is part of what is checked.
const char* const kLoop = "Regular expression syntax error: Found reference loops .";
const char* const kMissing =
    "Regular expression syntax error: Cannot find sub expression reference.";

// The narrow message that resolving `code` throws, or "" when it throws nothing. A wide message
// fails the test: resolution raises narrow ones only.
std::string MergeError(const std::wstring& code) {
    // Parsing stays outside the try, so a syntax error in the pattern itself escapes and fails the
    // test instead of passing for a resolution error.
    RegexExpression::Ref parsed = ParseRegexExpression(code);
    try {
        parsed->Merge();
    } catch (const char* message) {
        return message;
    } catch (const wchar_t*) {
        // Control then reaches the return of "", so the recorded failure is what exposes a wide
        // message in a case that expects "".
        ADD_FAILURE() << "wide message";
    }
    return "";
}

// Every node reachable from `root`.
std::set<Expression*> NodeSet(Expression* root) {
    // Going through a set drops repeats, so a subtree shared by several parents counts once in
    // size comparisons.
    std::vector<Expression*> nodes = NodesOf(root);
    return std::set<Expression*>(nodes.begin(), nodes.end());
}

bool HasUsing(Expression* root) {
    for (Expression* node : NodesOf(root)) {
        // A node left over from a reference is the sign that resolution missed a place.
        if (dynamic_cast<UsingExpression*>(node))
            return true;
    }
    return false;
}

TEST(RegexMergeTest, WithoutDefinitionsTheResultIsAnIndependentCopy) {
    const wchar_t* codes[] = {L"a", L"[^a-c]b*?|c", L"^(?x)(<n>y)(<$n>)(<$2>)(=z)(!w)$"};
    for (const wchar_t* code : codes) {
        RegexExpression::Ref parsed = ParseRegexExpression(code);
        Expression::Ref merged = parsed->Merge();
        EXPECT_TRUE(merged->IsEqual(parsed->expressions.Obj())) << code;
        // IsEqual compares structure only and would also hold for the very same tree. Comparing
        // addresses proves that no node was reused.
        std::set<Expression*> original = NodeSet(parsed->expressions.Obj());
        for (Expression* node : NodesOf(merged.Obj())) {
            EXPECT_EQ(original.count(node), 0u) << code;
        }
    }
}

TEST(RegexMergeTest, EveryReferenceSharesOneResolvedSubtree) {
    RegexExpression::Ref parsed = ParseRegexExpression(L"(<#d>ab)(<&d>)(<&d>)");
    Expression::Ref merged = parsed->Merge();
    SequenceExpression* sequence = dynamic_cast<SequenceExpression*>(merged.Obj());
    ASSERT_NE(sequence, nullptr);
    // This compares the pointers, not the structure: both places hold the same node. The structure
    // is checked separately with IsEqual.
    EXPECT_EQ(sequence->left, sequence->right);
    EXPECT_TRUE(sequence->left->IsEqual(ParseRegexExpression(L"ab")->expressions.Obj()));
    EXPECT_NE(sequence->left, parsed->definitions[L"d"]);  // a copy, not the parsed body
}

TEST(RegexMergeTest, DefinitionUsedInsideAnotherIsSharedWithLaterReferences) {
    Expression::Ref merged = ParseRegexExpression(L"(<#a>x)(<#b>(<&a>)y)(<&b>)(<&a>)")->Merge();
    // The main expression is b followed by a. Resolved, outer is Seq(Seq(x,y),x), and both x
    // places should be one node.
    auto* outer = dynamic_cast<SequenceExpression*>(merged.Obj());
    ASSERT_NE(outer, nullptr);
    auto* b = dynamic_cast<SequenceExpression*>(outer->left.Obj());
    ASSERT_NE(b, nullptr);
    // Resolving b resolves a on the way. The later direct reference to a must pick up that stored
    // result rather than make a second copy.
    EXPECT_EQ(b->left, outer->right);
    EXPECT_TRUE(outer->right->IsEqual(ParseRegexExpression(L"x")->expressions.Obj()));
}

TEST(RegexMergeTest, CapturesInADefinitionKeepTheirNames) {
    Expression::Ref merged = ParseRegexExpression(L"(<#c>(<n>a))(<&c>)(<&c>)")->Merge();
    auto* sequence = dynamic_cast<SequenceExpression*>(merged.Obj());
    ASSERT_NE(sequence, nullptr);
    auto* capture = dynamic_cast<CaptureExpression*>(sequence->left.Obj());
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->name, L"n");
    EXPECT_EQ(sequence->left, sequence->right);
}

TEST(RegexMergeTest, TheParsedPatternIsLeftUnchanged) {
    // The loop wraps the reference, giving {1,-1}(Use<d>), so the reference to replace sits below
    // the root.
    RegexExpression::Ref parsed = ParseRegexExpression(L"(<#d>\\d)(<&d>)+");
    Expression::Ref first = parsed->Merge();
    Expression::Ref second = parsed->Merge();
    // Each run builds a new tree, so the two results have equal structure but different roots.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->IsEqual(second.Obj()));
    EXPECT_TRUE(HasUsing(parsed->expressions.Obj()));
    EXPECT_FALSE(HasUsing(first.Obj()));
    auto* loop = dynamic_cast<LoopExpression*>(first.Obj());
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->expression->IsEqual(parsed->definitions[L"d"].Obj()));
}

TEST(RegexMergeTest, TheRunRecordsEveryResolvedDefinition) {
    RegexExpression::Ref parsed = ParseRegexExpression(L"(<#a>x)(<#b>(<&a>)y)(<#u>z)(<&b>)");
    // The parameter is made by hand here so that its definitions can be read after the run. It
    // holds a plain pointer to the pattern, so parsed has to live until Invoke returns.
    MergeParameter merge;
    merge.regex = parsed.Obj();
    Expression::Ref merged = MergeAlgorithm().Invoke(parsed->expressions, &merge);
    EXPECT_EQ(merge.definitions.size(), 2);  // u is never referenced
    // The main expression is nothing but a reference to b, so the result is the recorded node
    // itself.
    EXPECT_EQ(merge.definitions[L"b"], merged);
    auto* b = dynamic_cast<SequenceExpression*>(merged.Obj());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(merge.definitions[L"a"], b->left);
}

struct ErrorCase {
    const wchar_t* code;
    const char* message;  // "" when the pattern resolves
};

// In the third row the way back to a runs through an alternation, a loop and a capture, so the
// search for loops has to follow each of these nodes. In the ordering rows a leads to the missing
// zz and b uses itself, so whichever is reached first decides the message.
const ErrorCase kErrorCases[] = {
    {L"(<#a>x(<&a>))(<&a>)", kLoop},             // a definition using itself
    {L"(<#a>(<&b>))(<#b>(<&a>))(<&a>)", kLoop},  // a cycle through two definitions
    {L"(<#a>(<&b>))(<#b>y|(?(<&a>))*)(<&a>)", kLoop},
    {L"(<&zz>)", kMissing},
    {L"(<#a>(<&zz>))(<&a>)", kMissing},
    {L"(<#u>(<&zz>))a", ""},  // never used: never reported
    {L"(<#u>(<&u>))a", ""},
    {L"(<#a>x)(<&a>)(<&a>)", ""},  // a second use is no loop
    // The first error met, depth first and left before right, is the one raised.
    {L"(<#a>(<&zz>))(<#b>(<&b>))(<&b>)(<&a>)", kLoop},
    {L"(<#a>(<&zz>))(<#b>(<&b>))(<&a>)(<&b>)", kMissing},
    {L"(<#a>(<&zz>))(<#b>(<&b>))(<&a>)|(<&b>)", kMissing},
    {L"(<#a>(<&zz>))(<#b>(<&b>))((<&b>)|(<&a>))", kLoop},
    {L"(<#a>x)(<#b>(<&a>)(<&a>))(<&b>)(<&a>)", ""},  // reached twice, never through itself
};

TEST(RegexMergeTest, LoopAndMissingNameMessages) {
    for (const ErrorCase& c : kErrorCases) {
        EXPECT_EQ(MergeError(c.code), c.message) << c.code;
    }
}

// A definition that is only a reference resolves to the referenced definition's node itself.
TEST(RegexMergeTest, ADefinitionThatIsAReferenceSharesItsTarget) {
    // The main expression is a then b, and the body of b is only a reference to a. Both sides
    // therefore end at the one node made for x.
    Expression::Ref merged = ParseRegexExpression(L"(<#a>x)(<#b>(<&a>))(<&a>)(<&b>)")->Merge();
    auto* sequence = dynamic_cast<SequenceExpression*>(merged.Obj());
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->left, sequence->right);
    EXPECT_NE(dynamic_cast<CharSetExpression*>(sequence->left.Obj()), nullptr);
}

// A failed run leaves the parsed pattern as it was: mended, it resolves.
TEST(RegexMergeTest, AFailedRunLeavesThePatternUsable) {
    RegexExpression::Ref parsed = ParseRegexExpression(L"(<#a>x)(<&a>)(<&b>)");
    // The run resolves a on the left before it fails on the unknown b on the right, so it stops
    // halfway through the pattern.
    EXPECT_THROW(parsed->Merge(), const char*);
    // Looking up the unknown name must not have added an empty entry for b, or the repair below
    // would meet a name that already exists.
    EXPECT_EQ(parsed->definitions.size(), 1);
    parsed->definitions.add(L"b", ParseRegexExpression(L"y")->expressions);
    Expression::Ref merged = parsed->Merge();
    // The references become x and y in order, the same Seq(x,y) that the plain text parses to.
    EXPECT_TRUE(merged->IsEqual(ParseRegexExpression(L"xy")->expressions.Obj()));
}

TEST(RegexMergeTest, MessagesAreNarrowConstantTexts) {
    RegexExpression::Ref parsed = ParseRegexExpression(L"(<&zz>)");
    EXPECT_THROW(parsed->Merge(), const char*);
    try {
        // This second call meets the same error as the one above, so a failure is repeatable on
        // one parsed pattern.
        parsed->Merge();
    } catch (const char* message) {
        EXPECT_STREQ(message, kMissing);
    }
}

TEST(RegexMergeTest, DeepPatternsDoNotExhaustTheStack) {
    // The literal parses to a chain of 99999 sequences nested to the left. One stack frame per
    // link would be too much for a recursive copy, and for a recursive comparison too.
    for (const std::wstring& code : {LongLiteral(100000), WordAlternation(20000)}) {
        RegexExpression::Ref parsed = ParseRegexExpression(code);
        Expression::Ref merged = parsed->Merge();
        EXPECT_TRUE(merged->IsEqual(parsed->expressions.Obj()));
    }
}

// A hand-built graph in which every sequence uses the one below it twice: 2^60 paths, which a
// copy made once per path could never finish. The copy shares its nodes the same way.
TEST(RegexMergeTest, ASharedSourceNodeIsCopiedOnce) {
    Ptr<CharSetExpression> set = new CharSetExpression;
    set->ranges.add(CharRange(L'a', L'a'));
    Expression::Ref source = set;
    for (nint i = 0; i < 60; ++i) {
        Ptr<SequenceExpression> sequence = new SequenceExpression;
        sequence->left = source;
        sequence->right = source;
        // The new sequence holds the previous source on both sides, so each step doubles the paths
        // but adds only one node.
        source = sequence;
    }
    RegexExpression::Ref regex = new RegexExpression;
    regex->expressions = source;
    Expression::Ref merged = regex->Merge();
    std::set<Expression*> original = NodeSet(source.Obj());
    std::set<Expression*> copied = NodeSet(merged.Obj());
    // Both sets hold 61 nodes: 60 sequences and one character set. A copy that split a shared node
    // would have more.
    EXPECT_EQ(copied.size(), original.size());
    for (Expression* node : copied)
        EXPECT_EQ(original.count(node), 0u);
    auto* top = dynamic_cast<SequenceExpression*>(merged.Obj());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->left, top->right);
    // The comparison also has to avoid following each path separately, or it would not finish.
    EXPECT_TRUE(merged->IsEqual(source.Obj()));
}

TEST(RegexMergeTest, LongChainsOfDefinitionsDoNotExhaustTheStack) {
    const nint count = 5000;
    std::wstring code = L"(<#d0>a)";
    for (nint i = 1; i < count; ++i) {
        // For i = 1 this adds (<#d1>(<&d0>)b), so each definition is the one before it plus one b.
        code += L"(<#d" + std::to_wstring(i) + L">(<&d" + std::to_wstring(i - 1) + L">)b)";
    }
    code += L"(<&d" + std::to_wstring(count - 1) + L">)";
    Expression::Ref merged = ParseRegexExpression(code)->Merge();
    // Resolving d4999 leads down to d0, which gives a, and each level on the way back adds one b:
    // a and 4999 b's, nested to the left just as the parser nests the literal.
    EXPECT_TRUE(merged->IsEqual(
        ParseRegexExpression(L"a" + std::wstring(count - 1, L'b'))->expressions.Obj()));

    std::wstring looping = code;
    // The 8 is the length of (<#d0>a). Its replacement makes d0 refer to the last definition,
    // which closes a cycle through all 5000, so the loop is found only at the far end of the
    // chain.
    looping.replace(looping.find(L"(<#d0>a)"), 8,
                    L"(<#d0>(<&d" + std::to_wstring(count - 1) + L">))");
    EXPECT_EQ(MergeError(looping), kLoop);
}

}  // namespace
