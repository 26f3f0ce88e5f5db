// The backtracking matcher: which states need backtracking points, and the depth-first search
// over the DFA's labelled transitions.
//
// Beyond the three stacks of the snapshot, a search keeps an undo trail of what a path changes
// outside them: the position of each DFA state's last visit on the path (for the cycle test
// that makes every search end) and the lengths written into capture records when a capture
// closes (so that backtracking to a point where the capture was open reopens it). Each
// backtracking point remembers the trail's size when it was saved; restoring the point undoes
// the trail down to that size.
#include "nubo/Regex/RegexRich.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace nubo {
namespace regex_internal {

using collections::List;

namespace {

// Whether the `length` characters at `captured` equal the text at `reading`, compared as wide
// strings of at most `length` characters (as wcsncmp does: the comparison also stops at a NUL
// in both, so it fails where the text ends first). Inline, because most are a character or two.
bool SameText(const wchar_t* captured, const wchar_t* reading, nint length) {
    for (nint k = 0; k < length; k++) {
        if (captured[k] != reading[k])
            return false;
        if (captured[k] == 0)
            return true;
    }
    return true;
}

// Whether taking a transition of this type only moves the search: no stack, capture or
// backtracking point changes beyond the one Take saves.
bool LeavesStacksAlone(Transition::Type type) {
    switch (type) {
        case Transition::Chars:
        case Transition::BeginString:
        case Transition::EndString:
        case Transition::Nop:
        case Transition::Match:
            return true;
        default:
            return false;
    }
}

// A stack of plain values that keeps its first N in place and moves to the heap only beyond
// them, so that the many short searches of a scan allocate nothing for it.
template <typename T, size_t N>
class Scratch {
public:
    Scratch() : items(local) {}
    Scratch(size_t count, const T& value) : Scratch() {
        for (size_t i = 0; i < count; i++)
            push_back(value);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    size_t size() const { return count; }
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }
    T& back() { return items[count - 1]; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }
    void clear() { count = 0; }
    void pop_back() { count--; }
    void push_back(const T& value) {
        if (count == capacity)
            Grow();
        items[count++] = value;
    }

private:
    T local[N];
    std::unique_ptr<T[]> heap;
    T* items;
    size_t count = 0;
    size_t capacity = N;

    void Grow() {
        std::unique_ptr<T[]> larger(new T[capacity * 2]);
        std::copy(items, items + count, larger.get());
        heap = std::move(larger);
        items = heap.get();
        capacity *= 2;
    }
};

// Before a push at `count`: when the push appends to a full list, doubles the list's room in one
// step. A List grows by a quarter at a time, and the stacks of a long loop would otherwise
// reallocate at almost every tenth push.
template <typename T>
void Room(List<T>& list, nint count) {
    const nint capacity = list.capacity();
    if (count != list.size() || list.size() != capacity)
        return;
    const nint most = std::numeric_limits<nint>::max();
    list.reserve(capacity < 8 ? 8 : capacity <= most / 2 ? capacity * 2 : most);
}

// One change of a path that backtracking undoes.
struct TrailEntry {
    bool visit;                    // a state visit (true) or a capture length (false)
    nint index;                    // the state index, or the capture record index
    const wchar_t* previousVisit;  // the state's previous last-visit position
    nint previousLength;           // the record's previous length
};

// The working memory of the searches of one MatchHead or one Match scan. Between two searches
// every state's last visit is reset to none, so one scan reuses the lists across positions.
using Edge = RichStepTable::Edge;
using StateInfo = RichStepTable::StateInfo;

class Search {
public:
    Search(RichInterpretor::UserData* datas, const RichStepTable& table, bool shortcuts,
           nint stateCount, const wchar_t* start, RichResult& result)
        : datas(datas),
          table(table),
          shortcuts(shortcuts),
          stateCount(stateCount),
          start(start),
          captures(result.captures),
          result(result),
          lastVisit(static_cast<size_t>(stateCount), nullptr) {}

    bool Run(State* startState, const wchar_t* input);

private:
    RichInterpretor::UserData* datas;
    const RichStepTable& table;
    const bool shortcuts;  // whether to use the table, DeadEnd and HasAlternative
    nint stateCount;
    const wchar_t* start;  // beginning of the whole text
    List<CaptureRecord>& captures;
    RichResult& result;

    List<StateSaver> stateSavers;          // backtracking points
    List<ExtensionSaver> extensionSavers;  // open captures and look-aheads
    List<nint> trailMarks;                 // trail size when each point was saved
    Scratch<TrailEntry, 32> trail;
    Scratch<const wchar_t*, 32> lastVisit;  // per state: position of its last visit on the path

    StateSaver current;  // the running snapshot

    nint IndexOf(State* state) const;
    bool NeedKeepState(nint state) const { return datas[state].NeedKeepState; }
    // The class table row of a state, null when the step searches the state as a list.
    const int32_t* Row(const StateInfo& info) const { return shortcuts ? info.chars : nullptr; }
    bool Revisits(nint state, const wchar_t* reading) const { return lastVisit[state] == reading; }
    void Visit(nint state, const wchar_t* reading);
    void SavePoint(const StateSaver& point, size_t mark);
    void UndoTrail(size_t mark);
    void ForgetVisits();
    nint FindPoint(StateSaver::StateStoreType type) const;
    nint BackReference(Transition* transition, const wchar_t* reading) const;
    bool DeadEnd(const StateInfo& info, const wchar_t* reading) const;
    bool OtherPasses(const Edge& edge, const wchar_t* reading) const;
    // The Chars transition of a class table row that holds the character c, or -1.
    nint CharsAt(const int32_t* row, wchar_t c) const {
        return c == 0 ? -1 : row[table.ClassOf(c)];
    }

    bool HasAlternative(const StateSaver& old, const StateInfo& info, nint index) const;
    enum class Trial { Fails, Passes, Restarts };
    Trial TryOther(Transition* transition, const wchar_t*& next, nint& lookAheadPoint);
    Trial TryEnd(const wchar_t*& next, nint& lookAheadPoint);
    bool TryTransitions();
    bool LazyLoop(nint state, const StateInfo& info);
    void Take(const Edge& edge, nint index, nint state, const StateInfo& info, nint target,
              const wchar_t* next, nint lookAheadPoint, StateSaver& old);
    bool Backtrack();
};

nint Search::IndexOf(State* state) const {
    const uintptr_t data = reinterpret_cast<uintptr_t>(state->userData);
    const uintptr_t first = reinterpret_cast<uintptr_t>(datas);
    const uintptr_t last = reinterpret_cast<uintptr_t>(datas + stateCount);
    NUBO_ASSERT(data >= first && data < last, "the DFA state belongs to this RichInterpretor");
    return static_cast<nint>((data - first) / sizeof(RichInterpretor::UserData));
}

// A state that comes round again with nothing saved in between, as in a loop over one state,
// needs no entry of its own: the last entry already restores what the state had before it, and
// every live point is older than that entry, so no restore can ask for the value in between.
inline void Search::Visit(nint index, const wchar_t* reading) {
    const size_t size = trail.size();
    const bool covered = shortcuts && size > 0 && trail[size - 1].visit &&
                         trail[size - 1].index == index &&
                         (current.stateSaverCount == 0 ||
                          static_cast<size_t>(trailMarks[current.stateSaverCount - 1]) < size);
    if (!covered)
        trail.push_back(TrailEntry{true, index, lastVisit[index], 0});
    lastVisit[index] = reading;
}

void Search::SavePoint(const StateSaver& point, size_t mark) {
    nint marks = current.stateSaverCount;  // trailMarks runs parallel to stateSavers
    Room(stateSavers, current.stateSaverCount);
    Room(trailMarks, marks);
    PushNonSaver(stateSavers, current.stateSaverCount, point);
    PushNonSaver(trailMarks, marks, static_cast<nint>(mark));
}

void Search::UndoTrail(size_t mark) {
    while (trail.size() > mark) {
        const TrailEntry& entry = trail.back();
        if (entry.visit) {
            lastVisit[entry.index] = entry.previousVisit;
        } else {
            captures[entry.index].length = entry.previousLength;
        }
        trail.pop_back();
    }
}

void Search::ForgetVisits() {
    for (const TrailEntry& entry : trail) {
        if (entry.visit)
            lastVisit[entry.index] = nullptr;
    }
    trail.clear();
}

// The newest live backtracking point saved at a transition of the given look-ahead kind.
nint Search::FindPoint(StateSaver::StateStoreType type) const {
    for (nint k = current.stateSaverCount - 1; k >= 0; k--) {
        if (stateSavers[k].storeType == type)
            return k;
    }
    return -1;
}

// The number of characters a back-reference consumes at the current position, or -1 when it
// cannot be taken. An index of -1 accepts the first closed capture of the number whose text
// matches; an index k refers only to the k-th record of that number, open ones counted.
inline nint Search::BackReference(Transition* transition, const wchar_t* reading) const {
    nint occurrence = 0;
    for (nint k = 0; k < current.captureCount; k++) {
        const CaptureRecord& record = captures[k];
        if (record.capture != transition->capture)
            continue;
        const bool wanted = transition->index == -1 || transition->index == occurrence;
        if (record.length >= 0 && wanted && SameText(start + record.start, reading, record.length))
            return record.length;
        if (transition->index != -1 && transition->index == occurrence)
            return -1;
        occurrence++;
    }
    return -1;
}

// Tries a transition that is not Chars at the current position. On Passes, `next` is where
// the search goes on and `lookAheadPoint` the point of the positive look-ahead an End closes.
// On Restarts a negative look-ahead's body has matched: the running snapshot is back at the
// point saved at its Negative transition, to go on with the transitions after it.
Search::Trial Search::TryOther(Transition* transition, const wchar_t*& next, nint& lookAheadPoint) {
    // A chain of tests rather than a switch: each branch is taken by the same transitions every
    // time, which predicts better than one jump through a table.
    const Transition::Type type = transition->type;
    if (type == Transition::Nop || type == Transition::Capture || type == Transition::Positive ||
        type == Transition::Negative) {
        return Trial::Passes;
    }
    if (type == Transition::Match) {
        const nint length = BackReference(transition, current.reading);
        if (length < 0)
            return Trial::Fails;
        next += length;
        return Trial::Passes;
    }
    if (type == Transition::End)
        return TryEnd(next, lookAheadPoint);
    if (type == Transition::BeginString)
        return current.reading == start ? Trial::Passes : Trial::Fails;
    if (type == Transition::EndString)
        return *current.reading == 0 ? Trial::Passes : Trial::Fails;
    return Trial::Fails;  // Epsilon and NegativeFail are never taken here
}

// TryOther for End: what closing the innermost open extension does.
Search::Trial Search::TryEnd(const wchar_t*& next, nint& lookAheadPoint) {
    if (current.extensionSaverAvailable == -1)
        return Trial::Fails;
    const Transition::Type opener =
        extensionSavers[current.extensionSaverAvailable].transition->type;
    if (opener == Transition::Positive) {
        // The body matched: go on from where the look-ahead began.
        lookAheadPoint = FindPoint(StateSaver::Positive);
        if (lookAheadPoint == -1)
            return Trial::Fails;
        next = stateSavers[lookAheadPoint].reading;
        return Trial::Passes;
    }
    if (opener == Transition::Negative) {
        // The body matched, so the look-ahead fails.
        const nint point = FindPoint(StateSaver::Negative);
        if (point == -1)
            return Trial::Fails;
        UndoTrail(static_cast<size_t>(trailMarks[point]));
        current = stateSavers[point];
        current.storeType = StateSaver::Other;
        return Trial::Restarts;
    }
    return opener == Transition::Capture ? Trial::Passes : Trial::Fails;
}

// Tries the transitions of the current state from minTransition on and takes the first that
// passes. Returns false when none does.
bool Search::TryTransitions() {
    nint s = IndexOf(current.currentState);
    const StateInfo* info = &table.Info(s);
    if (shortcuts && info->lazyLoop && current.minTransition == 0 &&
        current.storeType == StateSaver::Other && !LazyLoop(s, *info)) {
        return false;
    }
    StateSaver old = current;  // the point to come back to if the state has alternatives
    // In a tabled state only the Chars transition that holds the character can pass: the
    // transitions tried are that one and those that are not Chars, in list order.
    const int32_t* row = Row(*info);
    nint chars = row ? CharsAt(row, *current.reading) : -1;
    for (nint i = current.minTransition; i < info->count; i++) {
        if (row) {
            const nint other = info->nextOther[i];
            i = chars >= i && chars < other ? chars : other;
            if (i == info->count)
                break;
        }
        const Edge& edge = info->edges[i];
        const wchar_t* next = current.reading;
        nint lookAheadPoint = -1;
        // Chars, the most common case, is tested apart, by a branch that predicts well.
        if (edge.type == Transition::Chars) {
            // The terminating NUL lies in no range, whatever the range says.
            const wchar_t c = *current.reading;
            if (c == 0 || c < edge.begin || c > edge.end)
                continue;
            next++;
        } else {
            const Trial trial = TryOther(edge.transition, next, lookAheadPoint);
            if (trial == Trial::Fails)
                continue;
            if (trial == Trial::Restarts) {
                old = current;
                s = IndexOf(current.currentState);
                info = &table.Info(s);
                row = Row(*info);
                chars = row ? CharsAt(row, *current.reading) : -1;
                i = current.minTransition - 1;
                continue;
            }
        }
        const nint target = edge.target >= 0 ? edge.target : IndexOf(edge.targetState);
        if (Revisits(target, next))
            continue;
        if (shortcuts && LeavesStacksAlone(edge.type) && DeadEnd(table.Info(target), next)) {
            // Taking the transition would fail at once and come back here to try the next
            // one, by the point Take saves; without such a point, to the newest older one.
            // HasAlternative, with the Chars transition of a tabled state known already.
            const bool alternative =
                row ? old.storeType != StateSaver::Other || i < info->lastOther || chars > i
                    : HasAlternative(old, *info, i);
            if (NeedKeepState(s) && alternative)
                continue;
            return false;
        }
        Take(edge, i, s, *info, target, next, lookAheadPoint, old);
        return true;
    }
    return false;
}

// The steps of a lazy loop over one state S, as TryTransitions takes them, while the way out
// fails at once: the Nop out is passed over (its target was visited here already, or is a dead
// end), and the one Chars transition that holds the character goes round to S again. Such a
// step saves no point (no transition after the Chars can pass), needs no dead-end test of S (its
// Nop always passes), and cannot revisit S (S was last visited one character back). Returns
// false where TryTransitions would find no transition; true, in S at the first position where
// the way out may pass, for TryTransitions to go on from there.
bool Search::LazyLoop(nint s, const StateInfo& info) {
    const Edge& exit = info.edges[0];
    const int32_t* row = info.chars;
    for (;;) {
        if (!Revisits(exit.target, current.reading) &&
            !DeadEnd(table.Info(exit.target), current.reading)) {
            return true;
        }
        const nint chars = CharsAt(row, *current.reading);
        const wchar_t* next = current.reading + 1;
        if (chars < 0 || Revisits(s, next))
            return false;
        current.reading = next;
        Visit(s, next);
    }
}

// Whether a transition after `index` of the state of `old` may still be taken from `old`. A
// point from which none can would only be restored to fail at once, so it is not saved: the
// search goes on exactly as if it were. Points taken at a look-ahead are always saved, since
// the look-ahead's end and the way out of a negative look-ahead look for them. A Chars
// transition is passable only when the character lies in its range; Epsilon and NegativeFail
// are never taken here.
inline bool Search::HasAlternative(const StateSaver& old, const StateInfo& info, nint index) const {
    if (old.storeType != StateSaver::Other || index < info.lastOther)
        return true;
    // Past the last other transition only Chars remain, and when their ranges are disjoint none
    // holds the character a Chars transition has just consumed.
    if (info.edges[index].type == Transition::Chars && info.disjointChars)
        return false;
    const wchar_t c = *old.reading;
    if (const int32_t* row = Row(info))
        return CharsAt(row, c) > index;
    for (nint i = index + 1; i < info.count; i++) {
        const Edge& edge = info.edges[i];
        if (edge.type == Transition::Chars) {
            if (c != 0 && c >= edge.begin && c <= edge.end)
                return true;
        } else if (edge.type != Transition::Epsilon && edge.type != Transition::NegativeFail) {
            return true;
        }
    }
    return false;
}

// Whether a search in `state` at `reading` cannot take any transition and is not done: every
// transition certainly fails there. Transitions that cannot be judged without being taken
// count as passable.
inline bool Search::DeadEnd(const StateInfo& info, const wchar_t* reading) const {
    if (info.neverStuck)
        return false;
    if (const int32_t* row = Row(info)) {
        if (info.hasChars && CharsAt(row, *reading) != -1)
            return false;
        for (nint i = info.nextOther[0]; i < info.count; i = info.nextOther[i + 1]) {
            if (OtherPasses(info.edges[i], reading))
                return false;
        }
        return true;
    }
    const wchar_t c = *reading;
    for (nint i = 0; i < info.count; i++) {
        const Edge& edge = info.edges[i];
        if (edge.type == Transition::Chars) {
            if (c != 0 && c >= edge.begin && c <= edge.end)
                return false;
        } else if (OtherPasses(edge, reading)) {
            return false;
        }
    }
    return true;
}

// For DeadEnd: whether a transition that is not Chars may pass at `reading`.
inline bool Search::OtherPasses(const Edge& edge, const wchar_t* reading) const {
    if (edge.type == Transition::Match)
        return BackReference(edge.transition, reading) >= 0;
    if (edge.type == Transition::BeginString)
        return reading == start;
    if (edge.type == Transition::EndString)
        return *reading == 0;
    return edge.type != Transition::Epsilon && edge.type != Transition::NegativeFail;
}

// Applies what a passable transition does to the stacks, saves the backtracking point when the
// state has alternatives, and moves to the target.
void Search::Take(const Edge& edge, nint index, nint s, const StateInfo& info, nint target,
                  const wchar_t* next, nint lookAheadPoint, StateSaver& old) {
    Transition* transition = edge.transition;
    const size_t mark = trail.size();
    bool keep = NeedKeepState(s);
    const nint offset = static_cast<nint>(current.reading - start);
    switch (edge.type) {
        case Transition::Capture: {
            ExtensionSaver opened{};
            opened.captureListIndex = current.captureCount;
            opened.transition = transition;
            opened.reading = current.reading;
            Room(extensionSavers, current.extensionSaverCount);
            Push(extensionSavers, current.extensionSaverAvailable, current.extensionSaverCount,
                 opened);
            Room(captures, current.captureCount);
            PushNonSaver(captures, current.captureCount,
                         CaptureRecord{transition->capture, offset, -1});
            break;
        }
        case Transition::Positive:
        case Transition::Negative: {
            ExtensionSaver opened{};
            opened.captureListIndex = -1;
            opened.transition = transition;
            opened.reading = current.reading;
            Room(extensionSavers, current.extensionSaverCount);
            Push(extensionSavers, current.extensionSaverAvailable, current.extensionSaverCount,
                 opened);
            old.storeType = transition->type == Transition::Positive ? StateSaver::Positive
                                                                     : StateSaver::Negative;
            break;
        }
        case Transition::End: {
            const ExtensionSaver closed =
                Pop(extensionSavers, current.extensionSaverAvailable, current.extensionSaverCount);
            if (closed.transition->type == Transition::Capture) {
                CaptureRecord& record = captures[closed.captureListIndex];
                trail.push_back(TrailEntry{false, closed.captureListIndex, nullptr, record.length});
                record.length = offset - record.start;
            } else {
                // A positive look-ahead is atomic: the points inside it go, and no point is
                // kept for the body's other ways out. Its own point stays, as a plain point,
                // so the transitions after the Positive are still tried if what follows fails.
                current.stateSaverCount = lookAheadPoint + 1;
                stateSavers[lookAheadPoint].storeType = StateSaver::Other;
                keep = false;
            }
            break;
        }
        default:
            break;
    }
    if (keep && (!shortcuts || HasAlternative(old, info, index))) {
        old.minTransition = index + 1;
        SavePoint(old, mark);
    }
    current.reading = next;
    current.currentState = edge.targetState;
    current.minTransition = 0;
    Visit(target, next);
}

// Restores the newest backtracking point. Returns false when there is none.
bool Search::Backtrack() {
    if (current.stateSaverCount == 0)
        return false;
    const nint point = current.stateSaverCount - 1;
    UndoTrail(static_cast<size_t>(trailMarks[point]));
    current = PopNonSaver(stateSavers, current.stateSaverCount);
    current.storeType = StateSaver::Other;

    State* state = current.currentState;
    const nint taken = current.minTransition - 1;
    const nint count = state->transitions.size();
    if (taken < 0 || taken >= count || state->transitions[taken]->type != Transition::Negative) {
        return true;
    }
    // The body of the negative look-ahead failed in every way, so the look-ahead succeeds: go
    // on through the NegativeFail transition at the same position. The transitions after it
    // stay available as a plain point. A state can hold several look-aheads, each Negative
    // directly followed by its own NegativeFail, so the first one after the Negative is taken
    // (the first of the state when none follows it).
    nint fail = -1;
    for (nint k = 0; k < count && fail == -1; k++) {
        const nint i = (taken + 1 + k) % count;
        if (state->transitions[i]->type == Transition::NegativeFail)
            fail = i;
    }
    const nint resume = std::max(fail + 1, current.minTransition);
    current.minTransition = resume;
    if (fail == -1 || Revisits(IndexOf(state->transitions[fail]->target), current.reading))
        return true;
    if (resume < count)
        SavePoint(current, trail.size());
    current.currentState = state->transitions[fail]->target;
    current.minTransition = 0;
    Visit(IndexOf(current.currentState), current.reading);
    return true;
}

bool Search::Run(State* startState, const wchar_t* input) {
    if (!startState) {
        captures.clear();
        return false;
    }
    current.reading = input;
    current.currentState = startState;
    current.minTransition = 0;
    current.captureCount = 0;
    current.stateSaverCount = 0;
    current.extensionSaverAvailable = -1;
    current.extensionSaverCount = 0;
    current.storeType = StateSaver::Other;
    Visit(IndexOf(startState), input);

    bool matched = true;
    while (!current.currentState->finalstate) {
        if (!TryTransitions() && !Backtrack()) {
            matched = false;
            break;
        }
    }
    ForgetVisits();
    if (!matched) {
        captures.clear();
        return false;
    }
    result.start = static_cast<nint>(input - start);
    result.length = static_cast<nint>(current.reading - start) - result.start;
    while (captures.size() > current.captureCount)
        captures.removeat(captures.size() - 1);
    return true;
}

}  // namespace

RichInterpretor::RichInterpretor(Automaton::Ref _dfa) : RichInterpretor(_dfa, nullptr) {}

RichInterpretor::RichInterpretor(Automaton::Ref _dfa, const CompactAutomaton& compact)
    : RichInterpretor(_dfa, &compact) {}

RichInterpretor::RichInterpretor(Automaton::Ref _dfa, const CompactAutomaton* compact)
    : dfa(_dfa),
      datas(nullptr),
      shortcuts(true),
      filterStart(false),
      fewStarts{},
      fewStartCount(0),
      wideStarts(false) {
    const nint stateCount = dfa->states.size();
    datas = new UserData[stateCount > 0 ? stateCount : 1];
    try {
        Prepare(compact);
    } catch (...) {
        ReleaseDatas();  // the destructor does not run for a constructor that throws
        throw;
    }
    BuildStartFilter();
}

// The per-state records and the step table.
void RichInterpretor::Prepare(const CompactAutomaton* compact) {
    const nint stateCount = dfa->states.size();
    for (nint s = 0; s < stateCount; s++) {
        State* state = dfa->states[s].Obj();
        nint chars = 0;
        nint others = 0;
        bool lookAhead = false;
        for (nint t = 0; t < state->transitions.size(); t++) {
            const Transition::Type type = state->transitions[t]->type;
            if (type == Transition::Chars) {
                chars++;
            } else {
                others++;
            }
            if (type == Transition::Positive || type == Transition::Negative)
                lookAhead = true;
        }
        datas[s].NeedKeepState = lookAhead || others > 1 || (chars > 0 && others > 0);
        state->userData = &datas[s];
    }
    table.Build(*dfa.Obj(), compact);
}

RichInterpretor::~RichInterpretor() {
    ReleaseDatas();
}

void RichInterpretor::ReleaseDatas() {
    // Leave no pointer into the released records behind in a DFA that others may still hold.
    for (nint s = 0; s < dfa->states.size(); s++) {
        State* state = dfa->states[s].Obj();
        if (state->userData == &datas[s])
            state->userData = nullptr;
    }
    delete[] datas;
}

bool RichInterpretor::MatchHead(const wchar_t* input, const wchar_t* start, RichResult& result) {
    Search search(datas, table, shortcuts, dfa->states.size(), start, result);
    return search.Run(dfa->startState, input);
}

// Only the positions the start filter lets through are tried; a failed scan leaves the captures
// empty, as a failed search at any position does.
bool RichInterpretor::Match(const wchar_t* input, const wchar_t* start, RichResult& result) {
    const wchar_t* clear = input;
    const wchar_t* read = SkipToStart(input, clear);
    if (*read != 0) {
        Search search(datas, table, shortcuts, dfa->states.size(), start, result);
        do {
            if (search.Run(dfa->startState, read))
                return true;
            read = SkipToStart(read + 1, clear);
        } while (*read != 0);
    }
    if (*input != 0)
        result.captures.clear();
    return false;
}

RichSearch::RichSearch(const RichLimits& _limits) : limits(_limits) {}

RichSearch::~RichSearch() {}

bool RichInterpretor::MatchHead(const wchar_t* input, const wchar_t* start, RichResult& result,
                                RichSearch& search) {
    search.outcome = RichSearch::Finished;
    return MatchHead(input, start, result);
}

bool RichInterpretor::Match(const wchar_t* input, const wchar_t* start, RichResult& result,
                            RichSearch& search) {
    search.outcome = RichSearch::Finished;
    return Match(input, start, result);
}

const List<std::wstring>& RichInterpretor::CaptureNames() {
    return dfa->captureNames;
}

}  // namespace regex_internal
}  // namespace nubo
