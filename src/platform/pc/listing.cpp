/*
 * Prints the object files of the current directory as a listing in columns. Control flows from
 * list_object_files: the directory walk gathers the names of regular files with the right
 * extension, in whatever order the file system gives them, then the formatter sorts them, makes
 * them printable and lays them out in rows, and the finished text goes to the console in one
 * write. File names may hold arbitrary bytes, so control characters and malformed UTF-8 are
 * replaced by '?' before the widths are measured.
 */
#include "platform/pc/listing.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/pc/pc.h"

namespace emberglass::platform {
namespace {

// The cast matters: std::tolower is undefined for a negative char other than EOF.
char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Names equal but for case fall back to a byte comparison, so their order is fixed: "TORUS.V10"
// comes before "torus.v10".
bool less_ignoring_case(const std::string& a, const std::string& b)
{
    const bool folded_less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                          [](char x, char y) { return lower(x) < lower(y); });
    const bool folded_greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                             [](char x, char y) { return lower(x) < lower(y); });
    if (folded_less != folded_greater) {
        return folded_less;
    }
    return a < b;
}

// The length of the valid UTF-8 character at the start of `text`, or 0 if none starts there.
std::size_t utf8_length(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t least = 0;
    std::uint32_t code = 0;
    // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 only codes
    // past 0x10FFFF. `least` is the smallest code that needs this length.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 0x29 =
        // 0xE9.
        code = code << 6 | (byte(i) & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool c1_control = code >= 0x80 && code <= 0x9F;
    // E0 80 AF decodes to 0x2F, below the 0x800 that three bytes must reach, and is refused as
    // overlong.
    if (code < least || code > 0x10FFFF || surrogate || c1_control) {
        return 0;
    }
    return length;
}

}  // namespace

std::string printable_name(std::string_view name)
{
    std::string shown;
    shown.reserve(name.size());
    while (!name.empty()) {
        const auto c = static_cast<unsigned char>(name.front());
        std::size_t length = 1;
        if (c < 0x20 || c == 0x7F) {
            // This must come before the utf8_length branch, which refuses C1 controls and would
            // leave two marks, one for each byte.
            shown += '?';
        } else if (c == 0xC2 && name.size() > 1 && static_cast<unsigned char>(name[1]) >= 0x80 &&
                   static_cast<unsigned char>(name[1]) <= 0x9F) {
            length = 2;  // a C1 control in UTF-8: one character, one mark
            shown += '?';
        } else if (c < 0x80) {
            shown += name.front();
        } else if ((length = utf8_length(name)) > 0) {
            shown.append(name.substr(0, length));
        } else {
            // utf8_length has just set this to 0; without the reset nothing would be removed and
            // the loop would never end.
            length = 1;
            shown += '?';
        }
        name.remove_prefix(length);
    }
    return shown;
}

bool is_object_file_name(std::string_view name)
{
    constexpr std::string_view extension = ".v10";
    // A shorter name would make the subtraction below wrap around and substr throw.
    if (name.size() < extension.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - extension.size());
    return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) { return lower(a) == b; });
}

std::string format_wide_listing(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end(), less_ignoring_case);
    // Replaced only after sorting, so the order follows the real names and not their '?' marks.
    for (std::string& name : names) {
        name = printable_name(name);
    }
    std::size_t longest = 0;
    for (const std::string& name : names) {
        longest = std::max(longest, name.size());
    }
    // Two spaces part the columns: a longest name of 9 bytes gives a width of 11, and a 7-byte
    // name is followed by 4 spaces. At least one column is kept for names wider than the listing,
    // as `% columns` below needs it nonzero.
    const std::size_t column_width = longest + 2;
    const std::size_t columns = std::max<std::size_t>(1, listing_width / column_width);

    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += names[i];
        const bool row_ends = (i + 1) % columns == 0 || i + 1 == names.size();
        if (row_ends) {
            text += '\n';
        } else {
            text.append(column_width - names[i].size(), ' ');
        }
    }
    return text;
}

std::vector<std::string> object_files_in_current_directory()
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads report file system failures without throwing; one ends the walk,
    // and the names found so far are returned.
    std::filesystem::directory_iterator entries(std::filesystem::current_path(error), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        // Kept apart from `error`, so an entry whose type cannot be told is skipped without ending
        // the walk.
        std::error_code type_error;
        const std::string name = entries->path().filename().string();
        if (is_object_file_name(name) && entries->is_regular_file(type_error)) {
            names.push_back(name);
        }
    }
    return names;
}

void list_object_files()
{
    console_write(format_wide_listing(object_files_in_current_directory()));
}

}  // namespace emberglass::platform
