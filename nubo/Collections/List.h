// The contiguous containers: List (a growable array), SortedList (kept in ascending order) and
// Array (fixed size), built on one element store.
//
//   List<nint> list = {3, 1, 2};
//   list.add(4);                          // capacity grows 0, 1, 2, 3, 4, 6, 8, 11, ...
//   SortedList<nint> sorted = {5, 1, 3};  // 1, 3, 5
//   sorted.contains(3);                   // binary search
//   List<Ptr<State>> states;              // searched by State*: states.contains(rawState)
//
// Storage. Elements live in one heap array of capacity_ slots that is always fully constructed;
// the slots past the count are not elements. Growing or shrinking allocates a new array of
// default-constructed values, assigns the elements over and frees the old array; an array of plain
// data (numbers, pointers, records without constructors) is instead resized where it stands
// (realloc), so the allocator may extend it or move its pages without copying, and is moved with
// one memmove. Everything else is moved by element-wise assignment: copied into a new array, and
// shifted within the array by move assignment in the direction that is safe for overlap. A removed
// element's slot is reset to T() at once, so a removed Ptr lets go of its object immediately.
//
// Growth and shrinking. An insertion that needs more room grows the capacity by steps of
// capacity * 5 / 4 + 1 until it fits (1, 2, 3, 4, 6, 8, 11, 14, 18, ...). A removal that leaves the
// list at most half full shrinks it to capacity * 5 / 8 when the elements still fit, one step per
// removal (a removal that cannot get the smaller array keeps the larger one). Only clear() frees
// the array. reserve(n) takes all the growth steps up to n elements at once, for a caller that
// knows how many elements it is about to add; a caller that reserved on an estimate calls
// fitgrowth with the capacity it had before, which gives back the slots the estimate did not use.
//
// Invalidation. Any insertion or removal may move the array: iterators, element references and
// begin()/end() taken before it are no longer valid.
//
// Search keys. Searches take a key type K, which defaults to T, except that a container of
// Ptr<X> is searched by X*, compared by object address.
#ifndef NUBO_COLLECTIONS_LIST_H
#define NUBO_COLLECTIONS_LIST_H

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "nubo/Basic/Basic.h"
#include "nubo/Basic/Pointer.h"
#include "nubo/Collections/Interfaces.h"

namespace nubo {
namespace collections {

// The default search key of an element type: the type itself, or X* for Ptr<X>.
template <typename T>
struct NUBO_API KeyType {
    typedef T Type;
};

template <typename T>
struct NUBO_API KeyType<Ptr<T>> {
    typedef T* Type;
};

// Turns an element into its default search key (a Ptr into the address it holds).
template <typename T>
NUBO_API const T& KeyOf(const T& value) {
    return value;
}

template <typename T>
NUBO_API T* KeyOf(const Ptr<T>& value) {
    return value.Obj();
}

// Turns an element into the search key type K of a container: through KeyOf when K is the
// element's default key, otherwise the element itself. A Ptr key is never rebuilt from the raw
// address, which would start a second counter and delete the object with the temporary.
template <typename K, typename T>
NUBO_API decltype(auto) SearchKey(const T& value) {
    if constexpr (std::is_same<K, typename KeyType<T>::Type>::value) {
        return KeyOf(value);
    } else {
        return (value);
    }
}

// Whether a type is plain old data, moved as raw bytes: numbers, pointers and plain records
// without constructors, destructor, assignment, virtual members or fields in a base class.
// Everything else is moved by assignment and has its vacated slots reset to T().
template <typename T>
struct NUBO_API POD {
    static const bool Result = std::is_trivial<T>::value && std::is_standard_layout<T>::value;
};

template <typename T, bool PODType>
class ListStore;

template <typename T>
class NUBO_API ListStore<T, true> : public Object {
protected:
    static void CopyObjects(T* dest, const T* source, nint count) {
        if (count != 0)
            std::memmove(dest, source, sizeof(T) * count);
    }

    static void MoveDown(T* dest, T* source, nint count) { CopyObjects(dest, source, count); }
    static void MoveUp(T* dest, T* source, nint count) { CopyObjects(dest, source, count); }

    static void ClearObjects(T*, nint) {}

    // A list's array of plain data is a block of the C heap, so that growing and shrinking can
    // resize it where it stands (or let the allocator move its pages) instead of copying.
    static T* NewArray(nint capacity) { return ResizeArray(nullptr, capacity); }
    static void FreeArray(T* array) { std::free(array); }
    // The array resized to `capacity` slots, its first elements kept; the slots beyond the old
    // size hold no values yet. Throws std::bad_alloc and leaves `array` as it was when the heap
    // cannot give the block.
    static T* ResizeArray(T* array, nint capacity) {
        void* block = std::realloc(array, sizeof(T) * static_cast<size_t>(capacity));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
};

template <typename T>
class NUBO_API ListStore<T, false> : public Object {
protected:
    static void CopyObjects(T* dest, const T* source, nint count) {
        std::less<const T*> before;
        if (before(dest, source)) {
            for (nint i = 0; i < count; i++)
                dest[i] = source[i];
        } else if (before(source, dest)) {
            for (nint i = count - 1; i >= 0; i--)
                dest[i] = source[i];
        }
    }

    // Shift elements within one array: down to a lower address (removals) going up, or up to a
    // higher one (openings) going down, so that overlapping runs are safe. Moving never needs new
    // storage for the library's element types (wide strings, Ptr), so a shift cannot fail
    // halfway; the slots moved from are overwritten or reset by the caller. A shift by no slots
    // does nothing (a self-move would empty a string).
    static void MoveDown(T* dest, T* source, nint count) {
        if (dest == source)
            return;
        for (nint i = 0; i < count; i++)
            dest[i] = std::move(source[i]);
    }

    static void MoveUp(T* dest, T* source, nint count) {
        if (dest == source)
            return;
        for (nint i = count - 1; i >= 0; i--)
            dest[i] = std::move(source[i]);
    }

    static void ClearObjects(T* dest, nint count) {
        for (nint i = 0; i < count; i++)
            dest[i] = T();
    }

    static T* NewArray(nint capacity) { return new T[capacity]; }
    static void FreeArray(T* array) { delete[] array; }
};

// The element array and its count, shared by the lists and Array.
template <typename T>
class NUBO_API ArrayBase : public ListStore<T, POD<T>::Result> {
protected:
    Iterator<T> _begin;  // at the first element
    Iterator<T> _end;    // one past the last element
    T* buffer;           // the element array, null when there is none
    nint count;          // the number of elements

    // The derived containers copy their elements themselves.
    ArrayBase(const ArrayBase&) : ArrayBase() {}
    ArrayBase& operator=(const ArrayBase&) { return *this; }  // copies nothing either

    // The index of the first element equal to `item`, or -1; a scan from the front.
    template <typename Key>
    nint ScanFirst(const Key& item) const {
        for (nint i = 0; i < count; i++) {
            if (buffer[i] == item)
                return i;
        }
        return -1;
    }

    // The index of the last element equal to `item`, or -1; a scan from the back.
    template <typename Key>
    nint ScanLast(const Key& item) const {
        for (nint i = count - 1; i >= 0; i--) {
            if (buffer[i] == item)
                return i;
        }
        return -1;
    }

public:
    ArrayBase() : buffer(nullptr), count(0) {}

    Iterator<T> begin() const { return _begin; }  // at the first element
    Iterator<T> end() const { return _end; }      // one past the last element
    nint size() const { return count; }           // the number of elements

    // The element at `index`; an index outside 0..size()-1 stops the process.
    const T& get(nint index) const {
        NUBO_ASSERT(index >= 0 && index < count, "index >= 0 && index < count");
        return buffer[index];
    }

    // The same as get.
    const T& operator[](nint index) const {
        NUBO_ASSERT(index >= 0 && index < count, "index >= 0 && index < count");
        return buffer[index];
    }
};

// Growth, shrinking and removal, shared by List and SortedList.
template <typename T, typename K>
class NUBO_API ListBase : public ArrayBase<T> {
protected:
    nint capacity_;  // the number of slots in buffer

    // The first capacity on the growth path from capacity_ that holds `expected` elements.
    nint CalculateCapacity(nint expected) { return GrowthFrom(capacity_, expected); }

    // The first capacity on the growth path from `capacity` that holds `expected` elements.
    static nint GrowthFrom(nint capacity, nint expected) {
        long long value = capacity;
        while (value < expected)
            value = value * 5 / 4 + 1;
        return value > std::numeric_limits<nint>::max() ? std::numeric_limits<nint>::max()
                                                        : static_cast<nint>(value);
    }

    // Moves the elements into a new array of `newCapacity` slots, leaving `gap` slots between the
    // first `index` elements and the rest. Leaves `count` and `_end` to the caller.
    void Reallocate(nint newCapacity, nint index, nint gap) {
        nint tail = this->count - index;
        if constexpr (POD<T>::Result) {
            // Resized where it stands; only the elements after the gap move, within the block.
            this->buffer = this->ResizeArray(this->buffer, newCapacity);
            if (tail > 0)
                this->CopyObjects(this->buffer + index + gap, this->buffer + index, tail);
        } else {
            T* newBuffer = this->NewArray(newCapacity);
            try {
                this->CopyObjects(newBuffer, this->buffer, index);
                if (tail > 0)
                    this->CopyObjects(newBuffer + index + gap, this->buffer + index, tail);
            } catch (...) {
                this->FreeArray(newBuffer);
                throw;
            }
            this->FreeArray(this->buffer);
            this->buffer = newBuffer;
        }
        capacity_ = newCapacity;
        this->_begin = this->buffer;
    }

    // The array shrunk to `newCapacity` slots, which hold all elements; false, and the array
    // unchanged, when the smaller one cannot be made.
    bool Shrink(nint newCapacity) {
        try {
            if constexpr (POD<T>::Result) {
                this->buffer = this->ResizeArray(this->buffer, newCapacity);
            } else {
                T* newBuffer = this->NewArray(newCapacity);
                try {
                    this->CopyObjects(newBuffer, this->buffer, this->count);
                } catch (...) {
                    this->FreeArray(newBuffer);
                    throw;
                }
                this->FreeArray(this->buffer);
                this->buffer = newBuffer;
            }
        } catch (...) {
            return false;
        }
        this->_begin = this->buffer;
        capacity_ = newCapacity;
        this->_end = this->buffer + this->count;
        return true;
    }

    // Opens `_count` slots at `index`, growing the array when needed. The opened slots keep
    // whatever they held (in place, the old values that were shifted up; in a new array, fresh
    // default-constructed slots); the caller stores the new elements there.
    void MakeRoom(nint index, nint _count) {
        nint tail = this->count - index;
        bool inPlace = _count <= capacity_ - this->count;
        OpenRoom(index, _count);
        if (inPlace && tail > 0)
            this->CopyObjects(this->buffer + index, this->buffer + index + _count,
                              _count < tail ? _count : tail);
    }

    // MakeRoom for the insertions, which overwrite the opened slots at once: shifting in place
    // moves the elements, so the opened slots may hold moved-from values.
    void OpenRoom(nint index, nint _count) {
        if (_count > std::numeric_limits<nint>::max() - this->count)
            throw std::bad_alloc();
        nint newCount = this->count + _count;
        nint tail = this->count - index;
        if (capacity_ < newCount) {
            Reallocate(CalculateCapacity(newCount), index, _count);
        } else if (tail > 0) {
            this->MoveUp(this->buffer + index + _count, this->buffer + index, tail);
        }
        this->count = newCount;
        this->_end = this->buffer + this->count;
    }

    // Resets the slots vacated since `previousCount` and shrinks the array by one step when it is
    // at most half full. The smaller array only saves memory: when it cannot be made (the heap is
    // exhausted, or an element's copy throws), the list keeps its array and the removal stands.
    void ReleaseUnnecessaryBuffer(nint previousCount) {
        if (this->buffer && this->count < previousCount) {
            this->ClearObjects(this->buffer + this->count, previousCount - this->count);
        }
        this->_end = this->buffer + this->count;
        if (this->count <= capacity_ / 2) {
            nint newCapacity = static_cast<nint>(static_cast<long long>(capacity_) * 5 / 8);
            if (this->count < newCapacity)
                Shrink(newCapacity);
        }
    }

    // Stores a copy of `item` at `index`, moving the elements from `index` on one slot up. The
    // copy is made before anything moves: `item` may live in this list's own array, and a copy
    // that fails (out of memory) then leaves the list as it was.
    nint InsertAt(nint index, const T& item) {
        T copy(item);
        OpenRoom(index, 1);
        this->buffer[index] = std::move(copy);
        return index;
    }

    // Appends copies of `source`'s elements in one step.
    void AppendAll(const ListBase& source) {
        if (source.count == 0)
            return;
        nint index = this->count;
        OpenRoom(index, source.count);
        this->CopyObjects(this->buffer + index, source.buffer, source.count);
    }

public:
    ListBase() : capacity_(0) {}
    // Delegates to the empty list first, so that the destructor frees the array when an
    // element's copy throws.
    ListBase(const ListBase& source) : ListBase() { AppendAll(source); }

    // Replaces the elements with copies of those of `source`.
    ListBase& operator=(const ListBase& source) {
        if (this != &source) {
            clear();
            AppendAll(source);
        }
        return *this;
    }

    ~ListBase() { this->FreeArray(this->buffer); }

    nint size() const { return this->count; }    // the number of elements
    nint capacity() const { return capacity_; }  // the number of slots in the array

    // Grows the array in one step to the capacity that insertions would reach on their way to
    // `expected` elements, so that the following insertions up to that count do not reallocate.
    // Never shrinks.
    void reserve(nint expected) {
        if (expected <= capacity_)
            return;
        Reallocate(CalculateCapacity(expected), this->count, 0);
        this->_end = this->buffer + this->count;
    }

    // Gives back what a reserve made on an estimate left unused: shrinks the array to the
    // capacity that adding the elements one by one from capacity `fromCapacity` (the capacity
    // before the reserve) would have reached, so the list ends as if no reserve had been made.
    // Keeps the larger array when the smaller one cannot be made.
    void fitgrowth(nint fromCapacity) {
        const nint fitting = GrowthFrom(fromCapacity, this->count);
        if (fitting >= capacity_)
            return;
        if (fitting == 0) {
            clear();
            return;
        }
        Shrink(fitting);
    }

    // Removes the element at `index`; an index outside 0..size()-1 stops the process.
    bool removeat(nint index) {
        NUBO_ASSERT(index >= 0 && index < this->count, "index>=0&&index<this->count");
        nint previousCount = this->count;
        this->MoveDown(this->buffer + index, this->buffer + index + 1, this->count - index - 1);
        this->count--;
        ReleaseUnnecessaryBuffer(previousCount);
        return true;
    }

    // Removes `_count` elements from `index` on.
    bool removerange(nint index, nint _count) {
        NUBO_ASSERT(
            index >= 0 && index < this->count && _count >= 0 && _count <= this->count - index,
            "index>=0&&index<this->count");
        nint previousCount = this->count;
        this->MoveDown(this->buffer + index, this->buffer + index + _count,
                       this->count - index - _count);
        this->count -= _count;
        ReleaseUnnecessaryBuffer(previousCount);
        return true;
    }

    // Removes every element and frees the array.
    bool clear() {
        this->FreeArray(this->buffer);
        this->buffer = nullptr;
        this->count = 0;
        capacity_ = 0;
        this->_begin = nullptr;
        this->_end = nullptr;
        return true;
    }
};

// A growable array in insertion order.
template <typename T, typename K = typename KeyType<T>::Type>
class NUBO_API List : public ListBase<T, K> {
protected:
    nint indexof(const K& item) const { return this->ScanFirst(item); }  // as firstindexof

public:
    List() {}                                           // an empty list
    List(const List& _list) : ListBase<T, K>(_list) {}  // a copy of `_list`
    // Copies of the elements from `first` up to `last`.
    List(const Iterator<T>& first, const Iterator<T>& last) {
        for (Iterator<T> i = first; i < last; i++)
            add(*i);
    }
    // Copies of `items`, in order.
    List(std::initializer_list<T> items) {
        for (const T& item : items)
            add(item);
    }

    // Replaces the elements with copies of those of `right`.
    List& operator=(const List& right) {
        ListBase<T, K>::operator=(right);
        return *this;
    }

    // Replaces the elements with copies of `items`.
    List& operator=(std::initializer_list<T> items) {
        this->clear();
        for (const T& item : items)
            add(item);
        return *this;
    }

    // Appends a copy of `item`; returns its index.
    nint add(const T& item) { return this->InsertAt(this->count, item); }

    // Inserts a copy of `item` at `index` (0..size(), or the process stops); returns `index`.
    nint insert(nint index, const T& item) {
        NUBO_ASSERT(index >= 0 && index <= this->count, "index >= 0 && index <= this->count");
        return this->InsertAt(index, item);
    }

    nint firstindexof(const K& item) const { return this->ScanFirst(item); }  // first equal, or -1
    nint lastindexof(const K& item) const { return this->ScanLast(item); }    // last equal, or -1
    bool contains(const K& item) const { return indexof(item) != -1; }  // whether one is equal

    // Removes the first element equal to `item`; false when there is none.
    bool remove(const K& item) {
        nint index = indexof(item);
        if (index == -1)
            return false;
        return this->removeat(index);
    }

    // Replaces the element at `index` (0..size()-1, or the process stops) with a copy of `item`.
    bool set(nint index, const T& item) {
        NUBO_ASSERT(index >= 0 && index < this->count, "index >= 0 && index < this->count");
        this->buffer[index] = item;
        return true;
    }

    // The element at `index`; an index outside 0..size()-1 stops the process.
    const T& operator[](nint index) const {
        NUBO_ASSERT(index >= 0 && index < this->count, "index >= 0 && index < this->count");
        return this->buffer[index];
    }

    // The same, to change it in place.
    T& operator[](nint index) {
        NUBO_ASSERT(index >= 0 && index < this->count, "index >= 0 && index < this->count");
        return this->buffer[index];
    }
};

// A list kept in ascending order by the element type's <, > and ==; equal elements may repeat.
// An element equal to an existing one goes ahead of the equal element the binary search meets
// first. Elements that are neither <, > nor == each other (such as overlapping character ranges)
// are passed on the right by the search; when such an element is the last one probed, the new
// element goes before it.
template <typename T, typename K = typename KeyType<T>::Type>
class NUBO_API SortedList : public ListBase<T, K> {
protected:
    // Binary search for an element equal to `item`: whether there is one. `index` ends at the
    // equal element, or else at the last element probed (-1 for an empty list).
    template <typename Key>
    bool Search(const Key& item, nint& index) const {
        nint start = 0;
        nint end = this->count - 1;
        index = -1;
        while (end >= start) {
            index = (start + end) / 2;
            if (this->buffer[index] == item)
                return true;
            if (this->buffer[index] > item) {
                end = index - 1;
            } else {
                start = index + 1;
            }
        }
        return false;
    }

    // Binary search for an element equal to `item`; its index, or -1.
    template <typename Key>
    nint indexof(const Key& item) const {
        nint index;
        return Search(item, index) ? index : -1;
    }

    nint indexof(const K& item) const { return indexof<K>(item); }  // by binary search

    // Adds copies of every element of `source`, each in its place.
    template <typename Source>
    void AddAll(const Source& source) {
        for (nint i = 0; i < source.size(); i++)
            add(source[i]);
    }

public:
    SortedList() {}                                                            // an empty list
    SortedList(const SortedList& _list) : ListBase<T, K>() { AddAll(_list); }  // a copy
    // Copies of the elements from `first` up to `last`, in order.
    SortedList(const Iterator<T>& first, const Iterator<T>& last) {
        for (Iterator<T> i = first; i < last; i++)
            add(*i);
    }
    // Copies of `items`, in order.
    SortedList(std::initializer_list<T> items) {
        for (const T& item : items)
            add(item);
    }

    // Replaces the elements with copies of those of `right`.
    SortedList& operator=(const SortedList& right) {
        if (this != &right) {
            this->clear();
            AddAll(right);
        }
        return *this;
    }

    // Replaces the elements with copies of `items`.
    SortedList& operator=(std::initializer_list<T> items) {
        this->clear();
        for (const T& item : items)
            add(item);
        return *this;
    }

    // Takes the elements of a plain list, placing each in order; the source is left empty.
    SortedList& operator=(List<T, K>&& right) {
        this->clear();
        AddAll(right);
        right.clear();
        return *this;
    }

    // Inserts a copy of `item` in its place (see the class); returns its index.
    nint add(const T& item) {
        if (this->count == 0)
            return this->InsertAt(0, item);
        nint index;
        if (!Search(item, index)) {
            NUBO_ASSERT(index >= 0 && index < this->count, "index >= 0 && index < this->count");
            if (this->buffer[index] < item)
                index++;
        }
        return this->InsertAt(index, item);
    }

    bool contains(const K& item) const { return indexof(item) != -1; }  // by binary search

    // The index of the first element equal to `item`, or -1.
    //
    // Integers and pointers searched by themselves are totally ordered, so their equal elements
    // form one run and the first of them is found by binary search, with the result of a linear
    // scan. Other element types (ranges that may overlap, floating-point numbers with their NaN)
    // are scanned.
    nint firstindexof(const K& item) const {
        if constexpr ((std::is_integral<T>::value || std::is_pointer<T>::value) &&
                      std::is_same<T, K>::value) {
            nint start = 0;
            nint end = this->count;
            while (start < end) {
                nint middle = start + (end - start) / 2;
                if (this->buffer[middle] < item) {
                    start = middle + 1;
                } else {
                    end = middle;
                }
            }
            return start < this->count && this->buffer[start] == item ? start : -1;
        } else {
            return this->ScanFirst(item);
        }
    }
    nint lastindexof(const K& item) const { return this->ScanLast(item); }  // last equal, or -1

    // Removes the element that the binary search finds.
    bool remove(const K& item) {
        nint index = indexof(item);
        if (index == -1)
            return false;
        return this->removeat(index);
    }

    // The element at `index`; an index outside 0..size()-1 stops the process.
    const T& operator[](nint index) const {
        NUBO_ASSERT(index >= 0 && index < this->count, "index >= 0 && index < this->count");
        return this->buffer[index];
    }
};

// A fixed-size array; its size changes only through resize. New slots are value-initialised.
template <typename T, typename K = typename KeyType<T>::Type>
class NUBO_API Array : public ArrayBase<T> {
protected:
    // Allocates `size` value-initialised slots (none for a size of 0 or less). Does not free a
    // previous array.
    void Create(nint size) {
        if (size > 0) {
            this->buffer = new T[size]();
            this->count = size;
            this->_begin = this->buffer;
            this->_end = this->buffer + this->count;
        } else {
            this->buffer = nullptr;
            this->count = 0;
            this->_begin = nullptr;
            this->_end = nullptr;
        }
    }

    // Frees the array; the size is then 0.
    void Destory() {
        delete[] this->buffer;
        this->count = 0;
        this->buffer = nullptr;
        this->_begin = nullptr;
        this->_end = nullptr;
    }

    // Replaces the contents by copies of `size` elements; the old array goes only once the new
    // one is complete.
    void Assign(const T* items, nint size) {
        T* oldBuffer = this->buffer;
        nint oldCount = this->count;
        Create(size);
        FillOrRestore(items, this->count, oldBuffer, oldCount);
    }

    // Copies `copied` elements from `source` into the array Create has just made and frees the
    // old array; when a copy throws, the new array goes and the old one is back in place.
    void FillOrRestore(const T* source, nint copied, T* oldBuffer, nint oldCount) {
        try {
            this->CopyObjects(this->buffer, source, copied);
        } catch (...) {
            delete[] this->buffer;
            this->buffer = oldBuffer;
            this->count = oldCount;
            this->_begin = oldBuffer;
            this->_end = oldBuffer + oldCount;
            throw;
        }
        delete[] oldBuffer;
    }

public:
    Array(nint size = 0) { Create(size); }                     // `size` value-initialised slots
    Array(const T* items, nint size) { Assign(items, size); }  // copies of `size` items
    // Copies of the elements from `first` up to `last`.
    Array(const Iterator<T>& first, const Iterator<T>& last) { Assign(first.obj(), last - first); }
    // A copy of `source`.
    Array(const Array& source) : ArrayBase<T>() { Assign(source.buffer, source.count); }
    // Copies of `items`, in order.
    Array(std::initializer_list<T> items) {
        Assign(items.begin(), static_cast<nint>(items.size()));
    }
    ~Array() { Destory(); }

    // Replaces the elements with copies of those of `source`.
    Array& operator=(const Array& source) {
        if (this != &source)
            Assign(source.buffer, source.count);
        return *this;
    }

    // Replaces the elements with copies of `items`.
    Array& operator=(std::initializer_list<T> items) {
        Assign(items.begin(), static_cast<nint>(items.size()));
        return *this;
    }

    // Keeps the first min(size, size()) elements; further slots are value-initialised.
    void resize(nint size) {
        T* oldBuffer = this->buffer;
        nint oldCount = this->count;
        Create(size);
        FillOrRestore(oldBuffer, this->count < oldCount ? this->count : oldCount, oldBuffer,
                      oldCount);
    }

    nint size() const { return this->count; }  // the number of slots

    // The element at `index`; an index outside 0..size()-1 stops the process.
    const T& get(nint index) const {
        NUBO_ASSERT(index >= 0 && index < this->count, "index >= 0 && index < this->count");
        return this->buffer[index];
    }

    // The same, to change it in place.
    T& get(nint index) {
        NUBO_ASSERT(index >= 0 && index < this->count, "index >= 0 && index < this->count");
        return this->buffer[index];
    }

    const T& operator[](nint index) const { return get(index); }  // the same as get
    T& operator[](nint index) { return get(index); }              // the same as get

    // Replaces the element at `index` (0..size()-1, or the process stops) with a copy of `item`.
    bool set(nint index, const T& item) {
        get(index) = item;
        return true;
    }

    bool contains(const K& item) const { return this->ScanFirst(item) != -1; }  // one is equal
    nint firstindexof(const K& item) const { return this->ScanFirst(item); }    // first equal
    nint lastindexof(const K& item) const { return this->ScanLast(item); }      // last equal

    // Frees the array; the size is then 0.
    bool clear() {
        Destory();
        return true;
    }
};

}  // namespace collections
}  // namespace nubo

#endif  // NUBO_COLLECTIONS_LIST_H
