// Dictionary and Group: key order with aligned values, replacement, removal, copies, owned value
// lists, searches of shared-pointer keys by address, and the precondition checks.
#include "nubo/Collections/Dictionary.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/Collections/TestElements.h"

using namespace nubo;
using namespace nubo::collections;

using nubo::collections_test::Counted;
using nubo::collections_test::Range;

// Every member compiles for plain, non-plain and shared-pointer keys and values.
template class nubo::collections::Dictionary<nint, nint>;
template class nubo::collections::Dictionary<std::wstring, Ptr<Counted>>;
// Shared-pointer keys need an instantiation of their own, because their default search type
// differs from the key type, which brings in lookups that compare a Ptr with a raw pointer.
template class nubo::collections::Dictionary<Ptr<Counted>, std::wstring>;
template class nubo::collections::Group<nint, std::wstring>;
template class nubo::collections::Group<Ptr<Counted>, Ptr<Counted>>;
template class nubo::collections::PairIterator<nint, std::wstring>;

namespace {

// The declared names, parameter and result types a caller relies on.
typedef Dictionary<std::wstring, nint> WordMap;
typedef Group<std::wstring, nint> WordGroup;
// The third and fourth template arguments are the types that lookups take. They default to the
// element type itself, except that a Ptr<Counted> key or value is looked up by a plain Counted*.
static_assert(
    std::is_same<WordMap, Dictionary<std::wstring, nint, std::wstring, nint>>::value &&
        std::is_same<Dictionary<nint, Ptr<Counted>>,
                     Dictionary<nint, Ptr<Counted>, nint, Counted*>>::value &&
        std::is_same<Group<Ptr<Counted>, nint>, Group<Ptr<Counted>, nint, Counted*, nint>>::value,
    "");
// Keys live in a sorted list and values in a plain list, so the two are matched by position alone:
// the value of keys()[i] is values()[i].
static_assert(
    std::is_same<WordMap::KeyContainer, SortedList<std::wstring, std::wstring>>::value &&
        std::is_same<WordMap::ValueContainer, List<nint, nint>>::value &&
        std::is_same<WordMap::iterator, PairIterator<std::wstring, nint>>::value &&
        std::is_same<WordGroup::KeyContainer, SortedList<std::wstring, std::wstring>>::value &&
        std::is_same<WordGroup::ValueContainer, List<nint, nint>>::value &&
        std::is_base_of<Object, WordMap>::value && std::is_base_of<Object, WordGroup>::value,
    "");
// Dereferencing builds a Pair and returns it by value, since key and value lie in two separate
// arrays and no stored Pair exists to refer to. obj1() and obj2() give the two underlying
// iterators.
static_assert(std::is_same<PairIterator<nint, char>::Tself, PairIterator<nint, char>>::value &&
                  std::is_same<PairIterator<nint, char>::value_type, Pair<nint, char>>::value &&
                  std::is_same<PairIterator<nint, char>::difference_type, nint>::value &&
                  std::is_same<decltype(*std::declval<const PairIterator<nint, char>&>()),
                               Pair<nint, char>>::value &&
                  std::is_same<decltype(std::declval<const PairIterator<nint, char>&>().obj1()),
                               Iterator<nint>>::value &&
                  std::is_same<decltype(std::declval<const PairIterator<nint, char>&>().obj2()),
                               Iterator<char>>::value,
              "");
// Both operator[] and get return a const reference, so a caller reads a value in place but has to
// go through set to change it.
static_assert(
    std::is_same<decltype(std::declval<WordMap&>().add(L"", 0)), bool>::value &&
        std::is_same<decltype(std::declval<WordMap&>().set(L"", 0)), bool>::value &&
        std::is_same<decltype(std::declval<WordMap&>().remove(L"")), bool>::value &&
        std::is_same<decltype(std::declval<WordMap&>().clear()), bool>::value &&
        std::is_same<decltype(std::declval<const WordMap&>().size()), nint>::value &&
        std::is_same<decltype(std::declval<const WordMap&>().keys()),
                     const WordMap::KeyContainer&>::value &&
        std::is_same<decltype(std::declval<const WordMap&>().values()),
                     const WordMap::ValueContainer&>::value &&
        std::is_same<decltype(std::declval<const WordMap&>()[L""]), const nint&>::value &&
        std::is_same<decltype(std::declval<const WordMap&>().get(L"")), const nint&>::value &&
        std::is_same<decltype(std::declval<WordMap&>().begin()), WordMap::iterator>::value,
    "");
// The lists come back as const references, so a caller cannot add or remove values behind the
// group's back, which would break the rule that a key goes away with its last value.
static_assert(
    std::is_same<decltype(std::declval<WordGroup&>().add(L"", 0)), bool>::value &&
        std::is_same<decltype(std::declval<WordGroup&>().clear()), bool>::value &&
        std::is_same<decltype(std::declval<WordGroup&>().remove(L"")), bool>::value &&
        std::is_same<decltype(std::declval<WordGroup&>().remove(L"", 0)), bool>::value &&
        std::is_same<decltype(std::declval<const WordGroup&>().contains(L"")), bool>::value &&
        std::is_same<decltype(std::declval<const WordGroup&>().contains(L"", 0)), bool>::value &&
        std::is_same<decltype(std::declval<const WordGroup&>().size()), nint>::value &&
        std::is_same<decltype(std::declval<const WordGroup&>()[L""]),
                     const WordGroup::ValueContainer&>::value &&
        std::is_same<decltype(std::declval<const WordGroup&>().get(L"")),
                     const WordGroup::ValueContainer&>::value &&
        std::is_same<decltype(std::declval<const WordGroup&>().getbyindex(0)),
                     const WordGroup::ValueContainer&>::value &&
        std::is_same<decltype(std::declval<const WordGroup&>().keys()),
                     const WordGroup::KeyContainer&>::value,
    "");

// Collects the pairs in iteration order, so one comparison checks order, keys and values together.
// It matches only dictionaries with the default search types, because Dictionary<K, V> names just
// those.
template <typename K, typename V>
std::vector<std::pair<K, V>> Pairs(const Dictionary<K, V>& d) {
    std::vector<std::pair<K, V>> result;
    for (Pair<K, V> p : d)
        result.push_back({p.key, p.value});
    return result;
}

// Copies the content of each list out of the group. p.value is a pointer to the list, so comparing
// it directly would compare addresses instead of values.
template <typename K, typename V>
std::vector<std::pair<K, std::vector<V>>> Lists(const Group<K, V>& g) {
    std::vector<std::pair<K, std::vector<V>>> result;
    for (auto p : g) {
        std::vector<V> values;
        for (nint i = 0; i < p.value->size(); i++)
            values.push_back((*p.value)[i]);
        result.push_back({p.key, values});
    }
    return result;
}

// Expected lists of this type stand in an extra pair of parentheses inside EXPECT_EQ, because the
// preprocessor would otherwise split the macro's arguments at the commas between the braces.
typedef std::vector<std::pair<std::wstring, nint>> WordCounts;

TEST(DictionaryTest, KeysAscendWithTheirValues) {
    Dictionary<std::wstring, nint> d;
    // Equal begin and end are what makes a range-for over an empty dictionary run zero times.
    EXPECT_TRUE(d.begin() == d.end());
    for (const wchar_t* word : {L"pear", L"apple", L"fig", L"kiwi"}) {
        // Each value is the length of its own key. A value left behind while the keys are being
        // sorted would show: "apple" is added second but must end up first, still paired with 5.
        EXPECT_TRUE(d.add(word, static_cast<nint>(std::wcslen(word))));
    }
    EXPECT_EQ(d.size(), 4);
    EXPECT_EQ(Pairs(d), (WordCounts{{L"apple", 5}, {L"fig", 3}, {L"kiwi", 4}, {L"pear", 4}}));
    EXPECT_EQ(d[L"fig"], 3);
    EXPECT_EQ(d.get(L"pear"), 4);
    EXPECT_EQ(d.keys()[0], L"apple");
    EXPECT_EQ(d.values()[0], 5);
    EXPECT_EQ(d.end() - d.begin(), 4);
    // Iterator positions follow key order and not insertion order: "fig" was added third but is
    // second after sorting.
    EXPECT_EQ((*(d.begin() + 1)).key, L"fig");
    EXPECT_EQ(d.begin()[3].value, 4);
}

// set returns true both when it replaces and when it inserts, so the result does not tell the two
// apart; the size does. Setting "b" again keeps the size at 1, while setting "a" adds a pair ahead
// of it.
TEST(DictionaryTest, SetReplacesOrInserts) {
    Dictionary<std::wstring, nint> d;
    d.add(L"b", 1);
    EXPECT_TRUE(d.set(L"b", 2));
    EXPECT_EQ(d.size(), 1);
    EXPECT_EQ(d[L"b"], 2);
    EXPECT_TRUE(d.set(L"a", 3));
    EXPECT_EQ(Pairs(d), (WordCounts{{L"a", 3}, {L"b", 2}}));
}

TEST(DictionaryTest, RemoveAndClear) {
    Dictionary<std::wstring, nint> d;
    d.add(L"a", 1);
    d.add(L"b", 2);
    d.add(L"c", 3);
    EXPECT_TRUE(d.remove(L"b"));
    // Removing an absent key is an ordinary false result, unlike reading one with operator[] or
    // get, which fails an assertion.
    EXPECT_FALSE(d.remove(L"b"));
    EXPECT_EQ(Pairs(d), (WordCounts{{L"a", 1}, {L"c", 3}}));
    EXPECT_TRUE(d.clear());
    EXPECT_EQ(d.size(), 0);
    EXPECT_TRUE(d.begin() == d.end());
    // A cleared dictionary stays usable, and no value of an earlier "b" comes back.
    d.add(L"b", 2);
    EXPECT_EQ(Pairs(d), (WordCounts{{L"b", 2}}));
}

TEST(DictionaryTest, CopiesAreIndependent) {
    Dictionary<std::wstring, nint> d;
    d.add(L"x", 1);
    d.add(L"y", 2);
    Dictionary<std::wstring, nint> copy = d;
    // One replacement and one insertion in the copy: neither a shared value list nor a shared key
    // list would leave the source as it was.
    copy.set(L"x", 9);
    copy.add(L"z", 3);
    EXPECT_EQ(Pairs(d), (WordCounts{{L"x", 1}, {L"y", 2}}));
    EXPECT_EQ(Pairs(copy), (WordCounts{{L"x", 9}, {L"y", 2}, {L"z", 3}}));
    Dictionary<std::wstring, nint>& same = copy;
    // Source and target are the same object here. An assignment that cleared its target before
    // reading the source would lose all three pairs.
    copy = same;
    EXPECT_EQ(copy.size(), 3);
    copy = d;
    EXPECT_EQ(Pairs(copy), Pairs(d));
    // The range constructor takes pair iterators, so any stretch of a dictionary can be copied;
    // here it skips "x".
    Dictionary<std::wstring, nint> range(d.begin() + 1, d.end());
    EXPECT_EQ(Pairs(range), (WordCounts{{L"y", 2}}));
}

// Overlapping keys are kept in the order insertion gave them; a copy must keep every value with
// its own key.
TEST(DictionaryTest, CopiesKeepValuesWithUnorderedKeys) {
    Dictionary<Range, nint> d;
    d.add({L'a', L'c'}, 1);
    d.add({L'b', L'd'}, 2);
    // The keys were added as ac, bd, and the sorted list holds them as bd, ac with the values 2,
    // 1. Copying a sorted list adds its elements again, which turns the order into ac, bd. Values
    // copied by position next to keys copied that way would be swapped, so a copy has to bring key
    // and value over together.
    Dictionary<Range, nint> copy = d;
    // The parentheses around Range{...} keep its comma from splitting the macro's arguments;
    // square brackets do not protect it.
    EXPECT_EQ(copy[(Range{L'a', L'c'})], 1);
    EXPECT_EQ(copy[(Range{L'b', L'd'})], 2);
    Dictionary<Range, nint> assigned;
    assigned = d;
    EXPECT_EQ(assigned[(Range{L'a', L'c'})], 1);
    EXPECT_EQ(assigned[(Range{L'b', L'd'})], 2);
}

TEST(DictionaryTest, PointerKeysAreSearchedByAddress) {
    // The count is static and shared by the tests of the process, so it is set to a known start
    // here.
    Counted::alive = 0;
    {
        // Both objects have the id 1, so nothing but their addresses tells the two keys apart.
        Ptr<Counted> a = new Counted(1), b = new Counted(1);
        Dictionary<Ptr<Counted>, std::wstring> d;
        d.add(a, L"a");
        d.add(b, L"b");
        EXPECT_EQ(d.size(), 2);
        EXPECT_EQ(d[a], L"a");
        EXPECT_EQ(d[b], L"b");
        EXPECT_TRUE(d.remove(a));
        // `a` held the last share of its object once the dictionary had removed the key. If a
        // vacated key slot still held a share, two objects would remain alive.
        a = nullptr;
        EXPECT_EQ(Counted::alive, 1);  // the dictionary let go of its share
    }
    EXPECT_EQ(Counted::alive, 0);
}

// With the shared pointer itself as the search key, lookups compare Ptr with Ptr and never make
// a second owner of a key or value.
TEST(DictionaryTest, PointerSearchKeysShareTheirObjects) {
    Counted::alive = 0;
    {
        Ptr<Counted> a = new Counted(1), b = new Counted(2);
        // The third argument replaces the default search type Counted* with the shared pointer
        // itself.
        Dictionary<Ptr<Counted>, nint, Ptr<Counted>> d;
        EXPECT_TRUE(d.add(a, 1));
        EXPECT_TRUE(d.set(b, 2));
        // `a` is present already, so this replaces the value 1 with 3 and adds no second key.
        EXPECT_TRUE(d.set(a, 3));
        EXPECT_EQ(d[a], 3);
        EXPECT_EQ(d.get(b), 2);
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_TRUE(d.remove(a));
        EXPECT_FALSE(d.remove(a));
        // The local pointer still owns its object after the dictionary has dropped the key, so
        // reading through it is valid.
        EXPECT_EQ(a->id, 1);

        Group<Ptr<Counted>, Ptr<Counted>, Ptr<Counted>, Ptr<Counted>> g;
        EXPECT_TRUE(g.add(a, b));
        // An object may be the key and one of its own values at once. The list of `a` is now b, a,
        // which is why index 1 is `a` further down.
        EXPECT_TRUE(g.add(a, a));
        EXPECT_TRUE(g.contains(a));
        EXPECT_TRUE(g.contains(a, b));
        EXPECT_EQ(g[a].size(), 2);
        EXPECT_EQ(g.get(a)[1], a);
        EXPECT_TRUE(g.remove(a, b));
        // One value is left at this point, so removing the key has to release the key's share and
        // the remaining value's share, both of the same object.
        EXPECT_TRUE(g.remove(a));
        EXPECT_FALSE(g.contains(a));
        // Only the locals `a` and `b` own objects now. A lower count would mean that the group
        // released a share it did not have.
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_EQ(b->id, 2);
    }
    EXPECT_EQ(Counted::alive, 0);
}

// Every movement keeps the key and value positions in step; distances and comparisons follow
// the positions.
TEST(PairIteratorTest, MovesBothPositionsInStep) {
    Dictionary<nint, std::wstring> d;
    // Keys are added out of order and each value is the text of its key, so a pair read from two
    // different positions could not match.
    for (nint key : {30, 10, 40, 20})
        d.add(key, std::to_wstring(key));
    typedef PairIterator<nint, std::wstring> It;
    auto at = [](const It& i) { return std::make_pair((*i).key, (*i).value); };
    auto pair = [](nint key) { return std::make_pair(key, std::to_wstring(key)); };
    It i = d.begin();
    // From here the position goes 10, 20, 30, back to 20, then 10. The postfix forms return the
    // pair from before the move, the prefix forms the pair after it.
    EXPECT_EQ(at(i++), pair(10));
    EXPECT_EQ(at(i), pair(20));
    EXPECT_EQ(at(++i), pair(30));
    EXPECT_EQ(at(i--), pair(30));
    EXPECT_EQ(at(--i), pair(10));
    // From index 0 to index 3 (key 40), then back by 2 to index 1 (key 20), where the checks below
    // need it to stay.
    i += 3;
    EXPECT_EQ(at(i), pair(40));
    i -= 2;
    EXPECT_EQ(at(i), pair(20));
    EXPECT_EQ(at(i + 1), pair(30));
    EXPECT_EQ(at(i - 1), pair(10));
    EXPECT_EQ(i[2].value, L"40");
    EXPECT_EQ(i - d.begin(), 1);
    EXPECT_EQ(d.end() - i, 3);
    EXPECT_TRUE(d.begin() < i && d.begin() <= i && i > d.begin() && i >= i && i != d.begin());
    EXPECT_FALSE(i < i || i > i || i == d.end());
    // The underlying pointers are both one element past the start of their own array, so the two
    // halves moved by the same distance.
    EXPECT_EQ(i.obj1().obj(), d.keys().begin().obj() + 1);
    EXPECT_EQ(i.obj2().obj(), d.values().begin().obj() + 1);
    It j = d.end();
    // swap must exchange both halves: `i` becomes the end and `j` takes over the position at key
    // 20.
    i.swap(j);
    EXPECT_TRUE(i == d.end());
    EXPECT_EQ(at(j), pair(20));
    // A default-constructed iterator points nowhere in either half; it may be assigned to but not
    // dereferenced.
    It none;
    EXPECT_EQ(none.obj1().obj(), nullptr);
    EXPECT_EQ(none.obj2().obj(), nullptr);
}

TEST(GroupTest, ValuesOfOneKeyKeepInsertionOrder) {
    Group<nint, std::wstring> g;
    EXPECT_TRUE(g.add(2, L"b"));
    EXPECT_TRUE(g.add(1, L"x"));
    EXPECT_TRUE(g.add(2, L"a"));
    // The Pair overload adds like the two-argument form. "b" is already in the list of key 2 and
    // is kept a second time, since a group does not drop duplicate values.
    EXPECT_TRUE(g.add(Pair<nint, std::wstring>(2, L"b")));
    // size counts keys and not values: four additions under two keys give 2.
    EXPECT_EQ(g.size(), 2);
    typedef std::vector<std::pair<nint, std::vector<std::wstring>>> Expected;
    EXPECT_EQ(Lists(g), (Expected{{1, {L"x"}}, {2, {L"b", L"a", L"b"}}}));
    EXPECT_EQ(g[2].size(), 3);
    EXPECT_EQ(g.get(1)[0], L"x");
    // getbyindex takes a position in key order, so index 1 is key 2, the same key that keys()[1]
    // gives.
    EXPECT_EQ(g.getbyindex(1)[1], L"a");
    EXPECT_EQ(g.keys()[1], 2);
    EXPECT_TRUE(g.contains(1));
    EXPECT_FALSE(g.contains(3));
    EXPECT_TRUE(g.contains(2, L"a"));
    EXPECT_FALSE(g.contains(1, L"a"));
    // Asking for a value under an absent key is answered with false, without the assertion that
    // reading g[3] would fail.
    EXPECT_FALSE(g.contains(3, L"a"));
}

TEST(GroupTest, RemovingTheLastValueRemovesTheKey) {
    Group<nint, std::wstring> g;
    g.add(1, L"a");
    g.add(1, L"b");
    g.add(2, L"c");
    EXPECT_TRUE(g.remove(1, L"a"));
    EXPECT_FALSE(g.remove(1, L"a"));
    EXPECT_FALSE(g.remove(3, L"a"));
    // "b" is the last value of key 1, so the key must go too. Without that, contains(1) would stay
    // true for an empty list and size would still count it.
    EXPECT_TRUE(g.remove(1, L"b"));
    EXPECT_FALSE(g.contains(1));
    EXPECT_EQ(g.size(), 1);
    EXPECT_TRUE(g.remove(2));
    EXPECT_FALSE(g.remove(2));
    EXPECT_EQ(g.size(), 0);
    EXPECT_TRUE(g.begin() == g.end());
}

// The group stores its lists behind pointers, so copying the pointers alone would let two groups
// change and free the same list. The addresses are compared as well as the contents.
TEST(GroupTest, CopiesOwnTheirOwnLists) {
    Group<nint, std::wstring> g;
    g.add(1, L"a");
    Group<nint, std::wstring> copy = g;
    copy.add(1, L"b");
    EXPECT_EQ(g[1].size(), 1);
    EXPECT_EQ(copy[1].size(), 2);
    EXPECT_NE(&g[1], &copy[1]);
    Group<nint, std::wstring>& same = copy;
    // Self-assignment has to keep both values, although the target's own lists are replaced in an
    // ordinary assignment.
    copy = same;
    EXPECT_EQ(copy[1].size(), 2);
    copy = g;
    EXPECT_EQ(copy[1].size(), 1);
}

TEST(GroupTest, ClearReleasesEveryList) {
    Counted::alive = 0;
    {
        Group<nint, Ptr<Counted>> g;
        Ptr<Counted> kept = new Counted(1);
        g.add(1, kept);
        // The group takes the only share of this object, so its life ends with the group's list,
        // while `kept` has an owner outside.
        g.add(1, new Counted(2));
        g.add(2, new Counted(3));
        EXPECT_EQ(Counted::alive, 3);
        EXPECT_TRUE(g.contains(1, kept));
        EXPECT_TRUE(g.remove(1, kept));
        EXPECT_EQ(g[1].size(), 1);
        EXPECT_TRUE(g.clear());
        EXPECT_EQ(g.size(), 0);
        // clear must drop the lists of both keys with their elements. Objects 2 and 3 die, and
        // object 1 lives on through `kept` alone.
        EXPECT_EQ(Counted::alive, 1);
        g.add(3, kept);  // the destructor frees this list
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(DictionaryDeathTest, MissingAndRepeatedKeys) {
    Dictionary<std::wstring, nint> d;
    d.add(L"a", 1);
    Group<nint, nint> g;
    g.add(1, 1);
    // Reading an absent key is stopped by the index check in List.h; the dictionary and the group
    // have no message of their own for it. The backslashes are doubled so that the regular
    // expression sees an escaped dot.
    const char* missing =
        "Collections/List\\.h:[0-9]+: Assertion failed: index >= 0 && index < "
        "count\n";
    // EXPECT_DEATH runs the statement in a child process, so the failing add leaves this
    // dictionary as it was for the checks that follow.
    EXPECT_DEATH(d.add(L"a", 2),
                 "Collections/Dictionary\\.h:[0-9]+: Assertion failed: "
                 "!keys_\\.contains\\(key\\)\n");
    EXPECT_DEATH(d[L"b"], missing);
    EXPECT_DEATH(d.get(L"b"), missing);
    EXPECT_DEATH(g[2], missing);
    EXPECT_DEATH(g.get(2), missing);
    // With a single key, 0 is the only valid index, so 1 and -1 are the nearest failures on either
    // side.
    EXPECT_DEATH(g.getbyindex(1), missing);
    EXPECT_DEATH(g.getbyindex(-1), missing);
}

}  // namespace
