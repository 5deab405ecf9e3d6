// How v10tool writes numbers and counted nouns in its messages and reports: one place for the
// digits after the point and for singular against plural.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

// "face 3 is", "faces 3 and 7 are", "faces 1, 2, 3, 4, 5, 6, 7, 8 and 4 more are": `one` or
// `many`, the indexes (at most eight of them named), and the verb that agrees.
std::string subject(const std::string& one, const std::string& many, const std::vector<int>& indexes,
                    const std::string& one_verb, const std::string& many_verb);

// "512 MiB", "3 GiB": a memory bound in a message.
std::string memory_words(std::size_t bytes);

}  // namespace emberglass::tools
