// nubo-bench: every workload on nubo and on the peer engines, side by side in one process over
// the same text. Before anything is timed, each workload runs once on every engine outside the
// timing and the matches (count, positions, captures, token rules) are compared with nubo's; a
// difference stops the program with a message naming the workload, the engine and the first
// differing match, because a fast wrong answer is not a result.
//
//   nubo-bench [--corpus_bytes=N] [--check_only] [--keep_going] [--workloads=A,B]
//              [--engines=X,Y] [--benchmark_...]
//
// --corpus_bytes caps the C corpus (default 8 MiB; the prose is sized to match), --check_only
// runs the checks and exits, --keep_going leaves out an engine that disagrees (and says so)
// instead of stopping. --workloads and --engines narrow a run to the named workloads (CLexer
// included) and peers, checks included, for quick measurements while tuning; nubo always runs,
// as the reference of every check. The remaining flags go to Google Benchmark.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CLexerRules.h"
#include "Corpus.h"
#include "Engine.h"
#include "Hostile.h"
#include "Workloads.h"

namespace nubo_bench {
namespace {

struct Options {
    size_t corpusBytes = 8u << 20;
    bool checkOnly = false;
    bool keepGoing = false;
    std::set<std::string> workloads;  // empty: all
    std::set<std::string> engines;    // empty: all

    bool RunsWorkload(const std::string& name) const {
        return workloads.empty() || workloads.count(name) != 0;
    }
    bool RunsEngine(const std::string& name) const {
        return name == "nubo" || engines.empty() || engines.count(name) != 0;
    }
};

std::set<std::string> SplitNames(const char* list) {
    std::set<std::string> names;
    std::string name;
    for (const char* c = list;; c++) {
        if (*c == ',' || *c == 0) {
            if (!name.empty())
                names.insert(name);
            name.clear();
            if (*c == 0)
                return names;
        } else {
            name += *c;
        }
    }
}

// Takes the harness's own flags out of argv, leaving the rest to Google Benchmark.
Options TakeOptions(int& argc, char** argv) {
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--corpus_bytes=", 15) == 0) {
            options.corpusBytes = std::strtoull(arg + 15, nullptr, 10);
        } else if (std::strcmp(arg, "--check_only") == 0) {
            options.checkOnly = true;
        } else if (std::strcmp(arg, "--keep_going") == 0) {
            options.keepGoing = true;
        } else if (std::strncmp(arg, "--workloads=", 12) == 0) {
            options.workloads = SplitNames(arg + 12);
        } else if (std::strncmp(arg, "--engines=", 10) == 0) {
            options.engines = SplitNames(arg + 10);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return options;
}

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "nubo-bench: %s\n", message.c_str());
    std::exit(1);
}

// A short, printable piece of the text around a character offset, for mismatch messages.
std::string Excerpt(const std::wstring& text, int32_t offset) {
    std::string piece;
    size_t from = offset > 20 ? offset - 20 : 0;
    for (size_t i = from; i < text.size() && i < from + 60; i++) {
        wchar_t c = text[i];
        piece += c == L'\n'          ? std::string("\\n")
                 : c < 32 || c > 126 ? std::string("?")
                                     : std::string(1, char(c));
    }
    return "\"" + piece + "\"";
}

// Describes the first difference between two match lists, or returns "" when they are equal.
std::string FirstDifference(const std::string& referenceName, const std::vector<Found>& expected,
                            const std::vector<Found>& actual, const std::wstring* text) {
    size_t common = std::min(expected.size(), actual.size());
    size_t i = 0;
    while (i < common && expected[i] == actual[i])
        i++;
    if (i == common && expected.size() == actual.size())
        return "";
    std::string message = std::to_string(actual.size()) + " matches where " + referenceName +
                          " finds " + std::to_string(expected.size()) +
                          "; first difference at match " + std::to_string(i) + ": ";
    message += referenceName + (i < expected.size() ? " " + Describe(expected[i]) : " has none");
    message += i < actual.size() ? ", this engine " + Describe(actual[i]) : ", this engine none";
    if (text) {
        int32_t at = i < expected.size() ? expected[i].start : actual[i].start;
        message += " near " + Excerpt(*text, at);
    }
    return message;
}

// The outcome of one engine's check on one workload.
struct Checked {
    std::string engine;
    std::shared_ptr<Prepared> prepared;
    std::string problem;  // empty when the engine agrees with nubo
};

// Prepares and collects every engine, compares each with the first one (nubo), and returns the
// engines with their verdicts. Stops on any disagreement unless keepGoing is set.
template <class PrepareOne>
std::vector<Checked> Check(const std::string& workload, const std::vector<std::string>& engines,
                           PrepareOne&& prepareOne, const std::wstring* text, bool expectNoMatch,
                           bool keepGoing, size_t& matchCount) {
    std::vector<Checked> checked;
    std::vector<Found> reference;
    for (size_t e = 0; e < engines.size(); e++) {
        Checked c{engines[e], nullptr, ""};
        std::vector<Found> found;
        try {
            c.prepared = prepareOne(e);
            if (c.prepared)
                found = c.prepared->Collect();
        } catch (const std::exception& error) {
            c.problem = error.what();
        }
        if (!c.prepared && c.problem.empty())
            continue;  // the engine sits this workload out
        if (e == 0) {
            if (!c.problem.empty())
                Fail(workload + ": " + c.engine + " fails: " + c.problem);
            reference = found;
            matchCount = found.size();
            if (expectNoMatch && !found.empty()) {
                Fail(workload + ": the pattern must never match, but " + c.engine + " finds " +
                     std::to_string(found.size()) + " matches, the first " + Describe(found[0]));
            }
            if (!expectNoMatch && found.empty())
                Fail(workload + ": " + c.engine + " finds nothing");
        } else if (c.problem.empty()) {
            c.problem = FirstDifference(engines[0], reference, found, text);
        }
        if (!c.problem.empty()) {
            std::string message = workload + ": " + c.engine + " disagrees: " + c.problem;
            if (!keepGoing)
                Fail(message);
            std::fprintf(stderr, "nubo-bench: %s (left out)\n", message.c_str());
            benchmark::AddCustomContext("mismatch " + workload + "/" + c.engine, c.problem);
            c.prepared.reset();
        }
        checked.push_back(std::move(c));
    }
    size_t agreeing = 0;
    for (const Checked& c : checked)
        agreeing += c.problem.empty() ? 1 : 0;
    std::fprintf(stderr, "nubo-bench: %s: %zu found, the same on %zu of %zu engines\n",
                 workload.c_str(), matchCount, agreeing, checked.size());
    return checked;
}

void AddRate(benchmark::State& state, const char* name, double perIteration) {
    state.counters[name] =
        benchmark::Counter(perIteration, benchmark::Counter::kIsIterationInvariantRate);
}

void RegisterThroughput(const std::string& name, std::shared_ptr<Prepared> prepared, size_t chars,
                        const char* itemName, size_t items) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(prepared->Run());
        AddRate(state, "chars/s", static_cast<double>(chars));
        if (itemName)
            AddRate(state, itemName, static_cast<double>(items));
    })->Unit(benchmark::kMillisecond);
}

template <class Measure>
void RegisterMemory(const std::string& name, Measure measure) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        size_t bytes = 0;
        for (auto _ : state)
            bytes = measure();
        state.counters["bytes"] = static_cast<double>(bytes);
    })->Iterations(1);
}

// In-process work is timed in CPU time, which other load on the machine disturbs least; a
// generator run in a child process in wall-clock time, as the parent's CPU time misses it.
template <class CompileOnce>
void RegisterCompile(const std::string& name, CompileOnce compile, bool inChildProcess) {
    benchmark::internal::Benchmark* registered =
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
            for (auto _ : state)
                compile();
        })->Unit(benchmark::kMicrosecond);
    if (inChildProcess)
        registered->UseRealTime();
}

Texts BuildTexts(const Options& options) {
    Texts texts;
    texts.cSource = BuildCSourceCorpus(options.corpusBytes);
    texts.prose = BuildProseCorpus(texts.cSource.wide.size());
    texts.shortLines = BuildShortLines(texts.cSource, 100000, 32);
    for (const std::wstring& line : texts.shortLines)
        texts.shortLinesUtf8.push_back(EncodeUtf8(line));
    std::fprintf(stderr, "nubo-bench: %s: %zu characters from %zu files; %s: %zu characters\n",
                 texts.cSource.name.c_str(), texts.cSource.wide.size(),
                 texts.cSource.sources.size(), texts.prose.name.c_str(), texts.prose.wide.size());
    benchmark::AddCustomContext("corpus C headers",
                                std::to_string(texts.cSource.wide.size()) + " characters, " +
                                    std::to_string(texts.cSource.sources.size()) + " files");
    benchmark::AddCustomContext("corpus English prose",
                                std::to_string(texts.prose.wide.size()) + " characters");
    return texts;
}

int Main(int argc, char** argv) {
    Options options = TakeOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    static Texts texts;
    try {
        texts = BuildTexts(options);
    } catch (const std::exception& error) {
        Fail(error.what());
    }
    static std::vector<std::unique_ptr<Engine>> engines = MakeEngines();
    static std::vector<std::unique_ptr<Lexer>> lexers = MakeLexers();

    std::vector<std::string> engineNames;
    for (const auto& engine : engines)
        engineNames.push_back(engine->Name());
    std::vector<std::string> lexerNames;
    for (const auto& lexer : lexers)
        lexerNames.push_back(lexer->Name());

    for (const Workload& workload : Workloads()) {
        if (!options.RunsWorkload(workload.name))
            continue;
        const char* textName = workload.text == Text::ShortLines
                                   ? "short lines of the C headers"
                                   : CorpusOf(workload, texts).name.c_str();
        benchmark::AddCustomContext(
            "workload " + workload.name,
            std::to_string(workload.number) + "|" + workload.title + "|" + textName);
        size_t matches = 0;
        const std::wstring* text =
            workload.text == Text::ShortLines ? nullptr : &CorpusOf(workload, texts).wide;
        std::vector<Checked> checked = Check(
            workload.name, engineNames,
            [&](size_t e) -> std::shared_ptr<Prepared> {
                if (!engines[e]->Supports(workload) || !options.RunsEngine(engineNames[e]))
                    return nullptr;
                return engines[e]->Prepare(workload, texts);
            },
            text, workload.expectNoMatch, options.keepGoing, matches);
        bool lines = workload.task == Task::TestHead;
        for (const Checked& c : checked) {
            if (!c.prepared)
                continue;
            RegisterThroughput(workload.name + "/" + c.engine, c.prepared,
                               TextChars(workload, texts), lines ? "lines/s" : nullptr,
                               texts.shortLines.size());
        }
    }

    benchmark::AddCustomContext("workload CLexer", "9|the C lexer (" +
                                                       std::to_string(CLexerRules().size()) +
                                                       " rules), tokens per second|C headers");
    if (options.RunsWorkload("CLexer")) {
        size_t tokens = 0;
        std::vector<Checked> checkedLexers = Check(
            "CLexer", lexerNames,
            [&](size_t l) -> std::shared_ptr<Prepared> {
                if (!options.RunsEngine(lexerNames[l]))
                    return nullptr;
                return lexers[l]->Prepare(texts.cSource);
            },
            &texts.cSource.wide, false, options.keepGoing, tokens);
        for (const Checked& c : checkedLexers) {
            if (!c.prepared)
                continue;
            RegisterThroughput("CLexer/" + c.engine, c.prepared, texts.cSource.wide.size(),
                               "tokens/s", tokens);
        }
    }
    if (options.checkOnly)
        return 0;
    if (options.RunsWorkload("LexerRestarts"))
        RegisterLexerRestarts(options.RunsEngine("re2c"));

    for (const Workload& workload : Workloads()) {
        if (workload.task == Task::TestHead || !options.RunsWorkload(workload.name))
            continue;  // TestHead: the same pattern as Identifiers
        for (const auto& engine : engines) {
            if (!engine->Supports(workload) || !engine->MeasuresBuild() ||
                !options.RunsEngine(engine->Name()))
                continue;
            const Engine* e = engine.get();
            RegisterCompile(
                "Compile/" + workload.name + "/" + e->Name(),
                [e, &workload] { e->CompileOnce(workload); }, false);
        }
    }
    for (const auto& lexer : lexers) {
        const Lexer* l = lexer.get();
        if (!options.RunsWorkload("CLexer") || !options.RunsEngine(l->Name()) ||
            !l->MeasuresBuild())
            continue;
        RegisterCompile(
            "Compile/CLexer/" + l->Name(), [l] { l->CompileOnce(); }, l->CompilesInChildProcess());
    }
    for (const Workload& workload : Workloads()) {
        if (workload.task == Task::TestHead || !options.RunsWorkload(workload.name))
            continue;
        for (const auto& engine : engines) {
            if (!engine->Supports(workload) || !engine->MeasuresBuild() ||
                !options.RunsEngine(engine->Name()))
                continue;
            const Engine* e = engine.get();
            RegisterMemory("Memory/" + workload.name + "/" + e->Name(),
                           [e, &workload] { return e->CompiledBytes(workload); });
        }
    }
    for (const auto& lexer : lexers) {
        const Lexer* l = lexer.get();
        if (!options.RunsWorkload("CLexer") || !options.RunsEngine(l->Name()) ||
            l->CompiledBytes() == 0)
            continue;
        RegisterMemory("Memory/CLexer/" + l->Name(), [l] { return l->CompiledBytes(); });
    }

    if (options.workloads.count("Hostile") != 0)  // only when asked for by name
        RegisterHostile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace
}  // namespace nubo_bench

int main(int argc, char** argv) {
    return nubo_bench::Main(argc, argv);
}
