// nubo-grep against the system's GNU grep: the same options over the same generated files give
// the same output and exit status, wherever the two pattern languages say the same thing. Each
// case gives the pattern in both dialects; the options and files are shared.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/ToolProcess.h"

namespace {

namespace fs = std::filesystem;

const char* const kSystemGrep = "/usr/bin/grep";

using tool_process::Outcome;
using tool_process::ReadFile;

class GrepDifferentialTest : public ::testing::Test {
protected:
    fs::path folder;
    int runs = 0;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "nubo-grep-diff-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        fs::current_path(folder);
        Write("a.txt", Lines());
        Write("b.txt", "nothing here\nfoo at the end foo\n");
        Write("patterns", "bar\nqux\n");
        Write("bin.dat", std::string("foo\0bar\nfoo\n", 12));
        fs::create_directories("tree/sub");
        Write("tree/one.txt", "foo one\n");
        Write("tree/two.c", "foo two\nbar\n");
        Write("tree/sub/three.txt", "three foo\n");
        fs::create_symlink("../a.txt", "tree/link.txt");
    }
    void TearDown() override {
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(folder);
    }

    // Lines with words, identifiers, numbers, case, punctuation and UTF-8 in them.
    static std::string Lines() {
        std::string text;
        const char* lines[] = {
            "foo bar",        "Foo Bar",      "foobar",      "",       "int x = 1;", "struct s {",
            "#include <a.h>", "  FOO_MAX 42", "caf\xc3\xa9", "x.y(z)", "bar",        "food",
            "barfoo qux",     "the foo",      "last line",
        };
        for (int round = 0; round < 3; round++) {
            for (const char* line : lines)
                text += std::string(line) + "\n";
        }
        return text + "no line feed foo";
    }

    void Write(const std::string& name, const std::string& content) {
        std::ofstream(folder / name, std::ios::binary) << content;
    }

    Outcome Run(const std::string& program, std::vector<std::string> arguments) {
        std::string run = std::to_string(runs++);
        fs::path out = folder / ("out" + run), err = folder / ("err" + run);
        return tool_process::Spawn(program, arguments, "/dev/null", out, err,
                                   tool_process::EnvironmentWith("C.UTF-8"));
    }
};

// The lines of an output in sorted order: grep walks a directory in the order the file system
// lists it, nubo-grep in name order.
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct DifferentialCase {
    std::vector<std::string> options;  // before the pattern
    std::string nubo;                  // the pattern for nubo-grep ("" when -e/-f give it)
    std::string grep;                  // the same for grep -E
    std::vector<std::string> files;
};

TEST_F(GrepDifferentialTest, OptionsGiveWhatGrepGives) {
    const std::vector<std::string> a{"a.txt"}, ab{"a.txt", "b.txt"};
    const DifferentialCase cases[] = {
        {{}, "foo", "foo", a},
        {{"-n"}, "foo", "foo", a},
        {{"-c"}, "foo", "foo", ab},
        {{"-v"}, "foo", "foo", a},
        {{"-vn"}, "o", "o", a},
        {{"-o"}, "fo+", "fo+", a},
        {{"-on"}, "[a-z]+", "[a-z]+", a},
        {{"-i"}, "foo", "foo", a},
        {{"-io"}, "bar", "bar", a},
        {{"-w"}, "foo", "foo", ab},
        {{"-wo"}, "foo|bar", "foo|bar", a},
        {{"-wc"}, "\\d+", "[0-9]+", a},  // grep counts é as a word character; nubo does not
        {{"-x"}, "foo bar|bar", "foo bar|bar", a},
        {{"-xn"}, "\\l+", "[A-Za-z_]+", a},
        {{"-xv"}, "\\l+", "[A-Za-z_]+", a},
        {{"-F"}, "x.y(z)", "x.y(z)", a},
        {{"-Fo"}, ".", ".", a},
        {{"-l"}, "foo", "foo", ab},
        {{"-L"}, "qux", "qux", ab},
        {{"-L"}, "foo", "foo", ab},
        {{"-q"}, "foo", "foo", ab},
        {{"-q"}, "zebra", "zebra", ab},
        {{"-s"}, "foo", "foo", {"missing.txt", "a.txt"}},
        {{"-m", "2"}, "foo", "foo", ab},
        {{"-m1", "-c"}, "foo", "foo", ab},
        {{"-m", "0"}, "foo", "foo", a},
        {{"-e", "qux", "-e", "Bar"}, "", "", a},
        {{"-f", "patterns"}, "", "", a},
        {{"-n", "-f", "patterns", "-e", "Foo"}, "", "", a},
        {{"-A1"}, "qux", "qux", a},
        {{"-B", "2"}, "qux", "qux", a},
        {{"-C1", "-n"}, "struct", "struct", ab},
        {{"-A", "1", "-m", "1"}, "foo", "foo", ab},
        {{"--context=2", "-v"}, "o", "o", a},
        {{"-A2"}, "Foo|food", "Foo|food", a},
        {{"-H"}, "qux", "qux", a},
        {{"-h"}, "foo", "foo", ab},
        {{"--color=always"}, "foo", "foo", a},
        {{"--color=always", "-nH"}, "o+", "o+", a},
        {{"--color=always", "-c"}, "foo", "foo", ab},
        {{"--color=always", "-l"}, "foo", "foo", ab},
        {{"--color=always", "-o", "-n"}, "fo+", "fo+", a},
        {{"--color=always", "-A1"}, "qux", "qux", ab},
        {{"--colour=never"}, "foo", "foo", a},
        {{"-r"}, "foo", "foo", {"tree"}},
        {{"-rn", "--include=*.txt"}, "foo", "foo", {"tree"}},
        {{"-r", "--exclude=*.txt"}, "foo|bar", "foo|bar", {"tree"}},
        {{"-rc"}, "foo", "foo", {"tree"}},
        {{"-R", "-l"}, "foo", "foo", {"tree"}},
        {{"-rh"}, "three", "three", {"tree/"}},
        {{}, "foo", "foo", {"bin.dat"}},
        {{"-c"}, "foo", "foo", {"bin.dat"}},
        {{"-a"}, "foo", "foo", {"bin.dat"}},
        {{"-l"}, "foo", "foo", {"bin.dat", "a.txt"}},
        {{}, "foo", "foo", {"tree"}},
        {{"-n", "--", "-v"}, "foo", "foo", a},
        // -o with context prints no context lines, but the "--" between groups.
        {{"-o", "-C1"}, "qux|struct", "qux|struct", a},
        {{"-on", "-A1"}, "foo", "foo", ab},
        {{"-o", "-B", "2"}, "Bar|x", "Bar|x", a},
        // Under -v the context lines are the matching ones: -o and --color show their matches.
        {{"-on", "-v", "-C1"}, "o", "o", a},
        {{"--color=always", "-v", "-C1"}, "o+", "o+", a},
        {{"--color=always", "-vn", "-A1"}, "foo|bar", "foo|bar", ab},
        {{"-r", "--exclude-dir=sub"}, "foo", "foo", {"tree"}},
        {{"-r", "--exclude-dir=s*", "-c"}, "foo", "foo", {"tree"}},
        {{"-r", "--exclude-dir=tree"}, "foo", "foo", {"tree", "a.txt"}},
        {{"-r", "--exclude-dir=sub"}, "foo", "foo", {"tree/sub/"}},
        {{"-r", "--exclude-dir=sub"}, "foo", "foo", {"tree/sub"}},
        {{"-r"}, "foo", "foo", {"tree/one.txt"}},
    };
    for (const DifferentialCase& each : cases) {
        std::vector<std::string> nubo = each.options, grep = each.options;
        bool fixed = !each.options.empty() && each.options[0].rfind("-F", 0) == 0;
        if (!fixed)
            grep.insert(grep.begin(), "-E");  // grep -F and -E conflict
        if (!each.nubo.empty()) {
            nubo.push_back(each.nubo);
            grep.push_back(each.grep);
        }
        nubo.insert(nubo.end(), each.files.begin(), each.files.end());
        grep.insert(grep.end(), each.files.begin(), each.files.end());
        Outcome expected = Run(kSystemGrep, grep);
        Outcome actual = Run(NUBO_GREP, nubo);
        std::string title;
        for (const std::string& word : nubo)
            title += word + " ";
        EXPECT_EQ(actual.status, expected.status) << title << "\n" << actual.err;
        bool tree = !each.options.empty() && each.options[0].rfind("-r", 0) == 0;
        if (tree || each.options == std::vector<std::string>{"-R", "-l"})
            EXPECT_EQ(SortedLines(actual.out), SortedLines(expected.out)) << title;  // walk order
        else
            EXPECT_EQ(actual.out, expected.out) << title;
        std::string messages = expected.err;
        const std::string prefix = std::string(kSystemGrep) + ": ";
        for (std::size_t at = 0; (at = messages.find(prefix, at)) != std::string::npos;)
            messages.replace(at, prefix.size(), "nubo-grep: ");
        EXPECT_EQ(actual.err, messages) << title;
    }
}

// A line is matched without its line feed and never at its end, so a pattern that matches the
// empty text selects no empty line under -x (grep's -x does), whichever matcher serves it: the
// block scan over many lines and the backtracking matcher line by line agree.
TEST_F(GrepDifferentialTest, EmptyLinesAreNeverWholeLineMatches) {
    Write("empty.txt", "a\n\nb\n\naa\n");
    struct {
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {{"-xn", "a*"}, "1:a\n5:aa\n"},
        {{"-xn", "(a)*"}, "1:a\n5:aa\n"},
        {{"-xn", "a*|b"}, "1:a\n3:b\n5:aa\n"},
        {{"-xnv", "a*"}, "2:\n3:b\n4:\n"},
        {{"-xc", "\\l*"}, "3\n"},
        {{"-xo", "a*"}, "a\naa\n"},
        {{"-xn", "--color=always", "a*"},
         "\33[32m\33[K1\33[m\33[K\33[36m\33[K:\33[m\33[K\33[01;31m\33[Ka\33[m\33[K\n"
         "\33[32m\33[K5\33[m\33[K\33[36m\33[K:\33[m\33[K\33[01;31m\33[Kaa\33[m\33[K\n"},
    };
    for (const auto& each : cases) {
        for (const char* matcher : {"--pure", "--rich"}) {
            std::vector<std::string> arguments = each.options;
            arguments.insert(arguments.begin(), matcher);
            arguments.push_back("empty.txt");
            Outcome outcome = Run(NUBO_GREP, arguments);
            EXPECT_EQ(outcome.out, each.out)
                << matcher << " " << each.options[0] << " " << each.options.back();
            EXPECT_EQ(outcome.status, 0) << outcome.err;
        }
    }
    // Where the file has no empty line, -x agrees with grep's.
    Outcome nubo = Run(NUBO_GREP, {"-xn", "a*|b", "a.txt"});
    Outcome grep = Run(kSystemGrep, {"-xnE", "a*|b", "a.txt"});
    std::string nonEmpty;
    for (const std::string& line : SortedLines(grep.out)) {
        if (line.back() != ':')
            nonEmpty += line + "\n";
    }
    std::string got;
    for (const std::string& line : SortedLines(nubo.out))
        got += line + "\n";
    EXPECT_EQ(got, nonEmpty);
}

// A file of many chunks, searched by several threads, prints what one pass over it would.
TEST_F(GrepDifferentialTest, LargeFilesGiveWhatGrepGives) {
    std::string text;
    for (int i = 0; i < 60000; i++)
        text += "line " + std::to_string(i) + (i % 7 == 0 ? " foo" : " bar") +
                (i % 1000 == 0 ? std::string(5000, 'x') : "") + "\n";
    Write("large.txt", text);
    for (std::vector<std::string> options :
         {std::vector<std::string>{"-c"}, {"-n"}, {"-v", "-n"}, {"-C", "2"}, {"-on"}}) {
        std::vector<std::string> grep = {"-E"}, nubo = options;
        grep.insert(grep.end(), options.begin(), options.end());
        grep.insert(grep.end(), {"[0-9]+ foo", "large.txt"});
        nubo.insert(nubo.end(), {"\\d+ foo", "large.txt"});
        Outcome expected = Run(kSystemGrep, grep);
        Outcome actual = Run(NUBO_GREP, nubo);
        EXPECT_EQ(actual.status, expected.status) << options[0];
        EXPECT_TRUE(actual.out == expected.out) << options[0];
    }
}

// Lines that hold the pattern's literal are the only ones searched: the others, however many,
// long or near a chunk's end, must still be counted, numbered, shown as context and checked.
TEST_F(GrepDifferentialTest, LiteralSearchGivesWhatGrepGives) {
    std::string text;
    for (int i = 0; i < 120000; i++) {
        text += "row " + std::to_string(i);
        if (i % 997 == 0)
            text += " a needle here";
        if (i % 1313 == 0)
            text += " NeEdLe";
        if (i % 4001 == 0)
            text += " needles";
        text += i % 5003 == 0 ? "\nneedle\n" : "\n";
    }
    // A line longer than a chunk, its needle at the end, then one on the next line.
    text += std::string(1500000, 'y') + " needle\nneedle after the long line\n" +
            std::string(700000, 'z') + "\nlast needle";
    Write("haystack.txt", text);
    const std::vector<std::vector<std::string>> runs = {
        {"-c", "needle"},
        {"-n", "needle"},
        {"-ci", "needle"},
        {"-wn", "needle"},
        {"-xn", "needle"},
        {"-on", "ne+dle"},
        {"-n", "-C1", "needle"},
        {"-c", "needles?"},
        {"-m", "5", "-n", "needle"},
        {"-n", "--color=always", "a needle"},
        {"-c", "o[wW] 1\\d*99 a needle"},
        {"-l", "last needle"},
    };
    for (const std::vector<std::string>& run : runs) {
        std::vector<std::string> grep = {"-E"}, nubo = run;
        grep.insert(grep.end(), run.begin(), run.end());
        if (grep[grep.size() - 1] == "o[wW] 1\\d*99 a needle")
            grep.back() = "o[wW] 1[0-9]*99 a needle";
        grep.push_back("haystack.txt");
        nubo.push_back("haystack.txt");
        Outcome expected = Run(kSystemGrep, grep);
        Outcome actual = Run(NUBO_GREP, nubo);
        EXPECT_EQ(actual.status, expected.status) << run[0] << " " << run.back();
        EXPECT_TRUE(actual.out == expected.out) << run[0] << " " << run.back();
        EXPECT_EQ(actual.err, "") << run[0];
    }
}

// Bytes that do not decode are reported wherever they are, also on lines that are passed over
// because they cannot match.
TEST_F(GrepDifferentialTest, InvalidBytesOnLinesPassedOverAreReported) {
    Write("invalid.txt", "abc\n\xff here\nfoo\n\xc3(\n");
    for (const char* pattern : {"foo", "fo+", "(?f)oo", "^foo"}) {
        Outcome outcome = Run(NUBO_GREP, {"-c", pattern, "invalid.txt"});
        EXPECT_EQ(outcome.status, 2) << pattern;
        EXPECT_EQ(outcome.out, "1\n") << pattern;
        EXPECT_EQ(outcome.err,
                  "nubo-grep: invalid.txt: invalid byte 0xFF at byte offset 4\n"
                  "nubo-grep: invalid.txt: invalid byte 0xC3 at byte offset 15\n")
            << pattern;
    }
}

// grep's empty pattern selects every line by an empty match at its end; nubo-grep matches no
// line at its end, so it refuses the pattern rather than select nothing.
TEST_F(GrepDifferentialTest, EmptyPatternsAreRefused) {
    Write("with-empty", "foo\n\nbar\n");
    const std::vector<std::vector<std::string>> runs = {{"", "a.txt"},
                                                        {"-e", "foo", "-e", "", "a.txt"},
                                                        {"-F", "", "a.txt"},
                                                        {"-f", "with-empty", "a.txt"}};
    for (const std::vector<std::string>& run : runs) {
        Outcome outcome = Run(NUBO_GREP, run);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err,
                  "nubo-grep: empty pattern: it would match no line, as no line is matched at "
                  "its end (\\. selects every line that is not empty)\n");
    }
    Outcome lines = Run(NUBO_GREP, {"-c", "\\.", "a.txt"});
    EXPECT_EQ(lines.out, "43\n");
}

// What grep users meet besides output: errors, warnings and the tool's own limits.
TEST_F(GrepDifferentialTest, ErrorsAreReportedAsGrepReportsThem) {
    Outcome full = Run("/bin/sh", {"-c", std::string(NUBO_GREP) + " foo a.txt >/dev/full"});
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "nubo-grep: write error: No space left on device\n");

    // A closed pipe with SIGPIPE ignored: the first failed write ends the search.
    Write("many.txt", std::string(4000000, 'f') + "\n" + std::string(4000000, 'f') + "\n");
    Outcome closed = Run("/bin/bash", {"-c", "trap '' PIPE; " + std::string(NUBO_GREP) +
                                                 " f many.txt | head -c 1 >/dev/null; "
                                                 "exit ${PIPESTATUS[0]}"});
    EXPECT_EQ(closed.status, 2);
    EXPECT_NE(closed.err.find("nubo-grep: write error: Broken pipe\n"), std::string::npos);

#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer cannot run under an address-space limit
    // /dev/zero is one endless line: under a memory limit it ends with grep's message.
    Outcome zero =
        Run("/bin/sh", {"-c", "ulimit -v 300000; " + std::string(NUBO_GREP) + " x /dev/zero"});
    EXPECT_EQ(zero.status, 2);
    EXPECT_EQ(zero.err, "nubo-grep: memory exhausted\n");
#endif
}

TEST_F(GrepDifferentialTest, LongPatternsAreQuotedInPart) {
    std::string keywords;
    for (int i = 0; i < 100; i++)
        keywords += (i ? "|kw" : "kw") + std::to_string(i);
    Outcome outcome = Run(NUBO_GREP, {keywords + "(", "a.txt"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err,
              "nubo-grep: Regular expression syntax error: \")\" expected. in the "
              "pattern: " +
                  keywords.substr(0, 80) + "\xe2\x80\xa6 (" + std::to_string(keywords.size() + 1) +
                  " characters)\n");
    std::string eighty = std::string(78, 'a') + "/q";
    Outcome whole = Run(NUBO_GREP, {eighty, "a.txt"});
    EXPECT_NE(whole.err.find("in the pattern: " + eighty + "\n"), std::string::npos);
}

TEST_F(GrepDifferentialTest, BackReferencesToNoCaptureAreWarnedAbout) {
    Outcome outcome = Run(NUBO_GREP, {"-c", "(<$x>)foo|bar", "a.txt"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "12\n");
    EXPECT_EQ(outcome.err,
              "nubo-grep: warning: the back-reference (<$x>) names no capture, so "
              "it never matches, in the pattern: (<$x>)foo|bar\n");
    Outcome defined = Run(NUBO_GREP, {"-c", "(<x>o)(<$x>)", "a.txt"});
    EXPECT_EQ(defined.err, "");
}

// A pattern whose DFA outgrows the table-driven matcher runs on the backtracking one, said
// only with --verbose.
TEST_F(GrepDifferentialTest, PatternsTooLargeForTheTablesFallBack) {
    Write("letters.txt", "xxabcdefghijklmnopqrstuvwxyzabc\nshort a\n");
    Outcome quiet = Run(NUBO_GREP, {"-c", "[a-z]*a[a-z]{18}", "letters.txt"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "1\n");
    EXPECT_EQ(quiet.err, "");
    Outcome verbose = Run(NUBO_GREP, {"--verbose", "-c", "[a-z]*a[a-z]{18}", "letters.txt"});
    EXPECT_EQ(verbose.out, "1\n");
    EXPECT_EQ(verbose.err,
              "nubo-grep: the pattern is too large for the table-driven matcher; "
              "the backtracking matcher searches with it\n");
}

TEST_F(GrepDifferentialTest, VersionNamesTheLibrary) {
    Outcome outcome = Run(NUBO_GREP, {"--version"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.rfind("nubo-grep ", 0), 0u);
    EXPECT_NE(outcome.out.find('.'), std::string::npos);
}

// A back-reference pattern whose search doubles with every few characters stops at the step
// bound with the line it was on, and the lines before it are still printed.
TEST_F(GrepDifferentialTest, CostlyLinesStopTheSearchOfTheirFile) {
    // The b that every match needs is on the costly line, but out of the run's reach. The first
    // line matches: two captures of a, the second one again, then b.
    Write("costly.txt", "aaab\n" + std::string(28, 'a') + " b\nab\n");
    Outcome outcome =
        Run(NUBO_GREP, {"--max-steps=100000", "((?a)|aa)*(<$1>)b", "costly.txt", "a.txt"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "costly.txt:aaab\n");
    EXPECT_EQ(outcome.err, "nubo-grep: pattern too costly on costly.txt:2\n");
    Outcome unbounded = Run(NUBO_GREP, {"--max-steps=0", "-c", "((?a)|aa)*(<$1>)b", "a.txt"});
    EXPECT_EQ(unbounded.status, 1);
}

}  // namespace
