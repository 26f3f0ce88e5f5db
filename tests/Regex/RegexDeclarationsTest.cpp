// The compiler's declarations as callers write them: the exact types of the parser's and the
// escaping helpers' free functions, of the automaton factories and conversions, of the tree's
// operations and of every pass's Apply, Invoke and fields. A changed parameter type, passing mode
// or return type breaks callers' code at compile time, so it is pinned here at compile time too.
// Field order is pinned at run time (offsetof of classes that are not standard-layout).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexData.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"

using namespace nubo;
using namespace nubo::regex_internal;
using collections::Dictionary;
using collections::Group;
using collections::List;

namespace {

typedef std::wstring W;

// The match is exact and allows no conversion: a different const, reference or class in a member
// pointer makes it false. Same<int, const int>(), for example, is false.
template <typename A, typename B>
constexpr bool Same() {
    return std::is_same<A, B>::value;
}

// ---- the character range -----------------------------------------------------------------
static_assert(Same<decltype(CharRange::begin), wchar_t>() &&
                  Same<decltype(CharRange::end), wchar_t>(),
              "range bounds");
static_assert(Same<CharRange::List, collections::SortedList<CharRange, CharRange>>(),
              "CharRange::List");

// ---- the parser and the escaping helpers ---------------------------------------------------
typedef Expression::Ref (*ParseStep)(const wchar_t*&);
// Taking the address without a cast works only while the name has a single overload. Adding a
// second one therefore breaks this check too, even if the first keeps its type.
static_assert(Same<decltype(&ParseRegexExpression), RegexExpression::Ref (*)(const W&)>(), "");
// Each step takes the cursor by reference, so it can move the caller's position forward, while
// const protects the text itself. With a cursor passed by value, calls would still compile but the
// caller's position would stay where it was.
static_assert(Same<decltype(&ParseExpression), ParseStep>() &&
                  Same<decltype(&ParseAlt), ParseStep>() &&
                  Same<decltype(&ParseJoin), ParseStep>() &&
                  Same<decltype(&ParseUint), ParseStep>() &&
                  Same<decltype(&ParseCharset), ParseStep>() &&
                  Same<decltype(&ParseFunction), ParseStep>(),
              "parse steps");
// Unlike the steps above, this one returns the concrete node type, so a caller can reach the
// loop's own fields without a cast.
static_assert(Same<decltype(&ParseLoop), Ptr<LoopExpression> (*)(const wchar_t*&)>(), "");
static_assert(Same<decltype(&IsChar), bool (*)(const wchar_t*&, wchar_t)>(), "");
// The bool is the return value, so the number can only come back through the nint reference.
// IsName does the same with its string.
static_assert(Same<decltype(&IsPositiveInteger), bool (*)(const wchar_t*&, nint&)>(), "");
static_assert(Same<decltype(&IsName), bool (*)(const wchar_t*&, W&)>(), "");
typedef W (*TextToText)(const W&);
// The helpers take the text by const reference and return a string by value, so the argument stays
// as it was.
static_assert(Same<decltype(&EscapeTextForRegex), TextToText>() &&
                  Same<decltype(&UnescapeTextForRegex), TextToText>() &&
                  Same<decltype(&NormalizeEscapedTextForRegex), TextToText>(),
              "escaping helpers");
static_assert(Same<decltype(&IsRegexEscapedListeralString), bool (*)(const W&)>(), "");

// IsChars and IsStr take the character list as a modifiable array as well as a literal.
static_assert(
    Same<decltype(IsChars(std::declval<const wchar_t*&>(), std::declval<wchar_t*>(),
                          std::declval<wchar_t&>())),
         bool>() &&
        Same<decltype(IsChars(std::declval<const wchar_t*&>(), std::declval<wchar_t*>())),
             bool>() &&
        Same<decltype(IsStr(std::declval<const wchar_t*&>(), std::declval<wchar_t*>())), bool>(),
    "IsChars, IsStr");

// ---- the tree --------------------------------------------------------------------------------
static_assert(Same<Expression::Ref, Ptr<Expression>>(), "");
// All four template arguments must match, including the raw Expression* that stands beside the
// owning Ref.
static_assert(Same<Expression::Map, Dictionary<W, Expression::Ref, W, Expression*>>(), "");
static_assert(Same<RegexExpression::Ref, Ptr<RegexExpression>>(), "");
// Pointer conversion succeeds only for a public and unambiguous base. Private inheritance, or a
// second Object reached by another path, would fail here, whereas std::is_base_of would accept
// both.
static_assert(std::is_convertible<Expression*, Object*>::value &&
                  std::is_convertible<Expression*, NotCopyable*>::value &&
                  std::is_convertible<RegexExpression*, Object*>::value &&
                  std::is_convertible<RegexExpression*, NotCopyable*>::value,
              "public roots");
static_assert(
    Same<decltype(&Expression::Apply), void (Expression::*)(IRegexExpressionAlgorithm&)>(), "");
// Making one of these methods const would change its member pointer type and fail the check, even
// though ordinary calls would still compile.
static_assert(Same<decltype(&Expression::IsEqual), bool (Expression::*)(Expression*)>() &&
                  Same<decltype(&Expression::HasNoExtension), bool (Expression::*)()>() &&
                  Same<decltype(&Expression::CanTreatAsPure), bool (Expression::*)()>(),
              "analyses");
// The list is a modifiable reference, so a pass can change the caller's list and the same list can
// be handed to the next pass.
typedef void (Expression::*CharSetPass)(CharRange::List&);
static_assert(Same<decltype(&Expression::NormalizeCharSet), CharSetPass>() &&
                  Same<decltype(&Expression::CollectCharSet), CharSetPass>() &&
                  Same<decltype(&Expression::ApplyCharSet), CharSetPass>(),
              "character-set passes");
// The caller gets an owning reference to a complete automaton, with its start state set and its
// final state marked. Running EpsilonNfaAlgorithm by hand yields only a fragment, with neither of
// these done.
static_assert(Same<decltype(&Expression::GenerateEpsilonNfa), Automaton::Ref (Expression::*)()>(),
              "");
static_assert(Same<decltype(&RegexExpression::Merge), Expression::Ref (RegexExpression::*)()>(),
              "");
static_assert(Same<decltype(&CharSetExpression::AddRangewithConflict),
                   bool (CharSetExpression::*)(CharRange)>(),
              "");

// Field types, node by node.
static_assert(Same<decltype(CharSetExpression::ranges), CharRange::List>() &&
                  Same<decltype(CharSetExpression::reverse), bool>(),
              "CharSetExpression");
// Naming a non-static field without an object is allowed here because decltype does not evaluate
// its operand. It yields the declared type of the field.
static_assert(Same<decltype(LoopExpression::min), nint>() &&
                  Same<decltype(LoopExpression::max), nint>() &&
                  Same<decltype(LoopExpression::preferlong), bool>() &&
                  Same<decltype(LoopExpression::expression), Expression::Ref>(),
              "LoopExpression");
// Children are held by owning references, so a parent node keeps its subtrees alive after the
// caller lets go of its own references.
static_assert(Same<decltype(SequenceExpression::left), Expression::Ref>() &&
                  Same<decltype(SequenceExpression::right), Expression::Ref>() &&
                  Same<decltype(AlternateExpression::left), Expression::Ref>() &&
                  Same<decltype(AlternateExpression::right), Expression::Ref>(),
              "binary nodes");
// Names are stored as strings by value, so a node does not depend on the lifetime of the pattern
// text it was built from.
static_assert(Same<decltype(CaptureExpression::name), W>() &&
                  Same<decltype(CaptureExpression::expression), Expression::Ref>() &&
                  Same<decltype(MatchExpression::name), W>() &&
                  Same<decltype(MatchExpression::index), nint>() &&
                  Same<decltype(UsingExpression::name), W>(),
              "named nodes");
static_assert(Same<decltype(PositiveExpression::expression), Expression::Ref>() &&
                  Same<decltype(NegativeExpression::expression), Expression::Ref>(),
              "look-aheads");
// Despite its plural name, expressions is a single reference to one tree, while definitions is a
// map of named ones.
static_assert(Same<decltype(RegexExpression::definitions), Expression::Map>() &&
                  Same<decltype(RegexExpression::expressions), Expression::Ref>(),
              "RegexExpression");

// Every node class is a concrete, default-constructible Expression with its own Apply, and the
// dispatch interface has a Visit for it.
// clang-format off
#define NUBO_FOR_EACH_NODE(X) \
    X(CharSetExpression)      \
    X(LoopExpression)         \
    X(SequenceExpression)     \
    X(AlternateExpression)    \
    X(BeginExpression)        \
    X(EndExpression)          \
    X(CaptureExpression)      \
    X(MatchExpression)        \
    X(PositiveExpression)     \
    X(NegativeExpression)     \
    X(UsingExpression)
// clang-format on

#define NUBO_CHECK_NODE(Node)                                                            \
    static_assert(std::is_convertible<Node*, Expression*>::value &&                      \
                      std::is_default_constructible<Node>::value &&                      \
                      !std::is_abstract<Node>::value,                                    \
                  #Node);                                                                \
    static_assert(Same<decltype(static_cast<void (IRegexExpressionAlgorithm::*)(Node*)>( \
                           &IRegexExpressionAlgorithm::Visit)),                          \
                       void (IRegexExpressionAlgorithm::*)(Node*)>(),                    \
                  #Node);
// This expands to two assertions per listed node class. The static_cast selects the Visit overload
// for exactly that pointer type, so a Visit taking Expression* would not stand in for a missing
// one. A new node class is covered only once it is added to the list; the same list also drives
// the Apply checks below.
NUBO_FOR_EACH_NODE(NUBO_CHECK_NODE)

// ---- the passes ------------------------------------------------------------------------------
static_assert(std::is_convertible<IRegexExpressionAlgorithm*, Interface*>::value, "");

// Apply(X*, P) returning R for every node class X, on the pass class A.
#define NUBO_CHECK_APPLY(Node) \
    static_assert(             \
        Same<decltype(static_cast<R (A::*)(Node*, P)>(&A::Apply)), R (A::*)(Node*, P)>(), #Node);
// The body holds nothing but assertions, and those that depend on the parameters are checked only
// when the template is instantiated. NUBO_CHECK_APPLY uses the names A, R and P directly, so these
// parameters must keep them.
template <typename A, typename R, typename P>
struct PassShape {
    NUBO_FOR_EACH_NODE(NUBO_CHECK_APPLY)
    static_assert(Same<decltype(static_cast<R (A::*)(Expression*, P)>(&A::Invoke)),
                       R (A::*)(Expression*, P)>(),
                  "Invoke on a node");
    // Both overloads are needed by callers: one passes a raw node pointer, another an owning Ref.
    // The casts pick each overload by its exact signature.
    static_assert(Same<decltype(static_cast<R (A::*)(Expression::Ref, P)>(&A::Invoke)),
                       R (A::*)(Expression::Ref, P)>(),
                  "Invoke on a Ref");
    // The second conversion ties R and P to the real base class, so an instantiation below with
    // the wrong result or parameter type fails here.
    static_assert(std::is_convertible<A*, Object*>::value &&
                      std::is_convertible<A*, RegexExpressionAlgorithm<R, P>*>::value,
                  "bases");
    // The field is a pointer to the parameter, not a copy of it. For IsEqualAlgorithm, P is
    // Expression*, so the field has the type Expression**.
    static_assert(Same<decltype(A::parameterValue), P*>(), "parameterValue");
};
// Instantiating this also instantiates its base, so a pass that returns a value gets all the
// checks of PassShape plus the one on returnValue.
template <typename A, typename R, typename P>
struct ValuePassShape : PassShape<A, R, P> {
    static_assert(Same<decltype(A::returnValue), R>(), "returnValue");
};

// These explicit instantiations make the assertions run; without them the templates would never be
// checked against a pass. The arguments are the pass, its result type and its parameter type.
template struct ValuePassShape<IsEqualAlgorithm, bool, Expression*>;
// HasNoExtension and CanTreatAsPure take no argument, yet the Apply signature still has a
// parameter slot, which these two passes fill with void*.
template struct ValuePassShape<HasNoExtensionAlgorithm, bool, void*>;
template struct ValuePassShape<CanTreatAsPureAlgorithm, bool, void*>;
template struct ValuePassShape<MergeAlgorithm, Expression::Ref, MergeParameter*>;
template struct ValuePassShape<EpsilonNfaAlgorithm, EpsilonNfa, Automaton*>;
// The two void passes use PassShape directly, because a returnValue field of type void cannot
// exist.
template struct PassShape<BuildNormalizedCharSetAlgorithm, void, NormalizedCharSet*>;
template struct PassShape<SetNormalizedCharSetAlgorithm, void, NormalizedCharSet*>;

static_assert(std::is_abstract<CharSetAlgorithm>::value &&
                  std::is_convertible<BuildNormalizedCharSetAlgorithm*, CharSetAlgorithm*>::value &&
                  std::is_convertible<SetNormalizedCharSetAlgorithm*, CharSetAlgorithm*>::value,
              "CharSetAlgorithm is the base of both character-set passes");
// Loop calls Process with the ranges a set denotes, and a derived pass supplies Process. For a
// reversed set of b..c, Process receives 1..a and then d..65535. Taking the address here also
// requires the method to be public.
static_assert(Same<decltype(&CharSetAlgorithm::Process),
                   void (CharSetAlgorithm::*)(CharSetExpression*, NormalizedCharSet*, CharRange)>(),
              "");
static_assert(
    Same<decltype(&CharSetAlgorithm::Loop),
         void (CharSetAlgorithm::*)(CharSetExpression*, CharRange::List&, NormalizedCharSet*)>(),
    "");
// Fragments are passed and returned by value, which is cheap since each holds two state pointers.
// The automaton is passed separately because a fragment has no link to its owner.
static_assert(Same<decltype(&EpsilonNfaAlgorithm::Connect),
                   EpsilonNfa (EpsilonNfaAlgorithm::*)(EpsilonNfa, EpsilonNfa, Automaton*)>(),
              "");
// The definitions are held as a map by value, but regex is a raw pointer that does not keep the
// expression alive, so the expression must outlive the parameter object.
static_assert(Same<decltype(MergeParameter::definitions), Expression::Map>() &&
                  Same<decltype(MergeParameter::regex), RegexExpression*>() &&
                  Same<decltype(NormalizedCharSet::ranges), CharRange::List>(),
              "pass parameters");

// ---- the automaton model and the conversions -----------------------------------------------
static_assert(Same<decltype(Transition::source), State*>() &&
                  Same<decltype(Transition::target), State*>() &&
                  Same<decltype(Transition::range), CharRange>() &&
                  Same<decltype(Transition::type), Transition::Type>() &&
                  Same<decltype(Transition::capture), nint>() &&
                  Same<decltype(Transition::index), nint>(),
              "Transition");
// A state refers to its edges in both directions through raw pointers. Owning references here
// would form cycles, because each transition points back to its states.
static_assert(Same<decltype(State::transitions), List<Transition*>>() &&
                  Same<decltype(State::inputs), List<Transition*>>() &&
                  Same<decltype(State::finalstate), bool>() &&
                  Same<decltype(State::userData), void*>(),
              "State");
// The automaton owns its states and transitions through Ptr, while startState only points at one
// of the states. Raw pointers into the model are therefore good only as long as something keeps
// the automaton or the element alive.
static_assert(Same<decltype(Automaton::states), List<Ptr<State>>>() &&
                  Same<decltype(Automaton::transitions), List<Ptr<Transition>>>() &&
                  Same<decltype(Automaton::captureNames), List<W>>() &&
                  Same<decltype(Automaton::startState), State*>() &&
                  Same<Automaton::Ref, Ptr<Automaton>>(),
              "Automaton");
static_assert(Same<decltype(EpsilonNfa::start), State*>() &&
                  Same<decltype(EpsilonNfa::end), State*>(),
              "EpsilonNfa");
// This also rules out a base class with virtual functions, since a class derived from a
// polymorphic one is polymorphic itself.
static_assert(!std::is_polymorphic<Transition>::value && !std::is_polymorphic<State>::value &&
                  !std::is_polymorphic<Automaton>::value,
              "the model has no virtual operations");

// Both parameters have the same type, so neither this check nor the compiler can notice a call
// with its two ends swapped.
typedef Transition* (Automaton::*EdgeFactory)(State*, State*);
static_assert(Same<decltype(&Automaton::NewState), State* (Automaton::*)()>(), "");
static_assert(Same<decltype(&Automaton::NewTransition), EdgeFactory>() &&
                  Same<decltype(&Automaton::NewEpsilon), EdgeFactory>() &&
                  Same<decltype(&Automaton::NewNop), EdgeFactory>() &&
                  Same<decltype(&Automaton::NewEnd), EdgeFactory>() &&
                  Same<decltype(&Automaton::NewBeginString), EdgeFactory>() &&
                  Same<decltype(&Automaton::NewEndString), EdgeFactory>() &&
                  Same<decltype(&Automaton::NewPositive), EdgeFactory>() &&
                  Same<decltype(&Automaton::NewNegative), EdgeFactory>() &&
                  Same<decltype(&Automaton::NewNegativeFail), EdgeFactory>(),
              "edge factories");
// The trailing nint arguments of NewMatch share one type as well, so their order matters at each
// call without the compiler being able to check it.
static_assert(
    Same<decltype(&Automaton::NewChars), Transition* (Automaton::*)(State*, State*, CharRange)>() &&
        Same<decltype(&Automaton::NewCapture),
             Transition* (Automaton::*)(State*, State*, nint)>() &&
        Same<decltype(&Automaton::NewMatch),
             Transition* (Automaton::*)(State*, State*, nint, nint)>(),
    "factories with data");

// A checker is a plain function pointer, so it carries no state of its own. A lambda without
// captures converts to it, but one with captures does not.
typedef bool (*Checker)(Transition*);
static_assert(Same<decltype(&PureEpsilonChecker), Checker>() &&
                  Same<decltype(&RichEpsilonChecker), Checker>(),
              "checkers");
static_assert(Same<decltype(&AreEqual), bool (*)(Transition*, Transition*)>(), "");
// The function returns void, so what it collects can reach the caller only through the two list
// references.
static_assert(Same<decltype(&CollectEpsilon),
                   void (*)(State*, State*, Checker, List<State*>&, List<Transition*>&)>(),
              "");
// The automaton is the return value, and the mapping between states goes through the caller's
// dictionary. Its raw keys and values do not keep the states alive, so the automata they belong to
// must be kept while it is used.
static_assert(Same<decltype(&EpsilonNfaToNfa),
                   Automaton::Ref (*)(Automaton::Ref, Checker, Dictionary<State*, State*>&)>(),
              "");
// A Group can hold several values under one key, where a Dictionary holds one. Determinizing needs
// this, because one resulting state can stand for a whole set of source states.
static_assert(
    Same<decltype(&NfaToDfa), Automaton::Ref (*)(Automaton::Ref, Group<State*, State*>&)>(), "");

// The fields stand in their documented order; the algorithm's Object part comes first.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
TEST(RegexDeclarations, FieldsStandInOrder) {
    // Only the relative order is compared, so padding and field sizes may differ between
    // platforms. The order matters beyond layout, because C++ initializes members in the order of
    // their declaration.
    EXPECT_LT(offsetof(CharRange, begin), offsetof(CharRange, end));
    EXPECT_LT(offsetof(CharSetExpression, ranges), offsetof(CharSetExpression, reverse));
    EXPECT_LT(offsetof(LoopExpression, min), offsetof(LoopExpression, max));
    EXPECT_LT(offsetof(LoopExpression, max), offsetof(LoopExpression, preferlong));
    EXPECT_LT(offsetof(LoopExpression, preferlong), offsetof(LoopExpression, expression));
    EXPECT_LT(offsetof(SequenceExpression, left), offsetof(SequenceExpression, right));
    EXPECT_LT(offsetof(AlternateExpression, left), offsetof(AlternateExpression, right));
    EXPECT_LT(offsetof(CaptureExpression, name), offsetof(CaptureExpression, expression));
    EXPECT_LT(offsetof(MatchExpression, name), offsetof(MatchExpression, index));
    EXPECT_LT(offsetof(RegexExpression, definitions), offsetof(RegexExpression, expressions));
    EXPECT_LT(offsetof(MergeParameter, definitions), offsetof(MergeParameter, regex));
    // The alias is needed because offsetof is a macro: the comma between the template arguments
    // would otherwise split the type into two macro arguments.
    typedef RegexExpressionAlgorithm<bool, Expression*> Algorithm;
    EXPECT_LT(offsetof(Algorithm, returnValue), offsetof(Algorithm, parameterValue));

    IsEqualAlgorithm algorithm;
    char* whole = reinterpret_cast<char*>(&algorithm);
    // The static_cast moves the pointer to the base part, and viewing each result as char* allows
    // the plain addresses to be compared. Object must start at offset 0.
    EXPECT_EQ(reinterpret_cast<char*>(static_cast<Object*>(&algorithm)), whole);
    // The interface part lies at a higher address than the object itself, so converting between
    // the two pointer types needs a static_cast or an implicit conversion. A reinterpret_cast
    // would skip the adjustment and give a wrong pointer.
    EXPECT_GT(reinterpret_cast<char*>(static_cast<IRegexExpressionAlgorithm*>(&algorithm)), whole);
}
#pragma GCC diagnostic pop

}  // namespace
