// TSV, JSON and HTML output of nubo-lex (see LexerOutput.h).
#include "LexerOutput.h"

#include <cerrno>
#include <memory>

#include "ToolText.h"

namespace nubo_tools {

namespace {

using nubo::IEnumerator;
using nubo::nint;
using nubo::regex::RegexLexerColorizer;
using nubo::regex::RegexToken;
using nubo::regex::RegexTokens;

// A row and a column, 0-based, as the token stream counts them.
struct Position {
    nint row = 0;
    nint column = 0;

    // Just a line feed starts a new row; a carriage return or a tab moves on by one column like
    // other characters. The position is that of the character after `c`.
    void Advance(wchar_t c) {
        if (c == L'\n') {
            row++;
            column = 0;
        } else {
            column++;
        }
    }
};

// One token as printed, with its offset and position in the whole text.
struct TokenLine {
    // Already counted from the start of the whole text; PrintTokenLine adds the 1 that makes the
    // printed numbers start from one.
    Position position;
    nint length;
    // An index into the view's names. A value outside them, such as the -1 given for a NUL, has no
    // rule name.
    nint token;
    bool complete;
    // Points into the caller's text and is not ended at the token, so it must be read with
    // `length` and only while that text lives.
    const wchar_t* text;
};

// Four digits is the least width, not the most: AppendHtmlText passes codes up to 0x10FFFF, which
// give six digits and still fit the buffer with the closing NUL. In JSON, where an escape takes
// exactly four digits, values above 0xFFFF have to be split before they get here.
std::string Hex4(unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", value);
    return buffer;
}

// Appends `c` to a JSON string, keeping the output ASCII: other characters become \uXXXX
// escapes (a surrogate pair above U+FFFF), and values that are no character become U+FFFD.
void AppendJsonChar(std::string& out, wchar_t c) {
    switch (c) {
        case L'"':
            out += "\\\"";
            return;
        case L'\\':
            out += "\\\\";
            return;
        case L'\n':
            out += "\\n";
            return;
        case L'\r':
            out += "\\r";
            return;
        case L'\t':
            out += "\\t";
            return;
        default:
            break;
    }
    long code = static_cast<long>(c);
    if (code >= 0x20 && code < 0x7F) {
        out += static_cast<char>(code);
    } else if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        out += "\\uFFFD";
    } else if (code > 0xFFFF) {
        code -= 0x10000;
        out += "\\u" + Hex4(0xD800 + (code >> 10)) + "\\u" + Hex4(0xDC00 + (code & 0x3FF));
    } else {
        out += "\\u" + Hex4(static_cast<unsigned>(code));
    }
}

// A file name as a JSON string: the bytes as they are (a UTF-8 name stays readable), with the
// quote, the backslash and control bytes escaped.
std::string JsonName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test
        // for control bytes below; as unsigned values they are 0x80 or more and are copied.
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (byte < 0x20 || byte == 0x7F)
            out += "\\u" + Hex4(byte);
        else
            out += c;
    }
    return out + "\"";
}

// The rule's name, or "?" when the token index is outside the names, with "!" added when the token
// is incomplete. An incomplete token of a rule named string is thus labelled "string!", and a NUL,
// given as complete with token -1, is "?".
std::string RuleLabel(const LexerView& view, const TokenLine& line) {
    bool named = line.token >= 0 && line.token < static_cast<nint>(view.names.size());
    std::string label = named ? view.names[line.token] : "?";
    return line.complete ? label : label + "!";
}

// Builds the whole record first and hands it to WriteText in one call. JSON records carry the file
// name in any case; `withFileName` matters just for TSV, where it adds a leading column. The
// length counts characters of the wide text, not bytes of the file.
void PrintTokenLine(std::FILE* out, const LexerView& view, LexFormat format,
                    const std::string& file, bool withFileName, const TokenLine& line) {
    std::string text;
    std::string row = std::to_string(line.position.row + 1);
    std::string column = std::to_string(line.position.column + 1);
    if (format == LexFormat::Json) {
        std::string quoted;
        for (nint i = 0; i < line.length; i++)
            AppendJsonChar(quoted, line.text[i]);
        std::string rule;
        for (char c : RuleLabel(view, line))
            AppendJsonChar(rule, static_cast<unsigned char>(c));
        text = "{\"file\":" + JsonName(file) + ",\"row\":" + row + ",\"column\":" + column +
               ",\"length\":" + std::to_string(line.length) +
               ",\"token\":" + std::to_string(line.token) + ",\"rule\":\"" + rule +
               "\",\"complete\":" + (line.complete ? "true" : "false") + ",\"text\":\"" + quoted +
               "\"}\n";
    } else {
        if (withFileName)
            text = file + "\t";
        text += row + "\t" + column + "\t" + std::to_string(line.length) + "\t" +
                std::to_string(line.token) + "\t" + RuleLabel(view, line) + "\t" +
                EscapeField(line.text, line.length) + "\n";
    }
    WriteText(out, text);
}

// Calls `print` for every token of `text`. The token stream ends at a NUL character, so the text
// is read piece by piece between NULs, and each NUL is given as an unrecognised token of its own.
template <typename Print>
void ForEachToken(const LexerView& view, const std::wstring& text, Print&& print) {
    // Token positions count from the start of their piece, so this is what turns them into
    // positions in the whole text.
    Position base;  // the position where the current piece starts
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find(L'\0', begin);
        if (end == std::wstring::npos)
            end = text.size();
        RegexTokens tokens = view.lexer.Parse(text.substr(begin, end - begin), 0);
        std::unique_ptr<IEnumerator<RegexToken>> reader(tokens.CreateEnumerator());
        while (reader->Next()) {
            const RegexToken& token = reader->Current();
            Position position;
            position.row = base.row + token.rowStart;
            // The piece's starting column counts only for tokens on its first row; later rows
            // begin at column 0 by themselves. In "ab", NUL, "cd" the second piece starts at
            // column 3, so its first token is at 3, while a token after a line feed in that piece
            // keeps its own column.
            position.column = (token.rowStart == 0 ? base.column : 0) + token.columnStart;
            print(TokenLine{position, token.length, token.token, token.completeToken,
                            text.data() + begin + token.start});
        }
        // This must wait until the piece's tokens are printed, since they are placed relative to
        // its start. Afterwards `base` is the position of the NUL, if there is one.
        for (std::size_t i = begin; i < end; i++)
            base.Advance(text[i]);
        if (end < text.size()) {
            print(TokenLine{base, 1, -1, true, text.data() + end});
            base.Advance(text[end]);
        }
        // Steps over the NUL. At the end of the text this goes one past its size, which ends the
        // loop; a text that ends in a NUL gets no empty piece after it.
        begin = end + 1;
    }
}

// Colours for the rule names that rules files commonly use; other names take the palette.
struct NamedStyle {
    const char* name;
    const char* style;
};
const NamedStyle kKnownStyles[] = {
    {"keyword", "color: #0033b3; font-weight: bold"},
    {"identifier", "color: #1f1f1f"},
    {"number", "color: #1750eb"},
    {"string", "color: #067d17"},
    {"char", "color: #067d17"},
    {"comment", "color: #8c8c8c; font-style: italic"},
    {"preprocessor", "color: #9e880d"},
    {"operator", "color: #871094"},
    {"whitespace", "color: #999999"},
};
const char* const kPalette[] = {"#c7254e", "#0b7285", "#5f3dc4", "#e67700",
                                "#2b8a3e", "#a61e4d", "#1864ab", "#862e9c"};

// The name must equal a known one exactly, case included. The index moves on only when a palette
// colour is handed out, so known names use up none; with eight colours, the ninth other name gets
// the first colour again.
std::string StyleFor(const std::string& name, std::size_t& paletteIndex) {
    for (const NamedStyle& known : kKnownStyles) {
        if (name == known.name)
            return known.style;
    }
    const std::size_t colours = sizeof kPalette / sizeof kPalette[0];
    return std::string("color: ") + kPalette[paletteIndex++ % colours];
}

// The distinct rule names, in rule order.
std::vector<std::string> DistinctNames(const LexerView& view) {
    // Several rules may share a name. Keeping the first of each gives one style and one legend
    // entry per name, and takes one palette colour for it: the names a, b, a become a, b.
    std::vector<std::string> names;
    for (const std::string& name : view.names) {
        bool seen = false;
        for (const std::string& known : names)
            seen = seen || known == name;
        if (!seen)
            names.push_back(name);
    }
    return names;
}

// Works on bytes, which suits UTF-8: the bytes of a non-ASCII character are all 0x80 or more, so
// none is mistaken for markup. They go out unchanged, and the page head declares UTF-8 to match.
std::string HtmlBytes(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Appends source text to the page: markup characters as entities, control characters other
// than tab, line feed and form feed as their visible symbols (U+2400 and up), non-ASCII
// characters as numeric references. A form feed is white space in HTML as in C, so it stays.
void AppendHtmlText(std::string& out, const wchar_t* text, nint length) {
    for (nint i = 0; i < length; i++) {
        long code = static_cast<long>(text[i]);
        // A carriage return stays as it is when a line feed follows it within this piece;
        // otherwise it is shown as a symbol, 0x2400 + 0x0D = U+240D. The length test comes first
        // so that nothing past the piece is read.
        bool crlf = code == L'\r' && i + 1 < length && text[i + 1] == L'\n';
        // The markup characters have to be tested before the printable range, which contains them
        // and would copy them as they are.
        if (code == L'&')
            out += "&amp;";
        else if (code == L'<')
            out += "&lt;";
        else if (code == L'>')
            out += "&gt;";
        else if (code == L'\t' || code == L'\n' || code == L'\f' || crlf ||
                 (code >= 0x20 && code < 0x7F))
            out += static_cast<char>(code);
        else if (code >= 0 && code < 0x20)
            out += "&#x" + Hex4(0x2400 + static_cast<unsigned>(code)) + ";";
        else if (code == 0x7F)
            out += "&#x2421;";
        else if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            out += "&#xFFFD;";
        else
            out += "&#x" + Hex4(static_cast<unsigned>(code)) + ";";
    }
}

// What the colorizer's callback writes into: the page text, the line being coloured, the names.
struct LineColouring {
    // The pointers own nothing. The page and the view stay the same through a file, while `line`
    // differs for each line, so WriteHtmlFile fills a new one each time.
    std::string* out;
    const wchar_t* line;
    const LexerView* view;
};

// Called back by the colorizer with the LineColouring that WriteHtmlFile passed along. `start` is
// an offset in the current line, not in the file. The span's class is the rule name, which is what
// ties it to the styles from WriteHtmlHead; a token outside the names gets the unrecognised style.
void ColourPiece(void* argument, nint start, nint length, nint token) {
    LineColouring& colouring = *static_cast<LineColouring*>(argument);
    std::string& out = *colouring.out;
    const char* name = "nubo-unrecognised";
    if (token >= 0 && token < static_cast<nint>(colouring.view->names.size()))
        name = colouring.view->names[token].c_str();
    out += std::string("<span class=\"") + name + "\">";
    AppendHtmlText(out, colouring.line + start, length);
    out += "</span>";
}

}  // namespace

// With an item size of 1 the result is a count of bytes, so a partly written text is noticed as
// well. An empty text counts as written.
void WriteText(std::FILE* out, const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
        throw OutputError{errno};
}

// The stream's error flag stays set once a write has failed, so testing it also catches an earlier
// failure when the flush itself succeeds.
void FlushOutput(std::FILE* out) {
    if (std::fflush(out) != 0 || std::ferror(out))
        throw OutputError{errno};
}

// An OutputError from a write leaves through the token loop, so the remaining tokens are not read.
// An empty text prints nothing.
void WriteTokens(std::FILE* out, const LexerView& view, LexFormat format, const std::string& file,
                 bool withFileName, const std::wstring& text) {
    ForEachToken(view, text, [&](const TokenLine& line) {
        PrintTokenLine(out, view, format, file, withFileName, line);
    });
}

// Comes first on the page and leaves the body open for WriteHtmlFile, once per file, and then
// WriteHtmlEnd. The line numbers are made by a CSS counter that each pre element resets, so they
// restart at 1 with each file and are not part of the text.
void WriteHtmlHead(std::FILE* out, const LexerView& view, const std::string& title) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
        HtmlBytes(title) +
        "</title>\n<style>\n"
        "body { font-family: sans-serif; margin: 2em; color: #1f1f1f; background: #ffffff; }\n"
        "h1 { font-size: 1.3em; } h2 { font-size: 1.1em; font-family: monospace; }\n"
        "pre { background: #f7f7f7; border: 1px solid #dddddd; padding: 0.6em 1em;\n"
        "      tab-size: 4; counter-reset: line; overflow-x: auto; }\n"
        ".nubo-line { counter-increment: line; }\n"
        ".nubo-line::before { content: counter(line); display: inline-block; width: 3em;\n"
        "      margin-right: 1em; text-align: right; color: #aaaaaa; user-select: none; }\n"
        ".nubo-legend span { margin-right: 1em; font-family: monospace; }\n"
        ".nubo-unrecognised { background: #ffd8d8; }\n";
    std::vector<std::string> names = DistinctNames(view);
    std::size_t paletteIndex = 0;
    for (const std::string& name : names)
        page += "." + name + " { " + StyleFor(name, paletteIndex) + "; }\n";
    page +=
        "</style>\n</head>\n<body>\n<h1>" + HtmlBytes(title) + "</h1>\n<p class=\"nubo-legend\">";
    for (const std::string& name : names)
        page += "<span class=\"" + name + "\">" + name + "</span>";
    page += "<span class=\"nubo-unrecognised\">unrecognised</span></p>\n";
    WriteText(out, page);
}

void WriteHtmlFile(std::FILE* out, const LexerView& view, const std::string& file,
                   const std::wstring& text) {
    std::string page = "<h2>" + HtmlBytes(file) + "</h2>\n<pre>";
    // A new colorizer for each file, given that file's lines in order.
    RegexLexerColorizer colorizer = view.lexer.Colorize();
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find(L'\n', begin);
        // The line keeps its line feed, so the lexer sees it and the pre element breaks there. A
        // last line without one runs to the end of the text.
        end = end == std::wstring::npos ? text.size() : end + 1;
        LineColouring colouring{&page, text.data() + begin, &view};
        page += "<span class=\"nubo-line\">";
        colorizer.Colorize(text.data() + begin, static_cast<nint>(end - begin), ColourPiece,
                           &colouring);
        page += "</span>";
        begin = end;
    }
    page += "</pre>\n";
    WriteText(out, page);
}

void WriteHtmlEnd(std::FILE* out) {
    WriteText(out, "</body>\n</html>\n");
}

}  // namespace nubo_tools
