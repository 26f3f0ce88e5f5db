// What the fuzz targets share: reading characters from the raw input and stopping the run on a
// broken promise, so that libFuzzer records the input as a crash.
//
//   const std::wstring pattern = regex_test::Decode(data, end, 24);  // up to a zero byte
//   regex_test::Check(pattern.size() <= 24);
#ifndef NUBO_FUZZ_FUZZINPUT_H
#define NUBO_FUZZ_FUZZINPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace nubo {
namespace regex_test {

// Decodes bytes, each the character of its code, up to a zero byte (which it consumes), the end
// or `limit` characters.
inline std::wstring Decode(const uint8_t*& data, const uint8_t* end, size_t limit) {
    std::wstring text;
    while (data < end && text.size() < limit) {
        const uint8_t byte = *data++;
        if (byte == 0)
            break;
        text += static_cast<wchar_t>(byte);
    }
    return text;
}

// Aborts the run when a checked promise does not hold.
inline void Check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace regex_test
}  // namespace nubo

#endif  // NUBO_FUZZ_FUZZINPUT_H
