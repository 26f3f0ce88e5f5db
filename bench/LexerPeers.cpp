// The peer lexers of the tokenising workload: the flex -Cf scanner over the UTF-8 copy of the text
// (token offsets converted to characters for the check), and the re2c scanner over the wide text.
// Their compile time is the generator's run as a whole process, as a build would pay it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "Engine.h"
#include "LexerFlex.h"
#include "LexerRe2c.h"

extern char** environ;

namespace nubo_bench {
namespace {

// The file a generator writes the scanner it makes into: one of this process's own in the
// temporary folder, removed afterwards. Never /dev/null: a generator that writes elsewhere first
// and then renames its output into place would replace the device (a root user may).
class GeneratedFile {
public:
    explicit GeneratedFile(const std::string& name)
        : path((std::filesystem::temp_directory_path() /
                ("nubo-bench-" + std::to_string(getpid()) + "-" + name))
                   .string()) {}
    ~GeneratedFile() { std::remove(path.c_str()); }
    GeneratedFile(const GeneratedFile&) = delete;
    GeneratedFile& operator=(const GeneratedFile&) = delete;

    const std::string path;
};

// Runs a program to completion.
void RunProcess(std::vector<std::string> arguments) {
    // The pointers refer to the strings of the by-value parameter, which stay in place until the
    // function returns, after the child has ended.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn does not search PATH, so the first argument must be a path. No file actions are
    // given, so the child inherits the parent's streams; the callers discard the generated code
    // with -o /dev/null.
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    int status = 0;
    // Blocks until the child ends. Death by a signal counts as failure just like a non-zero exit
    // status, so a broken generator run cannot pass as a compile time.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(arguments[0] + " failed");
    }
}

// Owns a copy of the UTF-8 text because the scanner takes a mutable buffer ending in two NUL
// bytes. The corpus is still needed by Collect to convert offsets, so it must outlive this object.
class FlexPrepared : public Prepared {
public:
    explicit FlexPrepared(const Corpus& corpus)
        : corpus(corpus), buffer(corpus.utf8.begin(), corpus.utf8.end()) {
        buffer.push_back('\0');
        buffer.push_back('\0');
    }

    uint64_t Run() override { return FlexRun(buffer); }

    std::vector<Found> Collect() override {
        std::vector<FlexToken> tokens;
        FlexCollect(buffer, tokens);
        std::vector<Found> all;
        all.reserve(tokens.size());
        for (const FlexToken& token : tokens) {
            Found f;
            f.start = corpus.CharOffset(token.start);
            // Both ends are converted and subtracted, since a byte length is not a character
            // length: after 10 ASCII characters, a token of 3 bytes holding one two-byte character
            // and one ASCII letter gets start 10 and length 12 - 10 = 2.
            f.length = corpus.CharOffset(token.start + token.length) - f.start;
            f.kind = token.rule;
            all.push_back(f);
        }
        return all;
    }

private:
    const Corpus& corpus;
    std::vector<char> buffer;
};

class FlexLexer : public Lexer {
public:
    std::string Name() const override { return "flex-Cf"; }
    std::unique_ptr<Prepared> Prepare(const Corpus& cSource) const override {
        return std::make_unique<FlexPrepared>(cSource);
    }
    void CompileOnce() const override {
        GeneratedFile scanner("flex.cpp");
        RunProcess({NUBO_BENCH_FLEX, "-Cf", "-o", scanner.path, NUBO_BENCH_FLEX_SOURCE});
    }
    bool CompilesInChildProcess() const override { return true; }
    size_t CompiledBytes() const override { return FlexTableBytes(); }
};

class Re2cPrepared : public Prepared {
public:
    explicit Re2cPrepared(const Corpus& corpus) : corpus(corpus) {}

    uint64_t Run() override {
        uint64_t sum = 0;
        const wchar_t* cursor = corpus.wide.c_str();
        // Each call moves the cursor past one token, and a negative rule ends the loop. Adding 1
        // lets rule 0 count as well: rules 0 and 2 give 1 + 3 = 4.
        for (int rule; (rule = Re2cNextToken(cursor)) >= 0;)
            sum += rule + 1;
        return sum;
    }

    std::vector<Found> Collect() override {
        std::vector<Found> all;
        const wchar_t* text = corpus.wide.c_str();
        const wchar_t* cursor = text;
        // Each token starts where the previous one ended: after a first token of 3 characters the
        // next start is 3. The offsets are already in characters, so nothing is converted.
        for (const wchar_t* start = cursor;; start = cursor) {
            int rule = Re2cNextToken(cursor);
            if (rule < 0)
                break;
            Found f;
            f.start = static_cast<int32_t>(start - text);
            f.length = static_cast<int32_t>(cursor - start);
            f.kind = rule;
            all.push_back(f);
        }
        return all;
    }

private:
    const Corpus& corpus;
};

class Re2cLexer : public Lexer {
public:
    std::string Name() const override { return "re2c"; }
    std::unique_ptr<Prepared> Prepare(const Corpus& cSource) const override {
        return std::make_unique<Re2cPrepared>(cSource);
    }
    void CompileOnce() const override {
        GeneratedFile scanner("re2c.cpp");
        RunProcess({NUBO_BENCH_RE2C, "-u", "-o", scanner.path, NUBO_BENCH_RE2C_SOURCE});
    }
    bool CompilesInChildProcess() const override { return true; }
    size_t CompiledBytes() const override { return 0; }  // code, not tables: not comparable
};

}  // namespace

std::unique_ptr<Lexer> MakeFlexLexer() {
    return std::make_unique<FlexLexer>();
}
std::unique_ptr<Lexer> MakeRe2cLexer() {
    return std::make_unique<Re2cLexer>();
}

}  // namespace nubo_bench
