// The iterators of the containers and the enumeration interfaces.
//
// Iterator<T> is a thin random-access wrapper over a T* into a container's element array;
// PairIterator<K, V> moves two such iterators in step, over a dictionary's parallel key and value
// arrays, and yields Pair<K, V>. Both are plain values: they are invalidated by any insertion into
// (growth may move the array) or removal from the container they walk.
//
// IEnumerable<T> and IEnumerator<T> hand out sequences produced on demand:
//
//   IEnumerator<T>* e = source.CreateEnumerator();   // Index() == -1
//   while (e->Next()) Use(e->Current(), e->Index());
//   delete e;                                         // the caller owns it
#ifndef NUBO_COLLECTIONS_INTERFACES_H
#define NUBO_COLLECTIONS_INTERFACES_H

#include <cstddef>
#include <iterator>

#include "nubo/Basic/Basic.h"
#include "nubo/Collections/Pair.h"

namespace nubo {

// A sequence walker. Index() is -1 before the first successful Next(); each successful Next()
// makes a new element current and adds one to Index(); once Next() has returned false it keeps
// doing so until Reset(). Clone() copies the whole position.
template <typename T>
class NUBO_API IEnumerator : public virtual Interface {
public:
    IEnumerator() {}

    virtual IEnumerator<T>* Clone() const = 0;  // a new enumerator at the same position
    virtual const T& Current() const = 0;       // the current element, after a successful Next
    virtual nint Index() const = 0;             // the current element's index, -1 before
    virtual bool Next() = 0;                    // moves to the next element; false at the end
    virtual void Reset() = 0;                   // back to before the first element
    // Whether the elements are computed once and kept, rather than on every walk.
    virtual bool Evaluated() const { return false; }
};

// A sequence that can be walked any number of times; each enumerator starts before the first
// element and belongs to the caller.
template <typename T>
class NUBO_API IEnumerable : public virtual Interface {
public:
    IEnumerable() {}

    virtual IEnumerator<T>* CreateEnumerator() const = 0;  // a new enumerator; the caller owns it
};

namespace collections {

// A random-access position in a container's element array (see the top of this file).
template <typename T>
class NUBO_API Iterator {
public:
    typedef Iterator<T> Tself;     // this iterator's own type
    typedef T* pointer;            // the address of an element
    typedef T& reference;          // an element
    typedef nint difference_type;  // a distance between positions
    typedef T value_type;          // the element type, as the standard algorithms ask
    typedef std::random_access_iterator_tag iterator_category;  // for the standard algorithms

protected:
    T* iterator;  // the current position

public:
    Iterator() : iterator(nullptr) {}                            // no position
    Iterator(const pointer& _iterator) : iterator(_iterator) {}  // the position `_iterator`

    // One element on or back, before or after the step.
    Tself& operator++() {
        ++iterator;
        return *this;
    }
    Tself operator++(int) {
        Tself old = *this;
        ++iterator;
        return old;
    }
    Tself& operator--() {
        --iterator;
        return *this;
    }
    Tself operator--(int) {
        Tself old = *this;
        --iterator;
        return old;
    }

    // The element at the position, its members, and the element `offset` further on.
    reference operator*() const { return *iterator; }
    pointer operator->() const { return iterator; }
    reference operator[](difference_type offset) const { return iterator[offset]; }

    // `offset` elements on or back, and the distance between two positions.
    Tself& operator+=(difference_type offset) {
        iterator += offset;
        return *this;
    }
    Tself& operator-=(difference_type offset) {
        iterator -= offset;
        return *this;
    }
    Tself operator+(difference_type offset) const { return Tself(iterator + offset); }
    Tself operator-(difference_type offset) const { return Tself(iterator - offset); }
    difference_type operator-(const Tself& other) const {
        return static_cast<difference_type>(iterator - other.iterator);
    }

    // Compare positions.
    bool operator==(const Tself& other) const { return iterator == other.iterator; }
    bool operator!=(const Tself& other) const { return iterator != other.iterator; }
    bool operator<(const Tself& other) const { return iterator < other.iterator; }
    bool operator<=(const Tself& other) const { return iterator <= other.iterator; }
    bool operator>(const Tself& other) const { return iterator > other.iterator; }
    bool operator>=(const Tself& other) const { return iterator >= other.iterator; }

    // Exchanges the positions of the two iterators.
    void swap(Tself& other) {
        T* position = iterator;
        iterator = other.iterator;
        other.iterator = position;
    }

    pointer obj() const { return iterator; }  // the address at the position
};

// A position in a dictionary's keys and values at once, yielding Pair<K, V> (see the top of this
// file).
template <typename K, typename V>
class NUBO_API PairIterator {
public:
    typedef PairIterator<K, V> Tself;  // this iterator's own type
    typedef Pair<K, V> value_type;     // what the iterator yields
    typedef nint difference_type;      // a distance between positions

protected:
    Iterator<K> iterator1;  // over the keys
    Iterator<V> iterator2;  // over the values, moved in step

public:
    PairIterator() {}  // no position
    // The positions `_iterator1` in the keys and `_iterator2` in the values.
    PairIterator(const Iterator<K>& _iterator1, const Iterator<V>& _iterator2)
        : iterator1(_iterator1), iterator2(_iterator2) {}

    // One pair on or back, before or after the step.
    Tself& operator++() {
        ++iterator1;
        ++iterator2;
        return *this;
    }
    Tself operator++(int) {
        Tself old = *this;
        ++*this;
        return old;
    }
    Tself& operator--() {
        --iterator1;
        --iterator2;
        return *this;
    }
    Tself operator--(int) {
        Tself old = *this;
        --*this;
        return old;
    }

    // The pair at the position, and the pair `offset` further on.
    value_type operator*() const { return value_type(*iterator1, *iterator2); }
    value_type operator[](difference_type offset) const {
        return value_type(iterator1[offset], iterator2[offset]);
    }

    // `offset` pairs on or back, and the distance between two positions.
    Tself& operator+=(difference_type offset) {
        iterator1 += offset;
        iterator2 += offset;
        return *this;
    }
    Tself& operator-=(difference_type offset) {
        iterator1 -= offset;
        iterator2 -= offset;
        return *this;
    }
    Tself operator+(difference_type offset) const {
        return Tself(iterator1 + offset, iterator2 + offset);
    }
    Tself operator-(difference_type offset) const {
        return Tself(iterator1 - offset, iterator2 - offset);
    }
    difference_type operator-(const Tself& other) const { return iterator1 - other.iterator1; }

    // Compare positions.
    bool operator==(const Tself& other) const { return iterator1 == other.iterator1; }
    bool operator!=(const Tself& other) const { return iterator1 != other.iterator1; }
    bool operator<(const Tself& other) const { return iterator1 < other.iterator1; }
    bool operator<=(const Tself& other) const { return iterator1 <= other.iterator1; }
    bool operator>(const Tself& other) const { return iterator1 > other.iterator1; }
    bool operator>=(const Tself& other) const { return iterator1 >= other.iterator1; }

    // Exchanges the positions of the two iterators.
    void swap(Tself& other) {
        iterator1.swap(other.iterator1);
        iterator2.swap(other.iterator2);
    }

    Iterator<K> obj1() const { return iterator1; }  // the position in the keys
    Iterator<V> obj2() const { return iterator2; }  // the position in the values
};

}  // namespace collections
}  // namespace nubo

#endif  // NUBO_COLLECTIONS_INTERFACES_H
