// How the demo's file names match the host's: as DOS found them, whatever their case (ASCII
// case folding only, as DOS folded them).
#pragma once

#include <string_view>

namespace emberglass::platform {

inline bool same_ignoring_case(std::string_view a, std::string_view b)
{
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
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

}  // namespace emberglass::platform
