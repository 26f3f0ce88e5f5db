// DateTime: wall-clock records built with the platform's time functions. Every record goes
// through ConvertTMToDateTime, which lets mktime normalise the broken-down time and read it as
// local time; that reading is the record's `filetime`.
#include <cstdint>
#include <ctime>

#include "nubo/Basic/Basic.h"

namespace nubo {

namespace {

// Field arithmetic on caller-supplied values wraps instead of overflowing.
int WrapAdd(nint a, nint b) {
    return static_cast<int>(static_cast<nuint>(a) + static_cast<nuint>(b));
}

time_t ToTimer(nuint64_t seconds) {
    return static_cast<time_t>(seconds);
}
nuint64_t FromTimer(time_t timer) {
    return static_cast<nuint64_t>(timer);
}

// Instants before the epoch wrap to the top of the unsigned range; comparing the values as
// signed keeps them ordered before the epoch.
int64_t Signed(nuint64_t value) {
    return static_cast<int64_t>(value);
}

}  // namespace

DateTime ConvertTMToDateTime(tm* timeinfo) {
    // An instant the platform cannot break down (the reentrant conversions report it with a null
    // result) gives the empty record.
    if (!timeinfo)
        return DateTime();
    time_t timer = mktime(timeinfo);
    DateTime dt;
    dt.year = WrapAdd(timeinfo->tm_year, 1900);
    dt.month = WrapAdd(timeinfo->tm_mon, 1);
    dt.day = timeinfo->tm_mday;
    dt.dayOfWeek = timeinfo->tm_wday;
    dt.hour = timeinfo->tm_hour;
    dt.minute = timeinfo->tm_min;
    dt.second = timeinfo->tm_sec;
    dt.milliseconds = 0;
    dt.filetime = FromTimer(timer);
    dt.totalMilliseconds = dt.filetime * 1000;
    return dt;
}

namespace {

DateTime FromLocal(time_t timer) {
    tm timeinfo = {};
    return ConvertTMToDateTime(localtime_r(&timer, &timeinfo));
}

// A UTC reading taken as local wall-clock time: daylight saving is left for mktime to decide
// from the zone's rules, so the fields keep the UTC clock reading even while it is in effect.
tm* AsLocalWallClock(tm* timeinfo) {
    if (timeinfo)
        timeinfo->tm_isdst = -1;
    return timeinfo;
}

DateTime FromUtc(time_t timer) {
    tm timeinfo = {};
    return ConvertTMToDateTime(AsLocalWallClock(gmtime_r(&timer, &timeinfo)));
}

}  // namespace

DateTime::DateTime()
    : year(0),
      month(0),
      dayOfWeek(0),
      day(0),
      hour(0),
      minute(0),
      second(0),
      milliseconds(0),
      totalMilliseconds(0),
      filetime(0) {}

DateTime DateTime::LocalTime() {
    return FromLocal(time(nullptr));
}

DateTime DateTime::UtcTime() {
    return FromUtc(time(nullptr));
}

DateTime DateTime::FromDateTime(nint _year, nint _month, nint _day, nint _hour, nint _minute,
                                nint _second, nint _milliseconds) {
    tm timeinfo = {};
    timeinfo.tm_isdst = -1;  // the fields are local wall-clock time, in or out of daylight saving
    timeinfo.tm_year = WrapAdd(_year, -1900);
    timeinfo.tm_mon = WrapAdd(_month, -1);
    timeinfo.tm_mday = _day;
    timeinfo.tm_hour = _hour;
    timeinfo.tm_min = _minute;
    timeinfo.tm_sec = _second;
    DateTime dt = ConvertTMToDateTime(&timeinfo);
    dt.milliseconds = _milliseconds;
    dt.totalMilliseconds += static_cast<nuint64_t>(static_cast<int64_t>(_milliseconds));
    return dt;
}

DateTime DateTime::FromFileTime(nuint64_t filetime) {
    return FromLocal(ToTimer(filetime));
}

DateTime DateTime::ToLocalTime() const {
    time_t localTimer = time(nullptr);
    tm utc = {};
    // The current UTC clock reading taken as local time; the difference is the UTC offset.
    time_t utcTimer = AsLocalWallClock(gmtime_r(&localTimer, &utc)) ? mktime(&utc) : localTimer;
    return FromLocal(ToTimer(filetime + FromTimer(localTimer) - FromTimer(utcTimer)));
}

DateTime DateTime::ToUtcTime() const {
    return FromUtc(ToTimer(filetime));
}

DateTime DateTime::Forward(nuint64_t milliseconds) const {
    return FromFileTime(filetime + milliseconds / 1000);
}

DateTime DateTime::Backward(nuint64_t milliseconds) const {
    return FromFileTime(filetime - milliseconds / 1000);
}

bool DateTime::operator==(const DateTime& value) const {
    return Signed(totalMilliseconds) == Signed(value.totalMilliseconds);
}
bool DateTime::operator!=(const DateTime& value) const {
    return Signed(totalMilliseconds) != Signed(value.totalMilliseconds);
}
bool DateTime::operator<(const DateTime& value) const {
    return Signed(totalMilliseconds) < Signed(value.totalMilliseconds);
}
bool DateTime::operator<=(const DateTime& value) const {
    return Signed(totalMilliseconds) <= Signed(value.totalMilliseconds);
}
bool DateTime::operator>(const DateTime& value) const {
    return Signed(totalMilliseconds) > Signed(value.totalMilliseconds);
}
bool DateTime::operator>=(const DateTime& value) const {
    return Signed(totalMilliseconds) >= Signed(value.totalMilliseconds);
}

}  // namespace nubo
