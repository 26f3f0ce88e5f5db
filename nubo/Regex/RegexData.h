// CharRange: the inclusive character range that the whole regex compiler speaks in. Character
// sets of the syntax tree, the alphabet of disjoint subsets built by normalisation, and the
// character transitions of every automaton are all made of CharRange values.
//
// The comparisons are not lexicographic. Between two ranges they order ranges that do not
// overlap (`x < y` means x lies wholly before y) and treat overlapping unequal ranges as
// incomparable; against a single character they ask where the character lies. This is what
// lets a SortedList of disjoint ranges be searched by range or by character:
//
//   CharRange::List ranges;
//   ranges.add(CharRange(L'a', L'z'));
//   ranges.add(CharRange(L'0', L'9'));      // stored first: '9' < 'a'
//   bool inside = ranges[1] == L'q';       // true: 'q' lies in a..z
//
// Characters are wchar_t, a signed 32-bit code; all comparisons are signed.
#ifndef NUBO_REGEX_REGEXDATA_H
#define NUBO_REGEX_REGEXDATA_H

#include "nubo/Basic/Basic.h"
#include "nubo/Collections/List.h"

namespace nubo {
namespace regex_internal {

class NUBO_API CharRange {
public:
    typedef collections::SortedList<CharRange, CharRange> List;

    wchar_t begin;  // first character of the range
    wchar_t end;    // last character of the range, inclusive

    CharRange() : begin(0), end(0) {}
    // Stores the bounds as given; a range with begin > end is kept reversed.
    CharRange(wchar_t _begin, wchar_t _end) : begin(_begin), end(_end) {}

    // Against another range: wholly before, wholly after, identical.
    bool operator<(CharRange item) const { return end < item.begin; }
    bool operator<=(CharRange item) const { return *this < item || *this == item; }
    bool operator>(CharRange item) const { return begin > item.end; }
    bool operator>=(CharRange item) const { return *this > item || *this == item; }
    bool operator==(CharRange item) const { return begin == item.begin && end == item.end; }
    bool operator!=(CharRange item) const { return begin != item.begin || end != item.end; }

    // Against one character: where it lies relative to the range.
    bool operator<(wchar_t item) const { return end < item; }
    bool operator<=(wchar_t item) const { return begin <= item; }
    bool operator>(wchar_t item) const { return begin > item; }
    bool operator>=(wchar_t item) const { return end >= item; }
    bool operator==(wchar_t item) const { return begin <= item && item <= end; }
    bool operator!=(wchar_t item) const { return *this > item || *this < item; }
};

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXDATA_H
