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
// Both conversions count their work and throw ExpressionTooComplexMessage once it passes the
// compile limits of RegexAutomaton.h: a small NFA can have closures or a subset construction far
// larger than itself.
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nubo/Regex/RegexAutomaton.h"

namespace nubo {
namespace regex_internal {

using collections::Dictionary;
using collections::Group;
using collections::List;

namespace {

// The position of each state in its automaton's `states` list.
class StateNumbers {
public:
    explicit StateNumbers(Automaton* automaton) {
        numbers.reserve(automaton->states.size());
        for (nint i = 0; i < automaton->states.size(); i++) {
            numbers.emplace(automaton->states[i].Obj(), i);
        }
    }

    nint operator()(State* state) const {
        auto found = numbers.find(state);
        NUBO_ASSERT(found != numbers.end(), "state belongs to the automaton");
        return found->second;
    }

private:
    std::unordered_map<State*, nint> numbers;
};

// Depth-first, pre-order walk of an epsilon closure without native recursion. `firstVisit(s)`
// records s as visited and says whether it was new; `collect(t)` receives each non-epsilon
// transition in walk order; `enter(s)` is called for each newly visited target of an empty move,
// notes its finality and returns the state whose edges are walked next (s itself, a state further
// on that stands for s, or null for none).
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
                State* walked = enter(transition->target);
                if (walked)
                    path.emplace_back(walked, 0);
            }
        }
    }

private:
    std::vector<std::pair<State*, nint>> path;  // the states being walked, with their next edge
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
    PassThroughRuns(Automaton* automaton, EpsilonChecker epsilonChecker,
                    const StateNumbers& numbers) {
        nint count = automaton->states.size();
        next.assign(count, -1);
        final.assign(count, false);
        for (nint i = 0; i < count; i++) {
            State* state = automaton->states[i].Obj();
            final[i] = state->finalstate;
            if (state->transitions.size() == 1 && epsilonChecker(state->transitions[0])) {
                next[i] = numbers(state->transitions[0]->target);
            }
        }
        exit.assign(count, Unknown);
        finalAfter.assign(count, false);
        onPath.assign(count, false);
        for (nint i = 0; i < count; i++) {
            if (next[i] != -1 && exit[i] == Unknown)
                Resolve(i);
        }
    }

    bool IsPassThrough(nint state) const { return next[state] != -1; }
    nint Exit(nint state) const { return exit[state]; }
    bool FinalAfter(nint state) const { return finalAfter[state]; }

private:
    static constexpr nint Unknown = -2;
    std::vector<nint> next;        // the target of a pass-through state's edge; -1 for others
    std::vector<bool> final;       // the states' own final flags
    std::vector<nint> exit;        // per pass-through state: the end of its run
    std::vector<bool> finalAfter;  // per pass-through state: a final state after it on the run
    std::vector<bool> onPath;      // scratch: the run being resolved
    std::vector<nint> path;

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
            runFinal = final[state];
        } else if (exit[state] != Unknown) {
            runExit = exit[state];
            runFinal = final[state] || finalAfter[state];
        } else {
            // The run came back to itself: every state of the cycle reaches all of it.
            open = std::find(path.begin(), path.end(), state) - path.begin();
            runExit = -1;
            runFinal = false;
            for (size_t j = open; j < path.size(); j++)
                runFinal = runFinal || final[path[j]];
            for (size_t j = open; j < path.size(); j++) {
                exit[path[j]] = -1;
                finalAfter[path[j]] = runFinal;
            }
        }
        for (size_t j = open; j-- > 0;) {
            exit[path[j]] = runExit;
            finalAfter[path[j]] = runFinal;
            runFinal = runFinal || final[path[j]];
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

Transition* CopyTransition(Automaton* target, State* from, State* to, Transition* original) {
    Transition* transition = target->NewTransition(from, to);
    transition->capture = original->capture;
    transition->index = original->index;
    transition->range = original->range;
    transition->type = original->type;
    return transition;
}

void CopyCaptureNames(Automaton* source, Automaton* target) {
    for (nint i = 0; i < source->captureNames.size(); i++) {
        target->captureNames.add(source->captureNames[i]);
    }
}

bool ByAddress(const std::pair<State*, nint>& a, const std::pair<State*, nint>& b) {
    return a.first < b.first;
}

// The parts of a transition that AreEqual compares, as a hashable key, and for the edges of a
// look-ahead also the NFA state they lead to. Each look-ahead of the pattern has a body of its
// own, entered at a state of its own, and a backtracking search runs one look-ahead at a time:
// one Positive or Negative edge into the union of two bodies would let either body decide both
// look-aheads (`(!a)c|(!c)d` would fail on `c`), and a NegativeFail into the union of two
// continuations would go on behind a look-ahead that did not hold. So look-ahead edges are one
// symbol only when they belong to the same look-ahead, that is, lead to the same state.
struct SymbolKey {
    nint type;
    nint first;
    nint second;

    SymbolKey(Transition* transition, nint targetNumber)
        : type(transition->type), first(0), second(0) {
        switch (transition->type) {
            case Transition::Chars:
                first = transition->range.begin;
                second = transition->range.end;
                break;
            case Transition::Capture:
                first = transition->capture;
                break;
            case Transition::Match:
                first = transition->capture;
                second = transition->index;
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
};

struct SymbolKeyHash {
    size_t operator()(const SymbolKey& key) const {
        uint64_t h = static_cast<nuint>(key.type);
        h = h * 0x9E3779B97F4A7C15ull + static_cast<nuint>(key.first);
        h = h * 0x9E3779B97F4A7C15ull + static_cast<nuint>(key.second);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

size_t HashOfSet(const std::vector<nint>& set) {
    uint64_t h = set.size();
    for (nint member : set)
        h = (h ^ static_cast<nuint>(member)) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 31));
}

// The DFA under construction: the sorted NFA-state set of every DFA state, found again by hash.
class SubsetTable {
public:
    nint Find(const std::vector<nint>& set, size_t hash) const {
        auto range = byHash.equal_range(hash);
        for (auto candidate = range.first; candidate != range.second; ++candidate) {
            if (sets[candidate->second] == set)
                return candidate->second;
        }
        return -1;
    }

    // Registers the set of the next DFA state; `findable` false keeps it out of Find.
    void Add(std::vector<nint> set, size_t hash, bool findable) {
        if (findable)
            byHash.emplace(hash, static_cast<nint>(sets.size()));
        sets.push_back(std::move(set));
    }

    const std::vector<nint>& operator[](nint dfaState) const { return sets[dfaState]; }

private:
    std::vector<std::vector<nint>> sets;
    std::unordered_multimap<size_t, nint> byHash;
};

// The transitions leaving one DFA state's NFA states, grouped into classes of equal symbols.
class SymbolClasses {
public:
    void Clear() {
        classOf.clear();
        representatives.clear();
        for (auto& targets : targetsOf)
            targets.clear();
    }

    void Add(Transition* transition, nint targetNumber) {
        auto inserted =
            classOf.emplace(SymbolKey(transition, targetNumber), representatives.size());
        if (inserted.second) {
            representatives.push_back(transition);
            if (targetsOf.size() < representatives.size())
                targetsOf.emplace_back();
        }
        targetsOf[inserted.first->second].push_back(targetNumber);
    }

    size_t size() const { return representatives.size(); }
    Transition* Representative(size_t c) const { return representatives[c]; }

    // The sorted, duplicate-free set of NFA states that class `c` leads to.
    std::vector<nint> TargetSet(size_t c) {
        std::vector<nint> set = targetsOf[c];
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        return set;
    }

private:
    std::unordered_map<SymbolKey, size_t, SymbolKeyHash> classOf;
    std::vector<Transition*> representatives;  // in order of first occurrence
    std::vector<std::vector<nint>> targetsOf;  // per class; reused between DFA states
};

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
            return state;
        });
}

Automaton::Ref EpsilonNfaToNfa(Automaton::Ref source, EpsilonChecker epsilonChecker,
                               Dictionary<State*, State*>& nfaStateMap) {
    NUBO_ASSERT(source->startState != nullptr, "source->startState != nullptr");
    Automaton::Ref target = new Automaton;
    StateNumbers numbers(source.Obj());
    std::vector<State*> stateMap(source->states.size(), nullptr);  // by epsilon-NFA position
    std::vector<State*> standsFor;                                 // by NFA position
    std::vector<nuint64_t> visitedIn(source->states.size(), 0);    // closure stamp per state
    nuint64_t closure = 0;

    stateMap[numbers(source->startState)] = target->NewState();
    standsFor.push_back(source->startState);
    target->startState = target->states[0].Obj();
    CopyCaptureNames(source.Obj(), target.Obj());

    PassThroughRuns runs(source.Obj(), epsilonChecker, numbers);
    StepBudget budget;
    ClosureWalker walker;
    std::vector<Transition*> collected;
    for (nint i = 0; i < target->states.size(); i++) {
        State* currentState = target->states[i].Obj();
        State* sourceState = standsFor[i];
        if (sourceState->finalstate)
            currentState->finalstate = true;
        collected.clear();
        closure++;
        auto firstVisit = [&](State* state) {
            budget.Spend(1);
            nuint64_t& stamp = visitedIn[numbers(state)];
            if (stamp == closure)
                return false;
            stamp = closure;
            return true;
        };
        auto enter = [&](State* state) -> State* {
            if (state->finalstate)
                currentState->finalstate = true;
            nint number = numbers(state);
            if (!runs.IsPassThrough(number))
                return state;
            if (runs.FinalAfter(number))
                currentState->finalstate = true;
            if (runs.Exit(number) == -1)
                return nullptr;
            State* runEnd = source->states[runs.Exit(number)].Obj();
            return firstVisit(runEnd) ? runEnd : nullptr;
        };
        walker.Walk(
            sourceState, epsilonChecker, firstVisit,
            [&](Transition* transition) {
                budget.Spend(1);
                collected.push_back(transition);
            },
            enter);
        for (Transition* transition : collected) {
            State*& mapped = stateMap[numbers(transition->target)];
            if (!mapped) {
                mapped = target->NewState();
                standsFor.push_back(transition->target);
            }
            CopyTransition(target.Obj(), currentState, mapped, transition);
        }
    }

    // Adding in ascending key order lets every insertion append.
    std::vector<std::pair<State*, nint>> keys;
    for (nint i = 0; i < target->states.size(); i++)
        keys.emplace_back(target->states[i].Obj(), i);
    std::sort(keys.begin(), keys.end(), ByAddress);
    for (auto& key : keys)
        nfaStateMap.add(key.first, standsFor[key.second]);
    return target;
}

Automaton::Ref NfaToDfa(Automaton::Ref source, Group<State*, State*>& dfaStateMap) {
    NUBO_ASSERT(source->startState != nullptr, "source->startState != nullptr");
    Automaton::Ref target = new Automaton;
    CopyCaptureNames(source.Obj(), target.Obj());
    StateNumbers numbers(source.Obj());
    SubsetTable subsets;
    SymbolClasses classes;
    StepBudget budget;

    // The start state is never final. When the NFA start state is, the set {start} reached
    // again by a transition must be a final DFA state of its own, so the start is not reusable.
    target->startState = target->NewState();
    std::vector<nint> startSet{numbers(source->startState)};
    size_t startHash = HashOfSet(startSet);
    subsets.Add(std::move(startSet), startHash, !source->startState->finalstate);

    for (nint i = 0; i < target->states.size(); i++) {
        State* currentState = target->states[i].Obj();
        classes.Clear();
        for (nint member : subsets[i]) {
            State* nfaState = source->states[member].Obj();
            budget.Spend(1 + nfaState->transitions.size());
            for (nint t = 0; t < nfaState->transitions.size(); t++) {
                Transition* transition = nfaState->transitions[t];
                classes.Add(transition, numbers(transition->target));
            }
        }
        for (size_t c = 0; c < classes.size(); c++) {
            std::vector<nint> set = classes.TargetSet(c);
            size_t hash = HashOfSet(set);
            nint found = subsets.Find(set, hash);
            if (found == -1) {
                if (target->states.size() >= MaxDfaStates)
                    throw ExpressionTooComplexMessage;
                found = target->states.size();
                State* newState = target->NewState();
                for (nint member : set) {
                    if (source->states[member]->finalstate)
                        newState->finalstate = true;
                }
                subsets.Add(std::move(set), hash, true);
            }
            CopyTransition(target.Obj(), currentState, target->states[found].Obj(),
                           classes.Representative(c));
        }
    }

    // In ascending key order every new key is appended to the group's sorted keys.
    std::vector<std::pair<State*, nint>> keys;
    for (nint i = 0; i < target->states.size(); i++)
        keys.emplace_back(target->states[i].Obj(), i);
    std::sort(keys.begin(), keys.end(), ByAddress);
    for (auto& key : keys) {
        for (nint member : subsets[key.second]) {
            dfaStateMap.add(key.first, source->states[member].Obj());
        }
    }
    return target;
}

}  // namespace regex_internal
}  // namespace nubo
