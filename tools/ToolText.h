// What the command-line tools share: reading files, decoding their bytes into wide text and
// encoding wide text back for the terminal, reporting errors, and turning the library's thrown
// messages into something a terminal can show.
//
// The tools decode with the locale's encoding (mbrtowc after setlocale(LC_ALL, "")); when the
// locale is the plain C/POSIX one, whose encoding is ASCII, they decode UTF-8 instead, so that a
// shell without LANG still reads UTF-8 files. Bytes that do not decode are never dropped in
// silence: each becomes U+FFFD in the wide text and is reported with the file name and its byte
// offset.
//
//   SetUpLocale();
//   std::string bytes, error;
//   if (!ReadWholeFile("a.c", bytes, error)) ReportError("a.c: " + error);
//   InvalidByteReporter invalid("a.c");
//   std::wstring text = DecodeText(bytes.data(), 0, bytes.size(), invalid, nullptr);
#ifndef NUBO_TOOLS_TOOLTEXT_H
#define NUBO_TOOLS_TOOLTEXT_H

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "Utf8Decoder.h"

namespace nubo_tools {

// Exit statuses shared by both tools, in the manner of grep.
enum ExitStatus { kExitFound = 0, kExitNotFound = 1, kExitError = 2 };

// The tool's name, printed before every message ("nubo-grep: ...").
void SetToolName(const char* name);
// Prints "TOOL: message" and a line feed on standard error.
void ReportError(const std::string& message);

// setlocale(LC_ALL, ""), falling back to UTF-8 text when the locale's encoding is ASCII.
void SetUpLocale();
// Whether the locale's encoding, as SetUpLocale left it, is UTF-8 (then DecodeText uses the
// tools' own decoder rather than mbrtowc).
bool LocaleIsUtf8();

// Reads a whole file ("-" is standard input) into `bytes`; on failure `error` says why.
bool ReadWholeFile(const std::string& name, std::string& bytes, std::string& error);
// The name to print for a file: "(standard input)" for "-".
std::string DisplayName(const std::string& name);

// Reports the bytes of one file that do not decode: the first few one by one with their
// offsets, the rest as a count when the reporter is finished.
class InvalidByteReporter : public InvalidByteSink {
public:
    explicit InvalidByteReporter(const std::string& source);
    void Report(std::size_t offset, unsigned char byte) override;
    // Prints the count of the invalid bytes not reported one by one; returns whether there
    // were any invalid bytes at all.
    bool Finish();

private:
    std::string source;
    std::size_t count;
};

// Decodes bytes[begin, end) into wide text. When `offsets` is given it receives, for every
// decoded character, the byte offset where it starts, and finally `end`, so that character
// i spans bytes offsets[i] to offsets[i + 1].
std::wstring DecodeText(const char* bytes, std::size_t begin, std::size_t end,
                        InvalidByteSink& invalid, std::vector<std::size_t>* offsets);
// The same, appending to `text` and without the final `end` in `offsets`.
void DecodeTextInto(const char* bytes, std::size_t begin, std::size_t end, std::wstring& text,
                    std::vector<std::size_t>* offsets, InvalidByteSink& invalid);

// Encodes one character in the locale's encoding; false when it has no encoding there.
bool EncodeChar(wchar_t c, std::string& out);
// Encodes wide text for the terminal; characters without an encoding become "\u{XXXX}".
std::string Encode(const std::wstring& text);
// Encodes wide text as one field of a line: backslash, tab, line feed and carriage return
// become \\ \t \n \r, other control characters \xHH, unencodable ones \u{XXXX}.
std::string EscapeField(const wchar_t* text, std::size_t length);

// A pattern as an error message quotes it: the whole of it, or when it is longer than 80
// characters the first 80, "…" and its length, so that a long alternation of keywords does
// not flood the terminal. `bytes` is the pattern as given, `pattern` the same decoded.
std::string QuotePattern(const std::string& bytes, const std::wstring& pattern);

// A message thrown by the library as text for the terminal. Narrow messages that do not decode
// in the locale (some are GBK bytes) are converted from GBK, or escaped as \xHH as a last resort.
std::string NarrowMessage(const char* message);
std::string WideMessage(const wchar_t* message);

// Runs `compile`; when it throws one of the library's messages (narrow or wide) or a standard
// exception such as running out of memory, stores the message and returns false.
template <typename Compile>
bool CatchLibraryErrors(Compile&& compile, std::string& message) {
    try {
        compile();
        return true;
    } catch (const char* thrown) {
        message = NarrowMessage(thrown);
    } catch (const wchar_t* thrown) {
        message = WideMessage(thrown);
    } catch (const std::exception& thrown) {
        message = thrown.what();
    }
    return false;
}

}  // namespace nubo_tools

#endif  // NUBO_TOOLS_TOOLTEXT_H
