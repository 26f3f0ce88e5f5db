// The foundation's integer names, the three root classes and the always-on precondition check.
#include "nubo/Basic/Basic.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "nubo/Basic/Thread.h"
#include "nubo/Collections/Interfaces.h"
#include "nubo/Stream/Interfaces.h"

using namespace nubo;

namespace {

// Settled during compilation, so a changed alias stops the build before a test can run.
static_assert(std::is_same<nint, int>::value, "nint is the platform int");
// The size is pinned as well because the language itself guarantees only 16 bits for unsigned int.
static_assert(std::is_same<nuint, unsigned int>::value && sizeof(nuint) == 4, "nuint");
static_assert(std::is_same<nuint64_t, uint64_t>::value, "nuint64_t");
static_assert(std::is_same<pos_t, long long>::value, "pos_t");

// An Object by itself is a copyable value whose only content is the virtual-dispatch pointer.
static_assert(std::has_virtual_destructor<Object>::value, "Object's destructor is virtual");
static_assert(std::is_copy_constructible<Object>::value && std::is_copy_assignable<Object>::value,
              "Object copies implicitly");
// The equality breaks as soon as Object gains a field, which every derived class would then carry
// too.
static_assert(sizeof(Object) == sizeof(void*), "Object has no data of its own");

// Being empty lets the compiler lay it out as a base class without adding storage.
static_assert(std::is_empty<NotCopyable>::value, "NotCopyable is an empty mixin");
static_assert(std::is_default_constructible<NotCopyable>::value, "NotCopyable()");
// The traits judge from an unrelated context, so a protected copy operation counts as not
// copyable, just like a deleted one.
static_assert(!std::is_copy_constructible<NotCopyable>::value &&
                  !std::is_copy_assignable<NotCopyable>::value,
              "NotCopyable cannot be copied from outside");

// Object alone would let Node copy; one base that cannot be copied is enough to delete the
// implicit copy operations.
struct Node : Object, NotCopyable {};
static_assert(!std::is_copy_constructible<Node>::value && !std::is_copy_assignable<Node>::value,
              "the mixin forbids copying a derived class");

static_assert(std::has_virtual_destructor<Interface>::value, "Interface's destructor is virtual");
static_assert(std::is_default_constructible<Interface>::value, "Interface()");
static_assert(!std::is_copy_constructible<Interface>::value &&
                  !std::is_copy_assignable<Interface>::value,
              "Interface cannot be copied");
// The trait is false for an inaccessible base and for an unrelated class alike.
static_assert(!std::is_convertible<Interface*, NotCopyable*>::value,
              "Interface keeps its NotCopyable base private");

// The interfaces inherit Interface virtually: a class that implements several of them has one
// Interface sub-object, so converting to Interface* is unambiguous.
struct StreamAndWaitable : stream::IStream, WaitableObject {};
struct EnumerableStream : IEnumerable<int>, stream::IStream {};
static_assert(std::is_convertible<StreamAndWaitable*, Interface*>::value, "one Interface");
static_assert(std::is_convertible<EnumerableStream*, Interface*>::value, "one Interface");
static_assert(std::is_convertible<IEnumerator<int>*, Interface*>::value, "");
static_assert(std::is_convertible<WaitableObject*, Object*>::value, "WaitableObject is an Object");

TEST(BasicTest, ObjectCopiesAndDestroysThroughItsBase) {
    // Static because a member function of a local class cannot use an automatic variable of the
    // enclosing function.
    static int destroyed = 0;
    struct Counted : Object {
        ~Counted() override { ++destroyed; }
    };
    Object* object = new Counted;
    // Deleting through Object* reaches ~Counted only by virtual dispatch.
    delete object;
    EXPECT_EQ(destroyed, 1);
    Object a, b(a);
    b = a;
}

TEST(BasicDeathTest, AssertionReportsFileLineAndTextAndAborts) {
    int evaluations = 0;
    // The condition must run exactly once: 0 would mean the check was compiled out, 2 that the
    // macro repeats its argument.
    NUBO_ASSERT(++evaluations == 1, "evaluations == 1");  // holds: nothing happens
    EXPECT_EQ(evaluations, 1);
    // The failing check runs in a child process, and the pattern is matched against its error
    // output. Since evaluations is 1, the condition 1 < 0 is false.
    EXPECT_DEATH(NUBO_ASSERT(evaluations < 0, "evaluations < 0"),
                 "BasicTest\\.cpp:[0-9]+: Assertion failed: evaluations < 0");
}

}  // namespace
