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

    virtual IEnumerator<T>* Clone() const = 0;
    virtual const T& Current() const = 0;
    virtual nint Index() const = 0;
    virtual bool Next() = 0;
    virtual void Reset() = 0;
    virtual bool Evaluated() const { return false; }
};

// A sequence that can be walked any number of times; each enumerator starts before the first
// element and belongs to the caller.
template <typename T>
class NUBO_API IEnumerable : public virtual Interface {
public:
    IEnumerable() {}

    virtual IEnumerator<T>* CreateEnumerator() const = 0;
};

namespace collections {

template <typename T>
class NUBO_API Iterator {
public:
    typedef Iterator<T> Tself;
    typedef T* pointer;
    typedef T& reference;
    typedef nint difference_type;
    // What the standard algorithms look for.
    typedef T value_type;
    typedef std::random_access_iterator_tag iterator_category;

protected:
    T* iterator;  // the current position

public:
    Iterator() : iterator(nullptr) {}
    Iterator(const pointer& _iterator) : iterator(_iterator) {}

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

    reference operator*() const { return *iterator; }
    pointer operator->() const { return iterator; }
    reference operator[](difference_type offset) const { return iterator[offset]; }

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

    bool operator==(const Tself& other) const { return iterator == other.iterator; }
    bool operator!=(const Tself& other) const { return iterator != other.iterator; }
    bool operator<(const Tself& other) const { return iterator < other.iterator; }
    bool operator<=(const Tself& other) const { return iterator <= other.iterator; }
    bool operator>(const Tself& other) const { return iterator > other.iterator; }
    bool operator>=(const Tself& other) const { return iterator >= other.iterator; }

    void swap(Tself& other) {
        T* position = iterator;
        iterator = other.iterator;
        other.iterator = position;
    }

    pointer obj() const { return iterator; }
};

template <typename K, typename V>
class NUBO_API PairIterator {
public:
    typedef PairIterator<K, V> Tself;
    typedef Pair<K, V> value_type;
    typedef nint difference_type;

protected:
    Iterator<K> iterator1;  // over the keys
    Iterator<V> iterator2;  // over the values, moved in step

public:
    PairIterator() {}
    PairIterator(const Iterator<K>& _iterator1, const Iterator<V>& _iterator2)
        : iterator1(_iterator1), iterator2(_iterator2) {}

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

    value_type operator*() const { return value_type(*iterator1, *iterator2); }
    value_type operator[](difference_type offset) const {
        return value_type(iterator1[offset], iterator2[offset]);
    }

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

    bool operator==(const Tself& other) const { return iterator1 == other.iterator1; }
    bool operator!=(const Tself& other) const { return iterator1 != other.iterator1; }
    bool operator<(const Tself& other) const { return iterator1 < other.iterator1; }
    bool operator<=(const Tself& other) const { return iterator1 <= other.iterator1; }
    bool operator>(const Tself& other) const { return iterator1 > other.iterator1; }
    bool operator>=(const Tself& other) const { return iterator1 >= other.iterator1; }

    void swap(Tself& other) {
        iterator1.swap(other.iterator1);
        iterator2.swap(other.iterator2);
    }

    Iterator<K> obj1() const { return iterator1; }
    Iterator<V> obj2() const { return iterator2; }
};

}  // namespace collections
}  // namespace nubo

#endif  // NUBO_COLLECTIONS_INTERFACES_H
