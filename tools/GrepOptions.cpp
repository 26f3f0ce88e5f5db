// Reading nubo-grep's command line (see GrepOptions.h).
#include "GrepOptions.h"

#include <errno.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "ToolText.h"

namespace nubo_tools {

// Turns argv into a filled GrepOptions. ParseGrepArguments lets getopt_long walk the line and
// hands each option in turn to ReadOption, which sets a field itself or goes through the helpers
// for counts, pattern files and colour. Options apply in the order given, so a later one
// overwrites an earlier one that shares its field, while patterns and globs pile up. Only after
// the last option are the operands split into pattern and files and the defaults that depend on
// the whole line settled. A failure is reported where it is found and comes back as false, with
// the options partly filled.
const char* const kGrepUsage =
    "usage: nubo-grep [OPTION]... PATTERN [FILE]...\n"
    "       nubo-grep [OPTION]... -e PATTERN... [FILE]...\n"
    "Prints the lines of each FILE (standard input when none, or for -) that hold a match of\n"
    "the nubo PATTERN. In a pattern . is a full stop, \\. any character, and / escapes like \\.\n"
    "\n"
    "Patterns:\n"
    "  -e, --regexp=PATTERN    a pattern; several -e select lines matching any of them\n"
    "  -f, --file=FILE         the patterns in FILE, one a line\n"
    "  -F, --fixed-strings     the patterns are literal texts, not nubo patterns\n"
    "  -i, --ignore-case       letters match in either case\n"
    "  -w, --word-regexp       only matches that are whole words\n"
    "  -x, --line-regexp       only matches that are the whole line\n"
    "  --pure                  prefer the longest-match table-driven matcher (the default)\n"
    "  --rich                  use the backtracking matcher for every pattern\n"
    "  --max-steps=N           give up on a line after N backtracking steps (default\n"
    "                          10000000; 0 for no bound)\n"
    "  --verbose               say on standard error when the backtracking matcher stands in\n"
    "                          for a pattern too large for the table-driven one\n"
    "\n"
    "Output:\n"
    "  -v, --invert-match      select the lines without a match\n"
    "  -n, --line-number       prefix each line with its line number\n"
    "  -H, --with-filename     prefix each line with its file name (the default with several\n"
    "                          files or -r)\n"
    "  -h, --no-filename       never prefix the file name\n"
    "  -c, --count             print only the number of selected lines of each file\n"
    "  -l, --files-with-matches     print only the names of files with a selected line\n"
    "  -L, --files-without-match    print only the names of files without one\n"
    "  -q, --quiet, --silent   print nothing; exit 0 at the first selected line\n"
    "  -o, --only-matching     print only the matched parts, each on its own line\n"
    "  --captures              print each match, then its captures as TAB-separated N=text\n"
    "                          and name=text\n"
    "  -m, --max-count=NUM     stop reading a file after NUM selected lines\n"
    "  -A, --after-context=NUM   print NUM lines after each selected line\n"
    "  -B, --before-context=NUM  print NUM lines before each selected line\n"
    "  -C, --context=NUM       print NUM lines before and after; groups apart are split by --\n"
    "  --color[=WHEN], --colour[=WHEN]   colour matches, names, numbers and separators\n"
    "                          in GNU grep's default colours (GREP_COLORS is not read);\n"
    "                          WHEN is never, always or auto\n"
    "  -s, --no-messages       no messages about files that cannot be read\n"
    "\n"
    "Files:\n"
    "  -r, --recursive         search directories, without following symbolic links in them\n"
    "  -R, --dereference-recursive   the same, following every symbolic link\n"
    "  --include=GLOB          search only files whose base name matches GLOB\n"
    "  --exclude=GLOB          skip files whose base name matches GLOB\n"
    "  --exclude-dir=GLOB      skip directories whose base name matches GLOB, and directory\n"
    "                          operands whose name or a final part of it matches\n"
    "  -a, --text              search binary files as text (else a file with a NUL byte\n"
    "                          prints only \"binary file matches\")\n"
    "\n"
    "  --help                  print this help\n"
    "  --version               print the version\n"
    "\n"
    "Exit status: 0 if a line was selected, 1 if none was, 2 on error.\n";

namespace {

// Starts at 256 so that no value collides with a short option, which getopt_long returns as its
// character code ('e' is 101), or with the '?' it returns on error.
enum LongOnly {
    kCaptures = 256,
    kPure,
    kRich,
    kColor,
    kInclude,
    kExclude,
    kExcludeDir,
    kMaxSteps,
    kVerbose,
    kHelp,
    kVersion,
};

// With a null third field getopt_long returns the fourth, so a long name with a short twin lands
// in the same case of ReadOption. An optional_argument is taken only after an equals sign: in
// "--color always" the second word is an operand. The entry of zeros ends the table and must stay
// last.
const option kLongOptions[] = {
    {"regexp", required_argument, nullptr, 'e'},
    {"file", required_argument, nullptr, 'f'},
    {"fixed-strings", no_argument, nullptr, 'F'},
    {"ignore-case", no_argument, nullptr, 'i'},
    {"word-regexp", no_argument, nullptr, 'w'},
    {"line-regexp", no_argument, nullptr, 'x'},
    {"invert-match", no_argument, nullptr, 'v'},
    {"line-number", no_argument, nullptr, 'n'},
    {"with-filename", no_argument, nullptr, 'H'},
    {"no-filename", no_argument, nullptr, 'h'},
    {"count", no_argument, nullptr, 'c'},
    {"files-with-matches", no_argument, nullptr, 'l'},
    {"files-without-match", no_argument, nullptr, 'L'},
    {"quiet", no_argument, nullptr, 'q'},
    {"silent", no_argument, nullptr, 'q'},
    {"only-matching", no_argument, nullptr, 'o'},
    {"max-count", required_argument, nullptr, 'm'},
    {"after-context", required_argument, nullptr, 'A'},
    {"before-context", required_argument, nullptr, 'B'},
    {"context", required_argument, nullptr, 'C'},
    {"no-messages", no_argument, nullptr, 's'},
    {"recursive", no_argument, nullptr, 'r'},
    {"dereference-recursive", no_argument, nullptr, 'R'},
    {"text", no_argument, nullptr, 'a'},
    {"captures", no_argument, nullptr, kCaptures},
    {"pure", no_argument, nullptr, kPure},
    {"rich", no_argument, nullptr, kRich},
    {"color", optional_argument, nullptr, kColor},
    {"colour", optional_argument, nullptr, kColor},
    {"include", required_argument, nullptr, kInclude},
    {"exclude", required_argument, nullptr, kExclude},
    {"exclude-dir", required_argument, nullptr, kExcludeDir},
    {"max-steps", required_argument, nullptr, kMaxSteps},
    {"verbose", no_argument, nullptr, kVerbose},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// A count given to an option: a whole number from 0 on, read with strtoll.
bool ReadCount(const char* text, const char* what, int64_t& value) {
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    long long number = std::strtoll(text, &end, 10);
    // Rejects in turn a number out of range, a text without digits, trailing characters ("10k"
    // stops at the k) and a negative number. Callers rely on the last: -1 stays free to mean no
    // bound in maxCount.
    if (errno != 0 || end == text || *end != '\0' || number < 0) {
        ReportError(std::string("invalid ") + what + " argument: " + text);
        return false;
    }
    value = number;
    return true;
}

// Adds the lines of FILE ("-": standard input) as patterns.
bool ReadPatternFile(const std::string& name, GrepOptions& options) {
    std::string bytes, error;
    if (!ReadWholeFile(name, bytes, error)) {
        ReportError(name + ": " + error);
        return false;
    }
    std::size_t begin = 0;
    // A line feed ends a line rather than starting another: "a\n" gives one pattern, "a\n\nb"
    // gives "a", an empty one and "b". An empty file adds none.
    while (begin < bytes.size()) {
        std::size_t end = bytes.find('\n', begin);
        // The last line may lack its line feed; begin then becomes size + 1, which still ends the
        // loop.
        if (end == std::string::npos)
            end = bytes.size();
        options.patterns.push_back(bytes.substr(begin, end - begin));
        begin = end + 1;
    }
    return true;
}

// Settles the colour to a plain yes or no while the options are read, so later code needs no
// terminal check.
bool ReadColor(const char* when, GrepOptions& options) {
    // getopt_long gives a null argument for a bare --color; "--color=" gives an empty text
    // instead, which is refused below.
    std::string value = when ? when : "auto";
    if (value == "always" || value == "yes" || value == "force") {
        options.color = true;
    } else if (value == "never" || value == "no" || value == "none") {
        options.color = false;
    } else if (value == "auto" || value == "tty" || value == "if-tty") {
        const char* term = std::getenv("TERM");
        // Judges standard output, since that is where the coloured text goes: piped output gets no
        // colour, nor does a terminal whose TERM is unset or "dumb".
        options.color = isatty(STDOUT_FILENO) && term && std::strcmp(term, "dumb") != 0;
    } else {
        ReportError("invalid argument '" + value + "' for --color");
        return false;
    }
    return true;
}

// Applies one option. `argument` is null for options that take none, so only cases whose option
// requires one, and ReadColor, may use it. False ends the parsing.
bool ReadOption(int option, const char* argument, GrepOptions& options, bool& patternGiven) {
    int64_t number = 0;
    switch (option) {
        case 'e':
            options.patterns.push_back(argument);
            patternGiven = true;
            return true;
        case 'f':
            // Set even if the file turns out empty: the first operand is then still a file to
            // search, and the pattern list may stay empty, which CompileGrepPattern takes as
            // matching nothing.
            patternGiven = true;
            return ReadPatternFile(argument, options);
        case 'F':
            options.fixedStrings = true;
            return true;
        case 'i':
            options.ignoreCase = true;
            return true;
        case 'w':
            options.wordRegexp = true;
            return true;
        case 'x':
            options.lineRegexp = true;
            return true;
        case 'v':
            options.invert = true;
            return true;
        case 'n':
            options.lineNumbers = true;
            return true;
        case 'H':
            options.fileNames = 1;
            return true;
        case 'h':
            options.fileNames = 0;
            return true;
        case 'c':
            // -c, -l, -L and -q share this one field, so the last of them counts: "-c -l" lists
            // file names.
            options.listing = GrepListing::Count;
            return true;
        case 'l':
            options.listing = GrepListing::FilesWith;
            return true;
        case 'L':
            options.listing = GrepListing::FilesWithout;
            return true;
        case 'q':
            options.listing = GrepListing::Quiet;
            return true;
        case 'o':
            options.onlyMatching = true;
            return true;
        case 's':
            options.noMessages = true;
            return true;
        case 'r':
            options.recursive = 1;
            return true;
        case 'R':
            options.recursive = 2;
            return true;
        case 'a':
            options.binaryAsText = true;
            return true;
        case 'm':
            if (!ReadCount(argument, "max count", number))
                return false;
            options.maxCount = number;
            return true;
        case 'A':
        case 'B':
        case 'C':
            if (!ReadCount(argument, "context length", number))
                return false;
            // -A leaves `before` alone, -B leaves `after` alone and -C sets both. So "-C 3 -A 1"
            // ends with 3 lines before and 1 after.
            if (option != 'B')
                options.after = number;
            if (option != 'A')
                options.before = number;
            return true;
        case kCaptures:
            options.captures = true;
            return true;
        case kPure:
            options.preferPure = true;
            return true;
        case kRich:
            options.preferPure = false;
            return true;
        case kColor:
            return ReadColor(argument, options);
        case kInclude:
            options.includes.push_back(argument);
            return true;
        case kExclude:
            options.excludes.push_back(argument);
            return true;
        case kExcludeDir:
            options.excludeDirs.push_back(argument);
            return true;
        case kMaxSteps:
            if (!ReadCount(argument, "max steps", number))
                return false;
            // The cast keeps the value, as ReadCount lets no negative number through.
            options.maxSteps = static_cast<uint64_t>(number);
            return true;
        case kVerbose:
            options.verbose = true;
            return true;
        case kHelp:
            // Only noted here; the rest of the line is still read, so a bad option after --help
            // makes the parsing fail.
            options.help = true;
            return true;
        case kVersion:
            options.version = true;
            return true;
        default:
            return false;  // getopt_long has said what is wrong
    }
}

}  // namespace

bool ParseGrepArguments(int argc, char** argv, GrepOptions& options) {
    bool patternGiven = false;
    // getopt_long keeps its place in globals; this starts it at the first argument. For the same
    // reason two threads must not parse at once.
    optind = 1;
    int option;
    // A colon marks a short option that needs an argument. Each letter here needs its case in
    // ReadOption, or it falls to the default and fails.
    while ((option = getopt_long(argc, argv, "e:f:FiwxvnHhclLqom:A:B:C:srRa", kLongOptions,
                                 nullptr)) != -1) {
        if (!ReadOption(option, optarg, options, patternGiven))
            return false;
    }
    // Leaves before a pattern is demanded, so --help works alone; `files` is then empty and
    // `fileNames` may still be -1.
    if (options.help || options.version)
        return true;
    // GNU getopt_long moves operands behind the options as it goes, so all that remains from
    // optind on is operands.
    int operand = optind;
    if (!patternGiven) {
        if (operand >= argc) {
            ReportError("no pattern given (try --help)");
            return false;
        }
        // Without -e or -f the first operand is the pattern: "a b c" searches b and c for "a",
        // while "-e a b c" searches the same files with no operand used up.
        options.patterns.push_back(argv[operand++]);
    }
    for (; operand < argc; operand++)
        options.files.push_back(argv[operand]);
    if (options.files.empty())
        options.files.push_back(options.recursive ? "." : "-");
    // Still negative only if neither -H nor -h was given; afterwards the field is 0 or 1.
    if (options.fileNames < 0) {
        // Under -r names are printed unless the one operand is a file, as grep does.
        struct stat info;
        // True also when stat fails, as for a missing name. stat follows symbolic links, so a link
        // to a directory counts as a directory.
        bool oneFile = options.files.size() == 1 &&
                       !(stat(options.files[0].c_str(), &info) == 0 && S_ISDIR(info.st_mode));
        // Two files give 1, "-r dir" gives 1, "-r a.txt" gives 0, and a single operand without -r
        // gives 0.
        options.fileNames = options.files.size() > 1 || (options.recursive && !oneFile) ? 1 : 0;
    }
    return true;
}

}  // namespace nubo_tools
