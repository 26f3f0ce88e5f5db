// The hostile-pattern benchmark. Each family is one pattern written for each engine and one way
// to make a text of a given length; the lengths run from 10 to 100,000 characters. nubo runs a
// Regex built for its backtracking matcher (`preferPure` false) with RegexLimits of 10 million
// steps (a search over the bound throws instead of going on), visiting the first match with
// ForEachMatch; PCRE2 (interpreter) with a match limit of 10 million
// and a heap limit of 1 GB, RE2 wherever the pattern has no back-reference and no look-ahead.
// Each engine finds the first match in the whole text, as Regex::Match does.
//
// Time is CPU time per match; the counter `stopped` is 1 where the engine gave up at its limit
// (nubo's step bound, PCRE2's match or heap limit). Peak memory is measured in a child process
// forked for one match: the most heap the match held at once, in kilobytes, beyond what was
// allocated when it began (the text, the compiled pattern), counted block by block.
#include "Hostile.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>
#include <re2/re2.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine.h"
#include "NuboCompile.h"
#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/RegexRich.h"

namespace nubo_bench {
namespace {

using namespace nubo::regex_internal;

struct Family {
    const char* name;
    std::wstring nubo;
    std::string pcre2;  // UTF-32 pattern text, written in ASCII
    std::string re2;    // empty: RE2 cannot express it
    std::function<std::wstring(size_t)> text;
};

std::wstring Cycle(const std::wstring& piece, size_t length) {
    std::wstring text;
    while (text.size() < length)
        text += piece;
    text.resize(length);
    return text;
}

// A run of `a` that a `!` ends just before the character the pattern wants last, so that the
// text holds every character a match needs, too late.
std::function<std::wstring(size_t)> AsThenLate(wchar_t last) {
    return [last](size_t n) { return std::wstring(n - 2, L'a') + L"!" + last; };
}

std::vector<Family> Families() {
    const std::wstring code =
        L"    if (c == '\\n' || x) { return foo(bar, \"baz\") + qux; } // it's ";
    return {
        {"NestedStars", L"^(a*)*b", "^(a*)*b", "^(a*)*b", AsThenLate(L'b')},
        {"NestedPluses", L"^(a+)+b", "^(a+)+b", "^(a+)+b", AsThenLate(L'b')},
        {"AmbiguousCaptures", L"^(?a|aa)*c", "^(a|aa)*c", "^(a|aa)*c", AsThenLate(L'c')},
        {"LoopAroundLookAhead", L"^((=a)a*)*b", "^((?=a)a*)*b", "", AsThenLate(L'b')},
        {"BackReferenceAlternatives", L"((?a)|aa)*(<$1>)b", "((a)|aa)*\\2b", "",
         [](size_t n) { return std::wstring(n - 2, L'a') + L"cb"; }},
        {"LongLineNoSuffix", L"^\\.*XYZZY", "^.*XYZZY", "^.*XYZZY",
         [](size_t n) { return Cycle(L"abcXYZZ", n); }},
        {"QuotedCountedLoop", L"(<q>[\"'])\\.{0,32}(<$q>)", "([\"']).{0,32}\\1", "",
         [code](size_t n) { return Cycle(code, n); }},
        {"CountedLoopCapture", L"(?\\.{0,28})ab", "(.{0,28})ab", "(.{0,28})ab",
         [](size_t n) { return L"xab" + std::wstring(n - 3, L'y'); }},
        {"CaptureThenBackReference", L"(?\\.*)x(<$0>)", "(.*)x\\1", "",
         [](size_t n) { return std::wstring(n, L'a'); }},
        {"CaptureEveryCharacter", L"(?\\.)*$", "(.)*$", "(.)*$",
         [](size_t n) { return std::wstring(n, L'a'); }},
    };
}

const size_t kLengths[] = {10, 100, 1000, 10000, 100000};
const nubo::nuint64_t kNuboSteps = 10000000;
const uint32_t kPcre2MatchLimit = 10000000;
const PCRE2_SIZE kPcre2HeapKiB = 1024 * 1024;

// One engine ready to find the first match in one text; Run says whether it stopped at a limit.
class Runner {
public:
    virtual ~Runner() = default;
    virtual bool Run() = 0;
};

class NuboRunner : public Runner {
public:
    NuboRunner(const std::wstring& pattern, std::wstring text) : text(std::move(text)) {
        nubo::regex::RegexLimits limits;
        limits.maxSteps = kNuboSteps;
        regex = Compiled(Narrow(pattern), [&] {
            return std::unique_ptr<nubo::regex::Regex>(
                new nubo::regex::Regex(pattern, false, limits));
        });
    }
    // The first match, as Regex::Match finds it, visited in place; a search over the step bound
    // throws its message.
    bool Run() override {
        try {
            benchmark::DoNotOptimize(regex->ForEachMatch(
                text, [](const nubo::regex::RegexMatchView&) { return false; }));
        } catch (const char*) {
            return true;
        }
        return false;
    }

private:
    std::wstring text;
    std::unique_ptr<nubo::regex::Regex> regex;
};

class Pcre2Runner : public Runner {
public:
    Pcre2Runner(const std::string& pattern, const std::wstring& wide)
        : text(wide.begin(), wide.end()) {
        std::u32string code(pattern.begin(), pattern.end());
        int error = 0;
        PCRE2_SIZE offset = 0;
        re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(code.c_str()), code.size(), 0, &error,
                           &offset, nullptr);
        if (!re)
            throw std::runtime_error("PCRE2 rejects " + pattern);
        context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context, kPcre2MatchLimit);
        pcre2_set_heap_limit(context, kPcre2HeapKiB);
        data = pcre2_match_data_create_from_pattern(re, nullptr);
    }
    ~Pcre2Runner() override {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        pcre2_code_free(re);
    }
    bool Run() override {
        const int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(text.c_str()), text.size(), 0,
                                   0, data, context);
        return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
               rc == PCRE2_ERROR_NOMEMORY || rc == PCRE2_ERROR_DEPTHLIMIT;
    }

private:
    std::u32string text;
    pcre2_code* re = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_match_data* data = nullptr;
};

class Re2Runner : public Runner {
public:
    Re2Runner(const std::string& pattern, const std::wstring& wide)
        : text(wide.begin(), wide.end()), re(pattern, Quiet()) {
        if (!re.ok())
            throw std::runtime_error("RE2 rejects " + pattern);
    }
    bool Run() override {
        re2::StringPiece pieces[2];
        benchmark::DoNotOptimize(re.Match(text, 0, text.size(), RE2::UNANCHORED, pieces,
                                          re.NumberOfCapturingGroups() > 0 ? 2 : 1));
        return false;
    }

private:
    static RE2::Options Quiet() {
        RE2::Options options;
        options.set_log_errors(false);
        options.set_max_mem(int64_t(1) << 30);
        return options;
    }
    std::string text;  // the texts here are ASCII
    RE2 re;
};

using MakeRunner = std::function<std::unique_ptr<Runner>()>;

// The most heap that one match, run in a child process, holds at once beyond what was allocated
// before it, in kilobytes. Counted block by block rather than read from the resident set: a
// forked child reuses the free heap pages it inherited, whose reuse no resident size shows.
double PeakKiB(const MakeRunner& make) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::unique_ptr<Runner> runner = make();
        long grown;
        {
            HeapCounter counter;
            runner->Run();
            grown = static_cast<long>(counter.Peak() / 1024);
        }
        if (write(pipeEnds[1], &grown, sizeof grown) != static_cast<ssize_t>(sizeof grown))
            _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    long grown = -1;
    if (child < 0 || read(pipeEnds[0], &grown, sizeof grown) != static_cast<ssize_t>(sizeof grown))
        grown = -1;
    close(pipeEnds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return static_cast<double>(grown);
}

void RegisterTime(const std::string& name, const MakeRunner& make, size_t length) {
    benchmark::RegisterBenchmark(("Hostile/" + name).c_str(),
                                 [make, length](benchmark::State& state) {
                                     std::unique_ptr<Runner> runner = make();
                                     bool stopped = false;
                                     for (auto _ : state)
                                         stopped = runner->Run();
                                     state.counters["stopped"] = stopped ? 1 : 0;
                                     state.counters["chars/s"] = benchmark::Counter(
                                         static_cast<double>(length),
                                         benchmark::Counter::kIsIterationInvariantRate);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.05);
}

void RegisterMemory(const std::string& name, const MakeRunner& make) {
    benchmark::RegisterBenchmark(("HostileMemory/" + name).c_str(), [make](
                                                                        benchmark::State& state) {
        double kib = 0;
        for (auto _ : state)
            kib = PeakKiB(make);
        state.counters["peak KiB"] = kib;
    })->Iterations(1);
}

// Calls `visit(name, make, length)` for each engine of each family at each length.
template <class Visit>
void ForEachRunner(Visit&& visit) {
    static const std::vector<Family> families = Families();
    for (const Family& family : families) {
        for (size_t length : kLengths) {
            const std::string suffix = "/" + std::to_string(length);
            const Family* f = &family;
            visit(
                std::string(f->name) + "/nubo" + suffix,
                [f, length] {
                    return std::unique_ptr<Runner>(new NuboRunner(f->nubo, f->text(length)));
                },
                length);
            visit(
                std::string(f->name) + "/pcre2" + suffix,
                [f, length] {
                    return std::unique_ptr<Runner>(new Pcre2Runner(f->pcre2, f->text(length)));
                },
                length);
            if (!f->re2.empty()) {
                visit(
                    std::string(f->name) + "/re2" + suffix,
                    [f, length] {
                        return std::unique_ptr<Runner>(new Re2Runner(f->re2, f->text(length)));
                    },
                    length);
            }
        }
    }
}

}  // namespace

// The memory rows come first, while the process holds little: each forks a copy of it.
void RegisterHostile() {
    ForEachRunner([](const std::string& name, const MakeRunner& make, size_t) {
        RegisterMemory(name, make);
    });
    ForEachRunner([](const std::string& name, const MakeRunner& make, size_t length) {
        RegisterTime(name, make, length);
    });
}

}  // namespace nubo_bench
