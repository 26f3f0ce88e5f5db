// Compiling with nubo for the benchmarks: nubo reports pattern errors by throwing message texts,
// narrow or wide; the harness wants std::runtime_error naming what was compiled.
#ifndef NUBO_BENCH_NUBOCOMPILE_H
#define NUBO_BENCH_NUBOCOMPILE_H

#include <stdexcept>
#include <string>

namespace nubo_bench {

inline std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Runs a compile step and turns nubo's thrown message texts into std::runtime_error.
template <class Build>
inline auto Compiled(const std::string& what, Build&& build) -> decltype(build()) {
    try {
        return build();
    } catch (const char* message) {
        throw std::runtime_error("nubo rejects " + what + ": " + message);
    } catch (const wchar_t* message) {
        throw std::runtime_error("nubo rejects " + what + ": " + Narrow(message));
    }
}

}  // namespace nubo_bench

#endif
