// Element types for the container tests: one that counts its objects alive, so that a test sees
// when a container lets go of its shares, and a range whose overlapping values are unordered.
//
//   { List<Ptr<Counted>> list; list.add(new Counted(1)); }
//   EXPECT_EQ(Counted::alive, 0);
#ifndef NUBO_TESTS_COLLECTIONS_TESTELEMENTS_H
#define NUBO_TESTS_COLLECTIONS_TESTELEMENTS_H

#include "nubo/Basic/Basic.h"

namespace nubo {
namespace collections_test {

struct Counted {
    static inline int alive = 0;
    nint id;
    explicit Counted(nint _id = 0) : id(_id) { ++alive; }
    ~Counted() { --alive; }
};

// An inclusive character range ordered by position: wholly before, wholly after, or identical.
// Overlapping, unequal ranges are neither <, > nor ==.
struct Range {
    wchar_t begin, end;
    bool operator==(const Range& o) const { return begin == o.begin && end == o.end; }
    bool operator<(const Range& o) const { return end < o.begin; }
    bool operator>(const Range& o) const { return begin > o.end; }
};

}  // namespace collections_test
}  // namespace nubo

#endif  // NUBO_TESTS_COLLECTIONS_TESTELEMENTS_H
