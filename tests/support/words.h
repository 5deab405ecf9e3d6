// Objects written by hand in tests: the words of a .v10 file as its bytes. Plain C++ with no
// part of the program, so that unit tests and the tests that run the programs share it.
#pragma once

#include <cstdint>
#include <vector>

namespace emberglass::testing_support {

// Signed 16-bit words as a .v10 file stores them, low byte first.
inline std::vector<std::uint8_t> words(const std::vector<int>& values)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(values.size() * 2);
    for (const int value : values) {
        const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

}  // namespace emberglass::testing_support
