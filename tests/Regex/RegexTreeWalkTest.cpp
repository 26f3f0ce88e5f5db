// Tests of the compiler's tree walker: the order of its visits against a recursive walk, what
// Skip and Stop do, the children a visitor chooses, and the value handed down each path.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/internal/RegexTreeWalk.h"

using namespace nubo;
using namespace nubo::regex_internal;

namespace {

// One visit as a string: "+" and the node's kind on entry, "-" on leaving, with the value the
// visit carried, so that two walks compare as two lists.
std::string Visit(char what, ExpressionKind kind, int depth) {
    return what + std::to_string(static_cast<int>(kind)) + "@" + std::to_string(depth);
}

// What a recursive walk does, for comparison; the depth is what a value handed down from the
// root (0) would be after each Enter adds one.
void Recursive(Expression* node, int depth, std::vector<std::string>& visits) {
    const ExpressionKind kind = KindOf(node);
    visits.push_back(Visit('+', kind, depth));
    Expression* children[2];
    const nint count = ChildrenOf(node, kind, children);
    for (nint i = 0; i < count; i++)
        Recursive(children[i], depth + 1, visits);
    visits.push_back(Visit('-', kind, depth));
}

// Records every Enter and Leave, with the depth it carries down.
struct Recorder {
    static const bool kLeaves = true;
    struct Carried {
        int depth = 0;
    };
    std::vector<std::string> visits;
    std::vector<int> open;  // the depths of the nodes entered and not yet left

    WalkStep Enter(Expression*, ExpressionKind kind, Carried& carried) {
        visits.push_back(Visit('+', kind, carried.depth));
        open.push_back(carried.depth);
        carried.depth++;
        return WalkStep::Descend;
    }
    void Leave(Expression*, ExpressionKind kind, Expression* [2], nint) {
        visits.push_back(Visit('-', kind, open.empty() ? -1 : open.back()));
        if (!open.empty())
            open.pop_back();
    }
};

Expression::Ref Parsed(const wchar_t* pattern) {
    return ParseRegexExpression(pattern)->expressions;
}

TEST(RegexTreeWalkTest, VisitsInTheOrderOfARecursiveWalkAndHandsValuesDownEachPath) {
    const wchar_t* const patterns[] = {
        L"a",        L"ab",      L"a|b|c",         L"(ab|c)*d",           L"((a|b)(c|d))+e?",
        L"^a(=b)c$", L"(<x>a)b", L"(!a|bc)(<$x>)", L"a{2,5}(b(c(d(e))))", L"[a-z]+|(\\d|x)*?y",
    };
    for (const wchar_t* pattern : patterns) {
        SCOPED_TRACE(std::string(pattern, pattern + wcslen(pattern)));
        Expression::Ref tree = Parsed(pattern);
        std::vector<std::string> expected;
        Recursive(tree.Obj(), 0, expected);
        Recorder recorder;
        EXPECT_EQ(WalkTree(tree.Obj(), recorder, nullptr, 0), WalkEnd::Done);
        EXPECT_EQ(recorder.visits, expected);
    }
}

// Skips loops' bodies and stops at the first Begin anchor.
struct SkipAndStop {
    static const bool kLeaves = true;
    std::vector<std::string> visits;

    WalkStep Enter(Expression*, ExpressionKind kind) {
        visits.push_back(Visit('+', kind, 0));
        if (kind == ExpressionKind::Begin)
            return WalkStep::Stop;
        return kind == ExpressionKind::Loop ? WalkStep::Skip : WalkStep::Descend;
    }
    void Leave(Expression*, ExpressionKind kind, Expression* [2], nint) {
        visits.push_back(Visit('-', kind, 0));
    }
};

TEST(RegexTreeWalkTest, SkipLeavesOutTheChildrenAndTheLeaveAndStopEndsTheWalk) {
    const std::string set = std::to_string(static_cast<int>(ExpressionKind::CharSet));
    const std::string loop = std::to_string(static_cast<int>(ExpressionKind::Loop));
    const std::string sequence = std::to_string(static_cast<int>(ExpressionKind::Sequence));
    const std::string begin = std::to_string(static_cast<int>(ExpressionKind::Begin));

    Expression::Ref skipped = Parsed(L"a*b");
    SkipAndStop walk;
    EXPECT_EQ(WalkTree(skipped.Obj(), walk, nullptr, 0), WalkEnd::Done);
    const std::vector<std::string> loopSkipped = {"+" + sequence + "@0", "+" + loop + "@0",
                                                  "+" + set + "@0", "-" + set + "@0",
                                                  "-" + sequence + "@0"};
    EXPECT_EQ(walk.visits, loopSkipped);

    // Up to the anchor, the walk is the recursive one; nothing comes after it.
    Expression::Ref stopped = Parsed(L"a^b");
    std::vector<std::string> recursive;
    Recursive(stopped.Obj(), 0, recursive);
    std::vector<std::string> upToBegin;
    for (const std::string& visit : recursive) {
        upToBegin.push_back(visit.substr(0, visit.find('@')) + "@0");
        if (upToBegin.back() == "+" + begin + "@0")
            break;
    }
    SkipAndStop stop;
    EXPECT_EQ(WalkTree(stopped.Obj(), stop, nullptr, 0), WalkEnd::Stopped);
    EXPECT_EQ(stop.visits, upToBegin);
}

// Walks `replacement` under every character set, which has no children of its own, and records
// what Leave is given there.
struct Substitute {
    static const bool kLeaves = true;
    Expression* replacement;  // not a character set
    std::vector<Expression*> entered;
    std::vector<std::pair<Expression*, Expression*>> leftWith;  // a set and Leave's one child

    WalkStep Enter(Expression* node, ExpressionKind) {
        entered.push_back(node);
        return WalkStep::Descend;
    }
    nint WalkedChildren(Expression* node, ExpressionKind kind, Expression* children[2]) {
        if (kind != ExpressionKind::CharSet)
            return ChildrenOf(node, kind, children);
        children[0] = replacement;
        return 1;
    }
    void Leave(Expression* node, ExpressionKind kind, Expression* children[2], nint count) {
        if (kind == ExpressionKind::CharSet)
            leftWith.push_back({node, count == 1 ? children[0] : nullptr});
    }
};

TEST(RegexTreeWalkTest, AVisitorsChosenChildrenAreWalkedInTheNodesPlaceAndHandedToLeave) {
    Expression::Ref tree = Parsed(L"ab");             // a sequence of two sets
    Expression::Ref replacement = Parsed(L"(<$x>)");  // a back-reference: a leaf, not a set
    Substitute walk{replacement.Obj(), {}, {}};
    EXPECT_EQ(WalkTree(tree.Obj(), walk, nullptr, 0), WalkEnd::Done);

    Expression* children[2];
    ASSERT_EQ(ChildrenOf(tree.Obj(), KindOf(tree.Obj()), children), 2);
    const std::vector<Expression*> entered = {tree.Obj(), children[0], replacement.Obj(),
                                              children[1], replacement.Obj()};
    EXPECT_EQ(walk.entered, entered);
    ASSERT_EQ(walk.leftWith.size(), 2u);
    EXPECT_EQ(walk.leftWith[0], std::make_pair(children[0], replacement.Obj()));
    EXPECT_EQ(walk.leftWith[1], std::make_pair(children[1], replacement.Obj()));
}

}  // namespace
