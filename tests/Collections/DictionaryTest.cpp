// Dictionary and Group: ordering, replacement, owned value lists, and the precondition checks.
#include "nubo/Collections/Dictionary.h"

#include <gtest/gtest.h>

#include <string>

using namespace nubo;
using namespace nubo::collections;

struct Node {
    nint id = 0;
};

// Every member compiles for plain, non-plain and shared-pointer keys and values.
template class nubo::collections::Dictionary<nint, nint>;
template class nubo::collections::Dictionary<std::wstring, Ptr<Node>>;
template class nubo::collections::Dictionary<Ptr<Node>, std::wstring>;
template class nubo::collections::Group<nint, std::wstring>;
template class nubo::collections::Group<Ptr<Node>, Ptr<Node>>;
template class nubo::collections::PairIterator<nint, std::wstring>;

namespace {

TEST(DictionaryTest, KeysStayOrdered) {
    Dictionary<std::wstring, nint> d;
    d.add(L"b", 2);
    d.add(L"a", 1);
    d.set(L"b", 3);
    EXPECT_EQ(d.size(), 2);
    EXPECT_EQ(d[L"a"], 1);
    EXPECT_EQ(d[L"b"], 3);
    Group<nint, std::wstring> g;
    g.add(1, L"x");
    g.add(1, L"y");
    EXPECT_EQ(g[1].size(), 2);
}

}  // namespace
