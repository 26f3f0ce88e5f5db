// Query views over container ranges.
//
// from(container) gives a linqenumerable: a light, non-owning view over the half-open range
// [begin(), end()) of any container with begin()/end() (the nubo lists, standard containers).
// It copies the range into a new container in one expression, or answers simple queries:
//
//   List<Ptr<State>> copy = from(states).to_nubo_list();      // shares the same objects
//   SortedList<CharRange> set = from(ranges).to_nubo_sortlist();
//   nint n = from(list).skip(2).take(3).count();
//   std::vector<nint> v = from(list).distinct().to_std_vector();
//
// The view owns nothing: the container must outlive it and must not grow or shrink while the view
// is used. distinct() is the exception: it returns a linq<T>, which owns (and shares between its
// copies) the elements it yields.
#ifndef NUBO_COLLECTIONS_LINQ_H
#define NUBO_COLLECTIONS_LINQ_H

#include <deque>
#include <iterator>
#include <list>
#include <memory>
#include <set>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "nubo/Basic/Basic.h"
#include "nubo/Basic/Pointer.h"
#include "nubo/Collections/Interfaces.h"
#include "nubo/Collections/List.h"

namespace nubo {
namespace collections {

namespace iterators {

// Walks what remains of a range after its first n positions (fewer when the range is shorter).
template <typename TIterator>
class NUBO_API skip_iterator {
protected:
    TIterator iterator;  // the current position in the underlying range

public:
    skip_iterator() : iterator() {}
    skip_iterator(const TIterator& first, const TIterator& last, nint n) : iterator(first) {
        for (; n > 0 && iterator != last; n--)
            iterator++;
    }

    decltype(*std::declval<const TIterator&>()) operator*() const { return *iterator; }

    skip_iterator& operator++() {
        iterator++;
        return *this;
    }
    skip_iterator operator++(int) {
        skip_iterator old = *this;
        iterator++;
        return old;
    }

    bool operator==(const skip_iterator& other) const { return !(iterator != other.iterator); }
    bool operator!=(const skip_iterator& other) const { return iterator != other.iterator; }
};

// Walks at most the first n positions of a range. Every position that has used up its n steps,
// or has reached the end of the range, is the end.
template <typename TIterator>
class NUBO_API take_iterator {
protected:
    TIterator iterator;  // the current position in the underlying range
    TIterator last;      // the end of the underlying range
    nint remaining;      // how many more positions may be taken

    bool finished() const { return remaining <= 0 || !(iterator != last); }

public:
    take_iterator() : iterator(), last(), remaining(0) {}
    take_iterator(const TIterator& first, const TIterator& _last, nint n)
        : iterator(first), last(_last), remaining(n) {}

    decltype(*std::declval<const TIterator&>()) operator*() const { return *iterator; }

    take_iterator& operator++() {
        iterator++;
        remaining--;
        return *this;
    }
    take_iterator operator++(int) {
        take_iterator old = *this;
        ++*this;
        return old;
    }

    bool operator==(const take_iterator& other) const {
        if (finished() || other.finished())
            return finished() && other.finished();
        return !(iterator != other.iterator);
    }
    bool operator!=(const take_iterator& other) const { return !(*this == other); }
};

}  // namespace iterators

template <typename T>
class linq;

// A view over the range [begin, end) of a container (see the top of this file).
template <typename TIterator>
class NUBO_API linqenumerable {
public:
    // The elements' type, without reference or const.
    typedef typename std::remove_cv<
        typename std::remove_reference<decltype(*std::declval<const TIterator&>())>::type>::type
        TElement;

protected:
    TIterator _begin;  // the first position of the range
    TIterator _end;    // one past the last position

public:
    linqenumerable() : _begin(), _end() {}  // an empty view
    // A view over [_begin_, _end_).
    linqenumerable(const TIterator& _begin_, const TIterator& _end_)
        : _begin(_begin_), _end(_end_) {}

    TIterator begin() const { return _begin; }  // the first position
    TIterator end() const { return _end; }      // one past the last position

    bool empty() const { return !(_begin != _end); }  // whether the range has no element

    // The number of elements, counted by walking the range.
    nint count() const {
        nint result = 0;
        for (TIterator i = _begin; i != _end; i++)
            result++;
        return result;
    }

    // The greatest element by <; the range must not be empty.
    TElement max() const {
        NUBO_ASSERT(!empty(), "!empty()");
        TIterator i = _begin;
        TElement result = *i++;
        for (; i != _end; i++) {
            if (result < *i)
                result = *i;
        }
        return result;
    }

    // The least element by <; the range must not be empty.
    TElement min() const {
        NUBO_ASSERT(!empty(), "!empty()");
        TIterator i = _begin;
        TElement result = *i++;
        for (; i != _end; i++) {
            if (*i < result)
                result = *i;
        }
        return result;
    }

    // The elements added up with +, starting from TElement() (so an empty range sums to it).
    TElement sum() {
        TElement result = TElement();
        for (TIterator i = _begin; i != _end; i++)
            result = result + *i;
        return result;
    }

    // The elements multiplied with *, starting from one.
    TElement product() {
        TElement result = TElement(1);
        for (TIterator i = _begin; i != _end; i++)
            result = result * *i;
        return result;
    }

    // The first element; the range must not be empty.
    TElement first() const {
        NUBO_ASSERT(!empty(), "!empty()");
        return *_begin;
    }

    // The last element; the range must not be empty.
    TElement last() const {
        NUBO_ASSERT(!empty(), "!empty()");
        return last_or_default(TElement());
    }

    // The first element, or `value` for an empty range.
    TElement first_or_default(const TElement& value) const {
        return empty() ? value : TElement(*_begin);
    }

    // The last element, or `value` for an empty range.
    TElement last_or_default(const TElement& value) const {
        if (empty())
            return value;
        TIterator position = _begin;
        for (TIterator i = _begin; i != _end; i++)
            position = i;
        return *position;
    }

    // The element at `index`, which must lie in the range.
    TElement element_at(nint index) const {
        NUBO_ASSERT(index >= 0 && index < count(), "index >= 0 && index < count()");
        TIterator i = _begin;
        for (; index > 0; index--)
            i++;
        return *i;
    }

    // Each element once, by ==, in the order of its first occurrence.
    linq<TElement> distinct() const;

    // A view without the first `n` elements (empty when there are fewer).
    linqenumerable<iterators::skip_iterator<TIterator>> skip(nint n) {
        typedef iterators::skip_iterator<TIterator> Skip;
        return linqenumerable<Skip>(Skip(_begin, _end, n), Skip(_end, _end, 0));
    }

    // A view of at most the first `n` elements.
    linqenumerable<iterators::take_iterator<TIterator>> take(nint n) {
        typedef iterators::take_iterator<TIterator> Take;
        return linqenumerable<Take>(Take(_begin, _end, n), Take(_end, _end, 0));
    }

    // The elements copied into a new List, in order.
    List<TElement> to_nubo_list() const {
        List<TElement> result;
        for (TIterator i = _begin; i != _end; i++)
            result.add(*i);
        return result;
    }

    // The elements copied into a new SortedList.
    SortedList<TElement> to_nubo_sortlist() const {
        SortedList<TElement> result;
        for (TIterator i = _begin; i != _end; i++)
            result.add(*i);
        return result;
    }

    // The elements copied into a new std::vector, and below into the other standard containers.
    std::vector<TElement> to_std_vector() const { return To<std::vector<TElement>>(); }
    std::list<TElement> to_std_list() const { return To<std::list<TElement>>(); }     // std::list
    std::deque<TElement> to_std_deque() const { return To<std::deque<TElement>>(); }  // std::deque
    std::set<TElement> to_std_set() const { return To<std::set<TElement>>(); }        // std::set
    // The same into a std::multiset.
    std::multiset<TElement> to_std_multiset() const { return To<std::multiset<TElement>>(); }
    // The same into a std::unordered_set.
    std::unordered_set<TElement> to_std_unordered_set() const {
        return To<std::unordered_set<TElement>>();
    }

protected:
    // The elements inserted at the end of a new `Container`.
    template <typename Container>
    Container To() const {
        Container result;
        for (TIterator i = _begin; i != _end; i++)
            result.insert(result.end(), *i);
        return result;
    }
};

// Holds the elements of a linq<T>, shared by its copies; a base so that it exists before the
// view over it is built.
template <typename T>
class NUBO_API linq_storage {
protected:
    Ptr<List<T>> items;  // never changed once built

    explicit linq_storage(List<T>* _items) : items(_items) {}
};

// A query view that owns the elements it yields. Copies share the same (unchanging) elements.
template <typename T>
class NUBO_API linq : private linq_storage<T>, public linqenumerable<Iterator<T>> {
public:
    linq() : linq(new List<T>) {}  // no elements

    // Takes ownership of `items`.
    explicit linq(List<T>* _items)
        : linq_storage<T>(_items),
          linqenumerable<Iterator<T>>(this->items->begin(), this->items->end()) {}

    // Shares the elements of `source`.
    linq(const linq& source) : linq_storage<T>(source), linqenumerable<Iterator<T>>(source) {}

    // Shares the elements of `source` from now on.
    linq& operator=(const linq& source) {
        this->items = source.items;
        this->_begin = source._begin;
        this->_end = source._end;
        return *this;
    }
};

template <typename TIterator>
linq<typename linqenumerable<TIterator>::TElement> linqenumerable<TIterator>::distinct() const {
    std::unique_ptr<List<TElement>> items(new List<TElement>);
    for (TIterator i = _begin; i != _end; i++) {
        if (items->firstindexof(KeyOf(*i)) == -1)
            items->add(*i);
    }
    return linq<TElement>(items.release());
}

// A view over the whole of `container`.
template <typename TContainer>
NUBO_API linqenumerable<decltype(std::begin(std::declval<const TContainer&>()))> from(
    const TContainer& container) {
    typedef decltype(std::begin(container)) TIterator;
    return linqenumerable<TIterator>(std::begin(container), std::end(container));
}

}  // namespace collections
}  // namespace nubo

#endif  // NUBO_COLLECTIONS_LINQ_H
