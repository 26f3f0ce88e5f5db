// The UTF-8 decoder of the tools (see Utf8Decoder.h).
#include "Utf8Decoder.h"

#include <emmintrin.h>

#include <cstdint>

namespace nubo_tools {

namespace {

const wchar_t kReplacement = 0xFFFD;

// The length of the sequence a lead byte starts (0 for a byte that starts none), and the
// smallest value a sequence of that length may encode.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead < 0xC2)
        return 0;  // a continuation byte, or C0/C1, which only start overlong forms
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    if (lead < 0xFE)
        return 6;
    return 0;
}

const uint32_t kSmallest[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};

// Decodes the sequence at bytes[position]; returns its length, or 0 when it is not valid.
int DecodeOne(const unsigned char* bytes, std::size_t position, std::size_t end, uint32_t& c) {
    int length = SequenceLength(bytes[position]);
    if (length <= 1 || end - position < static_cast<std::size_t>(length)) {
        c = bytes[position];
        return length == 1 ? 1 : 0;
    }
    uint32_t value = bytes[position] & (0x7F >> length);
    for (int i = 1; i < length; i++) {
        unsigned char next = bytes[position + i];
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    c = value;
    return length;
}

// Widens the ASCII run at bytes[position] sixteen bytes at a time; returns where it stopped.
std::size_t WidenAscii(const unsigned char* bytes, std::size_t position, std::size_t end,
                       wchar_t* out, std::size_t& written) {
    const __m128i zero = _mm_setzero_si128();
    while (end - position >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + position));
        if (_mm_movemask_epi8(block) != 0)
            break;
        __m128i low = _mm_unpacklo_epi8(block, zero), high = _mm_unpackhi_epi8(block, zero);
        __m128i* target = reinterpret_cast<__m128i*>(out + written);
        _mm_storeu_si128(target, _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(target + 1, _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(target + 2, _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(target + 3, _mm_unpackhi_epi16(high, zero));
        position += 16;
        written += 16;
    }
    return position;
}

// Where the ASCII run at bytes[position] ends, sixteen bytes at a time and then one by one.
std::size_t SkipAscii(const unsigned char* bytes, std::size_t position, std::size_t end) {
    while (end - position >= 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + position));
        int high = _mm_movemask_epi8(block);
        if (high != 0)
            return position + __builtin_ctz(high);
        position += 16;
    }
    while (position < end && bytes[position] < 0x80)
        position++;
    return position;
}

}  // namespace

void CheckUtf8(const char* text, std::size_t begin, std::size_t end, InvalidByteSink& invalid) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t position = SkipAscii(bytes, begin, end); position < end;
         position = SkipAscii(bytes, position, end)) {
        uint32_t c;
        int length = DecodeOne(bytes, position, end, c);
        if (length == 0) {
            invalid.Report(position, bytes[position]);
            position++;
        } else {
            position += length;
        }
    }
}

void DecodeUtf8(const char* text, std::size_t begin, std::size_t end, std::wstring& decoded,
                std::vector<std::size_t>* offsets, InvalidByteSink& invalid) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t base = decoded.size();
    decoded.resize(base + (end - begin));  // never more characters than bytes
    wchar_t* out = &decoded[0] + base;
    std::size_t written = 0;
    std::size_t position = begin;
    while (position < end) {
        std::size_t from = position;
        position = WidenAscii(bytes, position, end, out, written);
        if (offsets) {
            for (std::size_t i = from; i < position; i++)
                offsets->push_back(i);
        }
        if (position >= end)
            break;
        uint32_t c;
        int length = DecodeOne(bytes, position, end, c);
        if (offsets)
            offsets->push_back(position);
        if (length == 0) {
            invalid.Report(position, bytes[position]);
            out[written++] = kReplacement;
            position++;
        } else {
            out[written++] = static_cast<wchar_t>(c);
            position += length;
        }
    }
    decoded.resize(base + written);
}

}  // namespace nubo_tools
