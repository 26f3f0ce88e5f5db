// What compiling a pattern into automata costs: the epsilon-NFA, epsilon removal and the subset
// construction, on patterns whose automata are large in different ways. Counters report the
// states of the result; the cost should grow with them, not with their square.
#include <benchmark/benchmark.h>

#include <string>

#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"

using namespace nubo;
using namespace nubo::regex_internal;

namespace {

Expression::Ref Prepare(const std::wstring& pattern) {
    Expression::Ref tree = ParseRegexExpression(pattern)->Merge();
    CharRange::List subsets;
    tree->NormalizeCharSet(subsets);
    return tree;
}

void Compile(benchmark::State& state, const std::wstring& pattern, EpsilonChecker checker) {
    Expression::Ref tree = Prepare(pattern);
    nint dfaStates = 0;
    for (auto _ : state) {
        collections::Dictionary<State*, State*> nfaStateMap;
        collections::Group<State*, State*> dfaStateMap;
        Automaton::Ref dfa = NfaToDfa(
            EpsilonNfaToNfa(tree->GenerateEpsilonNfa(), checker, nfaStateMap), dfaStateMap);
        dfaStates = dfa->states.size();
    }
    state.counters["dfaStates"] = dfaStates;
    state.counters["statesPerSecond"] =
        benchmark::Counter(dfaStates, benchmark::Counter::kIsIterationInvariantRate);
}

// (a|b)*a(a|b){n}: a DFA of 2^(n+1) + 1 states from a tiny NFA.
void BM_CompileExponentialDfa(benchmark::State& state) {
    std::wstring pattern = L"(a|b)*a(a|b){" + std::to_wstring(state.range(0)) + L"}";
    Compile(state, pattern, PureEpsilonChecker);
}
BENCHMARK(BM_CompileExponentialDfa)->Arg(8)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);

// A literal of n characters: long chains in every automaton.
void BM_CompileLongLiteral(benchmark::State& state) {
    std::wstring pattern;
    for (int i = 0; i < state.range(0); i++)
        pattern += static_cast<wchar_t>(L'a' + i % 26);
    Compile(state, pattern, PureEpsilonChecker);
}
BENCHMARK(BM_CompileLongLiteral)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// n alternatives of four letters: an epsilon chain as deep as the alternation is wide.
void BM_CompileWideAlternation(benchmark::State& state) {
    std::wstring pattern;
    for (int i = 0; i < state.range(0); i++) {
        if (i > 0)
            pattern += L'|';
        for (int n = i, k = 0; k < 4; k++, n /= 26)
            pattern += static_cast<wchar_t>(L'a' + n % 26);
    }
    Compile(state, pattern, RichEpsilonChecker);
}
BENCHMARK(BM_CompileWideAlternation)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
