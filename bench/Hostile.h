// The hostile-pattern benchmark of nubo-bench: patterns that make backtracking engines
// exponential, quadratic or memory-hungry, at text lengths from 10 to 100,000 characters.
#ifndef NUBO_BENCH_HOSTILE_H
#define NUBO_BENCH_HOSTILE_H

namespace nubo_bench {

// Registers Hostile/<family>/<engine>/<length> (time, and whether the engine stopped at its
// limits) and HostileMemory/<family>/<engine>/<length> (peak memory of one match, in a child
// process) for nubo's backtracking matcher, PCRE2 and, where it can express the pattern, RE2.
void RegisterHostile();

}  // namespace nubo_bench

#endif
