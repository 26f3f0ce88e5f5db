// The backtracking matcher's memo of failed (state, position) pairs: a ring of bit rows that
// slides forward with the scan and doubles while it may.
#include "nubo/Regex/internal/RegexRichMemo.h"

#include <algorithm>
#include <new>

namespace nubo {
namespace regex_internal {

namespace {

const size_t kFirstPositions = 64;  // positions in a new ring

size_t WordsFor(size_t positions, nint slots) {
    return (positions * static_cast<size_t>(slots) + 63) / 64;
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

// Clears the bits from `first` to the one before `end`, a word at a time.
void RichMemo::ClearBits(size_t first, size_t end) {
    if (first >= end)
        return;
    const size_t firstWord = first >> 6;
    const size_t lastWord = (end - 1) >> 6;
    const uint64_t head = ~uint64_t(0) << (first & 63);
    const uint64_t tail = ~uint64_t(0) >> (63 - ((end - 1) & 63));
    if (firstWord == lastWord) {
        bits[firstWord] &= ~(head & tail);
        return;
    }
    bits[firstWord] &= ~head;
    std::fill(bits.get() + firstWord + 1, bits.get() + lastWord, 0);
    bits[lastWord] &= ~tail;
}

// Clears the rows of the positions from `from` to `to`, inclusive, which the window holds: they
// follow each other in the ring, but where it wraps round.
void RichMemo::ClearRows(nint from, nint to) {
    if (from > to)
        return;
    const size_t first = static_cast<size_t>(from) & (capacity - 1);
    const size_t count = static_cast<size_t>(to - from) + 1;
    const size_t before = std::min(count, capacity - first);
    const size_t width = static_cast<size_t>(slots);
    ClearBits(first * width, (first + before) * width);
    ClearBits(0, (count - before) * width);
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

void RichMemo::Forget(nint from, nint to) {
    Forget(from, to, 0, slots);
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
// to their places in the larger ring.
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
    for (size_t k = 0; k < capacity; k++) {
        const nint p = base + static_cast<nint>(k);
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

void RichMemo::MarkFailed(nint slot, nint from, nint to) {
    if (!bits || slot < 0)
        return;
    nint p = std::max(from, base);
    if (p > to)
        return;
    markedFrom = std::min(markedFrom, p);
    markedTo = std::max(markedTo, to);
    if (static_cast<size_t>(to - base) < capacity) {
        // The window holds the whole stretch already, as it mostly does: no growth to look for.
        for (; p <= to; p++) {
            const size_t bit = Bit(slot, p);
            bits[bit >> 6] |= uint64_t(1) << (bit & 63);
        }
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
