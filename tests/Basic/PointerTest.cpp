// Ptr: ownership hand-over, sharing across derived-to-base conversion, release by the last
// owner through its own type, and comparison by address.
#include "nubo/Basic/Pointer.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "ExpectOrder.h"
#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexExpression.h"

using nubo::Ptr;

namespace {

struct Base : nubo::Object {
    // Goes up and down for a Derived too, since its base part runs this constructor and
    // destructor. One live Derived therefore counts as 1 here.
    static int alive;
    Base() { ++alive; }
    ~Base() override { --alive; }
};
int Base::alive = 0;

struct Derived : Base {
    // Rises only if the delete reached ~Derived, so it tells a full destruction from one that
    // ended only the Base part.
    static int destroyed;
    ~Derived() override { ++destroyed; }
};
int Derived::destroyed = 0;

// A type without a virtual destructor, as the automaton classes are.
struct Plain {
    static int alive;
    Plain() { ++alive; }
    ~Plain() { --alive; }
};
int Plain::alive = 0;

// Exposes the protected counter so the tests can read the shared count.
template <typename T>
struct Probe : Ptr<T> {
    // Copying p makes the probe an owner as well: the shared count is one higher for as long as
    // the probe lives.
    Probe(const Ptr<T>& p) : Ptr<T>(p) {}
    nubo::nint* counterOf() const { return this->Counter(); }
    // Takes the probe's own share off again: with a single owner the counter reads 2 here and the
    // result is 1. An empty pointer has no counter and gives 0.
    nubo::nint countOf() const { return this->Counter() ? *this->Counter() - 1 : 0; }
};

// Deduces T from the argument. The temporary probe is gone when this returns, so measuring leaves
// the count as it was.
template <typename T>
nubo::nint CountOf(const Ptr<T>& p) {
    return Probe<T>(p).countOf();
}

// Derived to base is the one conversion; nothing converts down or sideways, so overloads on
// unrelated pointer types stay unambiguous.
static_assert(std::is_convertible<Ptr<Derived>, Ptr<Base>>::value, "up-cast");
static_assert(!std::is_convertible<Ptr<Base>, Ptr<Derived>>::value, "no down-cast");
// is_convertible looks at implicit conversions only; is_constructible would also find an explicit
// constructor.
static_assert(!std::is_constructible<Ptr<Derived>, Ptr<Base>>::value, "no explicit down-cast");
static_assert(!std::is_convertible<Ptr<Plain>, Ptr<Base>>::value, "no sideways cast");
static_assert(!std::is_assignable<Ptr<Derived>&, Ptr<Base>>::value, "no down-cast assignment");
static_assert(std::is_assignable<Ptr<Base>&, Ptr<Derived>>::value, "up-cast assignment");
// Two plain fields and nothing virtual.
static_assert(!std::is_polymorphic<Ptr<Base>>::value, "no virtual operations");
static_assert(sizeof(Ptr<Plain>) == 2 * sizeof(void*), "counter and reference only");

// The classes normally held by Ptr name it Ref.
static_assert(std::is_same<nubo::regex_internal::Expression::Ref,
                           Ptr<nubo::regex_internal::Expression>>::value,
              "Expression::Ref");
static_assert(std::is_same<nubo::regex_internal::RegexExpression::Ref,
                           Ptr<nubo::regex_internal::RegexExpression>>::value,
              "RegexExpression::Ref");
static_assert(
    std::is_same<nubo::regex_internal::Automaton::Ref, Ptr<nubo::regex_internal::Automaton>>::value,
    "Automaton::Ref");
static_assert(std::is_same<nubo::regex::RegexMatch::Ref, Ptr<nubo::regex::RegexMatch>>::value,
              "RegexMatch::Ref");

// The return values 1 and 2 only tell the tests which overload was chosen.
int Overloaded(const Ptr<Base>&) {
    return 1;
}
int Overloaded(const Ptr<Plain>&) {
    return 2;
}

class PtrTest : public ::testing::Test {
protected:
    // The counters are static and outlive each test, so they must start from zero again. TearDown
    // runs after the test body's local pointers are gone, so a count other than 0 there means an
    // object was leaked or deleted twice.
    void SetUp() override { Base::alive = Derived::destroyed = Plain::alive = 0; }
    void TearDown() override {
        EXPECT_EQ(Base::alive, 0);
        EXPECT_EQ(Plain::alive, 0);
    }
};

TEST_F(PtrTest, EmptyPointersOwnNothing) {
    Ptr<Base> fromNull(nullptr);
    Ptr<Base> byDefault;
    EXPECT_FALSE(fromNull);
    EXPECT_FALSE(byDefault);
    EXPECT_EQ(Probe<Base>(fromNull).counterOf(), nullptr);
    Ptr<Base> copy = fromNull;
    Ptr<Derived> emptyDerived;
    Ptr<Base> converted = emptyDerived;
    byDefault = copy;
    EXPECT_FALSE(copy);
    EXPECT_FALSE(converted);
    EXPECT_EQ(Probe<Base>(converted).counterOf(), nullptr);
    EXPECT_TRUE(fromNull == nullptr);
}

TEST_F(PtrTest, ConversionSharesTheCounterAndLastOwnerDeletes) {
    // The Ptr itself is on the heap so that the test can end this owner at a chosen point, before
    // base.
    auto* derived = new Ptr<Derived>(new Derived);
    EXPECT_EQ(CountOf(*derived), 1);
    Ptr<Base> base = *derived;
    EXPECT_EQ(CountOf(base), 2);
    // Equal counts would not be enough: with two separate counters, each side would delete the
    // object when its own reached zero.
    EXPECT_EQ(Probe<Base>(base).counterOf(), Probe<Derived>(*derived).counterOf());
    delete derived;
    EXPECT_EQ(Base::alive, 1);
    EXPECT_EQ(CountOf(base), 1);
    base = nullptr;
    EXPECT_EQ(Base::alive, 0);
    EXPECT_EQ(Derived::destroyed, 1);  // deleted through the virtual destructor
}

TEST_F(PtrTest, SyntaxTreeNodeOutlivesItsDerivedOwner) {
    using nubo::regex_internal::CharSetExpression;
    using nubo::regex_internal::Expression;
    auto* derived = new Ptr<CharSetExpression>(new CharSetExpression);
    Expression::Ref base = *derived;
    EXPECT_EQ(CountOf(base), 2);
    // derived is a plain pointer to a Ptr, so the arrow reaches the Ptr's own Obj, not the
    // expression's members.
    EXPECT_EQ(base.Obj(), derived->Obj());
    delete derived;
    EXPECT_EQ(CountOf(base), 1);
    EXPECT_TRUE(base);
    base = nullptr;  // the last owner deletes the set through Expression's virtual destructor
    EXPECT_FALSE(base);
}

TEST_F(PtrTest, ConversionPicksTheBaseOverload) {
    Ptr<Derived> derived = new Derived;
    EXPECT_EQ(Overloaded(derived), 1);
    // The temporary owns the Plain until the end of this statement, so nothing is left for
    // TearDown to find.
    EXPECT_EQ(Overloaded(Ptr<Plain>(new Plain)), 2);
}

TEST_F(PtrTest, ConvertingAssignmentShares) {
    Ptr<Derived> derived = new Derived;
    Ptr<Base> base = new Base;
    // Drops the only share of the plain Base, which dies: alive goes from 2 to 1, the rest being
    // the base part of the Derived.
    base = derived;
    EXPECT_EQ(Base::alive, 1);
    EXPECT_EQ(CountOf(derived), 2);
    base = Ptr<Derived>();
    EXPECT_FALSE(base);
    EXPECT_EQ(CountOf(derived), 1);
}

TEST_F(PtrTest, ConvertingAssignmentOfTheSameObjectKeepsIt) {
    Ptr<Derived> derived = new Derived;
    Ptr<Base> base = derived;
    base = derived;  // releases its share first, while the argument still holds one
    EXPECT_EQ(CountOf(derived), 2);
    base = Ptr<Base>();
    derived = Ptr<Derived>();
    EXPECT_EQ(Base::alive, 0);
    EXPECT_EQ(Derived::destroyed, 1);
}

TEST_F(PtrTest, SelfAssignmentKeepsTheObject) {
    Ptr<Plain> p = new Plain;
    Ptr<Plain>& alias = p;
    // p holds the only share, so releasing it before securing the object would delete the very
    // object being assigned.
    p = alias;
    EXPECT_EQ(CountOf(p), 1);
    EXPECT_EQ(Plain::alive, 1);
}

TEST_F(PtrTest, AssigningNullReleasesTheLastShare) {
    Ptr<Plain> p = new Plain;
    Ptr<Plain> q = p;
    p = nullptr;
    EXPECT_FALSE(p);
    EXPECT_EQ(Plain::alive, 1);
    q = nullptr;
    EXPECT_EQ(Plain::alive, 0);
}

TEST_F(PtrTest, AssignmentMovesShares) {
    Ptr<Plain> a = new Plain;
    Ptr<Plain> b = new Plain;
    // Without this extra share, a = b would delete the first Plain. With it, that object's count
    // only falls from 2 to 1 and both objects stay alive.
    Ptr<Plain> keep = a;
    a = b;
    EXPECT_EQ(CountOf(b), 2);
    EXPECT_EQ(CountOf(keep), 1);
    EXPECT_EQ(Plain::alive, 2);
    // Gives back a's share of b's object, whose count returns to 1. Three Plains now live, one
    // each under keep, b and a.
    a = new Plain;
    EXPECT_EQ(CountOf(b), 1);
    EXPECT_EQ(Plain::alive, 3);
}

TEST_F(PtrTest, ComparesAddressesNotValues) {
    Ptr<Plain> a = new Plain;
    Ptr<Plain> same = a;
    Ptr<Plain> other = new Plain;
    EXPECT_TRUE(a == same);
    EXPECT_FALSE(a != same);
    EXPECT_TRUE(a != other);
    EXPECT_TRUE(a == a.Obj());
    // Which allocation gets the lower address is not fixed, so the expected value comes from the
    // raw pointers.
    EXPECT_EQ(a < other, a.Obj() < other.Obj());
    EXPECT_EQ(a >= other.Obj(), a.Obj() >= other.Obj());
    EXPECT_EQ(a.operator->(), a.Obj());
}

TEST_F(PtrTest, OrdersByHeldAddress) {
    Ptr<Plain> x = new Plain;
    Ptr<Plain> y = new Plain;
    // Sorts the two by address through references, which add no shares, so the table below can
    // name fixed results.
    const Ptr<Plain>& low = x.Obj() < y.Obj() ? x : y;
    const Ptr<Plain>& high = x.Obj() < y.Obj() ? y : x;
    // A second Ptr to the same object: the 0 row holds only if held addresses are compared, not
    // the Ptr objects themselves.
    const Ptr<Plain> lowCopy = low;
    const Ptr<Plain> empty;
    struct {
        const Ptr<Plain>& a;
        const Ptr<Plain>& b;
        int order;  // -1: a before b, 0: same address, 1: a after b
    } const cases[] = {
        {low, high, -1}, {high, low, 1}, {low, lowCopy, 0}, {empty, low, -1}, {empty, empty, 0},
    };
    for (const auto& c : cases) {
        ExpectOrder(c.a, c.b, c.order);
        // Null in the row where both sides are empty, so the mixed comparisons cover a null
        // address too.
        const Plain* raw = c.b.Obj();
        ExpectOrder(c.a, raw, c.order);
        // The address on the left.
        EXPECT_EQ(raw == c.a, c.order == 0);
        EXPECT_EQ(raw != c.a, c.order != 0);
    }
}

TEST_F(PtrTest, NullOnEitherSideTestsForEmptiness) {
    Ptr<Plain> owning = new Plain;
    Ptr<Plain> empty;
    EXPECT_EQ(nullptr, empty);
    EXPECT_NE(nullptr, owning);
    EXPECT_EQ(empty, nullptr);
    EXPECT_NE(owning, nullptr);
    // Checks both operators on each pointer, so == and != cannot both hold or both fail.
    EXPECT_TRUE(nullptr == empty && !(nullptr != empty));
    EXPECT_TRUE(nullptr != owning && !(nullptr == owning));
    Plain* raw = owning.Obj();
    EXPECT_TRUE(raw == owning && !(raw != owning));
}

}  // namespace
