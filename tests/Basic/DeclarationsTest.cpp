// The declared form of the foundation, container, threading and stream operations: each entry
// names an operation with the exact type of a pointer to it (parameter types and passing modes,
// const-ness, result type), so that a missing or differently declared operation stops the build
// here instead of in a caller. The field checks read the system objects' records from outside.
#include <gtest/gtest.h>

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "nubo/Basic/Basic.h"
#include "nubo/Basic/Pointer.h"
#include "nubo/Basic/String.h"
#include "nubo/Basic/Thread.h"
#include "nubo/Collections/Dictionary.h"
#include "nubo/Collections/Interfaces.h"
#include "nubo/Collections/List.h"
#include "nubo/Collections/Pair.h"
#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Stream/FileStream.h"
#include "nubo/Stream/Interfaces.h"

using namespace nubo;
using namespace nubo::collections;
using nubo::stream::FileStream;
using nubo::stream::IStream;

namespace {

// Compiles only when every argument was accepted; the arguments are the checks.
template <typename... Checks>
constexpr bool Declared(Checks...) {
    // The values are never looked at. A static_cast picks the one overload whose parameters,
    // result and const-ness fit the written type and fails to compile if none does, so the result
    // can be a constant true.
    return true;
}

// A small class of its own, so that the pointer checks depend on no class of the library. It
// shares no base with the library's types.
struct Node {
    virtual ~Node() {}
};
typedef Ptr<Node> P;

// Ptr: the public operations, and the protected ones a derived owner builds on.
static_assert(Declared(static_cast<P& (P::*)(Node*)>(&P::operator=),
                       static_cast<P& (P::*)(P)>(&P::operator=),
                       static_cast<bool (P::*)(const Node*) const>(&P::operator==),
                       static_cast<bool (P::*)(const Node*) const>(&P::operator!=),
                       static_cast<bool (P::*)(const Node*) const>(&P::operator<),
                       static_cast<bool (P::*)(const Node*) const>(&P::operator<=),
                       static_cast<bool (P::*)(const Node*) const>(&P::operator>),
                       static_cast<bool (P::*)(const Node*) const>(&P::operator>=),
                       static_cast<bool (P::*)(const P&) const>(&P::operator==),
                       static_cast<bool (P::*)(const P&) const>(&P::operator!=),
                       static_cast<bool (P::*)(const P&) const>(&P::operator<),
                       static_cast<bool (P::*)(const P&) const>(&P::operator<=),
                       static_cast<bool (P::*)(const P&) const>(&P::operator>),
                       static_cast<bool (P::*)(const P&) const>(&P::operator>=),
                       static_cast<bool (P::*)() const>(&P::operator bool),
                       static_cast<Node* (P::*)() const>(&P::Obj),
                       static_cast<Node* (P::*)() const>(&P::operator->)),
              "");
// The trait asks from outside the class, where a protected constructor counts as absent. OpenPtr
// below uses the same constructor from inside, so together the two show that it exists but is
// closed to callers.
static_assert(!std::is_constructible<P, nint*, Node*>::value, "adopting a counter is protected");

// Deriving is what grants access to protected members, so the checks have to sit inside this class
// body. It needs no instance, because compiling the body is the test.
struct OpenPtr : P {
    // The casts give both null pointers the exact parameter types, so overload resolution can
    // settle only on the constructor taking a counter and an object. An inline constructor of an
    // ordinary class is compiled even if nothing calls it.
    OpenPtr() : P(static_cast<nint*>(nullptr), static_cast<Node*>(nullptr)) {}
    // The members are named through OpenPtr and not through P, because the language lets a derived
    // class form a pointer to a protected member only through its own name. The resulting pointer
    // still has type P::*, which is what the casts spell out.
    static_assert(Declared(static_cast<void (P::*)()>(&OpenPtr::Inc),
                           static_cast<void (P::*)()>(&OpenPtr::Dec),
                           static_cast<nint* (P::*)() const>(&OpenPtr::Counter)),
                  "");
};

// Which root classes forbid copying publicly, and which keep the mixin to themselves.
static_assert(std::is_convertible<regex_internal::Expression*, NotCopyable*>::value &&
                  std::is_convertible<regex_internal::RegexExpression*, NotCopyable*>::value &&
                  std::is_convertible<regex::RegexMatch*, NotCopyable*>::value,
              "public NotCopyable");
// Each class needs both halves. is_base_of sees private bases too, while is_convertible obeys
// access, so true for the first and false for the second can only mean an inaccessible base.
// Leaving out the first half would let a class without the mixin pass.
static_assert(std::is_base_of<NotCopyable, regex::Regex>::value &&
                  !std::is_convertible<regex::Regex*, NotCopyable*>::value &&
                  std::is_base_of<NotCopyable, regex::RegexLexer>::value &&
                  !std::is_convertible<regex::RegexLexer*, NotCopyable*>::value,
              "private NotCopyable");

// Text conversions: every function by its exact type.
static_assert(Declared(static_cast<nint (*)(const std::string&)>(&nubo::atoi),
                       static_cast<nint (*)(const std::wstring&)>(&nubo::wtoi),
                       static_cast<long long (*)(const std::string&)>(&nubo::atoi64),
                       static_cast<long long (*)(const std::wstring&)>(&nubo::wtoi64),
                       static_cast<nuint (*)(const std::string&)>(&nubo::atou),
                       static_cast<nuint (*)(const std::wstring&)>(&nubo::wtou),
                       static_cast<nuint64_t (*)(const std::string&)>(&nubo::atou64),
                       static_cast<nuint64_t (*)(const std::wstring&)>(&nubo::wtou64),
                       static_cast<double (*)(const std::string&)>(&nubo::atof),
                       static_cast<double (*)(const std::wstring&)>(&nubo::wtof),
                       static_cast<std::string (*)(nint)>(&nubo::itoa),
                       static_cast<std::wstring (*)(nint)>(&nubo::itow),
                       static_cast<std::string (*)(long long)>(&nubo::i64toa),
                       static_cast<std::wstring (*)(long long)>(&nubo::i64tow),
                       static_cast<std::string (*)(nuint)>(&nubo::utoa),
                       static_cast<std::wstring (*)(nuint)>(&nubo::utow),
                       static_cast<std::string (*)(unsigned long long)>(&nubo::u64toa),
                       static_cast<std::wstring (*)(unsigned long long)>(&nubo::u64tow),
                       static_cast<std::string (*)(double)>(&nubo::ftoa),
                       static_cast<std::wstring (*)(double)>(&nubo::ftow),
                       static_cast<nint (*)(const wchar_t*, char*, nint)>(&nubo::_wtoa),
                       static_cast<nint (*)(const char*, wchar_t*, nint)>(&nubo::_atow),
                       static_cast<std::string (*)(const std::wstring&)>(&nubo::wtoa),
                       static_cast<std::wstring (*)(const std::string&)>(&nubo::atow),
                       static_cast<std::string (*)(const std::string&)>(&nubo::alower),
                       static_cast<std::string (*)(const std::string&)>(&nubo::aupper),
                       static_cast<std::wstring (*)(const std::wstring&)>(&nubo::wlower),
                       static_cast<std::wstring (*)(const std::wstring&)>(&nubo::wupper)),
              "");

// DateTime: the factories, the conversion they share, and the operations on a record.
static_assert(Declared(static_cast<DateTime (*)()>(&DateTime::LocalTime),
                       static_cast<DateTime (*)()>(&DateTime::UtcTime),
                       static_cast<DateTime (*)(nint, nint, nint, nint, nint, nint, nint)>(
                           &DateTime::FromDateTime),
                       static_cast<DateTime (*)(nuint64_t)>(&DateTime::FromFileTime),
                       static_cast<DateTime (*)(tm*)>(&nubo::ConvertTMToDateTime)),
              "");
// Calls are checked here in place of member pointers, so only the result type is fixed. As the
// record is a non-const lvalue, these lines hold whether or not the operations are declared const.
static_assert(std::is_same<decltype(std::declval<DateTime&>().ToLocalTime()), DateTime>::value &&
                  std::is_same<decltype(std::declval<DateTime&>().ToUtcTime()), DateTime>::value &&
                  std::is_same<decltype(std::declval<DateTime&>().Forward(1)), DateTime>::value &&
                  std::is_same<decltype(std::declval<DateTime&>().Backward(1)), DateTime>::value,
              "");
// The comparisons, by contrast, are pinned to const and to a const reference parameter, so they
// can be used on records that the caller may not change.
static_assert(
    Declared(static_cast<bool (DateTime::*)(const DateTime&) const>(&DateTime::operator==),
             static_cast<bool (DateTime::*)(const DateTime&) const>(&DateTime::operator!=),
             static_cast<bool (DateTime::*)(const DateTime&) const>(&DateTime::operator<),
             static_cast<bool (DateTime::*)(const DateTime&) const>(&DateTime::operator<=),
             static_cast<bool (DateTime::*)(const DateTime&) const>(&DateTime::operator>),
             static_cast<bool (DateTime::*)(const DateTime&) const>(&DateTime::operator>=)),
    "");
// Covers the six fields whose types the DateTime tests leave unchecked; year, milliseconds and the
// two totals are asserted there.
static_assert(std::is_same<decltype(DateTime::month), nint>::value &&
                  std::is_same<decltype(DateTime::dayOfWeek), nint>::value &&
                  std::is_same<decltype(DateTime::day), nint>::value &&
                  std::is_same<decltype(DateTime::hour), nint>::value &&
                  std::is_same<decltype(DateTime::minute), nint>::value &&
                  std::is_same<decltype(DateTime::second), nint>::value,
              "");

// Iterator and PairIterator: the movements, access and comparisons.
typedef Iterator<nint> It;
// The two element types differ on purpose, so an operation that mixed up the first and the second
// iterator's type would not compile.
typedef PairIterator<nint, char> PairIt;
// The unused int parameter is what separates the postfix form from the prefix form. Prefix hands
// back the iterator itself by reference, and postfix has to return a separate value, since the
// iterator has already moved on.
static_assert(Declared(static_cast<It& (It::*)()>(&It::operator++),
                       static_cast<It (It::*)(int)>(&It::operator++),
                       static_cast<It& (It::*)()>(&It::operator--),
                       static_cast<It (It::*)(int)>(&It::operator--),
                       static_cast<PairIt& (PairIt::*)()>(&PairIt::operator++),
                       static_cast<PairIt (PairIt::*)(int)>(&PairIt::operator++),
                       static_cast<PairIt& (PairIt::*)()>(&PairIt::operator--),
                       static_cast<PairIt (PairIt::*)(int)>(&PairIt::operator--)),
              "");
// A pair iterator is built from two separate iterators, one for each side, and a Pair from two
// plain values. Both iterator kinds also need a default constructor, so that they can be declared
// first and assigned later.
static_assert(std::is_constructible<It, const It::pointer&>::value &&
                  std::is_default_constructible<It>::value &&
                  std::is_constructible<PairIt, const It&, const Iterator<char>&>::value &&
                  std::is_default_constructible<PairIt>::value &&
                  std::is_constructible<Pair<nint, char>, nint, char>::value,
              "");

// Stands for an iterator that may only be read. Expressions built on it compile only if the
// operator accepts const operands.
template <typename I>
using Position = decltype(std::declval<const I&>());

// The default arguments do the work: each one names the type of an expression, so a missing
// operator leaves no usable Walks and stops the build at the call. Writing expressions and not
// member pointers accepts operators that are members and ones that are free functions. Moving and
// swapping take a changeable I&, while the arithmetic takes the read-only form.
template <typename I, typename Moved = decltype(std::declval<I&>() += 1),
          typename Back = decltype(std::declval<I&>() -= 1),
          typename Ahead = decltype(std::declval<Position<I>>() + 1),
          typename Behind = decltype(std::declval<Position<I>>() - 1),
          typename Distance = decltype(std::declval<Position<I>>() - std::declval<Position<I>>()),
          typename Swapped = decltype(std::declval<I&>().swap(std::declval<I&>()))>
constexpr bool Walks() {
    // The compound forms must return the iterator itself and the plain forms a new one. The
    // distance has to be nint, not the ptrdiff_t that raw pointers give.
    return std::is_same<Moved, I&>::value && std::is_same<Back, I&>::value &&
           std::is_same<Ahead, I>::value && std::is_same<Behind, I>::value &&
           std::is_same<Distance, nint>::value && std::is_same<Swapped, void>::value;
}

// Works in the same way as Walks, with both operands read-only. A comparison that needed a
// changeable iterator on either side would be rejected.
template <typename I,
          typename Equal = decltype(std::declval<Position<I>>() == std::declval<Position<I>>()),
          typename Unequal = decltype(std::declval<Position<I>>() != std::declval<Position<I>>()),
          typename Less = decltype(std::declval<Position<I>>() < std::declval<Position<I>>()),
          typename NotMore = decltype(std::declval<Position<I>>() <= std::declval<Position<I>>()),
          typename More = decltype(std::declval<Position<I>>() > std::declval<Position<I>>()),
          typename NotLess = decltype(std::declval<Position<I>>() >= std::declval<Position<I>>())>
constexpr bool Compares() {
    // Requires exactly bool, so a result that merely converts to bool does not pass.
    return std::is_same<Equal, bool>::value && std::is_same<Unequal, bool>::value &&
           std::is_same<Less, bool>::value && std::is_same<NotMore, bool>::value &&
           std::is_same<More, bool>::value && std::is_same<NotLess, bool>::value;
}
// Templates are checked only when used, so these four calls are what applies the requirements. A
// new iterator type has to be added here to be covered.
static_assert(Walks<It>() && Walks<PairIt>() && Compares<It>() && Compares<PairIt>(), "");
// A const iterator still gives a changeable element, as with a const raw pointer variable: const
// protects the position and not the target. The pair iterator differs, because its index operator
// returns a Pair by value, so assigning to that result does not reach the underlying elements.
static_assert(std::is_same<decltype(*std::declval<const It&>()), nint&>::value &&
                  std::is_same<decltype(std::declval<const It&>()[0]), nint&>::value &&
                  std::is_same<decltype(std::declval<const It&>().operator->()), nint*>::value &&
                  std::is_same<decltype(std::declval<const It&>().obj()), nint*>::value &&
                  std::is_same<decltype(std::declval<const PairIt&>()[0]), Pair<nint, char>>::value,
              "");

// The element store and the array base.
template <typename T, bool PODType>
struct OpenStore : ListStore<T, PODType> {
    // Sits inside the derived class so that protected helpers can be reached too, and is never
    // run; compiling the two calls is the check.
    static void Use(T* dest, const T* source) {
        // The count is written as nint(0) to pass the exact index type, since a bare 0 could also
        // be taken for a null pointer.
        OpenStore::CopyObjects(dest, source, nint(0));
        OpenStore::ClearObjects(dest, nint(0));
    }
};
// A member of a class template is compiled only when needed, and nothing calls Use. The explicit
// instantiation forces its body through the compiler, here for the variant with the flag true and
// a plain integer.
template struct OpenStore<nint, true>;
// The second variant, with the flag false, gets an element type that owns memory and so cannot be
// handled as raw bytes.
template struct OpenStore<std::wstring, false>;

typedef ArrayBase<nint> AB;
// Element access by index is read-only, while begin and end are const and still return the
// ordinary iterator, through which elements can be changed. Code holding a const array is
// therefore not barred from writing to it.
static_assert(Declared(static_cast<It (AB::*)() const>(&AB::begin),
                       static_cast<It (AB::*)() const>(&AB::end),
                       static_cast<nint (AB::*)() const>(&AB::size),
                       static_cast<const nint& (AB::*)(nint) const>(&AB::get),
                       static_cast<const nint& (AB::*)(nint) const>(&AB::operator[])),
              "");

// ListBase: removal and the protected growth operations.
typedef ListBase<nint, nint> LB;
// The removals report success as bool and take positions as nint. removerange takes two numbers of
// the same type, so the compiler cannot notice if a caller swaps them.
static_assert(Declared(static_cast<nint (LB::*)() const>(&LB::size),
                       static_cast<nint (LB::*)() const>(&LB::capacity),
                       static_cast<bool (LB::*)(nint)>(&LB::removeat),
                       static_cast<bool (LB::*)(nint, nint)>(&LB::removerange),
                       static_cast<bool (LB::*)()>(&LB::clear)),
              "");
// Copying is asked of the base itself and not just of the lists derived from it.
static_assert(std::is_copy_constructible<LB>::value && std::is_copy_assignable<LB>::value, "");

// Opens the buffer management to the checks by deriving, as OpenPtr does for the pointer. These
// operations are kept from callers because they change the storage behind the elements.
struct OpenListBase : LB {
    // CalculateCapacity answers with a number, whereas the other two return nothing, so a caller
    // learns of their effect only through the list's own state.
    static_assert(
        Declared(static_cast<nint (LB::*)(nint)>(&OpenListBase::CalculateCapacity),
                 static_cast<void (LB::*)(nint, nint)>(&OpenListBase::MakeRoom),
                 static_cast<void (LB::*)(nint)>(&OpenListBase::ReleaseUnnecessaryBuffer)),
        "");
};

// List, SortedList and Array: construction, assignment, and the searches by key, also by the
// raw address for shared pointers.
typedef List<nint> L;
// A list of shared pointers is checked separately, because its searches take a different parameter
// type from its insertions.
typedef List<Ptr<Node>> PL;
typedef SortedList<nint> SL;
typedef Array<nint> A;
// Overloads and inherited members are accepted alike, since a pointer to a base member converts to
// one of the derived class. For the pointer list, add wants a Ptr while the searches and remove
// take a raw Node*. A caller that has only the address can look it up without building a second
// owner.
static_assert(Declared(static_cast<nint (L::*)(const nint&)>(&L::add),
                       static_cast<nint (L::*)(nint, const nint&)>(&L::insert),
                       static_cast<nint (L::*)(const nint&) const>(&L::firstindexof),
                       static_cast<nint (L::*)(const nint&) const>(&L::lastindexof),
                       static_cast<bool (L::*)(const nint&) const>(&L::contains),
                       static_cast<bool (L::*)(const nint&)>(&L::remove),
                       static_cast<bool (L::*)(nint, const nint&)>(&L::set),
                       static_cast<const nint& (L::*)(nint) const>(&L::operator[]),
                       static_cast<L& (L::*)(const L&)>(&L::operator=),
                       static_cast<L& (L::*)(std::initializer_list<nint>)>(&L::operator=),
                       static_cast<nint (PL::*)(const Ptr<Node>&)>(&PL::add),
                       static_cast<nint (PL::*)(Node* const&) const>(&PL::firstindexof),
                       static_cast<bool (PL::*)(Node* const&) const>(&PL::contains),
                       static_cast<bool (PL::*)(Node* const&)>(&PL::remove)),
              "");
// add takes no position and returns a number. Assignment from a plain list takes an rvalue only,
// so a caller must pass a temporary or use std::move, and should then not rely on what is left in
// that list.
static_assert(Declared(static_cast<nint (SL::*)(const nint&)>(&SL::add),
                       static_cast<bool (SL::*)(const nint&) const>(&SL::contains),
                       static_cast<nint (SL::*)(const nint&) const>(&SL::firstindexof),
                       static_cast<nint (SL::*)(const nint&) const>(&SL::lastindexof),
                       static_cast<bool (SL::*)(const nint&)>(&SL::remove),
                       static_cast<const nint& (SL::*)(nint) const>(&SL::operator[]),
                       static_cast<SL& (SL::*)(const SL&)>(&SL::operator=),
                       static_cast<SL& (SL::*)(std::initializer_list<nint>)>(&SL::operator=),
                       static_cast<SL& (SL::*)(L&&)>(&SL::operator=)),
              "");
// Unlike the two lists, no add or remove is required here; the element count is changed through
// resize, checked next.
static_assert(Declared(static_cast<nint (A::*)() const>(&A::size),
                       static_cast<const nint& (A::*)(nint) const>(&A::get),
                       static_cast<const nint& (A::*)(nint) const>(&A::operator[]),
                       static_cast<bool (A::*)(const nint&) const>(&A::contains),
                       static_cast<nint (A::*)(const nint&) const>(&A::firstindexof),
                       static_cast<nint (A::*)(const nint&) const>(&A::lastindexof),
                       static_cast<A& (A::*)(const A&)>(&A::operator=),
                       static_cast<A& (A::*)(std::initializer_list<nint>)>(&A::operator=)),
              "");
// Only the results are fixed, by way of sample calls. resize returns void and so cannot report a
// failure, while set and clear answer with bool.
static_assert(std::is_same<decltype(std::declval<A&>().resize(0)), void>::value &&
                  std::is_same<decltype(std::declval<A&>().set(0, 0)), bool>::value &&
                  std::is_same<decltype(std::declval<A&>().clear()), bool>::value,
              "");
// A single number and a braced list are separate ways to build an Array. By the usual rules for
// initializer lists, braces around one integer choose the list form and give one element, while
// parentheses choose the form taking a number. The form with a pointer and a number reads from a
// raw buffer, whose length the type cannot check.
static_assert(std::is_constructible<L, const L&>::value &&
                  std::is_constructible<L, const It&, const It&>::value &&
                  std::is_constructible<L, std::initializer_list<nint>>::value &&
                  std::is_constructible<SL, const SL&>::value &&
                  std::is_constructible<SL, const It&, const It&>::value &&
                  std::is_constructible<A, nint>::value &&
                  std::is_constructible<A, const nint*, nint>::value &&
                  std::is_constructible<A, const It&, const It&>::value &&
                  std::is_constructible<A, const A&>::value &&
                  std::is_constructible<A, std::initializer_list<nint>>::value,
              "");

// indexof is named through a derived class, so the line compiles whether it is public or protected
// in its base.
struct OpenList : L {
    static_assert(Declared(static_cast<nint (L::*)(const nint&) const>(&OpenList::indexof)), "");
};
// Does the same for the sorted list, where the name covers both an ordinary function and a
// template.
struct OpenSortedList : SL {
    // The first cast selects the search by the list's own key type. The second asks for the
    // template with long, a type other than the element's, which shows that a search need not
    // convert its key to the element type first.
    static_assert(
        Declared(static_cast<nint (SL::*)(const nint&) const>(&OpenSortedList::indexof),
                 static_cast<nint (SL::*)(const long&) const>(&OpenSortedList::indexof<long>)),
        "");
};
// Create and the function spelled Destory take no part in the public checks above; both return
// nothing.
struct OpenArray : A {
    // Create takes an element count type and no buffer, so it is a different step from the public
    // constructor that copies from a pointer.
    static_assert(Declared(static_cast<void (A::*)(nint)>(&OpenArray::Create),
                           static_cast<void (A::*)()>(&OpenArray::Destory)),
                  "");
};

// Dictionary and Group: the operations by their exact key and value parameters.
typedef Dictionary<std::wstring, nint> D;
// The same key and value types as the dictionary, so any difference between the two sets of
// signatures comes from the containers.
typedef Group<std::wstring, nint> G;
static_assert(
    Declared(static_cast<bool (D::*)(const std::wstring&, const nint&)>(&D::add),
             static_cast<bool (D::*)(const std::wstring&, const nint&)>(&D::set),
             static_cast<const nint& (D::*)(const std::wstring&) const>(&D::operator[]),
             static_cast<const nint& (D::*)(const std::wstring&) const>(&D::get),
             static_cast<bool (D::*)(const std::wstring&)>(&D::remove),
             static_cast<D& (D::*)(const D&)>(&D::operator=),
             static_cast<bool (G::*)(const std::wstring&, const nint&)>(&G::add),
             static_cast<bool (G::*)(const Pair<std::wstring, nint>&)>(&G::add),
             static_cast<const G::ValueContainer& (G::*)(const std::wstring&) const>(&G::get),
             static_cast<const G::ValueContainer& (G::*)(nint) const>(&G::getbyindex),
             static_cast<bool (G::*)(const std::wstring&) const>(&G::contains),
             static_cast<bool (G::*)(const std::wstring&, const nint&) const>(&G::contains),
             static_cast<bool (G::*)(const std::wstring&)>(&G::remove),
             static_cast<bool (G::*)(const std::wstring&, const nint&)>(&G::remove)),
    "");
// begin and end of a group must share one type, which a range-based for loop needed before C++17
// and which iterator-pair constructors need as well. The dictionary can be built from such a pair
// of its own iterators.
static_assert(std::is_constructible<D, const D&>::value &&
                  std::is_constructible<D, const D::iterator&, const D::iterator&>::value &&
                  std::is_copy_constructible<G>::value &&
                  std::is_same<decltype(std::declval<D&>().end()), D::iterator>::value &&
                  std::is_same<decltype(std::declval<G&>().begin()),
                               decltype(std::declval<G&>().end())>::value,
              "");

// Synchronisation objects and threads.
static_assert(
    Declared(static_cast<bool (WaitableObject::*)()>(&WaitableObject::Wait),
             static_cast<bool (WaitableObject::*)()>(&WaitableObject::IsCreated),
             static_cast<bool (Semaphore::*)(nint, const std::wstring&)>(&Semaphore::Create),
             static_cast<bool (Semaphore::*)(const std::wstring&)>(&Semaphore::Open),
             static_cast<bool (Semaphore::*)()>(&Semaphore::IsCreated),
             static_cast<bool (Semaphore::*)()>(&Semaphore::Post),
             static_cast<bool (Semaphore::*)()>(&Semaphore::Wait),
             static_cast<bool (Mutex::*)()>(&Mutex::Create),
             static_cast<bool (Mutex::*)()>(&Mutex::IsCreated),
             static_cast<bool (Mutex::*)()>(&Mutex::Lock),
             static_cast<bool (Mutex::*)()>(&Mutex::UnLock),
             static_cast<bool (Mutex::*)()>(&Mutex::Wait),
             static_cast<bool (Mutex::*)(nint)>(&Mutex::WaitForTime),
             static_cast<bool (Mutex::*)()>(&Mutex::WakeUp),
             static_cast<bool (Mutex::*)()>(&Mutex::WakeUpAll),
             static_cast<void (Mutex::*)()>(&Mutex::Release),
             static_cast<bool (Thread::*)()>(&Thread::Wait),
             static_cast<bool (Thread::*)()>(&Thread::IsCreated),
             static_cast<bool (Thread::*)()>(&Thread::Pause),
             static_cast<bool (Thread::*)()>(&Thread::Resume),
             static_cast<Thread* (*)(Thread::ThreadProcedure, void*)>(&Thread::Create),
             static_cast<void (*)(nint)>(&Thread::Sleep)),
    "");
// WaitableObject and Thread are abstract, so neither can be created directly; a thread comes from
// Thread::Create or from a derived class. Semaphore and Mutex are left out of that claim, as the
// test below creates both as local variables.
static_assert(std::is_abstract<WaitableObject>::value &&
                  std::is_base_of<Object, WaitableObject>::value &&
                  std::is_base_of<WaitableObject, Semaphore>::value &&
                  std::is_base_of<WaitableObject, Mutex>::value &&
                  std::is_base_of<WaitableObject, Thread>::value && std::is_abstract<Thread>::value,
              "");
// The numbers are fixed and not just the names, so inserting a state in the middle stops the
// build. The procedure receives its own Thread along with the caller's argument and returns void,
// so it cannot pass back a result through its return value.
static_assert(Thread::NotStarted == 0 && Thread::Running == 1 && Thread::Paused == 2 &&
                  Thread::Stopped == 3 &&
                  std::is_same<Thread::ThreadProcedure, void (*)(Thread*, void*)>::value,
              "");
// decltype obeys access rules, so this also proves that the fields are public. They are the
// platform's own handle types, which callers can therefore hand to pthread and semaphore
// functions. The word struct before sigaction is required, because a function of the same name
// hides the type.
static_assert(std::is_same<decltype(Semaphore::sem), sem_t>::value &&
                  std::is_same<decltype(Semaphore::value), nint>::value &&
                  std::is_same<decltype(Semaphore::isnamed), bool>::value &&
                  std::is_same<decltype(Semaphore::iscreated), bool>::value &&
                  std::is_same<decltype(Mutex::mutex), pthread_mutex_t>::value &&
                  std::is_same<decltype(Mutex::cond), pthread_cond_t>::value &&
                  std::is_same<decltype(Mutex::iscreated), bool>::value &&
                  std::is_same<decltype(Thread::pid), pthread_t>::value &&
                  std::is_same<decltype(Thread::semaphore), Semaphore>::value &&
                  std::is_same<decltype(Thread::argument), void*>::value &&
                  std::is_same<decltype(Thread::result), void*>::value &&
                  std::is_same<decltype(Thread::state), Thread::ThreadState>::value &&
                  std::is_same<decltype(Thread::suspendsig), struct sigaction>::value &&
                  std::is_same<decltype(Thread::resumesig), struct sigaction>::value,
              "");

// Run can be named from a derived class even if it is protected. The class may itself stay
// abstract, since no object of it is made.
struct OwnThread : Thread {
    static_assert(Declared(static_cast<void (Thread::*)()>(&OwnThread::Run)), "");
};

// The stream interface and the file stream.
static_assert(Declared(static_cast<bool (IStream::*)() const>(&IStream::CanRead),
                       static_cast<bool (IStream::*)() const>(&IStream::CanWrite),
                       static_cast<bool (IStream::*)() const>(&IStream::CanSeek),
                       static_cast<bool (IStream::*)() const>(&IStream::CanPeek),
                       static_cast<bool (IStream::*)() const>(&IStream::IsLimited),
                       static_cast<bool (IStream::*)() const>(&IStream::IsAvailable),
                       static_cast<void (IStream::*)()>(&IStream::Close),
                       static_cast<pos_t (IStream::*)() const>(&IStream::Position),
                       static_cast<pos_t (IStream::*)() const>(&IStream::Size),
                       static_cast<void (IStream::*)(pos_t)>(&IStream::Seek),
                       static_cast<void (IStream::*)(pos_t)>(&IStream::SeekFromBegin),
                       static_cast<void (IStream::*)(pos_t)>(&IStream::SeekFromEnd),
                       static_cast<size_t (IStream::*)(void*, nint)>(&IStream::Read),
                       static_cast<size_t (IStream::*)(void*, nint)>(&IStream::Write),
                       static_cast<size_t (IStream::*)(void*, nint)>(&IStream::Peek)),
              "");
// The access values are fixed as numbers and stored in a public field, next to the C stream
// handle. The constructor takes a wide path and the access right, and having no result, it shows a
// failure to open only through the object's state, as the end of the test below demonstrates.
static_assert(
    std::is_abstract<IStream>::value && std::is_base_of<Object, FileStream>::value &&
        std::is_base_of<IStream, FileStream>::value &&
        std::is_constructible<FileStream, const std::wstring&, FileStream::AccessRight>::value &&
        FileStream::ReadOnly == 0 && FileStream::WriteOnly == 1 && FileStream::ReadWrite == 2 &&
        std::is_same<decltype(FileStream::accessRight), FileStream::AccessRight>::value &&
        std::is_same<decltype(FileStream::file), FILE*>::value,
    "");

// Returns at once, so that waiting for the thread ends quickly and the checks look only at the
// record.
void Nothing(Thread*, void*) {}

// Compilation has already settled the types, so this test checks the values the fields hold as the
// objects are created and released.
TEST(DeclarationsTest, SystemObjectsShowTheirRecords) {
    Semaphore unnamed;
    // The flag must be readable and false before Create, not left uninitialised.
    EXPECT_FALSE(unnamed.iscreated);
    // Stops the test on failure, because the fields checked next have a meaning only for a created
    // semaphore.
    ASSERT_TRUE(unnamed.Create(1, L""));
    EXPECT_TRUE(unnamed.iscreated);
    EXPECT_FALSE(unnamed.isnamed);

    Mutex mutex;
    EXPECT_FALSE(mutex.iscreated);
    ASSERT_TRUE(mutex.Create());
    EXPECT_TRUE(mutex.iscreated);
    // Release returns the mutex to the state it had before Create, and the flag is how an outside
    // reader can tell. The object itself lives on until the end of the test.
    mutex.Release();
    EXPECT_FALSE(mutex.iscreated);

    // The caller owns the returned object and deletes it below.
    Thread* thread = Thread::Create(Nothing, nullptr);
    // Has to end the test on failure, as each following line dereferences the pointer.
    ASSERT_NE(thread, nullptr);
    // Holds no matter how the two threads are scheduled: the procedure may already have returned
    // by now, and the state still reads Running.
    EXPECT_EQ(thread->state, Thread::Running);
    EXPECT_EQ(thread->result, nullptr);
    EXPECT_TRUE(thread->semaphore.iscreated);
    EXPECT_TRUE(thread->Wait());
    // Neither the procedure's return nor the wait changes the state. Code that wants to know
    // whether a thread has finished must therefore use Wait and not test for Stopped.
    EXPECT_EQ(thread->state, Thread::Running);
    // Both records are static, so one pair of signal actions serves all threads. They are read
    // after a thread has been created, by which time handlers must be in place.
    EXPECT_TRUE(Thread::suspendsig.sa_handler != nullptr &&
                Thread::resumesig.sa_handler != nullptr);
    // Comes after Wait has succeeded, so the procedure is no longer using the object when it goes
    // away.
    delete thread;

    // The directory does not exist, so opening must fail. The constructor is expected to return
    // normally and leave a null handle, which callers have to check before use.
    FileStream missing(L"/nonexistent-directory/file", FileStream::ReadWrite);
    // The requested right is kept even though nothing was opened. ReadWrite is 2, so a field left
    // at zero would be noticed.
    EXPECT_EQ(missing.accessRight, FileStream::ReadWrite);
    // The destructor then runs on this object at the end of the test, so it has to cope with the
    // null handle.
    EXPECT_EQ(missing.file, nullptr);
}

}  // namespace
