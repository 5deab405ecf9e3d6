// How v10tool writes numbers and counted nouns in its messages and reports: one place for the
// digits after the point and for singular against plural.
#pragma once

#include <cstddef>
#include <string>

namespace emberglass::tools {

// `value` with exactly `digits` digits after the point: decimal(2.25, 1) is "2.2" or "2.3" as
// printf rounds it.
std::string decimal(double value, int digits);

// `value` to six places with the trailing zeros and a bare point taken off: "1023", "0.5",
// "0.000001"; anything below half a millionth is "0".
std::string short_decimal(double value);

// `one` for a count of 1, `many` for any other.
std::string noun(std::size_t count, const std::string& one, const std::string& many);

// "1 face", "2 faces", "0 faces".
std::string counted(std::size_t count, const std::string& one, const std::string& many);

// "512 MiB", "3 GiB": a memory bound in a message.
std::string memory_words(std::size_t bytes);

}  // namespace emberglass::tools
