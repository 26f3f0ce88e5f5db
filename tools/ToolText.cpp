// Files, decoding, encoding and messages for the command-line tools (see ToolText.h).
#include "ToolText.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace nubo_tools {

namespace {

// Moves text between raw bytes, wide characters and the terminal for the command-line tools. File
// bytes go through DecodeText, which picks the UTF-8 decoder or mbrtowc by the shared flag
// localeIsUtf8 and hands undecodable bytes to a sink; wide text goes back out through EncodeChar,
// with an escape where the locale has no encoding. SetUpLocale must run before any decoding,
// because until then the flag is false and the C library's initial locale applies.
const char* toolName = "nubo";
bool localeIsUtf8 = false;
// The characters of a pattern that an error message quotes.
const std::size_t kQuotedPatternCharacters = 80;
// Invalid bytes reported one by one per file; the rest are counted.
const std::size_t kInvalidBytesShown = 10;
const wchar_t kReplacement = 0xFFFD;

// `digits` is a minimum: Hex(0xA, 2) gives 0A, while Hex(0x1F600, 4) gives all five digits.
// Callers pass at most 32 bits, so the buffer has room.
std::string Hex(unsigned long value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*lX", digits, value);
    return buffer;
}

// Whether `text` decodes completely in the locale's encoding.
bool DecodesInLocale(const char* text) {
    std::mbstate_t state{};
    std::size_t rest = std::strlen(text);
    while (rest > 0) {
        wchar_t c;
        std::size_t used = std::mbrtowc(&c, text, rest, &state);
        // The whole rest of the text is on offer, so an incomplete sequence (-2) can never be
        // completed and counts as a failure.
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2))
            return false;
        text += used;
        rest -= used;
    }
    return true;
}

// Converts GBK bytes into the locale's encoding with iconv; false when that is not possible.
bool ConvertFromGbk(const char* text, std::string& out) {
    iconv_t converter = iconv_open(nl_langinfo(CODESET), "GBK");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string input(text);
    char* in = input.data();
    std::size_t inLeft = input.size();
    // Ample room, as a GBK character takes one or two bytes. If it did run out, iconv would return
    // -1 and the conversion would fail rather than be cut short.
    std::string result(input.size() * 4 + 16, '\0');
    char* outPointer = result.data();
    std::size_t outLeft = result.size();
    std::size_t converted = iconv(converter, &in, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1) || inLeft != 0)
        return false;
    // iconv lowers outLeft by what it wrote: 6 input bytes give a buffer of 40, and if 31 are
    // left, the first 9 are the result.
    result.resize(result.size() - outLeft);
    out = result;
    return true;
}

}  // namespace

// Keeps the pointer, not a copy, so the string must outlive every later message.
void SetToolName(const char* name) {
    toolName = name;
}

void ReportError(const std::string& message) {
    // Puts output already printed ahead of the message when both streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", toolName, message.c_str());
}

void SetUpLocale() {
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    // Asked again after the fallback: if C.UTF-8 is not available, setlocale changes nothing and
    // the flag stays false.
    localeIsUtf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

bool LocaleIsUtf8() {
    return localeIsUtf8;
}

bool ReadWholeFile(const std::string& name, std::string& bytes, std::string& error) {
    bool standardInput = name == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(name.c_str(), "rb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    std::size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, read);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may overwrite errno.
    int readError = errno;
    if (!standardInput)
        std::fclose(file);
    if (failed)
        error = std::strerror(readError);
    return !failed;
}

std::string DisplayName(const std::string& name) {
    return name == "-" ? "(standard input)" : name;
}

InvalidByteReporter::InvalidByteReporter(const std::string& source) : source(source), count(0) {}

void InvalidByteReporter::Report(std::size_t offset, unsigned char byte) {
    if (count < kInvalidBytesShown) {
        ReportError(source + ": invalid byte 0x" + Hex(byte, 2) + " at byte offset " +
                    std::to_string(offset));
    }
    // Counts past the limit too, so that Finish knows the remainder: 13 invalid bytes give ten
    // messages and then "3 more invalid bytes".
    count++;
}

bool InvalidByteReporter::Finish() {
    if (count > kInvalidBytesShown) {
        ReportError(source + ": " + std::to_string(count - kInvalidBytesShown) +
                    " more invalid bytes");
    }
    return count > 0;
}

// Decodes with mbrtowc, for the locales whose encoding is not UTF-8.
void DecodeInLocale(const char* bytes, std::size_t begin, std::size_t end, std::wstring& text,
                    std::vector<std::size_t>* offsets, InvalidByteSink& invalid) {
    std::mbstate_t state{};
    std::size_t position = begin;
    while (position < end) {
        // Recorded before decoding, so each character appended below, replacements included, has
        // exactly one offset.
        if (offsets)
            offsets->push_back(position);
        wchar_t c;
        std::size_t used = std::mbrtowc(&c, bytes + position, end - position, &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            // An invalid or truncated sequence: one byte becomes one replacement character
            // and decoding starts afresh at the next byte.
            invalid.Report(position, static_cast<unsigned char>(bytes[position]));
            // After an error the conversion state is unspecified, and after a truncated sequence
            // it holds a partial character; either would spoil the next call.
            state = std::mbstate_t{};
            c = kReplacement;
            used = 1;
        } else if (used == 0) {
            // mbrtowc returns 0 for a NUL, which would leave the loop standing still. The NUL
            // itself is kept in the text.
            used = 1;  // the NUL byte
        }
        text.push_back(c);
        position += used;
    }
}

void DecodeTextInto(const char* bytes, std::size_t begin, std::size_t end, std::wstring& text,
                    std::vector<std::size_t>* offsets, InvalidByteSink& invalid) {
    if (localeIsUtf8)
        DecodeUtf8(bytes, begin, end, text, offsets, invalid);
    else
        DecodeInLocale(bytes, begin, end, text, offsets, invalid);
}

std::wstring DecodeText(const char* bytes, std::size_t begin, std::size_t end,
                        InvalidByteSink& invalid, std::vector<std::size_t>* offsets) {
    std::wstring text;
    text.reserve(end - begin);
    DecodeTextInto(bytes, begin, end, text, offsets, invalid);
    if (offsets)
        offsets->push_back(end);
    return text;
}

std::string QuotePattern(const std::string& bytes, const std::wstring& pattern) {
    // The limit counts characters, not bytes. A longer pattern is cut as wide text and encoded
    // again, so that no multibyte character is split.
    if (pattern.size() <= kQuotedPatternCharacters)
        return bytes;
    return Encode(pattern.substr(0, kQuotedPatternCharacters)) + Encode(L"\u2026") + " (" +
           std::to_string(pattern.size()) + " characters)";
}

bool EncodeChar(wchar_t c, std::string& out) {
    char buffer[MB_LEN_MAX];
    // A fresh state for each character, so nothing carries over from one call to the next. On
    // failure `out` is left as it was.
    std::mbstate_t state{};
    std::size_t used = std::wcrtomb(buffer, c, &state);
    if (used == static_cast<std::size_t>(-1))
        return false;
    out.append(buffer, used);
    return true;
}

std::string Encode(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        // Where wchar_t is signed, a negative value would widen to 16 digits in a 64-bit long, too
        // many for Hex's buffer; the mask keeps eight, so -1 becomes FFFFFFFF.
        if (!EncodeChar(c, out))
            out += "\\u{" + Hex(static_cast<unsigned long>(c) & 0xFFFFFFFFul, 4) + "}";
    }
    return out;
}

// Doubling the backslash keeps the result unambiguous: a tab becomes \t, while a backslash
// followed by a t becomes \\t.
std::string EscapeField(const wchar_t* text, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; i++) {
        wchar_t c = text[i];
        switch (c) {
            case L'\\':
                out += "\\\\";
                break;
            case L'\t':
                out += "\\t";
                break;
            case L'\n':
                out += "\\n";
                break;
            case L'\r':
                out += "\\r";
                break;
            default:
                // Negative values, possible where wchar_t is signed, are kept out of the two-digit
                // form and go on to EncodeChar.
                if ((c >= 0 && c < 0x20) || c == 0x7F)
                    out += "\\x" + Hex(static_cast<unsigned long>(c), 2);
                else if (!EncodeChar(c, out))
                    out += "\\u{" + Hex(static_cast<unsigned long>(c) & 0xFFFFFFFFul, 4) + "}";
        }
    }
    return out;
}

// The locale is tried first, so a message that already decodes is never taken for GBK.
std::string NarrowMessage(const char* message) {
    if (DecodesInLocale(message))
        return message;
    std::string converted;
    if (ConvertFromGbk(message, converted))
        return converted;
    std::string escaped;
    for (const char* p = message; *p; p++) {
        // Without the cast a signed char such as 0xC4 would be negative, pass the ASCII test and
        // be copied raw.
        unsigned char byte = static_cast<unsigned char>(*p);
        if (byte < 0x80)
            escaped += *p;
        else
            escaped += "\\x" + Hex(byte, 2);
    }
    return escaped;
}

std::string WideMessage(const wchar_t* message) {
    return Encode(message);
}

}  // namespace nubo_tools
