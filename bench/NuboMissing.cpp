// Stands in for EngineNubo.cpp and LexerNubo.cpp while the library lacks the public class they
// drive (NUBO_BENCH_NO_REGEX, NUBO_BENCH_NO_LEXER): the harness then checks the peers against
// each other only.
#include "Engine.h"

namespace nubo_bench {

#ifdef NUBO_BENCH_NO_REGEX
std::unique_ptr<Engine> MakeNuboEngine() {
    return nullptr;
}
#endif
#ifdef NUBO_BENCH_NO_LEXER
std::unique_ptr<Lexer> MakeNuboLexer() {
    return nullptr;
}
#endif

}  // namespace nubo_bench
