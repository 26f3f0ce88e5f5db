// Reading, searching in parallel and printing in order (see GrepPipeline.h).
#include "GrepPipeline.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "GrepOutput.h"
#include "GrepSearch.h"
#include "ToolText.h"

namespace nubo_tools {

namespace {

// A file's first chunk is small, so that a file with a NUL early is binary from its start, as
// grep's first buffer makes it; the later ones are large, so that threads have work.
const std::size_t kFirstChunkBytes = 96 * 1024;
const std::size_t kChunkBytes = 1024 * 1024;
// Chunks in flight per searching thread.
const std::size_t kChunksPerThread = 2;

// What printing knows about one file.
struct FileState {
    std::string name;
    InvalidByteReporter invalid;
    uint64_t selected = 0;      // selected lines so far (up to -m)
    bool stopped = false;       // nothing more of the file is read or printed
    bool limitReached = false;  // -m lines were selected: only after-context follows
    bool binary = false;        // a chunk with a NUL was read (set by the reader)
    bool failed = false;
    uint64_t lastPrinted = 0;  // number of the last line printed, 0 for none
    uint64_t afterEnd = 0;     // the last line that after-context may print
    std::deque<std::pair<uint64_t, std::string>> tail;  // the -B lines before the next chunk

    explicit FileState(const std::string& name) : name(name), invalid(name) {}
};

struct Job {
    std::shared_ptr<FileState> file;
    std::string bytes;
    ChunkInput input{};
    uint64_t lineCount = 0;
    bool binary = false;  // the file is binary from this chunk on
    bool last = false;    // the file's last chunk
    std::string error;    // the file could not be read: why
    ChunkResult result;
    std::atomic<int> stage{0};  // 0 waiting, 1 taken by a thread, 2 searched
};

}  // namespace

struct GrepPipeline::State {
    const GrepOptions& options;
    GrepSetup setup;
    GrepOutput output;
    std::deque<std::unique_ptr<Job>> inFlight;  // in reading order
    std::size_t maxInFlight;
    std::size_t threadCount;
    bool anySelected = false;
    bool anyError = false;
    bool printedGroup = false;  // a group of context lines was printed (for "--")

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable workReady, jobDone;
    std::deque<Job*> queue;
    bool quit = false;

    State(const GrepOptions& options, const GrepPattern& pattern) : options(options) {
        setup.options = &options;
        setup.pattern = &pattern;
        threadCount = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
        maxInFlight = threadCount * kChunksPerThread + 1;
    }

    ~State() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        workReady.notify_all();
        for (std::thread& thread : threads)
            thread.join();
    }

    void Submit(std::unique_ptr<Job> job);
    void Worker();
    void Run(Job& job);
    void Consume(Job& job);
    void PrintRecords(Job& job);
    void Finish(FileState& file);

    // Context lines.
    bool Context() const { return options.before > 0 || options.after > 0; }
    std::vector<std::size_t> LineStarts(const Job& job) const;
    void PrintContext(Job& job, const std::vector<std::size_t>& starts, uint64_t from, uint64_t to);
    void SaveTail(Job& job, const std::vector<std::size_t>& starts);
    void Separator(FileState& file, uint64_t next);
};

void GrepPipeline::State::Run(Job& job) {
    SearchChunk(setup, job.input, job.result);
}

void GrepPipeline::State::Worker() {
    for (;;) {
        Job* job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            workReady.wait(lock, [&] { return quit || !queue.empty(); });
            if (quit)
                return;
            job = queue.front();
            queue.pop_front();
        }
        int waiting = 0;
        if (!job->stage.compare_exchange_strong(waiting, 1))
            continue;  // the printer searched it itself
        Run(*job);
        {
            std::lock_guard<std::mutex> lock(mutex);
            job->stage = 2;
        }
        jobDone.notify_all();
    }
}

void GrepPipeline::State::Submit(std::unique_ptr<Job> job) {
    Job* raw = job.get();
    inFlight.push_back(std::move(job));
    if (inFlight.size() > 1 && threads.empty() && threadCount > 1) {
        for (std::size_t i = 0; i < threadCount; i++)
            threads.emplace_back([this] { Worker(); });
    }
    if (!threads.empty()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(raw);
        }
        workReady.notify_one();
    }
    while (inFlight.size() >= maxInFlight) {
        std::unique_ptr<Job> front = std::move(inFlight.front());
        inFlight.pop_front();
        Consume(*front);
    }
}

std::vector<std::size_t> GrepPipeline::State::LineStarts(const Job& job) const {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < job.input.size; i++) {
        if (job.input.bytes[i] == '\n')
            starts.push_back(i + 1);
    }
    if (starts.back() < job.input.size)
        starts.push_back(job.input.size + 1);  // the last line lacks its line feed
    return starts;
}

// Prints lines from..to (inclusive) as context, from the chunk or the saved tail.
void GrepPipeline::State::PrintContext(Job& job, const std::vector<std::size_t>& starts,
                                       uint64_t from, uint64_t to) {
    FileState& file = *job.file;
    for (uint64_t n = std::max(from, file.lastPrinted + 1); n <= to; n++) {
        std::string line;
        AppendPrefix(options, file.name, n, '-', line);
        if (n >= job.input.firstLine) {
            std::size_t index = n - job.input.firstLine;
            if (index + 1 >= starts.size())
                break;
            line.append(job.input.bytes + starts[index], starts[index + 1] - 1 - starts[index]);
        } else {
            auto saved = std::find_if(file.tail.begin(), file.tail.end(),
                                      [&](const auto& entry) { return entry.first == n; });
            if (saved == file.tail.end())
                continue;
            line += saved->second;
        }
        line += '\n';
        output.Write(line);
        file.lastPrinted = n;
    }
}

void GrepPipeline::State::Separator(FileState& file, uint64_t next) {
    bool gap = file.lastPrinted == 0 ? printedGroup : next > file.lastPrinted + 1;
    if (gap) {
        std::string line;
        if (options.color)
            AppendColored(kSeparatorColor, "--", 2, line);
        else
            line = "--";
        output.Write(line + "\n");
    }
    printedGroup = true;
}

void GrepPipeline::State::SaveTail(Job& job, const std::vector<std::size_t>& starts) {
    FileState& file = *job.file;
    uint64_t lines = starts.size() - 1;
    uint64_t keep = std::min<uint64_t>(lines, options.before);
    for (uint64_t i = lines - keep; i < lines; i++) {
        file.tail.push_back({job.input.firstLine + i,
                             std::string(job.input.bytes + starts[i],
                                         std::min(starts[i + 1] - 1, job.input.size) - starts[i])});
    }
    while (file.tail.size() > static_cast<std::size_t>(options.before))
        file.tail.pop_front();
}

void GrepPipeline::State::PrintRecords(Job& job) {
    FileState& file = *job.file;
    bool context = Context() && options.listing == GrepListing::Lines && !options.onlyMatching &&
                   !options.captures;
    std::vector<std::size_t> starts;
    if (context)
        starts = LineStarts(job);
    for (const SelectedLine& line : job.result.selected) {
        if (file.limitReached || file.stopped)
            break;
        if (options.maxCount >= 0 && file.selected >= static_cast<uint64_t>(options.maxCount)) {
            file.limitReached = true;
            break;
        }
        file.selected++;
        anySelected = true;
        switch (options.listing) {
            case GrepListing::Quiet:
                ExitNow(output, kExitFound);
            case GrepListing::FilesWith: {
                std::string name;
                if (options.color)
                    AppendColored(kFileColor, file.name.data(), file.name.size(), name);
                else
                    name = file.name;
                output.Write(name + "\n");
                file.stopped = true;
                break;
            }
            case GrepListing::FilesWithout:
                file.stopped = true;
                break;
            case GrepListing::Count:
                break;
            case GrepListing::Lines:
                if (job.binary && !options.binaryAsText) {
                    output.Flush();
                    ReportError(file.name + ": binary file matches");
                    file.stopped = true;
                    break;
                }
                if (context) {
                    PrintContext(job, starts, file.lastPrinted + 1,
                                 std::min(file.afterEnd, line.number - 1));
                    uint64_t from = line.number > static_cast<uint64_t>(options.before)
                                        ? line.number - options.before
                                        : 1;
                    Separator(file, std::max(from, file.lastPrinted + 1));
                    PrintContext(job, starts, from, line.number - 1);
                    file.lastPrinted = line.number;
                    file.afterEnd = line.number + options.after;
                }
                output.Write(job.result.out.data() + line.outBegin, line.outEnd - line.outBegin);
                break;
        }
        if (options.maxCount >= 0 && file.selected >= static_cast<uint64_t>(options.maxCount))
            file.limitReached = true;
    }
    if (context && !file.stopped) {
        PrintContext(job, starts, file.lastPrinted + 1,
                     std::min(file.afterEnd, job.input.firstLine + job.lineCount - 1));
        if (options.before > 0)
            SaveTail(job, starts);
        if (file.limitReached && file.afterEnd <= file.lastPrinted)
            file.stopped = true;
    } else if (file.limitReached) {
        file.stopped = true;
    }
}

void GrepPipeline::State::Consume(Job& job) {
    int waiting = 0;
    if (job.stage.compare_exchange_strong(waiting, 1)) {
        Run(job);
        job.stage = 2;
    } else {
        std::unique_lock<std::mutex> lock(mutex);
        jobDone.wait(lock, [&] { return job.stage == 2; });
    }
    FileState& file = *job.file;
    if (!job.error.empty()) {
        if (!options.noMessages) {
            output.Flush();
            ReportError(file.name + ": " + job.error);
        }
        file.failed = true;
    }
    if (!file.stopped) {
        if (!job.result.invalid.empty())
            output.Flush();
        for (const auto& bad : job.result.invalid)
            file.invalid.Report(bad.first, bad.second);
        if (job.result.outOfMemory)
            ExitOutOfMemory(output);
        PrintRecords(job);
        if (job.result.costlyLine != 0 && !file.stopped) {
            output.Flush();
            ReportError("pattern too costly on " + file.name + ":" +
                        std::to_string(job.result.costlyLine));
            file.failed = true;
            file.stopped = true;
        }
    }
    if (job.last)
        Finish(file);
}

void GrepPipeline::State::Finish(FileState& file) {
    if (options.listing == GrepListing::Count) {
        std::string line;
        if (options.fileNames) {
            if (options.color) {
                AppendColored(kFileColor, file.name.data(), file.name.size(), line);
                AppendColored(kSeparatorColor, ":", 1, line);
            } else {
                line = file.name + ":";
            }
        }
        output.Write(line + std::to_string(file.selected) + "\n");
    } else if (options.listing == GrepListing::FilesWithout && file.selected == 0 && !file.failed) {
        std::string name;
        if (options.color)
            AppendColored(kFileColor, file.name.data(), file.name.size(), name);
        else
            name = file.name;
        output.Write(name + "\n");
    }
    if (file.invalid.Finish())
        file.failed = true;
    if (file.failed)
        anyError = true;
}

GrepPipeline::GrepPipeline(const GrepOptions& options, const GrepPattern& pattern)
    : state(new State(options, pattern)) {}

GrepPipeline::~GrepPipeline() = default;

void GrepPipeline::ReportFileError(const std::string& name, const std::string& error) {
    auto job = std::make_unique<Job>();
    job->file = std::make_shared<FileState>(name);
    job->error = error;
    job->last = true;
    job->input.name = &job->file->name;
    job->input.bytes = "";
    state->Submit(std::move(job));
}

void GrepPipeline::SearchFile(const std::string& path, const std::string& name) {
    bool standardInput = path == "-";
    int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ReportFileError(name, std::strerror(errno));
        return;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        if (!standardInput)
            close(fd);
        ReportFileError(name, std::strerror(EISDIR));
        return;
    }
    auto file = std::make_shared<FileState>(name);
    const GrepOptions& options = state->options;
    bool format = options.listing == GrepListing::Lines;
    std::string carry;
    std::size_t offset = 0;
    uint64_t line = 1;
    bool atEnd = false;
    while (!atEnd && !file->stopped) {
        auto job = std::make_unique<Job>();
        job->file = file;
        std::string& bytes = job->bytes;
        bytes.swap(carry);
        std::size_t want = offset == 0 ? kFirstChunkBytes : kChunkBytes;
        std::size_t cut = std::string::npos;
        for (;;) {
            if (bytes.size() >= want) {
                cut = bytes.rfind('\n');
                if (cut != std::string::npos)
                    break;
                want += kChunkBytes;  // a line longer than the chunk: read on to its end
            }
            std::size_t had = bytes.size();
            bytes.resize(want);
            ssize_t got = read(fd, &bytes[had], want - had);
            if (got < 0 && errno == EINTR) {
                bytes.resize(had);
                continue;
            }
            if (got <= 0) {
                bytes.resize(had);
                if (got < 0)
                    job->error = std::strerror(errno);
                atEnd = true;
                break;
            }
            bytes.resize(had + static_cast<std::size_t>(got));
        }
        if (!atEnd) {
            carry.assign(bytes, cut + 1, std::string::npos);
            bytes.resize(cut + 1);
        }
        job->lineCount = std::count(bytes.begin(), bytes.end(), '\n');
        if (!bytes.empty() && bytes.back() != '\n')
            job->lineCount++;
        job->input.hasNul = std::memchr(bytes.data(), 0, bytes.size()) != nullptr;
        if (job->input.hasNul)
            file->binary = true;
        job->binary = file->binary;
        job->input.name = &file->name;
        job->input.bytes = bytes.data();
        job->input.size = bytes.size();
        job->input.fileOffset = offset;
        job->input.firstLine = line;
        job->input.format = format && (options.binaryAsText || !job->binary);
        job->last = atEnd;
        offset += bytes.size();
        line += job->lineCount;
        state->Submit(std::move(job));
    }
    if (!standardInput)
        close(fd);
    if (!atEnd) {  // stopped early: the printer finishes the file with an empty last chunk
        auto job = std::make_unique<Job>();
        job->file = file;
        job->last = true;
        job->input.name = &file->name;
        job->input.bytes = "";
        state->Submit(std::move(job));
    }
}

int GrepPipeline::Finish() {
    while (!state->inFlight.empty()) {
        std::unique_ptr<Job> front = std::move(state->inFlight.front());
        state->inFlight.pop_front();
        state->Consume(*front);
    }
    state->output.Flush();
    if (state->anyError && !(state->anySelected && state->options.listing == GrepListing::Quiet))
        return kExitError;
    return state->anySelected ? kExitFound : kExitNotFound;
}

}  // namespace nubo_tools
