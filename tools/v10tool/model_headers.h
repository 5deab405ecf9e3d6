// What a model file's header promises, checked against the bytes the file has before any importer
// sees it: a header that claims a billion vertices in a file of a hundred bytes, or that never
// ends, is refused here rather than left to allocate or to search for an end. Knows the headers of
// PLY and binary glTF (GLB, versions 1 and 2); other formats pass unchecked. Pure: bytes in,
// words out.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace emberglass::tools {

// Why the file's header cannot be true of a file of this size, as "its header ..."; "" when the
// header is believable or the format is not one checked here.
std::string model_header_problem(std::span<const std::uint8_t> bytes);

}  // namespace emberglass::tools
