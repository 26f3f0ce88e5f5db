// Compiled expressions when the heap runs out in the middle of a walk: Search, Split and Cut
// either append all their results or leave the caller's list as it was, and free everything
// they made on the way. The program's operator new is the failing one of FailingHeap.h, so
// that a test can make the n-th allocation from now on fail.
#include <gtest/gtest.h>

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
                    } catch (const std::bad_alloc&) {
                    }
                    allocationsBeforeFailure.store(-1);
                    EXPECT_EQ(Render(matches), failed ? before : complete) << failAfter;
                }
                EXPECT_EQ(liveAllocations.load(), live) << "leaked, failing after " << failAfter;
            }
        }
    }
}

}  // namespace
