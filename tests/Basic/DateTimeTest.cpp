// DateTime under fixed time zones: field carry-over, day of week, whole-second shifts, the
// local/UTC round trips, ordering, daylight saving and instants the platform cannot break down.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <string>
#include <type_traits>

#include "ExpectOrder.h"
#include "nubo/Basic/Basic.h"

using nubo::DateTime;
using nubo::nint;
using nubo::nuint64_t;

// The foundation header alone declares the text conversions as well.
static_assert(std::is_same<decltype(nubo::wtoi(std::wstring())), nint>::value, "wtoi");
static_assert(std::is_same<decltype(nubo::itoa(0)), std::string>::value, "itoa");

// A plain record: the fields in their documented order and types, no base, nothing virtual.
static_assert(std::is_standard_layout<DateTime>::value && !std::is_polymorphic<DateTime>::value,
              "plain record");
// The calendar fields are int, while the two running totals are unsigned 64-bit, so an instant
// before 1970 can only be held there as a wrapped value.
static_assert(std::is_same<decltype(DateTime::year), nint>::value &&
                  std::is_same<decltype(DateTime::milliseconds), nint>::value &&
                  std::is_same<decltype(DateTime::totalMilliseconds), nuint64_t>::value &&
                  std::is_same<decltype(DateTime::filetime), nuint64_t>::value,
              "field types");
// offsetof is well defined here because the record was just shown to be standard layout.
// Reordering fields would break code that fills the record by position.
static_assert(offsetof(DateTime, year) < offsetof(DateTime, month) &&
                  offsetof(DateTime, month) < offsetof(DateTime, dayOfWeek) &&
                  offsetof(DateTime, dayOfWeek) < offsetof(DateTime, day) &&
                  offsetof(DateTime, day) < offsetof(DateTime, hour) &&
                  offsetof(DateTime, hour) < offsetof(DateTime, minute) &&
                  offsetof(DateTime, minute) < offsetof(DateTime, second) &&
                  offsetof(DateTime, second) < offsetof(DateTime, milliseconds) &&
                  offsetof(DateTime, milliseconds) < offsetof(DateTime, totalMilliseconds) &&
                  offsetof(DateTime, totalMilliseconds) < offsetof(DateTime, filetime),
              "field order");

namespace {

const char* const kUtc = "UTC0";
// POSIX zone strings count westward as positive, so the -8 here means eight hours ahead of UTC.
const char* const kUtcPlus8 = "CST-8";
// Daylight saving (UTC+1) all year round, whatever the date the tests run on.
const char* const kAlwaysSummer = "XST0XDT,0/0,J365/25";

// Each test picks its zone with UseZone; the previous TZ comes back afterwards.
class DateTimeTest : public ::testing::Test {
protected:
    // Remembers the caller's zone before the switch to UTC, so tests that never call UseZone still
    // run under a known zone.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // An unset TZ and an empty one are different states to the C library, so the flag is kept
        // apart from the text.
        hadZone = tz != nullptr;
        if (hadZone)
            savedZone = tz;
        UseZone(kUtc);
    }
    void TearDown() override {
        if (hadZone) {
            setenv("TZ", savedZone.c_str(), 1);
        } else {
            // Putting back an empty string would not restore the unset state.
            unsetenv("TZ");
        }
        // The C library caches zone data; without this call the next test could still see the old
        // zone.
        tzset();
    }
    // Changes the environment of the whole process, so tests in this fixture must not run on
    // parallel threads.
    static void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool hadZone = false;
    // Holds a copy, because the pointer from getenv may stop being valid once setenv changes the
    // variable.
    std::string savedZone;
};

// The expected values in the order the tables write them. dayOfWeek comes last here, whereas
// DateTime keeps it between month and day, so the two cannot be filled from the same list.
struct Fields {
    nint year, month, day, hour, minute, second, dayOfWeek;
};

// Uses the non-fatal checks, so one run reports all the fields that differ and not just the first.
void ExpectFields(const DateTime& dt, const Fields& f) {
    EXPECT_EQ(dt.year, f.year);
    EXPECT_EQ(dt.month, f.month);
    EXPECT_EQ(dt.day, f.day);
    EXPECT_EQ(dt.hour, f.hour);
    EXPECT_EQ(dt.minute, f.minute);
    EXPECT_EQ(dt.second, f.second);
    EXPECT_EQ(dt.dayOfWeek, f.dayOfWeek);
}

// Compares the calendar fields only. Milliseconds and both totals are left out, so two clock
// readings taken at different moments of the same second still match.
bool SameFields(const DateTime& a, const DateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.dayOfWeek == b.dayOfWeek;
}

TEST_F(DateTimeTest, DefaultRecordIsAllZero) {
    DateTime dt;
    ExpectFields(dt, {0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(dt.milliseconds, 0);
    EXPECT_EQ(dt.totalMilliseconds, 0u);
    EXPECT_EQ(dt.filetime, 0u);
}

TEST_F(DateTimeTest, FromDateTimeCarriesOutOfRangeFields) {
    // Each row gives the six inputs, then the normalised fields with the weekday last, counted
    // from 0 for Sunday. February 30, 2024 is one day past the 29th and becomes Friday, March 1.
    // Day 0 means the last day of the month before, so 2024-3-0 gives February 29 but 2023-3-0
    // gives February 28.
    struct {
        nint year, month, day, hour, minute, second;
        Fields expected;
    } const cases[] = {
        {2024, 2, 30, 0, 0, 0, {2024, 3, 1, 0, 0, 0, 5}},
        {2024, 1, 1, 10, 20, 30, {2024, 1, 1, 10, 20, 30, 1}},
        {2023, 12, 31, 23, 59, 60, {2024, 1, 1, 0, 0, 0, 1}},
        {2024, 13, 1, 0, 0, 0, {2025, 1, 1, 0, 0, 0, 3}},
        {2024, 3, 0, 0, 0, 0, {2024, 2, 29, 0, 0, 0, 4}},
        {2023, 3, 0, 0, 0, 0, {2023, 2, 28, 0, 0, 0, 2}},
        {2024, 1, 1, 0, -1, 0, {2023, 12, 31, 23, 59, 0, 0}},
        {1969, 12, 31, 23, 59, 59, {1969, 12, 31, 23, 59, 59, 3}},
        {2000, 2, 29, 12, 0, 0, {2000, 2, 29, 12, 0, 0, 2}},
        {2023, 2, 29, 0, 0, 0, {2023, 3, 1, 0, 0, 0, 3}},
        {2024, 0, 1, 0, 0, 0, {2023, 12, 1, 0, 0, 0, 5}},
        {2024, 1, 1, 24, 0, 60, {2024, 1, 2, 0, 1, 0, 2}},
        {2038, 1, 19, 3, 14, 8, {2038, 1, 19, 3, 14, 8, 2}},
    };
    for (const auto& c : cases) {
        // Names the failing row by its inputs, since all rows share the check below.
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        ExpectFields(DateTime::FromDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, 0),
                     c.expected);
    }
}

TEST_F(DateTimeTest, FiletimeIsTheFieldsReadAsLocalTime) {
    // filetime counts seconds from 1970-01-01 00:00 UTC. In the fourth row 10:20:30 is wall time
    // eight hours ahead, so the expected value is 1704104430 - 28800 = 1704075630.
    struct {
        const char* zone;
        nint year, month, day, hour, minute, second;
        nuint64_t filetime;
    } const cases[] = {
        {kUtc, 1970, 1, 1, 0, 0, 0, 0},
        {kUtc, 2024, 2, 30, 0, 0, 0, 1709251200},
        {kUtc, 2038, 1, 19, 3, 14, 8, 2147483648u},  // past the 32-bit seconds
        {kUtcPlus8, 2024, 1, 1, 10, 20, 30, 1704104430u - 8 * 3600},
        {kUtcPlus8, 1970, 1, 1, 8, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.year << "-" << c.month);
        // The zone must be set before the record is built, as the same fields name a different
        // instant in each zone.
        UseZone(c.zone);
        DateTime dt = DateTime::FromDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, 0);
        EXPECT_EQ(dt.filetime, c.filetime);
        // Exact because the milliseconds argument is 0; otherwise it would be added on top.
        EXPECT_EQ(dt.totalMilliseconds, c.filetime * 1000);
    }
}

// The 250 ms appear in their own field and in the total, 1704104430 * 1000 + 250, but leave the
// whole seconds untouched.
TEST_F(DateTimeTest, FromDateTimeKeepsMillisecondsInTheTotal) {
    DateTime dt = DateTime::FromDateTime(2024, 1, 1, 10, 20, 30, 250);
    EXPECT_EQ(dt.milliseconds, 250);
    EXPECT_EQ(dt.filetime, 1704104430u);
    EXPECT_EQ(dt.totalMilliseconds, 1704104430250u);
}

TEST_F(DateTimeTest, FromFileTimeReadsLocalTime) {
    UseZone(kUtcPlus8);
    DateTime dt = DateTime::FromFileTime(0);
    // Instant 0 is midnight UTC on a Thursday, which a clock eight hours ahead shows as 08:00 on
    // the same day.
    ExpectFields(dt, {1970, 1, 1, 8, 0, 0, 4});
    EXPECT_EQ(dt.filetime, 0u);
    EXPECT_EQ(dt.totalMilliseconds, 0u);
    EXPECT_EQ(dt.milliseconds, 0);
    UseZone("XST5");  // west of Greenwich the epoch falls on the evening before
    ExpectFields(DateTime::FromFileTime(0), {1969, 12, 31, 19, 0, 0, 3});
}

TEST_F(DateTimeTest, ConvertTMToDateTimeNormalisesAndReadsLocalTime) {
    UseZone(kUtcPlus8);
    // Zeroed first, so that the minute, second and daylight-saving flag not set below hold no
    // stray values.
    tm timeinfo = {};
    timeinfo.tm_year = 124;  // 2024
    timeinfo.tm_mon = 0;
    timeinfo.tm_mday = 32;  // the 32nd of January
    timeinfo.tm_hour = 8;
    // January has 31 days, so day 32 becomes February 1. Its 08:00 in this zone is midnight UTC.
    // The argument is both input and output, as the checks on timeinfo show.
    DateTime dt = nubo::ConvertTMToDateTime(&timeinfo);
    ExpectFields(dt, {2024, 2, 1, 8, 0, 0, 4});
    EXPECT_EQ(timeinfo.tm_mon, 1);  // normalised in place
    EXPECT_EQ(timeinfo.tm_mday, 1);
    EXPECT_EQ(dt.milliseconds, 0);
    EXPECT_EQ(dt.filetime, 1706745600u);  // 2024-02-01 00:00:00 UTC
    EXPECT_EQ(dt.totalMilliseconds, 1706745600000u);
    // A null pointer is accepted and yields the empty record.
    EXPECT_TRUE(SameFields(nubo::ConvertTMToDateTime(nullptr), DateTime()));
}

TEST_F(DateTimeTest, ShiftsMoveByWholeSeconds) {
    DateTime dt = DateTime::FromDateTime(2024, 12, 31, 23, 59, 59, 0);
    // Milliseconds are divided by 1000 and the rest is discarded: 999 moves nothing, 1999 moves
    // one second and crosses into the new year, and 60500 moves back 60 seconds to 23:58:59.
    struct {
        bool forward;
        nuint64_t milliseconds;
        Fields expected;
    } const cases[] = {
        {true, 999, {2024, 12, 31, 23, 59, 59, 2}},    {true, 1999, {2025, 1, 1, 0, 0, 0, 3}},
        {true, 86400000, {2025, 1, 1, 23, 59, 59, 3}}, {false, 999, {2024, 12, 31, 23, 59, 59, 2}},
        {false, 60500, {2024, 12, 31, 23, 58, 59, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forward << " " << c.milliseconds);
        DateTime shifted = c.forward ? dt.Forward(c.milliseconds) : dt.Backward(c.milliseconds);
        ExpectFields(shifted, c.expected);
        EXPECT_EQ(shifted.milliseconds, 0);
    }
    ExpectFields(dt, {2024, 12, 31, 23, 59, 59, 2});  // the record itself never changes
}

TEST_F(DateTimeTest, ShiftsDropTheMilliseconds) {
    DateTime dt = DateTime::FromDateTime(2024, 1, 1, 0, 0, 0, 400);
    DateTime same = dt.Forward(999);
    // The record's 400 ms and the 999 ms would make 1399 ms if added together, enough to move one
    // second. The unchanged filetime shows that they are not.
    EXPECT_EQ(same.filetime, dt.filetime);
    EXPECT_EQ(same.milliseconds, 0);
    EXPECT_EQ(same.totalMilliseconds, dt.filetime * 1000);
    DateTime earlier = dt.Backward(1000);
    // A full 1000 ms moves exactly one second, whatever milliseconds the record held.
    EXPECT_EQ(earlier.filetime, dt.filetime - 1);
    EXPECT_EQ(earlier.totalMilliseconds, earlier.filetime * 1000);
    // Below the epoch the seconds wrap and still read back as the instant before it.
    DateTime beforeEpoch = DateTime::FromFileTime(0).Backward(2000);
    ExpectFields(beforeEpoch, {1969, 12, 31, 23, 59, 58, 3});
    // Adding two seconds to the wrapped count brings it back to 0, so the round trip across the
    // epoch loses nothing.
    ExpectFields(beforeEpoch.Forward(2000), {1970, 1, 1, 0, 0, 0, 4});
}

TEST_F(DateTimeTest, UtcRecordShiftedKeepsUtcFields) {
    UseZone(kUtcPlus8);
    // 07:08:09 less eight hours falls on the previous day, a Sunday, so the weekday has to change
    // together with the date.
    DateTime utc = DateTime::FromDateTime(2024, 5, 6, 7, 8, 9, 0).ToUtcTime();
    ExpectFields(utc, {2024, 5, 5, 23, 8, 9, 0});
    // The shift must move the fields as they stand. Applying the zone offset again would change
    // the hour and not just the seconds.
    ExpectFields(utc.Forward(2000), {2024, 5, 5, 23, 8, 11, 0});
    DateTime local = utc.ToLocalTime();
    ExpectFields(local, {2024, 5, 6, 7, 8, 9, 1});
    // A conversion moves filetime along with the fields, so the UTC record's count is 28800 below
    // the local one and no longer names the same instant.
    EXPECT_EQ(local.filetime, utc.filetime + 8 * 3600);
}

// Reads both clocks within one second, retrying if the second changed in between.
template <typename First, typename Second>
void ExpectSameSecond(First first, Second second) {
    // The limit keeps a badly stalled machine from looping forever.
    for (int attempt = 0; attempt < 5; attempt++) {
        // The second read here must still be current after both records are taken; otherwise they
        // may straddle a tick and the attempt is thrown away.
        time_t before = time(nullptr);
        DateTime a = first();
        DateTime b = second();
        if (time(nullptr) != before)
            continue;
        EXPECT_TRUE(SameFields(a, b)) << a.hour << ":" << a.minute << ":" << a.second << " vs "
                                      << b.hour << ":" << b.minute << ":" << b.second;
        return;
    }
    // Reached only when no attempt stayed within one second, so a test that compared nothing
    // cannot pass.
    ADD_FAILURE() << "the clock kept changing second";
}

TEST_F(DateTimeTest, LocalAndUtcRoundTrips) {
    for (const char* zone : {kUtc, kUtcPlus8, kAlwaysSummer}) {
        SCOPED_TRACE(zone);
        UseZone(zone);
        // Passed as functions and not as finished records, so that both clock reads happen between
        // the two time checks inside the helper.
        ExpectSameSecond([] { return DateTime::UtcTime().ToLocalTime(); },
                         [] { return DateTime::LocalTime(); });
        ExpectSameSecond([] { return DateTime::LocalTime().ToUtcTime(); },
                         [] { return DateTime::UtcTime(); });
    }
}

TEST_F(DateTimeTest, UtcTimeShowsTheUtcClockDuringDaylightSaving) {
    UseZone(kAlwaysSummer);
    for (int attempt = 0; attempt < 5; attempt++) {
        // Taken before both records and checked again after them, so a changed second leads to a
        // retry and not to a false failure.
        time_t now = time(nullptr);
        DateTime utc = DateTime::UtcTime();
        DateTime local = DateTime::LocalTime();
        if (time(nullptr) != now)
            continue;
        tm expected = {};
        // The C library's own UTC breakdown serves as the independent reference, since it ignores
        // TZ and daylight saving.
        gmtime_r(&now, &expected);
        EXPECT_EQ(utc.hour, expected.tm_hour);
        EXPECT_EQ(utc.day, expected.tm_mday);
        // A local record's filetime is the true epoch count, even while its clock shows an hour
        // more than UTC.
        EXPECT_EQ(local.filetime, static_cast<nuint64_t>(now));
        return;
    }
    ADD_FAILURE() << "the clock kept changing second";
}

TEST_F(DateTimeTest, FromDateTimeReadsFieldsAsWallClockDuringDaylightSaving) {
    UseZone(kAlwaysSummer);
    DateTime dt = DateTime::FromDateTime(2024, 7, 1, 12, 0, 0, 0);
    ExpectFields(dt, {2024, 7, 1, 12, 0, 0, 1});
    // 1719835200 is noon UTC. The summer clock runs one hour ahead, so its noon comes 3600 seconds
    // earlier, at 11:00 UTC.
    EXPECT_EQ(dt.filetime, 1719835200u - 3600u);
    ExpectFields(dt.ToUtcTime(), {2024, 7, 1, 11, 0, 0, 1});
}

TEST_F(DateTimeTest, ComparesByTotalMilliseconds) {
    DateTime noon = DateTime::FromDateTime(2024, 1, 1, 12, 0, 0, 0);
    DateTime noonAndAHalf = DateTime::FromDateTime(2024, 1, 1, 12, 0, 0, 500);
    // Minute 60 carries into the hour, giving the same total as noon.
    DateTime sameInstant = DateTime::FromDateTime(2024, 1, 1, 11, 60, 0, 0);
    // Lies one day below zero, at -86400000 ms, in an unsigned field. Comparing the wrapped value
    // as unsigned would place it after noon, contrary to the rows below.
    DateTime beforeEpoch = DateTime::FromDateTime(1969, 12, 31, 0, 0, 0, 0);
    struct {
        // The rows refer to the records above and do not copy them, so those must outlive the
        // table.
        const DateTime& a;
        const DateTime& b;
        int order;  // -1: a < b, 0: a == b, 1: a > b
    } const cases[] = {
        {noon, noonAndAHalf, -1}, {noon, sameInstant, 0}, {noonAndAHalf, noon, 1},
        {beforeEpoch, noon, -1},  {noon, beforeEpoch, 1},
    };
    for (const auto& c : cases)
        ExpectOrder(c.a, c.b, c.order);
}

TEST_F(DateTimeTest, UnrepresentableInstantsGiveTheEmptyRecord) {
    const nuint64_t far = nuint64_t(1) << 62;  // beyond any 32-bit year
    EXPECT_TRUE(SameFields(DateTime::FromFileTime(far), DateTime()));
    EXPECT_EQ(DateTime::FromFileTime(far).filetime, 0u);
    DateTime record;
    // Only the count is set and the calendar fields stay zero, which makes it the value that the
    // conversions and the shift have to reject.
    record.filetime = far;
    EXPECT_TRUE(SameFields(record.ToUtcTime(), DateTime()));
    EXPECT_TRUE(SameFields(record.ToLocalTime(), DateTime()));
    EXPECT_TRUE(SameFields(record.Forward(1000), DateTime()));
}

// Compares nothing: reaching the end is the check, and a build with an overflow sanitizer would
// also report bad arithmetic.
TEST_F(DateTimeTest, ExtremeFieldsDoNotOverflow) {
    const nint extremes[] = {INT_MIN, -1, INT_MAX};
    for (nint v : extremes) {
        DateTime::FromDateTime(v, v, v, v, v, v, v);
        // A tm counts months from 0, so subtracting 1 from INT_MIN in plain int would overflow.
        DateTime::FromDateTime(2024, v, 1, 0, 0, 0, 0);
        // A tm counts years from 1900, with the same risk. The chained calls also have to cope
        // with whatever record an extreme year produces, the empty one included.
        DateTime::FromDateTime(v, 1, 1, 0, 0, 0, v).ToUtcTime().ToLocalTime();
    }
}

}  // namespace
