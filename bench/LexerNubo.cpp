// nubo itself on the tokenising workload: regex::RegexLexer with the rules of CLexerRules.cpp,
// read three ways: through the enumerator (the `nubo` row), and into a fresh list with ReadToEnd
// and with ToList (the rows that show what collecting the tokens costs on top of reading them).
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "CLexerRules.h"
#include "Engine.h"
#include "LexerRe2c.h"
#include "NuboCompile.h"
#include "nubo/Regex/Regex.h"

namespace nubo_bench {
namespace {

using nubo::regex::RegexLexer;

std::unique_ptr<RegexLexer> CompileLexer() {
    nubo::collections::List<std::wstring> rules;
    for (const std::wstring& rule : CLexerRules())
        rules.add(rule);
    return Compiled("the C lexer", [&] { return std::make_unique<RegexLexer>(rules); });
}

enum class Reading { Enumerator, ReadToEnd, ToList };

// The token stream is taken with Parse inside the timed loop (it copies the text, as every user
// of the lexer pays), then read to the end.
class NuboLexerPrepared : public Prepared {
public:
    NuboLexerPrepared(const Corpus& corpus, Reading reading)
        : corpus(corpus), reading(reading), lexer(CompileLexer()) {}

    uint64_t Run() override {
        uint64_t sum = 0;
        Walk([&](const nubo::regex::RegexToken& token) { sum += token.token + 1; });
        return sum;
    }

    std::vector<Found> Collect() override {
        std::vector<Found> all;
        Walk([&](const nubo::regex::RegexToken& token) {
            Found f;
            f.start = token.start;
            f.length = token.length;
            f.kind = token.token;
            all.push_back(f);
        });
        return all;
    }

private:
    template <class Visit>
    void Walk(Visit&& visit) {
        nubo::regex::RegexTokens tokens = lexer->Parse(corpus.wide, 0);
        if (reading == Reading::Enumerator) {
            std::unique_ptr<nubo::IEnumerator<nubo::regex::RegexToken>> reader(
                tokens.CreateEnumerator());
            while (reader->Next())
                visit(reader->Current());
            return;
        }
        if (reading == Reading::ToList) {
            const nubo::collections::List<nubo::regex::RegexToken> list = tokens.ToList();
            for (const nubo::regex::RegexToken& token : list)
                visit(token);
            return;
        }
        nubo::collections::List<nubo::regex::RegexToken> list;
        tokens.ReadToEnd(list, nullptr);
        for (const nubo::regex::RegexToken& token : list)
            visit(token);
    }

    const Corpus& corpus;
    Reading reading;
    std::unique_ptr<RegexLexer> lexer;
};

class NuboLexer : public Lexer {
public:
    NuboLexer(const char* name, Reading reading) : name(name), reading(reading) {}
    std::string Name() const override { return name; }
    std::unique_ptr<Prepared> Prepare(const Corpus& cSource) const override {
        return std::make_unique<NuboLexerPrepared>(cSource, reading);
    }
    void CompileOnce() const override { CompileLexer(); }
    // The compiled lexer is the same for every way of reading; only the `nubo` row measures it.
    bool MeasuresBuild() const override { return reading == Reading::Enumerator; }
    size_t CompiledBytes() const override {
        if (!MeasuresBuild())
            return 0;
        HeapCounter counter;
        std::unique_ptr<RegexLexer> lexer = CompileLexer();
        return counter.Bytes();
    }

private:
    const char* name;
    Reading reading;
};

}  // namespace

// Longest-match tokenising restarts each walk where the last token ended: with the rules a+b
// and a, over a run of n letters a, each walk runs to the end of the run and yields one a. The
// rows show the reading's cost per character as n grows; linear reading keeps it flat. re2c, which
// restarts its walks as flex does, runs beside it up to 40,000 letters (80,000 take seconds).
void RegisterLexerRestarts(bool withPeers) {
    nubo::collections::List<std::wstring> rules;
    rules.add(L"a+b");
    rules.add(L"a");
    static std::shared_ptr<RegexLexer> lexer =
        Compiled("the restart lexer", [&] { return std::make_shared<RegexLexer>(rules); });
    benchmark::RegisterBenchmark(
        "LexerRestarts/nubo",
        [](benchmark::State& state) {
            const std::wstring text(static_cast<size_t>(state.range(0)), L'a');
            nubo::regex::RegexTokens tokens = lexer->Parse(text, 0);
            uint64_t count = 0;
            for (auto _ : state) {
                std::unique_ptr<nubo::IEnumerator<nubo::regex::RegexToken>> reader(
                    tokens.CreateEnumerator());
                while (reader->Next())
                    count++;
            }
            benchmark::DoNotOptimize(count);
            state.counters["chars/s"] = benchmark::Counter(
                static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
        })
        ->Arg(10000)
        ->Arg(20000)
        ->Arg(40000)
        ->Arg(80000)
        ->Unit(benchmark::kMillisecond);
    if (!withPeers)
        return;
    benchmark::RegisterBenchmark(
        "LexerRestarts/re2c",
        [](benchmark::State& state) {
            const std::wstring text(static_cast<size_t>(state.range(0)), L'a');
            uint64_t count = 0;
            for (auto _ : state) {
                const wchar_t* cursor = text.c_str();
                while (Re2cRestartNextToken(cursor) >= 0)
                    count++;
            }
            benchmark::DoNotOptimize(count);
            state.counters["chars/s"] = benchmark::Counter(
                static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
        })
        ->Arg(10000)
        ->Arg(20000)
        ->Arg(40000)
        ->Unit(benchmark::kMillisecond);
}

std::unique_ptr<Lexer> MakeNuboLexer() {
    return std::make_unique<NuboLexer>("nubo", Reading::Enumerator);
}

std::unique_ptr<Lexer> MakeNuboReadToEndLexer() {
    return std::make_unique<NuboLexer>("nubo-ReadToEnd", Reading::ReadToEnd);
}

std::unique_ptr<Lexer> MakeNuboToListLexer() {
    return std::make_unique<NuboLexer>("nubo-ToList", Reading::ToList);
}

}  // namespace nubo_bench
