// The foundation every other part of nubo stands on: the integer names used throughout the
// library, the export macro that marks the library's public boundary, the always-on precondition
// check, the three root classes Object, NotCopyable and Interface, and the DateTime record.
//
//   nubo::nint n = 0;                       // 32-bit signed: counts, indexes, offsets
//   NUBO_ASSERT(n >= 0, "n >= 0");          // stays active in every build type
//   class Widget : public nubo::Object, public nubo::NotCopyable { ... };
#ifndef NUBO_BASIC_BASIC_H
#define NUBO_BASIC_BASIC_H

#include <cstdint>
#include <ctime>

// Every public class and free function carries NUBO_API; everything else stays hidden in the
// shared object, which is built with -fvisibility=hidden.
#if defined(NUBO_STATIC)
#define NUBO_API
#else
#define NUBO_API __attribute__((visibility("default")))  // exported from libnubo.so
#endif

namespace nubo {

typedef int32_t nint;        // counts, indexes, capacities, state numbers, character offsets
typedef uint32_t nuint;      // unsigned 32-bit values
typedef uint64_t nuint64_t;  // seconds and milliseconds
typedef long long pos_t;     // stream sizes and positions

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

// A wall-clock reading with second resolution and the seconds since the Unix epoch.
//
// `filetime` is always what mktime gives for the record's own fields read as local time: for a
// local record that is the true instant; for a UTC record (UtcTime, ToUtcTime) it is the instant
// minus the UTC offset. ToLocalTime expects a UTC record, ToUtcTime a local one. Records are
// values: every operation returns a new one. The conversions are reentrant.
//
//   nubo::DateTime d = nubo::DateTime::FromDateTime(2024, 2, 30, 0, 0, 0, 0);  // 2024-03-01
//   nubo::DateTime later = d.Forward(1500);                                   // one second on
struct NUBO_API DateTime {
    nint year;                    // full year, for example 2024
    nint month;                   // 1 to 12
    nint dayOfWeek;               // 0 = Sunday to 6 = Saturday
    nint day;                     // 1 to 31
    nint hour;                    // 0 to 23
    nint minute;                  // 0 to 59
    nint second;                  // 0 to 60
    nint milliseconds;            // 0 except for records made by FromDateTime
    nuint64_t totalMilliseconds;  // filetime * 1000 + milliseconds
    nuint64_t filetime;           // seconds since the epoch of the fields read as local time

    // The empty record: every field 0.
    DateTime();

    static DateTime LocalTime();  // the current time as a local record
    static DateTime UtcTime();    // the current time as a UTC record
    // Fields out of range are carried (the 30th of February 2024 is the 1st of March).
    static DateTime FromDateTime(nint _year, nint _month, nint _day, nint _hour, nint _minute,
                                 nint _second, nint _milliseconds);
    // The local record of `filetime` seconds since the epoch.
    static DateTime FromFileTime(nuint64_t filetime);

    DateTime ToLocalTime() const;  // this UTC record as a local one
    DateTime ToUtcTime() const;    // this local record as a UTC one
    // Shift by whole seconds: the part of `milliseconds` below a second is dropped.
    DateTime Forward(nuint64_t milliseconds) const;
    DateTime Backward(nuint64_t milliseconds) const;  // the same shift, back in time

    // Records compare by totalMilliseconds.
    bool operator==(const DateTime& value) const;
    bool operator!=(const DateTime& value) const;
    bool operator<(const DateTime& value) const;
    bool operator<=(const DateTime& value) const;
    bool operator>(const DateTime& value) const;
    bool operator>=(const DateTime& value) const;
};

// The conversion every DateTime operation ends in: mktime reads `timeinfo` as local time and
// normalises it in place, and the record takes the normalised fields with that reading as its
// `filetime`. A null `timeinfo` (a conversion that failed) gives the empty record.
NUBO_API DateTime ConvertTMToDateTime(tm* timeinfo);

}  // namespace nubo

// A precondition check that is never compiled out. `text` is the condition as the library
// reports it; it is given separately so that formatting the source never changes the message.
#define NUBO_ASSERT(condition, text)                           \
    do {                                                       \
        if (!(condition))                                      \
            ::nubo::AssertionFailed(__FILE__, __LINE__, text); \
    } while (0)

// The conversions between text and numbers belong to the foundation too; they are declared in
// their own header, which needs the names above.
#include "nubo/Basic/String.h"

#endif  // NUBO_BASIC_BASIC_H
