// The drivers of the flex scanner generated from CLexer.l (defined in its last section, so that
// they call the scanner directly). The buffer holds the UTF-8 text followed by two NUL bytes.
#ifndef NUBO_BENCH_LEXERFLEX_H
#define NUBO_BENCH_LEXERFLEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nubo_bench {

struct FlexToken {
    size_t start;   // byte offset in the UTF-8 text
    size_t length;  // length in bytes
    int rule;       // rule number, as in CLexerRules.cpp
};

uint64_t FlexRun(std::vector<char>& buffer);  // tokenises the buffer; returns a checksum
void FlexCollect(std::vector<char>& buffer, std::vector<FlexToken>& tokens);
size_t FlexTableBytes();  // the scanner's static transition and accept tables

}  // namespace nubo_bench

#endif
