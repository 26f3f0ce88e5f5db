// The containers when the heap runs out: an insertion that cannot allocate throws std::bad_alloc
// and leaves the container as it was; a removal always removes, since the smaller array it would
// move to is only an economy. The program's operator new is the failing one of FailingHeap.h,
// so that a test can make the n-th allocation from now on fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FailingHeap.h"
#include "nubo/Collections/Dictionary.h"
#include "nubo/Collections/List.h"

using failing_heap::allocationsBeforeFailure;
using failing_heap::failuresInjected;
using failing_heap::liveAllocations;

using namespace nubo;
using namespace nubo::collections;

namespace {

// Long enough that every copy allocates.
std::wstring Text(nint i) {
    return L"value number " + std::to_wstring(i);
}

// Runs `operation` on a fresh container from `make` once with the n-th allocation failing, for
// n = 0, 1, ... until a run meets no failure, and hands each outcome to `check`. Every block is
// freed again once the container is gone.
template <typename Container, typename Make, typename Operation, typename Check>
void WithEachAllocationFailing(Make make, Operation operation, Check check) {
    for (long n = 0;; n++) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
        long liveBefore = liveAllocations.load();
        long injectedBefore = failuresInjected.load();
        {
            Container container;
            make(container);
            bool threw = false;
            allocationsBeforeFailure.store(n);
            try {
                operation(container);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            allocationsBeforeFailure.store(-1);
            check(container, threw);
        }
        EXPECT_EQ(liveAllocations.load(), liveBefore) << "leaked";
        if (failuresInjected.load() == injectedBefore)
            break;
        ASSERT_LT(n, 1000);
    }
}

// `first` followed by `length` - 1 dots: strings of different lengths, so that shifting one
// into the slot of a shorter one needs new storage.
std::wstring Word(wchar_t first, nint length) {
    return first + std::wstring(length - 1, L'.');
}

template <typename Container>
std::vector<nint> Items(const Container& c) {
    std::vector<nint> result;
    for (nint i = 0; i < c.size(); i++)
        result.push_back(c[i]);
    return result;
}

// Keys 0..7 with value key * 10: full arrays of capacity 8 that shrink on the next removals.
void MakeEight(Dictionary<nint, nint>& d) {
    for (nint i = 0; i < 8; i++)
        d.add(i, i * 10);
}

void ExpectAligned(const Dictionary<nint, nint>& d) {
    ASSERT_EQ(d.keys().size(), d.values().size());
    ASSERT_EQ(d.end() - d.begin(), d.size());
    for (nint i = 0; i < d.size(); i++) {
        EXPECT_EQ(d.values()[i], d.keys()[i] * 10);
        EXPECT_EQ((*(d.begin() + i)).key, d.keys()[i]);
    }
}

TEST(CollectionsOutOfMemoryTest, RemovalAlwaysRemoves) {
    const std::wstring six = Text(6), seven = Text(7);  // made before any allocation fails
    WithEachAllocationFailing<List<nint>>(
        [](List<nint>& list) {
            for (nint i = 0; i < 8; i++)
                list.add(i);
        },
        [](List<nint>& list) {
            for (nint i = 0; i < 4; i++)
                list.removeat(0);  // the fourth leaves 4 of 8 and shrinks
            list.removerange(0, 2);
        },
        [](const List<nint>& list, bool threw) {
            EXPECT_FALSE(threw);
            EXPECT_EQ(Items(list), (std::vector<nint>{6, 7}));
            EXPECT_GE(list.capacity(), list.size());
            EXPECT_EQ(list.end() - list.begin(), 2);
        });
    WithEachAllocationFailing<List<std::wstring>>(
        [](List<std::wstring>& list) {
            for (nint i = 0; i < 8; i++)
                list.add(Word(L'a' + i, 10 + 10 * i));  // each longer than the one before
        },
        [](List<std::wstring>& list) {
            for (nint i = 0; i < 3; i++)
                list.removeat(1);  // the longer ones move down into shorter ones' slots
            list.removerange(0, 2);
        },
        [](const List<std::wstring>& list, bool threw) {
            EXPECT_FALSE(threw);
            ASSERT_EQ(list.size(), 3);
            for (nint i = 0; i < 3; i++)
                EXPECT_EQ(list[i], Word(L'f' + i, 60 + 10 * i));
        });
    WithEachAllocationFailing<Dictionary<nint, nint>>(
        MakeEight,
        [](Dictionary<nint, nint>& d) {
            for (nint key : {1, 3, 5, 7})
                d.remove(key);
        },
        [](const Dictionary<nint, nint>& d, bool threw) {
            EXPECT_FALSE(threw);
            EXPECT_EQ(Items(d.keys()), (std::vector<nint>{0, 2, 4, 6}));
            ExpectAligned(d);
        });
    WithEachAllocationFailing<Group<nint, std::wstring>>(
        [](Group<nint, std::wstring>& g) {
            for (nint i = 0; i < 8; i++)
                g.add(i, Text(i));
            g.add(7, Text(70));
        },
        [&](Group<nint, std::wstring>& g) {
            for (nint key : {0, 2, 4})
                g.remove(key);
            g.remove(6, six);  // the list becomes empty: the key goes
            g.remove(7, seven);
        },
        [](const Group<nint, std::wstring>& g, bool threw) {
            EXPECT_FALSE(threw);
            ASSERT_EQ(Items(g.keys()), (std::vector<nint>{1, 3, 5, 7}));
            for (nint i = 0; i < 3; i++) {
                ASSERT_EQ(g.getbyindex(i).size(), 1);
                EXPECT_EQ(g.getbyindex(i)[0], Text(g.keys()[i]));
            }
            ASSERT_EQ(g[7].size(), 1);
            EXPECT_EQ(g[7][0], Text(70));
        });
}

TEST(CollectionsOutOfMemoryTest, FailedInsertionLeavesTheContainerAsItWas) {
    const std::wstring nine = Text(9), twenty = Text(20);  // made before any allocation fails
    WithEachAllocationFailing<List<std::wstring>>(
        [](List<std::wstring>& list) {
            for (nint i = 0; i < 4; i++)
                list.add(Text(i));
        },
        [&](List<std::wstring>& list) { list.insert(1, nine); },
        [](const List<std::wstring>& list, bool threw) {
            std::vector<std::wstring> expected = {Text(0), Text(1), Text(2), Text(3)};
            if (!threw)
                expected.insert(expected.begin() + 1, Text(9));
            ASSERT_EQ(list.size(), static_cast<nint>(expected.size()));
            for (nint i = 0; i < list.size(); i++)
                EXPECT_EQ(list[i], expected[i]);
            EXPECT_EQ(list.capacity(), threw ? 4 : 6);
        });
    WithEachAllocationFailing<List<std::wstring>>(
        [](List<std::wstring>& list) {
            for (nint i = 0; i < 5; i++)
                list.add(Word(L'a' + i, 60 - 10 * i));  // each shorter than the one before
        },
        [&](List<std::wstring>& list) { list.insert(0, nine); },  // in place: capacity 6
        [&](const List<std::wstring>& list, bool threw) {
            ASSERT_EQ(list.size(), threw ? 5 : 6);
            nint offset = threw ? 0 : 1;
            if (!threw) {
                EXPECT_EQ(list[0], nine);
            }
            for (nint i = 0; i < 5; i++)
                EXPECT_EQ(list[i + offset], Word(L'a' + i, 60 - 10 * i));
        });
    WithEachAllocationFailing<Dictionary<std::wstring, nint>>(
        [](Dictionary<std::wstring, nint>& d) {
            for (nint i = 0; i < 5; i++)
                d.add(Word(L'b' + i, 60 - 10 * i), i);
        },
        [&](Dictionary<std::wstring, nint>& d) { d.add(Word(L'a', 3), -1); },
        [](const Dictionary<std::wstring, nint>& d, bool threw) {
            ASSERT_EQ(d.size(), threw ? 5 : 6);
            ASSERT_EQ(d.values().size(), d.size());
            nint offset = threw ? 0 : 1;
            for (nint i = 0; i < 5; i++) {
                EXPECT_EQ(d.keys()[i + offset], Word(L'b' + i, 60 - 10 * i));
                EXPECT_EQ(d.values()[i + offset], i);
            }
        });
    WithEachAllocationFailing<SortedList<nint>>(
        [](SortedList<nint>& list) {
            for (nint i : {1, 3, 5, 7})
                list.add(i);
        },
        [](SortedList<nint>& list) { list.add(4); },
        [](const SortedList<nint>& list, bool threw) {
            EXPECT_EQ(Items(list),
                      threw ? (std::vector<nint>{1, 3, 5, 7}) : (std::vector<nint>{1, 3, 4, 5, 7}));
        });
    WithEachAllocationFailing<Dictionary<nint, nint>>(
        MakeEight, [](Dictionary<nint, nint>& d) { d.add(-1, -10); },
        [](const Dictionary<nint, nint>& d, bool threw) {
            EXPECT_EQ(d.size(), threw ? 8 : 9);
            ExpectAligned(d);
        });
    WithEachAllocationFailing<Group<nint, std::wstring>>(
        [](Group<nint, std::wstring>& g) {
            for (nint i = 0; i < 4; i++)
                g.add(i, Text(i));
        },
        [&](Group<nint, std::wstring>& g) {
            g.add(2, twenty);
            g.add(9, nine);
        },
        [](const Group<nint, std::wstring>& g, bool threw) {
            ASSERT_EQ(g.size(), threw ? 4 : 5);
            if (!threw) {
                ASSERT_EQ(g[2].size(), 2);
                EXPECT_EQ(g[9][0], Text(9));
            }
            for (nint i = 0; i < 4; i++)
                EXPECT_EQ(g[i][0], Text(i));
        });
    WithEachAllocationFailing<Array<std::wstring>>(
        [](Array<std::wstring>& array) {
            array = {Text(0), Text(1), Text(2)};
        },
        [](Array<std::wstring>& array) { array.resize(5); },
        [](const Array<std::wstring>& array, bool threw) {
            ASSERT_EQ(array.size(), threw ? 3 : 5);
            for (nint i = 0; i < 3; i++)
                EXPECT_EQ(array[i], Text(i));
        });
}

// A key whose copies allocate and that has no move (its destructor is declared), so that the
// keys' array shifts it by copying, which can fail halfway.
struct CopiedName {
    std::wstring text;
    CopiedName() = default;
    explicit CopiedName(const std::wstring& _text) : text(_text) {}
    CopiedName(const CopiedName&) = default;
    CopiedName& operator=(const CopiedName&) = default;
    ~CopiedName() {}
    bool operator==(const CopiedName& o) const { return text == o.text; }
    bool operator<(const CopiedName& o) const { return text < o.text; }
    bool operator>(const CopiedName& o) const { return text > o.text; }
};

// A removal whose shift of the keys fails throws before the group frees the key's list, so the
// group never holds a freed list.
TEST(CollectionsOutOfMemoryTest, FailedKeyShiftKeepsTheGroupsLists) {
    std::vector<CopiedName> names;
    for (nint i = 0; i < 4; i++)
        names.push_back(CopiedName(Word(L'a' + i, 10 + 10 * i)));  // each longer than the last
    WithEachAllocationFailing<Group<CopiedName, nint>>(
        [&](Group<CopiedName, nint>& g) {
            for (nint i = 0; i < 4; i++)
                g.add(names[i], i);
        },
        [&](Group<CopiedName, nint>& g) { g.remove(names[0]); },
        [&](const Group<CopiedName, nint>& g, bool threw) {
            ASSERT_EQ(g.size(), threw ? 4 : 3);
            if (!threw) {
                for (nint i = 0; i < 3; i++)
                    EXPECT_EQ(g.getbyindex(i)[0], i + 1);
            }
        });
}

// A copy that runs out of memory throws, keeps every key with its value and leaks nothing.
TEST(CollectionsOutOfMemoryTest, FailedCopiesKeepKeysWithTheirValues) {
    Dictionary<nint, std::wstring> source;
    Group<nint, std::wstring> sourceGroup;
    for (nint i = 0; i < 5; i++) {
        source.add(i, Text(i));
        sourceGroup.add(i % 2, Text(i));
    }
    WithEachAllocationFailing<Dictionary<nint, std::wstring>>(
        [](Dictionary<nint, std::wstring>& d) { d.add(9, Text(9)); },
        [&](Dictionary<nint, std::wstring>& d) { d = source; },
        [](const Dictionary<nint, std::wstring>& d, bool threw) {
            if (!threw) {
                ASSERT_EQ(d.size(), 5);
                EXPECT_EQ(d[4], Text(4));
            }
            EXPECT_EQ(d.keys().size(), d.values().size());
        });
    WithEachAllocationFailing<Group<nint, std::wstring>>(
        [](Group<nint, std::wstring>&) {},
        [&](Group<nint, std::wstring>& g) {
            Group<nint, std::wstring> copy(sourceGroup);
            g = copy;
        },
        [](const Group<nint, std::wstring>& g, bool threw) {
            if (!threw) {
                ASSERT_EQ(g.size(), 2);
                EXPECT_EQ(g[0].size(), 3);
                EXPECT_EQ(g[1][1], Text(3));
            }
        });
}

}  // namespace
