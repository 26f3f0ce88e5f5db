// Compiled expressions when the heap runs out in the middle of a walk: Search, Split and Cut
// either append all their results or leave the caller's list as it was, and free everything
// they made on the way. This file replaces the global operator new of its own test program, so
// that a test can make the n-th allocation from now on fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "nubo/Regex/Regex.h"

namespace {

std::atomic<long> allocationsBeforeFailure{-1};  // -1: never fail; 0: every allocation fails
std::atomic<long> liveAllocations{0};

void* Allocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block)
        ++liveAllocations;
    return block;
}

void Release(void* block) {
    if (block) {
        --liveAllocations;
        std::free(block);
    }
}

}  // namespace

// Every form of plain new and delete goes through Allocate and Release, so that blocks of the
// library and of the test pair up whichever form allocated them. Only the throwing forms fail.
void* operator new(std::size_t size) {
    long left = allocationsBeforeFailure.load();
    if (left == 0)
        throw std::bad_alloc();
    if (left > 0)
        allocationsBeforeFailure.store(left - 1);
    void* block = Allocate(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

void operator delete(void* block) noexcept {
    Release(block);
}

void operator delete[](void* block) noexcept {
    Release(block);
}

void operator delete(void* block, std::size_t) noexcept {
    Release(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    Release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    Release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Release(block);
}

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
