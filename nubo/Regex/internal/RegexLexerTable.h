// The lexer's reading table: its DFA laid out once more for the token stream's inner loop.
//
// A token stream walks the lexer's DFA from the start state over every token, so that walk is
// the lexer's hot loop. The table-driven matcher serves everyone (tests, scans, the walker) and
// answers one step at a time; this table serves only the token stream:
//
//   - each state is a row of cells, one per column, and a cell holds the offset of the row it
//     leads to, so a step is one load and one addition: `row = rows + row[column[c]]`;
//   - a cell that leads back to its own row is tagged (its lowest bit set), and a walk that
//     meets one stays in the row while the characters that follow have the same cell, without
//     a load on its critical path: comments, white space and the tails of identifiers go fast,
//     and a self-loop that at most three characters leave (a comment's body, a string's) is
//     searched four characters at a time for the first that leaves it;
//   - a cell where the walk dies is tagged too (the next bit), and in a final row it also names
//     the row the start state reaches on the same character: a token that ends there is
//     followed by a segment whose first step is already known;
//   - final states come after all others, so "is final" is `row >= finalFrom`;
//   - each row ends with the state's token (its own for a final state, else the token its
//     related final state belongs to, or -1), its number in the matcher, whether some walk
//     from the start state reaches it over a line feed (if none does, a token that ends there
//     holds no line feed, and the token stream skips counting rows), and its self-loop's exits.
//
// Columns exist only for the characters below 256: one per character class (a range of the
// lexer's normalised subsets, the matcher's own classes) that holds such a character, filled by
// asking the matcher for each step, so both always agree. Column 0 is dead in every state and
// takes the terminating NUL and every character outside all ranges. Any other character steps
// through the matcher itself. For a lexer of s states and k columns the table costs
// 4 * (s + 1) * (k + 4) bytes plus 4 * s.
//
//   pure->PrepareForRelatedFinalStateTable();
//   LexerTable table(pure, stateTokens, subsets);
//   LexerTable::Segment segment;
//   table.ReadSegment(reading, 0, limit, segment);  // limit: the text's terminating NUL
//   table.ReadSegment(reading + segment.length, segment.resume, limit, segment);  // the next
#ifndef NUBO_REGEX_REGEXLEXERTABLE_H
#define NUBO_REGEX_REGEXLEXERTABLE_H

#include <cstdint>
#include <vector>

#include "nubo/Basic/Basic.h"
#include "nubo/Collections/List.h"
#include "nubo/Regex/RegexPure.h"
#include "nubo/Regex/internal/RegexSimd.h"

namespace nubo {
namespace regex_internal {

class NUBO_API LexerTable : public Object, private NotCopyable {
public:
    // A cell: the offset of a row in bytes from the first, possibly tagged in its two lowest
    // bits (cells are four bytes).
    typedef uint32_t Cell;

    // One segment of the token stream.
    struct Segment {
        nint length;     // number of characters
        nint token;      // the pattern number, or -1 for one unrecognised character
        bool complete;   // false when the text ended or broke off inside the token
        bool lineFeeds;  // false when the segment surely holds no line feed
        Cell resume;     // when not 0, the row the next segment reaches on its first character
        const wchar_t* walked;  // where a walk that went past its token stopped (see ReadSegment)
    };

    // The maximal-munch memo of one token stream: (row, position) pairs known to fail, that is,
    // a walk that is in that row with the characters before that position consumed enters no
    // final row again before it dies. Longest-match tokenising restarts each walk where the
    // last token ended, so a walk that ran far past its token (rules a+b and a over a run of a)
    // is walked again from every token inside that run, which costs the square of the run; a
    // walk that meets a known failing pair after a final row stops there instead, since going
    // on could only fail the same way, so the run is read a bounded number of times. Positions
    // are kept for a window of the text only, two rows each (a third replaces the second: a
    // forgotten pair costs time, never a different token). Empty until a walk needs it.
    class Memo {
    public:
        const wchar_t* End() const { return to; }
        bool Holds(const wchar_t* at, Cell row) const {
            if (at < from || at >= to)
                return false;
            const Cell* slot = slots.data() + 2 * (at - from);
            return slot[0] == row || slot[1] == row;
        }
        // Makes room for the positions [begin, end), forgetting those before `reading`, where
        // no walk of the stream will start again.
        void Open(const wchar_t* reading, const wchar_t* begin, const wchar_t* end);
        void Add(const wchar_t* at, Cell row) {
            Cell* slot = slots.data() + 2 * (at - from);
            if (slot[0] == row || slot[1] == row)
                return;
            slot[slot[0] == 0 ? 0 : 1] = row;
        }
        void Clear() {
            slots.clear();
            slots.shrink_to_fit();
            from = to = nullptr;
        }

    private:
        const wchar_t* from = nullptr;  // first position held
        const wchar_t* to = nullptr;    // one past the last position held
        std::vector<Cell> slots;        // two rows per position; 0 (the dead row) for none
    };

protected:
    static constexpr Cell kSelf = 1;  // the cell leads back to its own row
    static constexpr Cell kStop = 2;  // the walk dies here; in a final row, the other bits name the
                                      // row the start state goes to on the same character, or 0

    PureInterpretor* pure;    // the lexer's matcher, for characters without a column
    std::vector<Cell> cells;  // the rows, `stride` cells each
    std::vector<Cell> rowOf;  // the row of each matcher state
    uint8_t column[256];      // column of each character below 256
    nint stride;              // cells per row: the columns, then the four below
    nint tokenCell;           // position of the token inside a row
    nint stateCell;           // position of the matcher's state number inside a row
    nint lineCell;            // position of the line feed flag inside a row
    nint scanCell;            // position of the self-loop's exits inside a row (see SkipToExit)
    Cell startRow;            // the row of the start state
    Cell finalFrom;           // rows from this one on are final states; the dead row is row 0

    static nint Value(Cell cell) { return static_cast<nint>(static_cast<int32_t>(cell)); }

    // One step over a character without a column (plain, even on a self-loop).
    Cell WideStep(wchar_t c, const Cell* row) const {
        nint next = pure->Transit(c, Value(row[stateCell]));
        return next < 0 ? kStop : rowOf[next];
    }
    Cell Step(wchar_t c, const Cell* row) const {
        return static_cast<uint32_t>(c) < 256 ? row[column[c]] : WideStep(c, row);
    }
    // Step from the row at offset `state` of `base`. The character's column is added to the
    // table's address first, apart from the walk: the load of the next cell then waits only
    // for the last one, not for an addition after it.
    Cell StepFrom(wchar_t c, const char* base, Cell state) const {
        if (static_cast<uint32_t>(c) >= 256)
            return WideStep(c, reinterpret_cast<const Cell*>(base + state));
        const char* columnBase = base + column[c] * sizeof(Cell);
        return *reinterpret_cast<const Cell*>(columnBase + state);
    }

    // The exits of a row's self-loop for SkipToExit, or 0 when it has none or too many.
    Cell SelfLoopExits(const Cell* row, Cell self) const;

    // A self-loop that only few characters leave (a comment's body, a string's) is followed
    // four characters at a time. `exits` packs up to three characters from 1 to 255 that leave
    // it, one per byte from the second (the lowest byte only marks the row); NUL and every
    // character from 256 on (or negative) always count as exits too. Returns the first exit at or
    // after `read`, or the position where fewer than four characters are left before `limit`, from
    // where the caller steps on one at a time.
    static const wchar_t* SkipToExit(const wchar_t* read, Cell exits, const wchar_t* limit) {
        return simd::SkipToAnyOfThreeOrWide(read, static_cast<int>(exits >> 8 & 0xFF),
                                            static_cast<int>(exits >> 16 & 0xFF),
                                            static_cast<int>(exits >> 24 & 0xFF), limit);
    }

public:
    // `pure` must have built its related-final-state table; `stateTokens` is the lexer's
    // token number of each matcher state and `subsets` the ranges `pure` was built over.
    LexerTable(PureInterpretor* _pure, const collections::Array<nint>& stateTokens,
               const CharRange::List& subsets);
    ~LexerTable();

    // One segment of the token stream at `input` (not at the terminating NUL): the longest
    // match and its token, complete; or, when nothing matched but the walk consumed characters
    // from which a final state is reachable, all those characters as an incomplete token of
    // that final state; or else one unrecognised character, token -1. `resume` is the previous
    // segment's `resume` when this segment follows it, else 0: it spares the walk its first
    // step, which the previous walk already took when it died on that character.
    // `limit` is the end of the buffer that holds the text (its last character, at least the
    // terminating NUL): the walk reads ahead in blocks, never past it.
    //
    // Returns whether the walk went on past the token's end: only then does `walked` differ from
    // the end of the segment, and only then is it set.
    bool ReadSegment(const wchar_t* input, Cell resume, const wchar_t* limit,
                     Segment& segment) const {
        const char* base = reinterpret_cast<const char*>(cells.data());
        Cell state = resume ? resume : startRow;
        const Cell* row = reinterpret_cast<const Cell*>(base + state);
        const wchar_t* read = resume ? input + 1 : input;
        Cell last = state >= finalFrom ? state : 0;
        const wchar_t* end = read;
        Cell next = Step(*read, row);
        for (;;) {
            if (next & (kSelf | kStop)) {
                if (next & kStop)
                    break;
                // Every character with this same cell keeps the walk in this row.
                read++;
                if (row[scanCell])
                    read = SkipToExit(read, row[scanCell], limit);
                Cell cell;
                while ((cell = Step(*read, row)) == next)
                    read++;
                if (state >= finalFrom) {
                    last = state;
                    end = read;
                }
                next = cell;
                continue;
            }
            state = next;  // untagged here
            row = reinterpret_cast<const Cell*>(base + state);
            read++;
            if (state >= finalFrom) {
                last = state;
                end = read;
            }
            next = StepFrom(*read, base, state);
        }
        return Finish(input, read, row, last, end, next & ~(kSelf | kStop), segment);
    }

    // ReadSegment for a walk over positions the memo may hold, one character at a time: once it
    // has passed a final row, it stops at the first pair the memo knows to fail, and the segment
    // is the token of that final row. Gives the segment ReadSegment gives (its `resume` aside).
    bool ReadSegmentRemembering(const wchar_t* input, const Memo& memo, Segment& segment) const;

    // Adds to `memo` the pairs of the walk from `input` to `walked` at every position after
    // `tokenEnd`: the walk of a segment whose token ends at `tokenEnd`, which entered no final
    // row after it. `memo` must be open for those positions.
    void RememberFailures(const wchar_t* input, const wchar_t* tokenEnd, const wchar_t* walked,
                          Memo& memo) const;

private:
    const Cell* RowAt(Cell row) const {
        return reinterpret_cast<const Cell*>(reinterpret_cast<const char*>(cells.data()) + row);
    }

    // The segment of a walk from `input` that stopped at `read` in `row`, the last final row it
    // passed being `last` (0 for none) at `end`; `resume` as the cell it died on says. Returns
    // whether the walk went past the token, as ReadSegment does.
    bool Finish(const wchar_t* input, const wchar_t* read, const Cell* row, Cell last,
                const wchar_t* end, Cell resume, Segment& segment) const {
        segment.complete = true;
        if (last) {
            const Cell* lastRow = RowAt(last);
            segment.token = Value(lastRow[tokenCell]);
            segment.length = static_cast<nint>(end - input);
            segment.lineFeeds = lastRow[lineCell] != 0;
            // A resume row only stands in final rows, where the token ends at `read`.
            segment.resume = resume;
            segment.walked = read;
            return read > end;
        }
        segment.resume = 0;
        segment.token = read > input ? Value(row[tokenCell]) : -1;
        if (segment.token == -1) {
            segment.length = 1;
            segment.lineFeeds = true;
        } else {
            segment.length = static_cast<nint>(read - input);
            segment.complete = false;
            segment.lineFeeds = row[lineCell] != 0;
        }
        return false;
    }
};

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXLEXERTABLE_H
