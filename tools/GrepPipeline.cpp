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

#include "GrepBytes.h"
#include "GrepOutput.h"
#include "GrepSearch.h"
#include "ToolText.h"

namespace nubo_tools {

namespace {

// A file's first chunk is small, so that a file with a NUL early is binary from its start, as
// grep's first buffer makes it; the later ones are large, so that threads have work.
const std::size_t kFirstChunkBytes = 96 * 1024;
const std::size_t kChunkBytes = 512 * 1024;
// A file up to this size is searched by the main thread when it prints it: waking a thread
// for it would cost more than the search (a tree of small files is then searched as fast as
// grep searches it, on one core).
const std::size_t kSmallFileBytes = 32 * 1024;
// What a chunk reads past its end at first to find the end of its last line.
const std::size_t kReadOnBytes = 64 * 1024;
// Searching threads at most: past about ten, reading from the page cache no longer gets faster
// and the threads only contend.
const unsigned kMaxThreads = 10;
// Chunks in flight per searching thread.
const std::size_t kChunksPerThread = 2;

// A chunk's bytes: a buffer that grows without clearing what it adds, so that reading into it
// writes each byte once. Buffers go back to a pool when their chunk is printed.
class ByteBuffer {
public:
    char* data() { return bytes.get(); }
    const char* data() const { return bytes.get(); }
    std::size_t size() const { return used; }
    bool empty() const { return used == 0; }
    char back() const { return bytes[used - 1]; }
    std::size_t capacity() const { return room; }
    void clear() { used = 0; }
    void reserve(std::size_t n) {
        std::size_t keep = used;
        resize(std::max(n, used));
        used = keep;
    }
    // Keeps the first min(size, n) bytes; the others are undefined until written.
    void resize(std::size_t n) {
        if (n > room) {
            std::size_t grown = std::max(n, room * 2);
            std::unique_ptr<char[]> larger(new char[grown]);
            if (used > 0)
                std::memcpy(larger.get(), bytes.get(), used);
            bytes = std::move(larger);
            room = grown;
        }
        used = n;
    }
    void assign(const char* from, std::size_t n) {
        resize(n);
        if (n > 0)
            std::memmove(bytes.get(), from, n);
    }
    void swap(ByteBuffer& other) {
        std::swap(bytes, other.bytes);
        std::swap(used, other.used);
        std::swap(room, other.room);
    }

private:
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
    std::size_t room = 0;
};

// An open file, closed when the last chunk that reads from it is done.
struct OpenFile {
    int fd;
    bool owned;  // not standard input
    OpenFile(int fd, bool owned) : fd(fd), owned(owned) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (owned)
            close(fd);
    }
};

// What printing knows about one file.
struct FileState {
    std::string name;
    uint64_t nextLine = 1;  // number of the first line of the next chunk to print
    InvalidByteReporter invalid;
    uint64_t selected = 0;      // selected lines so far (up to -m)
    bool stopped = false;       // nothing more of the file is read or printed
    bool limitReached = false;  // -m lines were selected: only after-context follows
    bool binary = false;        // a chunk with a NUL was printed
    bool failed = false;
    uint64_t lastPrinted = 0;  // number of the last line printed, 0 for none
    uint64_t afterEnd = 0;     // the last line that after-context may print
    std::deque<std::pair<uint64_t, std::string>> tail;  // the -B lines before the next chunk

    explicit FileState(const std::string& name) : name(name), invalid(name) {}
};

// One chunk. A chunk of a regular file is read by the thread that searches it: it is the lines
// that start in [begin, end) of the file, and to find them the thread reads from begin - 1 on
// to the first line feed at or after end - 1. A chunk of a stream is read by the main thread.
struct Job {
    std::shared_ptr<FileState> file;
    std::shared_ptr<OpenFile> source;  // the file to read the chunk from; null for a stream
    std::size_t begin = 0, end = 0;
    ByteBuffer bytes;
    std::size_t start = 0;  // where the chunk's lines begin in `bytes`
    ChunkInput input{};
    uint64_t firstLine = 0;  // set by the printer
    uint64_t lineCount = 0;
    bool binary = false;  // the file is binary from this chunk on (set by the printer)
    bool last = false;    // the file's last chunk
    bool small = false;   // so small that the printer searches it sooner than hand it on
    std::string error;    // the file could not be read: why
    ChunkResult result;
    std::atomic<int> stage{0};  // 0 waiting, 1 taken (under the mutex), 2 searched
};

// A thread's own buffer for the chunks whose bytes are not needed once they are searched: it
// stays in the thread's cache from one chunk to the next.
ByteBuffer& ThreadBuffer() {
    static thread_local ByteBuffer buffer;
    return buffer;
}

}  // namespace

struct GrepPipeline::State {
    const GrepOptions& options;
    GrepSetup setup;
    GrepOptions contextOptions;  // what finds the matches in a context line: no -v
    GrepSetup contextSetup;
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
    Job* awaited = nullptr;  // the job the printer waits for
    bool quit = false;

    State(const GrepOptions& options, const GrepPattern& pattern)
        : options(options), contextOptions(options) {
        setup.options = &options;
        setup.pattern = &pattern;
        contextOptions.invert = false;
        contextOptions.listing = GrepListing::Lines;
        contextSetup.options = &contextOptions;
        contextSetup.pattern = &pattern;
        threadCount = std::max(1u, std::min(std::thread::hardware_concurrency(), kMaxThreads));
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

    void SearchRegularFile(const std::shared_ptr<FileState>& file,
                           const std::shared_ptr<OpenFile>& source, std::size_t size);
    void SearchStream(const std::shared_ptr<FileState>& file, int fd);
    void FinishStopped(const std::shared_ptr<FileState>& file);
    void Submit(std::unique_ptr<Job> job);
    // Chunk buffers are taken and given back by the main thread alone.
    std::vector<ByteBuffer> spare;
    void TakeBuffer(ByteBuffer& buffer) {
        if (!spare.empty()) {
            buffer.swap(spare.back());
            spare.pop_back();
        }
        buffer.clear();
    }
    void GiveBuffer(ByteBuffer& buffer) {
        if (buffer.capacity() <= 2 * kChunkBytes && spare.size() < maxInFlight) {
            spare.emplace_back();
            spare.back().swap(buffer);
        }
    }
    void Worker();
    void Run(Job& job);
    bool TakeBack(Job& job);
    void Consume(Job& job);
    void PrintRecords(Job& job);
    void PrintSelected(Job& job, const SelectedLine& line);
    void Finish(FileState& file);

    // Context lines.
    bool Context() const { return options.before > 0 || options.after > 0; }
    std::vector<std::size_t> LineStarts(const Job& job) const;
    void PrintContext(Job& job, const std::vector<std::size_t>& starts, uint64_t from, uint64_t to);
    void PrintContextLine(FileState& file, uint64_t number, const char* bytes, std::size_t size);
    void SaveTail(Job& job, const std::vector<std::size_t>& starts);
    void Separator(FileState& file, uint64_t next);
};

// Reads [from, to) of the file into `bytes` from `at` on; returns false at the end of the file
// or on an error, which is stored in the job.
bool ReadAt(Job& job, std::size_t from, std::size_t to, ByteBuffer& bytes, std::size_t at) {
    bytes.resize(at + (to - from));
    while (from < to) {
        ssize_t got = pread(job.source->fd, bytes.data() + at, to - from, static_cast<off_t>(from));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got < 0)
                job.error = std::strerror(errno);
            bytes.resize(at);
            return false;
        }
        from += static_cast<std::size_t>(got);
        at += static_cast<std::size_t>(got);
    }
    return true;
}

// Reads the lines that start in [job.begin, job.end).
void ReadChunk(Job& job, ByteBuffer& bytes) {
    std::size_t from = job.begin > 0 ? job.begin - 1 : 0;
    bytes.reserve(job.end - from + kReadOnBytes);
    bool more = ReadAt(job, from, job.end, bytes, 0);
    std::size_t start = 0;
    if (job.begin > 0) {
        const void* feed =
            bytes.size() > 1 ? std::memchr(bytes.data(), '\n', bytes.size() - 1) : nullptr;
        if (!feed) {  // no line starts here: the chunk before holds them all
            bytes.clear();
            return;
        }
        start = static_cast<const char*>(feed) - bytes.data() + 1;
    }
    // Reads on to the end of the last line, in steps that grow with it.
    std::size_t step = kReadOnBytes;
    while (more && !bytes.empty() && bytes.back() != '\n') {
        std::size_t had = bytes.size();
        more = ReadAt(job, from + had, from + had + step, bytes, had);
        const void* feed = std::memchr(bytes.data() + had, '\n', bytes.size() - had);
        if (feed) {
            bytes.resize(static_cast<const char*>(feed) - bytes.data() + 1);
            break;
        }
        step = std::min<std::size_t>(step * 2, 16 * 1024 * 1024);
    }
    job.start = start;
    job.begin = from + start;
}

void GrepPipeline::State::Run(Job& job) {
    ByteBuffer* read = &job.bytes;
    if (job.source) {
        if (!Context())
            read = &ThreadBuffer();
        ReadChunk(job, *read);
    }
    const char* bytes = read->data() + job.start;
    std::size_t size = read->size() - job.start;
    ByteCensus census = TakeCensus(bytes, size);
    job.lineCount = census.lineFeeds + (size > 0 && bytes[size - 1] != '\n');
    job.input.bytes = bytes;
    job.input.size = size;
    job.input.fileOffset = job.begin;
    job.input.hasNul = census.hasNul;
    job.input.hasHigh = census.hasHigh;
    job.input.format =
        options.listing == GrepListing::Lines && (options.binaryAsText || !census.hasNul);
    SearchChunk(setup, job.input, job.result);
    if (read != &job.bytes) {  // the bytes are gone with the next chunk: nothing may use them
        job.input.bytes = nullptr;
        if (read->capacity() > 2 * kChunkBytes)
            ByteBuffer().swap(*read);  // a long line made it large
    }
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
            // Taken under the lock: the printer takes a job itself only while it is still
            // queued, and frees it once printed, so a job popped here is this thread's alone.
            job->stage = 1;
        }
        Run(*job);
        bool awaitedJob;
        {
            std::lock_guard<std::mutex> lock(mutex);
            job->stage = 2;
            awaitedJob = awaited == job;
        }
        if (awaitedJob)  // the printer waits for this one only: waking it for others is waste
            jobDone.notify_one();
    }
}

void GrepPipeline::State::Submit(std::unique_ptr<Job> job) {
    Job* raw = job.get();
    inFlight.push_back(std::move(job));
    if (inFlight.size() > 1 && threads.empty() && threadCount > 1) {
        for (std::size_t i = 0; i < threadCount; i++)
            threads.emplace_back([this] { Worker(); });
    }
    if (!threads.empty() && !raw->small) {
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
        const char* bytes;
        std::size_t size;
        if (n >= job.firstLine) {
            std::size_t index = n - job.firstLine;
            if (index + 1 >= starts.size())
                break;
            bytes = job.input.bytes + starts[index];
            size = starts[index + 1] - 1 - starts[index];
        } else {
            auto saved = std::find_if(file.tail.begin(), file.tail.end(),
                                      [&](const auto& entry) { return entry.first == n; });
            if (saved == file.tail.end())
                continue;
            bytes = saved->second.data();
            size = saved->second.size();
        }
        PrintContextLine(file, n, bytes, size);
        file.lastPrinted = n;
    }
}

// A context line as grep prints it: under -o and --captures nothing, unless -v makes context
// lines the ones that match; then, as under --color, their matches are found and shown.
void GrepPipeline::State::PrintContextLine(FileState& file, uint64_t number, const char* bytes,
                                           std::size_t size) {
    bool onlyMatches = options.onlyMatching || options.captures;
    if (onlyMatches && !options.invert)
        return;
    std::string line;
    if (options.invert && (onlyMatches || options.color)) {
        ChunkInput input{};
        ByteCensus census = TakeCensus(bytes, size);
        input.bytes = bytes;
        input.size = size;
        input.hasNul = census.hasNul;
        input.hasHigh = census.hasHigh;
        input.format = true;
        ChunkResult result;
        SearchChunk(contextSetup, input, result);
        if (result.outOfMemory)
            ExitOutOfMemory(output);
        if (!result.selected.empty()) {
            for (std::size_t r = 0, begin = 0; r < result.recordEnds.size(); r++) {
                AppendPrefix(options, file.name, number, '-', line);
                line.append(result.out, begin, result.recordEnds[r] - begin);
                begin = result.recordEnds[r];
            }
            output.Write(line);
            return;
        }
        if (onlyMatches)
            return;
    }
    AppendPrefix(options, file.name, number, '-', line);
    line.append(bytes, size);
    line += '\n';
    output.Write(line);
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
        file.tail.push_back({job.firstLine + i,
                             std::string(job.input.bytes + starts[i],
                                         std::min(starts[i + 1] - 1, job.input.size) - starts[i])});
    }
    while (file.tail.size() > static_cast<std::size_t>(options.before))
        file.tail.pop_front();
}

// Prints the output lines of a selected line, each after its prefix.
void GrepPipeline::State::PrintSelected(Job& job, const SelectedLine& line) {
    const ChunkResult& result = job.result;
    std::string prefix;
    for (std::size_t r = line.recordsBegin; r < line.recordsEnd; r++) {
        std::size_t begin = r == 0 ? 0 : result.recordEnds[r - 1];
        prefix.clear();
        AppendPrefix(options, job.file->name, job.firstLine + line.index, ':', prefix);
        output.Write(prefix);
        output.Write(result.out.data() + begin, result.recordEnds[r] - begin);
    }
}

void GrepPipeline::State::PrintRecords(Job& job) {
    FileState& file = *job.file;
    bool context = Context() && options.listing == GrepListing::Lines;
    std::vector<std::size_t> starts;
    if (context)
        starts = LineStarts(job);
    for (const SelectedLine& selected : job.result.selected) {
        uint64_t number = job.firstLine + selected.index;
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
                                 std::min(file.afterEnd, number - 1));
                    uint64_t from = number > static_cast<uint64_t>(options.before)
                                        ? number - options.before
                                        : 1;
                    Separator(file, std::max(from, file.lastPrinted + 1));
                    PrintContext(job, starts, from, number - 1);
                    file.lastPrinted = number;
                    file.afterEnd = number + options.after;
                }
                PrintSelected(job, selected);
                break;
        }
        if (options.maxCount >= 0 && file.selected >= static_cast<uint64_t>(options.maxCount))
            file.limitReached = true;
    }
    if (context && !file.stopped) {
        PrintContext(job, starts, file.lastPrinted + 1,
                     std::min(file.afterEnd, job.firstLine + job.lineCount - 1));
        if (options.before > 0)
            SaveTail(job, starts);
        if (file.limitReached && file.afterEnd <= file.lastPrinted)
            file.stopped = true;
    } else if (file.limitReached) {
        file.stopped = true;
    }
}

// Whether the printer may search `job` itself: no thread has taken it yet. It leaves the queue
// then, so that no thread pops it after the printer has printed and freed it.
bool GrepPipeline::State::TakeBack(Job& job) {
    std::lock_guard<std::mutex> lock(mutex);
    if (job.stage != 0)
        return false;
    job.stage = 1;
    auto queued = std::find(queue.begin(), queue.end(), &job);
    if (queued != queue.end())
        queue.erase(queued);
    return true;
}

void GrepPipeline::State::Consume(Job& job) {
    if (TakeBack(job)) {
        Run(job);
        job.stage = 2;
    } else {
        std::unique_lock<std::mutex> lock(mutex);
        awaited = &job;
        jobDone.wait(lock, [&] { return job.stage == 2; });
        awaited = nullptr;
    }
    FileState& file = *job.file;
    job.firstLine = file.nextLine;
    file.nextLine += job.lineCount;
    if (job.input.hasNul)
        file.binary = true;
    job.binary = file.binary;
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
                        std::to_string(job.firstLine + job.result.costlyLine - 1));
            file.failed = true;
            file.stopped = true;
        }
    }
    if (job.last)
        Finish(file);
    GiveBuffer(job.bytes);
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
    state->Submit(std::move(job));
}

void GrepPipeline::SearchFile(const std::string& path, const std::string& name) {
    bool standardInput = path == "-";
    int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ReportFileError(name, std::strerror(errno));
        return;
    }
    auto source = std::make_shared<OpenFile>(fd, !standardInput);
    struct stat info;
    bool statted = fstat(fd, &info) == 0;
    if (statted && S_ISDIR(info.st_mode)) {
        ReportFileError(name, std::strerror(EISDIR));
        return;
    }
    auto file = std::make_shared<FileState>(name);
    if (statted && S_ISREG(info.st_mode) && !standardInput)
        state->SearchRegularFile(file, source, static_cast<std::size_t>(info.st_size));
    else
        state->SearchStream(file, fd);
}

// Hands out the chunks of a file of known size, which the searching threads read themselves.
void GrepPipeline::State::SearchRegularFile(const std::shared_ptr<FileState>& file,
                                            const std::shared_ptr<OpenFile>& source,
                                            std::size_t size) {
    std::size_t begin = 0;
    do {
        auto job = std::make_unique<Job>();
        job->file = file;
        job->source = source;
        if (Context())
            TakeBuffer(job->bytes);  // kept for context lines; else a thread reads into its own
        job->begin = begin;
        job->end = begin + (begin == 0 ? kFirstChunkBytes : kChunkBytes);
        begin = job->end;
        job->last = begin >= size;
        job->small = size <= kSmallFileBytes;
        Submit(std::move(job));
    } while (begin < size && !file->stopped);
    if (begin < size)
        FinishStopped(file);
}

// Reads a stream (standard input, a pipe, a device) chunk by chunk on this thread.
void GrepPipeline::State::SearchStream(const std::shared_ptr<FileState>& file, int fd) {
    ByteBuffer carry;
    std::size_t offset = 0;
    bool atEnd = false;
    while (!atEnd && !file->stopped) {
        auto job = std::make_unique<Job>();
        job->file = file;
        ByteBuffer& bytes = job->bytes;
        TakeBuffer(bytes);
        bytes.swap(carry);
        std::size_t want = offset == 0 ? kFirstChunkBytes : kChunkBytes;
        std::size_t cut = std::string::npos;
        for (;;) {
            if (bytes.size() >= want) {
                const void* feed = memrchr(bytes.data(), '\n', bytes.size());
                if (feed) {
                    cut = static_cast<const char*>(feed) - bytes.data();
                    break;
                }
                want += kChunkBytes;  // a line longer than the chunk: read on to its end
            }
            std::size_t had = bytes.size();
            bytes.resize(want);
            ssize_t got = read(fd, bytes.data() + had, want - had);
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
            carry.assign(bytes.data() + cut + 1, bytes.size() - cut - 1);
            bytes.resize(cut + 1);
        }
        job->begin = offset;
        job->last = atEnd;
        offset += bytes.size();
        Submit(std::move(job));
    }
    if (!atEnd)
        FinishStopped(file);
}

// Finishes a file whose reading stopped early with an empty last chunk for the printer.
void GrepPipeline::State::FinishStopped(const std::shared_ptr<FileState>& file) {
    auto job = std::make_unique<Job>();
    job->file = file;
    job->last = true;
    Submit(std::move(job));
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
