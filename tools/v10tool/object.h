// v10tool's working form of an object: whole-unit vertices and faces as lists of corner
// indexes, free of the demo's capacities; and its way to and from .v10 bytes, which goes through
// the demo's own parser and encoder so that the tool and the demo agree on every file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vector.h"

namespace emberglass::tools {

struct Position {
    std::int32_t x = 0, y = 0, z = 0;  // whole units
    friend bool operator==(const Position&, const Position&) = default;
    friend auto operator<=>(const Position&, const Position&) = default;
};

using Corners = std::vector<int>;  // indexes into Object::vertices, in drawing order

struct Object {
    std::vector<Position> vertices;
    std::vector<Corners> faces;
};

inline Vector to_vector(const Position& p)
{
    return {double(p.x), double(p.y), double(p.z)};
}

inline std::int64_t squared_radius(const Position& p)
{
    return std::int64_t{p.x} * p.x + std::int64_t{p.y} * p.y + std::int64_t{p.z} * p.z;
}

// The file's bytes. Throws Failure naming the first count, corner count, coordinate or index
// that the format cannot hold; the distance limit is the caller's to check (parse_object does).
std::vector<std::uint8_t> encode(const Object& object);

struct Decoded {
    bool ok = false;
    std::string problem;  // parse_object's reason, word for word, when !ok
    Object object;        // what the demo would load: negative counts read as none
};
Decoded decode(std::span<const std::uint8_t> bytes);

// The bytes of a .v10 file, refused when it is longer than any .v10 file can be (which also
// keeps an endless or huge input from being read at all); throws Failure as read_input_file does.
// `-` reads standard input.
std::vector<std::uint8_t> read_object_file(const std::string& path);

// Keeps only the vertices the faces use, in the order the faces first use them.
void drop_unused_vertices(Object& object);

// "300 vertices, 300 faces (300 quadrilaterals)": the counts and the faces by corner count.
std::string describe_counts(const Object& object);

}  // namespace emberglass::tools
