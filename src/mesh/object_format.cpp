/*
 * Turns the bytes of an object file into a mesh store and back. parse_object pulls one 16-bit word
 * at a time from a WordReader, checks each count and index before using it, and returns through
 * refuse at the first problem, leaving the store partly filled. encode_object walks the store in
 * the same order, so a change to the layout has to be made in both.
 */
#include "mesh/object_format.h"

#include <array>
#include <cassert>
#include <string>
#include <utility>

#include "basics/fixed_point.h"

namespace emberglass::mesh {
namespace {

// Reads the file's words in order and names what it was reading when they ran out.
class WordReader {
public:
    explicit WordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool next(std::int16_t& word)
    {
        // offset_ never passes the size, so the unsigned subtraction cannot wrap. A single
        // leftover byte counts as the end: it is not consumed and word keeps its value.
        if (bytes_.size() - offset_ < 2) {
            return false;
        }
        // Low byte first: FE FF becomes 0xFFFE, which the cast to int16_t turns into -2.
        const auto low = static_cast<unsigned>(bytes_[offset_]);
        const auto high = static_cast<unsigned>(bytes_[offset_ + 1]);
        offset_ += 2;
        word = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

ParseResult refuse(std::string problem)
{
    return {false, std::move(problem)};
}

std::string number(long long value)
{
    return std::to_string(value);
}

}  // namespace

ParseResult parse_object(std::span<const std::uint8_t> bytes, MeshStore& store)
{
    WordReader reader(bytes);
    std::int16_t word = 0;

    if (!reader.next(word)) {
        return refuse(bytes.empty() ? "the file is empty" : "the file ends inside the vertex count");
    }
    // A negative count is kept: with -3 no vertex is read and the next word is taken as the face
    // count.
    store.vertex_count = word;
    if (store.vertex_count > max_vertices) {
        return refuse("it has " + number(store.vertex_count) + " vertices; at most " + number(max_vertices) +
                      " are supported");
    }
    for (int i = 0; i < used(store.vertex_count); ++i) {
        std::array<std::int16_t, 3> position{};
        for (std::int16_t& coordinate : position) {
            if (!reader.next(coordinate)) {
                return refuse("the file ends inside vertex " + number(i) + " of " + number(store.vertex_count));
            }
        }
        // 64 bits are needed: three coordinates of -32768 give 3221225472, more than an int32_t
        // holds. Against the limit, (1023, 0, 0) gives 1046529 and passes, while (1024, 0, 0)
        // gives 1048576 and is refused.
        const std::int64_t squared = std::int64_t{position[0]} * position[0] + std::int64_t{position[1]} * position[1] +
                                     std::int64_t{position[2]} * position[2];
        if (squared > max_squared_radius) {
            return refuse("vertex " + number(i) + " (" + number(position[0]) + ", " + number(position[1]) + ", " +
                          number(position[2]) + ") is too far from the origin: x*x + y*y + z*z is " + number(squared) +
                          ", at most " + number(max_squared_radius) + " is supported");
        }
        Vertex& vertex = store.vertices[static_cast<std::size_t>(i)];
        vertex.x = shift_left_16(position[0]);
        vertex.y = shift_left_16(position[1]);
        vertex.z = shift_left_16(position[2]);
    }

    if (!reader.next(word)) {
        return refuse("the file ends before the face count");
    }
    store.face_count = word;
    if (store.face_count > max_faces) {
        return refuse("it has " + number(store.face_count) + " faces; at most " + number(max_faces) + " are supported");
    }
    for (int j = 0; j < used(store.face_count); ++j) {
        Face& face = store.faces[static_cast<std::size_t>(j)];
        const std::string which = "face " + number(j) + " of " + number(store.face_count);
        if (!reader.next(word)) {
            return refuse("the file ends before " + which);
        }
        face.corner_count = word;
        if (face.corner_count > max_corners) {
            return refuse(which + " has " + number(face.corner_count) + " corners; at most " + number(max_corners) +
                          " are supported");
        }
        // compute_normals reads slots 0 to 2 whatever the corner count, so unused slots must hold
        // an index inside the vertex table and nothing left from an earlier load.
        face.corners.fill(0);
        for (int k = 0; k < used(face.corner_count); ++k) {
            if (!reader.next(word)) {
                return refuse("the file ends inside " + which + " (corner " + number(k) + " of " +
                              number(face.corner_count) + ")");
            }
            if (store.vertex_count <= 0) {
                // A vertex count of zero or below leaves no index to name: say so instead of "0..-1".
                return refuse(which + ", corner " + number(k) + ": vertex index " + number(word) +
                              " names no vertex: the object has no vertices");
            }
            // compute_normals indexes the vertex table with these values unchecked and relies on
            // this test. With 8 vertices, 7 passes and 8 is refused.
            if (word < 0 || word >= store.vertex_count) {
                return refuse(which + ", corner " + number(k) + ": vertex index " + number(word) +
                              " is outside 0.." + number(static_cast<long long>(used(store.vertex_count)) - 1));
            }
            face.corners[static_cast<std::size_t>(k)] = word;
        }
        // The value is dropped, but the word must be there, after the last face too.
        if (!reader.next(word)) {
            return refuse("the file ends inside " + which + " (its closing word)");
        }
    }
    return {true, {}};
}

std::size_t encode_object(const MeshStore& store, std::span<std::uint8_t, max_object_file_bytes> bytes)
{
    // These limits keep put inside the buffer: 600 vertices and 300 faces of 20 corners fill
    // exactly 2 + 3600 + 2 + 13200 = 16804 bytes.
    assert(store.vertex_count <= max_vertices && store.face_count <= max_faces);
    std::size_t offset = 0;
    const auto put = [&](std::int32_t value) {
        const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
        bytes[offset] = static_cast<std::uint8_t>(word & 0xFF);
        bytes[offset + 1] = static_cast<std::uint8_t>(word >> 8);
        offset += 2;
    };
    put(store.vertex_count);
    for (int i = 0; i < used(store.vertex_count); ++i) {
        const Vertex& vertex = store.vertices[static_cast<std::size_t>(i)];
        // The shift rounds down: -1.5 is stored as -98304 and is written as -2. Coordinates from
        // parse_object have no fraction and come back unchanged.
        put(vertex.x >> 16);
        put(vertex.y >> 16);
        put(vertex.z >> 16);
    }
    put(store.face_count);
    for (int j = 0; j < used(store.face_count); ++j) {
        const Face& face = store.faces[static_cast<std::size_t>(j)];
        assert(face.corner_count <= max_corners);
        put(face.corner_count);
        for (int k = 0; k < used(face.corner_count); ++k) {
            put(face.corners[static_cast<std::size_t>(k)]);
        }
        put(0);
    }
    return offset;
}

}  // namespace emberglass::mesh
