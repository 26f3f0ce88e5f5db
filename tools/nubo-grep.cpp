// nubo-grep: searches files for a nubo pattern, line by line, in the manner of grep.
//
//   nubo-grep -n '\d+(.\d+)?' notes.txt     # lines holding a number, with line numbers
//   nubo-grep --captures '(<key>\w+)=(<value>\w+)' settings.ini
//
// Each line (without its line feed) is decoded into wide text and matched with one compiled
// regex::Regex. A line is selected when Match finds something in it, and -o and --captures
// print what Search finds. The matchers read text up to a NUL character, so a line that holds
// NULs is matched piece by piece between them. Lines are printed as the bytes they were read
// from, so what the tool prints is exactly what the file holds.
//
// Exit status: 0 when a line was selected, 1 when none was, 2 on any error (a bad pattern, a
// file that cannot be read, bytes that do not decode); the other files are still searched.
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ToolText.h"
#include "nubo/Regex/Regex.h"

using namespace nubo_tools;
using nubo::nint;
using nubo::regex::Regex;
using nubo::regex::RegexMatch;
using nubo::regex::RegexString;

namespace {

const char* const kUsage =
    "usage: nubo-grep [OPTION]... PATTERN [FILE]...\n"
    "Prints the lines of each FILE (standard input when none, or for -) that hold a match of\n"
    "the nubo PATTERN. In a pattern . is a full stop, \\. any character, and / escapes like \\.\n"
    "\n"
    "  -n          prefix each line with its line number\n"
    "  -H          prefix each line with its file name (the default with several files)\n"
    "  -h          never prefix the file name\n"
    "  -c          print only the number of selected lines of each file\n"
    "  -o          print only the matched parts, each on its own line\n"
    "  -v          select the lines without a match\n"
    "  --captures  print each match, then its captures as TAB-separated N=text and name=text\n"
    "  --pure      prefer the longest-match table-driven matcher (the default)\n"
    "  --rich      use the backtracking matcher for every pattern\n"
    "  --help      print this help\n"
    "\n"
    "Exit status: 0 if a line was selected, 1 if none was, 2 on error.\n";

struct Options {
    bool lineNumbers = false;
    int fileNames = -1;  // -1: only with several files
    bool count = false;
    bool onlyMatching = false;
    bool invert = false;
    bool captures = false;
    bool preferPure = true;
    bool help = false;
    std::string pattern;
    std::vector<std::string> files;
};

bool ParseShortOptions(const std::string& argument, Options& options) {
    for (std::size_t i = 1; i < argument.size(); i++) {
        switch (argument[i]) {
            case 'n':
                options.lineNumbers = true;
                break;
            case 'H':
                options.fileNames = 1;
                break;
            case 'h':
                options.fileNames = 0;
                break;
            case 'c':
                options.count = true;
                break;
            case 'o':
                options.onlyMatching = true;
                break;
            case 'v':
                options.invert = true;
                break;
            default:
                ReportError(std::string("unknown option -") + argument[i]);
                return false;
        }
    }
    return true;
}

bool ParseLongOption(const std::string& argument, Options& options) {
    if (argument == "--captures")
        options.captures = true;
    else if (argument == "--pure")
        options.preferPure = true;
    else if (argument == "--rich")
        options.preferPure = false;
    else if (argument == "--help")
        options.help = true;
    else {
        ReportError("unknown option " + argument);
        return false;
    }
    return true;
}

// Options may stand anywhere before "--"; the first other argument is the pattern.
bool ParseArguments(int argc, char** argv, Options& options) {
    bool havePattern = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        std::string argument = argv[i];
        bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (isOption && argument == "--") {
            optionsEnded = true;
        } else if (isOption && argument[1] == '-') {
            if (!ParseLongOption(argument, options))
                return false;
        } else if (isOption) {
            if (!ParseShortOptions(argument, options))
                return false;
        } else if (!havePattern) {
            options.pattern = argument;
            havePattern = true;
        } else {
            options.files.push_back(argument);
        }
    }
    if (!havePattern && !options.help) {
        ReportError("no pattern given (try --help)");
        return false;
    }
    if (options.files.empty())
        options.files.push_back("-");
    if (options.fileNames < 0)
        options.fileNames = options.files.size() > 1 ? 1 : 0;
    return true;
}

// A match found in one NUL-free piece of a line, with the offset of that piece in the line.
struct LineMatch {
    nint offset;
    RegexMatch::Ref match;
};

// Searches the NUL-free pieces of `line`; with `all` false stops at the first match.
void FindMatches(const Regex& regex, const std::wstring& line, bool all,
                 std::vector<LineMatch>& found) {
    std::size_t begin = 0;
    while (begin <= line.size()) {
        std::size_t end = line.find(L'\0', begin);
        if (end == std::wstring::npos)
            end = line.size();
        std::wstring piece = line.substr(begin, end - begin);
        nint offset = static_cast<nint>(begin);
        if (all) {
            RegexMatch::List matches;
            regex.Search(piece, matches);
            for (nint i = 0; i < matches.size(); i++)
                found.push_back({offset, matches[i]});
        } else if (RegexMatch::Ref match = regex.Match(piece)) {
            found.push_back({offset, match});
            return;
        }
        begin = end + 1;
    }
}

class Searcher {
public:
    Searcher(const Options& options, const Regex& regex) : options(options), regex(regex) {}

    // Searches one file; returns whether it could be read and decoded without error.
    bool SearchFile(const std::string& file, bool& selectedAny);

private:
    const Options& options;
    const Regex& regex;
    std::string name;  // the file's name as printed
    const std::string* bytes = nullptr;

    void PrintPrefix(std::size_t lineNumber) const;
    void PrintBytes(std::size_t begin, std::size_t end) const;
    void PrintMatches(std::size_t lineNumber, const std::wstring& line,
                      const std::vector<std::size_t>& offsets,
                      const std::vector<LineMatch>& found) const;
    std::string DescribeCaptures(const std::wstring& line, const LineMatch& found) const;
    // Prints a selected line, or its matches (none for an inverted search), unless counting.
    void PrintSelected(std::size_t lineNumber, std::size_t begin, std::size_t end,
                       const std::wstring& line, const std::vector<std::size_t>& offsets,
                       const std::vector<LineMatch>& found) const;
};

void Searcher::PrintPrefix(std::size_t lineNumber) const {
    if (options.fileNames)
        std::fputs((name + ":").c_str(), stdout);
    if (options.lineNumbers)
        std::printf("%zu:", lineNumber);
}

void Searcher::PrintBytes(std::size_t begin, std::size_t end) const {
    std::fwrite(bytes->data() + begin, 1, end - begin, stdout);
}

std::string Searcher::DescribeCaptures(const std::wstring& line, const LineMatch& found) const {
    const RegexString& result = found.match->Result();
    std::string text = EscapeField(line.data() + found.offset + result.Start(), result.Length());
    const RegexMatch::CaptureList& captures = found.match->Captures();
    for (nint i = 0; i < captures.size(); i++) {
        text += "\t" + std::to_string(i + 1) + "=" +
                EscapeField(captures[i].Value().data(), captures[i].Value().size());
    }
    const RegexMatch::CaptureGroup& groups = found.match->Groups();
    for (nint i = 0; i < groups.size(); i++) {
        std::string key = Encode(groups.keys()[i]);
        const auto& pieces = groups.getbyindex(i);
        for (nint j = 0; j < pieces.size(); j++) {
            text +=
                "\t" + key + "=" + EscapeField(pieces[j].Value().data(), pieces[j].Value().size());
        }
    }
    return text;
}

void Searcher::PrintMatches(std::size_t lineNumber, const std::wstring& line,
                            const std::vector<std::size_t>& offsets,
                            const std::vector<LineMatch>& found) const {
    for (const LineMatch& each : found) {
        const RegexString& result = each.match->Result();
        if (result.Length() == 0)
            continue;
        PrintPrefix(lineNumber);
        if (options.captures) {
            std::fputs(DescribeCaptures(line, each).c_str(), stdout);
        } else {
            std::size_t start = each.offset + result.Start();
            PrintBytes(offsets[start], offsets[start + result.Length()]);
        }
        std::fputc('\n', stdout);
    }
}

void Searcher::PrintSelected(std::size_t lineNumber, std::size_t begin, std::size_t end,
                             const std::wstring& line, const std::vector<std::size_t>& offsets,
                             const std::vector<LineMatch>& found) const {
    if (options.count)
        return;
    if (options.onlyMatching || options.captures) {
        PrintMatches(lineNumber, line, offsets, found);
        return;
    }
    PrintPrefix(lineNumber);
    PrintBytes(begin, end);
    std::fputc('\n', stdout);
}

bool Searcher::SearchFile(const std::string& file, bool& selectedAny) {
    std::string content, error;
    name = DisplayName(file);
    if (!ReadWholeFile(file, content, error)) {
        ReportError(name + ": " + error);
        return false;
    }
    bytes = &content;
    InvalidByteReporter invalid(name);
    bool wantAll = options.onlyMatching || options.captures;
    bool sound = true;
    std::size_t selected = 0;
    std::size_t lineNumber = 0;
    for (std::size_t begin = 0; begin < content.size();) {
        std::size_t end = content.find('\n', begin);
        if (end == std::string::npos)
            end = content.size();
        lineNumber++;
        std::vector<std::size_t> offsets;
        std::wstring line = DecodeText(content.data(), begin, end, invalid, &offsets);
        if (line.size() > static_cast<std::size_t>(std::numeric_limits<nint>::max())) {
            ReportError(name + ": line " + std::to_string(lineNumber) + " is too long");
            sound = false;
        } else {
            std::vector<LineMatch> found;
            FindMatches(regex, line, wantAll, found);
            if (found.empty() == options.invert) {
                selected++;
                PrintSelected(lineNumber, begin, end, line, offsets, found);
            }
        }
        begin = end + 1;
    }
    if (options.count) {
        if (options.fileNames)
            std::fputs((name + ":").c_str(), stdout);
        std::printf("%zu\n", selected);
    }
    if (selected > 0)
        selectedAny = true;
    bytes = nullptr;
    return !invalid.Finish() && sound;
}

// Decodes and compiles the pattern; prints the library's message and returns null on error.
std::unique_ptr<Regex> CompilePattern(const Options& options) {
    InvalidByteReporter invalid("the pattern");
    const std::string& text = options.pattern;
    std::wstring pattern = DecodeText(text.data(), 0, text.size(), invalid, nullptr);
    if (invalid.Finish())
        return nullptr;
    std::unique_ptr<Regex> regex;
    std::string message;
    if (!CatchLibraryErrors([&] { regex.reset(new Regex(pattern, options.preferPure)); },
                            message)) {
        ReportError(message + " in the pattern: " + text);
        return nullptr;
    }
    return regex;
}

}  // namespace

int main(int argc, char** argv) {
    SetToolName("nubo-grep");
    SetUpLocale();
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return kExitError;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kExitFound;
    }
    std::unique_ptr<Regex> regex = CompilePattern(options);
    if (!regex)
        return kExitError;
    Searcher searcher(options, *regex);
    bool selectedAny = false;
    bool sound = true;
    for (const std::string& file : options.files) {
        if (!searcher.SearchFile(file, selectedAny))
            sound = false;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        ReportError("cannot write the output");
        return kExitError;
    }
    if (!sound)
        return kExitError;
    return selectedAny ? kExitFound : kExitNotFound;
}
