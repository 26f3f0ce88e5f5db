// What nubo-grep needs to know of a chunk's raw bytes before it searches them, found in one
// pass of sixteen bytes at a time (SSE2): how many line feeds it holds, whether it holds a NUL
// byte (the file is then binary) and whether it holds any byte of 0x80 or more (if not, every
// byte is an ASCII character and nothing needs to be checked for invalid UTF-8).
#ifndef NUBO_TOOLS_GREPBYTES_H
#define NUBO_TOOLS_GREPBYTES_H

#include <cstddef>
#include <cstdint>

namespace nubo_tools {

struct ByteCensus {
    uint64_t lineFeeds = 0;
    bool hasNul = false;
    bool hasHigh = false;
};

ByteCensus TakeCensus(const char* bytes, std::size_t size);

// The number of line feeds in bytes[from, to).
uint64_t CountLineFeeds(const char* bytes, std::size_t from, std::size_t to);

}  // namespace nubo_tools

#endif  // NUBO_TOOLS_GREPBYTES_H
