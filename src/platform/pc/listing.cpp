#include "platform/pc/listing.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/pc/pc.h"

namespace emberglass::platform {
namespace {

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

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

}  // namespace

bool is_object_file_name(std::string_view name)
{
    constexpr std::string_view extension = ".v10";
    if (name.size() < extension.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - extension.size());
    return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) { return lower(a) == b; });
}

std::string format_wide_listing(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end(), less_ignoring_case);
    std::size_t longest = 0;
    for (const std::string& name : names) {
        longest = std::max(longest, name.size());
    }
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
    std::filesystem::directory_iterator entries(std::filesystem::current_path(error), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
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
