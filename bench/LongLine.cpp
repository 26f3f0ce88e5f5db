// nubo-longline: one match of a pattern over one long line, timed for nubo's Regex and for PCRE2,
// interpreted and JIT-compiled, over the same text in the same run. The line is a piece repeated
// to the wanted length; each engine runs the match `rounds` times in turn with the others, and the
// median time of each is printed with its ratio to nubo's.
//
//   nubo-longline [--length=N] [--rounds=R] [--pattern=NUBO --perl=PERL --piece=TEXT]
//
// The default is `^\.*XYZZY` over 50,000,000 characters of "abcXYZZ" (no match): a greedy loop
// over the whole line that gives back every character of it before the search fails. The
// patterns and the piece are ASCII.
#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "nubo/Regex/Regex.h"

namespace {

struct Options {
    size_t length = 50000000;
    int rounds = 5;
    std::string nubo = "^\\.*XYZZY";
    std::string perl = "^.*XYZZY";
    std::string piece = "abcXYZZ";
};

Options TakeOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--length=", 9) == 0) {
            options.length = std::strtoull(arg + 9, nullptr, 10);
        } else if (std::strncmp(arg, "--rounds=", 9) == 0) {
            options.rounds = std::max(1, std::atoi(arg + 9));
        } else if (std::strncmp(arg, "--pattern=", 10) == 0) {
            options.nubo = arg + 10;
        } else if (std::strncmp(arg, "--perl=", 7) == 0) {
            options.perl = arg + 7;
        } else if (std::strncmp(arg, "--piece=", 8) == 0) {
            options.piece = arg + 8;
        } else {
            std::fprintf(stderr, "nubo-longline: unknown option %s\n", arg);
            std::exit(2);
        }
    }
    return options;
}

double Seconds(const std::function<void()>& run) {
    const auto begin = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// PCRE2 over the same characters as 32-bit code units; one match from the beginning.
class Pcre2Match {
public:
    Pcre2Match(const std::string& pattern, bool jit) {
        const std::u32string units(pattern.begin(), pattern.end());
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(units.c_str()), units.size(), 0, &error,
                             &offset, nullptr);
        if (!code || (jit && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0)) {
            std::fprintf(stderr, "nubo-longline: PCRE2 rejects %s\n", pattern.c_str());
            std::exit(2);
        }
        data = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Pcre2Match() {
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
    int Run(const std::u32string& text) const {
        return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data,
                           nullptr);
    }

private:
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = TakeOptions(argc, argv);
    std::wstring line;
    line.reserve(options.length + options.piece.size());
    while (line.size() < options.length)
        line.append(options.piece.begin(), options.piece.end());
    line.resize(options.length);
    const std::u32string units(line.begin(), line.end());

    const nubo::regex::Regex regex(std::wstring(options.nubo.begin(), options.nubo.end()));
    const Pcre2Match interpreted(options.perl, false);
    const Pcre2Match jit(options.perl, true);

    bool nuboFound = false;
    int interpretedCode = 0, jitCode = 0;
    std::vector<double> nuboTimes, interpretedTimes, jitTimes;
    for (int round = 0; round < options.rounds; round++) {
        nuboTimes.push_back(Seconds([&] { nuboFound = bool(regex.Match(line)); }));
        interpretedTimes.push_back(Seconds([&] { interpretedCode = interpreted.Run(units); }));
        jitTimes.push_back(Seconds([&] { jitCode = jit.Run(units); }));
    }
    const double nubo = Median(nuboTimes);
    std::printf("%zu characters, %d rounds, median seconds (ratio to nubo)\n", line.size(),
                options.rounds);
    std::printf("nubo       %.4f  found %d\n", nubo, nuboFound ? 1 : 0);
    std::printf("pcre2      %.4f (%.2f)  code %d\n", Median(interpretedTimes),
                Median(interpretedTimes) / nubo, interpretedCode);
    std::printf("pcre2-jit  %.4f (%.2f)  code %d\n", Median(jitTimes), Median(jitTimes) / nubo,
                jitCode);
    return 0;
}
