// Library-internal compiler hints, in one place so that the algorithms read as plain C++: branch
// likelihood, a function kept out of line, a prefetch, and a barrier that hides a value from the
// optimiser. Each falls back to nothing on compilers without the extension. One use of the barrier
// has a name of its own: Column, the column of a table of row offsets.
//
//   if (NUBO_UNLIKELY(row == 0)) { ... }
//   NUBO_NOINLINE void SlowPath();       // NUBO_COLD: out of line and seldom taken
//   NUBO_OPAQUE(column);  // the compiler no longer knows how `column` was computed
//
// Not part of the library's public interface.
#ifndef NUBO_REGEX_REGEXHINTS_H
#define NUBO_REGEX_REGEXHINTS_H

#if defined(__GNUC__)
#define NUBO_LIKELY(condition) __builtin_expect(!!(condition), 1)
#define NUBO_UNLIKELY(condition) __builtin_expect(!!(condition), 0)
#define NUBO_NOINLINE __attribute__((noinline))
// Inline wherever it is called, whatever the compiler weighs: a small step of a hot loop.
#define NUBO_INLINE inline __attribute__((always_inline))
// Out of line and laid out apart from the hot code: a path taken seldom.
#define NUBO_COLD __attribute__((noinline, cold))
// A branch that goes either way as often, so that the compiler lays out neither side as the rare
// one.
#define NUBO_EVEN(condition) __builtin_expect_with_probability(!!(condition), 1, 0.5)
// Fetches the cache line at `address` ahead of a read (`write` 0) or a write (1).
#define NUBO_PREFETCH(address, write) __builtin_prefetch((address), (write))
// An empty instruction that claims to change `value`, which must be a variable held in a
// register: the compiler can then no longer fold it into the expressions that use it.
#define NUBO_OPAQUE(value) __asm__("" : "+r"(value))
#else
#define NUBO_LIKELY(condition) (condition)
#define NUBO_UNLIKELY(condition) (condition)
#define NUBO_NOINLINE
#define NUBO_INLINE inline
#define NUBO_COLD
#define NUBO_EVEN(condition) (condition)
#define NUBO_PREFETCH(address, write) ((void)(address), (void)(write))
#define NUBO_OPAQUE(value) ((void)(value))
#endif

#include <cstddef>

namespace nubo {
namespace regex_internal {

// The column of a class in a table of row offsets (`Column(table, charClass)[row]`). The barrier
// keeps the compiler from folding the column into the row's index: the address is ready before
// the row is, and a step of a table walk waits for the load of the row alone.
template <class Entry>
inline const Entry* Column(const Entry* table, ptrdiff_t charClass) {
    const Entry* column = table + charClass;
    NUBO_OPAQUE(column);
    return column;
}

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXHINTS_H
