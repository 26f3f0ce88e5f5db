// What the harness asks of every engine. An engine compiles a workload's pattern once into a
// Prepared object bound to the workload's text; the benchmark loop then calls Run, which does the
// whole task (every match of the text, or every line) and returns a checksum so that nothing can
// be optimised away. Collect does the same task outside the timing and reports each match in
// wide-character offsets, which is what the correctness check compares across engines.
#ifndef NUBO_BENCH_ENGINE_H
#define NUBO_BENCH_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Corpus.h"
#include "Workloads.h"

namespace nubo_bench {

// One match, one line that passed a test, or one token, in wide-character offsets.
struct Found {
    int32_t start = 0;         // offset of the match, the index of the line, or the token's offset
    int32_t length = 0;        // length of the match or token
    int32_t kind = 0;          // the token's rule number (lexers only)
    int32_t captures[4] = {};  // start and length of the two captures read by SearchCaptures

    bool operator==(const Found& other) const;
};

std::string Describe(const Found& found);

// The texts of one run, shared by every workload.
struct Texts {
    Corpus cSource;
    Corpus prose;
    std::vector<std::wstring> shortLines;
    std::vector<std::string> shortLinesUtf8;
};

class Prepared {
public:
    virtual ~Prepared() = default;
    virtual uint64_t Run() = 0;                // the timed task; returns a checksum
    virtual std::vector<Found> Collect() = 0;  // the same task, reporting every match
};

// A prepared workload whose matches all come from one `Walk(visit)` of the derived class: Run
// folds them into a checksum, Collect keeps them. The derived class befriends this base.
template <class Derived>
class WalkedPrepared : public Prepared {
public:
    uint64_t Run() override {
        uint64_t sum = 0;
        Self().Walk(
            [&](const Found& f) { sum += f.start + f.length + f.captures[0] + f.captures[2]; });
        return sum;
    }

    std::vector<Found> Collect() override {
        std::vector<Found> all;
        Self().Walk([&](const Found& f) { all.push_back(f); });
        return all;
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual std::string Name() const = 0;
    virtual bool Supports(const Workload& workload) const = 0;
    // Compiles the workload's pattern and binds it to its text; throws std::runtime_error when
    // the engine rejects the pattern.
    virtual std::unique_ptr<Prepared> Prepare(const Workload& workload,
                                              const Texts& texts) const = 0;
    // Compiles the pattern and releases it again: the compile-time workload.
    virtual void CompileOnce(const Workload& workload) const = 0;
    // False for a second view of an engine already measured, which sits out compile and memory.
    virtual bool MeasuresBuild() const { return true; }
    // Bytes held by one compiled pattern: heap growth across its construction, plus memory the
    // engine maps outside the heap (PCRE2's JIT code).
    virtual size_t CompiledBytes(const Workload& workload) const = 0;
};

// The lexers compared in the tokenising workload: a C lexer of the same rules in each engine.
class Lexer {
public:
    virtual ~Lexer() = default;
    virtual std::string Name() const = 0;
    virtual std::unique_ptr<Prepared> Prepare(const Corpus& cSource) const = 0;
    virtual void CompileOnce() const = 0;
    virtual bool CompilesInChildProcess() const { return false; }  // a generator, run as a process
    virtual size_t CompiledBytes() const = 0;                      // 0: not comparable
    virtual bool MeasuresBuild() const { return true; }  // false: another row builds the same
};

// Counts the heap allocated minus the heap freed while it exists (HeapCount.cpp), for the memory
// workload: construct one, compile a pattern, read Bytes before the pattern is released; Peak is
// the most that count has been (the hostile patterns' working memory). Only one may exist at a
// time.
class HeapCounter {
public:
    HeapCounter();
    ~HeapCounter();
    HeapCounter(const HeapCounter&) = delete;
    HeapCounter& operator=(const HeapCounter&) = delete;
    size_t Bytes() const;
    size_t Peak() const;
};

void* CountedMalloc(size_t size);  // malloc and free, counted like operator new and delete
void CountedFree(void* block);
void* AllocateOrThrow(size_t size, size_t alignment);  // the body of the replaced operator new

// The character count of the text a workload runs over (all lines together for ShortLines).
size_t TextChars(const Workload& workload, const Texts& texts);
const Corpus& CorpusOf(const Workload& workload, const Texts& texts);

std::vector<std::unique_ptr<Engine>> MakeEngines();  // nubo first, its views, then the peers
std::vector<std::unique_ptr<Lexer>> MakeLexers();    // nubo first, then the peers

// The engines, one factory each (Engine*.cpp).
std::unique_ptr<Engine> MakeNuboEngine();
std::unique_ptr<Engine> MakeNuboMatcherEngine();
std::unique_ptr<Engine> MakeNuboViewEngine();
std::unique_ptr<Engine> MakePcre2Engine(bool jit);
std::unique_ptr<Engine> MakeRe2Engine();
std::unique_ptr<Engine> MakeBoostEngine();
std::unique_ptr<Engine> MakeStdEngine();
std::unique_ptr<Lexer> MakeNuboLexer();           // read through the enumerator
std::unique_ptr<Lexer> MakeNuboReadToEndLexer();  // RegexTokens::ReadToEnd into a fresh list
std::unique_ptr<Lexer> MakeNuboToListLexer();     // RegexTokens::ToList
void RegisterLexerRestarts(bool withPeers);       // rows LexerRestarts: a+b and a over runs of a
std::unique_ptr<Lexer> MakeFlexLexer();
std::unique_ptr<Lexer> MakeRe2cLexer();

}  // namespace nubo_bench

#endif
