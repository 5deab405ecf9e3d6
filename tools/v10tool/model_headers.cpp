#include "model_headers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <sstream>
#include <string_view>
#include <vector>

namespace emberglass::tools {
namespace {

bool starts_with_word(std::span<const std::uint8_t> bytes, std::string_view word)
{
    if (bytes.size() < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(bytes[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// The bytes a property takes at least in a binary record; 0 for a type the reader does not know
// (it refuses such a header itself).
std::uint64_t binary_size(const std::string& type)
{
    static constexpr std::pair<std::string_view, std::uint64_t> sizes[]{
        {"char", 1},   {"uchar", 1},  {"int8", 1},    {"uint8", 1},  {"short", 2},  {"ushort", 2},
        {"int16", 2},  {"uint16", 2}, {"int", 4},     {"uint", 4},   {"int32", 4},  {"uint32", 4},
        {"float", 4},  {"float32", 4}, {"double", 8}, {"float64", 8},
    };
    for (const auto& [name, size] : sizes) {
        if (name == type) {
            return size;
        }
    }
    return 0;
}

struct PlyElement {
    std::string name;
    std::uint64_t count = 0;
    std::uint64_t binary_bytes = 0;  // the least a record takes in a binary file
    std::uint64_t properties = 0;
};

// The least a record of `element` takes: in text every value is at least a digit and a
// separator (a list at least its length), in binary the sizes of its scalars and list lengths.
// Never less than a byte, so that a count of records without properties is bounded too.
std::uint64_t least_record_bytes(const PlyElement& element, bool binary)
{
    return std::max<std::uint64_t>(1, binary ? element.binary_bytes : 2 * element.properties);
}

std::string ply_problem(std::span<const std::uint8_t> bytes)
{
    // The header is lines of words up to the one that is "end_header"; the data follows it.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<PlyElement> elements;
    bool binary = false;
    std::size_t line_start = 0;
    for (;;) {
        const std::size_t line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos) {
            return "its header does not end: there is no end_header line in the file";
        }
        std::istringstream words{std::string(text.substr(line_start, line_end - line_start))};
        line_start = line_end + 1;
        std::string keyword;
        words >> keyword;
        if (keyword == "end_header") {
            break;
        }
        if (keyword == "format") {
            std::string format;
            words >> format;
            binary = format.starts_with("binary");
        } else if (keyword == "element") {
            PlyElement element;
            std::string count;
            words >> element.name >> count;
            const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), element.count);
            if (error != std::errc{} || end != count.data() + count.size()) {
                return "its header gives the element '" + element.name + "' the count '" + count +
                       "', which is not a whole number";
            }
            elements.push_back(element);
        } else if (keyword == "property" && !elements.empty()) {
            std::string type, length_type;
            words >> type;
            if (type == "list") {
                words >> length_type;
                type = length_type;  // an empty list is its length alone
            }
            elements.back().binary_bytes += binary_size(type);
            ++elements.back().properties;
        }
    }
    const std::uint64_t data_bytes = bytes.size() - line_start;
    std::uint64_t needed = 0;
    for (const PlyElement& element : elements) {
        const std::uint64_t least = least_record_bytes(element, binary);
        // The last value of a text file needs no separator after it.
        const std::uint64_t slack = binary ? 0 : 1;
        const std::uint64_t left = data_bytes + slack - needed;
        if (element.count > left / least) {
            return "its header claims " + std::to_string(element.count) + " records of the element '" +
                   element.name + "', more than the " + std::to_string(data_bytes - std::min(needed, data_bytes)) +
                   " bytes left for them can hold (each takes at least " + std::to_string(least) + ")";
        }
        needed += element.count * least;
    }
    return "";
}

std::uint32_t little_endian_32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// Binary glTF: a header of 12 bytes (magic, version, total length), then in version 2 chunks of
// a length and a type before their data, in version 1 one content of a length and a format.
std::string glb_problem(std::span<const std::uint8_t> bytes)
{
    const std::uint64_t size = bytes.size();
    if (size < 20) {
        return "its binary glTF header is cut off: the file has " + std::to_string(size) + " bytes";
    }
    const std::uint32_t version = little_endian_32(bytes, 4);
    const std::uint64_t length = little_endian_32(bytes, 8);
    if (length > size) {
        return "its binary glTF header claims " + std::to_string(length) + " bytes, but the file has " +
               std::to_string(size);
    }
    if (version == 1) {
        const std::uint64_t content = little_endian_32(bytes, 12);
        if (content > length - 20) {
            return "its binary glTF header claims a content of " + std::to_string(content) +
                   " bytes, more than the file holds after the header";
        }
        return "";
    }
    for (std::uint64_t at = 12; at + 8 <= length;) {
        const std::uint64_t chunk = little_endian_32(bytes, static_cast<std::size_t>(at));
        if (chunk > length - at - 8) {
            return "its binary glTF header claims a chunk of " + std::to_string(chunk) + " bytes at byte " +
                   std::to_string(at) + ", more than the file holds after it";
        }
        at += 8 + chunk;
    }
    return "";
}

}  // namespace

std::string model_header_problem(std::span<const std::uint8_t> bytes)
{
    // As the importer tells them: PLY by its first word, binary glTF by its magic.
    if (starts_with_word(bytes, "ply") && bytes.size() > 3 && std::isspace(bytes[3])) {
        return ply_problem(bytes);
    }
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0) {
        return glb_problem(bytes);
    }
    return "";
}

}  // namespace emberglass::tools
