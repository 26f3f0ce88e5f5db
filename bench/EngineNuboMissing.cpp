// Stands in for EngineNubo.cpp while the library has no public regex header yet: the harness
// then checks the peers against each other only.
#include "Engine.h"

namespace nubo_bench {

std::unique_ptr<Engine> MakeNuboEngine() {
    return nullptr;
}
std::unique_ptr<Lexer> MakeNuboLexer() {
    return nullptr;
}

}  // namespace nubo_bench
