// nubo-grep's standard output (see GrepOutput.h).
#include "GrepOutput.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ToolText.h"

namespace nubo_tools {

namespace {

// Bytes gathered before they go out in one write.
const std::size_t kBufferBytes = 64 * 1024;

}  // namespace

// Output stays in memory until 64 KiB have gathered, so the last part goes out only through Flush
// or one of the exit functions.
void GrepOutput::Write(const char* bytes, std::size_t size) {
    buffer.append(bytes, size);
    if (buffer.size() >= kBufferBytes)
        Flush();
}

void GrepOutput::Flush() {
    std::size_t done = 0;
    // write may take only part of the bytes, so the loop resumes after those taken.
    while (done < buffer.size()) {
        ssize_t written = write(STDOUT_FILENO, buffer.data() + done, buffer.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A return of 0 sets no errno, so EIO stands in.
            int error = written < 0 ? errno : EIO;
            buffer.clear();
            ReportError(std::string("write error: ") + std::strerror(error));
            std::fflush(stderr);
            std::_Exit(kExitError);
        }
        done += static_cast<std::size_t>(written);
    }
    buffer.clear();
}

// A failed flush ends the process first, with kExitError instead of `status`.
void ExitNow(GrepOutput& output, int status) {
    output.Flush();
    std::fflush(stderr);
    // _Exit runs no destructors or atexit handlers that running threads could trip over.
    std::_Exit(status);
}

void ExitOutOfMemory(GrepOutput& output) {
    output.Flush();
    ReportError("memory exhausted");
    std::fflush(stderr);
    std::_Exit(kExitError);
}

}  // namespace nubo_tools
