// Searching a chunk of lines (see GrepSearch.h).
#include "GrepSearch.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "GrepBytes.h"
#include "ToolText.h"
#include "nubo/Regex/RegexPure.h"

namespace nubo_tools {

using nubo::nint;
using nubo::regex::RegexMatch;
using nubo::regex::RegexString;
using nubo::regex_internal::PureResult;

const char* const kMatchColor = "01;31";
const char* const kFileColor = "35";
const char* const kLineColor = "32";
const char* const kSeparatorColor = "36";

void AppendColored(const char* sgr, const char* text, std::size_t length, std::string& out) {
    out += "\33[";
    out += sgr;
    out += "m\33[K";
    out.append(text, length);
    out += "\33[m\33[K";
}

void AppendPrefix(const GrepOptions& options, const std::string& name, uint64_t number,
                  char separator, std::string& out) {
    auto field = [&](const char* color, const std::string& text) {
        if (options.color) {
            AppendColored(color, text.data(), text.size(), out);
            AppendColored(kSeparatorColor, &separator, 1, out);
        } else {
            out += text;
            out += separator;
        }
    };
    if (options.fileNames)
        field(kFileColor, name);
    if (options.lineNumbers)
        field(kLineColor, std::to_string(number));
}

namespace {

// Bytes decoded into one block text at a time (the block then runs on to the next line feed).
const std::size_t kBlockBytes = 64 * 1024;

// A match in the block text: [start, start + length) in its characters, with the backtracking
// matcher's result when it has one (for the captures).
struct Found {
    std::size_t start;
    std::size_t length;
    RegexMatch::Ref match;
    std::size_t pieceStart;  // where the text that `match` counts from begins
};

// Thrown inside the chunk search to stop it; what stopped it is in the result already.
struct Stop {};

struct BlockBuffers {
    std::wstring text;
    std::vector<std::size_t> offsets;
};

BlockBuffers& ThreadBlock() {
    static thread_local BlockBuffers buffers;
    return buffers;
}

// Gives back the memory of a block that a long line made large.
void TrimThreadBlock() {
    BlockBuffers& buffers = ThreadBlock();
    if (buffers.text.capacity() > 4 * kBlockBytes)
        std::wstring().swap(buffers.text);
    if (buffers.offsets.capacity() > 4 * kBlockBytes)
        std::vector<std::size_t>().swap(buffers.offsets);
}

class ChunkSearcher : private InvalidByteSink {
public:
    ChunkSearcher(const GrepSetup& setup, const ChunkInput& input, ChunkResult& result)
        : options(*setup.options), pattern(*setup.pattern), input(input), result(result) {
        const GrepOptions& o = options;
        wantMatches = input.format && !o.invert && (o.onlyMatching || o.captures || o.color);
        stopAtFirst = o.listing == GrepListing::Quiet || o.listing == GrepListing::FilesWith ||
                      o.listing == GrepListing::FilesWithout;
    }

    void Run();

private:
    const GrepOptions& options;
    const GrepPattern& pattern;
    const ChunkInput& input;
    ChunkResult& result;
    bool wantMatches;
    bool stopAtFirst;

    // The block: "\n", then its lines, each with its "\n"; and when the lines may be printed
    // the chunk byte offset of each character of text, and one more. Each thread keeps its own
    // from chunk to chunk, so that they are allocated once.
    std::wstring& text = ThreadBlock().text;
    std::vector<std::size_t>& offsets = ThreadBlock().offsets;
    uint64_t lineIndex = 0;    // index in the chunk of the line the scan is in
    bool havePending = false;  // a block match found past the line being printed
    PureResult pending;

    void Report(std::size_t offset, unsigned char byte) override {
        result.invalid.push_back({input.fileOffset + offset, byte});
    }
    bool Filtered() const;
    void RunFiltered();
    void Skip(std::size_t begin, std::size_t end);
    void Search(std::size_t begin, std::size_t end);
    void Decode(std::size_t begin, std::size_t end);
    void ScanBlock();
    void ScanLines();
    bool BlockMatch(std::size_t from, PureResult& found);
    bool NextBlockMatch(std::size_t from, PureResult& found) const;
    // The end of the line that holds byte `at` of the chunk: after its line feed.
    std::size_t LineEndByte(std::size_t at) const {
        const void* feed = std::memchr(input.bytes + at, '\n', input.size - at);
        return feed ? static_cast<const char*>(feed) - input.bytes + 1 : input.size;
    }
    std::size_t LineEnd(std::size_t from) const {
        return static_cast<const wchar_t*>(
                   std::wmemchr(text.data() + from, L'\n', text.size() - from)) -
               text.data();
    }
    void LineMatches(std::size_t begin, std::size_t end, bool all, std::vector<Found>& found);
    void BlockLineMatches(std::size_t begin, std::size_t end, const PureResult* first,
                          std::vector<Found>& found);
    void Select(std::size_t begin, std::size_t end, std::vector<Found>& found);
    void PrintMatches(const std::vector<Found>& found);
    void PrintLine(std::size_t begin, std::size_t end, const std::vector<Found>& found);
    std::string DescribeCaptures(const Found& found) const;
    void Bytes(std::size_t from, std::size_t to, std::string& out) const {
        out.append(input.bytes + offsets[from], offsets[to] - offsets[from]);
    }
};

void ChunkSearcher::Run() {
    if (Filtered())
        return RunFiltered();
    std::size_t begin = 0;
    while (begin < input.size) {
        std::size_t end = std::min(input.size, begin + kBlockBytes);
        if (end < input.size)
            end = LineEndByte(end - 1);
        Search(begin, end);
        begin = end;
    }
}

// Whether only the lines that hold the pattern's literal need to be searched: they are the only
// ones that can match, and unless -v selects the others the rest are passed over unread.
bool ChunkSearcher::Filtered() const {
    return !pattern.literal.Empty() && !options.invert && LocaleIsUtf8();
}

// Searches the lines that hold the literal, a few at a time: the lines around one occurrence of
// it, and on to the next occurrence while that is near, so that a literal found on most lines
// still makes blocks of many lines.
void ChunkSearcher::RunFiltered() {
    const std::size_t kNear = 4096;
    const GrepLiteral& literal = pattern.literal;
    std::size_t begin = 0;
    while (begin < input.size) {
        std::size_t at = literal.Find(input.bytes, begin, input.size);
        if (at == input.size) {
            Skip(begin, input.size);
            return;
        }
        const void* feed = memrchr(input.bytes + begin, '\n', at - begin);
        std::size_t start = feed ? static_cast<const char*>(feed) - input.bytes + 1 : begin;
        Skip(begin, start);
        std::size_t end = LineEndByte(at);
        while (end < input.size && end - start < kBlockBytes) {
            std::size_t limit = std::min(input.size, end + kNear);
            std::size_t next = literal.Find(input.bytes, end, limit);
            if (next == limit)
                break;
            end = LineEndByte(next);
        }
        Search(start, end);
        begin = end;
    }
}

// Passes over the lines of [begin, end), which hold no match: only their count and their
// invalid bytes matter.
void ChunkSearcher::Skip(std::size_t begin, std::size_t end) {
    if (end < input.size)  // past the last search the count is not needed
        lineIndex += CountLineFeeds(input.bytes, begin, end);
    if (input.hasHigh)
        CheckUtf8(input.bytes, begin, end, *this);
}

// Searches the whole lines of [begin, end).
void ChunkSearcher::Search(std::size_t begin, std::size_t end) {
    Decode(begin, end);
    if (pattern.block)
        ScanBlock();
    else
        ScanLines();
}

// Decodes the whole lines of [begin, end) into the block text, with the byte offset of each
// character when the lines may be printed.
void ChunkSearcher::Decode(std::size_t begin, std::size_t end) {
    text.assign(1, L'\n');
    offsets.clear();
    if (input.format)
        offsets.assign(1, begin);
    DecodeTextInto(input.bytes, begin, end, text, input.format ? &offsets : nullptr, *this);
    if (input.bytes[end - 1] != '\n') {
        text.push_back(L'\n');  // the file's last line, which lacks its line feed
        if (input.format)
            offsets.push_back(end);
    }
    if (input.format)
        offsets.push_back(end);
    if (input.hasNul) {
        for (wchar_t& c : text) {
            if (c == L'\0')
                c = kBlockNul;
        }
    }
}

bool ChunkSearcher::BlockMatch(std::size_t from, PureResult& found) {
    if (havePending) {
        havePending = false;
        found = pending;
        return true;
    }
    return NextBlockMatch(from, found);
}

// The next match of the block form from `from` on. Under -x and -w a block match whose middle
// is empty stands for an empty match of the pattern, which the table-driven matcher never
// reports on a line by itself (and which under -x would be an empty line, matched at its end):
// the scan passes over it.
bool ChunkSearcher::NextBlockMatch(std::size_t from, PureResult& found) const {
    for (;;) {
        if (!pattern.block->Pure()->Match(text.data() + from, text.data(), found))
            return false;
        if (!pattern.blockHasEnds || found.length > 2)
            return true;
        from = static_cast<std::size_t>(found.start) + 1;
    }
}

// The table-driven scan over the whole block: a match picks its line, the lines it passes over
// hold none.
void ChunkSearcher::ScanBlock() {
    std::size_t ends = pattern.blockHasEnds ? 1 : 0;
    std::size_t line = 1;  // start of the line the scan is in
    std::vector<Found> found;
    while (line < text.size()) {
        PureResult match;
        bool any = BlockMatch(line - ends, match);
        std::size_t at = any ? match.start + ends : text.size();
        while (line < text.size()) {
            std::size_t end = LineEnd(line);
            if (end >= at)
                break;
            found.clear();
            if (options.invert)
                Select(line, end, found);
            line = end + 1;
            lineIndex++;
        }
        if (!any)
            break;
        std::size_t end = LineEnd(line);
        found.clear();
        if (!options.invert) {
            if (wantMatches)
                BlockLineMatches(line, end, &match, found);
            Select(line, end, found);
        }
        line = end + 1;
        lineIndex++;
    }
}

void ChunkSearcher::ScanLines() {
    std::vector<Found> found;
    for (std::size_t line = 1; line < text.size();) {
        std::size_t end = LineEnd(line);
        found.clear();
        if (!pattern.matchesNothing)
            LineMatches(line, end, wantMatches, found);
        if (found.empty() == options.invert)
            Select(line, end, found);
        line = end + 1;
        lineIndex++;
    }
}

// The matches of the line [begin, end) from the block form, the first of them given.
void ChunkSearcher::BlockLineMatches(std::size_t begin, std::size_t end, const PureResult* first,
                                     std::vector<Found>& found) {
    if (!pattern.blockGivesMatches) {
        LineMatches(begin, end, true, found);
        return;
    }
    std::size_t ends = pattern.blockHasEnds ? 1 : 0;
    PureResult match = *first;
    for (;;) {
        std::size_t start = match.start + ends;
        found.push_back({start, static_cast<std::size_t>(match.length) - 2 * ends, nullptr, 0});
        std::size_t next = match.start + match.length - ends;
        if (next >= end || !NextBlockMatch(next, match))
            return;
        if (static_cast<std::size_t>(match.start) + ends > end) {
            pending = match;  // the scan goes on from there
            havePending = true;
            return;
        }
    }
}

// The line form's matches of the line [begin, end), NUL-separated piece by piece; with `all`
// false only the first. A search over its bound stops the chunk.
void ChunkSearcher::LineMatches(std::size_t begin, std::size_t end, bool all,
                                std::vector<Found>& found) {
    const GrepRegex& regex = *pattern.line;
    try {
        for (std::size_t piece = begin; piece <= end;) {
            const wchar_t* nul = std::wmemchr(text.data() + piece, kBlockNul, end - piece);
            std::size_t pieceEnd = nul ? nul - text.data() : end;
            std::wstring part(text.data() + piece, pieceEnd - piece);
            RegexMatch::List matches;
            if (all) {
                regex.Search(part, matches);
            } else if (RegexMatch::Ref match = regex.Match(part)) {
                matches.add(match);
            }
            for (nint i = 0; i < matches.size(); i++) {
                const RegexMatch::Ref& m = matches[i];
                RegexString span = m->Result();
                if (options.wordRegexp && !options.lineRegexp)
                    span = m->Groups()[kWordCapture][0];
                found.push_back(
                    {piece + span.Start(), static_cast<std::size_t>(span.Length()), m, piece});
            }
            if (!all && !found.empty())
                return;
            piece = pieceEnd + 1;
        }
    } catch (const char* message) {
        if (message == nubo::regex::RegexStepLimitExceeded ||
            message == nubo::regex::RegexMemoryLimitExceeded)
            result.costlyLine = lineIndex + 1;
        else
            result.outOfMemory = true;
        throw Stop();
    }
}

void ChunkSearcher::Select(std::size_t begin, std::size_t end, std::vector<Found>& found) {
    std::size_t recordsBegin = result.recordEnds.size();
    if (input.format && options.listing == GrepListing::Lines) {
        if (options.onlyMatching || options.captures) {
            if (!options.invert)
                PrintMatches(found);
        } else {
            PrintLine(begin, end, found);
        }
    }
    result.selected.push_back({lineIndex, recordsBegin, result.recordEnds.size()});
    if (stopAtFirst)
        throw Stop();
}

void ChunkSearcher::PrintMatches(const std::vector<Found>& found) {
    for (const Found& each : found) {
        if (each.length == 0)
            continue;
        if (options.captures) {
            result.out += DescribeCaptures(each);
        } else if (options.color) {
            std::string bytes;
            Bytes(each.start, each.start + each.length, bytes);
            AppendColored(kMatchColor, bytes.data(), bytes.size(), result.out);
        } else {
            Bytes(each.start, each.start + each.length, result.out);
        }
        result.out += '\n';
        result.recordEnds.push_back(result.out.size());
    }
}

void ChunkSearcher::PrintLine(std::size_t begin, std::size_t end, const std::vector<Found>& found) {
    std::size_t at = begin;
    if (options.color) {
        for (const Found& each : found) {
            if (each.length == 0 || each.start < at)
                continue;
            Bytes(at, each.start, result.out);
            std::string bytes;
            Bytes(each.start, each.start + each.length, bytes);
            AppendColored(kMatchColor, bytes.data(), bytes.size(), result.out);
            at = each.start + each.length;
        }
    }
    Bytes(at, end, result.out);
    result.out += '\n';
    result.recordEnds.push_back(result.out.size());
}

std::string ChunkSearcher::DescribeCaptures(const Found& found) const {
    std::string text = EscapeField(this->text.data() + found.start, found.length);
    if (!found.match)
        return text;
    const RegexMatch::CaptureList& captures = found.match->Captures();
    for (nint i = 0; i < captures.size(); i++) {
        text += "\t" + std::to_string(i + 1) + "=" +
                EscapeField(captures[i].Value().data(), captures[i].Value().size());
    }
    const RegexMatch::CaptureGroup& groups = found.match->Groups();
    for (nint i = 0; i < groups.size(); i++) {
        if (groups.keys()[i] == kWordCapture)
            continue;
        std::string key = Encode(groups.keys()[i]);
        const auto& pieces = groups.getbyindex(i);
        for (nint j = 0; j < pieces.size(); j++) {
            text +=
                "\t" + key + "=" + EscapeField(pieces[j].Value().data(), pieces[j].Value().size());
        }
    }
    return text;
}

}  // namespace

void SearchChunk(const GrepSetup& setup, const ChunkInput& input, ChunkResult& result) {
    try {
        ChunkSearcher(setup, input, result).Run();
    } catch (const Stop&) {
    } catch (const std::bad_alloc&) {
        result.outOfMemory = true;
    }
    TrimThreadBlock();
}

}  // namespace nubo_tools
