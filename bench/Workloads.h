// The regular-expression workloads: one pattern each, written in every engine's dialect, with the
// text it runs over and what the engines are asked to do. nubo's table-driven matcher finds the
// leftmost-longest match; its backtracking matcher, like PCRE2, Boost and std::regex, the
// leftmost match along the first path in priority order. Every pattern here is chosen so that both
// semantics give the same matches (alternatives that are prefixes of each other are listed longest
// first for the leftmost-first engines), and the correctness check proves it on the corpus.
#ifndef NUBO_BENCH_WORKLOADS_H
#define NUBO_BENCH_WORKLOADS_H

#include <string>
#include <vector>

namespace nubo_bench {

enum class Task {
    Search,          // every non-overlapping match, left to right
    SearchCaptures,  // the same, reading two named captures of every match
    TestHead,        // for each short line: does a match begin at its first character?
};

enum class Text { CSource, Prose, ShortLines };

struct Workload {
    int number;         // its number in the report (9, 11 and 12 are the lexer, compile
                        // time and memory, which Main.cpp adds)
    std::string name;   // benchmark name, says what it measures
    std::string title;  // one line for the report
    Task task;
    Text text;
    bool expectNoMatch;        // the pattern must not match anywhere (pure scanning speed)
    std::wstring nubo;         // nubo's pattern language
    std::string perl;          // PCRE2 and Boost.Regex (Perl syntax)
    std::string re2;           // RE2 syntax; empty when RE2 cannot express the pattern
    std::string ecma;          // std::wregex, ECMAScript grammar
    std::wstring captures[2];  // the names of the two captures read by SearchCaptures
};

// The workloads in report order (the regular-expression ones; the lexer is separate).
const std::vector<Workload>& Workloads();

}  // namespace nubo_bench

#endif
