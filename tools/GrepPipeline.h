// The order in which nubo-grep searches and prints. A regular file is cut into chunks by
// offset: a pool of threads (one per core, up to ten) reads and searches them side by side,
// each chunk being the lines that start in its range. A stream (standard input, a pipe) is read
// by the main thread and cut at line feeds. Either way the main thread prints each chunk's result
// in file order. At most a few chunks per thread are in flight, so memory stays bounded whatever
// the input: a chunk is about 512 KiB, more only when a single line is longer than that.
//
// Printing is where the state that spans chunks lives: the line numbers, the counts and -m,
// context lines and their "--" separators, binary files, and the messages of each file in order.
#ifndef NUBO_TOOLS_GREPPIPELINE_H
#define NUBO_TOOLS_GREPPIPELINE_H

#include <memory>
#include <string>

#include "GrepOptions.h"
#include "GrepPattern.h"

namespace nubo_tools {

class GrepPipeline {
public:
    GrepPipeline(const GrepOptions& options, const GrepPattern& pattern);
    ~GrepPipeline();

    // Searches one file ("-": standard input), printed as `name`. A directory is an error
    // unless `inTree` says it was found by the recursive walk.
    void SearchFile(const std::string& path, const std::string& name);
    // Reports a file that cannot be searched, in its place in the output.
    void ReportFileError(const std::string& name, const std::string& error);
    // Waits for every chunk and prints the rest; returns the exit status.
    int Finish();

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace nubo_tools

#endif  // NUBO_TOOLS_GREPPIPELINE_H
