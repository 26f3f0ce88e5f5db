// The syntax tree of a pattern and the visitor framework every compiler pass is written in.
//
// A pattern becomes a tree of Expression nodes, one class per construct of the language:
// character sets, loops, sequences, alternations, the two anchors, captures, back-references,
// the two look-aheads and references to named definitions. Nodes are always owned through
// Expression::Ref and may be shared by several parents (named-expression resolution makes every
// reference to one definition the same node); a node never points to its parent. A parsed
// pattern is a RegexExpression: its named definitions and its main expression.
//
// Passes use double dispatch. A node's Apply calls the visitor's Visit overload for its own
// class; RegexExpressionAlgorithm<ReturnType, ParameterType> turns that into a typed
// Apply(X* node, ParameterType parameter) per node class, and Invoke runs it on a subtree:
//
//   class CountSets : public RegexExpressionAlgorithm<nint, void*> {
//       nint Apply(CharSetExpression*, void*) override { return 1; }
//       nint Apply(SequenceExpression* e, void*) override {
//           return Invoke(e->left, nullptr) + Invoke(e->right, nullptr);
//       }
//       ...  // one Apply per node class
//   };
//   nint sets = CountSets().Invoke(tree, nullptr);
//
// A nested Invoke overwrites returnValue and parameterValue; that is sound because Visit reads
// the parameter before calling Apply and stores the result only after Apply returns. One
// algorithm object serves one traversal at a time.
//
// Destroying a tree never recurses once per node: a dying node hands its children to a
// per-thread worklist that the outermost dying node drains, so the left-nested chains that long
// sequences and alternations become (as deep as they are long) are released in constant stack.
#ifndef NUBO_REGEX_REGEXEXPRESSION_H
#define NUBO_REGEX_REGEXEXPRESSION_H

#include <string>

#include "nubo/Basic/Basic.h"
#include "nubo/Basic/Pointer.h"
#include "nubo/Collections/Dictionary.h"
#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexData.h"

namespace nubo {
namespace regex_internal {

class IRegexExpressionAlgorithm;
enum class ExpressionKind;  // RegexExpressionKind.h
class Expression;
ExpressionKind KindOf(Expression* expression);

// The abstract node. Besides dispatch it offers the whole-tree operations of the compiler;
// each is implemented beside the pass that does the work.
class NUBO_API Expression : public Object, public NotCopyable {
public:
    typedef Ptr<Expression> Ref;
    typedef collections::Dictionary<std::wstring, Expression::Ref, std::wstring, Expression*> Map;

    virtual ~Expression();
    // Calls algorithm.Visit(this) with the overload of the node's own class.
    virtual void Apply(IRegexExpressionAlgorithm& algorithm) = 0;

    // Whether the tree under this node and the tree under `expression` have the same shape and
    // contents (character sets compared range by range, as stored).
    bool IsEqual(Expression* expression);
    // True when the tree uses only sets, concatenation, alternation and greedy loops.
    bool HasNoExtension();
    // True when the tree uses nothing beyond HasNoExtension's constructs and captures.
    bool CanTreatAsPure();
    // Builds the alphabet of this tree alone, rewrites every set over it, and stores it in
    // `subset`.
    void NormalizeCharSet(CharRange::List& subset);
    // Adds this tree's sets to the alphabet in `subset`; the tree is not changed.
    void CollectCharSet(CharRange::List& subset);
    // Rewrites every set of this tree over the alphabet `subset`, which is not changed.
    void ApplyCharSet(CharRange::List& subset);
    // Builds the epsilon-NFA of a resolved, normalised tree (declared in RegexAutomaton.h).
    Ptr<Automaton> GenerateEpsilonNfa();

protected:
    // The node's class, one more than its ExpressionKind, written by the constructor of each
    // node class, so that the passes walking a tree tell a node's class without a dispatch
    // through Apply; 0 leaves KindOf to ask Apply.
    unsigned char kindTag = 0;

    friend ExpressionKind KindOf(Expression* expression);
};

// One character out of the union of `ranges`; with `reverse`, one character outside it.
// Sets built by the parser and the builder hold pairwise disjoint ranges.
class NUBO_API CharSetExpression : public Expression {
public:
    CharRange::List ranges;  // the characters of the set, ascending
    bool reverse;            // negated set

    CharSetExpression() : reverse(false) { kindTag = 1; }
    ~CharSetExpression() override;
    void Apply(IRegexExpressionAlgorithm& algorithm) override;

    // Adds `range` (its bounds put in order first) unless it overlaps a range already in the
    // set; returns whether it was added. Ranges that only touch do not overlap.
    bool AddRangewithConflict(CharRange range);
};

// `expression` repeated `min` to `max` times (`max` -1: no upper bound).
class NUBO_API LoopExpression : public Expression {
public:
    nint min;                    // fewest repetitions
    nint max;                    // most repetitions, -1 for no upper bound
    bool preferlong;             // greedy (true) or lazy (false)
    Expression::Ref expression;  // the repeated body

    LoopExpression() : min(0), max(-1), preferlong(true) { kindTag = 2; }
    ~LoopExpression() override;
    void Apply(IRegexExpressionAlgorithm& algorithm) override;
};

// `left` followed by `right`. A run of units a b c is SequenceExpression(Sequence(a, b), c).
class NUBO_API SequenceExpression : public Expression {
public:
    Expression::Ref left;   // what comes first
    Expression::Ref right;  // what follows

    SequenceExpression() { kindTag = 3; }
    ~SequenceExpression() override;
    void Apply(IRegexExpressionAlgorithm& algorithm) override;
};

// `left` or `right`. a|b|c is AlternateExpression(AlternateExpression(a, b), c).
class NUBO_API AlternateExpression : public Expression {
public:
    Expression::Ref left;   // the first alternative
    Expression::Ref right;  // the second alternative

    AlternateExpression() { kindTag = 4; }
    ~AlternateExpression() override;
    void Apply(IRegexExpressionAlgorithm& algorithm) override;
};

// `^`: the start of the text.
class NUBO_API BeginExpression : public Expression {
public:
    BeginExpression() { kindTag = 5; }
    ~BeginExpression() override;
    void Apply(IRegexExpressionAlgorithm& algorithm) override;
};

// `$`: the end of the text.
class NUBO_API EndExpression : public Expression {
public:
    EndExpression() { kindTag = 6; }
    ~EndExpression() override;
    void Apply(IRegexExpressionAlgorithm& algorithm) override;
};

// Captures what `expression` matched, under `name` (empty: an unnamed capture).
class NUBO_API CaptureExpression : public Expression {
public:
    std::wstring name;           // the group's name, or empty
    Expression::Ref expression;  // the captured body

    CaptureExpression() { kindTag = 7; }
    ~CaptureExpression() override;
    void Apply(IRegexExpressionAlgorithm& algorithm) override;
};

// Matches the text of an earlier capture again, chosen by `name` and `index`.
class NUBO_API MatchExpression : public Expression {
public:
    std::wstring name;  // the capture's name, or empty
    nint index;         // the number written in the pattern, -1 when none was written

    MatchExpression() : index(-1) { kindTag = 8; }
    ~MatchExpression() override;
    void Apply(IRegexExpressionAlgorithm& algorithm) override;
};

// Positive look-ahead: `expression` must match here, and nothing is consumed.
class NUBO_API PositiveExpression : public Expression {
public:
    Expression::Ref expression;  // what must follow

    PositiveExpression() { kindTag = 9; }
    ~PositiveExpression() override;
    void Apply(IRegexExpressionAlgorithm& algorithm) override;
};

// Negative look-ahead: `expression` must not match here, and nothing is consumed.
class NUBO_API NegativeExpression : public Expression {
public:
    Expression::Ref expression;  // what must not follow

    NegativeExpression() { kindTag = 10; }
    ~NegativeExpression() override;
    void Apply(IRegexExpressionAlgorithm& algorithm) override;
};

// A reference (<&name>) to a named definition; resolution replaces it by the definition.
class NUBO_API UsingExpression : public Expression {
public:
    std::wstring name;  // the definition referred to

    UsingExpression() { kindTag = 11; }
    ~UsingExpression() override;
    void Apply(IRegexExpressionAlgorithm& algorithm) override;
};

// A parsed pattern: the named definitions (<#name>...) and the main expression.
class NUBO_API RegexExpression : public Object, public NotCopyable {
public:
    typedef Ptr<RegexExpression> Ref;

    Expression::Map definitions;  // named sub-expressions, keyed by their unique names
    Expression::Ref expressions;  // the main expression

    RegexExpression() {}
    ~RegexExpression() override;

    // The main expression with every reference replaced by its resolved definition. Leaves
    // this object unchanged; every call builds a new tree.
    Expression::Ref Merge();
};

// The dispatch interface: one Visit per node class, called by the node's Apply.
class NUBO_API IRegexExpressionAlgorithm : public Interface {
public:
    virtual void Visit(CharSetExpression* expression) = 0;
    virtual void Visit(LoopExpression* expression) = 0;
    virtual void Visit(SequenceExpression* expression) = 0;
    virtual void Visit(AlternateExpression* expression) = 0;
    virtual void Visit(BeginExpression* expression) = 0;
    virtual void Visit(EndExpression* expression) = 0;
    virtual void Visit(CaptureExpression* expression) = 0;
    virtual void Visit(MatchExpression* expression) = 0;
    virtual void Visit(PositiveExpression* expression) = 0;
    virtual void Visit(UsingExpression* expression) = 0;
    virtual void Visit(NegativeExpression* expression) = 0;
};

// The typed base of every pass: derive, override the eleven Apply operations, call Invoke.
template <typename ReturnType, typename ParameterType>
class NUBO_API RegexExpressionAlgorithm : public Object, public IRegexExpressionAlgorithm {
public:
    ReturnType returnValue;         // the result of the most recent Apply reached by Visit
    ParameterType* parameterValue;  // the parameter of the innermost running Invoke

    RegexExpressionAlgorithm() : returnValue(), parameterValue(nullptr) {}

    virtual ReturnType Apply(CharSetExpression* expression, ParameterType parameter) = 0;
    virtual ReturnType Apply(LoopExpression* expression, ParameterType parameter) = 0;
    virtual ReturnType Apply(SequenceExpression* expression, ParameterType parameter) = 0;
    virtual ReturnType Apply(AlternateExpression* expression, ParameterType parameter) = 0;
    virtual ReturnType Apply(BeginExpression* expression, ParameterType parameter) = 0;
    virtual ReturnType Apply(EndExpression* expression, ParameterType parameter) = 0;
    virtual ReturnType Apply(CaptureExpression* expression, ParameterType parameter) = 0;
    virtual ReturnType Apply(MatchExpression* expression, ParameterType parameter) = 0;
    virtual ReturnType Apply(PositiveExpression* expression, ParameterType parameter) = 0;
    virtual ReturnType Apply(NegativeExpression* expression, ParameterType parameter) = 0;
    virtual ReturnType Apply(UsingExpression* expression, ParameterType parameter) = 0;

    void Visit(CharSetExpression* expression) override { Dispatch(expression); }
    void Visit(LoopExpression* expression) override { Dispatch(expression); }
    void Visit(SequenceExpression* expression) override { Dispatch(expression); }
    void Visit(AlternateExpression* expression) override { Dispatch(expression); }
    void Visit(BeginExpression* expression) override { Dispatch(expression); }
    void Visit(EndExpression* expression) override { Dispatch(expression); }
    void Visit(CaptureExpression* expression) override { Dispatch(expression); }
    void Visit(MatchExpression* expression) override { Dispatch(expression); }
    void Visit(PositiveExpression* expression) override { Dispatch(expression); }
    void Visit(UsingExpression* expression) override { Dispatch(expression); }
    void Visit(NegativeExpression* expression) override { Dispatch(expression); }

    // Runs the pass on `expression` (which must not be null) and returns its result.
    ReturnType Invoke(Expression* expression, ParameterType parameter) {
        NUBO_ASSERT(expression != nullptr, "expression != nullptr");
        parameterValue = &parameter;
        expression->Apply(*this);
        return returnValue;
    }

    // The same on the node `expression` holds; the copy keeps it alive during the call.
    ReturnType Invoke(Expression::Ref expression, ParameterType parameter) {
        return Invoke(expression.Obj(), parameter);
    }

private:
    // The parameter is read before Apply runs, the result stored only after it returned, so a
    // nested Invoke inside Apply cannot disturb either.
    template <typename X>
    void Dispatch(X* expression) {
        returnValue = Apply(expression, *parameterValue);
    }
};

// The same for passes that compute nothing and only walk or rewrite the tree.
template <typename ParameterType>
class NUBO_API RegexExpressionAlgorithm<void, ParameterType> : public Object,
                                                               public IRegexExpressionAlgorithm {
public:
    ParameterType* parameterValue;  // the parameter of the innermost running Invoke

    RegexExpressionAlgorithm() : parameterValue(nullptr) {}

    virtual void Apply(CharSetExpression* expression, ParameterType parameter) = 0;
    virtual void Apply(LoopExpression* expression, ParameterType parameter) = 0;
    virtual void Apply(SequenceExpression* expression, ParameterType parameter) = 0;
    virtual void Apply(AlternateExpression* expression, ParameterType parameter) = 0;
    virtual void Apply(BeginExpression* expression, ParameterType parameter) = 0;
    virtual void Apply(EndExpression* expression, ParameterType parameter) = 0;
    virtual void Apply(CaptureExpression* expression, ParameterType parameter) = 0;
    virtual void Apply(MatchExpression* expression, ParameterType parameter) = 0;
    virtual void Apply(PositiveExpression* expression, ParameterType parameter) = 0;
    virtual void Apply(NegativeExpression* expression, ParameterType parameter) = 0;
    virtual void Apply(UsingExpression* expression, ParameterType parameter) = 0;

    void Visit(CharSetExpression* expression) override { Apply(expression, *parameterValue); }
    void Visit(LoopExpression* expression) override { Apply(expression, *parameterValue); }
    void Visit(SequenceExpression* expression) override { Apply(expression, *parameterValue); }
    void Visit(AlternateExpression* expression) override { Apply(expression, *parameterValue); }
    void Visit(BeginExpression* expression) override { Apply(expression, *parameterValue); }
    void Visit(EndExpression* expression) override { Apply(expression, *parameterValue); }
    void Visit(CaptureExpression* expression) override { Apply(expression, *parameterValue); }
    void Visit(MatchExpression* expression) override { Apply(expression, *parameterValue); }
    void Visit(PositiveExpression* expression) override { Apply(expression, *parameterValue); }
    void Visit(UsingExpression* expression) override { Apply(expression, *parameterValue); }
    void Visit(NegativeExpression* expression) override { Apply(expression, *parameterValue); }

    // Runs the pass on `expression` (which must not be null).
    void Invoke(Expression* expression, ParameterType parameter) {
        NUBO_ASSERT(expression != nullptr, "expression != nullptr");
        parameterValue = &parameter;
        expression->Apply(*this);
    }

    // The same on the node `expression` holds; the copy keeps it alive during the call.
    void Invoke(Expression::Ref expression, ParameterType parameter) {
        Invoke(expression.Obj(), parameter);
    }
};

// ---- The passes over the tree: analyses, resolution and character-set normalisation ----
//
// Each is a short-lived algorithm object for one traversal; the Expression and RegexExpression
// operations above create them. They walk deep trees with an explicit stack of their own, so no
// pattern's length or nesting shows in the native stack, and they walk a subtree that several
// parents share (after resolution) only once, which changes no result.

// Whether two trees have the same shape and contents; the parameter is the other tree's node.
class NUBO_API IsEqualAlgorithm : public RegexExpressionAlgorithm<bool, Expression*> {
public:
    bool Apply(CharSetExpression* expression, Expression* target) override;
    bool Apply(LoopExpression* expression, Expression* target) override;
    bool Apply(SequenceExpression* expression, Expression* target) override;
    bool Apply(AlternateExpression* expression, Expression* target) override;
    bool Apply(BeginExpression* expression, Expression* target) override;
    bool Apply(EndExpression* expression, Expression* target) override;
    bool Apply(CaptureExpression* expression, Expression* target) override;
    bool Apply(MatchExpression* expression, Expression* target) override;
    bool Apply(PositiveExpression* expression, Expression* target) override;
    bool Apply(NegativeExpression* expression, Expression* target) override;
    bool Apply(UsingExpression* expression, Expression* target) override;
};

// Whether a tree holds only sets, concatenations, alternations and greedy loops.
class NUBO_API HasNoExtensionAlgorithm : public RegexExpressionAlgorithm<bool, void*> {
public:
    bool Apply(CharSetExpression* expression, void* target) override;
    bool Apply(LoopExpression* expression, void* target) override;
    bool Apply(SequenceExpression* expression, void* target) override;
    bool Apply(AlternateExpression* expression, void* target) override;
    bool Apply(BeginExpression* expression, void* target) override;
    bool Apply(EndExpression* expression, void* target) override;
    bool Apply(CaptureExpression* expression, void* target) override;
    bool Apply(MatchExpression* expression, void* target) override;
    bool Apply(PositiveExpression* expression, void* target) override;
    bool Apply(NegativeExpression* expression, void* target) override;
    bool Apply(UsingExpression* expression, void* target) override;
};

// The same, with captures allowed as well.
class NUBO_API CanTreatAsPureAlgorithm : public RegexExpressionAlgorithm<bool, void*> {
public:
    bool Apply(CharSetExpression* expression, void* target) override;
    bool Apply(LoopExpression* expression, void* target) override;
    bool Apply(SequenceExpression* expression, void* target) override;
    bool Apply(AlternateExpression* expression, void* target) override;
    bool Apply(BeginExpression* expression, void* target) override;
    bool Apply(EndExpression* expression, void* target) override;
    bool Apply(CaptureExpression* expression, void* target) override;
    bool Apply(MatchExpression* expression, void* target) override;
    bool Apply(PositiveExpression* expression, void* target) override;
    bool Apply(NegativeExpression* expression, void* target) override;
    bool Apply(UsingExpression* expression, void* target) override;
};

// The state of one resolution run (RegexExpression::Merge).
class NUBO_API MergeParameter {
public:
    Expression::Map definitions;  // resolved definitions by name; an empty Ref while resolving
    RegexExpression* regex;       // the parsed pattern supplying the bodies; not owned

    MergeParameter();
    ~MergeParameter();
};

// Copies a tree, replacing every reference by the one resolved subtree of its definition.
// Throws "Regular expression syntax error: Found reference loops ." for a reference met while
// its own definition is being resolved, and "Regular expression syntax error: Cannot find sub
// expression reference." for a name without a definition (both const char*).
class NUBO_API MergeAlgorithm : public RegexExpressionAlgorithm<Expression::Ref, MergeParameter*> {
public:
    Expression::Ref Apply(CharSetExpression* expression, MergeParameter* target) override;
    Expression::Ref Apply(LoopExpression* expression, MergeParameter* target) override;
    Expression::Ref Apply(SequenceExpression* expression, MergeParameter* target) override;
    Expression::Ref Apply(AlternateExpression* expression, MergeParameter* target) override;
    Expression::Ref Apply(BeginExpression* expression, MergeParameter* target) override;
    Expression::Ref Apply(EndExpression* expression, MergeParameter* target) override;
    Expression::Ref Apply(CaptureExpression* expression, MergeParameter* target) override;
    Expression::Ref Apply(MatchExpression* expression, MergeParameter* target) override;
    Expression::Ref Apply(PositiveExpression* expression, MergeParameter* target) override;
    Expression::Ref Apply(NegativeExpression* expression, MergeParameter* target) override;
    Expression::Ref Apply(UsingExpression* expression, MergeParameter* target) override;
};

// The alphabet under construction: pairwise disjoint ranges, ascending.
class NUBO_API NormalizedCharSet {
public:
    CharRange::List ranges;  // the subsets found so far

    NormalizedCharSet();
    ~NormalizedCharSet();
};

// Walks a tree and hands every character set to the subclass; Loop expands one set into the
// ranges it denotes (a negated set into the gaps of its complement within 1 to 65535).
class NUBO_API CharSetAlgorithm : public RegexExpressionAlgorithm<void, NormalizedCharSet*> {
public:
    using RegexExpressionAlgorithm<void, NormalizedCharSet*>::Apply;  // the set's, for subclasses
    void Apply(LoopExpression* expression, NormalizedCharSet* target) override;
    void Apply(SequenceExpression* expression, NormalizedCharSet* target) override;
    void Apply(AlternateExpression* expression, NormalizedCharSet* target) override;
    void Apply(BeginExpression* expression, NormalizedCharSet* target) override;
    void Apply(EndExpression* expression, NormalizedCharSet* target) override;
    void Apply(CaptureExpression* expression, NormalizedCharSet* target) override;
    void Apply(MatchExpression* expression, NormalizedCharSet* target) override;
    void Apply(PositiveExpression* expression, NormalizedCharSet* target) override;
    void Apply(NegativeExpression* expression, NormalizedCharSet* target) override;
    void Apply(UsingExpression* expression, NormalizedCharSet* target) override;

    // Handles one range that the set `expression` denotes.
    virtual void Process(CharSetExpression* expression, NormalizedCharSet* target,
                         CharRange range) = 0;

    // Calls Process for every range the set denotes, given its `ranges`, in ascending order.
    void Loop(CharSetExpression* expression, CharRange::List& ranges, NormalizedCharSet* target);
};

// Adds every set's ranges to the alphabet, cutting members at every boundary.
class NUBO_API BuildNormalizedCharSetAlgorithm : public CharSetAlgorithm {
public:
    using CharSetAlgorithm::Apply;
    void Apply(CharSetExpression* expression, NormalizedCharSet* target) override;
    void Process(CharSetExpression* expression, NormalizedCharSet* target,
                 CharRange range) override;
};

// Rewrites every set as the members of the alphabet that lie wholly inside it; no set stays
// negated.
class NUBO_API SetNormalizedCharSetAlgorithm : public CharSetAlgorithm {
public:
    using CharSetAlgorithm::Apply;
    void Apply(CharSetExpression* expression, NormalizedCharSet* target) override;
    void Process(CharSetExpression* expression, NormalizedCharSet* target,
                 CharRange range) override;
};

// Builds the epsilon-NFA fragment of a node into the automaton it is given (Thompson's
// construction, RegexEpsilonNfa.cpp). Each node becomes a fragment with one entry and one exit,
// glued to its neighbours by Epsilon edges. States and transitions are created in a fixed order,
// and that order is the matching priority: an alternation's left branch before its right one, a
// greedy loop's body before its skip edge (Nop), a lazy loop's skip edge first. Capture and
// back-reference names are numbered in the order the construction meets them. Every Apply
// returns the complete fragment of its node, children included; the construction keeps its
// pending work on an explicit stack, so no depth of tree consumes native stack. A
// UsingExpression (an unresolved reference) throws a narrow message.
//
//   Automaton::Ref enfa = expression->GenerateEpsilonNfa();   // one final state
//   // enfa->startState is the entry; enfa->captureNames lists the named groups.
class NUBO_API EpsilonNfaAlgorithm : public RegexExpressionAlgorithm<EpsilonNfa, Automaton*> {
public:
    // `a` followed by `b`: an Epsilon from a's exit to b's entry. An empty side yields the other.
    EpsilonNfa Connect(EpsilonNfa a, EpsilonNfa b, Automaton* target);

    EpsilonNfa Apply(CharSetExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(LoopExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(SequenceExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(AlternateExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(BeginExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(EndExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(CaptureExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(MatchExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(PositiveExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(NegativeExpression* expression, Automaton* target) override;
    EpsilonNfa Apply(UsingExpression* expression, Automaton* target) override;
};

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXEXPRESSION_H
