// The lexer's reading table: building the rows from the lexer's matcher.
#include "nubo/Regex/internal/RegexLexerTable.h"

#include <algorithm>

namespace nubo {
namespace regex_internal {

using collections::Array;

namespace {

// One character of each class of `subsets` that the matcher can consume; a class of the
// terminating NUL alone has none. Every other value is a character, negative ones included.
std::vector<wchar_t> ClassCharacters(const CharRange::List& subsets) {
    std::vector<wchar_t> characters;
    for (nint i = 0; i < subsets.size(); i++) {
        const CharRange& range = subsets[i];
        if (range.begin > range.end || (range.begin == 0 && range.end == 0))
            continue;
        characters.push_back(range.begin == 0 ? 1 : range.begin);
    }
    return characters;
}

// Whether some walk from the start state reaches each state over a line feed.
std::vector<bool> ReachedOverLineFeed(PureInterpretor* pure, nint stateCount,
                                      const std::vector<wchar_t>& characters) {
    auto spread = [&](std::vector<bool>& marked, std::vector<nint>& pending) {
        while (!pending.empty()) {
            nint state = pending.back();
            pending.pop_back();
            for (wchar_t c : characters) {
                nint next = pure->Transit(c, state);
                if (next >= 0 && !marked[next]) {
                    marked[next] = true;
                    pending.push_back(next);
                }
            }
        }
    };
    std::vector<bool> reachable(static_cast<size_t>(stateCount), false);
    std::vector<nint> pending;
    const nint start = pure->GetStartState();
    if (start >= 0 && start < stateCount) {
        reachable[start] = true;
        pending.push_back(start);
    }
    spread(reachable, pending);

    std::vector<bool> overLineFeed(static_cast<size_t>(stateCount), false);
    for (nint s = 0; s < stateCount; s++) {
        nint next = reachable[s] ? pure->Transit(L'\n', s) : -1;
        if (next >= 0 && !overLineFeed[next]) {
            overLineFeed[next] = true;
            pending.push_back(next);
        }
    }
    spread(overLineFeed, pending);
    return overLineFeed;
}

}  // namespace

LexerTable::LexerTable(PureInterpretor* _pure, const Array<nint>& stateTokens,
                       const CharRange::List& subsets)
    : pure(_pure),
      stride(0),
      tokenCell(0),
      stateCell(0),
      lineCell(0),
      scanCell(0),
      startRow(0),
      finalFrom(0) {
    // Columns: one per class of the subsets that holds a character below 256 (the matcher
    // classes characters by the same list), in order of appearance; column 0 for the rest.
    std::fill(column, column + 256, 0);
    std::vector<wchar_t> representatives(1, 0);
    for (nint i = 0; i < subsets.size(); i++) {
        const nint begin = std::max<nint>(subsets[i].begin, 1);
        const nint end = std::min<nint>(subsets[i].end, 255);
        if (begin > end)
            continue;
        for (nint c = begin; c <= end; c++)
            column[c] = static_cast<uint8_t>(representatives.size());
        representatives.push_back(static_cast<wchar_t>(begin));
    }
    const nint columns = static_cast<nint>(representatives.size());
    stride = columns + 4;
    tokenCell = columns;
    stateCell = columns + 1;
    lineCell = columns + 2;
    scanCell = columns + 3;

    // Rows: a dead row that stands in for a missing start state (so that no live row sits at
    // offset 0), the states that are not final, then the final states.
    const nint stateCount = stateTokens.size();
    NUBO_ASSERT(static_cast<double>(stateCount + 1) * static_cast<double>(stride) * sizeof(Cell) <
                    4294967296.0,
                "the lexer's rows fit 32-bit offsets");
    std::vector<nint> rowIndex(static_cast<size_t>(stateCount), 0);
    const nint deadRow = 0;
    nint row = 1;
    for (nint s = 0; s < stateCount; s++) {
        if (!pure->IsFinalState(s))
            rowIndex[s] = row++;
    }
    const nint firstFinalRow = row;
    for (nint s = 0; s < stateCount; s++) {
        if (pure->IsFinalState(s))
            rowIndex[s] = row++;
    }

    cells.assign(static_cast<size_t>(row * stride), kStop);
    auto address = [&](nint r) { return static_cast<Cell>(r * stride * sizeof(Cell)); };
    rowOf.resize(static_cast<size_t>(stateCount));
    for (nint s = 0; s < stateCount; s++)
        rowOf[s] = address(rowIndex[s]);
    finalFrom = address(firstFinalRow);

    const Cell none = static_cast<Cell>(-1);
    cells[deadRow * stride + tokenCell] = none;
    cells[deadRow * stride + stateCell] = none;
    cells[deadRow * stride + lineCell] = 1;
    cells[deadRow * stride + scanCell] = 0;
    const std::vector<bool> overLineFeed =
        ReachedOverLineFeed(pure, stateCount, ClassCharacters(subsets));
    const nint start = pure->GetStartState();
    startRow = start >= 0 && start < stateCount ? rowOf[start] : address(deadRow);
    for (nint s = 0; s < stateCount; s++) {
        Cell* cell = cells.data() + rowIndex[s] * stride;
        const bool final = pure->IsFinalState(s);
        for (nint k = 1; k < columns; k++) {
            nint next = pure->Transit(representatives[k], s);
            if (next == s) {
                cell[k] = rowOf[next] | kSelf;
            } else if (next >= 0) {
                cell[k] = rowOf[next];
            } else if (final) {
                // A token ends here; the next one starts with this same character.
                nint restart = pure->Transit(representatives[k], start);
                cell[k] = restart < 0 ? kStop : rowOf[restart] | kStop;
            }
        }
        nint related = final ? s : pure->GetRelatedFinalState(s);
        nint token = related < 0 ? -1 : stateTokens[related];
        cell[tokenCell] = static_cast<Cell>(static_cast<int32_t>(token));
        cell[stateCell] = static_cast<Cell>(s);
        cell[lineCell] = overLineFeed[s] ? 1 : 0;
        cell[scanCell] = SelfLoopExits(cell, rowOf[s] | kSelf);
    }
}

LexerTable::Cell LexerTable::SelfLoopExits(const Cell* row, Cell self) const {
    Cell exits = 0;
    nint count = 0;
    bool loops = false;
    for (nint c = 1; c < 256; c++) {
        if (row[column[c]] == self) {
            loops = true;
        } else if (++count <= 3) {
            exits |= static_cast<Cell>(c) << (8 * count);
        }
    }
    return loops && count <= 3 ? exits | 1 : 0;
}

LexerTable::~LexerTable() {}

bool LexerTable::ReadSegmentRemembering(const wchar_t* input, const Memo& memo,
                                        Segment& segment) const {
    Cell state = startRow;
    const Cell* row = RowAt(state);
    const wchar_t* read = input;
    Cell last = 0;
    const wchar_t* end = read;
    Cell next;
    for (;;) {
        next = Step(*read, row);
        if (next & kStop)
            break;
        state = next & ~kSelf;
        row = RowAt(state);
        read++;
        if (state >= finalFrom) {
            last = state;
            end = read;
        } else if (last && memo.Holds(read, state)) {
            next = 0;  // no resume row: the walk did not die here
            break;
        }
    }
    return Finish(input, read, row, last, end, next & ~(kSelf | kStop), segment);
}

void LexerTable::RememberFailures(const wchar_t* input, const wchar_t* tokenEnd,
                                  const wchar_t* walked, Memo& memo) const {
    const Cell* row = RowAt(startRow);
    for (const wchar_t* read = input; read < walked;) {
        const Cell next = Step(*read, row);
        if (next & kStop)
            return;  // not the walk of the segment; nothing to learn from it
        const Cell state = next & ~kSelf;
        row = RowAt(state);
        read++;
        if (read > tokenEnd)
            memo.Add(read, state);
    }
}

void LexerTable::Memo::Open(const wchar_t* reading, const wchar_t* begin, const wchar_t* end) {
    if (slots.empty() || to <= reading || begin < from) {
        slots.assign(2 * static_cast<size_t>(end - begin), 0);
        from = begin;
        to = end;
        return;
    }
    // Positions before `reading` are dead; they go once they are half the window, so that the
    // window moves along the text at a cost linear in it.
    if (reading > from && 2 * (reading - from) >= to - from) {
        slots.erase(slots.begin(), slots.begin() + 2 * (reading - from));
        from = reading;
    }
    if (end > to) {
        slots.resize(2 * static_cast<size_t>(end - from), 0);
        to = end;
    }
}

}  // namespace regex_internal
}  // namespace nubo
