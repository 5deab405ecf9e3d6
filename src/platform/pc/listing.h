// The wide directory listing the demo shows before its prompt, made with the standard library
// (no command interpreter is run).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace emberglass::platform {

inline constexpr std::size_t listing_width = 80;

// True for names ending in ".v10" in any letter case.
bool is_object_file_name(std::string_view name);

// `name` as it may be shown on a terminal: every byte that could move the cursor, retitle the
// window or start an escape sequence becomes '?' (C0 controls, DEL, C1 controls written in UTF-8,
// and bytes that are not part of a valid UTF-8 character); the rest is unchanged.
std::string printable_name(std::string_view name);

// The names sorted (ignoring letter case, then by bytes), in columns as wide as the longest
// name plus two, as many columns as fit in 80 characters; one line per row, no trailing blanks.
// Names are shown as printable_name shows them.
std::string format_wide_listing(std::vector<std::string> names);

// The .v10 regular files of the current directory, in no particular order; none if it cannot be read.
std::vector<std::string> object_files_in_current_directory();

}  // namespace emberglass::platform
