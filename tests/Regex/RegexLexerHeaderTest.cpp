// The lexer's public header stands on its own: a program that includes only it compiles, links
// and reads tokens, as its opening example shows.
#include "nubo/Regex/RegexLexer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nubo::nint;
using nubo::collections::List;
using nubo::regex::RegexLexer;
using nubo::regex::RegexToken;

TEST(RegexLexerHeader, TheOpeningExampleReadsItsTokens) {
    List<std::wstring> patterns = {L"[a-z]+", L"\\d+", L" "};
    RegexLexer lexer(patterns);
    List<RegexToken> list = lexer.Parse(L"abc 42", 0).ToList();
    ASSERT_EQ(list.size(), 3);
    const nint expected[][3] = {{0, 3, 0}, {3, 1, 2}, {4, 2, 1}};
    for (nint i = 0; i < 3; i++) {
        EXPECT_EQ(list[i].start, expected[i][0]);
        EXPECT_EQ(list[i].length, expected[i][1]);
        EXPECT_EQ(list[i].token, expected[i][2]);
    }
    EXPECT_EQ(lexer.Walk().GetRelatedToken(-1), -1);
}

}  // namespace
