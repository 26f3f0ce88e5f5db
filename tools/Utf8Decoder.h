// Decoding UTF-8 into wide text without the C library's converter, for the tools' hot path.
//
// Runs of ASCII go sixteen bytes at a time (SSE2: a movemask tells whether a block holds a byte
// of 0x80 or more; if not, the bytes are widened to 32-bit characters). Other sequences are
// decoded one by one by arithmetic on the lead byte, with no table. What counts as valid is
// exactly what glibc's mbrtowc accepts in a UTF-8 locale, so that switching decoders changes
// nothing a user sees: one to six bytes, no overlong form, no UTF-16 surrogate (U+D800 to
// U+DFFF), values up to 0x7FFFFFFF. Every byte that does not start a valid sequence is one
// invalid byte: it becomes U+FFFD and decoding goes on at the next byte, as the mbrtowc path does.
#ifndef NUBO_TOOLS_UTF8DECODER_H
#define NUBO_TOOLS_UTF8DECODER_H

#include <cstddef>
#include <string>
#include <vector>

namespace nubo_tools {

// Receives the offset and value of each invalid byte, in order.
class InvalidByteSink {
public:
    virtual void Report(std::size_t offset, unsigned char byte) = 0;

protected:
    ~InvalidByteSink() = default;
};

// Appends the characters of bytes[begin, end) to `text`. With `offsets`, appends the byte
// offset at which each character starts (not the final end).
void DecodeUtf8(const char* bytes, std::size_t begin, std::size_t end, std::wstring& text,
                std::vector<std::size_t>* offsets, InvalidByteSink& invalid);

// Reports the invalid bytes of bytes[begin, end) as DecodeUtf8 would, without decoding.
void CheckUtf8(const char* bytes, std::size_t begin, std::size_t end, InvalidByteSink& invalid);

}  // namespace nubo_tools

#endif  // NUBO_TOOLS_UTF8DECODER_H
