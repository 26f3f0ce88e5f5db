// Builds the benchmark corpora from files that Debian installs everywhere (see Corpus.h). Every
// step is deterministic: the file lists are sorted, nothing depends on the locale, and characters
// that some engine could not read the same way as the others (NUL, malformed UTF-8, code points
// above U+FFFF, which nubo's character table does not cover) become U+FFFD.
#include "Corpus.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nubo_bench {
namespace {

// A dpkg listing is filtered by path, reduced to sorted unique regular files, read as bytes and
// decoded to wide text, from which the UTF-8 copy and the offset table are derived. Both corpus
// builders follow this path and differ in how they limit the size. FinishCorpus has to come last,
// because its results describe the wide text as it stands at that moment. BuildShortLines reads
// only the wide text of a corpus built before.
const wchar_t kReplacement = 0xFFFD;

bool IsRegularFile(const std::string& path) {
    struct stat info;
    // lstat does not follow symbolic links, so a link to a file is left out instead of bringing
    // the same text in twice.
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> SortedRegularFiles(std::vector<std::string> paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        if (IsRegularFile(path))
            files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    // unique drops only neighbouring duplicates, so it relies on the sort above; a path listed
    // twice is then read once.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

std::vector<std::string> LinesOfCommand(const char* command) {
    FILE* pipe = popen(command, "r");
    if (!pipe)
        throw std::runtime_error(std::string("cannot run: ") + command);
    std::vector<std::string> lines;
    std::string line;
    // The int keeps EOF apart from a byte of value 0xFF, which a char could confuse with it.
    for (int c; (c = fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    // Output that does not end in a newline still yields its last line.
    if (!line.empty())
        lines.push_back(line);
    pclose(pipe);
    return lines;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Length of the UTF-8 sequence that starts with `lead`, or 0 for a byte that cannot start one.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    // What remains is 0x80..0xBF, which only continue a sequence, 0xC0 and 0xC1, which could only
    // spell overlong forms, and 0xF5 upwards, which would pass U+10FFFF.
    return 0;
}

// Decodes one character at `bytes[i]`, advancing `i`; malformed input yields U+FFFD for one byte.
wchar_t DecodeOne(const std::string& bytes, size_t& i) {
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    int length = SequenceLength(lead);
    if (length == 0 || i + length > bytes.size()) {
        i += 1;
        return kReplacement;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F and 0x07 for lengths 2, 3 and
    // 4. For E2 82 AC the code goes from 0x2 to 0x82 to 0x20AC.
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; k++) {
        unsigned char next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded
            // afresh and can start a character of its own.
            i += 1;
            return kReplacement;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // The whole sequence is consumed before the value is judged, so a well-formed four-byte
    // character becomes one U+FFFD, not four.
    i += length;
    // Indexed by length: a smaller code means an overlong encoding, such as E0 80 80.
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    bool bad = code < kSmallest[length] || code == 0 || code > 0xFFFF ||
               (code >= 0xD800 && code <= 0xDFFF);
    return bad ? kReplacement : static_cast<wchar_t>(code);
}

std::wstring DecodeUtf8(const std::string& bytes) {
    std::wstring text;
    // Each decoded character uses at least one byte, so this reservation is enough.
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();)
        text.push_back(DecodeOne(bytes, i));
    return text;
}

void FinishCorpus(Corpus& corpus) {
    corpus.utf8 = EncodeUtf8(corpus.wide);
    // The extra entry lets the offset just past the last byte be looked up, as the end of a match
    // may need. For "aé", with bytes 61 C3 A9, the table is 0, 1, 1, 2.
    corpus.charOfByte.assign(corpus.utf8.size() + 1, 0);
    int32_t character = 0;
    for (size_t b = 0; b < corpus.utf8.size(); b++) {
        bool continuation = (static_cast<unsigned char>(corpus.utf8[b]) & 0xC0) == 0x80;
        // Every byte that is not a continuation starts a character; the first byte is excepted so
        // that counting begins at 0.
        if (!continuation && b > 0)
            character++;
        corpus.charOfByte[b] = character;
    }
    corpus.charOfByte[corpus.utf8.size()] = static_cast<int32_t>(corpus.wide.size());
}

}  // namespace

std::string EncodeUtf8(const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (wchar_t c : text) {
        uint32_t code = static_cast<uint32_t>(c);
        if (code < 0x80) {
            bytes.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (code >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            // Three bytes suffice for the rest because the input stays within U+FFFF: 0x20AC
            // becomes E2 82 AC.
            bytes.push_back(static_cast<char>(0xE0 | (code >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return bytes;
}

Corpus BuildCSourceCorpus(size_t maxBytes) {
    std::vector<std::string> headers;
    for (const std::string& path : LinesOfCommand("dpkg -L libc6-dev linux-libc-dev 2>/dev/null")) {
        // The length test keeps the subtraction from wrapping on very short paths.
        if (path.size() > 2 && path.compare(path.size() - 2, 2, ".h") == 0)
            headers.push_back(path);
    }
    Corpus corpus;
    corpus.name = "C headers";
    std::string bytes;
    for (const std::string& path : SortedRegularFiles(headers)) {
        std::string content = ReadFile(path);
        // The first file that does not fit ends the corpus, even if a later one would fit: with a
        // cap of 10 and sizes 4, 5, 3, 1, the first two are taken.
        if (bytes.size() + content.size() > maxBytes)
            break;
        bytes += content;
        corpus.sources.push_back(path);
    }
    if (bytes.empty()) {
        throw std::runtime_error("no C headers found: are libc6-dev and linux-libc-dev installed?");
    }
    corpus.wide = DecodeUtf8(bytes);
    FinishCorpus(corpus);
    return corpus;
}

Corpus BuildProseCorpus(size_t chars) {
    std::vector<std::string> licenses;
    for (const std::string& path : LinesOfCommand("dpkg -L base-files 2>/dev/null")) {
        if (path.rfind("/usr/share/common-licenses/", 0) == 0)
            licenses.push_back(path);
    }
    Corpus corpus;
    corpus.name = "English prose";
    std::wstring once;
    for (const std::string& path : SortedRegularFiles(licenses)) {
        once += DecodeUtf8(ReadFile(path));
        corpus.sources.push_back(path);
    }
    // This check also guards the loop below, which would never end if it kept appending an empty
    // text.
    if (once.empty())
        throw std::runtime_error("no license texts found: is base-files installed?");
    while (corpus.wide.size() < chars)
        corpus.wide += once;
    // The search starts at the last index that may be kept. With 10 characters allowed and
    // newlines at 3 and 8, the cut is 8 and 9 characters stay. Zero is handled apart because chars
    // - 1 would wrap; without a newline the text is cut at exactly `chars`.
    size_t cut = chars > 0 ? corpus.wide.rfind(L'\n', chars - 1) : std::wstring::npos;
    corpus.wide.resize(cut == std::wstring::npos ? chars : cut + 1);
    FinishCorpus(corpus);
    return corpus;
}

std::vector<std::wstring> BuildShortLines(const Corpus& corpus, size_t count, size_t maxLength) {
    std::vector<std::wstring> words;
    std::wstring word;
    for (wchar_t c : corpus.wide) {
        if (c == L' ' || (c >= L'\t' && c <= L'\r')) {
            // Longer words are dropped whole, not shortened.
            if (!word.empty() && word.size() <= maxLength)
                words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty() && word.size() <= maxLength)
        words.push_back(word);
    // An empty list would make the modulo below divide by zero.
    if (words.empty())
        throw std::runtime_error("no short words in " + corpus.name);
    std::vector<std::wstring> lines;
    // The words repeat from the start when there are too few: three words and a count of 5 give
    // words 0, 1, 2, 0, 1.
    while (lines.size() < count)
        lines.push_back(words[lines.size() % words.size()]);
    return lines;
}

}  // namespace nubo_bench
