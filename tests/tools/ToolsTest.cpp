// nubo-grep, nubo-lex and the README's two example programs, run as processes: their exit
// statuses, what they print, and how they report errors. Each run gets its standard input from a
// file and its outputs into files of a scratch folder, under the locale the test chooses.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "nubo/Basic/Version.h"
#include "tools/ToolProcess.h"

namespace {

namespace fs = std::filesystem;

using tool_process::EnvironmentWith;
using tool_process::Outcome;
using tool_process::ReadFile;

// Googletest builds a new fixture object for each test, so every test gets its own scratch folder
// and a run counter that starts at 0. The tests hand Run the contents of standard input and
// compare the exit status and the two captured outputs. The working directory is left alone, so
// file arguments are given as full paths.
class ToolsTest : public ::testing::Test {
protected:
    fs::path folder;
    // Number of the next run; it keeps the files of several runs in one test apart.
    int runs = 0;

    void SetUp() override {
        // mkdtemp overwrites the XXXXXX in place, so the template has to be a writable string.
        // After the call the same string holds the name of the folder that was made.
        std::string pattern = (fs::temp_directory_path() / "nubo-tools-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    // Writes the file byte for byte and returns its full path, ready to be used as an argument.
    // The temporary stream closes at the end of its statement, so the content is on file before a
    // process is started. A second call with the same name replaces the content, which the loops
    // below use to give each case its own rules.
    std::string Write(const std::string& name, const std::string& content) {
        fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // `input` is the text that the tool reads from standard input, not a file name; without it the
    // tool sees an empty input. `locale` becomes LC_ALL of the process. A tool that is ended by a
    // signal gives a status of 128 plus the signal, so a crash cannot pass for the exit statuses
    // 0, 1 and 2 expected here.
    Outcome Run(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& input = "", const std::string& locale = "C.UTF-8") {
        // The first run uses in0, out0 and err0, the second in1, out1 and err1.
        std::string run = std::to_string(runs++);
        std::string in = Write("in" + run, input);
        fs::path out = folder / ("out" + run), err = folder / ("err" + run);
        return tool_process::Spawn(program, arguments, in, out, err, EnvironmentWith(locale));
    }
};

// The macro has to expand to a string literal, since it is joined to the next literal at compile
// time. kPoem and kMiniRules are built from this string during start-up, in the order of
// definition within the file, so it must stay above them.
const std::string kSamples = NUBO_TEST_DATA_DIR "/tools/samples/";
const std::string kExamples = NUBO_EXAMPLES_DIR "/";

TEST_F(ToolsTest, CapturesExamplePrintsTheMatchAndItsNamedCaptures) {
    Outcome outcome = Run(NUBO_REGEX_CAPTURES_EXAMPLE, {});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "2024-05 at 4, year 2024\nmonth 12\nmonth 01\n");
}

TEST_F(ToolsTest, LexerExamplePrintsTheTokensWithoutSpaces) {
    // Spaces are left out of the list but still counted in the columns: area takes columns 1 to 4,
    // so the operator after one space is at 6, and 3.14 fills 8 to 11, which puts the next
    // operator at 13.
    Outcome outcome = Run(NUBO_REGEX_LEXER_EXAMPLE, {});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "column  1: name     area\n"
              "column  6: operator =\n"
              "column  8: number   3.14\n"
              "column 13: operator *\n"
              "column 15: name     r\n"
              "column 17: operator *\n"
              "column 19: name     r\n"
              "column 21: ?        $\n");
}

// The editor's loop colours every line, then after an edit only the lines up to the first one
// that ends in the state it ended in before.
TEST_F(ToolsTest, ColorizerExampleColoursAgainOnlyWhatTheEditChanged) {
    Outcome outcome = Run(NUBO_LEXER_COLORIZER_EXAMPLE, {});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "1: name[x] space[ ] operator[=] space[ ] number[1] operator[;] space[ ] "
              "comment[/* the first]\n"
              "2: comment[line */] space[ ] keyword[if] space[ ] operator[(] name[x] operator[)] "
              "space[ ] name[y] space[ ] operator[=] space[ ] number[2] operator[;]\n"
              "3: keyword[return] space[ ] name[y] operator[;]\n"
              "after the edit:\n"
              "1: name[x] space[ ] operator[=] space[ ] number[1] operator[;] space[ ] "
              "comment[/* one */]\n"
              "2: name[line] space[ ] operator[*] operator[/] space[ ] keyword[if] space[ ] "
              "operator[(] name[x] operator[)] space[ ] name[y] space[ ] operator[=] space[ ] "
              "number[2] operator[;]\n"
              "closed: 1 0\n");
}

// The lexer guide shows its example program as it is, from its includes on.
TEST_F(ToolsTest, LexerGuideShowsTheColorizerExampleAsItIs) {
    // The guide is reached from the examples folder. A file that cannot be opened reads as empty
    // text, so a moved guide fails the search below.
    std::string guide = ReadFile(kExamples + "../docs/lexer.md");
    std::string source = ReadFile(kExamples + "lexer_colorizer.cpp");
    // Drops the comment that heads the source. The rest is compared to the last byte, and its
    // final line feed is what puts the closing fence on a line of its own, so each change to the
    // example has to be copied into the guide.
    std::string program = source.substr(source.find("#include"));
    EXPECT_NE(guide.find("```cpp\n" + program + "```\n"), std::string::npos);
}

// The README shows both example programs as they are, from their includes on.
TEST_F(ToolsTest, ReadmeShowsTheExamplesAsTheyAre) {
    std::string readme = ReadFile(kExamples + "../README.md");
    // The same comparison as for the lexer guide, once for each program; the name is printed on
    // failure to tell which copy differs.
    for (const char* example : {"regex_captures.cpp", "regex_lexer.cpp"}) {
        std::string source = ReadFile(kExamples + example);
        std::string program = source.substr(source.find("#include"));
        EXPECT_NE(readme.find("```cpp\n" + program + "```\n"), std::string::npos) << example;
    }
}

#ifdef NUBO_GREP

const std::string kPoem = kSamples + "poem.txt";

// One run of nubo-grep and what it must give. The status is 0 when a line was selected and 1 when
// none was, whatever was printed: -ov prints nothing, as selected lines hold no match, yet ends
// with 0.
struct GrepCase {
    const char* title;
    std::vector<std::string> arguments;
    std::string input;  // standard input
    int status;
    std::string out;
};

TEST_F(ToolsTest, GrepSelectsAndPrintsLines) {
    // Several cases pin where the pattern language differs from grep's: a plain full stop is
    // literal, \. is any character and / escapes. Inputs with a NUL give their length, 6, because
    // a string made from the bare literal would end at the NUL. The input "abc\nxyz\nb" has no
    // final line feed, but its last line is printed with one.
    const GrepCase cases[] = {
        {"plain", {"fox", kPoem}, "", 0, "The quick brown fox\nfox and fox again\n"},
        {"line numbers",
         {"-n", "fox", kPoem},
         "",
         0,
         "1:The quick brown fox\n5:fox and fox again\n"},
        {"count", {"-c", "fox", kPoem}, "", 0, "2\n"},
        {"count of nothing", {"-c", "zebra", kPoem}, "", 1, "0\n"},
        {"nothing", {"zebra", kPoem}, "", 1, ""},
        {"inverted",
         {"-v", "fox", kPoem},
         "",
         0,
         "jumps over the lazy dog.\ncaf\xc3\xa9 au lait, 2 cups\nno match here\n"},
        {"only matching", {"-on", "fox", kPoem}, "", 0, "1:fox\n5:fox\n5:fox\n"},
        {"only matching of no match", {"-ov", "fox", kPoem}, "", 0, ""},
        {"option after the pattern", {"fox", "-c", kPoem}, "", 0, "2\n"},
        {"pattern after --", {"-c", "--", "-v"}, "x-v\n-\n", 0, "1\n"},
        {"full stop is literal", {"lazy.dog", kPoem}, "", 1, ""},
        {"escaped full stop is any character", {"-o", "lazy\\.dog", kPoem}, "", 0, "lazy dog\n"},
        {"slash escapes", {"-o", "dog/.", kPoem}, "", 0, "dog.\n"},
        {"wide character", {"-o", "caf\\.", kPoem}, "", 0, "caf\xc3\xa9\n"},
        {"digits", {"-o", "\\d+", kPoem}, "", 0, "2\n"},
        {"file name forced", {"-H", "dog", kPoem}, "", 0, kPoem + ":jumps over the lazy dog.\n"},
        {"two files", {"-c", "fox", kPoem, "-"}, "fox\n", 0, kPoem + ":2\n(standard input):1\n"},
        {"two files without names", {"-hc", "fox", kPoem, kPoem}, "", 0, "2\n2\n"},
        {"standard input", {"-n", "b"}, "abc\nxyz\nb", 0, "1:abc\n3:b\n"},
        {"longest match", {"-o", "--pure", "a|ab"}, "ab\n", 0, "ab\n"},
        {"first alternative", {"-o", "--rich", "a|ab"}, "ab\n", 0, "a\n"},
        {"captures",
         {"--captures", "(<k>\\l+)=(?\\w+)"},
         "key=value x=1\n",
         0,
         "key=value\t1=value\tk=key\nx=1\t1=1\tk=x\n"},
        {"captures escaped", {"--captures", "(?\\d)\\.(<c>\\d)"}, "1\t2\n", 0, "1\\t2\t1=1\tc=2\n"},
        {"after a NUL", {"-a", "fox"}, std::string("x\0fox\n", 6), 0, std::string("x\0fox\n", 6)},
        {"only matching after a NUL", {"-ao", "f\\l+"}, std::string("fa\0fb\n", 6), 0, "fa\nfb\n"},
        {"help", {"--help"}, "", 0, ""},
    };
    for (const GrepCase& each : cases) {
        Outcome outcome = Run(NUBO_GREP, each.arguments, each.input);
        EXPECT_EQ(outcome.status, each.status) << each.title << "\n" << outcome.err;
        // The help text is only searched for its usage line, so the empty output in that case's
        // entry is not compared.
        if (std::string(each.title) == "help")
            EXPECT_NE(outcome.out.find("usage: nubo-grep"), std::string::npos);
        else
            EXPECT_EQ(outcome.out, each.out) << each.title;
    }
}

TEST_F(ToolsTest, GrepReportsBadPatternsWithTheLibrarysMessage) {
    // The message is the library's own text; the tool adds its name in front and the pattern
    // behind. The whole error output is compared, so a second message or a changed wording fails
    // the case.
    struct {
        std::string pattern;
        std::string message;
    } cases[] = {
        {"a/b", "Regular expression syntax error: Illegal character set definition."},
        {"a)", "Regular expression syntax error: Found unnecessary tokens."},  // a wide message
        {"(<#d>\\d)", "Regular expression syntax error: Expression expected."},
        {"a{3", "Regular expression syntax error: Illegal loop expression."},
    };
    for (const auto& each : cases) {
        Outcome outcome = Run(NUBO_GREP, {each.pattern, kPoem});
        EXPECT_EQ(outcome.status, 2) << each.pattern;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err,
                  "nubo-grep: " + each.message + " in the pattern: " + each.pattern + "\n");
    }
}

TEST_F(ToolsTest, GrepSearchesTheOtherFilesWhenOneCannotBeRead) {
    std::string missing = (folder / "missing.txt").string();
    // The readable file stands between the two that fail, which shows that the search goes on
    // after the first error. Its line carries the file name because several files were given, and
    // the errors decide the status: 2, although a line matched.
    Outcome outcome = Run(NUBO_GREP, {"dog", missing, kPoem, folder.string()});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, kPoem + ":jumps over the lazy dog.\n");
    EXPECT_NE(outcome.err.find("nubo-grep: " + missing + ": No such file or directory\n"),
              std::string::npos);
    EXPECT_NE(outcome.err.find("nubo-grep: " + folder.string() + ": Is a directory\n"),
              std::string::npos);
}

TEST_F(ToolsTest, GrepReportsInvalidBytesAndKeepsThemInItsOutput) {
    // Offsets count bytes from the start of the file, beginning at 0: o and k are 0 and 1, so 0xFF
    // is at 2; the space, fox and the line feed take 3 to 7, so 0xC3 is at 8. That byte starts a
    // two-byte sequence, and a line feed cannot continue it.
    std::string file = Write("bad.txt", "ok\xff fox\n\xc3\n");
    Outcome outcome = Run(NUBO_GREP, {"fox", file});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "ok\xff fox\n");
    EXPECT_EQ(outcome.err, "nubo-grep: " + file + ": invalid byte 0xFF at byte offset 2\n" +
                               "nubo-grep: " + file + ": invalid byte 0xC3 at byte offset 8\n");

    // Only the first ten invalid bytes of an input are listed one by one. Twelve of them give
    // messages for offsets 0 to 9 and then a single line for the 2 that remain. The count is still
    // printed, and the status is 2 rather than the 1 of a search without a match.
    Outcome many = Run(NUBO_GREP, {"-c", "x"}, std::string(12, '\xfe'));
    EXPECT_EQ(many.status, 2);
    EXPECT_EQ(many.out, "0\n");
    EXPECT_NE(many.err.find("invalid byte 0xFE at byte offset 9\n"), std::string::npos);
    EXPECT_EQ(many.err.find("byte offset 10"), std::string::npos);
    EXPECT_NE(many.err.find("(standard input): 2 more invalid bytes\n"), std::string::npos);

    // The pattern is decoded as well, and the message names it in the place of a file.
    Outcome pattern = Run(NUBO_GREP, {"a\xff"});
    EXPECT_EQ(pattern.status, 2);
    EXPECT_EQ(pattern.err, "nubo-grep: the pattern: invalid byte 0xFF at byte offset 1\n");
}

TEST_F(ToolsTest, GrepDecodesUtf8UnderThePlainCLocale) {
    // Under the C locale é must still be read as one character. If the bytes were taken one at a
    // time, \. would match 0xC3 alone and the output would end in half a character.
    Outcome outcome = Run(NUBO_GREP, {"-o", "caf\\.", kPoem}, "", "C");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "caf\xc3\xa9\n");
}

TEST_F(ToolsTest, GrepRejectsBadCommandLines) {
    // In order: an unknown option, a bad value for a known one, no arguments at all, and an option
    // without a pattern. The first element spells out its type because the braced lists after it
    // have none of their own from which the list's type could be deduced.
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"-Z", "a"}, {"--colour=sometimes", "a"}, {}, {"-n"}}) {
        Outcome outcome = Run(NUBO_GREP, arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find("usage: nubo-grep"), std::string::npos);
    }
}

const std::string kMiniRules = kSamples + "mini.rules";

// The tokens of a TSV output as rule=text, joined by |.
std::string RulesAndTexts(const std::string& tsv) {
    // A line is row, column, length, token number, rule name and text, so the name is field 4 and
    // the text field 5. Splitting at tabs works because the tool prints a tab or line feed inside
    // a text as an escape. A run over several files adds a column for the file name, which would
    // make each line a bad one here.
    std::istringstream lines(tsv);
    std::string line, joined;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        // Cells are split at tabs alone, so a token that is a single space keeps its text.
        while (std::getline(cells, cell, '\t'))
            fields.push_back(cell);
        if (!joined.empty())
            joined += "|";
        // A line with another number of fields goes into the result as it is, so the comparison
        // fails and shows it instead of reading past the fields.
        joined += fields.size() == 6 ? fields[4] + "=" + fields[5] : "bad line: " + line;
    }
    return joined;
}

TEST_F(ToolsTest, LexPrintsRowsColumnsLengthsTokensAndIncompleteTokens) {
    // The two $ match no rule and come out as one token of length 2, with number -1 and the name
    // ?. The unclosed string at the end of the input keeps its number but gets a ! after its name.
    // Neither is an error for the exit status. The line feed is the ninth column of row 1, and the
    // next token starts at row 2, column 1.
    Outcome outcome = Run(NUBO_LEX, {"--rules", kMiniRules}, "ab 12 $$\n\"q\" \"op");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "1\t1\t2\t0\tword\tab\n"
              "1\t3\t1\t3\tspace\t \n"
              "1\t4\t2\t1\tnumber\t12\n"
              "1\t6\t1\t3\tspace\t \n"
              "1\t7\t2\t-1\t?\t$$\n"
              "1\t9\t1\t3\tspace\t\\n\n"
              "2\t1\t3\t2\tstring\t\"q\"\n"
              "2\t4\t1\t3\tspace\t \n"
              "2\t5\t3\t2\tstring!\t\"op\n");
}

TEST_F(ToolsTest, LexPrintsJsonObjects) {
    Outcome outcome = Run(NUBO_LEX, {"--format=json", "--rules", kMiniRules}, "\xc3\xa9\"\\\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "{\"file\":\"(standard input)\",\"row\":1,\"column\":1,\"length\":1,\"token\":-1,"
              "\"rule\":\"?\",\"complete\":true,\"text\":\"\\u00E9\"}\n"
              "{\"file\":\"(standard input)\",\"row\":1,\"column\":2,\"length\":3,\"token\":2,"
              "\"rule\":\"string!\",\"complete\":false,\"text\":\"\\\"\\\\\\n\"}\n");
}

TEST_F(ToolsTest, LexReadsAroundNulCharacters) {
    // The length 6 keeps both NULs in the input. Each becomes an unrecognised token that takes up
    // a column, so b is at column 3, and the text after a NUL is still read.
    Outcome outcome = Run(NUBO_LEX, {"--rules", kMiniRules}, std::string("a\0b\n\0c", 6));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "1\t1\t1\t0\tword\ta\n"
              "1\t2\t1\t-1\t?\t\\x00\n"
              "1\t3\t1\t0\tword\tb\n"
              "1\t4\t1\t3\tspace\t\\n\n"
              "2\t1\t1\t-1\t?\t\\x00\n"
              "2\t2\t1\t0\tword\tc\n");
}

TEST_F(ToolsTest, LexBuiltInRulesReadC) {
    // The longest match decides: int is a keyword but integer is one identifier, and <<= is one
    // operator rather than << and =. The expected texts are in the tool's escaped form, so a
    // backslash in the source appears as two. An unclosed string stops before the line feed, which
    // is then white space of its own.
    struct {
        std::string source;
        std::string tokens;
    } cases[] = {
        {"int integer", "keyword=int|whitespace= |identifier=integer"},
        {"0x1Fu 3.5e-2 .5 7UL",
         "number=0x1Fu|whitespace= |number=3.5e-2|whitespace= |"
         "number=.5|whitespace= |number=7UL"},
        {R"("a\"b" L"w" 'x' '\n')", R"(string="a\\"b"|whitespace= |string=L"w"|whitespace= |)"
                                    R"(char='x'|whitespace= |char='\\n')"},
        {"a->b<<=2;", "identifier=a|operator=->|identifier=b|operator=<<=|number=2|operator=;"},
        {"i++ != --j",
         "identifier=i|operator=++|whitespace= |operator=!=|whitespace= |"
         "operator=--|identifier=j"},
        {"a...b[0]", "identifier=a|operator=...|identifier=b|operator=[|number=0|operator=]"},
        {"// note\nx", "comment=// note|whitespace=\\n|identifier=x"},
        {"/* a\n * b */y", "comment=/* a\\n * b */|identifier=y"},
        {"a/b", "identifier=a|operator=/|identifier=b"},
        {"#include <stdio.h>", "preprocessor=#include <stdio.h>"},
        {"# define N 1", "preprocessor=# define|whitespace= |identifier=N|whitespace= |number=1"},
        {"\"open", "string!=\"open"},
        {"\"open\n", "string!=\"open|whitespace=\\n"},
        // A comment that is cut off leaves the longest complete tokens, the operators / and *.
        {"/* open", "operator=/|operator=*|whitespace= |identifier=open"},
        {"x @ `", "identifier=x|whitespace= |?=@|whitespace= |?=`"},
    };
    for (const auto& each : cases) {
        // Without arguments the tool reads standard input with its built-in rules.
        Outcome outcome = Run(NUBO_LEX, {}, each.source);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(RulesAndTexts(outcome.out), each.tokens) << each.source;
    }
}

// Over the C sample the tokens cover the file without gaps, in order, every one recognised.
TEST_F(ToolsTest, LexBuiltInRulesCoverTheCSample) {
    // The walk below counts bytes in the sample, while the tool gives lengths in characters. The
    // two agree only as long as sample.c is plain ASCII.
    std::string sample = ReadFile(kExamples + "sample.c");
    Outcome outcome = Run(NUBO_LEX, {kExamples + "sample.c"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::istringstream lines(outcome.out);
    std::string line;
    // Where the next token has to start, worked out from the sample itself and not from the tool's
    // output.
    long row = 1, column = 1;
    std::size_t offset = 0, tokens = 0;
    while (std::getline(lines, line)) {
        std::istringstream cells(line);
        long tokenRow, tokenColumn, length, token;
        std::string name;
        // Reads the first five fields and leaves the text alone, since that may hold spaces, at
        // which >> would split.
        cells >> tokenRow >> tokenColumn >> length >> token >> name;
        // Comparing before moving on catches a gap or an overlap at the first token after it.
        // These are ASSERTs because, after one wrong position, each later token would fail too.
        ASSERT_EQ(tokenRow, row) << line;
        ASSERT_EQ(tokenColumn, column) << line;
        ASSERT_GE(token, 0) << line;
        ASSERT_EQ(name.find('!'), std::string::npos) << line;
        // Keeps the loop below from reading past the end of the sample when a length is wrong.
        ASSERT_LE(offset + length, sample.size());
        // Moves over the token character by character. From row 1, column 1 the text "ab" followed
        // by a line feed gives columns 2 and 3 and then row 2, column 1.
        for (long i = 0; i < length; i++, offset++) {
            column = sample[offset] == '\n' ? 1 : column + 1;
            row += sample[offset] == '\n';
        }
        tokens++;
    }
    // Without this check an output that stops early would pass, as each token in it would still be
    // in its place.
    EXPECT_EQ(offset, sample.size());
    // Tells real tokenizing from a few long tokens that would also cover the file.
    EXPECT_GT(tokens, 300u);
    // The line feed in front ties the match to the start of a line, so row 13 cannot pass for row
    // 3. This line and the next pin fixed places in sample.c and have to follow it when it is
    // edited.
    EXPECT_NE(outcome.out.find("\n3\t1\t18\t7\tpreprocessor\t#include <ctype.h>\n"),
              std::string::npos);
    EXPECT_NE(outcome.out.find("\n33\t5\t5\t0\tkeyword\tconst\n"), std::string::npos);
}

// The README shows five lines of the tokens of the C sample; they are what the tool prints.
TEST_F(ToolsTest, ReadmeShowsTheCSampleTokensAsTheToolPrintsThem) {
    std::string readme = ReadFile(kExamples + "../README.md");
    // The README must hold this command word for word; the five lines after it are the ones
    // compared. The line numbers here and in the loops below belong together.
    const std::string command =
        "$ build/release/tools/nubo-lex examples/sample.c | sed -n '61,65p'\n";
    std::size_t shown = readme.find(command);
    ASSERT_NE(shown, std::string::npos);
    std::istringstream rest(readme.substr(shown + command.size()));
    std::istringstream printed(Run(NUBO_LEX, {kExamples + "sample.c"}).out);
    std::string line;
    for (int row = 1; row < 61; row++)
        std::getline(printed, line);
    for (int row = 61; row <= 65; row++) {
        std::string expected;
        std::getline(rest, expected);
        std::getline(printed, line);
        EXPECT_EQ(line, expected) << "row " << row;
    }
}

TEST_F(ToolsTest, LexPrintedRulesReadLikeTheBuiltInOnes) {
    Outcome printed = Run(NUBO_LEX, {"--print-rules"});
    EXPECT_EQ(printed.status, 0);
    // The printed rules go back in as a file without any change, so the output of --print-rules
    // has to be valid in every line. The equal outputs also show that the order of the rules is
    // kept, because the token numbers are part of them.
    std::string rules = Write("c.rules", printed.out);
    Outcome builtIn = Run(NUBO_LEX, {kExamples + "sample.c"});
    Outcome fromFile = Run(NUBO_LEX, {"--rules", rules, kExamples + "sample.c"});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, builtIn.out);
}

TEST_F(ToolsTest, LexReadsRulesFiles) {
    // An empty file or one with only comments is allowed and leaves all text unrecognised. A name
    // may be used for more than one rule, and the carriage return of a line ending is not part of
    // the pattern. For "if" both rules match two characters, so the earlier one wins and swapping
    // them changes the result; for "iff" the longer match by name wins.
    struct {
        std::string rules;
        std::string source;
        std::string tokens;
    } cases[] = {
        {"", "ab", "?=ab"},
        {"# only a comment\n\n   # and another\n", "ab", "?=ab"},
        {"c\ta\r\nc\tb\r\n", "ab", "c=a|c=b"},
        {"hash\t#\\d\n", "#1#", "hash=#1|hash!=#"},  // # alone is a cut-off token
        {"both\ta\tb\n", "a\tb", "both=a\\tb"},      // the pattern is all after the first tab
        {"if\tif\nname\t\\l+\n", "if iff", "if=if|?= |name=iff"},
        {"name\t\\l+\nif\tif\n", "if", "name=if"},
        {"cap\t(<x>a)+\n", "aab", "cap=aa|?=b"},
    };
    for (const auto& each : cases) {
        std::string rules = Write("r.rules", each.rules);
        Outcome outcome = Run(NUBO_LEX, {"--rules", rules}, each.source);
        EXPECT_EQ(outcome.status, 0) << each.rules << "\n" << outcome.err;
        EXPECT_EQ(RulesAndTexts(outcome.out), each.tokens) << each.rules;
    }
}

TEST_F(ToolsTest, LexReportsBadRules) {
    struct {
        std::string rules;
        std::vector<std::string> messages;
    } cases[] = {
        {"word \\l+\n", {":1: expected a rule as name<TAB>pattern"}},
        {"# fine\n1x\t\\d\n", {":2: expected a rule as name<TAB>pattern"}},
        {"a-b\t\\d\n", {":1: expected a rule"}},
        {"word\ta/b\n",
         {":1: rule word: Regular expression syntax error: Illegal character set definition. in "
          "the pattern: a/b\n"}},
        {"ok\ta\nempty\t\n",
         {":2: rule empty: Regular expression syntax error: Expression "
          "expected. in the pattern: \n"}},
        {"use\t(<&x>)\n", {":1: rule use: "}},
        {"start\t^a\n",
         {":1: rule start: PureInterpretor", "\xe5\x8f\xaa\xe6\x8e\xa5\xe5\x8f\x97",
          "a lexer pattern cannot use anchors"}},
        {"bad\t\xff\n", {"invalid byte 0xFF at byte offset 4\n"}},
    };
    for (const auto& each : cases) {
        std::string rules = Write("bad.rules", each.rules);
        Outcome outcome = Run(NUBO_LEX, {"--rules", rules}, "a");
        EXPECT_EQ(outcome.status, 2) << each.rules;
        // All rules are checked before any input is tokenized, so not even the single a is
        // printed.
        EXPECT_EQ(outcome.out, "");
        for (const std::string& message : each.messages)
            EXPECT_NE(outcome.err.find(message), std::string::npos) << outcome.err;
    }
}

TEST_F(ToolsTest, LexNamesTheFilesAndGoesOnAfterOneIsMissing) {
    std::string first = Write("a.txt", "ab");
    std::string missing = (folder / "missing.txt").string();
    // With several inputs each line starts with the name of its file, and "-" reads standard input
    // at its place in the list. The missing file in the middle stops neither the one before nor
    // the one after it, but makes the status 2.
    Outcome outcome = Run(NUBO_LEX, {"--rules", kMiniRules, first, missing, "-"}, "7");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out,
              first + "\t1\t1\t2\t0\tword\tab\n(standard input)\t1\t1\t1\t1\tnumber\t7\n");
    EXPECT_EQ(outcome.err, "nubo-lex: " + missing + ": No such file or directory\n");
}

TEST_F(ToolsTest, LexReportsInvalidBytesAndReadsOn) {
    // The literal is split because a hexadecimal escape takes in as many hex digits as follow, and
    // b is one of them.
    Outcome outcome = Run(NUBO_LEX, {"--rules", kMiniRules},
                          "a\xff"
                          "b");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "nubo-lex: (standard input): invalid byte 0xFF at byte offset 1\n");
    // The invalid byte appears as U+FFFD, an unrecognised token of length 1, so b is at column 3.
    // This differs from nubo-grep, which passes the byte on unchanged.
    EXPECT_EQ(outcome.out,
              "1\t1\t1\t0\tword\ta\n1\t2\t1\t-1\t?\t\xef\xbf\xbd\n1\t3\t1\t0\tword\tb\n");
}

TEST_F(ToolsTest, LexRejectsBadCommandLines) {
    // A bad value, two options without their value, an unknown option and a rules file that does
    // not exist. Only the presence of a message is checked, not its wording.
    for (std::vector<std::string> arguments : {std::vector<std::string>{"--format", "xml"},
                                               {"--format"},
                                               {"--rules"},
                                               {"-x"},
                                               {"--rules", (folder / "missing.rules").string()}}) {
        Outcome outcome = Run(NUBO_LEX, arguments, "a");
        EXPECT_EQ(outcome.status, 2) << arguments[0];
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err, "");
    }
}

// C's white space: the six characters, and a backslash that ends a line (either way of ending
// one), which joins the next line to it.
TEST_F(ToolsTest, LexBuiltInRulesReadCWhiteSpaceAndLineContinuations) {
    // White space around a continuation is one token with it: the space, the backslash, the line
    // feed and the indentation in the first case. In the last case the space is a complete match
    // by itself, so it is kept as a token, and the backslash after it becomes a second one that is
    // cut off.
    struct {
        std::string source;
        std::string tokens;
    } cases[] = {
        {"#define X 1 \\\n  + 2",
         "preprocessor=#define|whitespace= |identifier=X|whitespace= |number=1|"
         "whitespace= \\\\\\n  |operator=+|whitespace= |number=2"},
        {"a\\\r\nb", "identifier=a|whitespace=\\\\\\r\\n|identifier=b"},
        {"a \\\n\\\n b", "identifier=a|whitespace= \\\\\\n\\\\\\n |identifier=b"},
        {"a\f\vb", "identifier=a|whitespace=\\x0C\\x0B|identifier=b"},
        // A backslash before anything else is a continuation broken off.
        {"a\\b", "identifier=a|whitespace!=\\\\|identifier=b"},
        {"a \\", "identifier=a|whitespace= |whitespace!=\\\\"},  // cut off before its line feed
    };
    for (const auto& each : cases) {
        Outcome outcome = Run(NUBO_LEX, {}, each.source);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(RulesAndTexts(outcome.out), each.tokens) << each.source;
    }
}

// A lazy loop asks for the shortest match, which a lexer never takes: the rule is refused with
// its file, line and name, wherever the loop sits, and nothing is tokenized.
TEST_F(ToolsTest, LexRefusesRulesWithLazyLoops) {
    for (std::string pattern : {"\\l+?", "a*?", "b??", "x{2,}?", "(<#w>\\w+?)(<&w>)", "(?a+?)b"}) {
        std::string rules = Write("lazy.rules", "# words\nspace\t\\s+\nword\t" + pattern + "\n");
        Outcome outcome = Run(NUBO_LEX, {"--rules", rules}, "ab cd");
        EXPECT_EQ(outcome.status, 2) << pattern;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "nubo-lex: " + rules +
                                   ":3: rule word: a lexer pattern cannot use lazy loops (a token "
                                   "is the longest match) in the pattern: " +
                                   pattern + "\n");
    }
    // The same named group and reference without the lazy loop are accepted, which shows that the
    // refusal above is due to the loop and not to the reference.
    std::string greedy = Write("greedy.rules", "word\t(<#w>\\w+)(<&w>)\n");
    EXPECT_EQ(Run(NUBO_LEX, {"--rules", greedy}, "ab").status, 0);
}

// A rule the library refuses to compile at all ends the run with its message, never an abort.
TEST_F(ToolsTest, LexReportsRulesTheLibraryCannotCompile) {
    // The first pattern is short but stands for 1000 times 1000, a million, characters. The second
    // is 5000 groups deep, where recursion without a limit could use up the stack.
    struct {
        std::string pattern;
        std::string message;
    } cases[] = {
        {"(\\.{1000}){1000}", "Regular expression syntax error: Expression too complex."},
        {std::string(5000, '(') + "a" + std::string(5000, ')'),
         "Regular expression syntax error: Expression nested too deeply."},
    };
    for (const auto& each : cases) {
        std::string rules = Write("big.rules", "big\t" + each.pattern + "\n");
        Outcome outcome = Run(NUBO_LEX, {"--rules", rules}, "a");
        EXPECT_EQ(outcome.status, 2) << each.message;
        EXPECT_EQ(outcome.out, "");
        // The search stops at the words before the pattern, so this test does not depend on how
        // such a long pattern is quoted.
        EXPECT_NE(outcome.err.find(":1: rule big: " + each.message + " in the pattern: "),
                  std::string::npos)
            << outcome.err;
    }
}

TEST_F(ToolsTest, LexPrintsItsVersion) {
    Outcome outcome = Run(NUBO_LEX, {"--version"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The version comes from the library's header, so a tool built against another version fails
    // here.
    EXPECT_EQ(outcome.out, std::string("nubo-lex ") + NUBO_VERSION + "\n");
}

// A failed write stops the run there: the file after the one being written is never read (it
// is missing, and nothing says so), and the exit status is 2. Each case is a bash script that
// sets up the output and runs the tool, "$0", with the arguments "$@".
TEST_F(ToolsTest, LexStopsAtTheFirstFailedWrite) {
    std::string many;
    // Makes 200,000 tokens, each a line in the default format. That is far more than a pipe holds,
    // so the write fails while this file is still being printed and before the missing one is
    // reached.
    for (int i = 0; i < 100000; i++)
        many += "ab ";
    std::string big = Write("big.txt", many);
    std::string missing = (folder / "missing.txt").string();
    // exec puts the tool in the shell's place, so its status is the one returned. In the pipe, the
    // ignored SIGPIPE is inherited by the tool, whose write then fails with an error instead of
    // ending the process; PIPESTATUS[0] is the tool's status, where the pipe's own would be that
    // of true.
    struct {
        const char* title;
        std::string script;
        std::string message;
    } cases[] = {
        {"full disk", "exec \"$0\" \"$@\" >/dev/full", "No space left on device"},
        {"closed pipe, SIGPIPE ignored",
         "trap '' PIPE; \"$0\" \"$@\" | true; exit ${PIPESTATUS[0]}", "Broken pipe"},
    };
    for (const auto& each : cases) {
        for (std::vector<std::string> arguments :
             {std::vector<std::string>{big, missing}, {"--format=html", big, missing}}) {
            // Bash takes the first word after the script as $0 and the rest as $@, so the tool's
            // path has to come directly after the script.
            std::vector<std::string> words{"-c", each.script, NUBO_LEX, "--rules", kMiniRules};
            words.insert(words.end(), arguments.begin(), arguments.end());
            Outcome outcome = Run("/bin/bash", words);
            EXPECT_EQ(outcome.status, 2) << each.title;
            EXPECT_EQ(outcome.err, "nubo-lex: write error: " + each.message + "\n") << each.title;
        }
    }
    // An output this short may fit into a buffer, and then the failure shows only when the buffer
    // is flushed at the end. It has to be reported there as well.
    Outcome small = Run("/bin/bash", {"-c", "exec \"$0\" \"$@\" >/dev/full", NUBO_LEX, "--help"});
    EXPECT_EQ(small.status, 2);
    EXPECT_EQ(small.err, "nubo-lex: write error: No space left on device\n");
}

// Out of memory, reading a file that never ends: a message and exit status 2, not an abort.
// AddressSanitizer's allocator reports running out of memory itself, so there the case cannot run.
TEST_F(ToolsTest, LexReportsMemoryExhausted) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends the process on a failed allocation";
#else
    // The limit is in units of 1024 bytes, about 390 MiB of address space. The && keeps the tool
    // from starting without it, as reading /dev/zero would then not end.
    Outcome outcome =
        Run("/bin/bash", {"-c", "ulimit -v 400000 && exec \"$0\" \"$@\"", NUBO_LEX, "/dev/zero"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "nubo-lex: memory exhausted\n");
#endif
}

// Each search resumes one character after the last find, so overlapping finds count separately:
// "aa" occurs twice in "aaa". The tags it is used for cannot overlap themselves.
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// The page colours each line with the colorizer, carrying its state, so that a comment that
// spans lines keeps its class on the next line.
TEST_F(ToolsTest, LexWritesAnHtmlPageThatColoursTheSource) {
    // The input ends with the control character 1, which a page cannot hold; it is shown by its
    // symbol, U+2400 plus the code, hence 2401. The é is written as a character reference, and <
    // and > are escaped.
    Outcome outcome = Run(NUBO_LEX, {"--format", "html"}, "int x; /* a\nb */ \"<\xc3\xa9>\"\n\x01");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string& page = outcome.out;
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
    // The last part is one long literal that pins the whole of the pre element. The comment has
    // two spans, because each line has an element of its own and a span cannot reach over its end;
    // the line feed stays inside the line it ends.
    for (const char* part : {
             ".keyword { ",
             ".comment { ",
             ".preprocessor { ",
             ".nubo-unrecognised { ",
             "<pre><span class=\"nubo-line\"><span class=\"keyword\">int</span>"
             "<span class=\"whitespace\"> </span><span class=\"identifier\">x</span>"
             "<span class=\"operator\">;</span><span class=\"whitespace\"> </span>"
             "<span class=\"comment\">/* a\n</span></span>"
             "<span class=\"nubo-line\"><span class=\"comment\">b */</span>"
             "<span class=\"whitespace\"> </span>"
             "<span class=\"string\">\"&lt;&#x00E9;&gt;\"</span>"
             "<span class=\"whitespace\">\n</span></span>"
             "<span class=\"nubo-line\"><span class=\"nubo-unrecognised\">&#x2401;</span></span>"
             "</pre>",
         }) {
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    }
}

// A form feed is white space in HTML too, so the page keeps it as it is; a vertical tab is not
// allowed in an HTML page and is shown by its symbol.
TEST_F(ToolsTest, LexKeepsFormFeedsInThePage) {
    // The form feed and the vertical tab make one white-space token, in which only the second is
    // replaced: 2400 plus 0B gives 240B. The last line has no line feed and still gets its own
    // element.
    Outcome outcome = Run(NUBO_LEX, {"--format", "html"}, "a\f\vb\n\f");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("<pre><span class=\"nubo-line\"><span class=\"identifier\">a</span>"
                               "<span class=\"whitespace\">\f&#x240B;</span>"
                               "<span class=\"identifier\">b</span>"
                               "<span class=\"whitespace\">\n</span></span>"
                               "<span class=\"nubo-line\"><span class=\"whitespace\">\f</span>"
                               "</span></pre>"),
              std::string::npos)
        << outcome.out;
}

TEST_F(ToolsTest, LexWritesTheCSampleAsAPage) {
    Outcome outcome = Run(NUBO_LEX, {"--format", "html", kExamples + "sample.c"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(Occurrences(outcome.out, "<span class=\"nubo-unrecognised\">"), 1u);  // the legend
    // One element for each line of sample.c, so adding or removing lines there changes this
    // number.
    EXPECT_EQ(Occurrences(outcome.out, "<span class=\"nubo-line\">"), 50u);
}

TEST_F(ToolsTest, LexReadsJsonWithTheExampleRules) {
    // A string followed by a colon is read as a key, with the colon and any space before it in the
    // same token, because that match is longer than the string alone. A minus sign belongs to its
    // number. The text of the last string shows its backslash doubled, as the output escapes it.
    Outcome outcome = Run(NUBO_LEX, {"--rules", kExamples + "json.rules"},
                          "{\"a\" : [1, -2.5e3, \"x\\\"\"], \"b\": null}");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(RulesAndTexts(outcome.out),
              "punctuation={|key=\"a\" :|whitespace= |punctuation=[|number=1|punctuation=,|"
              "whitespace= |number=-2.5e3|punctuation=,|whitespace= |string=\"x\\\\\"\"|"
              "punctuation=]|punctuation=,|whitespace= |key=\"b\":|whitespace= |literal=null|"
              "punctuation=}");
    Outcome sample =
        Run(NUBO_LEX, {"--rules", kExamples + "json.rules", kExamples + "sample.json"});
    EXPECT_EQ(sample.status, 0) << sample.err;
    // Looks for ? as a whole field between two tabs, the rule name of unrecognised text, so a
    // question mark inside a token does not count.
    EXPECT_EQ(sample.out.find("\t?\t"), std::string::npos) << sample.out;
}

#endif  // NUBO_GREP

}  // namespace
