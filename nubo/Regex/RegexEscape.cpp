// Conversions between literal text and the pattern language: escaping a literal so that a
// pattern matches it exactly, undoing escapes, writing every escape with a backslash, and
// telling whether a pattern is a plain literal. The special characters are exactly those that
// an escape maps to themselves; the escape characters are \ and /.
#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/internal/RegexMetaCharacters.h"

namespace nubo {
namespace regex_internal {

namespace {

// The character that the escape \c stands for in literal text.
wchar_t Unescaped(wchar_t c) {
    switch (c) {
        case L'r':
            return L'\r';
        case L't':
            return L'\t';
        case L'n':
            return L'\n';
        default:
            return c;
    }
}

}  // namespace

std::wstring EscapeTextForRegex(const std::wstring& literalString) {
    std::wstring result;
    result.reserve(literalString.size());
    for (wchar_t c : literalString) {
        switch (c) {
            case L'\t':
                result += L"\\t";
                break;
            case L'\n':
                result += L"\\n";
                break;
            case L'\r':
                result += L"\\r";
                break;
            default:
                if (IsSpecial(c))
                    result += L'\\';
                result += c;
        }
    }
    return result;
}

std::wstring UnescapeTextForRegex(const std::wstring& escapedText) {
    std::wstring result;
    result.reserve(escapedText.size());
    for (size_t i = 0; i < escapedText.size(); ++i) {
        if (IsEscape(escapedText[i]) && i + 1 < escapedText.size()) {
            result += Unescaped(escapedText[++i]);
        } else {
            result += escapedText[i];
        }
    }
    return result;
}

std::wstring NormalizeEscapedTextForRegex(const std::wstring& escapedText) {
    std::wstring result;
    result.reserve(escapedText.size());
    for (size_t i = 0; i < escapedText.size(); ++i) {
        if (IsEscape(escapedText[i]) && i + 1 < escapedText.size()) {
            result += L'\\';
            result += escapedText[++i];
        } else {
            result += escapedText[i];
        }
    }
    return result;
}

bool IsRegexEscapedListeralString(const std::wstring& regex) {
    for (size_t i = 0; i < regex.size(); ++i) {
        if (IsEscape(regex[i])) {
            ++i;
        } else if (IsSpecial(regex[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace regex_internal
}  // namespace nubo
