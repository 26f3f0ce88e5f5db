// Pair<K, V>: a key with its value, what a dictionary's PairIterator yields and what
// Group::add(const Pair&) takes.
//
//   for (Pair<std::wstring, nint> p : dictionary) Use(p.key, p.value);
#ifndef NUBO_COLLECTIONS_PAIR_H
#define NUBO_COLLECTIONS_PAIR_H

#include "nubo/Basic/Basic.h"

namespace nubo {
namespace collections {

// A key with its value.
template <typename K, typename V>
class NUBO_API Pair {
public:
    K key;    // the key
    V value;  // its value

    Pair() : key(), value() {}                                          // both value-initialised
    Pair(const K& _key, const V& _value) : key(_key), value(_value) {}  // copies of both
};

}  // namespace collections
}  // namespace nubo

#endif  // NUBO_COLLECTIONS_PAIR_H
