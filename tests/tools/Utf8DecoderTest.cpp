// The tools' UTF-8 decoder against glibc's mbrtowc in C.UTF-8: the same characters, the same
// invalid bytes at the same offsets, and the same byte offsets of each character, over every
// one- and two-byte text, every lead byte with every continuation pattern, and random texts;
// and the check that only looks for invalid bytes finds the same ones.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "Utf8Decoder.h"

namespace {

using nubo_tools::CheckUtf8;
using nubo_tools::DecodeUtf8;
using nubo_tools::InvalidByteSink;

struct Collect : InvalidByteSink {
    std::vector<std::pair<std::size_t, unsigned char>> bytes;
    void Report(std::size_t offset, unsigned char byte) override {
        bytes.push_back({offset, byte});
    }
};

struct Decoded {
    std::wstring text;
    std::vector<std::size_t> offsets;
    std::vector<std::pair<std::size_t, unsigned char>> invalid;
    bool operator==(const Decoded& o) const {
        return text == o.text && offsets == o.offsets && invalid == o.invalid;
    }
};

// What the mbrtowc path has always done: one invalid byte at a time becomes U+FFFD.
Decoded WithMbrtowc(const std::string& bytes) {
    Decoded d;
    std::mbstate_t state{};
    for (std::size_t at = 0; at < bytes.size();) {
        d.offsets.push_back(at);
        wchar_t c;
        std::size_t used = std::mbrtowc(&c, bytes.data() + at, bytes.size() - at, &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            d.invalid.push_back({at, static_cast<unsigned char>(bytes[at])});
            state = std::mbstate_t{};
            c = 0xFFFD;
            used = 1;
        } else if (used == 0) {
            used = 1;
        }
        d.text.push_back(c);
        at += used;
    }
    return d;
}

Decoded WithDecoder(const std::string& bytes) {
    Decoded d;
    Collect invalid;
    DecodeUtf8(bytes.data(), 0, bytes.size(), d.text, &d.offsets, invalid);
    d.invalid = invalid.bytes;
    return d;
}

class Utf8DecoderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }

    // The decoder gives what mbrtowc gives, and the check without decoding finds the same
    // invalid bytes.
    void ExpectSame(const std::string& bytes) {
        Decoded decoded = WithDecoder(bytes);
        ASSERT_TRUE(decoded == WithMbrtowc(bytes)) << Hex(bytes);
        Collect checked;
        CheckUtf8(bytes.data(), 0, bytes.size(), checked);
        ASSERT_EQ(checked.bytes, decoded.invalid) << Hex(bytes);
    }
    static std::string Hex(const std::string& bytes) {
        std::string out;
        char buffer[4];
        for (unsigned char b : bytes) {
            std::snprintf(buffer, sizeof buffer, "%02X ", b);
            out += buffer;
        }
        return out;
    }
};

TEST_F(Utf8DecoderTest, EveryShortTextDecodesAsMbrtowcDecodesIt) {
    for (int a = 0; a < 256; a++) {
        ExpectSame(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; b++)
            ExpectSame(std::string{static_cast<char>(a), static_cast<char>(b)});
    }
}

// Each lead byte from C0 on, followed by bytes from the edges of the continuation range and
// around it, at every length up to six, with ASCII after it.
TEST_F(Utf8DecoderTest, LeadBytesWithEveryKindOfFollowerDecodeAlike) {
    const unsigned char followers[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90,
                                       0x9F, 0xA0, 0xBF, 0xC0, 0xE0, 0xFF};
    for (int lead = 0xC0; lead < 256; lead++) {
        for (unsigned char first : followers) {
            for (unsigned char rest : followers) {
                for (int length = 2; length <= 6; length++) {
                    std::string bytes(1, static_cast<char>(lead));
                    bytes += static_cast<char>(first);
                    while (static_cast<int>(bytes.size()) < length)
                        bytes += static_cast<char>(rest);
                    ExpectSame(bytes + "x");
                }
            }
        }
    }
}

// Long texts cross the sixteen-byte ASCII blocks at every alignment.
TEST_F(Utf8DecoderTest, RandomTextsDecodeAlike) {
    std::mt19937 random(17);
    const char* pieces[] = {"a",
                            "0123456789abcdef",
                            "\xc3\xa9",
                            "\xe2\x82\xac",
                            "\xf0\x9f\x98\x80",
                            "\xff",
                            "\xc3",
                            "\xed\xa0\x80",
                            "\n",
                            ""};  // [9]: a NUL
    for (int round = 0; round < 2000; round++) {
        std::string bytes;
        int count = random() % 40;
        for (int i = 0; i < count; i++) {
            int which = random() % 10;
            bytes += which == 9 ? std::string(1, '\0') : std::string(pieces[which]);
        }
        ExpectSame(bytes);
    }
}

}  // namespace
