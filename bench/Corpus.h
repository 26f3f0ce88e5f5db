// The texts every workload runs over, built the same way on every Debian machine so that two runs
// compare: C source (the headers that libc6-dev and linux-libc-dev install, in sorted path order,
// whole files up to a size cap) and English prose (the license texts of base-files, repeated to
// the size of the C text). Files are read as UTF-8 and decoded to wide text once, outside every
// timed loop; the UTF-8 copy that byte-oriented engines (RE2, flex) read is encoded back from the
// wide text, so both copies hold exactly the same characters.
//
//   Corpus c = BuildCSourceCorpus(8 << 20);
//   c.wide;            // what nubo, PCRE2-32, Boost and std::wregex read
//   c.utf8;            // what RE2 and flex read
//   c.CharOffset(b);   // the character offset of UTF-8 byte offset b
#ifndef NUBO_BENCH_CORPUS_H
#define NUBO_BENCH_CORPUS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nubo_bench {

struct Corpus {
    std::string name;                  // what the text is, for messages and the report
    std::wstring wide;                 // the text as wide characters, all within U+0001..U+FFFF
    std::string utf8;                  // the same characters encoded as UTF-8
    std::vector<int32_t> charOfByte;   // character offset of each UTF-8 byte offset, plus the end
    std::vector<std::string> sources;  // the files the text was built from, in order

    int32_t CharOffset(size_t byteOffset) const { return charOfByte[byteOffset]; }
};

// The C headers listed by `dpkg -L libc6-dev linux-libc-dev`, regular files only, sorted by
// path; whole files are taken in that order while the total stays within `maxBytes`.
Corpus BuildCSourceCorpus(size_t maxBytes);

// The license texts of base-files (/usr/share/common-licenses, regular files only, sorted),
// repeated and cut at a line end so that the text has at most `chars` characters.
Corpus BuildProseCorpus(size_t chars);

// The first `count` whitespace-separated words of `corpus`, each at most `maxLength` characters
// long: short lines for validation workloads.
std::vector<std::wstring> BuildShortLines(const Corpus& corpus, size_t count, size_t maxLength);

// UTF-8 encoding of wide text whose characters all lie in U+0001..U+FFFF.
std::string EncodeUtf8(const std::wstring& text);

}  // namespace nubo_bench

#endif
