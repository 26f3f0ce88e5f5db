// Thompson's construction over the expression tree, run on an explicit work stack.
//
// The recursive form of the construction ("build the left child, build the right child, glue
// them") is flattened into two stacks: `tasks`, the steps still to run, and `pieces`, the
// fragments built so far. Expanding a node either builds a leaf fragment at once or schedules the
// expansion of its children followed by a closing step that pops their fragments and glues them.
// Because a task stack is LIFO, a node schedules its closing step first and its first child last.
// The states and transitions come out in exactly the order of the recursive form; only the native
// stack use is gone. The construction builds the compact form (RegexCompactAutomaton.h); the
// model is made from it in one pass once the fragment is complete.
#include "nubo/Regex/RegexExpression.h"

#include <vector>

#include "nubo/Regex/internal/RegexCompactAutomaton.h"
#include "nubo/Regex/internal/RegexTreeWalk.h"

namespace nubo {
namespace regex_internal {

namespace {

const char* const UsingExpressionMessage =
    "RegexExpression::GenerateEpsilonNfa()#UsingExpression"
    "\xb2\xbb\xc4\xdc\xb2\xfa\xc9\xfa\xd7\xb4\xcc\xac\xbb\xfa\xa1\xa3";

enum class Step {
    Expand,          // build the fragment of `node`
    Join,            // sequence: glue the last two fragments
    CloseAlternate,  // wire both branches between the alternation's own entry and exit
    CloseCapture,    // Capture into the body, End out of it
    ClosePositive,   // Positive into the body, End out of it
    CloseNegative,   // Negative into the body, End out of it, NegativeFail past it
    AttachCopy,      // loop: attach the body copy just built to the loop's head
};

// The room the work stacks start with: enough for the nesting of most patterns.
const size_t kStackStart = 64;

struct Task {
    Step step;
    Expression* node;
    nint copies;  // AttachCopy: body copies already attached to the head before this one
};

// A fragment of the compact automaton: entry and exit state numbers, -1 for an empty fragment.
struct Fragment {
    nint start;
    nint end;

    Fragment() : start(-1), end(-1) {}
    Fragment(nint _start, nint _end) : start(_start), end(_end) {}
};

// A built fragment, or the entry and exit that a composite node created before its children.
struct Piece {
    Fragment fragment;
    nint capture;  // CloseCapture: the group's number
    nint exit;     // a loop's head: the state its optional copies skip to (SharesExit), or -1
};

// Whether the optional copies of a bounded loop may skip to one exit, so that leaving a copy out
// leaves out the copies after it too. The documented construction chains the copies each
// skippable by itself, and the model (GenerateEpsilonNfa) and the lexer keep that shape; a
// compiled expression's own matchers are built with shared exits, which give the same results.
// That is so for a greedy loop of at least three optional copies: a path that skips a copy and
// takes a later one consumes what the path that takes the first and skips the rest consumed,
// with the same captures, and comes later in the search order, so it can only repeat a failure.
// The backtracking search then gives such a loop back one copy at a time instead of trying every
// way of leaving copies out (pairs of states and positions quadratic in the bound). A lazy loop
// keeps a skip per copy: there a later copy taken first comes earlier in the search order than
// an earlier one, and can end another way (`(?a|aa){0,2}?c` on `aac`). With fewer copies there
// is little to leave out, and the plain form is smaller.
bool SharesExit(const LoopExpression* loop) {
    const nint mandatory = loop->min > 0 ? loop->min : 0;
    return loop->preferlong && loop->max != -1 && loop->max - mandatory >= 3;
}

// How many states and transitions the construction below makes for a tree, worked out from the
// tree alone, so that a pattern too large to build is refused before anything is built. Counts
// are kept as doubles: loop bounds multiply, and the product of a few 32-bit bounds would overflow
// any integer, while a double stays far more precise than the limits it is compared with. The
// counts match the construction or exceed it slightly; a shared subtree is counted once per use,
// as it is built once per use.
struct AutomatonSize {
    double states = 0;
    double transitions = 0;
};

class SizeEstimator {
public:
    // `sharedExits` as for the construction (BuildEpsilonNfa).
    explicit SizeEstimator(bool _sharedExits) : sharedExits(_sharedExits) {}

    AutomatonSize Of(Expression* root) {
        bool complete;
        AutomatonSize size = PlainOf(root, complete);
        return complete ? size : SharedOf(root);
    }

private:
    const bool sharedExits;
    NodeMap<AutomatonSize> sizes;

    // Once per path; gives up (setting `complete` false) after PlainWalkVisits visits, a missing
    // child counted as one. Every size below is the node's own part plus its children's sizes,
    // each multiplied by the copies its loop makes of it (Own, Loop), so a tree's size is the sum
    // over its nodes of each node's own part times the copies that the loops above it make: one
    // visit per node, no second one to combine the children.
    AutomatonSize PlainOf(Expression* root, bool& complete) {
        complete = true;
        if (!root)
            return AutomatonSize();  // nothing to build, in one visit
        PlainSizes visitor;
        visitor.sharedExits = sharedExits;
        if (WalkTree(root, visitor, nullptr, 0) == WalkEnd::Stopped ||
            visitor.visits > PlainWalkVisits) {
            complete = false;
            return AutomatonSize();
        }
        return visitor.total;
    }

    // The walk behind PlainOf, which hands each node the number of times the loops above it
    // build it. Missing children are not walked: they add nothing, and count as visits here
    // (the walk as a whole is too long when the count ends above the bound).
    struct PlainSizes {
        static const bool kLeaves = false;
        struct Carried {
            double copies = 1;  // how many times the loops above build the node
        };
        bool sharedExits = false;
        AutomatonSize total;
        nint visits = 0;

        WalkStep Enter(Expression* node, ExpressionKind kind, Carried& carried) {
            if (++visits > PlainWalkVisits)
                return WalkStep::Stop;
            const AutomatonSize own =
                Own(node, kind, AutomatonSize(), AutomatonSize(), sharedExits);
            // A part of zero adds nothing, also under infinitely many copies.
            if (own.states != 0)
                total.states += carried.copies * own.states;
            if (own.transitions != 0)
                total.transitions += carried.copies * own.transitions;
            if (kind == ExpressionKind::Loop)
                carried.copies *= Copies(static_cast<LoopExpression*>(node));
            // A loop of no copies: its body is never built.
            return carried.copies == 0 ? WalkStep::Skip : WalkStep::Descend;
        }
        nint WalkedChildren(Expression* node, ExpressionKind kind, Expression* children[2]) {
            Expression* own[2];
            nint count = 0;
            for (nint i = 0, n = ChildrenOf(node, kind, own); i < n; i++) {
                if (own[i]) {
                    children[count++] = own[i];
                } else {
                    visits++;
                }
            }
            return count;
        }
    };

    // Once per node, remembering the size of every node.
    AutomatonSize SharedOf(Expression* root) {
        SharedSizes visitor{*this};
        WalkTree(root, visitor, nullptr, 0);
        return Size(root, true);
    }

    // The walk behind SharedOf: a node whose size is known is not walked again, and a node's size
    // is its own part over its children's sizes, worked out once its children are done.
    struct SharedSizes {
        static const bool kLeaves = true;
        SizeEstimator& estimator;

        WalkStep Enter(Expression* node, ExpressionKind) {
            return estimator.sizes.Find(node) ? WalkStep::Skip : WalkStep::Descend;
        }
        void Leave(Expression* node, ExpressionKind kind, Expression* children[2], nint count) {
            if (!estimator.sizes.Find(node))
                estimator.sizes.Insert(
                    node, Own(node, kind, estimator.Size(children[0], count > 0),
                              estimator.Size(children[1], count > 1), estimator.sharedExits));
        }
    };

    AutomatonSize Size(Expression* node, bool present) {
        AutomatonSize* found = present && node ? sizes.Find(node) : nullptr;
        return found ? *found : AutomatonSize();
    }

    static AutomatonSize Own(Expression* node, ExpressionKind kind, AutomatonSize a,
                             AutomatonSize b, bool sharedExits) {
        switch (kind) {
            case ExpressionKind::CharSet:
                return {2,
                        static_cast<double>(static_cast<CharSetExpression*>(node)->ranges.size())};
            case ExpressionKind::Sequence:
                return {a.states + b.states, a.transitions + b.transitions + 1};
            case ExpressionKind::Alternate:
                return {a.states + b.states + 2, a.transitions + b.transitions + 4};
            case ExpressionKind::Capture:
            case ExpressionKind::Positive:
            case ExpressionKind::Negative:
                return {a.states + 2, a.transitions + 3};
            case ExpressionKind::Loop:
                return Loop(static_cast<LoopExpression*>(node), a, sharedExits);
            default:  // anchors and back-references: two states and one edge
                return {2, 1};
        }
    }

    // Mandatory copies are joined by one edge each; every optional copy, and the repeated copy
    // of an unbounded loop, brings two states and three edges of its own.
    static double Mandatory(LoopExpression* loop) { return loop->min > 0 ? loop->min : 0; }
    static double Skippable(LoopExpression* loop) {
        double mandatory = Mandatory(loop);
        return loop->max == -1 ? 1 : (loop->max > mandatory ? loop->max - mandatory : 0);
    }
    // How many copies of its body a loop builds.
    static double Copies(LoopExpression* loop) { return Mandatory(loop) + Skippable(loop); }

    // A loop of no copies at all ({0}) is the one state the construction makes for it: its body
    // is never built, and the body's size, which may have grown to infinity under loops of its
    // own, must not be multiplied by zero (that gives no number at all).
    static AutomatonSize Loop(LoopExpression* loop, AutomatonSize body, bool sharedExits) {
        double mandatory = Mandatory(loop);
        double skippable = Skippable(loop);
        if (mandatory + skippable == 0)
            return {1, 0};
        // A shared exit is one state more, and one edge into it.
        const double exit = sharedExits && SharesExit(loop) ? 1 : 0;
        return {mandatory * body.states + skippable * (body.states + 2) + 1 + exit,
                mandatory * (body.transitions + 1) + skippable * (body.transitions + 4) + exit};
    }
};

class FragmentBuilder;

// Dispatches one node to the builder's expansion step for its class.
class ExpandAlgorithm : public RegexExpressionAlgorithm<void, FragmentBuilder*> {
public:
    void Apply(CharSetExpression* expression, FragmentBuilder* builder) override;
    void Apply(LoopExpression* expression, FragmentBuilder* builder) override;
    void Apply(SequenceExpression* expression, FragmentBuilder* builder) override;
    void Apply(AlternateExpression* expression, FragmentBuilder* builder) override;
    void Apply(BeginExpression* expression, FragmentBuilder* builder) override;
    void Apply(EndExpression* expression, FragmentBuilder* builder) override;
    void Apply(CaptureExpression* expression, FragmentBuilder* builder) override;
    void Apply(MatchExpression* expression, FragmentBuilder* builder) override;
    void Apply(PositiveExpression* expression, FragmentBuilder* builder) override;
    void Apply(NegativeExpression* expression, FragmentBuilder* builder) override;
    void Apply(UsingExpression* expression, FragmentBuilder* builder) override;
};

class FragmentBuilder {
public:
    FragmentBuilder(CompactAutomaton& _target, nint _existingStates, nint _existingTransitions,
                    bool _sharedExits, std::pmr::memory_resource* scratch)
        : target(_target),
          sharedExits(_sharedExits),
          existingStates(_existingStates),
          existingTransitions(_existingTransitions),
          tasks(scratch),
          pieces(scratch) {}

    Fragment Build(Expression* root) {
        tasks.reserve(kStackStart);
        pieces.reserve(kStackStart);
        Schedule(Step::Expand, root);
        while (!tasks.empty()) {
            // Field by field: the task was often scheduled just before.
            const Task& top = tasks.back();
            Task task;
            task.step = top.step;
            task.node = top.node;
            task.copies = top.copies;
            tasks.pop_back();
            Run(task);
        }
        return Pop().fragment;
    }

    // Expansion steps, called through ExpandAlgorithm.

    void CharSet(CharSetExpression* expression) {
        Fragment fragment = NewFragment();
        for (nint i = 0; i < expression->ranges.size(); i++) {
            Edge(fragment.start, fragment.end, Transition::Chars, expression->ranges[i]);
        }
        Push(fragment);
    }

    void Sequence(SequenceExpression* expression) {
        Schedule(Step::Join, expression);
        Schedule(Step::Expand, expression->right.Obj());
        Schedule(Step::Expand, expression->left.Obj());
    }

    void Alternate(AlternateExpression* expression) {
        Push(NewFragment());
        Schedule(Step::CloseAlternate, expression);
        Schedule(Step::Expand, expression->right.Obj());
        Schedule(Step::Expand, expression->left.Obj());
    }

    void Begin() {
        Fragment fragment = NewFragment();
        Edge(fragment.start, fragment.end, Transition::BeginString);
        Push(fragment);
    }

    void End() {
        Fragment fragment = NewFragment();
        Edge(fragment.start, fragment.end, Transition::EndString);
        Push(fragment);
    }

    void Capture(CaptureExpression* expression) {
        Fragment fragment = NewFragment();
        Push(fragment, CaptureNumber(expression->name));
        Schedule(Step::CloseCapture, expression);
        Schedule(Step::Expand, expression->expression.Obj());
    }

    void Match(MatchExpression* expression) {
        nint capture = CaptureNumber(expression->name);
        Fragment fragment = NewFragment();
        Edge(fragment.start, fragment.end, Transition::Match, CharRange(), capture,
             expression->index);
        Push(fragment);
    }

    void LookAhead(Expression* expression, Expression* body, Step close) {
        Push(NewFragment());
        Schedule(close, expression);
        Schedule(Step::Expand, body);
    }

    void Loop(LoopExpression* expression) {
        Push(Fragment());  // the head: the copies attached so far
        NextLoopCopy(expression, 0);
    }

private:
    CompactAutomaton& target;
    const bool sharedExits;    // SharesExit loops skip to one exit
    nint existingStates;       // states of the model the fragment is added to
    nint existingTransitions;  // transitions of that model
    ScratchVector<Task> tasks;
    ScratchVector<Piece> pieces;

    // Both stacks are written in place, field by field (see CompactAutomaton::NewEdge).
    void Schedule(Step step, Expression* node, nint copies = 0) {
        tasks.emplace_back();
        Task& task = tasks.back();
        task.step = step;
        task.node = node;
        task.copies = copies;
    }

    void Push(Fragment fragment, nint capture = -1, nint exit = -1) {
        pieces.emplace_back();
        Piece& piece = pieces.back();
        piece.fragment.start = fragment.start;
        piece.fragment.end = fragment.end;
        piece.capture = capture;
        piece.exit = exit;
    }

    Piece Pop() {
        const Piece& top = pieces.back();
        Piece piece;
        piece.fragment.start = top.fragment.start;
        piece.fragment.end = top.fragment.end;
        piece.capture = top.capture;
        piece.exit = top.exit;
        pieces.pop_back();
        return piece;
    }

    nint NewState() { return target.NewState(existingStates); }

    void Edge(nint from, nint to, Transition::Type type, CharRange range = CharRange(),
              nint capture = -1, nint index = -1) {
        target.NewEdge(from, to, type, range, capture, index, existingTransitions);
    }

    Fragment NewFragment() {
        nint start = NewState();
        nint end = NewState();
        return Fragment(start, end);
    }

    // `a` followed by `b`, as EpsilonNfaAlgorithm::Connect joins them.
    Fragment Connect(Fragment a, Fragment b) {
        if (a.start == -1)
            return b;
        if (b.start == -1)
            return a;
        Edge(a.end, b.start, Transition::Epsilon);
        return Fragment(a.start, b.end);
    }

    // The position of `name` in captureNames, registering it on first use; -1 for no name.
    nint CaptureNumber(const std::wstring& name) {
        if (name.empty())
            return -1;
        auto& names = target.captureNames;
        for (size_t i = 0; i < names.size(); i++) {
            if (names[i] == name)
                return static_cast<nint>(i);
        }
        names.push_back(name);
        return static_cast<nint>(names.size()) - 1;
    }

    void Run(const Task& task) {
        switch (task.step) {
            case Step::Expand: {
                ExpandAlgorithm expand;
                expand.Invoke(task.node, this);
                break;
            }
            case Step::Join: {
                Fragment right = Pop().fragment;
                Fragment left = Pop().fragment;
                Push(Connect(left, right));
                break;
            }
            case Step::CloseAlternate: {
                Fragment right = Pop().fragment;
                Fragment left = Pop().fragment;
                Fragment own = Pop().fragment;
                Edge(own.start, left.start, Transition::Epsilon);
                Edge(left.end, own.end, Transition::Epsilon);
                Edge(own.start, right.start, Transition::Epsilon);
                Edge(right.end, own.end, Transition::Epsilon);
                Push(own);
                break;
            }
            case Step::CloseCapture: {
                Fragment body = Pop().fragment;
                Piece own = Pop();
                Edge(own.fragment.start, body.start, Transition::Capture, CharRange(), own.capture);
                Edge(body.end, own.fragment.end, Transition::End);
                Push(own.fragment);
                break;
            }
            case Step::ClosePositive:
            case Step::CloseNegative: {
                Fragment body = Pop().fragment;
                Fragment own = Pop().fragment;
                Edge(
                    own.start, body.start,
                    task.step == Step::ClosePositive ? Transition::Positive : Transition::Negative);
                Edge(body.end, own.end, Transition::End);
                if (task.step == Step::CloseNegative)
                    Edge(own.start, own.end, Transition::NegativeFail);
                Push(own);
                break;
            }
            case Step::AttachCopy: {
                LoopExpression* loop = static_cast<LoopExpression*>(task.node);
                Fragment body = Pop().fragment;
                Piece head = Pop();
                const Fragment attached =
                    AttachCopy(loop, task.copies, head.fragment, body, head.exit);
                Push(attached, -1, head.exit);
                NextLoopCopy(loop, task.copies + 1);
                break;
            }
        }
    }

    // Copies 0 to min-1 are mandatory; then either one looping copy (no upper bound) or
    // max-min optional ones, each skippable on its own or, where they share an exit (`exit`, made
    // with the first of them), skippable with the copies after it.
    Fragment AttachCopy(LoopExpression* loop, nint copies, Fragment head, Fragment body,
                        nint& exit) {
        if (copies < MandatoryCopies(loop))
            return Connect(head, body);
        if (loop->max == -1) {
            if (head.start == -1) {
                nint state = NewState();
                head = Fragment(state, state);
            }
            nint loopBegin = head.end;
            nint loopEnd = NewState();
            SkippableEdges(loopBegin, body.start, body.end, loopBegin, loopEnd, loop->preferlong);
            head.end = loopEnd;
            return head;
        }
        Fragment optional = NewFragment();
        const bool shared = sharedExits && SharesExit(loop);
        if (shared && exit == -1)
            exit = NewState();
        SkippableEdges(optional.start, body.start, body.end, optional.end,
                       shared ? exit : optional.end, loop->preferlong);
        return Connect(head, optional);
    }

    // Into the body and back out of it, and the Nop that skips it: the body first when the loop
    // prefers the longer match, the skip first when it prefers the shorter one.
    void SkippableEdges(nint from, nint bodyStart, nint bodyEnd, nint back, nint skipTo,
                        bool preferlong) {
        if (!preferlong)
            Edge(from, skipTo, Transition::Nop);
        Edge(from, bodyStart, Transition::Epsilon);
        Edge(bodyEnd, back, Transition::Epsilon);
        if (preferlong)
            Edge(from, skipTo, Transition::Nop);
    }

    static nint MandatoryCopies(LoopExpression* loop) { return loop->min > 0 ? loop->min : 0; }

    // Schedules the next body copy of a loop whose head has `copies` copies attached, or closes
    // the loop. A loop that allows no copy at all becomes one fresh state, entry and exit alike,
    // so that it can stand wherever a fragment can.
    void NextLoopCopy(LoopExpression* loop, nint copies) {
        nint mandatory = MandatoryCopies(loop);
        bool more = copies < mandatory || (loop->max == -1 && copies == mandatory) ||
                    (loop->max != -1 && copies < loop->max);
        if (more) {
            Schedule(Step::AttachCopy, loop, copies);
            Schedule(Step::Expand, loop->expression.Obj());
            return;
        }
        if (pieces.back().fragment.start == -1) {
            nint state = NewState();
            pieces.back().fragment = Fragment(state, state);
        }
        // The last copy's way out joins the shared exit, which ends the loop.
        Piece& head = pieces.back();
        if (head.exit != -1) {
            Edge(head.fragment.end, head.exit, Transition::Epsilon);
            head.fragment.end = head.exit;
            head.exit = -1;
        }
    }
};

void ExpandAlgorithm::Apply(CharSetExpression* expression, FragmentBuilder* builder) {
    builder->CharSet(expression);
}

void ExpandAlgorithm::Apply(LoopExpression* expression, FragmentBuilder* builder) {
    builder->Loop(expression);
}

void ExpandAlgorithm::Apply(SequenceExpression* expression, FragmentBuilder* builder) {
    builder->Sequence(expression);
}

void ExpandAlgorithm::Apply(AlternateExpression* expression, FragmentBuilder* builder) {
    builder->Alternate(expression);
}

void ExpandAlgorithm::Apply(BeginExpression*, FragmentBuilder* builder) {
    builder->Begin();
}

void ExpandAlgorithm::Apply(EndExpression*, FragmentBuilder* builder) {
    builder->End();
}

void ExpandAlgorithm::Apply(CaptureExpression* expression, FragmentBuilder* builder) {
    builder->Capture(expression);
}

void ExpandAlgorithm::Apply(MatchExpression* expression, FragmentBuilder* builder) {
    builder->Match(expression);
}

void ExpandAlgorithm::Apply(PositiveExpression* expression, FragmentBuilder* builder) {
    builder->LookAhead(expression, expression->expression.Obj(), Step::ClosePositive);
}

void ExpandAlgorithm::Apply(NegativeExpression* expression, FragmentBuilder* builder) {
    builder->LookAhead(expression, expression->expression.Obj(), Step::CloseNegative);
}

void ExpandAlgorithm::Apply(UsingExpression*, FragmentBuilder*) {
    throw UsingExpressionMessage;
}

// Builds the fragment of `expression` in the compact form and adds it to `target`, with the
// capture names it registers.
EpsilonNfa BuildInto(Expression* expression, Automaton* target) {
    CompactAutomaton compact;
    for (nint i = 0; i < target->captureNames.size(); i++)
        compact.captureNames.push_back(target->captureNames[i]);
    nint start, end;
    BuildEpsilonNfa(expression, compact, start, end, target->states.size(),
                    target->transitions.size());
    std::vector<State*> created;
    Materialize(compact, target, &created);
    for (size_t i = target->captureNames.size(); i < compact.captureNames.size(); i++)
        target->captureNames.add(compact.captureNames[i]);
    if (start == -1)
        return EpsilonNfa();
    return EpsilonNfa(created[start], created[end]);
}

}  // namespace

void CheckEpsilonNfaSize(Expression* expression, nint& states, nint& transitions,
                         bool sharedExits) {
    AutomatonSize size = SizeEstimator(sharedExits).Of(expression);
    if (size.states > MaxAutomatonStates || size.transitions > MaxAutomatonTransitions)
        throw ExpressionTooComplexMessage;
    states = static_cast<nint>(size.states);
    transitions = static_cast<nint>(size.transitions);
}

void BuildEpsilonNfa(Expression* expression, CompactAutomaton& target, nint& start, nint& end,
                     nint existingStates, nint existingTransitions, bool sharedExits) {
    ScratchArena arena;
    Fragment fragment =
        FragmentBuilder(target, existingStates, existingTransitions, sharedExits, arena.Resource())
            .Build(expression);
    start = fragment.start;
    end = fragment.end;
}

EpsilonNfa EpsilonNfaAlgorithm::Connect(EpsilonNfa a, EpsilonNfa b, Automaton* target) {
    if (!a.start)
        return b;
    if (!b.start)
        return a;
    target->NewEpsilon(a.end, b.start);
    return EpsilonNfa(a.start, b.end);
}

EpsilonNfa EpsilonNfaAlgorithm::Apply(CharSetExpression* expression, Automaton* target) {
    return BuildInto(expression, target);
}

EpsilonNfa EpsilonNfaAlgorithm::Apply(LoopExpression* expression, Automaton* target) {
    return BuildInto(expression, target);
}

EpsilonNfa EpsilonNfaAlgorithm::Apply(SequenceExpression* expression, Automaton* target) {
    return BuildInto(expression, target);
}

EpsilonNfa EpsilonNfaAlgorithm::Apply(AlternateExpression* expression, Automaton* target) {
    return BuildInto(expression, target);
}

EpsilonNfa EpsilonNfaAlgorithm::Apply(BeginExpression* expression, Automaton* target) {
    return BuildInto(expression, target);
}

EpsilonNfa EpsilonNfaAlgorithm::Apply(EndExpression* expression, Automaton* target) {
    return BuildInto(expression, target);
}

EpsilonNfa EpsilonNfaAlgorithm::Apply(CaptureExpression* expression, Automaton* target) {
    return BuildInto(expression, target);
}

EpsilonNfa EpsilonNfaAlgorithm::Apply(MatchExpression* expression, Automaton* target) {
    return BuildInto(expression, target);
}

EpsilonNfa EpsilonNfaAlgorithm::Apply(PositiveExpression* expression, Automaton* target) {
    return BuildInto(expression, target);
}

EpsilonNfa EpsilonNfaAlgorithm::Apply(NegativeExpression* expression, Automaton* target) {
    return BuildInto(expression, target);
}

EpsilonNfa EpsilonNfaAlgorithm::Apply(UsingExpression* expression, Automaton* target) {
    return BuildInto(expression, target);
}

Automaton::Ref Expression::GenerateEpsilonNfa() {
    nint states, transitions;
    CheckEpsilonNfaSize(this, states, transitions);
    Automaton::Ref automaton = new Automaton;
    EpsilonNfa fragment = EpsilonNfaAlgorithm().Invoke(this, automaton.Obj());
    automaton->startState = fragment.start;
    fragment.end->finalstate = true;
    return automaton;
}

}  // namespace regex_internal
}  // namespace nubo
