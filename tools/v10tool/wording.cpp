/*
 * Builds message fragments as returned strings, holding no state; short_decimal trims what decimal
 * prints, and counted puts the number before the word noun picks.
 */
#include "wording.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace emberglass::tools {

std::string decimal(double value, int digits)
{
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*f", digits, value);
    return text.data();
}

std::string short_decimal(double value)
{
    std::string text = decimal(value, 6);
    // Six digits guarantee a point, so the trimming stops there at the latest and whole-number
    // zeros survive: "1000.000000" becomes "1000.", then "1000".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

std::string noun(std::size_t count, const std::string& one, const std::string& many)
{
    return count == 1 ? one : many;
}

std::string counted(std::size_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + " " + noun(count, one, many);
}

namespace {

constexpr std::size_t listed_at_most = 8;

}  // namespace

std::string subject(const std::string& one, const std::string& many, const std::vector<int>& indexes,
                    const std::string& one_verb, const std::string& many_verb)
{
    if (indexes.size() == 1) {
        return one + " " + std::to_string(indexes[0]) + " " + one_verb;
    }
    std::string text = many + " ";
    const std::size_t shown = std::min(indexes.size(), listed_at_most);
    for (std::size_t i = 0; i < shown; ++i) {
        // "and" joins the final index only when the list is complete; with 12 indexes the eighth
        // still follows a comma, since " and 4 more" closes the list.
        const bool last = i + 1 == shown && shown == indexes.size();
        text += (i == 0 ? "" : (last ? " and " : ", ")) + std::to_string(indexes[i]);
    }
    if (shown < indexes.size()) {
        text += " and " + std::to_string(indexes.size() - shown) + " more";
    }
    return text + " " + many_verb;
}

std::string memory_words(std::size_t bytes)
{
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    // Only whole multiples of 1024 MiB are written in GiB, so 1536 MiB stays "1536 MiB"; below,
    // the division drops any part of a MiB.
    if (bytes % (1024 * mebibyte) == 0) {
        return std::to_string(bytes / (1024 * mebibyte)) + " GiB";
    }
    return std::to_string(bytes / mebibyte) + " MiB";
}

}  // namespace emberglass::tools
