// nubo-grep's standard output: buffered writes that stop the tool at the first one that fails
// (a full disk, a closed pipe with SIGPIPE ignored), with grep's message and exit status 2.
#ifndef NUBO_TOOLS_GREPOUTPUT_H
#define NUBO_TOOLS_GREPOUTPUT_H

#include <cstddef>
#include <string>

namespace nubo_tools {

class GrepOutput {
public:
    void Write(const char* bytes, std::size_t size);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    // Writes out what is buffered; on failure reports it and ends the process.
    void Flush();

private:
    std::string buffer;
};

// Ends the process at once with `status`, after writing out `output` (threads still searching
// are not waited for: nothing they do is needed any more).
[[noreturn]] void ExitNow(GrepOutput& output, int status);
// Reports "memory exhausted" and ends the process with status 2, as grep does.
[[noreturn]] void ExitOutOfMemory(GrepOutput& output);

}  // namespace nubo_tools

#endif  // NUBO_TOOLS_GREPOUTPUT_H
