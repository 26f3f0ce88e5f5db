// What the expression header offers a caller by itself: a pass of one's own over the character
// sets on top of CharSetAlgorithm, and the epsilon-NFA construction, whose automaton and pass
// come with this header (nothing else is included here on purpose).
#include "nubo/Regex/RegexExpression.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace nubo;
using namespace nubo::regex_internal;

namespace {

typedef std::vector<std::pair<nint, nint>> Ranges;

// Records the ranges that Loop hands to Process.
class RecordingAlgorithm : public CharSetAlgorithm {
public:
    Ranges seen;

    void Apply(CharSetExpression* expression, NormalizedCharSet* target) override {
        Loop(expression, expression->ranges, target);
    }
    void Process(CharSetExpression*, NormalizedCharSet*, CharRange range) override {
        seen.push_back({range.begin, range.end});
    }
};

Ranges Denoted(bool reverse, const Ranges& ranges) {
    Ptr<CharSetExpression> set = new CharSetExpression;
    set->reverse = reverse;
    for (auto& r : ranges)
        set->ranges.add(CharRange(r.first, r.second));
    NormalizedCharSet target;
    RecordingAlgorithm algorithm;
    algorithm.Invoke(set.Obj(), &target);
    EXPECT_EQ(target.ranges.size(), 0);
    return algorithm.seen;
}

TEST(RegexExpressionTest, LoopHandsOverTheRangesASetDenotes) {
    const nint A = L'a';
    struct Case {
        bool reverse;
        Ranges ranges;
        Ranges denoted;
    } cases[] = {
        {false, {{A, A + 2}, {L'x', L'z'}}, {{A, A + 2}, {L'x', L'z'}}},
        {true, {{A + 1, A + 2}}, {{1, A}, {A + 3, 65535}}},
        {true, {}, {{1, 65535}}},
        {true, {{1, A}}, {{A + 1, 65535}}},
        {true, {{0, 0}}, {{1, 65535}}},
        {true, {{A, 65535}}, {{1, A - 1}}},
        {true, {{0x10000, 0x10005}}, {{1, 0xFFFF}}},
        // A gap between ranges is passed unchanged, also above 65535; only the last is bounded.
        {true, {{A, A}, {0x20000, 0x20000}}, {{1, A - 1}, {A + 1, 0x1FFFF}}},
        {true, {{A, A + 1}, {A + 2, A + 3}}, {{1, A - 1}, {A + 4, 65535}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Denoted(c.reverse, c.ranges), c.denoted) << "case " << (&c - cases);
}

TEST(RegexExpressionTest, EpsilonNfaComesWithTheHeader) {
    Ptr<CharSetExpression> a = new CharSetExpression;
    a->ranges.add(CharRange(L'a', L'a'));
    Ptr<CharSetExpression> b = new CharSetExpression;
    b->ranges.add(CharRange(L'b', L'b'));
    Ptr<SequenceExpression> ab = new SequenceExpression;
    ab->left = a;
    ab->right = b;

    Automaton::Ref built = ab->GenerateEpsilonNfa();
    ASSERT_EQ(built->states.size(), 4);
    EXPECT_EQ(built->startState, built->states[0].Obj());
    EXPECT_TRUE(built->states[3]->finalstate);

    // The pass by hand: the fragment, with no final state and no start state set.
    Automaton::Ref automaton = new Automaton;
    EpsilonNfa fragment = EpsilonNfaAlgorithm().Invoke(Expression::Ref(ab), automaton.Obj());
    EXPECT_EQ(fragment.start, automaton->states[0].Obj());
    EXPECT_EQ(fragment.end, automaton->states[3].Obj());
    EXPECT_FALSE(fragment.end->finalstate);
    EXPECT_EQ(fragment.end->transitions.size(), 0);
    EXPECT_EQ(automaton->startState, nullptr);
}

}  // namespace
