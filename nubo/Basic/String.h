// Conversions between text and numbers, between narrow and wide text, and of letter case.
//
// Every function comes in a narrow (`a`, std::string) and a wide (`w`, std::wstring) form that do
// the same work. They are thin wrappers over the C runtime: parsing goes through strto*/wcsto* in
// base 10 and never reports errors (text without digits gives 0, out-of-range values saturate at
// the 64-bit limits; the 32-bit forms then keep the low 32 bits), formatting goes through printf
// formats, and narrow/wide conversion and case mapping follow the process's current locale, which
// the library never changes.
//
//   nubo::nint n = nubo::wtoi(L"  -12abc");      // -12
//   std::wstring t = nubo::itow(-5);             // L"-5"
//   std::string s = nubo::wtoa(L"caf\u00e9");    // UTF-8 bytes under a UTF-8 locale
#ifndef NUBO_BASIC_STRING_H
#define NUBO_BASIC_STRING_H

#include <string>

#include "nubo/Basic/Basic.h"

namespace nubo {

// Text to number (leading white space skipped, optional sign, stops at the first misfit).
NUBO_API nint atoi(const std::string& string);
NUBO_API nint wtoi(const std::wstring& string);         // the same from wide text
NUBO_API long long atoi64(const std::string& string);   // as atoi, to 64 bits
NUBO_API long long wtoi64(const std::wstring& string);  // as wtoi, to 64 bits
NUBO_API nuint atou(const std::string& string);         // as atoi, unsigned
NUBO_API nuint wtou(const std::wstring& string);        // as wtoi, unsigned
NUBO_API nuint64_t atou64(const std::string& string);   // as atoi, unsigned 64 bits
NUBO_API nuint64_t wtou64(const std::wstring& string);  // as wtoi, unsigned 64 bits
NUBO_API double atof(const std::string& string);        // as atoi, a floating point number
NUBO_API double wtof(const std::wstring& string);       // as wtoi, a floating point number

// Number to text in decimal; ftoa/ftow print fixed notation with six decimals, however long.
NUBO_API std::string itoa(nint number);
NUBO_API std::wstring itow(nint number);                  // the same as wide text
NUBO_API std::string i64toa(long long number);            // as itoa, from 64 bits
NUBO_API std::wstring i64tow(long long number);           // as itow, from 64 bits
NUBO_API std::string utoa(nuint number);                  // as itoa, unsigned
NUBO_API std::wstring utow(nuint number);                 // as itow, unsigned
NUBO_API std::string u64toa(unsigned long long number);   // as itoa, unsigned 64 bits
NUBO_API std::wstring u64tow(unsigned long long number);  // as itow, unsigned 64 bits
NUBO_API std::string ftoa(double number);                 // as itoa, a floating point number
NUBO_API std::wstring ftow(double number);                // as itow, a floating point number

// Wide to multibyte into `a`, writing at most `chars` bytes; returns the byte count or -1 when a
// character cannot be converted. A negative limit writes nothing.
NUBO_API nint _wtoa(const wchar_t* w, char* a, nint chars);
// Multibyte to wide into `w`, writing at most `chars` characters; returns the character count
// or -1 on an invalid sequence. A negative limit writes nothing.
NUBO_API nint _atow(const char* a, wchar_t* w, nint chars);
// Whole-string conversions; the result ends where the runtime stops (an unconvertible character
// or an embedded zero).
NUBO_API std::string wtoa(const std::wstring& string);
NUBO_API std::wstring atow(const std::string& string);  // the same, narrow to wide
// Converts like wtoa, but only when the whole text converts: false (and `narrow` untouched) when
// a character cannot be represented in the current locale, the text holds a zero character, or
// its narrow form is longer than wtoa has room for.
// Names of files and semaphores go through it, since a shortened name names something else.
NUBO_API bool TryWtoa(const std::wstring& string, std::string& narrow);

// Case mapping, byte by byte (narrow) or character by character (wide).
NUBO_API std::string alower(const std::string& string);
NUBO_API std::string aupper(const std::string& string);    // the same, to upper case
NUBO_API std::wstring wlower(const std::wstring& string);  // as alower, for wide text
NUBO_API std::wstring wupper(const std::wstring& string);  // as aupper, for wide text

}  // namespace nubo

#endif  // NUBO_BASIC_STRING_H
