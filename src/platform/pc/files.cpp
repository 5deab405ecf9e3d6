#include "platform/pc/files.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace emberglass::platform {
namespace {

char fold(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::FILE* open_file_ignoring_case(const char* name)
{
    if (std::FILE* exact = std::fopen(name, "rb")) {
        return exact;
    }
    const int exact_error = errno;
    if (exact_error != ENOENT) {
        return nullptr;  // the file is there but cannot be read: no other file stands in for it
    }
    const std::filesystem::path wanted(name);
    const std::string wanted_name = wanted.filename().string();
    std::filesystem::path directory = wanted.parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    std::error_code failure;
    std::filesystem::path match;
    int matches = 0;
    for (std::filesystem::directory_iterator entry(directory, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        if (same_ignoring_case(entry->path().filename().string(), wanted_name)) {
            match = entry->path();
            ++matches;
        }
    }
    if (matches != 1) {
        errno = exact_error;
        return nullptr;
    }
    return std::fopen(match.c_str(), "rb");
}

}  // namespace emberglass::platform
