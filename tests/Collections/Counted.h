// An element type for the container tests that counts its objects alive, so that a test sees
// when a container lets go of its shares.
//
//   { List<Ptr<Counted>> list; list.add(new Counted(1)); }
//   EXPECT_EQ(Counted::alive, 0);
#ifndef NUBO_TESTS_COLLECTIONS_COUNTED_H
#define NUBO_TESTS_COLLECTIONS_COUNTED_H

#include "nubo/Basic/Basic.h"

namespace nubo {
namespace collections_test {

struct Counted {
    static inline int alive = 0;
    nint id;
    explicit Counted(nint _id = 0) : id(_id) { ++alive; }
    ~Counted() { --alive; }
};

}  // namespace collections_test
}  // namespace nubo

#endif  // NUBO_TESTS_COLLECTIONS_COUNTED_H
