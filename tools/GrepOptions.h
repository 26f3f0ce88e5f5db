// nubo-grep's command line: the options, read with getopt_long as GNU tools read theirs
// (options and operands in any order, --opt=VALUE, -A3, combined short options, -- to end them).
#ifndef NUBO_TOOLS_GREPOPTIONS_H
#define NUBO_TOOLS_GREPOPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

namespace nubo_tools {

// What the tool prints for each file.
enum class GrepListing {
    Lines,         // the selected lines (or their matches with -o, --captures)
    Count,         // -c: the number of selected lines
    FilesWith,     // -l: the names of files with a selected line
    FilesWithout,  // -L: the names of files without one
    Quiet,         // -q: nothing; the exit status alone
};

struct GrepOptions {
    std::vector<std::string> patterns;  // -e, -f and the first operand, as bytes
    bool fixedStrings = false;          // -F: every pattern is a literal text
    bool ignoreCase = false;            // -i
    bool wordRegexp = false;            // -w
    bool lineRegexp = false;            // -x
    bool invert = false;                // -v
    bool lineNumbers = false;           // -n
    int fileNames = -1;                 // -H 1, -h 0; -1: only with several files or -r
    GrepListing listing = GrepListing::Lines;
    bool onlyMatching = false;             // -o
    bool captures = false;                 // --captures
    bool preferPure = true;                // --pure (default) or --rich
    bool color = false;                    // --color, resolved against the terminal
    bool binaryAsText = false;             // -a
    bool noMessages = false;               // -s: no messages about unreadable files
    bool verbose = false;                  // --verbose: say which matcher serves the pattern
    int recursive = 0;                     // 1 for -r, 2 for -R (symbolic links followed)
    std::vector<std::string> includes;     // --include globs
    std::vector<std::string> excludes;     // --exclude globs
    std::vector<std::string> excludeDirs;  // --exclude-dir globs
    int64_t maxCount = -1;                 // -m: selected lines per file; -1 for no bound
    int64_t before = 0;                    // -B: lines of context before each selected line
    int64_t after = 0;                     // -A: lines of context after
    uint64_t maxSteps = 10000000;          // --max-steps: backtracking steps per line; 0 unbounded
    bool help = false;
    bool version = false;
    std::vector<std::string> files;  // the operands after the pattern
};

// Reads argv into `options`. On a bad command line reports what is wrong and returns false.
bool ParseGrepArguments(int argc, char** argv, GrepOptions& options);

// The text --help prints.
extern const char* const kGrepUsage;

}  // namespace nubo_tools

#endif  // NUBO_TOOLS_GREPOPTIONS_H
