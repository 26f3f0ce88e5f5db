// The backtracking matcher's memo of failed (state, position) pairs: a ring of bit rows that
// slides forward with the scan and doubles while it may.
#include "nubo/Regex/internal/RegexRichMemo.h"

#include <algorithm>
#include <new>

namespace nubo {
namespace regex_internal {

namespace {

const size_t kFirstPositions = 64;  // positions in a new ring
const nint kShortStretch = 8;       // stretches shorter than this are marked bit by bit

size_t WordsFor(size_t positions, nint slots) {
    return (positions * static_cast<size_t>(slots) + 63) / 64;
}

// Clears the bits from `begin` to `end`, exclusive, a word at a time.
void ClearBits(uint64_t* words, size_t begin, size_t end) {
    if (begin >= end)
        return;
    const size_t first = begin >> 6;
    const size_t last = (end - 1) >> 6;
    const uint64_t head = ~uint64_t(0) << (begin & 63);
    const uint64_t tail = ~uint64_t(0) >> (63 - ((end - 1) & 63));
    if (first == last) {
        words[first] &= ~(head & tail);
        return;
    }
    words[first] &= ~head;
    std::fill(words + first + 1, words + last, 0);
    words[last] &= ~tail;
}

}  // namespace

bool RichMemo::Start(nint _slots, size_t maxBytes) {
    Stop();
    if (_slots <= 0)
        return false;
    size_t positions = kFirstPositions;
    size_t largest = positions;
    while (WordsFor(largest * 2, _slots) * sizeof(uint64_t) <= maxBytes &&
           largest < (size_t(1) << 31)) {
        largest *= 2;
    }
    if (WordsFor(positions, _slots) * sizeof(uint64_t) > maxBytes)
        return false;
    const size_t count = WordsFor(positions, _slots);
    bits.reset(new (std::nothrow) uint64_t[count]());
    if (!bits)
        return false;
    words = count;
    capacity = positions;
    most = largest;
    slots = _slots;
    base = 0;
    NoneMarked();
    return true;
}

void RichMemo::Stop() {
    bits.reset();
    words = capacity = most = 0;
    slots = 0;
    base = 0;
    NoneMarked();
}

void RichMemo::Clear() {
    if (bits)
        std::fill(bits.get(), bits.get() + words, 0);
    NoneMarked();
}

// Clears the rows of the positions from `first` to `last`, no more than the ring holds: one
// stretch of bits, in two pieces where it wraps round the ring's end.
void RichMemo::ClearRows(nint first, nint last) {
    if (first > last)
        return;
    const size_t ringBits = capacity * static_cast<size_t>(slots);
    size_t from = Bit(0, first);
    size_t count = static_cast<size_t>(last - first + 1) * static_cast<size_t>(slots);
    while (count > 0) {
        const size_t piece = std::min(count, ringBits - from);
        ClearBits(bits.get(), from, from + piece);
        count -= piece;
        from = 0;
    }
}

void RichMemo::ClearRow(nint position, nint firstSlot, nint endSlot) {
    const size_t row = Bit(0, position);
    for (size_t bit = row + static_cast<size_t>(firstSlot);
         bit < row + static_cast<size_t>(endSlot); bit++) {
        bits[bit >> 6] &= ~(uint64_t(1) << (bit & 63));
    }
}

// Only the marked stretch can hold a bit to clear.
void RichMemo::Advance(nint position) {
    if (!bits || position <= base)
        return;
    const int64_t last = static_cast<int64_t>(base) + static_cast<int64_t>(capacity) - 1;
    const nint end = static_cast<nint>(std::min<int64_t>(position - 1, last));
    ClearRows(std::max(base, markedFrom), std::min(end, markedTo));
    base = position;
    markedFrom = std::max(markedFrom, position);
}

void RichMemo::Forget(nint from, nint to, nint firstSlot, nint endSlot) {
    if (!bits || firstSlot >= endSlot)
        return;
    from = std::max({from, base, markedFrom});
    const int64_t last = static_cast<int64_t>(base) + static_cast<int64_t>(capacity) - 1;
    const nint end = static_cast<nint>(std::min<int64_t>(std::min(to, markedTo), last));
    if (firstSlot == 0 && endSlot == slots) {
        ClearRows(from, end);
        // What is left marked lies on one side of the rows cleared, or on both.
        if (from <= markedFrom)
            markedFrom = std::max(markedFrom, end + 1);
        if (end >= markedTo)
            markedTo = std::min(markedTo, from - 1);
        return;
    }
    for (nint p = from; p <= end; p++)
        ClearRow(p, firstSlot, endSlot);
}

// Whether the window reaches `position`, doubling the ring while it may and must; the rows move
// to their places in the larger ring, those of the marked stretch alone (the others hold no bit).
bool RichMemo::Reaches(nint position) {
    if (position < base)
        return false;
    const size_t offset = static_cast<size_t>(position - base);
    if (offset < capacity)
        return true;
    size_t larger = capacity;
    while (offset >= larger && larger < most)
        larger *= 2;
    if (offset >= larger)
        return false;
    const size_t count = WordsFor(larger, slots);
    std::unique_ptr<uint64_t[]> grown(new (std::nothrow) uint64_t[count]());
    if (!grown)
        return false;
    const size_t mask = larger - 1;
    const int64_t windowEnd = static_cast<int64_t>(base) + static_cast<int64_t>(capacity);
    const int64_t last = std::min<int64_t>(markedTo, windowEnd - 1);
    for (int64_t at = std::max(base, markedFrom); at <= last; at++) {
        const nint p = static_cast<nint>(at);
        const size_t from = Bit(0, p);
        const size_t to = (static_cast<size_t>(p) & mask) * static_cast<size_t>(slots);
        for (nint s = 0; s < slots; s++) {
            const size_t bit = from + static_cast<size_t>(s);
            if ((bits[bit >> 6] >> (bit & 63)) & 1) {
                const size_t target = to + static_cast<size_t>(s);
                grown[target >> 6] |= uint64_t(1) << (target & 63);
            }
        }
    }
    bits = std::move(grown);
    words = count;
    capacity = larger;
    return true;
}

// Marks the pairs of `slot` from `from` to `to`, positions the window holds. Where a word holds
// whole rows (the slots are a power of two), the positions of a word are marked by one mask.
void RichMemo::MarkWithin(nint slot, nint from, nint to) {
    const size_t width = static_cast<size_t>(slots);
    const size_t ringBits = capacity * width;
    size_t bit = Bit(slot, from);
    nint p = from;
    if ((width & (width - 1)) == 0 && width <= 64) {
        const size_t perWord = 64 / width;  // positions in a word
        const uint64_t mask =
            (width == 64 ? uint64_t(1) : ~uint64_t(0) / ((uint64_t(1) << width) - 1)) << slot;
        for (; p <= to && (bit >> 6 << 6) + slot != bit; p++)
            SetAndStep(bit, width, ringBits);
        for (; p <= to && static_cast<size_t>(to - p) + 1 >= perWord;
             p += static_cast<nint>(perWord)) {
            bits[bit >> 6] |= mask;
            bit = (bit + 64) % ringBits;
        }
    }
    for (; p <= to; p++)
        SetAndStep(bit, width, ringBits);
}

void RichMemo::MarkFailed(nint slot, nint from, nint to) {
    if (!bits || slot < 0)
        return;
    nint p = std::max(from, base);
    if (p > to)
        return;
    markedFrom = std::min(markedFrom, p);
    markedTo = std::max(markedTo, to);
    // The window grows at once to the end of the stretch, or as far as it may: a long stretch
    // (a loop run given up as a whole) then asks for growth once, not at every position.
    const int64_t farthest = static_cast<int64_t>(base) + static_cast<int64_t>(most) - 1;
    const nint reach = static_cast<nint>(std::min<int64_t>(to, farthest));
    if (static_cast<size_t>(to - base) < capacity && to - p < kShortStretch) {
        for (; p <= to; p++) {
            const size_t bit = Bit(slot, p);
            bits[bit >> 6] |= uint64_t(1) << (bit & 63);
        }
        return;
    }
    if (static_cast<size_t>(to - base) < capacity || (reach >= p && Reaches(reach))) {
        MarkWithin(slot, p, reach);
        return;
    }
    for (; p <= to; p++) {
        if (!Reaches(p))
            return;
        const size_t bit = Bit(slot, p);
        bits[bit >> 6] |= uint64_t(1) << (bit & 63);
    }
}

}  // namespace regex_internal
}  // namespace nubo
