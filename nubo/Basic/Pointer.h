// Ptr<T>: the reference-counted shared pointer that owns every shared object of the regex engine
// (syntax-tree nodes, parsed patterns, automata, states, transitions, match results).
//
// The count lives in a separately allocated nint shared by every Ptr that owns the object, of
// any instantiation: converting a Ptr<Derived> to a Ptr<Base> shares the counter, and the last
// owner deletes the object through the pointer type it holds. Counting is plain (not atomic):
// all owners of one object belong to one thread at a time. Comparisons compare held addresses.
//
//   Ptr<Expression> e = new CharSetExpression;   // hands the raw object over, count 1
//   Ptr<Expression> f = e;                       // count 2
//   if (e == f.Obj()) ...                        // same address
#ifndef NUBO_BASIC_POINTER_H
#define NUBO_BASIC_POINTER_H

#include <cstddef>
#include <type_traits>

#include "nubo/Basic/Basic.h"

namespace nubo {

// GCC 12 cannot tell two owners of one counter apart and, once Inc and Dec are inlined into the
// copies and assignments, warns about a use after free that cannot happen (the count reaches
// zero exactly once).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

// A shared owner of one T: the last Ptr that lets go of the object deletes it.
template <typename T>
class NUBO_API Ptr {
    template <typename C>
    friend class Ptr;

protected:
    nint* counter;  // shared count; null exactly when the Ptr is empty
    T* reference;   // the owned object; null exactly when the Ptr is empty

    // Takes one more share of the object (nothing for an empty Ptr).
    void Inc() {
        if (counter)
            ++*counter;
    }

    // Releases this owner's share; the last owner deletes the object and the counter. The fields
    // are cleared before the deletes so that the object's destructor never sees a dangling share.
    void Dec() {
        nint* shared = counter;
        if (shared && --*shared == 0) {
            T* object = reference;
            reference = nullptr;
            counter = nullptr;
            delete object;
            delete shared;
        }
    }

    // The shared count, read by the conversions between instantiations.
    nint* Counter() const { return counter; }

    // Adopts an existing counter and object as they are.
    Ptr(nint* _counter, T* _reference) : counter(_counter), reference(_reference) {}

public:
    // An empty Ptr.
    Ptr() : counter(nullptr), reference(nullptr) {}

    // Takes ownership of `pointer`, with a count of 1 (an empty Ptr for null).
    Ptr(T* pointer) : counter(nullptr), reference(nullptr) {
        if (pointer) {
            counter = new nint(1);
            reference = pointer;
        }
    }

    // Shares the object of `pointer`.
    Ptr(const Ptr<T>& pointer) : counter(pointer.counter), reference(pointer.reference) { Inc(); }

    // Only an implicit up-cast converts: a Ptr<C> becomes a Ptr<T> when C* converts to T*.
    template <typename C,
              typename = typename std::enable_if<std::is_convertible<C*, T*>::value>::type>
    Ptr(const Ptr<C>& pointer) : counter(nullptr), reference(nullptr) {
        T* converted = pointer.Obj();
        if (converted) {
            counter = pointer.Counter();
            reference = converted;
            Inc();
        }
    }

    ~Ptr() { Dec(); }

    // Lets go of the current object and takes ownership of `pointer` (nothing for null).
    Ptr<T>& operator=(T* pointer) {
        Dec();
        if (pointer) {
            counter = new nint(1);
            reference = pointer;
        } else {
            counter = nullptr;
            reference = nullptr;
        }
        return *this;
    }

    // Lets go of the current object and shares the object of `pointer`.
    Ptr<T>& operator=(Ptr<T> pointer) {
        if (this != &pointer) {
            Dec();
            counter = pointer.counter;
            reference = pointer.reference;
            Inc();
        }
        return *this;
    }

    // The same from a Ptr whose object converts to a T* (an up-cast).
    template <typename C,
              typename = typename std::enable_if<std::is_convertible<C*, T*>::value>::type>
    Ptr<T>& operator=(Ptr<C> pointer) {
        Dec();
        T* converted = pointer.Obj();
        if (converted) {
            counter = pointer.Counter();
            reference = converted;
            Inc();
        } else {
            counter = nullptr;
            reference = nullptr;
        }
        return *this;
    }

    // Compare the held address with `pointer`.
    bool operator==(const T* pointer) const { return reference == pointer; }
    bool operator!=(const T* pointer) const { return reference != pointer; }
    bool operator<(const T* pointer) const { return reference < pointer; }
    bool operator<=(const T* pointer) const { return reference <= pointer; }
    bool operator>(const T* pointer) const { return reference > pointer; }
    bool operator>=(const T* pointer) const { return reference >= pointer; }

    // Compare the held address with the one `pointer` holds.
    bool operator==(const Ptr<T>& pointer) const { return reference == pointer.reference; }
    bool operator!=(const Ptr<T>& pointer) const { return reference != pointer.reference; }
    bool operator<(const Ptr<T>& pointer) const { return reference < pointer.reference; }
    bool operator<=(const Ptr<T>& pointer) const { return reference <= pointer.reference; }
    bool operator>(const Ptr<T>& pointer) const { return reference > pointer.reference; }
    bool operator>=(const Ptr<T>& pointer) const { return reference >= pointer.reference; }

    // Whether the Ptr holds an object.
    operator bool() const { return reference != nullptr; }
    // The object, or null for an empty Ptr; the Ptr keeps owning it.
    T* Obj() const { return reference; }
    // The object's members.
    T* operator->() const { return reference; }
};

// The same tests with the address or null on the left, as in `nullptr == match` or
// `EXPECT_EQ(nullptr, regex.Match(text))`. Only `nullptr` itself selects the first two, so that
// `0 == match` keeps reading as a test of the pointer's truth.
//
// `nullptr == pointer`: whether `pointer` is empty.
template <typename N, typename T,
          typename = typename std::enable_if<std::is_null_pointer<N>::value>::type>
bool operator==(N, const Ptr<T>& pointer) {
    return !pointer;
}
// `nullptr != pointer`: whether `pointer` holds an object.
template <typename N, typename T,
          typename = typename std::enable_if<std::is_null_pointer<N>::value>::type>
bool operator!=(N, const Ptr<T>& pointer) {
    return static_cast<bool>(pointer);
}
// `address == pointer`: whether `pointer` holds the object at `address`.
template <typename T>
bool operator==(const T* address, const Ptr<T>& pointer) {
    return pointer == address;
}
// `address != pointer`: whether `pointer` holds another object than the one at `address`.
template <typename T>
bool operator!=(const T* address, const Ptr<T>& pointer) {
    return pointer != address;
}

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

}  // namespace nubo

#endif  // NUBO_BASIC_POINTER_H
