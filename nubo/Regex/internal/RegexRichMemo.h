// Library-internal help for the backtracking matcher: the memo of (DFA state, position) pairs
// from which a search is known to fail.
//
// A depth-first search that enters a pair it has entered before, on another branch, can only
// repeat work that failed, or that some older branch still on the path is exploring; the matcher
// (RegexRich.cpp) states when that holds and records a pair here once its exploration has failed.
// The memo is a bit set of `slots` bits per text position (a slot per DFA state worth
// remembering), kept as a ring over a window of positions: a scan only ever moves forward, so the
// rows of the positions behind the window are cleared and reused for the positions ahead. The
// ring starts small and doubles while it may; a pair outside the window is simply not
// remembered, which costs time, never a result.
//
//   RichMemo memo;
//   memo.Start(slots, maxBytes);   // false when there is no room
//   memo.Advance(position);        // the search starts here; nothing before it is asked for
//   memo.MarkFailed(slot, from, to);
//   if (memo.Failed(slot, position)) { /* skip */ }
//
// Not part of the library's public interface.
#ifndef NUBO_REGEX_REGEXRICHMEMO_H
#define NUBO_REGEX_REGEXRICHMEMO_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "nubo/Basic/Basic.h"

namespace nubo {
namespace regex_internal {

class NUBO_API RichMemo {
public:
    RichMemo() = default;
    RichMemo(const RichMemo&) = delete;
    RichMemo& operator=(const RichMemo&) = delete;

    // Whether the memo holds a ring; without one nothing is remembered.
    bool Active() const { return bits != nullptr; }
    // Makes an empty ring of `slots` bits per position that may grow to `maxBytes`; false (and
    // inactive) when not even the first ring fits or can be had.
    bool Start(nint slots, size_t maxBytes);
    // Drops the ring.
    void Stop();
    // Forgets every pair, keeping the ring.
    void Clear();
    // Positions below `position` are never asked for again.
    void Advance(nint position);
    // Forgets the pairs at the positions from `from` to `to`, inclusive: nothing to do unless
    // they reach into the marked stretch (most searches that succeed marked nothing there).
    void Forget(nint from, nint to) {
        if (bits && from <= markedTo && to >= markedFrom)
            Forget(from, to, 0, slots);
    }
    // The same for the slots from `firstSlot` to the one before `endSlot` only.
    void Forget(nint from, nint to, nint firstSlot, nint endSlot);

    // Whether the pair is known to fail.
    bool Failed(nint slot, nint position) const {
        if (!bits || position < base || position - base >= static_cast<int64_t>(capacity))
            return false;
        const size_t bit = Bit(slot, position);
        return (bits[bit >> 6] >> (bit & 63)) & 1;
    }
    // Remembers that the pairs of `slot` at the positions from `from` to `to`, inclusive, fail.
    void MarkFailed(nint slot, nint from, nint to);
    // A position at or after every pair known to fail (-1 when there is none), so that a search
    // running ahead of it need not ask position by position.
    nint Highest() const { return markedTo < 0 ? -1 : markedTo; }

    // The bytes the ring holds, and the most it may come to hold.
    size_t Bytes() const { return words * sizeof(uint64_t); }
    size_t MostBytes() const {
        return (most * static_cast<size_t>(slots) + 63) / 64 * sizeof(uint64_t);
    }

private:
    std::unique_ptr<uint64_t[]> bits;
    size_t words = 0;     // the ring's size in 64-bit words
    size_t capacity = 0;  // positions in the ring, a power of two
    size_t most = 0;      // the most positions the ring may grow to
    nint slots = 0;       // bits per position
    nint base = 0;        // the first position in the window
    // The positions from markedFrom to markedTo hold every bit set (none when markedFrom >
    // markedTo), so that clearing rows elsewhere costs nothing.
    nint markedFrom = 0;
    nint markedTo = -1;

    void NoneMarked() {
        markedFrom = std::numeric_limits<nint>::max();
        markedTo = std::numeric_limits<nint>::min();
    }

    size_t Bit(nint slot, nint position) const {
        return (static_cast<size_t>(position) & (capacity - 1)) * static_cast<size_t>(slots) +
               static_cast<size_t>(slot);
    }
    bool Reaches(nint position);
    void MarkWithin(nint slot, nint from, nint to);
    // Sets `bit` and moves it to the same slot's bit of the next position, round the ring.
    void SetAndStep(size_t& bit, size_t width, size_t ringBits) {
        bits[bit >> 6] |= uint64_t(1) << (bit & 63);
        bit += width;
        if (bit >= ringBits)
            bit -= ringBits;
    }
    void ClearRows(nint first, nint last);
    void ClearRow(nint position, nint firstSlot, nint endSlot);
};

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXRICHMEMO_H
