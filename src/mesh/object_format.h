// The .v10 object file: little-endian signed 16-bit words, the vertex count, x y z per vertex,
// the face count, then per face its corner count, its corner indexes and one ignored word.
// Pure: bytes in, a mesh store or a reason out, and back. Knows nothing of files, the console
// or the platform; load_object (mesh/load_object.h) adds the dialogue, the tools the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "mesh/mesh.h"

namespace emberglass::mesh {

// Everything past the largest object the store can hold is trailing data, never read.
inline constexpr std::size_t max_object_file_bytes = 2 + 6 * max_vertices + 2 + max_faces * (4 + 2 * max_corners);

// A vertex farther than this from the origin (squared, in whole units) is refused: the turned
// object must stay in front of the viewer 1024 units away, with margin for the rounding of the
// turn, so that projected corners stay less than 32768 pixels apart.
inline constexpr std::int64_t max_squared_radius = 1048320;

struct ParseResult {
    bool ok = false;
    std::string problem;  // why the file was refused, one line without an end
};

// Fills `store` from the file's bytes, or leaves it in an unspecified state and says why not.
ParseResult parse_object(std::span<const std::uint8_t> bytes, MeshStore& store);

// The file's bytes for `store`, which parse_object reads back to the same model fields: the
// counts as stored (a count below zero is written as it is and lists nothing), each coordinate's
// whole part (16.16 rounded down), and 0 for the word after each face. The demo never writes a
// file; the tools do, through this one definition of the format. Returns the bytes written.
std::size_t encode_object(const MeshStore& store, std::span<std::uint8_t, max_object_file_bytes> bytes);

}  // namespace emberglass::mesh
