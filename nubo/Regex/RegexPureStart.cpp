// The table-driven matcher's start filter: the characters with which a match can begin, read
// off the start state's row, and the literal text every match begins with, when there is one.
#include <memory>
#include <string>
#include <utility>

#include "nubo/Regex/RegexPure.h"
#include "nubo/Regex/internal/RegexStartFilter.h"

namespace nubo {
namespace regex_internal {

namespace {

// Long enough for any literal word; the search costs nothing more for a longer prefix, but the
// walk that finds it would follow a forced cycle that has no final state for ever.
const size_t kMaxPrefix = 64;

}  // namespace

// A match begins at a position only when its first character has a transition from the start
// state: MatchHead never succeeds with length 0 there (the start state is not final; where it
// is, nothing is filtered). When the start state and each state after it have a single live
// class of a single character, up to the first final state, every match begins with those
// characters.
void PureInterpretor::BuildStartFilter(CharRange::List& subsets) {
    filterStart = false;
    if (startState < 0 || startState >= stateCount || finalState[startState] ||
        transition[startState][charSetCount - 1] != -1) {
        return;
    }
    std::unique_ptr<StartFilter> filter(new StartFilter());
    const nint* row = transition[startState];
    for (nint k = 0; k + 1 < charSetCount; k++) {
        if (row[k] != -1)
            filter->Add(subsets[k].begin, subsets[k].end);
    }

    // Gathered in place and made a string once: most prefixes are too long for a string's own
    // room and would reallocate as they grow.
    wchar_t prefix[kMaxPrefix];
    size_t prefixLength = 0;
    for (nint state = startState; prefixLength < kMaxPrefix && !finalState[state];) {
        nint only = -1;
        nint live = 0;
        for (nint k = 0; k + 1 < charSetCount; k++) {
            if (transition[state][k] != -1) {
                only = k;
                live++;
            }
        }
        if (live != 1 || subsets[only].begin != subsets[only].end || subsets[only].begin <= 0)
            break;
        prefix[prefixLength++] = subsets[only].begin;
        state = transition[state][only];
    }
    if (prefixLength > 0)
        filter->SetPrefix(std::wstring(prefix, prefixLength));
    filter->Finish();
    startFilter = std::move(filter);
    filterStart = true;
}

}  // namespace regex_internal
}  // namespace nubo
