// A check shared by the backtracking matcher's differential tests: two searches of one pattern
// give the same result, start, length and every capture, and a failed one leaves no capture.
#ifndef NUBO_TESTS_REGEX_RICHRESULTCHECK_H
#define NUBO_TESTS_REGEX_RICHRESULTCHECK_H

#include <gtest/gtest.h>

#include "nubo/Regex/RegexRich.h"

namespace nubo {
namespace regex_test {

inline void ExpectSameResult(bool found, const regex_internal::RichResult& got, bool expected,
                             const regex_internal::RichResult& want) {
    ASSERT_EQ(found, expected);
    if (!found) {
        EXPECT_EQ(got.captures.size(), 0);
        return;
    }
    EXPECT_EQ(got.start, want.start);
    EXPECT_EQ(got.length, want.length);
    ASSERT_EQ(got.captures.size(), want.captures.size());
    for (nint i = 0; i < want.captures.size(); i++)
        EXPECT_EQ(got.captures[i], want.captures[i]) << "capture " << i;
}

}  // namespace regex_test
}  // namespace nubo

#endif
