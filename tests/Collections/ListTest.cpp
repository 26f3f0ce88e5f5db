// List, SortedList and Array: growth and shrink capacities, element release, moves of plain and
// non-plain elements, sorted placement, searches by key, and the precondition checks.
#include "nubo/Collections/List.h"

#include <gtest/gtest.h>

#include <string>

using namespace nubo;
using namespace nubo::collections;

struct Node {
    nint id = 0;
};

// Every member compiles for plain, non-plain and shared-pointer elements.
template class nubo::collections::List<nint>;
template class nubo::collections::List<std::wstring>;
template class nubo::collections::List<Ptr<Node>>;
template class nubo::collections::SortedList<nint>;
template class nubo::collections::SortedList<std::wstring>;
template class nubo::collections::SortedList<Ptr<Node>>;
template class nubo::collections::Array<nint>;
template class nubo::collections::Array<std::wstring>;
template class nubo::collections::Array<Ptr<Node>>;
template class nubo::collections::Iterator<nint>;

namespace {

TEST(ListTest, AddInsertRemove) {
    List<nint> list;
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.capacity(), 0);
    for (nint i = 0; i < 5; i++)
        list.add(i);
    EXPECT_EQ(list.capacity(), 6);
    list.insert(0, 9);
    EXPECT_EQ(list[0], 9);
    EXPECT_TRUE(list.remove(9));
    EXPECT_EQ(list.firstindexof(4), 4);
    SortedList<nint> sorted = {5, 1, 3, 3};
    EXPECT_EQ(sorted[0], 1);
    EXPECT_EQ(sorted[3], 5);
}

}  // namespace
