// Query views: copies into nubo and standard containers, the queries, skip/take, distinct, and
// the enumeration interfaces.
#include "nubo/Collections/Linq.h"

#include <gtest/gtest.h>

#include <deque>
#include <list>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "nubo/Collections/Dictionary.h"
#include "tests/Collections/TestElements.h"

using namespace nubo;
using namespace nubo::collections;

using nubo::collections_test::Counted;

// Every member compiles over the lists' iterators and over the skip and take views.
template class nubo::collections::linqenumerable<Iterator<nint>>;
// skip and take wrap the iterator in a type of their own, so each wrapped view is a separate class
// whose members have to compile too.
template class nubo::collections::linqenumerable<iterators::skip_iterator<Iterator<nint>>>;
template class nubo::collections::linqenumerable<iterators::take_iterator<Iterator<nint>>>;
template class nubo::collections::linq<nint>;

namespace {

// The declared names, parameter and result types a caller relies on.
typedef linqenumerable<Iterator<nint>> IntView;
// A view keeps the element type exactly: pointers stay pointers and shared pointers stay shared.
// List and SortedList give one view type because both hand out the same Iterator.
static_assert(
    std::is_same<linqenumerable<Iterator<Counted*>>::TElement, Counted*>::value &&
        std::is_same<linqenumerable<Iterator<Ptr<Counted>>>::TElement, Ptr<Counted>>::value &&
        std::is_same<decltype(from(std::declval<const List<nint>&>())), IntView>::value &&
        std::is_same<decltype(from(std::declval<const SortedList<nint>&>())), IntView>::value,
    "");
// A copy of shared pointers goes back into a list that is searched by raw address, as a list
// declared directly would be.
static_assert(
    std::is_same<decltype(std::declval<const IntView&>().to_nubo_list()), List<nint>>::value &&
        std::is_same<
            decltype(std::declval<const linqenumerable<Iterator<Ptr<Counted>>>&>().to_nubo_list()),
            List<Ptr<Counted>, Counted*>>::value &&
        std::is_same<decltype(std::declval<const IntView&>().to_nubo_sortlist()),
                     SortedList<nint>>::value,
    "");
// Elements and results come back by value, so they do not depend on the view. distinct is the
// exception in kind: it gives a linq, which holds elements of its own, where skip and take give
// views.
static_assert(
    std::is_same<decltype(std::declval<const IntView&>().begin()), Iterator<nint>>::value &&
        std::is_same<decltype(std::declval<const IntView&>().end()), Iterator<nint>>::value &&
        std::is_same<decltype(std::declval<const IntView&>().empty()), bool>::value &&
        std::is_same<decltype(std::declval<const IntView&>().count()), nint>::value &&
        std::is_same<decltype(std::declval<const IntView&>().max()), nint>::value &&
        std::is_same<decltype(std::declval<const IntView&>().min()), nint>::value &&
        std::is_same<decltype(std::declval<IntView&>().sum()), nint>::value &&
        std::is_same<decltype(std::declval<IntView&>().product()), nint>::value &&
        std::is_same<decltype(std::declval<const IntView&>().first()), nint>::value &&
        std::is_same<decltype(std::declval<const IntView&>().last()), nint>::value &&
        std::is_same<decltype(std::declval<const IntView&>().first_or_default(0)), nint>::value &&
        std::is_same<decltype(std::declval<const IntView&>().last_or_default(0)), nint>::value &&
        std::is_same<decltype(std::declval<const IntView&>().element_at(0)), nint>::value &&
        std::is_same<decltype(std::declval<const IntView&>().distinct()), linq<nint>>::value &&
        std::is_default_constructible<IntView>::value,
    "");
// The iterator type records the steps, so every further skip or take nests one more wrapper around
// the iterator it started from.
static_assert(std::is_same<decltype(std::declval<IntView&>().skip(0)),
                           linqenumerable<iterators::skip_iterator<Iterator<nint>>>>::value &&
                  std::is_same<decltype(std::declval<IntView&>().take(0)),
                               linqenumerable<iterators::take_iterator<Iterator<nint>>>>::value &&
                  std::is_same<decltype(std::declval<const IntView&>().to_std_vector()),
                               std::vector<nint>>::value &&
                  std::is_same<decltype(std::declval<const IntView&>().to_std_list()),
                               std::list<nint>>::value &&
                  std::is_same<decltype(std::declval<const IntView&>().to_std_deque()),
                               std::deque<nint>>::value &&
                  std::is_same<decltype(std::declval<const IntView&>().to_std_set()),
                               std::set<nint>>::value &&
                  std::is_same<decltype(std::declval<const IntView&>().to_std_multiset()),
                               std::multiset<nint>>::value &&
                  std::is_same<decltype(std::declval<const IntView&>().to_std_unordered_set()),
                               std::unordered_set<nint>>::value,
              "");
// Both interfaces derive from Interface, which allows an enumerator to be deleted through an
// Interface pointer, as the last test does.
static_assert(std::is_base_of<Interface, IEnumerator<nint>>::value &&
                  std::is_base_of<Interface, IEnumerable<nint>>::value &&
                  std::is_abstract<IEnumerator<nint>>::value &&
                  std::is_abstract<IEnumerable<nint>>::value,
              "");
// Pointers to members pin the exact signatures, constness included. Next and Reset are not const
// because they move the position; Clone and CreateEnumerator return plain pointers that the caller
// has to delete.
static_assert(
    std::is_same<decltype(&IEnumerator<nint>::Clone),
                 IEnumerator<nint>* (IEnumerator<nint>::*)() const>::value &&
        std::is_same<decltype(&IEnumerator<nint>::Current),
                     const nint& (IEnumerator<nint>::*)() const>::value &&
        std::is_same<decltype(&IEnumerator<nint>::Index),
                     nint (IEnumerator<nint>::*)() const>::value &&
        std::is_same<decltype(&IEnumerator<nint>::Next), bool (IEnumerator<nint>::*)()>::value &&
        std::is_same<decltype(&IEnumerator<nint>::Reset), void (IEnumerator<nint>::*)()>::value &&
        std::is_same<decltype(&IEnumerator<nint>::Evaluated),
                     bool (IEnumerator<nint>::*)() const>::value &&
        std::is_same<decltype(&IEnumerable<nint>::CreateEnumerator),
                     IEnumerator<nint>* (IEnumerable<nint>::*)() const>::value,
    "");

// How many Ptr share `p`'s object, read through the object's own count of owners.
template <typename T>
struct Probe : Ptr<T> {
    // Copying `p` gives this object a share of its own, which owners() has to take off again.
    explicit Probe(const Ptr<T>& p) : Ptr<T>(p) {}
    // With one Ptr outside, the copy in this object raises the count to 2 and the result is 1.
    // Without a counter there is nothing to read, and the result is 0.
    nint owners() const { return this->Counter() ? *this->Counter() - 1 : 0; }
};

template <typename T>
nint Owners(const Ptr<T>& p) {
    // The temporary Probe lives until the end of the expression, so the count is read while its
    // extra share exists, and it is gone when the caller goes on.
    return Probe<T>(p).owners();
}

// Reads by index instead of through iterators, so the copies are checked independently of the
// iteration that made them.
template <typename Container>
std::vector<nint> Items(const Container& c) {
    std::vector<nint> result;
    for (nint i = 0; i < c.size(); i++)
        result.push_back(c[i]);
    return result;
}

TEST(LinqTest, EmptyRangeGivesEmptyContainers) {
    List<nint> empty;
    EXPECT_EQ(from(empty).to_nubo_list().size(), 0);
    EXPECT_EQ(from(empty).to_nubo_sortlist().size(), 0);
    EXPECT_TRUE(from(empty).empty());
    EXPECT_EQ(from(empty).count(), 0);
    // On an empty range the argument itself comes back, whereas first() and last() fail an
    // assertion.
    EXPECT_EQ(from(empty).first_or_default(7), 7);
    EXPECT_EQ(from(empty).last_or_default(8), 8);
    EXPECT_EQ(from(empty).sum(), 0);
    // An empty sum is 0 and an empty product is 1, the values that change nothing when elements
    // are added or multiplied in.
    EXPECT_EQ(from(empty).product(), 1);
    EXPECT_TRUE(from(empty).distinct().empty());
}

TEST(LinqTest, CopiesKeepRangeOrderOrSort) {
    List<nint> source = {4, 2, 9, 2};
    EXPECT_EQ(Items(from(source).to_nubo_list()), (std::vector<nint>{4, 2, 9, 2}));
    EXPECT_EQ(Items(from(source).to_nubo_sortlist()), (std::vector<nint>{2, 2, 4, 9}));
    // The sorted copy must not reorder the list that the view reads from.
    EXPECT_EQ(Items(source), (std::vector<nint>{4, 2, 9, 2}));
    EXPECT_EQ(from(source).to_std_vector(), (std::vector<nint>{4, 2, 9, 2}));
    EXPECT_EQ(from(source).to_std_list(), (std::list<nint>{4, 2, 9, 2}));
    EXPECT_EQ(from(source).to_std_deque(), (std::deque<nint>{4, 2, 9, 2}));
    // Sets keep one of the two 2s and the multiset keeps both. The comparison of unordered sets
    // ignores their internal order.
    EXPECT_EQ(from(source).to_std_set(), (std::set<nint>{2, 4, 9}));
    EXPECT_EQ(from(source).to_std_multiset(), (std::multiset<nint>{2, 2, 4, 9}));
    EXPECT_EQ(from(source).to_std_unordered_set(), (std::unordered_set<nint>{2, 4, 9}));
}

TEST(LinqTest, CopiedPointersShareTheirObjects) {
    {
        List<Ptr<Counted>> source;
        // The list takes over the only share, so every owner counted below is a slot in one of the
        // two lists.
        source.add(new Counted(1));
        source.add(new Counted(2));
        List<Ptr<Counted>> copy = from(source).to_nubo_list();
        ASSERT_EQ(copy.size(), 2);
        EXPECT_EQ(copy[0], source[0]);
        // One share lies in the source and one in the copy; a copy that made new objects would
        // give 1 here and four objects alive.
        EXPECT_EQ(Owners(source[0]), 2);
        EXPECT_EQ(Owners(source[1]), 2);
        // This count is absolute, so it relies on the tests that ran before in the process having
        // released their objects.
        EXPECT_EQ(Counted::alive, 2);
        copy.clear();
        EXPECT_EQ(Owners(source[0]), 1);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(LinqTest, Queries) {
    List<nint> source = {4, 2, 9, 2, 5};
    auto view = from(source);
    EXPECT_EQ(view.count(), 5);
    EXPECT_EQ(view.max(), 9);
    EXPECT_EQ(view.min(), 2);
    // 4 + 2 + 9 + 2 + 5 is 22, and the product is 4 * 2 * 9 * 2 * 5 = 720; both count the repeated
    // 2 twice.
    EXPECT_EQ(view.sum(), 22);
    EXPECT_EQ(view.product(), 720);
    EXPECT_EQ(view.first(), 4);
    EXPECT_EQ(view.last(), 5);
    EXPECT_EQ(view.first_or_default(0), 4);
    EXPECT_EQ(view.last_or_default(0), 5);
    EXPECT_EQ(view.element_at(2), 9);
    // Later repeats are dropped, so the order is that of first appearance and not sorted.
    EXPECT_EQ(view.distinct().to_std_vector(), (std::vector<nint>{4, 2, 9, 5}));
    std::vector<nint> walked;
    for (nint x : view)
        walked.push_back(x);
    EXPECT_EQ(walked, (std::vector<nint>{4, 2, 9, 2, 5}));
}

TEST(LinqTest, SkipAndTake) {
    List<nint> source = {1, 2, 3, 4, 5};
    // The table covers a plain middle part, a take beyond the end, skips to and past the end, and
    // negative numbers. A negative skip acts like 0, and a negative take gives nothing.
    struct Case {
        nint skip, take;
        std::vector<nint> expected;
    } cases[] = {
        {0, 5, {1, 2, 3, 4, 5}}, {2, 2, {3, 4}}, {4, 9, {5}}, {5, 1, {}}, {9, 1, {}},
        {-3, 2, {1, 2}},         {1, 0, {}},     {1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skip " << c.skip << " take " << c.take);
        // Take counts from where skip stopped: skip 4 and take 9 of five elements leaves only the
        // 5.
        auto view = from(source).skip(c.skip).take(c.take);
        EXPECT_EQ(view.to_std_vector(), c.expected);
        // count walks the same limits as the copy does, so both must stop at the same place when
        // less is left than was asked for.
        EXPECT_EQ(view.count(), static_cast<nint>(c.expected.size()));
    }
    // The order of the calls matters: take(2) leaves 1, 2 and skip(1) then leaves 2, whereas
    // skip(1).take(2) would give 2, 3.
    EXPECT_EQ(from(source).take(2).skip(1).to_std_vector(), (std::vector<nint>{2}));
}

TEST(LinqTest, DistinctOwnsItsElementsAndCopiesShareThem) {
    linq<std::wstring> kept;
    {
        List<std::wstring> source = {L"b", L"a", L"b", L"c", L"a"};
        // The source list is destroyed at the end of this block. A view made only of iterators
        // would then point into a freed array; `kept` stays readable because distinct collected
        // the elements.
        kept = from(source).distinct();
    }
    linq<std::wstring> copy = kept;
    EXPECT_EQ(copy.to_std_vector(), (std::vector<std::wstring>{L"b", L"a", L"c"}));
    EXPECT_EQ(kept.count(), 3);
}

TEST(LinqTest, DistinctOfPointersComparesAddresses) {
    {
        // Equal ids in different objects: comparing contents would leave one element, comparing
        // addresses leaves two.
        Ptr<Counted> a = new Counted(1), b = new Counted(1);
        List<Ptr<Counted>> source = {a, b, a};
        EXPECT_EQ(from(source).distinct().count(), 2);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(LinqTest, WorksOverOtherRanges) {
    std::vector<nint> v = {3, 1, 2};
    // from works on standard containers as well, needing only a range it can walk.
    EXPECT_EQ(Items(from(v).to_nubo_sortlist()), (std::vector<nint>{1, 2, 3}));
    Dictionary<nint, std::wstring> d;
    d.add(2, L"two");
    d.add(1, L"one");
    EXPECT_EQ(from(d).count(), 2);
    // The elements of a dictionary's view are pairs in key order, so the last is the one with key
    // 2, although it was added first.
    EXPECT_EQ(from(d).last().value, L"two");
}

TEST(LinqDeathTest, QueriesOfMissingElements) {
    List<nint> empty;
    List<nint> three = {1, 2, 3};
    // EXPECT_DEATH looks for the pattern anywhere in the child's error output. The parentheses are
    // escaped because the pattern is a regular expression.
    EXPECT_DEATH(from(empty).first(), "!empty\\(\\)");
    EXPECT_DEATH(from(empty).last(), "!empty\\(\\)");
    EXPECT_DEATH(from(empty).max(), "!empty\\(\\)");
    EXPECT_DEATH(from(empty).min(), "!empty\\(\\)");
    // 3 is the first index past the end and -1 the last before the start, the two edges of the
    // check.
    EXPECT_DEATH(from(three).element_at(3), "index >= 0 && index < count\\(\\)");
    EXPECT_DEATH(from(three).element_at(-1), "index >= 0 && index < count\\(\\)");
}

// A minimal enumerable over a list, written as a user of the interfaces would.
class ListEnumerator : public IEnumerator<nint> {
    // Points to the list without owning it, so the list must outlive the enumerator and its
    // clones.
    const List<nint>* items;
    nint index = -1;

public:
    explicit ListEnumerator(const List<nint>* _items) : items(_items) {}
    // The clone takes over the current position and then moves on its own; the caller has to
    // delete it.
    IEnumerator<nint>* Clone() const override { return new ListEnumerator(*this); }
    // Valid only after a Next that returned true; before the first Next and after the last one the
    // index lies outside the list.
    const nint& Current() const override { return (*items)[index]; }
    nint Index() const override { return index; }
    // With two items the index goes -1, 0, 1 and then 2 with a false result, and further calls
    // keep it at 2. An empty list gives false at once, since -1 >= 0 - 1.
    bool Next() override {
        if (index >= items->size() - 1) {
            index = items->size();
            return false;
        }
        index++;
        return true;
    }
    void Reset() override { index = -1; }

    // Only the pointer and the position are copied, while the bases start afresh. Interface can be
    // named here although it is not a direct base, because it is a virtual one, which the most
    // derived class has to initialise.
    ListEnumerator(const ListEnumerator& other)
        : Interface(), IEnumerator<nint>(), items(other.items), index(other.index) {}
};

// The enumerators point at `items` in this object, so the enumerable has to outlive them.
class ListEnumerable : public IEnumerable<nint> {
    List<nint> items = {10, 20};

public:
    IEnumerator<nint>* CreateEnumerator() const override { return new ListEnumerator(&items); }
};

TEST(LinqTest, EnumeratorsThroughTheInterfaces) {
    ListEnumerable source;
    IEnumerator<nint>* e = source.CreateEnumerator();
    EXPECT_EQ(e->Index(), -1);
    // ListEnumerator does not override Evaluated, so this is the answer the interface gives by
    // default.
    EXPECT_FALSE(e->Evaluated());
    ASSERT_TRUE(e->Next());
    EXPECT_EQ(e->Index(), 0);
    EXPECT_EQ(e->Current(), 10);
    // Cloned at index 0, before `e` moves on. The clone's own Next further down must reach 20 even
    // though `e` is past the end by then.
    IEnumerator<nint>* clone = e->Clone();
    ASSERT_TRUE(e->Next());
    EXPECT_EQ(e->Current(), 20);
    EXPECT_FALSE(e->Next());
    EXPECT_FALSE(e->Next());
    ASSERT_TRUE(clone->Next());
    EXPECT_EQ(clone->Current(), 20);
    e->Reset();
    EXPECT_EQ(e->Index(), -1);
    Interface* asInterface = clone;
    // Deleting through the base needs a virtual destructor in Interface; the clone and the
    // original are separate objects and each is deleted once.
    delete asInterface;
    delete e;
}

}  // namespace
