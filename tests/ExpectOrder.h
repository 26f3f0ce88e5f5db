// Checks all six comparison operators of a pair of values against the order they should have,
// for the value types that compare by something other than their contents' bytes (Ptr by held
// address, DateTime by instant).
//
//   ExpectOrder(earlier, later, -1);  // a before b: <, <= and != hold, the others do not
#ifndef NUBO_TESTS_EXPECTORDER_H
#define NUBO_TESTS_EXPECTORDER_H

#include <gtest/gtest.h>

// `order` is -1 when a comes before b, 0 when they are equal and 1 when a comes after b.
template <typename A, typename B>
void ExpectOrder(const A& a, const B& b, int order) {
    EXPECT_EQ(a == b, order == 0);
    EXPECT_EQ(a != b, order != 0);
    EXPECT_EQ(a < b, order < 0);
    EXPECT_EQ(a <= b, order <= 0);
    EXPECT_EQ(a > b, order > 0);
    EXPECT_EQ(a >= b, order >= 0);
}

#endif  // NUBO_TESTS_EXPECTORDER_H
