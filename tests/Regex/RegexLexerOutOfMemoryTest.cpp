// The token stream when the heap runs out while it reads: the memo of failed walks is the only
// memory reading takes, and it only speeds reading up, so a stream that cannot get it reads on
// without it and yields the same tokens, throwing nothing and leaking nothing. The program's
// operator new is the failing one of FailingHeap.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FailingHeap.h"
#include "nubo/Regex/Regex.h"
#include "tests/Regex/LexerReferenceWalk.h"
#include "tests/Regex/PatternText.h"

using failing_heap::allocationsBeforeFailure;
using failing_heap::failuresInjected;
using failing_heap::liveAllocations;
using nubo::nint;
using nubo::collections::List;
using nubo::regex::RegexLexer;
using nubo::regex::RegexToken;
using nubo::regex::RegexTokens;
using nubo::regex_test::LexerToken;
using nubo::regex_test::Patterns;

namespace {

// Runs of a broken now and then, so that the memo opens, grows and moves several times.
std::wstring Runs() {
    std::wstring text;
    for (nint run = 1; run <= 12; run++)
        text += std::wstring(static_cast<size_t>(40 * run), L'a') + (run % 3 ? L"x" : L"ab");
    return text;
}

TEST(RegexLexerOutOfMemory, AStreamWithoutMemoryForItsMemoReadsTheSameTokens) {
    RegexLexer lexer(Patterns({L"a+b", L"a", L"x"}));
    const std::wstring text = Runs();
    const std::vector<LexerToken> expected = nubo::regex_test::ReadByWalking(lexer, text, 0);
    long n = 0;
    for (;; n++) {
        RegexTokens stream = lexer.Parse(text, 0);
        List<RegexToken> tokens;
        tokens.add(RegexToken());  // the list's first block, taken before anything fails
        tokens.removeat(0);
        const long live = liveAllocations.load();
        const long injected = failuresInjected.load();
        allocationsBeforeFailure.store(n);
        EXPECT_NO_THROW(stream.ReadToEnd(tokens, nullptr)) << n;
        allocationsBeforeFailure.store(-1);
        EXPECT_EQ(liveAllocations.load(), live) << "leaked at " << n;
        ASSERT_EQ(nubo::regex_test::TokensOf(tokens, tokens[0].reading), expected) << n;
        if (failuresInjected.load() == injected)
            break;  // every allocation of the reading has failed once
        ASSERT_LT(n, 1000);
    }
    EXPECT_GT(n, 0) << "reading took no memory: the memo was never opened";
}

}  // namespace
