// The ordered associative containers: Dictionary (one value per key) and Group (a list of values
// per key).
//
//   Dictionary<std::wstring, nint> captures;
//   captures.add(L"name", 1);               // a present key stops the process
//   captures.set(L"name", 2);               // replaces, or inserts when missing
//   for (Pair<std::wstring, nint> p : captures) Use(p.key, p.value);   // ascending keys
//
//   Group<nint, std::wstring> byLength;
//   byLength.add(3, L"abc");
//   byLength.add(3, L"xyz");                // byLength[3] holds both, in insertion order
//
// Keys are kept in ascending order in a SortedList; the values (a Group's value lists) sit in a
// parallel List at the same indexes. Keys are looked up by a linear scan (firstindexof), so keys
// whose ordering is partial are still found. begin()/end() are refreshed after every change; like
// the iterators of a list they are invalidated by the next insertion or removal. A Group owns its
// value lists, and a key whose list becomes empty is removed.
#ifndef NUBO_COLLECTIONS_DICTIONARY_H
#define NUBO_COLLECTIONS_DICTIONARY_H

#include <memory>

#include "nubo/Basic/Basic.h"
#include "nubo/Collections/Interfaces.h"
#include "nubo/Collections/List.h"
#include "nubo/Collections/Pair.h"

namespace nubo {
namespace collections {

// The ascending keys and the parallel values that Dictionary and Group keep, with the iterator
// over both.
template <typename KT, typename KK, typename VT, typename VK>
class NUBO_API KeyedArrays : public Object {
public:
    typedef SortedList<KT, KK> KeyContainer;  // the keys, ascending
    typedef PairIterator<KT, VT> iterator;    // walks each key with its value

protected:
    KeyContainer keys_;    // ascending
    List<VT, VK> values_;  // values_[i] belongs to keys_[i]
    iterator _begin;       // over both arrays
    iterator _end;         // past the last pair

    // Points the iterators at the arrays again, after any change that may have moved them.
    void Refresh() {
        _begin = iterator(keys_.begin(), values_.begin());
        _end = iterator(keys_.end(), values_.end());
    }

    // Inserts a key known to be missing, keeping keys and values at the same index.
    void Insert(const KT& key, const VT& value) {
        nint index = keys_.add(key);
        try {
            values_.insert(index, value);
        } catch (...) {
            keys_.removeat(index);
            Refresh();
            throw;
        }
        Refresh();
    }

public:
    const KeyContainer& keys() const { return keys_; }  // the keys, ascending
    nint size() const { return keys_.size(); }          // the number of keys
    iterator begin() const { return _begin; }           // the first key with its value
    iterator end() const { return _end; }               // past the last one
};

// Keys, each with one value, kept in ascending key order (see the top of this file).
template <typename KT, typename VT, typename KK = typename KeyType<KT>::Type,
          typename VK = typename KeyType<VT>::Type>
class NUBO_API Dictionary : public KeyedArrays<KT, KK, VT, VK> {
    typedef KeyedArrays<KT, KK, VT, VK> Base;

public:
    typedef typename Base::KeyContainer KeyContainer;  // the keys, ascending
    typedef List<VT, VK> ValueContainer;               // the values, in key order
    typedef typename Base::iterator iterator;          // walks each key with its value

protected:
    using Base::Insert;
    using Base::keys_;
    using Base::Refresh;
    using Base::values_;

    // Inserts every key of `source` with its value.
    void CopyFrom(const Dictionary& source) {
        for (nint i = 0; i < source.keys_.size(); i++)
            Insert(source.keys_[i], source.values_[i]);
    }

public:
    Dictionary() {}                                                      // an empty dictionary
    Dictionary(const Dictionary& source) : Base() { CopyFrom(source); }  // a copy of `source`

    // Builds the dictionary from key-value pairs; a repeated key keeps its last value.
    Dictionary(const iterator& first, const iterator& last) {
        for (iterator i = first; i < last; i++) {
            Pair<KT, VT> pair = *i;
            set(pair.key, pair.value);
        }
    }

    // Replaces the contents with a copy of `source`.
    Dictionary& operator=(const Dictionary& source) {
        if (this != &source) {
            clear();
            CopyFrom(source);
        }
        return *this;
    }

    // Inserts a key that is not there yet (a present key stops the process) with its value.
    bool add(const KT& key, const VT& value) {
        NUBO_ASSERT(!keys_.contains(SearchKey<KK>(key)), "!keys_.contains(key)");
        Insert(key, value);
        return true;
    }

    // Replaces the value of a present key, or inserts the key.
    bool set(const KT& key, const VT& value) {
        nint index = keys_.firstindexof(SearchKey<KK>(key));
        if (index != -1) {
            values_[index] = value;
        } else {
            Insert(key, value);
        }
        return true;
    }

    // The value of a present key; a missing key stops the process.
    const VT& operator[](const KT& key) const { return get(key); }
    // The same as operator[].
    const VT& get(const KT& key) const {
        return values_.get(keys_.firstindexof(SearchKey<KK>(key)));
    }

    const ValueContainer& values() const { return values_; }  // the values, in key order

    // Removes the key with its value; false when the key is not there.
    bool remove(const KT& key) {
        nint index = keys_.firstindexof(SearchKey<KK>(key));
        if (index == -1)
            return false;
        keys_.removeat(index);
        values_.removeat(index);
        Refresh();
        return true;
    }

    // Removes every key; the arrays are freed.
    bool clear() {
        keys_.clear();
        values_.clear();
        Refresh();
        return true;
    }
};

// Keys, each with a list of values, kept in ascending key order (see the top of this file).
template <typename KT, typename VT, typename KK = typename KeyType<KT>::Type,
          typename VK = typename KeyType<VT>::Type>
class NUBO_API Group
    : public KeyedArrays<KT, KK, List<VT, VK>*, List<VT, VK>*> {  // owns the value lists
    typedef KeyedArrays<KT, KK, List<VT, VK>*, List<VT, VK>*> Base;

public:
    typedef typename Base::KeyContainer KeyContainer;  // the keys, ascending
    typedef List<VT, VK> ValueContainer;               // the values of one key
    // Walks each key with its value list.
    typedef typename Base::iterator iterator;

protected:
    using Base::keys_;
    using Base::Refresh;
    using Base::values_;

    // Inserts a key known to be missing together with its (non-empty) value list.
    void Insert(const KT& key, std::unique_ptr<ValueContainer> target) {
        Base::Insert(key, target.get());
        target.release();
    }

    // Takes the key and its list out first and frees the list last, so that no step that could
    // throw meets a freed list.
    void RemoveAt(nint index) {
        ValueContainer* target = values_[index];
        keys_.removeat(index);
        values_.removeat(index);
        Refresh();
        delete target;
    }

    // Inserts every key of `source` with a copy of its value list.
    void CopyFrom(const Group& source) {
        for (nint i = 0; i < source.keys_.size(); i++) {
            Insert(source.keys_[i],
                   std::unique_ptr<ValueContainer>(new ValueContainer(*source.values_[i])));
        }
    }

public:
    Group() {}  // an empty group
    // Delegates to the empty group first, so that the destructor frees the lists made so far
    // when a copy fails halfway.
    Group(const Group& source) : Group() { CopyFrom(source); }
    ~Group() { clear(); }

    // Replaces the contents with a copy of `source`.
    Group& operator=(const Group& source) {
        if (this != &source) {
            clear();
            CopyFrom(source);
        }
        return *this;
    }

    // Appends `value` to the key's list, creating the key when it is missing.
    bool add(const KT& key, const VT& value) {
        nint index = keys_.firstindexof(SearchKey<KK>(key));
        if (index == -1) {
            std::unique_ptr<ValueContainer> target(new ValueContainer);
            target->add(value);
            Insert(key, std::move(target));
        } else {
            values_[index]->add(value);
        }
        return true;
    }

    bool add(const Pair<KT, VT>& pair) { return add(pair.key, pair.value); }  // the same, as a pair

    // The value list of a present key; a missing key stops the process.
    const ValueContainer& operator[](const KT& key) const { return get(key); }
    // The same as operator[].
    const ValueContainer& get(const KT& key) const {
        return *values_.get(keys_.firstindexof(SearchKey<KK>(key)));
    }
    // The value list of the `index`-th key in ascending order.
    const ValueContainer& getbyindex(nint index) const { return *values_.get(index); }

    // Whether the key is there.
    bool contains(const KT& key) const { return keys_.firstindexof(SearchKey<KK>(key)) != -1; }

    // Whether the key's list holds a value equal to `value`.
    bool contains(const KT& key, const VT& value) const {
        nint index = keys_.firstindexof(SearchKey<KK>(key));
        return index != -1 && values_[index]->contains(SearchKey<VK>(value));
    }

    // Removes the key with its whole list; false when the key is not there.
    bool remove(const KT& key) {
        nint index = keys_.firstindexof(SearchKey<KK>(key));
        if (index == -1)
            return false;
        RemoveAt(index);
        return true;
    }

    // Removes the first equal value from the key's list, and the key once its list is empty.
    bool remove(const KT& key, const VT& value) {
        nint index = keys_.firstindexof(SearchKey<KK>(key));
        if (index == -1 || !values_[index]->remove(SearchKey<VK>(value)))
            return false;
        if (values_[index]->size() == 0)
            RemoveAt(index);
        return true;
    }

    // Removes every key and frees the value lists.
    bool clear() {
        for (nint i = 0; i < values_.size(); i++)
            delete values_[i];
        keys_.clear();
        values_.clear();
        Refresh();
        return true;
    }
};

}  // namespace collections
}  // namespace nubo

#endif  // NUBO_COLLECTIONS_DICTIONARY_H
