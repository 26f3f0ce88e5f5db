// List, SortedList and Array: growth and shrink capacities, element release, moves of plain and
// non-plain elements, sorted placement, searches by key, and the precondition checks.
#include "nubo/Collections/List.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexData.h"
#include "nubo/Regex/RegexRich.h"
#include "tests/Collections/TestElements.h"

using namespace nubo;
using namespace nubo::collections;

using nubo::collections_test::Counted;
using nubo::collections_test::Range;

// Every member compiles for plain, non-plain and shared-pointer elements.
template class nubo::collections::List<nint>;
template class nubo::collections::List<std::wstring>;
template class nubo::collections::List<Ptr<Counted>>;
template class nubo::collections::SortedList<nint>;
template class nubo::collections::SortedList<std::wstring>;
template class nubo::collections::SortedList<Ptr<Counted>>;
template class nubo::collections::Array<nint>;
template class nubo::collections::Array<std::wstring>;
template class nubo::collections::Array<Ptr<Counted>>;
template class nubo::collections::Iterator<nint>;

namespace {

// The flag picks how the container code shifts elements: as raw bytes when it holds, by assignment
// when it does not. A raw pointer such as Counted* is plain because copying its bytes leaves no
// count to keep up.
static_assert(POD<nint>::Result && POD<Counted*>::Result, "plain data moves as bytes");
static_assert(!POD<std::wstring>::Result && !POD<Ptr<Counted>>::Result,
              "other elements move by assignment");
// The key type is what the search methods take. With Counted* as the key, a caller can pass
// a.Obj() to firstindexof, contains or remove without building a Ptr and taking a share for the
// search.
static_assert(std::is_same<KeyType<Ptr<Counted>>::Type, Counted*>::value,
              "shared pointers are searched by address");
static_assert(std::is_same<KeyType<std::wstring>::Type, std::wstring>::value, "");

// The declared names, parameter and result types a caller relies on.
static_assert(std::is_same<Iterator<nint>::Tself, Iterator<nint>>::value &&
                  std::is_same<Iterator<nint>::pointer, nint*>::value &&
                  std::is_same<Iterator<nint>::reference, nint&>::value &&
                  std::is_same<Iterator<nint>::difference_type, nint>::value,
              "");
// The second template argument defaults to the key type of the element, so the short and the
// spelled-out forms must be one and the same type. If the default changed, code that names both
// arguments would no longer accept a list declared with one.
static_assert(
    std::is_same<List<Ptr<Counted>>, List<Ptr<Counted>, Counted*>>::value &&
        std::is_same<SortedList<Ptr<Counted>>, SortedList<Ptr<Counted>, Counted*>>::value &&
        std::is_same<Array<Ptr<Counted>>, Array<Ptr<Counted>, Counted*>>::value &&
        std::is_same<regex_internal::CharRange::List,
                     SortedList<regex_internal::CharRange, regex_internal::CharRange>>::value,
    "");
// List and SortedList meet in ListBase, while Array joins them only at ArrayBase. A function that
// takes const ArrayBase<nint>& therefore accepts all three, which IndexChecks uses to reach the
// base class's own operator[].
static_assert(std::is_base_of<Object, ListStore<nint, true>>::value &&
                  std::is_base_of<ArrayBase<nint>, ListBase<nint, nint>>::value &&
                  std::is_base_of<ListBase<nint, nint>, List<nint>>::value &&
                  std::is_base_of<ListBase<nint, nint>, SortedList<nint>>::value &&
                  std::is_base_of<ArrayBase<nint>, Array<nint>>::value,
              "");
// add and insert return an nint, the index where the element went, while the removals return bool.
// The accessors are tested through a const list, so they must be const members and hand out const
// references.
static_assert(
    std::is_same<decltype(std::declval<List<nint>&>().add(1)), nint>::value &&
        std::is_same<decltype(std::declval<List<nint>&>().insert(0, 1)), nint>::value &&
        std::is_same<decltype(std::declval<List<nint>&>().removeat(0)), bool>::value &&
        std::is_same<decltype(std::declval<List<nint>&>().removerange(0, 0)), bool>::value &&
        std::is_same<decltype(std::declval<List<nint>&>().clear()), bool>::value &&
        std::is_same<decltype(std::declval<List<nint>&>().remove(1)), bool>::value &&
        std::is_same<decltype(std::declval<const List<nint>&>().firstindexof(1)), nint>::value &&
        std::is_same<decltype(std::declval<const List<nint>&>().lastindexof(1)), nint>::value &&
        std::is_same<decltype(std::declval<const List<nint>&>().contains(1)), bool>::value &&
        std::is_same<decltype(std::declval<const List<nint>&>().size()), nint>::value &&
        std::is_same<decltype(std::declval<const List<nint>&>().capacity()), nint>::value &&
        std::is_same<decltype(std::declval<const List<nint>&>().begin()), Iterator<nint>>::value &&
        std::is_same<decltype(std::declval<const List<nint>&>()[0]), const nint&>::value &&
        std::is_same<decltype(std::declval<const List<nint>&>().get(0)), const nint&>::value,
    "");
// For SortedList the index that add returns is the only way for a caller to learn where the
// element was placed, since the position follows from the ordering and not from an argument.
static_assert(
    std::is_same<decltype(std::declval<SortedList<nint>&>().add(1)), nint>::value &&
        std::is_same<decltype(std::declval<const SortedList<nint>&>().contains(1)), bool>::value &&
        std::is_same<decltype(std::declval<const SortedList<nint>&>().firstindexof(1)),
                     nint>::value &&
        std::is_same<decltype(std::declval<const SortedList<nint>&>().lastindexof(1)),
                     nint>::value &&
        std::is_same<decltype(std::declval<SortedList<nint>&>().remove(1)), bool>::value &&
        std::is_same<decltype(std::declval<const SortedList<nint>&>()[0]), const nint&>::value,
    "");
static_assert(
    std::is_same<decltype(std::declval<const Array<nint>&>().size()), nint>::value &&
        std::is_same<decltype(std::declval<const Array<nint>&>().get(0)), const nint&>::value &&
        std::is_same<decltype(std::declval<const Array<nint>&>()[0]), const nint&>::value &&
        std::is_same<decltype(std::declval<const Array<nint>&>().contains(1)), bool>::value &&
        std::is_same<decltype(std::declval<const Array<nint>&>().firstindexof(1)), nint>::value &&
        std::is_same<decltype(std::declval<const Array<nint>&>().lastindexof(1)), nint>::value,
    "");

// The protected operations that derived containers build on.
template <typename T, bool PODType>
struct OpenStore : ListStore<T, PODType> {
    using ListStore<T, PODType>::CopyObjects;
    using ListStore<T, PODType>::ClearObjects;
};

// Lifts the two growth helpers to public, so that the tests can look at a capacity, or at slots
// that were just opened, before an insertion fills them.
template <typename T>
struct OpenList : List<T> {
    using List<T>::CalculateCapacity;
    using List<T>::MakeRoom;
};

// Starts with two elements so that Destory has a real array to release; Create is then called on
// the emptied object.
struct OpenArray : Array<nint> {
    OpenArray() : Array<nint>(2) {}
    using Array<nint>::Create;
    using Array<nint>::Destory;
};

// Copies a container into a vector so that EXPECT_EQ can compare and print the whole contents.
// c[0] stands only inside decltype and is not evaluated, so an empty container is fine; decay
// strips the const reference to give a value type that a vector can hold.
template <typename Container>
auto Items(const Container& c) -> std::vector<typename std::decay<decltype(c[0])>::type> {
    std::vector<typename std::decay<decltype(c[0])>::type> result;
    for (nint i = 0; i < c.size(); i++)
        result.push_back(c[i]);
    return result;
}

// An element ordered by `key` alone; `tag` shows which of several equal elements is where.
struct Tagged {
    nint key;
    char tag;
    // The three comparisons agree with each other and ignore the tag, so {3, 'c'} and {3, 'd'} are
    // equal to a search although a test can still tell them apart.
    bool operator==(const Tagged& o) const { return key == o.key; }
    bool operator<(const Tagged& o) const { return key < o.key; }
    bool operator>(const Tagged& o) const { return key > o.key; }
};

// Joins the tags in list order, so one short string shows the placement: keys 1, 3, 3, 5 with tags
// b, d, c, a read as "bdca".
std::string Tags(const SortedList<Tagged>& list) {
    std::string result;
    for (nint i = 0; i < list.size(); i++)
        result += list[i].tag;
    return result;
}

// Writes a range as its begin and end characters, with a space between ranges: a to c followed by
// d to f becomes "ac df".
std::wstring Ranges(const SortedList<Range>& list) {
    std::wstring result;
    for (nint i = 0; i < list.size(); i++) {
        if (i)
            result += L' ';
        result += list[i].begin;
        result += list[i].end;
    }
    return result;
}

// An empty list owns no memory: both iterators hold null, and equal pointers keep end() - begin()
// at 0.
TEST(ListTest, NewListIsEmptyWithoutArray) {
    List<nint> list;
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.capacity(), 0);
    EXPECT_EQ(list.begin().obj(), nullptr);
    EXPECT_EQ(list.end().obj(), nullptr);
}

TEST(ListTest, GrowsByFiveQuartersPlusOne) {
    // Each value is the one before times 5 / 4 in integer division, plus 1: 4 gives 5 + 1 = 6, 6
    // gives 7 + 1 = 8 and 47 gives 58 + 1 = 59. The plus 1 is what gets the sequence away from 0
    // and past 1, 2 and 3, where a quarter rounds down to nothing.
    const std::vector<nint> expected = {1, 2, 3, 4, 6, 8, 11, 14, 18, 23, 29, 37, 47, 59};
    List<nint> list;
    std::vector<nint> capacities;
    // 59 insertions reach the last expected capacity exactly: the 48th moves from 47 to 59 and the
    // remaining ones fill the array without another growth.
    for (nint i = 0; i < 59; i++) {
        nint before = list.capacity();
        EXPECT_EQ(list.add(i), i);
        if (list.capacity() != before)
            capacities.push_back(list.capacity());
        EXPECT_EQ(list.end() - list.begin(), list.size());
    }
    EXPECT_EQ(capacities, expected);
    EXPECT_EQ(Items(list)[58], 58);
}

TEST(ListTest, CopiesHaveTheCapacityOfOneByOneInsertion) {
    List<nint> source = {1, 2, 3, 4, 5};
    // Five elements do not give a capacity of 5, because 5 is not on the growth path 1, 2, 3, 4,
    // 6. A copy lands on 6 as well, so later growth of the copy runs through the same capacities
    // as that of its source.
    EXPECT_EQ(source.capacity(), 6);
    List<nint> copy = source;
    EXPECT_EQ(copy.capacity(), 6);
    EXPECT_EQ(Items(copy), Items(source));
    List<nint> nine = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(nine.capacity(), 8);
    nine.add(9);
    EXPECT_EQ(nine.capacity(), 11);
}

TEST(ListTest, ReserveReachesTheCapacityOfOneByOneInsertion) {
    struct Case {
        std::vector<nint> items;  // added before the reserve
        nint expected;
        // For example, 60 gives 74, since 59 is one too small and the next step is 59 * 5 / 4 + 1
        // = 74. A list that already holds 8 goes from 8 to 11 for 9 elements. An expected count
        // below the current capacity changes nothing: 2 leaves 3 as it is.
        nint capacity;  // afterwards: where adding up to `expected` elements one by one ends
    } cases[] = {
        {{}, 0, 0},        {{}, 1, 1},        {{}, 5, 6},
        {{}, 59, 59},      {{}, 60, 74},      {{1, 2, 3, 4, 5, 6, 7, 8}, 9, 11},
        {{1, 2, 3}, 2, 3}, {{1, 2, 3}, 3, 3},
    };
    for (const Case& c : cases) {
        List<nint> list;
        for (nint item : c.items)
            list.add(item);
        list.reserve(c.expected);
        EXPECT_EQ(list.capacity(), c.capacity) << c.expected;
        EXPECT_EQ(Items(list), c.items);
        EXPECT_EQ(list.end() - list.begin(), list.size());
        // Adding up to the reserved count must not change the capacity, as this is what a caller
        // reserves for. Where the list already holds that many elements, the loop does not run.
        for (nint i = list.size(); i < c.expected; i++) {
            nint before = list.capacity();
            list.add(i);
            EXPECT_EQ(list.capacity(), before) << "reallocated while adding " << i;
        }
    }
}

// A reserve on an estimate followed by fitgrowth leaves the capacity that adding the same
// elements one by one gives, whether the estimate was too large, exact or too small.
TEST(ListTest, FitGrowthAfterAReserveEndsAsOneByOneInsertion) {
    // For {8, 1000, 1} the path restarts at capacity 8 and stops at 11, the first step that holds
    // 9 elements. For {5, 2, 7} the estimate is too small: the reserve reaches 8, and the twelve
    // elements then push the list through 11 to 14, where one-by-one insertion ends too.
    struct Case {
        nint before;    // elements added first, one by one
        nint estimate;  // reserved for
        nint added;     // elements then added
    } cases[] = {
        {0, 0, 0},  {0, 100, 0}, {0, 100, 1},  {0, 100, 59}, {0, 100, 60}, {0, 100, 100},
        {0, 8, 50}, {1, 100, 0}, {8, 1000, 1}, {3, 40, 12},  {5, 2, 7},
    };
    for (const Case& c : cases) {
        List<nint> reserved, oneByOne;
        for (nint i = 0; i < c.before; i++) {
            reserved.add(i);
            oneByOne.add(i);
        }
        // The capacity has to be read before the reserve. fitgrowth walks the growth path from
        // this value, and after the reserve the starting point can no longer be read from the
        // list.
        const nint fromCapacity = reserved.capacity();
        reserved.reserve(c.before + c.estimate);
        for (nint i = 0; i < c.added; i++) {
            reserved.add(c.before + i);
            oneByOne.add(c.before + i);
        }
        reserved.fitgrowth(fromCapacity);
        EXPECT_EQ(reserved.capacity(), oneByOne.capacity()) << c.estimate << " " << c.added;
        EXPECT_EQ(Items(reserved), Items(oneByOne));
        // With nothing added to an empty list, as in {0, 100, 0}, the fitted capacity is 0 and the
        // reserved array must be given back, leaving begin() null. With any other capacity there
        // has to be an array.
        EXPECT_EQ(reserved.begin() == nullptr, reserved.capacity() == 0);
        EXPECT_EQ(reserved.end() - reserved.begin(), reserved.size());
    }
}

// A removal shrinks the array when the count is at most half the capacity and also below 5 / 8 of
// it, both rounded down. From 8, the drop to 4 elements gives 5; at 2 elements 5 / 2 = 2 is met
// and the capacity becomes 25 / 8 = 3; at 1 element 15 / 8 = 1 is not above the count, so 3 stays;
// at 0 it becomes 1.
TEST(ListTest, ShrinksToFiveEighthsWhenAtMostHalfFull) {
    struct Case {
        nint elements;
        std::vector<nint> capacitiesWhileRemoving;  // after each removal from the back
    } cases[] = {
        {8, {8, 8, 8, 5, 5, 3, 3, 1}},  // 4 of 8 left gives 5; the last removal leaves 1
        {4, {4, 4, 2, 1}},              // 2 of 4 left stays 4: 5/8 of 4 is not above 2
        {2, {2, 1}},
        {1, {1}},  // 5/8 of 1 is 0: the array stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        List<nint> list;
        for (nint i = 0; i < c.elements; i++)
            list.add(i);
        // The element counts 8, 4, 2 and 1 are all steps of the growth path, so the array starts
        // exactly full. Another count would start with spare slots and the expected capacities
        // would not apply.
        ASSERT_EQ(list.capacity(), c.elements);
        std::vector<nint> capacities;
        while (list.size() > 0) {
            list.removeat(list.size() - 1);
            capacities.push_back(list.capacity());
            EXPECT_EQ(list.end() - list.begin(), list.size());
            // Removing the last element keeps an array, unlike clear, which releases it.
            EXPECT_NE(list.begin().obj(), nullptr);
        }
        EXPECT_EQ(capacities, c.capacitiesWhileRemoving);
    }
}

TEST(ListTest, RemoveRangeTakesACountAndShrinksOneStep) {
    List<nint> list = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_TRUE(list.removerange(2, 3));
    EXPECT_EQ(Items(list), (std::vector<nint>{0, 1, 5, 6, 7}));
    // Five elements are left, more than half of 8, so nothing shrinks yet.
    EXPECT_EQ(list.capacity(), 8);
    EXPECT_TRUE(list.removerange(1, 0));
    EXPECT_EQ(list.size(), 5);
    EXPECT_TRUE(list.removerange(0, 5));
    EXPECT_EQ(list.size(), 0);
    // Five elements went in one call, and the shrink rule ran once: 8 * 5 / 8 = 5. Removing them
    // one at a time would have applied the rule after each removal and ended at 1.
    EXPECT_EQ(list.capacity(), 5);
}

TEST(ListTest, ClearFreesTheArray) {
    List<std::wstring> list = {L"a", L"b"};
    EXPECT_TRUE(list.clear());
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.capacity(), 0);
    EXPECT_EQ(list.begin().obj(), nullptr);
    EXPECT_EQ(list.end().obj(), nullptr);
    list.add(L"c");
    // After clear the growth path starts over from 0, so one element gives 1 and not the earlier
    // capacity of 2.
    EXPECT_EQ(list.capacity(), 1);
}

TEST(ListTest, InsertAppendsAtTheEnd) {
    List<nint> list = {1, 2};
    // An index equal to the size is valid for insert and appends. The steps give 1 2 3, then 0 1 2
    // 3, then 0 1 9 2 3, and the return value is the index passed in.
    EXPECT_EQ(list.insert(2, 3), 2);
    EXPECT_EQ(list.insert(0, 0), 0);
    EXPECT_EQ(list.insert(2, 9), 2);
    EXPECT_EQ(Items(list), (std::vector<nint>{0, 1, 9, 2, 3}));
}

// Random insertions and removals against std::vector, for bytewise and assigned moves, both in
// place (overlapping) and into a new array.
template <typename T>
void CompareWithVector(T (*make)(nint)) {
    // The seed is fixed, so a failure comes back at the same step, whose number the assertion
    // prints. The element maker is deterministic as well, which lets the add case call it twice
    // and get equal values for list and model.
    std::mt19937 random(7);
    List<T> list;
    std::vector<T> model;
    for (nint step = 0; step < 3000; step++) {
        nint size = static_cast<nint>(model.size());
        switch (random() % 5) {
            // Two draws insert and a third appends, so three out of five add one element while the
            // other two remove some. A range removal can take many at once, so the list keeps
            // swinging between small and larger sizes and crosses the growth and shrink limits in
            // both directions.
            case 0:
            case 1: {
                // The + 1 includes the index one past the last element, so appending through
                // insert is covered, and it keeps the modulus above zero for an empty list.
                nint index = static_cast<nint>(random() % (size + 1));
                T value = make(step);
                list.insert(index, value);
                model.insert(model.begin() + index, value);
                break;
            }
            case 2:
                list.add(make(step));
                model.push_back(make(step));
                break;
            case 3:
                if (size > 0) {
                    nint index = static_cast<nint>(random() % size);
                    list.removeat(index);
                    model.erase(model.begin() + index);
                }
                break;
            case 4:
                if (size > 0) {
                    nint index = static_cast<nint>(random() % size);
                    // The count runs from 0 to size - index, so both an empty range and one that
                    // reaches the end of the list occur. With size 5 and index 3 it is 0, 1 or 2.
                    nint count = static_cast<nint>(random() % (size - index + 1));
                    list.removerange(index, count);
                    model.erase(model.begin() + index, model.begin() + index + count);
                }
                break;
        }
        ASSERT_EQ(Items(list), model) << "step " << step;
        ASSERT_LE(list.size(), list.capacity());
    }
}

TEST(ListTest, PlainElementMovesMatchAVector) {
    CompareWithVector<nint>([](nint i) { return i; });
}

TEST(ListTest, AssignedElementMovesMatchAVector) {
    CompareWithVector<std::wstring>([](nint i) { return std::to_wstring(i) + L"-long-enough"; });
}

// A plain record of the size of a lexer token, so that plain arrays that grow where they stand
// (realloc) are seen moving more than a word per element.
struct Wide {
    nint number;
    nint padding[11];
    // Only the number is compared, as the padding is there for its size. An operator== leaves the
    // record plain data, which the assertion below holds it to.
    bool operator==(const Wide& other) const { return number == other.number; }
};
static_assert(POD<Wide>::Result, "Wide is plain data");

// The capacity the growth and shrinking rules give after each step, beside the contents: an
// array of plain data grows and shrinks where it stands, and must pass through the same
// capacities as one copied into a new array, with begin() and end() following it.
template <typename T>
void CompareCapacitiesWithTheRules(T (*make)(nint), nint (*number)(const T&)) {
    std::mt19937 random(11);
    List<T> list;
    std::vector<nint> model;
    nint capacity = 0;
    // Loops because an array may need several steps to hold the count asked for, for instance 0,
    // 1, 2, 3 for three elements. It has to run with the count after the insertion.
    auto grow = [&](nint needed) {
        while (capacity < needed)
            capacity = capacity * 5 / 4 + 1;
    };
    // One step at most, as a removal call applies the rule once. It reads the model, so the model
    // must be updated first. The second condition keeps the new capacity above the count: with 2
    // of 4 left, 4 * 5 / 8 = 2 is not above 2 and the capacity stays.
    auto shrink = [&] {
        const nint count = static_cast<nint>(model.size());
        if (count <= capacity / 2 && count < capacity * 5 / 8)
            capacity = capacity * 5 / 8;
    };
    nint maximum = 0;
    for (nint step = 0; step < 8000; step++) {
        const nint size = static_cast<nint>(model.size());
        const unsigned what = random() % 8;
        // The size == 0 part also protects the branches below, which take a random number modulo
        // the size and would divide by zero.
        if (what < 5 || size == 0) {  // mostly growth, towards two thousand elements
            // One draw in eight appends at the end, where no element has to be shifted; the other
            // insertions pick an index anywhere, the end included.
            nint index = what == 0 ? size : static_cast<nint>(random() % (size + 1));
            grow(size + 1);
            list.insert(index, make(step));
            model.insert(model.begin() + index, step);
        } else if (what < 7) {
            nint index = static_cast<nint>(random() % size);
            list.removeat(index);
            model.erase(model.begin() + index);
            shrink();
        } else {
            nint index = static_cast<nint>(random() % size);
            // At most three elements go at a time, and fewer near the end of the list, so that
            // removals do not outrun the insertions and the list can grow past a thousand. A count
            // of 0 is possible, and the shrink rule is applied after it too.
            nint count = static_cast<nint>(random() % std::min<nint>(4, size - index + 1));
            list.removerange(index, count);
            model.erase(model.begin() + index, model.begin() + index + count);
            shrink();
        }
        maximum = std::max(maximum, list.size());
        ASSERT_EQ(list.capacity(), capacity) << "step " << step;
        ASSERT_EQ(list.size(), static_cast<nint>(model.size())) << "step " << step;
        ASSERT_EQ(list.end() - list.begin(), list.size()) << "step " << step;
        // Comparing all elements at every step would cost a pass over the list each time, so
        // longer lists are checked every 97 steps, and lists below 8 elements at each step. The
        // loop after the last step covers what came since.
        if (step % 97 == 0 || list.size() < 8) {
            for (nint i = 0; i < list.size(); i++)
                ASSERT_EQ(number(list[i]), model[i]) << "step " << step << " index " << i;
        }
    }
    for (nint i = 0; i < list.size(); i++)
        ASSERT_EQ(number(list[i]), model[i]) << "index " << i;
    EXPECT_GT(maximum, 1000);  // large enough for the heap to hand out blocks of its own
}

TEST(ListTest, PlainArraysPassThroughTheCapacitiesOfTheRules) {
    CompareCapacitiesWithTheRules<nint>([](nint i) { return i; }, [](const nint& v) { return v; });
    CompareCapacitiesWithTheRules<Wide>(
        [](nint i) {
            return Wide{i, {}};
        },
        [](const Wide& v) { return v.number; });
    // The strings take the path of assigned moves into a new array, and have to show the same
    // capacities as the two plain types above.
    CompareCapacitiesWithTheRules<std::wstring>(
        [](nint i) { return std::to_wstring(i); },
        [](const std::wstring& v) { return static_cast<nint>(std::stol(v)); });
}

TEST(ListTest, InsertingAnElementOfTheSameListCopiesItFirst) {
    List<std::wstring> list = {L"first", L"second", L"third"};
    // The array must be full here. Only then does the next add replace it while its argument still
    // refers to an element inside the old one.
    ASSERT_EQ(list.capacity(), 3);
    list.add(list[0]);  // grows: the old array goes away
    // The add brought the capacity to 4 with four elements, so this insertion grows the array
    // again, and its argument once more refers to an element of the array that is replaced.
    list.insert(0, list[1]);
    EXPECT_EQ(Items(list),
              (std::vector<std::wstring>{L"second", L"first", L"second", L"third", L"first"}));
    SortedList<nint> sorted = {1, 2, 3};
    // sorted[2] is a reference into the list's own array, which the insertion shifts or replaces,
    // so here too the value has to be taken out before any element moves.
    sorted.add(sorted[2]);
    EXPECT_EQ(Items(sorted), (std::vector<nint>{1, 2, 3, 3}));
}

// An element whose assignment fails once `failAfter` further assignments have run.
struct Fragile {
    // Shared by all objects; a negative value switches the failure off. Only assignments count,
    // since the copy constructor is the default one and leaves the counter alone.
    static int failAfter;
    nint value = 0;
    Fragile() = default;
    explicit Fragile(nint v) : value(v) {}
    Fragile(const Fragile&) = default;
    Fragile& operator=(const Fragile& o) {
        // With failAfter 2, two assignments pass while the counter goes 2, 1, 0, and the third
        // throws and leaves -1. The failure thus happens once and then switches itself off. The
        // throw comes before the value is stored, so the target keeps its old value.
        if (failAfter >= 0 && failAfter-- == 0)
            throw std::bad_alloc();
        value = o.value;
        return *this;
    }
};
int Fragile::failAfter = -1;

TEST(ListTest, FailedGrowthLeavesTheListAsItWas) {
    // These values make the first, second, third or fourth assignment of the growing insertion
    // throw. Each round uses a new list, so that a round does not start from what an earlier one
    // left.
    for (int failAfter : {0, 1, 2, 3}) {
        List<Fragile> list;
        for (nint i = 0; i < 4; i++)
            list.add(Fragile(i));
        // A full array forces the insertion to allocate, and the old array stays whole until the
        // new one is filled. Without growth the elements would be shifted in place, and a failure
        // could not leave them untouched.
        ASSERT_EQ(list.capacity(), 4);
        Fragile::failAfter = failAfter;
        EXPECT_THROW(list.insert(1, Fragile(9)), std::bad_alloc);
        // If the insertion did not throw, the counter could still be armed, and the adds of the
        // next round would fail in its place.
        Fragile::failAfter = -1;
        ASSERT_EQ(list.size(), 4);
        EXPECT_EQ(list.capacity(), 4);
        for (nint i = 0; i < 4; i++)
            EXPECT_EQ(list[i].value, i);
        EXPECT_EQ(list.end() - list.begin(), 4);
    }
}

// The count of living objects is static and outlasts a test, so it is set to 0 before each one.
// The check in TearDown runs after the test body has returned and its lists and pointers are gone,
// so an object still counted there has a share that nobody released.
class PtrListTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::alive = 0; }
    void TearDown() override { EXPECT_EQ(Counted::alive, 0); }
};

TEST_F(PtrListTest, ReserveKeepsTheShares) {
    List<Ptr<Counted>> list;
    list.add(new Counted(1));
    list.add(new Counted(2));
    list.reserve(20);
    // The path from 2 is 3, 4, 6, 8, 11, 14, 18, 23, and 23 is the first capacity that holds 20.
    EXPECT_EQ(list.capacity(), 23);
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_EQ(list[1]->id, 2);
    list.clear();
    EXPECT_EQ(Counted::alive, 0);
}

TEST_F(PtrListTest, FitGrowthKeepsTheShares) {
    List<Ptr<Counted>> list;
    list.reserve(20);
    list.add(new Counted(1));
    list.add(new Counted(2));
    // The list had capacity 0 before the reserve, so the path starts at 0 and stops at 2, down
    // from the 23 that was reserved. The two shares move into a smaller array without their
    // objects being destroyed.
    list.fitgrowth(0);
    EXPECT_EQ(list.capacity(), 2);
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_EQ(list[1]->id, 2);
    list.clear();
    EXPECT_EQ(Counted::alive, 0);
}

TEST_F(PtrListTest, RemovalReleasesTheShareAtOnce) {
    List<Ptr<Counted>> list;
    for (nint i = 0; i < 4; i++)
        list.add(new Counted(i));
    // The three objects behind the first move down by one slot, which overwrites the share of
    // object 0. The slot at the end must be reset as well: a share left there would keep object 3
    // alive past the next removal, which expects only two.
    list.removeat(0);  // capacity 4 with 3 left: no shrinking
    EXPECT_EQ(list.capacity(), 4);
    EXPECT_EQ(Counted::alive, 3);
    list.removeat(list.size() - 1);
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_EQ(list[0]->id, 1);
    EXPECT_EQ(list[1]->id, 2);
    // The list itself is still there, so the count of 0 shows that removal lets the objects go and
    // does not wait for the destructor.
    list.removerange(0, 2);
    EXPECT_EQ(Counted::alive, 0);
}

TEST_F(PtrListTest, ListsOfPointersAreSearchedByAddress) {
    // a and b carry the same id, so a search that looked at the objects could not tell them apart.
    // Their addresses do, which gives b index 1 in the list a, b, a.
    Ptr<Counted> a = new Counted(1), b = new Counted(1), c = new Counted(2);
    List<Ptr<Counted>> list = {a, b, a};
    EXPECT_EQ(list.firstindexof(a.Obj()), 0);
    EXPECT_EQ(list.lastindexof(a.Obj()), 2);
    EXPECT_EQ(list.firstindexof(b.Obj()), 1);
    EXPECT_FALSE(list.contains(c.Obj()));
    EXPECT_TRUE(list.remove(b.Obj()));
    EXPECT_FALSE(list.remove(b.Obj()));
    EXPECT_EQ(list.size(), 2);

    SortedList<Ptr<Counted>> sorted = {c, a, b};
    EXPECT_TRUE(sorted.contains(b.Obj()));
    // The order is by address, and where the heap puts the objects is not known in advance, so the
    // test compares neighbours and expects no fixed sequence.
    EXPECT_TRUE(sorted[0].Obj() < sorted[1].Obj() && sorted[1].Obj() < sorted[2].Obj());
    EXPECT_TRUE(sorted.remove(a.Obj()));
    EXPECT_FALSE(sorted.contains(a.Obj()));

    Array<Ptr<Counted>> array = {a, c};
    EXPECT_TRUE(array.contains(c.Obj()));
    EXPECT_EQ(array.firstindexof(b.Obj()), -1);
}

TEST_F(PtrListTest, CopiesShareAndReleaseTheirObjects) {
    {
        // Follows the shares: after list.clear() the copy alone holds both objects, then the array
        // takes a share of each. resize(1) drops its share of the second, and copy.clear() drops
        // the rest, which leaves object 1 held by the array only. The end of the block releases it
        // before TearDown counts.
        List<Ptr<Counted>> list = {Ptr<Counted>(new Counted(1)), Ptr<Counted>(new Counted(2))};
        List<Ptr<Counted>> copy = list;
        list.clear();
        EXPECT_EQ(Counted::alive, 2);
        Array<Ptr<Counted>> array(copy.begin(), copy.end());
        array.resize(1);
        copy.clear();
        EXPECT_EQ(Counted::alive, 1);
    }
}

TEST(ListTest, Searches) {
    List<nint> list = {4, 7, 4, 9};
    EXPECT_EQ(list.firstindexof(4), 0);
    EXPECT_EQ(list.lastindexof(4), 2);
    EXPECT_EQ(list.firstindexof(5), -1);
    EXPECT_EQ(list.lastindexof(5), -1);
    EXPECT_TRUE(list.contains(9));
    // remove takes out the first match only: the 4 at index 0 goes and the one at index 2 moves to
    // index 1.
    EXPECT_TRUE(list.remove(4));
    EXPECT_EQ(Items(list), (std::vector<nint>{7, 4, 9}));
    EXPECT_TRUE(list.set(1, 8));
    list[2] = 10;
    EXPECT_EQ(Items(list), (std::vector<nint>{7, 8, 10}));
}

TEST(ListTest, AssignmentReplacesAndSelfAssignmentKeeps) {
    List<std::wstring> list = {L"a", L"b"};
    List<std::wstring> other = {L"c"};
    list = other;
    EXPECT_EQ(Items(list), (std::vector<std::wstring>{L"c"}));
    List<std::wstring>& same = list;
    // Source and target are the same object here. An assignment that emptied the target before
    // reading the source would lose the elements.
    list = same;
    EXPECT_EQ(Items(list), (std::vector<std::wstring>{L"c"}));
    list = {L"x", L"y"};
    EXPECT_EQ(Items(list), (std::vector<std::wstring>{L"x", L"y"}));
    // The range is half open: it starts at the second element and stops before end(), so only "y"
    // is copied.
    List<std::wstring> range(list.begin() + 1, list.end());
    EXPECT_EQ(Items(range), (std::vector<std::wstring>{L"y"}));
}

TEST(SortedListTest, EqualElementsGoAheadOfTheOneTheSearchMeets) {
    SortedList<Tagged> list;
    // The positions build up as a, then b a, then b c a. The second 3 meets c at index 1 and goes
    // in front of it, giving b d c a. firstindexof and lastindexof then report the whole run of
    // equal keys, 1 to 2, and not just the element that the search happened to meet.
    EXPECT_EQ(list.add({5, 'a'}), 0);
    EXPECT_EQ(list.add({1, 'b'}), 0);
    EXPECT_EQ(list.add({3, 'c'}), 1);
    EXPECT_EQ(list.add({3, 'd'}), 1);  // the second 3 goes ahead of the first
    EXPECT_EQ(Tags(list), "bdca");
    EXPECT_EQ(list.firstindexof({3, '?'}), 1);
    EXPECT_EQ(list.lastindexof({3, '?'}), 2);
    EXPECT_FALSE(list.contains({4, '?'}));
    EXPECT_TRUE(list.contains({5, '?'}));
    // Of the two equal elements, d at index 1 is removed and c stays. With equal keys, callers
    // cannot choose which of them goes.
    EXPECT_TRUE(list.remove({3, '?'}));  // the element the binary search finds
    EXPECT_EQ(Tags(list), "bca");
    EXPECT_FALSE(list.remove({4, '?'}));
}

TEST(SortedListTest, OverlappingElementsAreInsertedBeforeTheLastProbe) {
    struct Case {
        std::vector<Range> added;
        std::wstring expected;
    } cases[] = {
        {{{L'a', L'c'}, {L'b', L'd'}}, L"bd ac"},
        {{{L'b', L'd'}, {L'a', L'c'}}, L"ac bd"},
        {{{L'a', L'c'}, {L'd', L'f'}, {L'b', L'e'}}, L"ac be df"},
        {{{L'a', L'a'}, {L'c', L'c'}, {L'e', L'e'}, {L'b', L'd'}},
         L"aa cc bd ee"},  // passes cc on the right
        {{{L'x', L'z'}, {L'a', L'b'}, {L'm', L'n'}, {L'c', L'c'}}, L"ab cc mn xz"},
    };
    for (const Case& c : cases) {
        SortedList<Range> list;
        for (const Range& r : c.added)
            list.add(r);
        EXPECT_EQ(Ranges(list), c.expected);
    }
}

// firstindexof gives what a scan from index 0 gives, also where the elements' order is not total
// (a NaN is neither <, > nor == anything) and for a run of equal numbers
// that the sorted insertion built.
TEST(SortedListTest, FirstIndexOfIsTheFirstEqualElement) {
    const double nan = std::nan("");
    // The values are added in the order given, and the comments beside the cases show the
    // resulting list. In {2, nan, 1} the NaN goes ahead of 2, the only element probed. The 1 then
    // passes the NaN and stops before the 2, giving NaN 1 2. Looking for the NaN gives -1, since
    // it is not equal to itself.
    struct Case {
        std::vector<double> added;
        double sought;
        nint first, last;
    } cases[] = {
        {{5, 1, 3, 3}, 3, 1, 2},  // 1 3 3 5
        {{5, 1, 3, 3}, 4, -1, -1}, {{5, 1, 3, 3}, 5, 3, 3},
        {{2, nan, 1}, 1, 1, 1},  // NaN 1 2: the NaN ahead of 1 must not hide it
        {{2, nan, 1}, 2, 2, 2},    {{2, nan, 1}, nan, -1, -1},
        {{}, 1, -1, -1},
    };
    for (const Case& c : cases) {
        SortedList<double> list;
        for (double item : c.added)
            list.add(item);
        EXPECT_EQ(list.firstindexof(c.sought), c.first) << c.sought;
        EXPECT_EQ(list.lastindexof(c.sought), c.last) << c.sought;
    }
    SortedList<nint> numbers;
    for (nint item : {5, 1, 3, 3})
        numbers.add(item);
    EXPECT_EQ(Items(numbers), (std::vector<nint>{1, 3, 3, 5}));
    EXPECT_EQ(numbers.firstindexof(3), 1);
    EXPECT_EQ(numbers.lastindexof(3), 2);
    EXPECT_FALSE(numbers.contains(4));
}

TEST(SortedListTest, KeepsAscendingOrder) {
    std::mt19937 random(3);
    SortedList<nint> list;
    std::vector<nint> model;
    for (nint i = 0; i < 500; i++) {
        // 500 insertions from only 100 values make runs of equal numbers certain.
        nint value = static_cast<nint>(random() % 100);
        nint index = list.add(value);
        // The returned index is checked by what it holds. Within a run of equal numbers the list
        // may choose another position than lower_bound does, which does not show in the contents.
        EXPECT_EQ(list[index], value);
        model.insert(std::lower_bound(model.begin(), model.end(), value), value);
        if (random() % 3 == 0) {
            nint gone = static_cast<nint>(random() % 100);
            // Read from the model before either container changes, as contains and remove must
            // both give this answer. One occurrence is then erased from the model, because remove
            // takes out one element and leaves its duplicates.
            bool present = std::binary_search(model.begin(), model.end(), gone);
            EXPECT_EQ(list.contains(gone), present);
            EXPECT_EQ(list.remove(gone), present);
            if (present)
                model.erase(std::lower_bound(model.begin(), model.end(), gone));
        }
    }
    EXPECT_EQ(Items(list), model);
}

TEST(SortedListTest, CopiesAndAssignments) {
    SortedList<nint> list = {5, 1, 3};
    SortedList<nint> copy = list;
    EXPECT_EQ(Items(copy), (std::vector<nint>{1, 3, 5}));
    SortedList<nint>& same = copy;
    copy = same;
    EXPECT_EQ(Items(copy), (std::vector<nint>{1, 3, 5}));
    copy = {9, 7};
    EXPECT_EQ(Items(copy), (std::vector<nint>{7, 9}));
    List<nint> plain = {4, 2, 8};
    // Moving in a List, which has no order, has to sort its elements, 4 2 8 becoming 2 4 8, and it
    // leaves the source empty.
    copy = std::move(plain);
    EXPECT_EQ(Items(copy), (std::vector<nint>{2, 4, 8}));
    EXPECT_EQ(plain.size(), 0);
    SortedList<nint> range(list.begin(), list.begin() + 2);
    EXPECT_EQ(Items(range), (std::vector<nint>{1, 3}));
}

// A copy places every element again with add, in the source's order, so equal elements may come
// out in another order than the source holds them.
TEST(SortedListTest, CopiesAddEachElementOfTheSource) {
    SortedList<Tagged> source;
    for (Tagged t : {Tagged{5, 'a'}, Tagged{1, 'b'}, Tagged{3, 'c'}, Tagged{3, 'd'}})
        source.add(t);
    ASSERT_EQ(Tags(source), "bdca");
    SortedList<Tagged> copy = source;
    // Adding b, d, c, a in turn gives b, then b d. Then c meets d, its equal, and goes ahead of
    // it: b c d. Last comes a at the end. The two equal elements have changed places, so a copy
    // equals its source in keys but not in the order of equal elements.
    EXPECT_EQ(Tags(copy), "bcda");
    SortedList<Tagged> assigned;
    // This element must be gone after the assignment, which replaces the contents and does not add
    // to them.
    assigned.add({0, 'z'});
    assigned = source;
    EXPECT_EQ(Tags(assigned), "bcda");
}

TEST(ArrayTest, SizesAndResizes) {
    Array<nint> empty(0);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.begin().obj(), nullptr);
    Array<nint> array(5);
    EXPECT_EQ(Items(array), (std::vector<nint>{0, 0, 0, 0, 0}));  // value-initialised
    for (nint i = 0; i < 5; i++)
        array.set(i, i + 1);
    array.resize(3);
    EXPECT_EQ(Items(array), (std::vector<nint>{1, 2, 3}));
    // The elements 4 and 5 were dropped by the resize to 3. Growing again gives fresh zeros in
    // their place and does not bring the old values back.
    array.resize(5);
    EXPECT_EQ(Items(array), (std::vector<nint>{1, 2, 3, 0, 0}));
    EXPECT_EQ(array.end() - array.begin(), 5);
    array.resize(0);
    EXPECT_EQ(array.size(), 0);
    EXPECT_EQ(array.begin().obj(), nullptr);
    EXPECT_EQ(array.end().obj(), nullptr);
    // A negative size is taken as 0.
    Array<nint> negative(-4);
    EXPECT_EQ(negative.size(), 0);
}

TEST(ArrayTest, CopiesAndSearches) {
    const nint raw[] = {3, 1, 3};
    Array<nint> array(raw, 3);
    EXPECT_EQ(array.firstindexof(3), 0);
    EXPECT_EQ(array.lastindexof(3), 2);
    EXPECT_TRUE(array.contains(1));
    EXPECT_FALSE(array.contains(2));
    Array<std::wstring> words = {L"a", L"b"};
    Array<std::wstring> copy = words;
    // Writing to the copy must leave the source as it was, so the two arrays cannot share their
    // storage.
    copy[0] = L"z";
    EXPECT_EQ(words[0], L"a");
    Array<std::wstring>& same = copy;
    copy = same;
    EXPECT_EQ(Items(copy), (std::vector<std::wstring>{L"z", L"b"}));
    copy = words;
    EXPECT_EQ(Items(copy), (std::vector<std::wstring>{L"a", L"b"}));
    copy = {L"q"};
    EXPECT_EQ(copy.size(), 1);
    EXPECT_TRUE(copy.clear());
    EXPECT_EQ(copy.size(), 0);
}

// Which element types move as raw bytes: plain records without constructors, assignment or base
// classes with fields; everything else by assignment, with vacated slots reset.
TEST(ListStoreTest, LibraryElementTypesMoveAsPlainDataOrByAssignment) {
    using regex::RegexString;
    using regex::RegexToken;
    using regex_internal::CaptureRecord;
    using regex_internal::CharRange;
    using regex_internal::ExtensionSaver;
    using regex_internal::StateSaver;
    // plain is read from the base class that ArrayBase really has, so a row tests the store that
    // was chosen for the type and not just the trait. A type that moved to the other kind by
    // accident, say through a new constructor, shows up here under its name.
    struct Case {
        const char* type;
        bool plain;
        bool expected;
    } cases[] = {
        {"nint", std::is_base_of<ListStore<nint, true>, ArrayBase<nint>>::value, true},
        {"pointer", std::is_base_of<ListStore<Counted*, true>, ArrayBase<Counted*>>::value, true},
        {"CaptureRecord",
         std::is_base_of<ListStore<CaptureRecord, true>, ArrayBase<CaptureRecord>>::value, true},
        {"StateSaver", std::is_base_of<ListStore<StateSaver, true>, ArrayBase<StateSaver>>::value,
         true},
        {"RegexToken", std::is_base_of<ListStore<RegexToken, true>, ArrayBase<RegexToken>>::value,
         true},
        {"wstring", std::is_base_of<ListStore<std::wstring, true>, ArrayBase<std::wstring>>::value,
         false},
        {"Ptr", std::is_base_of<ListStore<Ptr<Counted>, true>, ArrayBase<Ptr<Counted>>>::value,
         false},
        {"CharRange", std::is_base_of<ListStore<CharRange, true>, ArrayBase<CharRange>>::value,
         false},
        {"RegexString",
         std::is_base_of<ListStore<RegexString, true>, ArrayBase<RegexString>>::value, false},
        {"ExtensionSaver",
         std::is_base_of<ListStore<ExtensionSaver, true>, ArrayBase<ExtensionSaver>>::value, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.plain, c.expected) << c.type;

    // A removed range's slot is reset at once, like any element moved by assignment.
    CharRange::List ranges;
    for (wchar_t c : {L'a', L'c', L'e', L'g'})
        ranges.add(CharRange(c, c));
    ASSERT_EQ(ranges.capacity(), 4);
    ranges.removeat(3);
    // The slot lies past the size but inside the capacity, as 3 of 4 elements do not shrink the
    // array. It is read through the iterator because the list's own operator[] accepts only
    // indexes below the size.
    EXPECT_TRUE(ranges.begin()[3] == CharRange());
}

TEST(IteratorTest, MovesAndCompares) {
    List<nint> list = {10, 20, 30};
    Iterator<nint> i = list.begin();
    // The postfix forms give the element before the move. The position runs 0, 1, 2, 1, 0 over the
    // first five lines, so i[2] is then the last element, and += 2 followed by -= 1 leaves it at
    // index 1, two before the end.
    EXPECT_EQ(*i++, 10);
    EXPECT_EQ(*i, 20);
    EXPECT_EQ(*++i, 30);
    EXPECT_EQ(*--i, 20);
    EXPECT_EQ(*i--, 20);
    EXPECT_EQ(i[2], 30);
    EXPECT_EQ(*(i + 1), 20);
    i += 2;
    EXPECT_EQ(*(i - 1), 20);
    i -= 1;
    EXPECT_EQ(list.end() - i, 2);
    EXPECT_TRUE(i > list.begin() && i >= list.begin() && list.begin() < i && i <= i);
    EXPECT_TRUE(i != list.begin() && i == list.begin() + 1);
    Iterator<nint> j = list.begin();
    // The two iterators exchange positions and the list is not touched: i goes to the start and j
    // takes the place at 20.
    i.swap(j);
    EXPECT_EQ(i.obj(), list.begin().obj());
    EXPECT_EQ(*j, 20);
    EXPECT_EQ(Iterator<nint>().obj(), nullptr);
}

// Element-wise copies are safe for overlap in both directions; plain data moves as bytes.
TEST(ListStoreTest, CopyObjectsHandlesOverlapBothWays) {
    std::wstring s[5] = {L"a", L"b", L"c", L"d", L"e"};
    // The arguments are target, source and count. The target lies one above the source, so the
    // copy has to run from the back; from the front, "a" would be written over each following slot
    // in turn.
    OpenStore<std::wstring, false>::CopyObjects(s + 1, s, 4);
    EXPECT_EQ(std::vector<std::wstring>(s, s + 5),
              (std::vector<std::wstring>{L"a", L"a", L"b", L"c", L"d"}));
    // Now the target lies below the source and the copy has to run from the front. The last two
    // slots keep their c and d, since a copy leaves the source in place where it is not
    // overwritten.
    OpenStore<std::wstring, false>::CopyObjects(s, s + 2, 3);
    EXPECT_EQ(std::vector<std::wstring>(s, s + 5),
              (std::vector<std::wstring>{L"b", L"c", L"d", L"c", L"d"}));
    OpenStore<std::wstring, false>::CopyObjects(s, s, 5);
    EXPECT_EQ(s[0], L"b");

    nint n[5] = {1, 2, 3, 4, 5};
    OpenStore<nint, true>::CopyObjects(n + 1, n, 4);
    EXPECT_EQ(std::vector<nint>(n, n + 5), (std::vector<nint>{1, 1, 2, 3, 4}));
    OpenStore<nint, true>::CopyObjects(n, n + 2, 3);
    EXPECT_EQ(std::vector<nint>(n, n + 5), (std::vector<nint>{2, 3, 4, 3, 4}));
    // A list without an array has null pointers, so a copy of zero elements must accept them.
    OpenStore<nint, true>::CopyObjects(nullptr, nullptr, 0);

    std::wstring cleared[3] = {L"a", L"b", L"c"};
    OpenStore<std::wstring, false>::ClearObjects(cleared + 1, 2);
    EXPECT_EQ(std::vector<std::wstring>(cleared, cleared + 3),
              (std::vector<std::wstring>{L"a", L"", L""}));
    // Clearing plain data does nothing: the value stays 2. There is no share or memory to release
    // in such a slot, whereas the strings above are reset to their default value.
    OpenStore<nint, true>::ClearObjects(n, 2);
    EXPECT_EQ(n[0], 2);
}

TEST(ListTest, CalculateCapacityWalksTheGrowthPath) {
    OpenList<nint> list;
    const struct {
        nint expected, capacity;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 6}, {9, 11}, {14, 14}, {15, 18}, {48, 59}};
    for (auto c : cases)
        EXPECT_EQ(list.CalculateCapacity(c.expected), c.capacity) << c.expected;
    for (nint i = 0; i < 8; i++)
        list.add(i);
    EXPECT_EQ(list.CalculateCapacity(9), 11);
    // The result does not go below the current capacity. That it is 8, and not the 59 worked out
    // earlier, also shows that the call only calculates and leaves the list as it is.
    EXPECT_EQ(list.CalculateCapacity(3), 8);
}

// In place, the opened slots keep the old values that were shifted up, for bytewise and assigned
// moves alike; in a new array they are new slots and the elements around them stay in order.
TEST(ListTest, MakeRoomKeepsTheShiftedValuesInPlace) {
    OpenList<nint> numbers;
    for (nint i = 1; i <= 4; i++)
        numbers.add(i);
    numbers.removeat(3);
    ASSERT_EQ(numbers.capacity(), 4);
    // Arguments are index and count. Three elements sit in four slots, so 2 and 3 move up in
    // place, and slot 1 still reads 2 until a caller stores the new element there. The size
    // already counts the opened slot.
    numbers.MakeRoom(1, 1);
    EXPECT_EQ(Items(numbers), (std::vector<nint>{1, 2, 2, 3}));

    OpenList<std::wstring> words;
    for (const wchar_t* w : {L"a", L"b", L"c", L"d", L"e", L"f"})
        words.add(w);
    words.removeat(5);
    words.removeat(4);
    // Two removals leave 4 of 6, more than half, so the array keeps its two free slots and the
    // next call can work in place.
    ASSERT_EQ(words.capacity(), 6);
    words.MakeRoom(1, 2);
    EXPECT_EQ(Items(words), (std::vector<std::wstring>{L"a", L"b", L"c", L"b", L"c", L"d"}));
    // The index one past the end is valid, and opening zero slots changes nothing.
    words.MakeRoom(6, 0);
    EXPECT_EQ(words.size(), 6);
    words.MakeRoom(3, 1);
    // A seventh element does not fit in 6 slots, so the array is replaced by one of 6 * 5 / 4 + 1
    // = 8. The opened slot 3 is then a new empty string and not a leftover "b".
    EXPECT_EQ(words.capacity(), 8);
    EXPECT_EQ(words.end() - words.begin(), 7);
    EXPECT_EQ(Items(words), (std::vector<std::wstring>{L"a", L"b", L"c", L"", L"b", L"c", L"d"}));
}

TEST(ArrayTest, CreateAndDestory) {
    OpenArray array;
    array.Destory();
    EXPECT_EQ(array.size(), 0);
    EXPECT_EQ(array.begin().obj(), nullptr);
    EXPECT_EQ(array.end().obj(), nullptr);
    // Create runs on an array that Destory has emptied, and has to set the start, the end and the
    // size together.
    array.Create(3);
    EXPECT_EQ(array.size(), 3);
    EXPECT_EQ(array.end() - array.begin(), 3);
}

// The source file and the exact condition text of each check.
TEST(ListDeathTest, IndexChecks) {
    List<nint> list = {1, 2};
    SortedList<nint> sorted = {1, 2};
    Array<nint> array(2);
    // Through this reference operator[] is the one of ArrayBase, which prints "count" where the
    // list's own operator prints "this->count". The get method of a list shows the base text as
    // well.
    const ArrayBase<nint>& base = list;
    const char* element =
        "Collections/List\\.h:[0-9]+: Assertion failed: index >= 0 && index < "
        "this->count\n";
    const char* stored =
        "Collections/List\\.h:[0-9]+: Assertion failed: index >= 0 && index < "
        "count\n";
    // An insertion accepts an index equal to the size, hence the <= in its text, so 3 is the first
    // index refused in a list of two.
    const char* position = "Assertion failed: index >= 0 && index <= this->count\n";
    const char* removal =
        "Collections/List\\.h:[0-9]+: Assertion failed: "
        "index>=0&&index<this->count\n";
    // EXPECT_DEATH runs its statement in a child process, so the containers stay as they were for
    // the checks that follow. The pattern leaves the line of the assertion open and fixes the
    // condition text.
    EXPECT_DEATH(list[2], element);
    EXPECT_DEATH(list[-1], element);
    EXPECT_DEATH(list.set(2, 0), element);
    EXPECT_DEATH(sorted[2], element);
    EXPECT_DEATH(array[2], element);
    EXPECT_DEATH(array.get(-1), element);
    EXPECT_DEATH(array.set(2, 0), element);
    EXPECT_DEATH(list.get(2), stored);
    EXPECT_DEATH(base[-1], stored);
    EXPECT_DEATH(list.insert(3, 0), position);
    EXPECT_DEATH(list.insert(-1, 0), position);
    EXPECT_DEATH(list.removeat(2), removal);
    EXPECT_DEATH(list.removeat(-1), removal);
    EXPECT_DEATH(sorted.removeat(2), removal);
    // The start index must name an existing element even if the count is 0, unlike the position of
    // an insert.
    EXPECT_DEATH(list.removerange(2, 0), removal);
    EXPECT_DEATH(list.removerange(-1, 1), removal);
    // The start is valid but the range ends at 1 + 2 = 3, beyond the two elements. A negative
    // count is refused with the same text.
    EXPECT_DEATH(list.removerange(1, 2), removal);
    EXPECT_DEATH(list.removerange(0, -1), removal);
    List<nint> empty;
    EXPECT_DEATH(empty.removeat(0), removal);
    EXPECT_DEATH(empty[0], element);
}

}  // namespace
