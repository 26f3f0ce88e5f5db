// From an epsilon-NFA to an NFA (epsilon removal) and from an NFA to a DFA (subset construction).
//
// Epsilon removal gives the NFA one state for the start and one for every target of a
// non-epsilon transition; each new state copies the non-epsilon transitions of its epsilon
// closure in the closure's depth-first pre-order. That order is the order in which the
// backtracking matcher later tries the alternatives, so the closure walk must visit the edges of
// each state in list order, exactly as a recursive walk would; it keeps its path on an explicit
// stack because a chain of 20,000 alternatives is an epsilon path 20,000 steps deep.
//
// The subset construction makes a DFA state for every set of NFA states reachable from the
// start. Sets are sorted by each NFA state's position in the NFA (never by address), classes of
// equal transitions are numbered in order of first occurrence, and an existing DFA state is found
// through a hash of its sorted set, so the cost grows with the size of the automata.
//
// Both run on the compact form of RegexCompactAutomaton.h, with flat tables that one conversion
// reuses from state to state; the functions on the model read their source into that form and
// build the model of the result from it.
//
// Both conversions count their work and throw ExpressionTooComplexMessage once it passes the
// compile limits of RegexAutomaton.h: a small NFA can have closures or a subset construction far
// larger than itself.
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/internal/RegexCompactAutomaton.h"
#include "nubo/Regex/internal/RegexScratch.h"

namespace nubo {
namespace regex_internal {

using collections::Dictionary;
using collections::Group;
using collections::List;

namespace {

// A state number read from a transition or a start state; -1 stands for a state of another
// automaton.
nint Known(nint state) {
    NUBO_ASSERT(state != -1, "state belongs to the automaton");
    return state;
}

// Depth-first, pre-order walk of an epsilon closure of the model, without native recursion, for
// CollectEpsilon. `firstVisit(s)` records s as visited and says whether it was new; `collect(t)`
// receives each non-epsilon transition in walk order; `enter(s)` is called for each newly visited
// target of an empty move.
class ClosureWalker {
public:
    template <typename FirstVisit, typename Collect, typename Enter>
    void Walk(State* sourceState, EpsilonChecker epsilonChecker, FirstVisit&& firstVisit,
              Collect&& collect, Enter&& enter) {
        if (!firstVisit(sourceState))
            return;
        path.clear();
        path.emplace_back(sourceState, 0);
        while (!path.empty()) {
            State* state = path.back().first;
            nint next = path.back().second;
            if (next >= state->transitions.size()) {
                path.pop_back();
                continue;
            }
            path.back().second = next + 1;
            Transition* transition = state->transitions[next];
            if (!epsilonChecker(transition)) {
                collect(transition);
            } else if (firstVisit(transition->target)) {
                enter(transition->target);
                path.emplace_back(transition->target, 0);
            }
        }
    }

private:
    std::vector<std::pair<State*, nint>> path;  // the states being walked, with their next edge
};

// The same walk over the compact form. `collect(e)` receives edge numbers; `enter(s)` notes the
// finality of a newly visited target and returns the state whose edges are walked next (s
// itself, a state further on that stands for s, or -1 for none).
class CompactClosureWalker {
public:
    CompactClosureWalker(const CompactAutomaton& _automaton, const std::vector<char>& _epsilon,
                         std::pmr::memory_resource* scratch)
        : automaton(_automaton), epsilon(_epsilon), path(scratch) {}

    template <typename FirstVisit, typename Collect, typename Enter>
    void Walk(nint sourceState, FirstVisit&& firstVisit, Collect&& collect, Enter&& enter) {
        if (!firstVisit(sourceState))
            return;
        path.clear();
        path.emplace_back(sourceState, automaton.OutBegin(sourceState));
        while (!path.empty()) {
            nint state = path.back().first;
            nint next = path.back().second;
            if (next >= automaton.OutEnd(state)) {
                path.pop_back();
                continue;
            }
            path.back().second = next + 1;
            nint edge = automaton.outgoing[next];
            if (!epsilon[edge]) {
                collect(edge);
                continue;
            }
            nint target = Known(automaton.edges[edge].target);
            if (firstVisit(target)) {
                nint walked = enter(target);
                if (walked != -1)
                    path.emplace_back(walked, automaton.OutBegin(walked));
            }
        }
    }

private:
    const CompactAutomaton& automaton;
    const std::vector<char>& epsilon;
    ScratchVector<std::pair<nint, nint>> path;  // the states being walked, with their next edge
};

// A state whose only transition is an empty move passes a closure walk on and adds nothing but
// its finality. Runs of such states are long (the exits of a 20,000-word alternation form one),
// and every closure that reaches a run would walk it again. So each pass-through state knows where
// its run ends (the first state that is not pass-through, or -1 when the run closes into a cycle)
// and whether a final state lies on the run after it; a walk jumps straight to the end. Skipping
// the run's inner states changes neither the collected transitions nor the final flag: a later
// edge into the middle of the run ends at the same, already visited, state.
class PassThroughRuns {
public:
    // Below `SmallAutomaton` states the runs are short and knowing them saves less than working
    // them out costs: every state is then its own run.
    PassThroughRuns(const CompactAutomaton& automaton, const std::vector<char>& epsilon,
                    std::pmr::memory_resource* scratch)
        : next(scratch), exit(scratch), finalAfter(scratch), onPath(scratch), path(scratch) {
        nint count = automaton.StateCount();
        bool small = count < SmallAutomaton;
        if (!small)
            next.assign(count, -1);
        for (nint i = 0; i < count; i++) {
            nint first = automaton.OutBegin(i);
            if (automaton.OutEnd(i) - first == 1 && epsilon[automaton.outgoing[first]]) {
                nint target = Known(automaton.Out(first).target);
                if (!small)
                    next[i] = target;
            }
        }
        if (small)
            return;
        final = &automaton.finalstate;
        exit.assign(count, Unknown);
        finalAfter.assign(count, false);
        onPath.assign(count, false);
        for (nint i = 0; i < count; i++) {
            if (next[i] != -1 && exit[i] == Unknown)
                Resolve(i);
        }
    }

    bool IsPassThrough(nint state) const { return !next.empty() && next[state] != -1; }
    nint Exit(nint state) const { return exit[state]; }
    bool FinalAfter(nint state) const { return finalAfter[state]; }

private:
    static constexpr nint SmallAutomaton = 64;
    static constexpr nint Unknown = -2;
    ScratchVector<nint> next;                  // the target of a pass-through state's edge; -1 else
    const std::vector<char>* final = nullptr;  // the states' own final flags
    ScratchVector<nint> exit;                  // per pass-through state: the end of its run
    ScratchVector<char> finalAfter;            // per pass-through state: a final state after it
    ScratchVector<char> onPath;                // scratch: the run being resolved
    ScratchVector<nint> path;

    bool Final(nint state) const { return (*final)[state]; }

    // Follows the run from `first` to a known point, then fills it in backwards.
    void Resolve(nint first) {
        path.clear();
        nint state = first;
        while (next[state] != -1 && exit[state] == Unknown && !onPath[state]) {
            onPath[state] = true;
            path.push_back(state);
            state = next[state];
        }
        size_t open = path.size();
        nint runExit;
        bool runFinal;
        if (next[state] == -1) {
            runExit = state;
            runFinal = Final(state);
        } else if (exit[state] != Unknown) {
            runExit = exit[state];
            runFinal = Final(state) || finalAfter[state];
        } else {
            // The run came back to itself: every state of the cycle reaches all of it.
            open = std::find(path.begin(), path.end(), state) - path.begin();
            runExit = -1;
            runFinal = false;
            for (size_t j = open; j < path.size(); j++)
                runFinal = runFinal || Final(path[j]);
            for (size_t j = open; j < path.size(); j++) {
                exit[path[j]] = -1;
                finalAfter[path[j]] = runFinal;
            }
        }
        for (size_t j = open; j-- > 0;) {
            exit[path[j]] = runExit;
            finalAfter[path[j]] = runFinal;
            runFinal = runFinal || Final(path[j]);
        }
        for (nint member : path)
            onPath[member] = false;
    }
};

// Counts the steps of one conversion against MaxConversionSteps.
class StepBudget {
public:
    void Spend(size_t steps) {
        spent += steps;
        if (spent > static_cast<size_t>(MaxConversionSteps))
            throw ExpressionTooComplexMessage;
    }

private:
    size_t spent = 0;
};

nint CopyEdge(CompactAutomaton& target, nint from, nint to, const CompactEdge& original) {
    return target.NewEdge(from, to, original.type, original.range, original.capture,
                          original.index);
}

// The parts of a transition that AreEqual compares, and for the edges of a look-ahead also the
// NFA state they lead to. Each look-ahead of the pattern has a body of its own, entered at a
// state of its own, and a backtracking search runs one look-ahead at a time: one Positive or
// Negative edge into the union of two bodies would let either body decide both look-aheads
// (`(!a)c|(!c)d` would fail on `c`), and a NegativeFail into the union of two continuations
// would go on behind a look-ahead that did not hold. So look-ahead edges are one symbol only
// when they belong to the same look-ahead, that is, lead to the same state.
struct SymbolKey {
    nint type;
    nint first;
    nint second;

    SymbolKey() : type(-1), first(0), second(0) {}

    SymbolKey(const CompactEdge& edge, nint targetNumber) : type(edge.type), first(0), second(0) {
        switch (edge.type) {
            case Transition::Chars:
                first = edge.range.begin;
                second = edge.range.end;
                break;
            case Transition::Capture:
                first = edge.capture;
                break;
            case Transition::Match:
                first = edge.capture;
                second = edge.index;
                break;
            case Transition::Positive:
            case Transition::Negative:
            case Transition::NegativeFail:
                first = targetNumber;
                break;
            default:
                break;
        }
    }

    bool operator==(const SymbolKey& other) const {
        return type == other.type && first == other.first && second == other.second;
    }

    size_t Hash() const {
        uint64_t h = static_cast<nuint>(type);
        h = h * 0x9E3779B97F4A7C15ull + static_cast<nuint>(first);
        h = h * 0x9E3779B97F4A7C15ull + static_cast<nuint>(second);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Open addressing over a power-of-two table that holds at most half its size.
size_t TableSizeFor(size_t entries) {
    size_t size = 16;
    while (size < entries * 2)
        size *= 2;
    return size;
}

// The transitions leaving one DFA state's NFA states, grouped into classes of equal symbols.
// The tables live as long as the conversion; Clear only starts a new generation.
class SymbolClasses {
public:
    // `expected`: about how many transitions one DFA state may bring together. The table of
    // classes starts small: there are rarely more classes than character ranges.
    SymbolClasses(size_t expected, std::pmr::memory_resource* scratch)
        : slots(scratch),
          representatives(scratch),
          members(scratch),
          firstTarget(scratch),
          targets(scratch),
          next(scratch),
          set(scratch) {
        slots.resize(TableSizeFor(8));
        representatives.reserve(expected);
        members.reserve(expected);
        firstTarget.reserve(expected + 1);
        targets.reserve(expected);
        next.reserve(expected);
        set.reserve(expected);
    }

    void Clear() {
        generation++;
        representatives.clear();
        members.clear();
    }

    void Add(const CompactEdge& edge, nint targetNumber) {
        SymbolKey key(edge, targetNumber);
        if ((representatives.size() + 1) * 2 > slots.size())
            Grow();
        size_t mask = slots.size() - 1;
        size_t position = key.Hash() & mask;
        while (slots[position].generation == generation && !(slots[position].key == key))
            position = (position + 1) & mask;
        Slot& slot = slots[position];
        if (slot.generation != generation) {
            slot.generation = generation;
            slot.key = key;
            slot.symbolClass = static_cast<nint>(representatives.size());
            representatives.push_back(&edge);
        }
        members.emplace_back(slot.symbolClass, targetNumber);
    }

    // Sorts the targets by class; call once all transitions are added.
    void Group() {
        size_t count = representatives.size();
        firstTarget.assign(count + 1, 0);
        for (const auto& member : members)
            firstTarget[member.first + 1]++;
        for (size_t c = 0; c < count; c++)
            firstTarget[c + 1] += firstTarget[c];
        targets.resize(members.size());
        next.assign(firstTarget.begin(), firstTarget.end() - 1);
        for (const auto& member : members)
            targets[next[member.first]++] = member.second;
    }

    size_t size() const { return representatives.size(); }
    const CompactEdge& Representative(size_t c) const { return *representatives[c]; }

    // The sorted, duplicate-free set of NFA states that class `c` leads to; valid until the next
    // call.
    const ScratchVector<nint>& TargetSet(size_t c) {
        set.assign(targets.begin() + firstTarget[c], targets.begin() + firstTarget[c + 1]);
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        return set;
    }

private:
    struct Slot {
        SymbolKey key;
        nint symbolClass = -1;
        nuint64_t generation = 0;
    };
    ScratchVector<Slot> slots;
    nuint64_t generation = 1;
    ScratchVector<const CompactEdge*> representatives;  // in order of first occurrence
    ScratchVector<std::pair<nint, nint>> members;       // class and target of every transition
    ScratchVector<nint> firstTarget;                    // per class, where its targets start
    ScratchVector<nint> targets;                        // the targets grouped by class
    ScratchVector<nint> next;                           // scratch of Group
    ScratchVector<nint> set;                            // scratch of TargetSet

    void Grow() {
        ScratchVector<Slot> old(slots.get_allocator());
        old.swap(slots);
        slots.resize(TableSizeFor(representatives.size() + 1));
        size_t mask = slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.generation != generation)
                continue;
            size_t position = slot.key.Hash() & mask;
            while (slots[position].generation == generation)
                position = (position + 1) & mask;
            slots[position] = slot;
        }
    }
};

size_t HashOfSet(const ScratchVector<nint>& set) {
    uint64_t h = set.size();
    for (nint member : set)
        h = (h ^ static_cast<nuint>(member)) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 31));
}

// The DFA under construction: the sorted NFA-state set of every DFA state, stored one after the
// other, and found again by hash.
class SubsetTable {
public:
    // `states` and `members`: about how many DFA states and set members there will be.
    SubsetTable(size_t states, size_t _members, std::pmr::memory_resource* scratch)
        : members(scratch), first(scratch), hashes(scratch), table(scratch) {
        first.reserve(states + 1);
        first.push_back(0);
        hashes.reserve(states);
        members.reserve(_members);
        table.assign(TableSizeFor(states), -1);
    }

    nint Find(const ScratchVector<nint>& set, size_t hash) const {
        if (table.empty())
            return -1;
        size_t mask = table.size() - 1;
        for (size_t position = hash & mask; table[position] != -1;
             position = (position + 1) & mask) {
            nint candidate = table[position];
            if (hashes[candidate] == hash && Equal(candidate, set))
                return candidate;
        }
        return -1;
    }

    // Registers the set of the next DFA state; `findable` false keeps it out of Find.
    void Add(const ScratchVector<nint>& set, size_t hash, bool findable) {
        nint dfaState = static_cast<nint>(hashes.size());
        members.insert(members.end(), set.begin(), set.end());
        first.push_back(static_cast<nint>(members.size()));
        hashes.push_back(hash);
        if (!findable)
            return;
        if ((findableCount + 1) * 2 > table.size())
            Grow(findableCount + 1);
        Insert(dfaState);
        findableCount++;
    }

    nint Begin(nint dfaState) const { return first[dfaState]; }
    nint End(nint dfaState) const { return first[dfaState + 1]; }
    nint Member(nint position) const { return members[position]; }

    void Release(std::vector<nint>* _members, std::vector<nint>* _first) {
        if (_members)
            _members->assign(members.begin(), members.end());
        if (_first)
            _first->assign(first.begin(), first.end());
    }

private:
    ScratchVector<nint> members;  // every set, one after the other
    ScratchVector<nint> first;    // per DFA state, where its set starts; one more at the end
    ScratchVector<size_t> hashes;
    ScratchVector<nint> table;  // DFA states by hash; -1 for an empty slot
    size_t findableCount = 0;

    bool Equal(nint dfaState, const ScratchVector<nint>& set) const {
        nint size = first[dfaState + 1] - first[dfaState];
        return size == static_cast<nint>(set.size()) &&
               std::equal(set.begin(), set.end(), members.begin() + first[dfaState]);
    }

    void Insert(nint dfaState) {
        size_t mask = table.size() - 1;
        size_t position = hashes[dfaState] & mask;
        while (table[position] != -1)
            position = (position + 1) & mask;
        table[position] = dfaState;
    }

    void Grow(size_t entries) {
        ScratchVector<nint> old(table.get_allocator());
        old.swap(table);
        table.assign(TableSizeFor(entries), -1);
        for (nint dfaState : old) {
            if (dfaState != -1)
                Insert(dfaState);
        }
    }
};

// Lists the model's states in ascending address order with their positions, so that a map
// keyed by state is filled by appending.
std::vector<std::pair<State*, nint>> ByAddressOrder(const std::vector<State*>& states) {
    std::vector<std::pair<State*, nint>> keys;
    keys.reserve(states.size());
    for (size_t i = 0; i < states.size(); i++)
        keys.emplace_back(states[i], static_cast<nint>(i));
    std::sort(keys.begin(), keys.end(),
              [](const std::pair<State*, nint>& a, const std::pair<State*, nint>& b) {
                  return std::less<State*>()(a.first, b.first);
              });
    return keys;
}

// The model of a converted compact automaton, with its start state and capture names.
Automaton::Ref ToModel(const CompactAutomaton& compact, std::vector<State*>& created) {
    Automaton::Ref target = new Automaton;
    for (const std::wstring& name : compact.captureNames)
        target->captureNames.add(name);
    Materialize(compact, target.Obj(), &created);
    target->startState = created[compact.startState];
    return target;
}

}  // namespace

void CollectEpsilon(State* targetState, State* sourceState, EpsilonChecker epsilonChecker,
                    List<State*>& epsilonStates, List<Transition*>& transitions) {
    std::unordered_map<State*, bool> visited;
    for (nint i = 0; i < epsilonStates.size(); i++)
        visited.emplace(epsilonStates[i], true);
    ClosureWalker walker;
    walker.Walk(
        sourceState, epsilonChecker,
        [&](State* state) {
            if (!visited.emplace(state, true).second)
                return false;
            epsilonStates.add(state);
            return true;
        },
        [&](Transition* transition) { transitions.add(transition); },
        [&](State* state) {
            if (state->finalstate)
                targetState->finalstate = true;
        });
}

void CompactEpsilonNfaToNfa(const CompactAutomaton& source, const std::vector<char>& epsilon,
                            CompactAutomaton& target, std::vector<nint>* standsForOut) {
    const nint count = source.StateCount();
    ScratchArena arena;
    std::pmr::memory_resource* scratch = arena.Resource();
    ScratchVector<nint> stateMap(count, -1, scratch);       // by epsilon-NFA state: the NFA state
    ScratchVector<nint> standsFor(scratch);                 // by NFA state: the epsilon-NFA state
    ScratchVector<nuint64_t> visitedIn(count, 0, scratch);  // closure stamp per state
    nuint64_t closure = 0;

    // The sizes of the source are a fair guess for the result's; they spare most regrowth.
    standsFor.reserve(count);
    target.finalstate.reserve(count);
    target.edges.reserve(source.edges.size());
    ScratchVector<nint> collected(scratch);
    collected.reserve(source.edges.size());
    nint start = Known(source.startState);
    stateMap[start] = target.NewState();
    standsFor.push_back(start);
    target.startState = 0;
    target.captureNames = source.captureNames;

    PassThroughRuns runs(source, epsilon, scratch);
    StepBudget budget;
    CompactClosureWalker walker(source, epsilon, scratch);
    for (nint i = 0; i < target.StateCount(); i++) {
        nint sourceState = standsFor[i];
        bool final = source.finalstate[sourceState];
        collected.clear();
        closure++;
        auto firstVisit = [&](nint state) {
            budget.Spend(1);
            if (visitedIn[state] == closure)
                return false;
            visitedIn[state] = closure;
            return true;
        };
        auto enter = [&](nint state) -> nint {
            if (source.finalstate[state])
                final = true;
            if (!runs.IsPassThrough(state))
                return state;
            if (runs.FinalAfter(state))
                final = true;
            nint runEnd = runs.Exit(state);
            if (runEnd == -1)
                return -1;
            return firstVisit(runEnd) ? runEnd : -1;
        };
        walker.Walk(
            sourceState, firstVisit,
            [&](nint edge) {
                budget.Spend(1);
                collected.push_back(edge);
            },
            enter);
        target.finalstate[i] = final;
        for (nint edge : collected) {
            const CompactEdge& original = source.edges[edge];
            nint& mapped = stateMap[Known(original.target)];
            if (mapped == -1) {
                mapped = target.NewState();
                standsFor.push_back(original.target);
            }
            CopyEdge(target, i, mapped, original);
        }
    }
    target.Seal();
    if (standsForOut)
        standsForOut->assign(standsFor.begin(), standsFor.end());
}

void CompactNfaToDfa(const CompactAutomaton& source, CompactAutomaton& target,
                     std::vector<nint>* members, std::vector<nint>* firstMember, bool shortcuts) {
    target.captureNames = source.captureNames;
    ScratchArena arena;
    std::pmr::memory_resource* scratch = arena.Resource();
    SubsetTable subsets(source.StateCount(), source.edges.size(), scratch);
    SymbolClasses classes(std::min<size_t>(source.edges.size(), 256), scratch);
    StepBudget budget;
    target.finalstate.reserve(source.StateCount());
    target.edges.reserve(source.edges.size());

    // The start state is never final. When the NFA start state is, the set {start} reached
    // again by a transition must be a final DFA state of its own, so the start is not reusable.
    nint start = Known(source.startState);
    target.startState = target.NewState();
    ScratchVector<nint> startSet(1, start, scratch);
    subsets.Add(startSet, HashOfSet(startSet), !source.finalstate[start]);

    // The transition of DFA state `from` on one class: to the DFA state of `set`, made when new.
    auto reach = [&](nint from, const ScratchVector<nint>& set, const CompactEdge& representative) {
        size_t hash = HashOfSet(set);
        nint found = subsets.Find(set, hash);
        if (found == -1) {
            if (target.StateCount() >= MaxDfaStates)
                throw ExpressionTooComplexMessage;
            found = target.NewState();
            bool final = false;
            for (nint member : set)
                final = final || source.finalstate[member];
            target.finalstate[found] = final;
            subsets.Add(set, hash, true);
        }
        CopyEdge(target, from, found, representative);
    };
    ScratchVector<nint> single(1, -1, scratch);
    for (nint i = 0; i < target.StateCount(); i++) {
        // A set of one NFA state with at most one transition (the runs of literal text, most
        // states of a list of words) has at most one class, of one target: no table needed.
        if (shortcuts && subsets.End(i) - subsets.Begin(i) == 1) {
            const nint member = subsets.Member(subsets.Begin(i));
            const nint degree = source.OutEnd(member) - source.OutBegin(member);
            if (degree <= 1) {
                budget.Spend(1 + degree);
                if (degree == 1) {
                    const CompactEdge& edge = source.Out(source.OutBegin(member));
                    single[0] = Known(edge.target);
                    reach(i, single, edge);
                }
                continue;
            }
        }
        classes.Clear();
        for (nint m = subsets.Begin(i); m < subsets.End(i); m++) {
            nint member = subsets.Member(m);
            budget.Spend(1 + source.OutEnd(member) - source.OutBegin(member));
            for (nint t = source.OutBegin(member); t < source.OutEnd(member); t++) {
                const CompactEdge& edge = source.Out(t);
                classes.Add(edge, Known(edge.target));
            }
        }
        classes.Group();
        for (size_t c = 0; c < classes.size(); c++)
            reach(i, classes.TargetSet(c), classes.Representative(c));
    }
    target.Seal();
    subsets.Release(members, firstMember);
}

Automaton::Ref EpsilonNfaToNfa(Automaton::Ref source, EpsilonChecker epsilonChecker,
                               Dictionary<State*, State*>& nfaStateMap) {
    NUBO_ASSERT(source->startState != nullptr, "source->startState != nullptr");
    CompactAutomaton enfa;
    std::vector<char> epsilon;
    ReadAutomaton(source.Obj(), enfa, epsilonChecker, &epsilon);
    CompactAutomaton nfa;
    std::vector<nint> standsFor;
    CompactEpsilonNfaToNfa(enfa, epsilon, nfa, &standsFor);
    std::vector<State*> created;
    Automaton::Ref target = ToModel(nfa, created);
    for (auto& key : ByAddressOrder(created))
        nfaStateMap.add(key.first, source->states[standsFor[key.second]].Obj());
    return target;
}

Automaton::Ref NfaToDfa(Automaton::Ref source, Group<State*, State*>& dfaStateMap) {
    NUBO_ASSERT(source->startState != nullptr, "source->startState != nullptr");
    CompactAutomaton nfa;
    ReadAutomaton(source.Obj(), nfa);
    CompactAutomaton dfa;
    std::vector<nint> members, firstMember;
    CompactNfaToDfa(nfa, dfa, &members, &firstMember);
    std::vector<State*> created;
    Automaton::Ref target = ToModel(dfa, created);
    for (auto& key : ByAddressOrder(created)) {
        for (nint m = firstMember[key.second]; m < firstMember[key.second + 1]; m++)
            dfaStateMap.add(key.first, source->states[members[m]].Obj());
    }
    return target;
}

}  // namespace regex_internal
}  // namespace nubo
