// The C lexer of the tokenising workload, as nubo token patterns: 68 rules, tried by longest
// match with the earlier rule winning a tie. CLexer.l (flex) and CLexer.re (re2c) spell the same
// rules in the same order and report the same rule numbers; the correctness check compares the
// three token streams on the C corpus. The last rule takes any single character, so every
// character of the text belongs to a recognised token in all three lexers.
#ifndef NUBO_BENCH_CLEXERRULES_H
#define NUBO_BENCH_CLEXERRULES_H

#include <string>
#include <vector>

namespace nubo_bench {

const std::vector<std::wstring>& CLexerRules();

}  // namespace nubo_bench

#endif
