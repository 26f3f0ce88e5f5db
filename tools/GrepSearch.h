// Searching one chunk of a file: a run of whole lines. A chunk is searched on its own, by any
// thread, and leaves what the printer needs in order: the selected lines with their output
// formatted but for the prefix (the line numbers are known only to the printer), the invalid
// bytes, and where a line was too costly for the backtracking matcher.
//
// When the pattern has a literal that every match holds (GrepLiteral.h) and the locale's
// encoding is UTF-8, only the lines that hold it are decoded and searched (unless -v needs the
// others); the rest are counted and checked for invalid bytes without decoding. The lines to
// search are decoded a block of about 64 KiB at a time into one wide text (see GrepPattern.h).
// With the block form the table-driven scan runs over the whole block and each match is mapped
// to its line; lines the scan passes over hold no match. Otherwise each line is matched on its
// own, NUL-separated piece by piece, as Regex::Match sees text.
#ifndef NUBO_TOOLS_GREPSEARCH_H
#define NUBO_TOOLS_GREPSEARCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "GrepOptions.h"
#include "GrepPattern.h"

namespace nubo_tools {

// What stays the same for every chunk of a run.
struct GrepSetup {
    const GrepOptions* options;
    const GrepPattern* pattern;
};

// One selected line of a chunk.
struct SelectedLine {
    uint64_t index;            // its line in the chunk, from 0
    std::size_t recordsBegin;  // its output lines in ChunkResult::recordEnds
    std::size_t recordsEnd;
};

// A chunk's result. Its output lines are without their prefix (file name, line number): only
// the printer knows the line numbers, as chunks are read and searched side by side.
struct ChunkResult {
    std::vector<SelectedLine> selected;   // in line order
    std::string out;                      // the selected lines' output lines, one after another
    std::vector<std::size_t> recordEnds;  // where each output line of `out` ends (after its \n)
    std::vector<std::pair<std::size_t, unsigned char>> invalid;  // file offset and byte
    uint64_t costlyLine = 0;   // 1 + the index of the line on which a search went over its
                               // bound; 0 for none
    bool outOfMemory = false;  // a search could not get memory
};

struct ChunkInput {
    const char* bytes;  // whole lines; the last may lack its line feed
    std::size_t size;
    std::size_t fileOffset;  // offset of bytes[0] in the file
    bool hasNul;             // whether the bytes hold a NUL
    bool hasHigh;            // whether the bytes hold a byte of 0x80 or more
    bool format;             // whether to format output (not for counts, lists, binary files)
};

// Searches a chunk. Never throws: running out of memory is reported in the result.
void SearchChunk(const GrepSetup& setup, const ChunkInput& input, ChunkResult& result);

// The prefix of an output line: file name and line number as the options ask, with the
// separator (':' for selected lines, '-' for context lines), coloured when asked.
void AppendPrefix(const GrepOptions& options, const std::string& name, uint64_t number,
                  char separator, std::string& out);

// GNU grep's default colours, as SGR sequences around a piece of output.
void AppendColored(const char* sgr, const char* text, std::size_t length, std::string& out);
extern const char* const kMatchColor;
extern const char* const kFileColor;
extern const char* const kLineColor;
extern const char* const kSeparatorColor;

}  // namespace nubo_tools

#endif  // NUBO_TOOLS_GREPSEARCH_H
