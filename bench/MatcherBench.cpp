// Throughput (characters per second, as items) of the two matchers scanning a text for every
// match, next to std::wregex, with the number of heap allocations per scan: the table-driven
// matcher allocates nothing, the backtracking matcher only while its stacks grow within one call.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <regex>
#include <string>

#include "tests/Regex/MatcherPipeline.h"

using namespace nubo;
using namespace nubo::regex_internal;

namespace {
std::atomic<long long> allocations{0};
}  // namespace

// Counts every allocation of the process, the library's included. GCC cannot see that this
// operator new allocates with malloc, and would warn wherever the delete below is inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Words of lower-case letters and numbers separated by spaces, the same every run.
const std::wstring& Text() {
    static const std::wstring text = [] {
        std::mt19937 random(7);
        std::wstring t;
        while (t.size() < 1 << 16) {
            const int length = 1 + static_cast<int>(random() % 9);
            const bool number = random() % 5 == 0;
            for (int i = 0; i < length; i++) {
                t += number ? static_cast<wchar_t>(L'0' + random() % 10)
                            : static_cast<wchar_t>(L'a' + random() % 26);
            }
            t += random() % 7 == 0 ? L"ing " : L" ";
        }
        return t;
    }();
    return text;
}

const wchar_t* const kPatterns[] = {L"[a-z]+ing", L"\\d+", L"(?a|e|i|o|u)(?\\l)(<$1>)?"};
const char* const kPeerPatterns[] = {"[a-z]+ing", "[0-9]+", "(a|e|i|o|u)([A-Za-z_])\\2?"};

// Scans the whole text the way a search does: match, then go on after the match (or one
// character on after an empty one).
template <typename Matcher, typename Result>
long long Scan(Matcher& matcher, Result& result) {
    const wchar_t* begin = Text().c_str();
    const wchar_t* read = begin;
    long long found = 0;
    while (*read && matcher.Match(read, begin, result)) {
        found++;
        read = begin + result.start + (result.length > 0 ? result.length : 1);
    }
    return found;
}

template <typename Matcher, typename Result>
void Measure(benchmark::State& state, Matcher& matcher) {
    Result result;
    long long found = 0;
    const long long before = allocations.load();
    for (auto _ : state) {
        found = Scan(matcher, result);
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(found);
    state.counters["allocs_per_scan"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(Text().size()));
}

void PureScan(benchmark::State& state) {
    auto pure = regex_test::CompilePure(kPatterns[state.range(0)]);
    Measure<PureInterpretor, PureResult>(state, *pure);
}

void RichScan(benchmark::State& state) {
    auto rich = regex_test::CompileRich(kPatterns[state.range(0)]);
    Measure<RichInterpretor, RichResult>(state, *rich);
}

void StdRegexScan(benchmark::State& state) {
    const std::string narrow = kPeerPatterns[state.range(0)];
    const std::wregex regex(std::wstring(narrow.begin(), narrow.end()));
    long long found = 0;
    for (auto _ : state) {
        found = std::distance(std::wsregex_iterator(Text().begin(), Text().end(), regex),
                              std::wsregex_iterator());
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(found);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(Text().size()));
}

}  // namespace

BENCHMARK(PureScan)
    ->DenseRange(0, 1)  // the third pattern needs the backtracking matcher
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RichScan)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(StdRegexScan)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
