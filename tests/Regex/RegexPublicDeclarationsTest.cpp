// The declarations callers compile against, for the matchers (RegexPure.h, RegexRich.h), the
// public regex classes and the lexer (Regex.h) and the builder (RegexWriter.h): field types and
// order, nested type names and enumeration values, base classes, and the exact type of every
// operation (parameter passing, const, result), checked at compile time. A change to any of them
// breaks callers' code, so it has to be a deliberate one. Only the order of the fields of classes
// with virtual operations or non-public fields is checked at run time.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexPure.h"
#include "nubo/Regex/RegexRich.h"
#include "nubo/Regex/RegexWriter.h"

using namespace nubo;
using namespace nubo::collections;
using namespace nubo::regex;
using namespace nubo::regex_internal;
using std::is_same;
using std::wstring;

namespace {

// Variadic because the preprocessor splits arguments at a comma inside angle brackets:
// Group<wstring, RegexString> arrives as two pieces and __VA_ARGS__ joins them again. Exactly two
// types must remain after joining, or is_same itself does not compile.
#define NUBO_SAME(...) static_assert(is_same<__VA_ARGS__>::value, #__VA_ARGS__)
// The type of `Class::name`, picked by `Type` among overloads, is exactly `Type`.
#define NUBO_MEMBER(Type, Class, name)                                             \
    static_assert(is_same<decltype(static_cast<Type>(&Class::name)), Type>::value, \
                  #Class "::" #name)
// The check lies in the static_cast: with no function of that exact parameter list and result the
// cast does not compile, and once it does, the is_same holds. Default arguments are not part of a
// function type, so neither this nor NUBO_MEMBER sees them.
#define NUBO_FUNCTION(Type, name) \
    static_assert(is_same<decltype(static_cast<Type>(&name)), Type>::value, #name)
// decltype of a bare member name yields the type as declared, with & and const kept, and needs no
// object. The name is subject to access control, so a field checked at namespace scope must be
// public.
#define NUBO_FIELD(Class, field, ...) NUBO_SAME(decltype(Class::field), __VA_ARGS__)
// offsetof is a constant expression here, so the order is settled at compile time. Only order is
// compared, not distance: a new field placed between a and b still passes.
#define NUBO_BEFORE(Class, a, b) \
    static_assert(offsetof(Class, a) < offsetof(Class, b), #Class ": " #a " before " #b)
// is_base_of is also true for indirect and for non-public bases, so this states the derivation and
// not its access.
#define NUBO_BASE(Base, Class) \
    static_assert(std::is_base_of<Base, Class>::value, #Class " derives from " #Base)

/***********************************************************************
 * Records and fields
 ***********************************************************************/

NUBO_FIELD(PureResult, start, nint);
NUBO_FIELD(PureResult, length, nint);
NUBO_FIELD(PureResult, finalState, nint);
NUBO_FIELD(PureResult, terminateState, nint);
// Neighbouring pairs are enough: start < length, length < finalState and finalState <
// terminateState together fix the order of all four. Moving one field breaks at least one pair,
// and its message names the two fields.
NUBO_BEFORE(PureResult, start, length);
NUBO_BEFORE(PureResult, length, finalState);
NUBO_BEFORE(PureResult, finalState, terminateState);

// The array bound is part of the type, so both int* and an int array of another size fail here.
NUBO_FIELD(PureInterpretor, charMap, int[65536]);
NUBO_FIELD(PureInterpretor, transition, nint**);
NUBO_FIELD(PureInterpretor, finalState, bool*);
NUBO_FIELD(PureInterpretor, relatedFinalState, nint*);
NUBO_FIELD(PureInterpretor, stateCount, nint);
NUBO_FIELD(PureInterpretor, charSetCount, nint);
NUBO_FIELD(PureInterpretor, startState, nint);

NUBO_FIELD(CaptureRecord, capture, nint);
NUBO_FIELD(CaptureRecord, start, nint);
NUBO_FIELD(CaptureRecord, length, nint);
NUBO_BEFORE(CaptureRecord, capture, start);
NUBO_BEFORE(CaptureRecord, start, length);
NUBO_FIELD(RichResult, start, nint);
NUBO_FIELD(RichResult, length, nint);
NUBO_FIELD(RichResult, captures, List<CaptureRecord>);
NUBO_FIELD(SaverBase, available, bool);
NUBO_FIELD(SaverBase, previous, nint);
NUBO_BEFORE(SaverBase, available, previous);
NUBO_FIELD(ExtensionSaver, captureListIndex, nint);
NUBO_FIELD(ExtensionSaver, transition, Transition*);
NUBO_FIELD(ExtensionSaver, reading, const wchar_t*);
NUBO_FIELD(StateSaver, reading, const wchar_t*);
NUBO_FIELD(StateSaver, currentState, State*);
NUBO_FIELD(StateSaver, minTransition, nint);
NUBO_FIELD(StateSaver, captureCount, nint);
NUBO_FIELD(StateSaver, stateSaverCount, nint);
NUBO_FIELD(StateSaver, extensionSaverAvailable, nint);
NUBO_FIELD(StateSaver, extensionSaverCount, nint);
NUBO_FIELD(StateSaver, storeType, StateStoreType);
// Seven neighbouring pairs chain the eight fields of StateSaver, so a field added to the record
// needs its own NUBO_FIELD line and a place in this chain.
NUBO_BEFORE(StateSaver, reading, currentState);
NUBO_BEFORE(StateSaver, currentState, minTransition);
NUBO_BEFORE(StateSaver, minTransition, captureCount);
NUBO_BEFORE(StateSaver, captureCount, stateSaverCount);
NUBO_BEFORE(StateSaver, stateSaverCount, extensionSaverAvailable);
NUBO_BEFORE(StateSaver, extensionSaverAvailable, extensionSaverCount);
NUBO_BEFORE(StateSaver, extensionSaverCount, storeType);
// The comparison with plain integers compiles only while the tags convert to int implicitly;
// turning them into a scoped enumeration would fail here even with the same values.
static_assert(StateSaver::Positive == 0 && StateSaver::Negative == 1 && StateSaver::Other == 2,
              "the tags are reachable through StateSaver too");
NUBO_FIELD(RichInterpretor, dfa, Automaton::Ref);
NUBO_FIELD(RichInterpretor, datas, RichInterpretor::UserData*);
// UserData is named from outside the class, so the nested type has to stay public along with its
// field.
NUBO_FIELD(RichInterpretor::UserData, NeedKeepState, bool);

NUBO_FIELD(RegexString, value, wstring);
NUBO_FIELD(RegexString, start, nint);
NUBO_FIELD(RegexString, length, nint);
// Ref and Ptr<RegexMatch> are one type, not merely convertible, so callers may use the two
// spellings interchangeably, also in overloads and template arguments.
NUBO_SAME(RegexMatch::Ref, Ptr<RegexMatch>);
NUBO_SAME(RegexMatch::List, List<Ptr<RegexMatch>>);
NUBO_SAME(RegexMatch::CaptureList, List<RegexString>);
NUBO_SAME(RegexMatch::CaptureGroup, Group<wstring, RegexString>);

NUBO_SAME(List<RegexToken>, List<RegexToken, RegexToken>);  // searched by the token itself
// A plain function pointer, so a lambda with captures does not convert to it. A callback's own
// data has to travel through the void* parameter, and Colorize takes a void* next to the callback.
NUBO_SAME(RegexLexerColorizer::TokenProc, void (*)(void*, nint, nint, nint));
NUBO_FIELD(RegexNode, expression, Expression::Ref);

// Fields kept for derived classes: the same types, read from inside one.
struct MatchFields : RegexMatch {
    NUBO_FIELD(MatchFields, captures, CaptureList);
    NUBO_FIELD(MatchFields, groups, CaptureGroup);
    NUBO_FIELD(MatchFields, success, bool);
    NUBO_FIELD(MatchFields, result, RegexString);
};
// Process is named through RegexFields because a derived class may form a pointer to a protected
// member only through itself. The pointer's type still says Regex, the class that declares the
// member.
struct RegexFields : Regex {
    NUBO_FIELD(RegexFields, pure, PureInterpretor*);
    NUBO_FIELD(RegexFields, rich, RichInterpretor*);
    NUBO_MEMBER(void (Regex::*)(const wstring&, bool, bool, bool, RegexMatch::List&) const,
                RegexFields, Process);
};
// Both arrays are held by value, unlike the stateTokens of RegexTokens and RegexLexerWalker, which
// are references.
struct LexerFields : RegexLexer {
    NUBO_FIELD(LexerFields, pure, PureInterpretor*);
    NUBO_FIELD(LexerFields, ids, Array<nint>);
    NUBO_FIELD(LexerFields, stateTokens, Array<nint>);
};
struct TokensFields : RegexTokens {
    NUBO_FIELD(TokensFields, pure, PureInterpretor*);
    // A reference member: the array belongs to something else and must outlive this object. It
    // also rules out default copy assignment, though copy construction still works.
    NUBO_FIELD(TokensFields, stateTokens, const Array<nint>&);
    NUBO_FIELD(TokensFields, code, wstring);
    NUBO_FIELD(TokensFields, codeIndex, nint);
};
struct WalkerFields : RegexLexerWalker {
    NUBO_FIELD(WalkerFields, pure, PureInterpretor*);
    NUBO_FIELD(WalkerFields, stateTokens, const Array<nint>&);
};
// The walker is held by value, but its own stateTokens is a reference, so a colorizer depends on
// the life of that array as well.
struct ColorizerFields : RegexLexerColorizer {
    NUBO_FIELD(ColorizerFields, walker, RegexLexerWalker);
    NUBO_FIELD(ColorizerFields, currentState, nint);
};

/***********************************************************************
 * Classes: bases, copying, construction
 ***********************************************************************/

NUBO_BASE(Object, PureInterpretor);
NUBO_BASE(SaverBase, ExtensionSaver);
NUBO_BASE(Object, RegexString);
NUBO_BASE(Object, RegexMatch);
NUBO_BASE(NotCopyable, RegexMatch);
NUBO_BASE(Object, Regex);
NUBO_BASE(NotCopyable, Regex);
NUBO_BASE(Object, RegexTokens);
NUBO_BASE(IEnumerable<RegexToken>, RegexTokens);
NUBO_BASE(Object, RegexLexer);
NUBO_BASE(Object, RegexLexerWalker);
NUBO_BASE(Object, RegexLexerColorizer);
NUBO_BASE(Object, RegexNode);
// is_polymorphic covers virtual functions inherited from any base, not just from Object. Adding
// one, even a virtual destructor, would put a hidden pointer into the object and change its
// layout.
static_assert(!std::is_base_of<Object, RichInterpretor>::value &&
                  !std::is_polymorphic<RichInterpretor>::value,
              "the backtracking matcher has no virtual operations");
// is_trivial also demands a trivial default constructor, so a declaration such as `PureResult r;`
// leaves its four fields indeterminate until a matcher writes them. A default member initializer
// on PureResult would fail here; the two savers are only required to be trivially copyable.
static_assert(std::is_trivial<PureResult>::value && std::is_trivially_copyable<StateSaver>::value &&
                  std::is_trivially_copyable<ExtensionSaver>::value,
              "plain records, copied by value");
// Match and MatchHead fill a RichResult& passed in, so callers must be able to declare one without
// arguments.
static_assert(std::is_default_constructible<RichResult>::value, "the caller makes the record");

template <typename T>
constexpr bool Copyable() {
    // Asks only about construction from a const T&. Assignment is a separate question, put below
    // for RegexNode alone.
    return std::is_copy_constructible<T>::value;
}
// PureInterpretor holds its tables through raw pointers, which a memberwise copy would share
// between two objects. RegexTokens, walkers and colorizers must be copyable because RegexLexer
// hands them out by value. A copy constructor also satisfies is_move_constructible, so that line
// promises only that a node can be made from a temporary.
static_assert(!Copyable<PureInterpretor>() && !Copyable<RichInterpretor>() &&
                  !Copyable<RegexLexer>() && Copyable<RegexTokens>() &&
                  Copyable<RegexLexerWalker>() && Copyable<RegexLexerColorizer>() &&
                  std::is_move_constructible<RegexNode>::value &&
                  std::is_move_assignable<RegexNode>::value &&
                  std::is_copy_assignable<RegexNode>::value,
              "which objects are values");

// A constructor has no address, so these cannot go through NUBO_MEMBER. is_constructible is
// looser: it accepts implicit conversions of the arguments, and shows that such a call compiles
// rather than the exact parameter types.
static_assert(
    std::is_constructible<PureInterpretor, Automaton::Ref, CharRange::List&>::value &&
        std::is_constructible<RichInterpretor, Automaton::Ref>::value &&
        std::is_constructible<RegexString, const wstring&, nint, nint>::value &&
        std::is_constructible<RegexMatch, const wstring&, PureResult*>::value &&
        std::is_constructible<RegexMatch, const wstring&, RichResult*, RichInterpretor*>::value &&
        std::is_constructible<Regex, const wstring&, bool>::value &&
        std::is_constructible<RegexLexer, const List<wstring>&>::value &&
        std::is_constructible<RegexNode, Expression::Ref>::value,
    "the constructors callers use");
// is_constructible judges access from an unrelated context, so a non-public constructor counts as
// none. Making either constructor public breaks this assertion; copying an existing walker or
// colorizer stays allowed, as asserted above.
static_assert(
    !std::is_constructible<RegexLexerWalker, PureInterpretor*, const Array<nint>&>::value &&
        !std::is_constructible<RegexLexerColorizer, const RegexLexerWalker&>::value,
    "walkers and colorizers come from a lexer");

/***********************************************************************
 * Operations
 ***********************************************************************/

NUBO_MEMBER(bool (PureInterpretor::*)(const wchar_t*, const wchar_t*, PureResult&), PureInterpretor,
            MatchHead);
NUBO_MEMBER(bool (PureInterpretor::*)(const wchar_t*, const wchar_t*, PureResult&), PureInterpretor,
            Match);
// The types carry no const, and a pointer to a const operation does not convert to them, so even
// adding const to one of these operations fails here.
NUBO_MEMBER(nint (PureInterpretor::*)(), PureInterpretor, GetStartState);
// Both parameters are integral, so swapping them would leave many calls compiling with the wrong
// meaning. Pinning the order catches that.
NUBO_MEMBER(nint (PureInterpretor::*)(wchar_t, nint), PureInterpretor, Transit);
NUBO_MEMBER(bool (PureInterpretor::*)(nint), PureInterpretor, IsFinalState);
NUBO_MEMBER(bool (PureInterpretor::*)(nint), PureInterpretor, IsDeadState);
NUBO_MEMBER(void (PureInterpretor::*)(), PureInterpretor, PrepareForRelatedFinalStateTable);
NUBO_MEMBER(nint (PureInterpretor::*)(nint), PureInterpretor, GetRelatedFinalState);

NUBO_MEMBER(bool (CaptureRecord::*)(const CaptureRecord&) const, CaptureRecord, operator==);
NUBO_MEMBER(bool (RichInterpretor::*)(const wchar_t*, const wchar_t*, RichResult&), RichInterpretor,
            MatchHead);
NUBO_MEMBER(bool (RichInterpretor::*)(const wchar_t*, const wchar_t*, RichResult&), RichInterpretor,
            Match);
// Returned by reference, so no list is copied, and the reference is good only as long as the list
// it refers to.
NUBO_MEMBER(const List<wstring>& (RichInterpretor::*)(), RichInterpretor, CaptureNames);
// No cast here: the template argument has to leave a single function, and its exact type is
// compared. Push and Pop are pinned with two nint& counters, the NonSaver pair with one. Both Pop
// forms return by value, so the result does not depend on the list entry staying in place.
NUBO_SAME(decltype(&Push<ExtensionSaver>),
          void (*)(List<ExtensionSaver>&, nint&, nint&, const ExtensionSaver&));
NUBO_SAME(decltype(&Pop<ExtensionSaver>), ExtensionSaver (*)(List<ExtensionSaver>&, nint&, nint&));
NUBO_SAME(decltype(&PushNonSaver<CaptureRecord>),
          void (*)(List<CaptureRecord>&, nint&, const CaptureRecord&));
NUBO_SAME(decltype(&PopNonSaver<StateSaver>), StateSaver (*)(List<StateSaver>&, nint&));

NUBO_MEMBER(nint (RegexString::*)() const, RegexString, Start);
NUBO_MEMBER(nint (RegexString::*)() const, RegexString, Length);
NUBO_MEMBER(const wstring& (RegexString::*)() const, RegexString, Value);
NUBO_MEMBER(bool (RegexString::*)(const RegexString&) const, RegexString, operator==);
NUBO_MEMBER(bool (RegexMatch::*)() const, RegexMatch, Success);
// Result, Captures and Groups return references, so a caller who keeps one must keep the match
// alive through its Ref, or copy.
NUBO_MEMBER(const RegexString& (RegexMatch::*)() const, RegexMatch, Result);
NUBO_MEMBER(const RegexMatch::CaptureList& (RegexMatch::*)() const, RegexMatch, Captures);
NUBO_MEMBER(const RegexMatch::CaptureGroup& (RegexMatch::*)() const, RegexMatch, Groups);
NUBO_MEMBER(bool (Regex::*)() const, Regex, IsPureMatch);
NUBO_MEMBER(bool (Regex::*)() const, Regex, IsPureTest);
// These operations are const although the matchers' Match and MatchHead are not. That fits because
// Regex holds pointers: in a const Regex the pointer is const, not the matcher it points to.
NUBO_MEMBER(RegexMatch::Ref (Regex::*)(const wstring&) const, Regex, MatchHead);
NUBO_MEMBER(RegexMatch::Ref (Regex::*)(const wstring&) const, Regex, Match);
NUBO_MEMBER(bool (Regex::*)(const wstring&) const, Regex, TestHead);
NUBO_MEMBER(bool (Regex::*)(const wstring&) const, Regex, Test);
NUBO_MEMBER(void (Regex::*)(const wstring&, RegexMatch::List&) const, Regex, Search);
// Split and Cut have the same type, so this pins only that both exist. The bool stands before the
// output list, which leaves it no room for a default argument unless the list has one too.
NUBO_MEMBER(void (Regex::*)(const wstring&, bool, RegexMatch::List&) const, Regex, Split);
NUBO_MEMBER(void (Regex::*)(const wstring&, bool, RegexMatch::List&) const, Regex, Cut);

// Two overloads share the name, and the parameter in each type selects one, so removing either
// fails its own line.
NUBO_MEMBER(bool (RegexToken::*)(const RegexToken&) const, RegexToken, operator==);
NUBO_MEMBER(bool (RegexToken::*)(const wchar_t*) const, RegexToken, operator==);
NUBO_MEMBER(IEnumerator<RegexToken>* (RegexTokens::*)() const, RegexTokens, CreateEnumerator);
NUBO_MEMBER(void (RegexTokens::*)(List<RegexToken>&, bool (*)(nint)) const, RegexTokens, ReadToEnd);
// Checks what a call without arguments returns, not the address of ToList, so an inherited
// function or one with default arguments also passes. declval supplies the object without a
// constructor. A reference result would fail, since decltype keeps the &.
NUBO_SAME(decltype(std::declval<RegexTokens&>().ToList()), List<RegexToken>);
NUBO_MEMBER(RegexTokens (RegexLexer::*)(const wstring&, nint) const, RegexLexer, Parse);
NUBO_MEMBER(RegexLexerWalker (RegexLexer::*)() const, RegexLexer, Walk);
NUBO_MEMBER(RegexLexerColorizer (RegexLexer::*)() const, RegexLexer, Colorize);

NUBO_MEMBER(nint (RegexLexerWalker::*)() const, RegexLexerWalker, GetStartState);
NUBO_MEMBER(nint (RegexLexerWalker::*)(nint) const, RegexLexerWalker, GetRelatedToken);
// The two Walk overloads differ in how results come back: this one writes through four references,
// the next returns an nint. Calls tell them apart by the number of arguments, five against two.
NUBO_MEMBER(void (RegexLexerWalker::*)(wchar_t, nint&, nint&, bool&, bool&) const, RegexLexerWalker,
            Walk);
NUBO_MEMBER(nint (RegexLexerWalker::*)(wchar_t, nint) const, RegexLexerWalker, Walk);
NUBO_MEMBER(bool (RegexLexerWalker::*)(const wchar_t*, nint) const, RegexLexerWalker,
            IsClosedToken);
NUBO_MEMBER(bool (RegexLexerWalker::*)(const wstring&) const, RegexLexerWalker, IsClosedToken);
// Reset, Pass and Colorize are the non-const operations of the colorizer, while the two state
// getters are const and work on a const colorizer.
NUBO_MEMBER(void (RegexLexerColorizer::*)(nint), RegexLexerColorizer, Reset);
NUBO_MEMBER(void (RegexLexerColorizer::*)(wchar_t), RegexLexerColorizer, Pass);
NUBO_MEMBER(nint (RegexLexerColorizer::*)() const, RegexLexerColorizer, GetStartState);
NUBO_MEMBER(nint (RegexLexerColorizer::*)() const, RegexLexerColorizer, GetCurrentState);
NUBO_MEMBER(void (RegexLexerColorizer::*)(const wchar_t*, nint, RegexLexerColorizer::TokenProc,
                                          void*),
            RegexLexerColorizer, Colorize);

NUBO_MEMBER(RegexNode (RegexNode::*)(nint, nint) const, RegexNode, Loop);
// Every node operation is const and returns a new node by value, so operands can be reused and
// calls chained on temporaries, as in rC(L'a', L'z').Some().
NUBO_MEMBER(RegexNode (RegexNode::*)() const, RegexNode, Some);
NUBO_MEMBER(RegexNode (RegexNode::*)() const, RegexNode, Any);
NUBO_MEMBER(RegexNode (RegexNode::*)() const, RegexNode, Opt);
NUBO_MEMBER(RegexNode (RegexNode::*)(nint) const, RegexNode, AtLeast);
// C++ fixes the precedence of these operators whatever they mean here: % binds tighter than +, and
// + tighter than |. So a + b | c groups as (a + b) | c, and a + b % c as a + (b % c).
NUBO_MEMBER(RegexNode (RegexNode::*)(const RegexNode&) const, RegexNode, operator+);
NUBO_MEMBER(RegexNode (RegexNode::*)(const RegexNode&) const, RegexNode, operator|);
NUBO_MEMBER(RegexNode (RegexNode::*)(const RegexNode&) const, RegexNode, operator%);
// operator+ exists in binary and unary form; the empty parameter list selects the unary one.
NUBO_MEMBER(RegexNode (RegexNode::*)() const, RegexNode, operator+);
NUBO_MEMBER(RegexNode (RegexNode::*)() const, RegexNode, operator-);
NUBO_MEMBER(RegexNode (RegexNode::*)() const, RegexNode, operator!);

NUBO_FUNCTION(RegexNode (*)(wchar_t, wchar_t), rC);
NUBO_FUNCTION(RegexNode (*)(), r_d);
NUBO_FUNCTION(RegexNode (*)(), r_l);
NUBO_FUNCTION(RegexNode (*)(), r_w);
NUBO_FUNCTION(RegexNode (*)(), rAnyChar);
NUBO_FUNCTION(RegexNode (*)(const wstring&, const RegexNode&), rCapture);
NUBO_FUNCTION(RegexNode (*)(const wstring&), rUsing);
// rMatch is overloaded, and the cast picks each form by its parameters; without it the bare name
// would be ambiguous.
NUBO_FUNCTION(RegexNode (*)(const wstring&, nint), rMatch);
NUBO_FUNCTION(RegexNode (*)(nint), rMatch);
NUBO_FUNCTION(RegexNode (*)(), rBegin);
NUBO_FUNCTION(RegexNode (*)(), rEnd);

/***********************************************************************
 * Field order of the classes that have virtual operations or non-public fields
 ***********************************************************************/

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Offsets taken where the fields are visible; offsetof of such classes is what the compiler
// supports, which is enough to compare the order of declaration.
#define NUBO_ORDER(Class, ...)                 \
    struct Class##Order : Class {              \
        static std::vector<size_t> Offsets() { \
            using Self = Class##Order;         \
            return {__VA_ARGS__};              \
        }                                      \
    }
// Works only inside NUBO_ORDER, where Self names the generated struct. The expansion lands in the
// body of Offsets(), where that struct is complete and the protected fields it inherits are
// accessible.
#define AT(field) offsetof(Self, field)

// List the fields in their declared order, since the test expects rising offsets. The semicolon
// after each use ends the generated struct. No object of it is made, so the base class needs no
// default constructor.
NUBO_ORDER(PureInterpretor, AT(charMap), AT(transition), AT(finalState), AT(relatedFinalState),
           AT(stateCount), AT(charSetCount), AT(startState));
NUBO_ORDER(RichInterpretor, AT(dfa), AT(datas));
NUBO_ORDER(RichResult, AT(start), AT(length), AT(captures));
NUBO_ORDER(RegexString, AT(value), AT(start), AT(length));
NUBO_ORDER(RegexMatch, AT(captures), AT(groups), AT(success), AT(result));
NUBO_ORDER(Regex, AT(pure), AT(rich));
NUBO_ORDER(RegexLexer, AT(pure), AT(ids), AT(stateTokens));
NUBO_ORDER(RegexTokens, AT(pure), AT(stateTokens), AT(code), AT(codeIndex));
NUBO_ORDER(RegexLexerWalker, AT(pure), AT(stateTokens));
NUBO_ORDER(RegexLexerColorizer, AT(walker), AT(currentState));
#pragma GCC diagnostic pop

// A class enters the check only through a row here; a NUBO_ORDER line alone generates the struct
// but compares nothing.
TEST(RegexPublicDeclarations, FieldsStandInTheirDeclaredOrder) {
    const struct {
        const char* name;
        // A vector because the lists differ in length, from two fields for Regex to seven for
        // PureInterpretor.
        std::vector<size_t> offsets;
    } classes[] = {
        {"PureInterpretor", PureInterpretorOrder::Offsets()},
        {"RichInterpretor", RichInterpretorOrder::Offsets()},
        {"RichResult", RichResultOrder::Offsets()},
        {"RegexString", RegexStringOrder::Offsets()},
        {"RegexMatch", RegexMatchOrder::Offsets()},
        {"Regex", RegexOrder::Offsets()},
        {"RegexLexer", RegexLexerOrder::Offsets()},
        {"RegexTokens", RegexTokensOrder::Offsets()},
        {"RegexLexerWalker", RegexLexerWalkerOrder::Offsets()},
        {"RegexLexerColorizer", RegexLexerColorizerOrder::Offsets()},
    };
    for (const auto& c : classes) {
        // Starts at 1 so that i - 1 is valid; n fields give n - 1 comparisons. If length were
        // declared before start in RegexString, i = 1 (value, start) would pass and i = 2 (start,
        // length) would fail, reported as "RegexString, field 2", counting from zero. EXPECT_LT
        // lets the loop go on, so one run reports all misplaced pairs.
        for (size_t i = 1; i < c.offsets.size(); i++)
            EXPECT_LT(c.offsets[i - 1], c.offsets[i]) << c.name << ", field " << i;
    }
}

}  // namespace
