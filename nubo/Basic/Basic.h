// The foundation every other part of nubo stands on: the integer names used throughout the
// library, the export macro that marks the library's public boundary, the always-on precondition
// check, and the three root classes Object, NotCopyable and Interface.
//
//   nubo::nint n = 0;                       // 32-bit signed: counts, indexes, offsets
//   NUBO_ASSERT(n >= 0, "n >= 0");          // stays active in every build type
//   class Widget : public nubo::Object, public nubo::NotCopyable { ... };
#ifndef NUBO_BASIC_BASIC_H
#define NUBO_BASIC_BASIC_H

#include <cstdint>

// Every public class and free function carries NUBO_API; everything else stays hidden in the
// shared object, which is built with -fvisibility=hidden.
#if defined(NUBO_STATIC)
#define NUBO_API
#else
#define NUBO_API __attribute__((visibility("default")))
#endif

namespace nubo {

typedef int32_t nint;         // counts, indexes, capacities, state numbers, character offsets
typedef uint32_t nuint;       // unsigned 32-bit values
typedef uint64_t nuint64_t;   // seconds and milliseconds
typedef long long pos_t;      // stream sizes and positions

// Reports a failed precondition (file, line and the condition's text on standard error) and
// aborts the process. Used through NUBO_ASSERT only.
[[noreturn]] NUBO_API void AssertionFailed(const char* file, int line, const char* condition);

// The common base of containers, syntax-tree nodes, algorithms, matchers and public classes.
class NUBO_API Object {
public:
    virtual ~Object() {}
};

// A mixin that forbids copying and assignment from outside the class.
class NUBO_API NotCopyable {
public:
    NotCopyable() {}

private:
    NotCopyable(const NotCopyable&) {}
    NotCopyable& operator=(const NotCopyable&) { return *this; }
};

// The root of the interfaces (enumerables, streams) and of the waitable objects.
class NUBO_API Interface : private NotCopyable {
public:
    virtual ~Interface() {}
};

}  // namespace nubo

// A precondition check that is never compiled out. `text` is the condition as the library
// reports it; it is given separately so that formatting the source never changes the message.
#define NUBO_ASSERT(condition, text)                             \
    do {                                                         \
        if (!(condition)) ::nubo::AssertionFailed(__FILE__, __LINE__, text); \
    } while (0)

#endif  // NUBO_BASIC_BASIC_H
