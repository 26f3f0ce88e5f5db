// The backtracking matcher's bounded searches: a search context (RichSearch) stops a search at
// its step bound or its memory bound, or when the heap runs out, and then reports why, leaves no
// captures and nothing allocated, and the matcher goes on serving. Without a context, searches
// are unbounded and an allocation failure reaches the caller as std::bad_alloc. The program's
// operator new is the failing one of FailingHeap.h.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "FailingHeap.h"
#include "MatcherPipeline.h"
#include "nubo/Regex/RegexRich.h"

using failing_heap::allocationsBeforeFailure;
using failing_heap::liveAllocations;

using namespace nubo;
using namespace nubo::regex_internal;

namespace {

RichLimits Steps(nuint64_t steps) {
    RichLimits limits;
    limits.maxSteps = steps;
    return limits;
}

RichLimits Bytes(nuint64_t bytes) {
    RichLimits limits;
    limits.maxMemory = bytes;
    return limits;
}

void ExpectSameMatch(const RichResult& got, const RichResult& want) {
    EXPECT_EQ(got.start, want.start);
    EXPECT_EQ(got.length, want.length);
    ASSERT_EQ(got.captures.size(), want.captures.size());
    for (nint i = 0; i < want.captures.size(); i++)
        EXPECT_EQ(got.captures[i], want.captures[i]);
}

// A back-reference keeps the search exponential: only the bound stops it.
TEST(RichBoundsTest, BackReferenceSearchStopsAtTheStepBound) {
    auto rich = regex_test::CompileRich(L"((?a)|aa)*(<$1>)b");
    const std::wstring text = std::wstring(40, L'a') + L"cb";  // a b, but too late
    RichSearch search(Steps(100000));
    RichResult result;
    result.captures.add(CaptureRecord{1, 2, 3});
    EXPECT_FALSE(rich->Match(text.c_str(), text.c_str(), result, search));
    EXPECT_EQ(search.GetOutcome(), RichSearch::StepLimit);
    EXPECT_EQ(result.captures.size(), 0);

    // The same context serves the next call, and a short text is within the bound.
    const std::wstring found = L"aaab";
    EXPECT_TRUE(rich->Match(found.c_str(), found.c_str(), result, search));
    EXPECT_EQ(search.GetOutcome(), RichSearch::Finished);
}

// The bound is exact: the least bound that lets a search finish gives the unbounded result, and
// one step less stops it.
TEST(RichBoundsTest, StepBoundIsExact) {
    auto rich = regex_test::CompileRich(L"((?a)|aa)*(<$1>)b");
    const std::wstring text = std::wstring(12, L'a') + L"b";
    RichResult want;
    ASSERT_TRUE(rich->Match(text.c_str(), text.c_str(), want));
    nuint64_t least = 1;
    for (;; least++) {
        RichSearch search(Steps(least));
        RichResult result;
        if (rich->Match(text.c_str(), text.c_str(), result, search)) {
            ExpectSameMatch(result, want);
            break;
        }
        ASSERT_EQ(search.GetOutcome(), RichSearch::StepLimit);
        ASSERT_LT(least, 1000000u);
    }
    RichSearch search(Steps(least - 1));
    RichResult result;
    EXPECT_FALSE(rich->Match(text.c_str(), text.c_str(), result, search));
    EXPECT_EQ(search.GetOutcome(), RichSearch::StepLimit);
}

// The least step bound that lets a search of `text` finish; the search with one step less
// stops at the bound.
nuint64_t LeastSteps(RichInterpretor& rich, const std::wstring& text) {
    auto finishes = [&](nuint64_t steps) {
        RichSearch search(Steps(steps));
        RichResult result;
        rich.Match(text.c_str(), text.c_str(), result, search);
        return search.GetOutcome() == RichSearch::Finished;
    };
    nuint64_t low = 0, high = 1;  // low stops (0 only stands for "none tried")
    while (!finishes(high)) {
        low = high;
        high *= 2;
    }
    while (high - low > 1) {
        const nuint64_t middle = low + (high - low) / 2;
        (finishes(middle) ? high : low) = middle;
    }
    return high;
}

// A greedy loop that gives back a long stretch of characters at which its way out fails by
// the character alone counts one step per character given back, as it does one at a time:
// each more character before the way out's first character costs the same, wherever the
// stretch ends against the blocks the stretch is searched in, and a bound that falls inside the
// stretch stops the search there.
TEST(RichBoundsTest, StepsOfALoopGivingBackAStretchAreCountedPerCharacter) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* head;  // the way out's text, then the loop's stretch follows
    } cases[] = {
        {L"^\\.*XYZZY", L"XYZZ"},
        {L"^\\.*[XW]Y", L"WYW"},
        {L"^\\.*(?X)Y$", L"XY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << regex_test::Show(c.pattern));
        auto rich = regex_test::CompileRich(c.pattern);
        nuint64_t previous = 0, each = 0;
        for (size_t length = 60; length <= 140; length++) {
            const std::wstring text = c.head + std::wstring(length, L'a');
            const nuint64_t least = LeastSteps(*rich, text);
            if (previous != 0) {
                if (each == 0)
                    each = least - previous;
                EXPECT_EQ(least - previous, each) << "length " << length;
            }
            previous = least;
        }
        EXPECT_GE(each, 2u);  // a step forward and a step back per character at least
    }
}

// The steps of every search of one context count together, as for the scans of one walk.
TEST(RichBoundsTest, StepsAddUpOverTheSearchesOfOneContext) {
    auto rich = regex_test::CompileRich(L"(?a)b");
    const std::wstring text = L"ab ab ab ab ab ab";
    RichSearch one(Steps(1000));
    RichResult result;
    ASSERT_TRUE(rich->Match(text.c_str(), text.c_str(), result, one));
    nuint64_t least = 1;
    for (;; least++) {
        RichSearch search(Steps(least));
        if (rich->Match(text.c_str(), text.c_str(), result, search))
            break;
    }
    RichSearch walk(Steps(least * 3));
    const wchar_t* input = text.c_str();
    int found = 0;
    while (rich->Match(input, text.c_str(), result, walk)) {
        found++;
        input = text.c_str() + result.start + result.length;
    }
    EXPECT_EQ(walk.GetOutcome(), RichSearch::StepLimit);
    EXPECT_GE(found, 1);
    EXPECT_LT(found, 6);
}

// A capture in a loop over every character holds memory per character; the memory bound stops
// it, and a large enough bound gives the unbounded result.
TEST(RichBoundsTest, MemoryBoundStopsAGrowingSearch) {
    auto rich = regex_test::CompileRich(L"(?\\.)*$");
    const std::wstring text(20000, L'a');
    RichSearch small(Bytes(64 * 1024));
    RichResult result;
    EXPECT_FALSE(rich->MatchHead(text.c_str(), text.c_str(), result, small));
    EXPECT_EQ(small.GetOutcome(), RichSearch::MemoryLimit);
    EXPECT_EQ(result.captures.size(), 0);

    RichResult want;
    ASSERT_TRUE(rich->MatchHead(text.c_str(), text.c_str(), want));
    RichSearch large(Bytes(64 * 1024 * 1024));
    ASSERT_TRUE(rich->MatchHead(text.c_str(), text.c_str(), result, large));
    EXPECT_EQ(large.GetOutcome(), RichSearch::Finished);
    ExpectSameMatch(result, want);
    EXPECT_EQ(result.captures.size(), 20000);
}

// A greedy loop over one character keeps one backtracking point for its whole run, so a search
// that gives the run back character by character fits in a small bound whatever its length.
TEST(RichBoundsTest, LoopOverOneCharacterHoldsMemoryPerLoop) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* ending;  // what makes the long text match
    };
    const Case cases[] = {{L"^\\.*XYZZY", L"XYZZY"},
                          {L"^[^\"]*\"", L"\""},
                          {L"^(?\\d+)x", L"x"},
                          {L"^\\.*?XYZZY", L"XYZZY"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(regex_test::Show(c.pattern));
        auto rich = regex_test::CompileRich(c.pattern);
        const std::wstring text(200000, L'7');
        RichSearch search(Bytes(48 * 1024));
        RichResult result;
        EXPECT_FALSE(rich->Match(text.c_str(), text.c_str(), result, search));
        EXPECT_EQ(search.GetOutcome(), RichSearch::Finished);
        const std::wstring found = text + c.ending;
        EXPECT_TRUE(rich->MatchHead(found.c_str(), found.c_str(), result, search));
        EXPECT_EQ(search.GetOutcome(), RichSearch::Finished);
        EXPECT_EQ(result.length, static_cast<nint>(found.size()));
    }
}

// Whichever allocation fails, a bounded search either gives the unbounded result or reports
// that it ran out of memory with no captures; either way nothing stays allocated, and the
// matcher still matches.
TEST(RichBoundsTest, AllocationFailureIsAnOutcome) {
    auto rich = regex_test::CompileRich(L"(<q>[\"'])(?[^\"']*)(<$q>)|(?a+)*b");
    const std::wstring text = L"x 'abc' \"de\" aaab" + std::wstring(300, L'a') + L"'q'";
    RichResult want;
    ASSERT_TRUE(rich->Match(text.c_str() + 8, text.c_str(), want));
    bool failed = false;
    for (long n = 0; n < 200; n++) {
        const long before = liveAllocations.load();
        {
            RichSearch search;
            RichResult result;
            allocationsBeforeFailure = n;
            const bool found = rich->Match(text.c_str() + 8, text.c_str(), result, search);
            allocationsBeforeFailure = -1;
            if (found) {
                ExpectSameMatch(result, want);
            } else {
                EXPECT_EQ(search.GetOutcome(), RichSearch::OutOfMemory) << n;
                EXPECT_EQ(result.captures.size(), 0);
                failed = true;
            }
        }
        EXPECT_EQ(liveAllocations.load(), before) << n;
    }
    EXPECT_TRUE(failed);
    RichResult again;
    ASSERT_TRUE(rich->Match(text.c_str() + 8, text.c_str(), again));
    ExpectSameMatch(again, want);
}

TEST(RichBoundsTest, UnboundedSearchLetsAllocationFailureThrough) {
    auto rich = regex_test::CompileRich(L"(?\\.)*$");
    const std::wstring text(1000, L'a');
    RichResult result;
    allocationsBeforeFailure = 2;
    EXPECT_THROW(rich->MatchHead(text.c_str(), text.c_str(), result), std::bad_alloc);
    allocationsBeforeFailure = -1;
    EXPECT_TRUE(rich->MatchHead(text.c_str(), text.c_str(), result));
}

}  // namespace
