// Compiled expressions when the heap runs out in the middle of a matching call: Search, Split and
// Cut either append all their results or leave the caller's list as it was, free everything they
// made on the way, and throw RegexOutOfMemory; the Regex stays usable. The program's operator new
// is the failing one of FailingHeap.h, so that a test can make the n-th allocation from now on
// fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "FailingHeap.h"
#include "nubo/Regex/Regex.h"

using failing_heap::allocationsBeforeFailure;
using failing_heap::liveAllocations;

using namespace nubo;
using namespace nubo::regex;

namespace {

std::string Render(const RegexMatch::List& matches) {
    std::string out;
    for (nint i = 0; i < matches.size(); i++) {
        const RegexString& r = matches[i]->Result();
        std::string item =
            std::string(r.Value().begin(), r.Value().end()) + "@" + std::to_string(r.Start());
        if (matches[i]->Success())
            item = "[" + item + "]";
        for (nint c = 0; c < matches[i]->Captures().size(); c++)
            item += " c" + std::to_string(matches[i]->Captures()[c].Start());
        out += item + " ";
    }
    return out;
}

enum class Walk { Search, Split, Cut };

void WalkWith(const Regex& regex, Walk walk, const std::wstring& text, RegexMatch::List& matches) {
    switch (walk) {
        case Walk::Search:
            regex.Search(text, matches);
            break;
        case Walk::Split:
            regex.Split(text, true, matches);
            break;
        case Walk::Cut:
            regex.Cut(text, true, matches);
            break;
    }
}

TEST(RegexOutOfMemoryTest, AWalkThatRunsOutOfMemoryChangesNothing) {
    struct Case {
        const wchar_t* pattern;
        bool preferPure;
    } cases[] = {
        {L"[ab]+", true},      // table-driven matcher
        {L"(a)+b?|1", true},   // backtracking matcher with captures
        {L"a*", false},        // empty matches
        {L"[ab]+(=1)", true},  // backtracking matcher behind a locator
        {L"[ab]+1$", true},    // backtracking matcher behind an anchor plan
        {L"^(a)b", true},      // one position only
    };
    const std::wstring text = L"ab1 a1 bbbbb 11a";
    for (const Case& c : cases) {
        Regex regex(c.pattern, c.preferPure);
        for (Walk walk : {Walk::Search, Walk::Split, Walk::Cut}) {
            SCOPED_TRACE(std::wstring(c.pattern) + L" walk " +
                         std::to_wstring(static_cast<int>(walk)));
            RegexMatch::List expected;
            regex.Search(L"aaaa", expected);  // the caller's list is not empty
            WalkWith(regex, walk, text, expected);
            const std::string complete = Render(expected);
            bool failed = true;
            for (long failAfter = 0; failed; failAfter++) {
                const long live = liveAllocations.load();
                {
                    RegexMatch::List matches;
                    regex.Search(L"aaaa", matches);
                    const std::string before = Render(matches);
                    allocationsBeforeFailure.store(failAfter);
                    try {
                        WalkWith(regex, walk, text, matches);
                        failed = false;
                    } catch (const char* message) {
                        EXPECT_EQ(message, RegexOutOfMemory);
                    }
                    allocationsBeforeFailure.store(-1);
                    EXPECT_EQ(Render(matches), failed ? before : complete) << failAfter;
                }
                // A walk that failed drops the working memory the Regex keeps between calls; a
                // complete walk brings it back to where it was when `live` was counted.
                {
                    RegexMatch::List again;
                    WalkWith(regex, walk, text, again);
                }
                EXPECT_EQ(liveAllocations.load(), live) << "leaked, failing after " << failAfter;
            }
        }
    }
}

// MatchHead, Match, TestHead, Test and the visits report a shortage as RegexOutOfMemory and leave
// nothing behind; the same Regex answers as before once memory is back. A bad_alloc that a visit
// throws is the caller's and passes through as it is.
TEST(RegexOutOfMemoryTest, EveryMatchingCallReportsAShortageAndLeavesTheRegexUsable) {
    Regex regex(L"(<k>[ab]+)(1)", true);
    const std::wstring text = L"  ab1 ba1 b";
    const std::wstring head = L"ab1";
    // What the calls answer, in numbers, so that the test itself allocates nothing meanwhile.
    struct Answers {
        long values[12] = {};
        bool operator==(const Answers& other) const {
            return std::equal(values, values + 12, other.values);
        }
    };
    auto describe = [&]() {
        Answers answers;
        long* out = answers.values;
        RegexMatch::Ref atHead = regex.MatchHead(head);
        RegexMatch::Ref first = regex.Match(text);
        *out++ = atHead ? atHead->Result().Length() : -1;
        *out++ = first ? first->Result().Start() : -1;
        *out++ = regex.TestHead(text);
        *out++ = regex.Test(text);
        regex.ForEachMatch(text, [&](const RegexMatchView& view) {
            *out++ = view.Start();
            *out++ = view.GroupCount(L"k");
            *out++ = view.ToMatch()->Groups()[L"k"][0].Length();
        });
        return answers;
    };
    const Answers complete = describe();
    const long expected[12] = {3, 2, 0, 1, 2, 1, 2, 6, 1, 2, 0, 0};
    EXPECT_TRUE(std::equal(expected, expected + 12, complete.values));
    bool failed = true;
    for (long failAfter = 0; failed; failAfter++) {
        const long live = liveAllocations.load();
        allocationsBeforeFailure.store(failAfter);
        try {
            (void)describe();
            failed = false;
        } catch (const char* message) {
            EXPECT_EQ(message, RegexOutOfMemory);
        }
        allocationsBeforeFailure.store(-1);
        // Also brings the working memory the Regex keeps between calls, which a failed call
        // drops, back to where it was when `live` was counted.
        EXPECT_TRUE(describe() == complete) << failAfter;
        EXPECT_EQ(liveAllocations.load(), live) << "leaked, failing after " << failAfter;
    }

    bool passedThrough = false;
    try {
        regex.ForEachMatch(text, [](const RegexMatchView&) { throw std::bad_alloc(); });
    } catch (const std::bad_alloc&) {
        passedThrough = true;
    }
    EXPECT_TRUE(passedThrough);
}

}  // namespace
