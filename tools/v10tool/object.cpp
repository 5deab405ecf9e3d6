/*
 * Turns the tool's objects into .v10 bytes and back, and holds the helpers that read such files,
 * compact vertices and word the counts. Both directions pass through a heap-allocated
 * mesh::MeshStore: encode checks an object against the format's limits while filling the store and
 * then has the mesh encoder write it, and decode lets the mesh parser fill the store and copies
 * the result out. Coordinates are whole units in an Object but carry 16 fractional bits in the
 * store. Limits broken in encode end in a Failure, whereas bytes the parser refuses come back as a
 * Decoded with its reason.
 */
#include "object.h"

#include <map>
#include <memory>

#include "errors.h"
#include "files.h"
#include "mesh/object_format.h"
#include "wording.h"

namespace emberglass::tools {
namespace {

// The range also keeps the scaling in encode inside 32 bits: -32768 * 65536 is exactly the least
// std::int32_t, and 32768 * 65536 would overflow.
bool fits_word(std::int64_t value)
{
    return value >= -32768 && value <= 32767;
}

// how_many only picks singular or plural here; describe_counts writes the number in front.
std::string corner_count_name(std::size_t corners, std::size_t how_many)
{
    switch (corners) {
    case 3:
        return noun(how_many, "triangle", "triangles");
    case 4:
        return noun(how_many, "quadrilateral", "quadrilaterals");
    default:
        return noun(how_many, "face", "faces") + " of " + counted(corners, "corner", "corners");
    }
}

}  // namespace

std::vector<std::uint8_t> encode(const Object& object)
{
    // Both counts are checked before any copying, because the loops below index the store's arrays
    // by them.
    if (object.vertices.size() > std::size_t{mesh::max_vertices}) {
        throw Failure("it has " + std::to_string(object.vertices.size()) + " vertices; a .v10 file holds at most " +
                      std::to_string(mesh::max_vertices));
    }
    if (object.faces.size() > std::size_t{mesh::max_faces}) {
        throw Failure("it has " + std::to_string(object.faces.size()) + " faces; a .v10 file holds at most " +
                      std::to_string(mesh::max_faces));
    }
    // About 66 KB: on the heap rather than the stack.
    const auto store = std::make_unique<mesh::MeshStore>();
    store->vertex_count = static_cast<std::int32_t>(object.vertices.size());
    for (std::size_t i = 0; i < object.vertices.size(); ++i) {
        const Position& p = object.vertices[i];
        if (!fits_word(p.x) || !fits_word(p.y) || !fits_word(p.z)) {
            throw Failure("vertex " + std::to_string(i) + " has a coordinate outside -32768..32767");
        }
        mesh::Vertex& vertex = store->vertices[i];
        vertex.x = p.x * 65536;
        vertex.y = p.y * 65536;
        vertex.z = p.z * 65536;
    }
    store->face_count = static_cast<std::int32_t>(object.faces.size());
    for (std::size_t j = 0; j < object.faces.size(); ++j) {
        const Corners& corners = object.faces[j];
        if (corners.size() > std::size_t{mesh::max_corners}) {
            throw Failure("face " + std::to_string(j) + " has " + std::to_string(corners.size()) +
                          " corners; a .v10 file holds at most " + std::to_string(mesh::max_corners));
        }
        mesh::Face& face = store->faces[j];
        face.corner_count = static_cast<std::int32_t>(corners.size());
        for (std::size_t k = 0; k < corners.size(); ++k) {
            // An object without vertices therefore fails at its first corner, whatever the index.
            if (corners[k] < 0 || std::size_t(corners[k]) >= object.vertices.size()) {
                throw Failure("face " + std::to_string(j) + " names vertex " + std::to_string(corners[k]) +
                              ", which does not exist");
            }
            face.corners[k] = corners[k];
        }
    }
    // The encoder takes a span of fixed extent, so the buffer starts at the largest file size and
    // is cut to the bytes written.
    std::vector<std::uint8_t> bytes(mesh::max_object_file_bytes);
    const std::size_t size = mesh::encode_object(*store, std::span<std::uint8_t, mesh::max_object_file_bytes>(bytes));
    bytes.resize(size);
    return bytes;
}

Decoded decode(std::span<const std::uint8_t> bytes)
{
    const auto store = std::make_unique<mesh::MeshStore>();
    const mesh::ParseResult result = mesh::parse_object(bytes, *store);
    Decoded decoded;
    decoded.ok = result.ok;
    decoded.problem = result.problem;
    // On refusal the object stays empty, so callers must look at ok first.
    if (!result.ok) {
        return decoded;
    }
    for (int i = 0; i < mesh::used(store->vertex_count); ++i) {
        const mesh::Vertex& vertex = store->vertices[static_cast<std::size_t>(i)];
        // The shift undoes encode's scaling, 196608 giving 3 again; a fraction would round down,
        // -98304 (-1.5) giving -2.
        decoded.object.vertices.push_back({vertex.x >> 16, vertex.y >> 16, vertex.z >> 16});
    }
    for (int j = 0; j < mesh::used(store->face_count); ++j) {
        const mesh::Face& face = store->faces[static_cast<std::size_t>(j)];
        decoded.object.faces.emplace_back(face.corners.begin(), face.corners.begin() + mesh::used(face.corner_count));
    }
    return decoded;
}

std::vector<std::uint8_t> read_object_file(const std::string& path)
{
    // A file this long is most often a model given by mistake: the message says what to run instead.
    const std::string most_means = std::to_string(mesh::max_object_file_bytes) +
                                   " bytes, the most a .v10 file holds ('v10tool convert' makes a .v10 file "
                                   "from a model)";
    if (path == standard_stream) {
        return read_standard_input(mesh::max_object_file_bytes, most_means);
    }
    return read_input_file(path, mesh::max_object_file_bytes, most_means);
}

// Rewrites the corners in place and does not check them, so every index must already be valid.
// Faces 5 2 7 and 2 5 9 become 0 1 2 and 1 0 3, keeping old vertices 5, 2, 7, 9 in that order.
void drop_unused_vertices(Object& object)
{
    std::vector<int> renumbered(object.vertices.size(), -1);
    std::vector<Position> kept;
    for (Corners& face : object.faces) {
        for (int& c : face) {
            auto& slot = renumbered[static_cast<std::size_t>(c)];
            // -1 marks a vertex no face has named yet; later uses find the slot filled and share
            // it.
            if (slot < 0) {
                slot = static_cast<int>(kept.size());
                kept.push_back(object.vertices[static_cast<std::size_t>(c)]);
            }
            c = slot;
        }
    }
    object.vertices = std::move(kept);
}

std::string describe_counts(const Object& object)
{
    // An ordered map lists the kinds by rising corner count: two quadrilaterals and a triangle
    // give "(1 triangle, 2 quadrilaterals)".
    std::map<std::size_t, std::size_t> by_corners;
    for (const Corners& face : object.faces) {
        ++by_corners[face.size()];
    }
    std::string text =
        counted(object.vertices.size(), "vertex", "vertices") + ", " + counted(object.faces.size(), "face", "faces");
    if (!by_corners.empty()) {
        text += " (";
        bool first = true;
        for (const auto& [corners, how_many] : by_corners) {
            text += (first ? "" : ", ") + std::to_string(how_many) + " " + corner_count_name(corners, how_many);
            first = false;
        }
        text += ")";
    }
    return text;
}

}  // namespace emberglass::tools
