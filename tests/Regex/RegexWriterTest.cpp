// The expression builder: the trees its factories and operators make, sharing of operand
// trees, character-set unions and complements, and its two precondition checks.
#include "nubo/Regex/RegexWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace nubo;
using namespace nubo::regex;
using namespace nubo::regex_internal;

namespace {

// The node's tree as the given class, or null; the RegexNode must outlive the pointer.
template <typename Node>
Node* As(const RegexNode& node) {
    // dynamic_cast maps a null pointer to null, so a node with no tree and a node of another class
    // both give null here.
    return dynamic_cast<Node*>(node.expression.Obj());
}

// The ranges of a set node, as (begin, end) pairs in stored order.
std::vector<std::pair<wchar_t, wchar_t>> RangesOf(const RegexNode& node) {
    CharSetExpression* set = As<CharSetExpression>(node);
    // An ASSERT macro returns without a value, which a function returning a vector can't do.
    // EXPECT records the failure and carries on, so the null check below is what keeps the loop
    // from dereferencing null.
    EXPECT_NE(set, nullptr);
    std::vector<std::pair<wchar_t, wchar_t>> ranges;
    if (!set)
        return ranges;
    for (nint i = 0; i < set->ranges.size(); i++) {
        ranges.push_back({set->ranges[i].begin, set->ranges[i].end});
    }
    return ranges;
}

// Naming the type lets a braced list be written inside an EXPECT macro as (Ranges{...}); the outer
// parentheses stop the preprocessor from splitting it at its commas.
typedef std::vector<std::pair<wchar_t, wchar_t>> Ranges;

// The comparison depends on order. The ranges are expected in ascending code order, which is why
// '_' (95) stands between 'A'-'Z' (65-90) and 'a'-'z' (97-122). A second argument of 0 to rC means
// one character, and reversed ends are swapped. rAnyChar starts at 1, so it leaves out the
// character 0.
TEST(RegexWriterTest, CharacterFactoriesBuildTheirRanges) {
    struct Case {
        const char* name;
        RegexNode node;
        Ranges ranges;
    } cases[] = {
        {"rC single", rC(L'x', 0), {{L'x', L'x'}}},
        {"rC same ends", rC(L'x', L'x'), {{L'x', L'x'}}},
        {"rC reversed", rC(L'z', L'a'), {{L'a', L'z'}}},
        {"r_d", r_d(), {{L'0', L'9'}}},
        {"r_l", r_l(), {{L'A', L'Z'}, {L'_', L'_'}, {L'a', L'z'}}},
        {"r_w", r_w(), {{L'0', L'9'}, {L'A', L'Z'}, {L'_', L'_'}, {L'a', L'z'}}},
        {"rAnyChar", rAnyChar(), {{1, 65535}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RangesOf(c.node), c.ranges);
        // The ranges alone don't settle what a set means: with reverse set, the same list would
        // stand for its complement.
        EXPECT_FALSE(As<CharSetExpression>(c.node)->reverse);
    }
}

// A max of -1 means no upper bound. Unlike rC, Loop doesn't reorder its arguments: Loop(3, 1)
// keeps min 3 and max 1.
TEST(RegexWriterTest, LoopsKeepTheirBoundsAndPreferLonger) {
    RegexNode a = rC(L'a', 0);
    struct Case {
        RegexNode node;
        nint min, max;
    } cases[] = {
        {a.Loop(2, 5), 2, 5}, {a.Some(), 1, -1},     {a.Any(), 0, -1},
        {a.Opt(), 0, 1},      {a.AtLeast(3), 3, -1}, {a.Loop(3, 1), 3, 1},
    };
    for (const Case& c : cases) {
        LoopExpression* loop = As<LoopExpression>(c.node);
        ASSERT_NE(loop, nullptr);
        EXPECT_EQ(loop->min, c.min);
        EXPECT_EQ(loop->max, c.max);
        EXPECT_TRUE(loop->preferlong);
        // This compares addresses, so a loop built over an equal copy of the operand would fail.
        EXPECT_TRUE(loop->expression == a.expression.Obj());
    }
}

TEST(RegexWriterTest, CombiningOperatorsShareTheOperandTrees) {
    RegexNode a = rC(L'a', 0);
    RegexNode b = rC(L'b', 0);

    // The result is kept in a named variable because As returns a plain pointer into the tree; a
    // temporary node would be gone by the next statement.
    RegexNode ab = a + b;
    SequenceExpression* sequence = As<SequenceExpression>(ab);
    ASSERT_NE(sequence, nullptr);
    EXPECT_TRUE(sequence->left == a.expression);
    EXPECT_TRUE(sequence->right == b.expression);

    RegexNode aOrB = a | b;
    AlternateExpression* alternate = As<AlternateExpression>(aOrB);
    ASSERT_NE(alternate, nullptr);
    EXPECT_TRUE(alternate->left == a.expression);
    EXPECT_TRUE(alternate->right == b.expression);

    // Using an operand twice doesn't clone it: both sides are one node, so a change made through
    // the left side would also show on the right.
    RegexNode aa = a + a;
    SequenceExpression* twice = As<SequenceExpression>(aa);
    ASSERT_NE(twice, nullptr);
    EXPECT_TRUE(twice->left == twice->right);

    RegexNode ahead = +a;
    PositiveExpression* positive = As<PositiveExpression>(ahead);
    ASSERT_NE(positive, nullptr);
    EXPECT_TRUE(positive->expression == a.expression);
    RegexNode notAhead = -a;
    NegativeExpression* negative = As<NegativeExpression>(notAhead);
    ASSERT_NE(negative, nullptr);
    EXPECT_TRUE(negative->expression == a.expression);

    // The operands are left as they were.
    EXPECT_EQ(RangesOf(a), (Ranges{{L'a', L'a'}}));
}

TEST(RegexWriterTest, ChainedOperatorsNestToTheLeft) {
    RegexNode a = rC(L'a', 0), b = rC(L'b', 0), c = rC(L'c', 0);
    // Like the parser's a|b|c and abc, chains of one operator nest to the left.
    RegexNode alternatives = a | b | c;
    AlternateExpression* top = As<AlternateExpression>(alternatives);
    ASSERT_NE(top, nullptr);
    AlternateExpression* inner = dynamic_cast<AlternateExpression*>(top->left.Obj());
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->left == a.expression);
    EXPECT_TRUE(inner->right == b.expression);
    EXPECT_TRUE(top->right == c.expression);

    RegexNode sequence = a + b + c;
    SequenceExpression* last = As<SequenceExpression>(sequence);
    ASSERT_NE(last, nullptr);
    SequenceExpression* first = dynamic_cast<SequenceExpression*>(last->left.Obj());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->left == a.expression);
    EXPECT_TRUE(last->right == c.expression);
}

TEST(RegexWriterTest, LeafFactoriesSetTheirFields) {
    RegexNode body = r_d();
    RegexNode year = rCapture(L"year", body);
    CaptureExpression* named = As<CaptureExpression>(year);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->name, L"year");
    EXPECT_TRUE(named->expression == body.expression);
    // An empty name is accepted and stored as it is. The temporary node lives until the end of the
    // full expression, so reading name through the pointer is valid here.
    EXPECT_EQ(As<CaptureExpression>(rCapture(L"", body))->name, L"");

    RegexNode d = rUsing(L"d");
    UsingExpression* reference = As<UsingExpression>(d);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->name, L"d");

    // rMatch is called in three ways: name and index store both, a name alone leaves the index at
    // -1, and a number alone leaves the name empty.
    RegexNode x2 = rMatch(L"x", 2);
    MatchExpression* byName = As<MatchExpression>(x2);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->name, L"x");
    EXPECT_EQ(byName->index, 2);
    EXPECT_EQ(As<MatchExpression>(rMatch(L"x"))->index, -1);
    RegexNode third = rMatch(3);
    MatchExpression* byNumber = As<MatchExpression>(third);
    ASSERT_NE(byNumber, nullptr);
    EXPECT_EQ(byNumber->name, L"");
    EXPECT_EQ(byNumber->index, 3);

    EXPECT_NE(As<BeginExpression>(rBegin()), nullptr);
    EXPECT_NE(As<EndExpression>(rEnd()), nullptr);
}

TEST(RegexWriterTest, UnionCopiesBothRangeListsIntoANewSet) {
    RegexNode digits = r_d();
    RegexNode hex = digits % rC(L'a', L'f');
    EXPECT_EQ(RangesOf(hex), (Ranges{{L'0', L'9'}, {L'a', L'f'}}));
    // A new node is required: adding the ranges to the left operand's own set would change every
    // node that shares it.
    EXPECT_FALSE(hex.expression == digits.expression);
    EXPECT_EQ(RangesOf(digits), (Ranges{{L'0', L'9'}}));
    // Touching ranges do not overlap.
    EXPECT_EQ(RangesOf(rC(L'a', L'c') % rC(L'd', L'f')), (Ranges{{L'a', L'c'}, {L'd', L'f'}}));
}

TEST(RegexWriterTest, UnionIgnoresComplementsAndNeverComplements) {
    // The ! binds tighter than %, so the left operand is the complement of the digits. The union
    // takes its stored range '0'-'9' and drops the flag, giving the digits and 'a' rather than the
    // non-digits.
    RegexNode merged = !r_d() % rC(L'a', 0);
    EXPECT_FALSE(As<CharSetExpression>(merged)->reverse);
    EXPECT_EQ(RangesOf(merged), (Ranges{{L'0', L'9'}, {L'a', L'a'}}));
}

TEST(RegexWriterTest, UnionOfOverlappingSetsThrowsAndLeavesOperandsAlone) {
    RegexNode digits = r_d();
    // '5' lies inside '0'-'9', so the two sets overlap in one character, which is enough to make
    // the union throw.
    RegexNode five = rC(L'5', 0);
    // Stays null if nothing is thrown, which the ASSERT after the handler detects.
    const char* message = nullptr;
    try {
        (void)(digits % five);
    } catch (const char* thrown) {
        // Only the pointer is kept, and it is read after the handler ends, so the thrown text must
        // outlive the exception, as a string literal does.
        message = thrown;
    }
    ASSERT_NE(message, nullptr);
    // "RegexNode::operator%(const RegexNode&)#" followed by the GBK text of
    // "merging the character sets failed."
    EXPECT_STREQ(message,
                 "RegexNode::operator%(const RegexNode&)#\xC8\xDA\xBA\xCF\xD7\xD6\xB7\xFB"
                 "\xBC\xAF\xBA\xCD\xCA\xA7\xB0\xDC\xA1\xA3");
    EXPECT_EQ(RangesOf(digits), (Ranges{{L'0', L'9'}}));
    EXPECT_EQ(RangesOf(five), (Ranges{{L'5', L'5'}}));
}

TEST(RegexWriterTest, ComplementFlipsReverseOnACopy) {
    RegexNode digits = r_d();
    RegexNode notDigits = !digits;
    EXPECT_TRUE(As<CharSetExpression>(notDigits)->reverse);
    // A complement is stored as the flag plus the original ranges; the ranges themselves aren't
    // inverted.
    EXPECT_EQ(RangesOf(notDigits), (Ranges{{L'0', L'9'}}));
    EXPECT_FALSE(As<CharSetExpression>(digits)->reverse);

    RegexNode again = !notDigits;
    EXPECT_FALSE(As<CharSetExpression>(again)->reverse);
    EXPECT_EQ(RangesOf(again), RangesOf(digits));
    // Two complements restore the meaning but not the identity: the ranges are equal, yet the node
    // is a new one.
    EXPECT_FALSE(again.expression == digits.expression);
}

TEST(RegexWriterTest, CopiesShareTheTreeNode) {
    RegexNode a = rC(L'a', 0);
    RegexNode copy = a;
    EXPECT_TRUE(copy.expression == a.expression);
    RegexNode moved = std::move(copy);
    EXPECT_TRUE(moved.expression == a.expression);
    // Starts with a different tree, so the check after the assignment can't pass unless the old
    // one was replaced.
    RegexNode assigned = r_d();
    assigned = a;
    EXPECT_TRUE(assigned.expression == a.expression);
}

// EXPECT_DEATH runs its statement in a child process and searches that process's error output for
// the given pattern, so the patterns depend on the wording of the failed checks.
TEST(RegexWriterDeathTest, SetOperatorsRequireCharacterSets) {
    EXPECT_DEATH((void)(rBegin() % r_d()), "left&&right");
    // Some() is applied before %, so the right operand is a loop over a set, not a set.
    EXPECT_DEATH((void)(r_d() % r_d().Some()), "left&&right");
    EXPECT_DEATH((void)(!(r_d() + r_d())), "source");
    // A node without a tree must fail the same check as a node of the wrong class.
    EXPECT_DEATH((void)(!RegexNode(Expression::Ref())), "source");
}

}  // namespace
