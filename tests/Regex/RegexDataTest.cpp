// CharRange: its position-based comparisons against ranges and characters, and how a sorted
// list of ranges orders and searches by them.
#include "nubo/Regex/RegexData.h"

#include <gtest/gtest.h>

namespace {

using nubo::regex_internal::CharRange;

// The bounds are stored unchecked: a default range is 0..0, and reversed bounds are neither
// swapped nor rejected. Since a range includes both of its ends, 0..0 still covers code 0, and
// putting the lower bound first is left to the caller.
TEST(CharRangeTest, ConstructorsKeepTheBoundsAsGiven) {
    CharRange empty;
    EXPECT_EQ(0, empty.begin);
    EXPECT_EQ(0, empty.end);
    CharRange reversed(L'z', L'a');
    EXPECT_EQ(L'z', reversed.begin);
    EXPECT_EQ(L'a', reversed.end);
}

// Each row spells out all six results because ranges are only partially ordered. When two ranges
// overlap without being equal, only != holds, so a false < does not imply a true >=.
struct RangeComparison {
    CharRange left, right;
    bool less, lessEqual, greater, greaterEqual, equal, notEqual;
};

// One range is less than another when its end lies before the other's begin, as with a..c and
// d..f, where c comes before d. The <= operator adds only the identical range, not an overlapping
// one.
TEST(CharRangeTest, ComparesRangesByPosition) {
    const CharRange ac(L'a', L'c');
    const RangeComparison cases[] = {
        // wholly before, touching: still before
        {ac, CharRange(L'd', L'f'), true, true, false, false, false, true},
        // wholly after
        {CharRange(L'd', L'f'), ac, false, false, true, true, false, true},
        // identical
        {ac, ac, false, true, false, true, true, false},
        // overlapping but unequal: incomparable
        {ac, CharRange(L'b', L'd'), false, false, false, false, false, true},
        {ac, CharRange(L'c', L'c'), false, false, false, false, false, true},
        {ac, CharRange(L'a', L'z'), false, false, false, false, false, true},
        // signed codes: a negative range lies before a positive one
        {CharRange(-5, -1), CharRange(0, 0), true, true, false, false, false, true},
    };
    for (const RangeComparison& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left.begin << ".." << c.left.end << " vs "
                                        << c.right.begin << ".." << c.right.end);
        EXPECT_EQ(c.less, c.left < c.right);
        EXPECT_EQ(c.lessEqual, c.left <= c.right);
        EXPECT_EQ(c.greater, c.left > c.right);
        EXPECT_EQ(c.greaterEqual, c.left >= c.right);
        EXPECT_EQ(c.equal, c.left == c.right);
        EXPECT_EQ(c.notEqual, c.left != c.right);
    }
}

struct CharacterComparison {
    wchar_t item;
    bool less, lessEqual, greater, greaterEqual, equal, notEqual;
};

// Against a character, == means containment with both ends included, so c..e equals d. The
// operators read from the range's side: for a the range is greater, for f it is less. Exactly one
// of <, == and > holds in each row, unlike between two ranges.
TEST(CharRangeTest, ComparesCharactersByWhereTheyLie) {
    const CharRange range(L'c', L'e');
    const CharacterComparison cases[] = {
        {L'a', false, false, true, true, false, true},  // before the range
        {L'c', false, true, false, true, true, false},  // first character
        {L'd', false, true, false, true, true, false},  // inside
        {L'e', false, true, false, true, true, false},  // last character
        {L'f', true, true, false, false, false, true},  // after the range
        {-1, false, false, true, true, false, true},    // negative codes are below
    };
    for (const CharacterComparison& c : cases) {
        // The cast makes the trace show the character code as a number, which also works for -1.
        SCOPED_TRACE(testing::Message() << "character " << static_cast<int>(c.item));
        EXPECT_EQ(c.less, range < c.item);
        EXPECT_EQ(c.lessEqual, range <= c.item);
        EXPECT_EQ(c.greater, range > c.item);
        EXPECT_EQ(c.greaterEqual, range >= c.item);
        EXPECT_EQ(c.equal, range == c.item);
        EXPECT_EQ(c.notEqual, range != c.item);
    }
}

// The ranges are added out of order and come back sorted by code: digits, capitals, underscore,
// small letters. The search needs an identical range, so A..B is not found although A..Z covers
// it.
TEST(CharRangeListTest, KeepsDisjointRangesAscendingAndFindsThem) {
    CharRange::List ranges;
    ranges.add(CharRange(L'a', L'z'));
    ranges.add(CharRange(L'0', L'9'));
    ranges.add(CharRange(L'_', L'_'));
    ranges.add(CharRange(L'A', L'Z'));
    // This must be an ASSERT, since the indexing below needs four elements.
    ASSERT_EQ(4, ranges.size());
    EXPECT_TRUE(ranges[0] == CharRange(L'0', L'9'));
    EXPECT_TRUE(ranges[1] == CharRange(L'A', L'Z'));
    EXPECT_TRUE(ranges[2] == CharRange(L'_', L'_'));
    EXPECT_TRUE(ranges[3] == CharRange(L'a', L'z'));
    EXPECT_TRUE(ranges.contains(CharRange(L'A', L'Z')));
    EXPECT_FALSE(ranges.contains(CharRange(L'A', L'B')));
}

// Overlapping ranges are neither less nor greater than each other, so their order in the list
// depends on insertion: b..d, added second, lands in front of a..c. Nothing is merged or dropped.
TEST(CharRangeListTest, PutsAnOverlappingRangeBeforeTheOneItMeets) {
    CharRange::List ranges;
    ranges.add(CharRange(L'a', L'c'));
    ranges.add(CharRange(L'b', L'd'));
    ASSERT_EQ(2, ranges.size());
    EXPECT_TRUE(ranges[0] == CharRange(L'b', L'd'));
    EXPECT_TRUE(ranges[1] == CharRange(L'a', L'c'));
}

}  // namespace
