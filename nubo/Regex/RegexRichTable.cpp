// The backtracking matcher's step table: the character classes of a DFA, and per state the Chars
// transition of each class and the next transition that is not Chars.
#include "nubo/Regex/RegexRichTable.h"

#include <algorithm>
#include <climits>
#include <cwchar>

namespace nubo {
namespace regex_internal {

void RichStepTable::Clear() {
    classBegins.clear();
    classCount = 0;
    direct.clear();
    tabled.clear();
    chars.clear();
    firstSlot.clear();
    nextOther.clear();
}

nint RichStepTable::FarClassOf(wchar_t c) const {
    // classBegins[0] is WCHAR_MIN, so some class begins at or before every character.
    auto after = std::upper_bound(classBegins.begin(), classBegins.end(), c);
    return static_cast<nint>(after - classBegins.begin()) - 1;
}

void RichStepTable::Build(const Automaton& dfa) {
    Clear();
    const size_t stateCount = static_cast<size_t>(dfa.states.size());
    // Every range begins a class and ends one; the classes cover all characters.
    classBegins.push_back(WCHAR_MIN);
    for (size_t s = 0; s < stateCount; s++) {
        const State* state = dfa.states[static_cast<nint>(s)].Obj();
        if (state->transitions.size() >= INT32_MAX)
            return Clear();
        for (nint t = 0; t < state->transitions.size(); t++) {
            const Transition* transition = state->transitions[t];
            if (transition->type != Transition::Chars)
                continue;
            classBegins.push_back(transition->range.begin);
            if (transition->range.end < WCHAR_MAX)
                classBegins.push_back(static_cast<wchar_t>(transition->range.end + 1));
        }
    }
    std::sort(classBegins.begin(), classBegins.end());
    classBegins.erase(std::unique(classBegins.begin(), classBegins.end()), classBegins.end());
    classCount = classBegins.size();
    if (stateCount == 0 || classCount > kMaxEntries / stateCount)
        return Clear();

    direct.resize(kDirect);
    for (nuint c = 0; c < kDirect; c++)
        direct[c] = static_cast<int32_t>(FarClassOf(static_cast<wchar_t>(c)));

    tabled.assign(stateCount, 1);
    chars.assign(stateCount * classCount, -1);
    firstSlot.resize(stateCount);
    for (size_t s = 0; s < stateCount; s++) {
        const State* state = dfa.states[static_cast<nint>(s)].Obj();
        const nint count = state->transitions.size();
        firstSlot[s] = static_cast<nint>(nextOther.size());
        nextOther.resize(nextOther.size() + static_cast<size_t>(count) + 1);
        int32_t next = static_cast<int32_t>(count);
        for (nint t = count; t >= 0; t--) {
            if (t < count && state->transitions[t]->type != Transition::Chars)
                next = static_cast<int32_t>(t);
            nextOther[static_cast<size_t>(firstSlot[s] + t)] = next;
        }
        int32_t* row = chars.data() + s * classCount;
        for (nint t = 0; t < count && tabled[s]; t++) {
            const Transition* transition = state->transitions[t];
            if (transition->type != Transition::Chars ||
                transition->range.begin > transition->range.end)
                continue;
            const nint first = FarClassOf(transition->range.begin);
            const nint last = FarClassOf(transition->range.end);
            for (nint k = first; k <= last; k++) {
                if (row[k] != -1) {
                    tabled[s] = 0;  // two ranges overlap: the state is searched as a list
                    break;
                }
                row[k] = static_cast<int32_t>(t);
            }
        }
    }
}

}  // namespace regex_internal
}  // namespace nubo
