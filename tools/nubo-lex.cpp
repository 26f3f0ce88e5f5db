// nubo-lex: tokenizes files with a regex::RegexLexer and prints the tokens, or an HTML page that
// colours the source.
//
//   nubo-lex main.c                                  # TSV: row, column, length, token, rule, text
//   nubo-lex --format html main.c > main.html        # open main.html in a browser
//   nubo-lex --rules json.rules --format json data.json
//
// Without --rules the built-in rules for C-like source are used (--print-rules shows them in
// the rules-file format, as a starting point for rules of your own). The rules file format and
// the outputs are described in LexerRules.h and LexerOutput.h.
//
// Exit status: 0 on success, 2 on any error (a bad rules file or pattern, a file that cannot be
// read, bytes that do not decode); the other files are still tokenized. A failed write (a full
// disk, a closed pipe) and running out of memory stop the run at once, as in grep.
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "LexerOutput.h"
#include "LexerRules.h"
#include "ToolText.h"
#include "nubo/Basic/Version.h"

using namespace nubo_tools;
using nubo::nint;
using nubo::regex::RegexLexer;

namespace {

const char* const kUsage =
    "usage: nubo-lex [--rules FILE] [--format tsv|json|html] [FILE]...\n"
    "Tokenizes each FILE (standard input when none, or for -) and prints its tokens.\n"
    "\n"
    "  --rules FILE     the token rules, one a line as name<TAB>pattern, earlier rules winning\n"
    "                   ties; # starts a comment line. Default: built-in rules for C-like source\n"
    "  --format tsv     one line per token: row, column (1-based), length, token number (-1\n"
    "                   for unrecognised text), rule name (? for unrecognised text, ! appended\n"
    "                   to an incomplete token) and the escaped text, separated by TABs;\n"
    "                   with several files the file name comes first (the default format)\n"
    "  --format json    the same as one JSON object per line\n"
    "  --format html    a self-contained page that colours the source, one CSS class per rule\n"
    "  --print-rules    print the built-in rules in the rules-file format\n"
    "  --version        print the version of the library nubo-lex runs with\n"
    "  --help           print this help\n"
    "\n"
    "Exit status: 0 on success, 2 on error.\n";

struct Options {
    std::string rules;  // empty: the built-in rules
    LexFormat format = LexFormat::Tsv;
    bool printRules = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

bool ParseFormat(const std::string& text, LexFormat& format) {
    if (text == "tsv")
        format = LexFormat::Tsv;
    else if (text == "json")
        format = LexFormat::Json;
    else if (text == "html")
        format = LexFormat::Html;
    else {
        ReportError("unknown format " + text + " (tsv, json or html)");
        return false;
    }
    return true;
}

// Reads the value of an option given as "--name value" or "--name=value".
bool OptionValue(const std::string& name, int argc, char** argv, int& i, std::string& value) {
    std::string argument = argv[i];
    if (argument.size() > name.size() && argument.compare(0, name.size() + 1, name + "=") == 0) {
        value = argument.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= argc) {
        ReportError(name + " needs a value");
        return false;
    }
    value = argv[++i];
    return true;
}

bool StartsOption(const std::string& argument, const std::string& name) {
    return argument == name || argument.compare(0, name.size() + 1, name + "=") == 0;
}

bool ParseArguments(int argc, char** argv, Options& options) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        std::string argument = argv[i];
        std::string value;
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            options.files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (StartsOption(argument, "--rules")) {
            if (!OptionValue("--rules", argc, argv, i, options.rules))
                return false;
        } else if (StartsOption(argument, "--format")) {
            if (!OptionValue("--format", argc, argv, i, value) ||
                !ParseFormat(value, options.format))
                return false;
        } else if (argument == "--print-rules") {
            options.printRules = true;
        } else if (argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else {
            ReportError("unknown option " + argument);
            return false;
        }
    }
    if (options.files.empty())
        options.files.push_back("-");
    return true;
}

bool LoadRules(const Options& options, std::vector<LexerRule>& rules) {
    if (options.rules.empty())
        return ParseRules(BuiltInCRules(), "built-in rules", rules);
    std::string text, error;
    if (!ReadWholeFile(options.rules, text, error)) {
        ReportError(DisplayName(options.rules) + ": " + error);
        return false;
    }
    return ParseRules(text, DisplayName(options.rules), rules);
}

// Reads and decodes one file; false (after reporting why) when it cannot be read or decoded.
// A file that holds invalid bytes is still given back, with U+FFFD in their place.
bool ReadText(const std::string& file, std::wstring& text, bool& readable) {
    std::string bytes, error;
    std::string name = DisplayName(file);
    readable = ReadWholeFile(file, bytes, error);
    if (!readable) {
        ReportError(name + ": " + error);
        return false;
    }
    InvalidByteReporter invalid(name);
    text = DecodeText(bytes.data(), 0, bytes.size(), invalid, nullptr);
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<nint>::max())) {
        ReportError(name + ": the file is too long");
        readable = false;
        return false;
    }
    return !invalid.Finish();
}

std::string Title(const std::vector<std::string>& files) {
    std::string title;
    for (const std::string& file : files)
        title += (title.empty() ? "" : ", ") + DisplayName(file);
    return title;
}

// Prints the help, the built-in rules or the version, whichever was asked for first.
void PrintInformation(const Options& options) {
    if (options.help)
        WriteText(stdout, kUsage);
    else if (options.printRules)
        WriteText(stdout, BuiltInCRules());
    else
        WriteText(stdout, std::string("nubo-lex ") + nubo::Version() + "\n");
}

// Tokenizes every file with the rules; false when a file could not be read or decoded.
bool LexFiles(const Options& options, const LexerView& view) {
    bool sound = true;
    bool html = options.format == LexFormat::Html;
    if (html)
        WriteHtmlHead(stdout, view, "nubo-lex: " + Title(options.files));
    for (const std::string& file : options.files) {
        std::wstring text;
        bool readable;
        if (!ReadText(file, text, readable))
            sound = false;
        if (!readable)
            continue;
        if (html)
            WriteHtmlFile(stdout, view, DisplayName(file), text);
        else
            WriteTokens(stdout, view, options.format, DisplayName(file), options.files.size() > 1,
                        text);
    }
    if (html)
        WriteHtmlEnd(stdout);
    return sound;
}

int Run(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return kExitError;
    }
    if (options.help || options.printRules || options.version) {
        PrintInformation(options);
        FlushOutput(stdout);
        return kExitFound;
    }
    std::vector<LexerRule> rules;
    if (!LoadRules(options, rules))
        return kExitError;
    std::unique_ptr<RegexLexer> lexer = CompileRules(rules);
    if (!lexer)
        return kExitError;
    std::vector<std::string> names;
    for (const LexerRule& rule : rules)
        names.push_back(rule.name);
    bool sound = LexFiles(options, LexerView{*lexer, names});
    FlushOutput(stdout);
    return sound ? kExitFound : kExitError;
}

}  // namespace

// Whatever stops the run early ends here with a message and exit status 2, never with an abort.
int main(int argc, char** argv) {
    SetToolName("nubo-lex");
    SetUpLocale();
    std::string message;
    try {
        return Run(argc, argv);
    } catch (const OutputError& failed) {
        message = std::string("write error: ") + std::strerror(failed.error);
    } catch (const std::bad_alloc&) {
        message = "memory exhausted";
    } catch (const char* thrown) {
        message = NarrowMessage(thrown);
    } catch (const wchar_t* thrown) {
        message = WideMessage(thrown);
    } catch (const std::exception& thrown) {
        message = thrown.what();
    }
    ReportError(message);
    return kExitError;
}
