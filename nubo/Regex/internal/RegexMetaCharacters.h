// Library-internal: which characters the pattern language gives a meaning of its own. The parser
// and the conversions between literal text and patterns ask the same two questions here, so
// that they agree on what an escape is and what needs one.
//
//   IsEscape(L'/')    == true    // \ and / both escape
//   IsSpecial(L'(')   == true    // an escape maps it to itself
//   IsSpecial(L'.')   == false   // neither the full stop nor the hyphen is special
//
// Not part of the library's public interface: nothing here is exported.
#ifndef NUBO_REGEX_REGEXMETACHARACTERS_H
#define NUBO_REGEX_REGEXMETACHARACTERS_H

#include <cwchar>

namespace nubo {
namespace regex_internal {

// Whether `c` starts an escape.
inline bool IsEscape(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Whether `c` is one of the special characters, those that an escape maps to themselves.
inline bool IsSpecial(wchar_t c) {
    return c != 0 && std::wcschr(L"!$()*+/<=>?[\\]^{|}", c);
}

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXMETACHARACTERS_H
