// Conversions between text and numbers, narrow and wide text, and letter case: thin wrappers over
// the C runtime that follow the process's current locale.
#include "nubo/Basic/String.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace nubo {

namespace {

// Keeps the low 32 bits of a parsed 64-bit value (modular, so never undefined).
nint Low32Signed(long value) {
    return static_cast<nint>(static_cast<nuint>(value));
}
nuint Low32Unsigned(unsigned long value) {
    return static_cast<nuint>(value);
}

// Formats a number whose text is known to be short (integers need at most 21 characters).
template <typename T>
std::string FormatShort(const char* format, T number) {
    char buffer[100] = {0};
    std::snprintf(buffer, sizeof(buffer), format, number);
    return buffer;
}

// A runtime limit for the conversions: a negative count means no room at all.
size_t Limit(nint chars) {
    return chars < 0 ? 0 : static_cast<size_t>(chars);
}

template <typename Char, typename Map>
std::basic_string<Char> MapEach(const std::basic_string<Char>& string, Map map) {
    std::basic_string<Char> result(string.size(), Char(0));
    for (size_t i = 0; i < string.size(); i++)
        result[i] = map(string[i]);
    // The mapped text ends at an embedded zero, as a zero-terminated buffer would.
    return std::basic_string<Char>(result.c_str());
}

}  // namespace

nint atoi(const std::string& string) {
    return Low32Signed(std::strtol(string.c_str(), 0, 10));
}
nint wtoi(const std::wstring& string) {
    return Low32Signed(std::wcstol(string.c_str(), 0, 10));
}

long long atoi64(const std::string& string) {
    return std::strtoll(string.c_str(), 0, 10);
}
long long wtoi64(const std::wstring& string) {
    return std::wcstoll(string.c_str(), 0, 10);
}

nuint atou(const std::string& string) {
    return Low32Unsigned(std::strtoul(string.c_str(), 0, 10));
}
nuint wtou(const std::wstring& string) {
    return Low32Unsigned(std::wcstoul(string.c_str(), 0, 10));
}

nuint64_t atou64(const std::string& string) {
    return std::strtoull(string.c_str(), 0, 10);
}
nuint64_t wtou64(const std::wstring& string) {
    return std::wcstoull(string.c_str(), 0, 10);
}

double atof(const std::string& string) {
    return std::strtod(string.c_str(), 0);
}
double wtof(const std::wstring& string) {
    return std::wcstod(string.c_str(), 0);
}

std::string itoa(nint number) {
    return FormatShort("%d", number);
}
std::string i64toa(long long number) {
    return FormatShort("%lld", number);
}
std::string utoa(nuint number) {
    return FormatShort("%u", number);
}
std::string u64toa(unsigned long long number) {
    return FormatShort("%llu", number);
}

std::string ftoa(double number) {
    // Fixed notation of a large double runs to more than 300 digits, so measure first.
    int length = std::snprintf(nullptr, 0, "%lf", number);
    if (length <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1, 0);
    std::snprintf(buffer.data(), buffer.size(), "%lf", number);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

std::wstring itow(nint number) {
    return atow(itoa(number));
}
std::wstring i64tow(long long number) {
    return atow(i64toa(number));
}
std::wstring utow(nuint number) {
    return atow(utoa(number));
}
std::wstring u64tow(unsigned long long number) {
    return atow(u64toa(number));
}
std::wstring ftow(double number) {
    return atow(ftoa(number));
}

nint _wtoa(const wchar_t* w, char* a, nint chars) {
    return static_cast<nint>(std::wcstombs(a, w, Limit(chars)));
}

nint _atow(const char* a, wchar_t* w, nint chars) {
    return static_cast<nint>(std::mbstowcs(w, a, Limit(chars)));
}

std::string wtoa(const std::wstring& string) {
    // Five bytes per character is room for every multibyte encoding in use.
    size_t size = string.size() * 5 + 1;
    std::vector<char> buffer(size, 0);
    std::wcstombs(buffer.data(), string.c_str(), size);
    // When the output fills the buffer there is no terminator: never read past its end.
    return std::string(buffer.data(), strnlen(buffer.data(), size));
}

bool TryWtoa(const std::wstring& string, std::string& narrow) {
    if (string.find(L'\0') != std::wstring::npos)
        return false;
    size_t needed = std::wcstombs(nullptr, string.c_str(), 0);
    if (needed == static_cast<size_t>(-1))
        return false;
    // wtoa has room for five bytes a character; a locale that writes some character longer
    // (UTF-8 does for codes above U+3FFFFFF) would stop the conversion early.
    std::string converted = wtoa(string);
    if (converted.size() != needed)
        return false;
    narrow = converted;
    return true;
}

std::wstring atow(const std::string& string) {
    // Every wide character takes at least one byte, so `size()` characters always suffice; the
    // extra element is the terminator.
    size_t len = string.size();
    std::vector<wchar_t> buffer(len + 1, 0);
    std::mbstowcs(buffer.data(), string.c_str(), len);
    return std::wstring(buffer.data());
}

std::string alower(const std::string& string) {
    return MapEach(string, [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
}

std::string aupper(const std::string& string) {
    return MapEach(string, [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
}

std::wstring wlower(const std::wstring& string) {
    return MapEach(string, [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
}

std::wstring wupper(const std::wstring& string) {
    return MapEach(string, [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
}

}  // namespace nubo
