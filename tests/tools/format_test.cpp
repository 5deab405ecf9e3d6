// The encoder beside the demo's parser: what parse_object reads, encode_object writes back so
// that parse_object reads the same object again; the shipped files come back byte for byte.
#include <gtest/gtest.h>

#include <memory>

#include "mesh/object_format.h"
#include "tool_support.h"

namespace emberglass::tool_tests {
namespace {

// The encoder takes a span of fixed extent, so the vector must have exactly the largest size
// beforehand, whatever the model needs; the returned size then cuts off the unused rest.
std::vector<std::uint8_t> encoded(const mesh::MeshStore& store)
{
    std::vector<std::uint8_t> bytes(mesh::max_object_file_bytes);
    const std::size_t size =
        mesh::encode_object(store, std::span<std::uint8_t, mesh::max_object_file_bytes>(bytes));
    bytes.resize(size);
    return bytes;
}

// The counts are compared as stored, so that -5 has to come back as -5 and not as 0, while the
// loops run over mesh::used of them. They come first and with ASSERT, because each bounds the loop
// after it.
void expect_same_model(const mesh::MeshStore& a, const mesh::MeshStore& b)
{
    ASSERT_EQ(a.vertex_count, b.vertex_count);
    for (int i = 0; i < mesh::used(a.vertex_count); ++i) {
        const auto v = static_cast<std::size_t>(i);
        EXPECT_EQ(a.vertices[v].x, b.vertices[v].x) << "vertex " << i;
        EXPECT_EQ(a.vertices[v].y, b.vertices[v].y) << "vertex " << i;
        EXPECT_EQ(a.vertices[v].z, b.vertices[v].z) << "vertex " << i;
    }
    ASSERT_EQ(a.face_count, b.face_count);
    for (int j = 0; j < mesh::used(a.face_count); ++j) {
        const auto f = static_cast<std::size_t>(j);
        EXPECT_EQ(a.faces[f].corner_count, b.faces[f].corner_count) << "face " << j;
        EXPECT_EQ(a.faces[f].corners, b.faces[f].corners) << "face " << j;
    }
}

TEST(V10Format, EncodingWhatTheParserReadGivesItBack)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool same_bytes;  // false where the file holds what the model does not keep
    };
    // In the row with a negative corner count, the words are one vertex (-7, 8, -9), then one face
    // of -2 corners, for which no corners follow, and the 0 after the face.
    std::vector<Case> cases{
        {"nothing at all", words({0, 0}), true},
        {"a negative vertex count", words({-5, 1, 0, 0}), true},
        {"a negative corner count", words({1, -7, 8, -9, 1, -2, 0}), true},
        {"the coordinate limits", words({3, 1023, 0, 0, 0, -1023, 0, 591, 591, -591, 1, 3, 2, 1, 0, 0}), true},
        {"a word after a face that is not 0", words({3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 3, 0, 1, 2, 77}), false},
        {"trailing data", words({1, 5, 5, 5, 0, 1234, 5678}), false},
    };
    for (const char* asset : {"cube.v10", "torus.v10", "sphere.v10"}) {
        cases.push_back({asset, read_bytes(assets_directory / asset), true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto first = std::make_unique<mesh::MeshStore>();
        const mesh::ParseResult parsed = mesh::parse_object(c.bytes, *first);
        ASSERT_TRUE(parsed.ok) << parsed.problem;
        const std::vector<std::uint8_t> bytes = encoded(*first);
        // An equality with the flag, so a row marked false has to come back different. With
        // trailing data, the model ends after five words, and 1234 and 5678 are not part of it.
        EXPECT_EQ(bytes == c.bytes, c.same_bytes);
        // A separate store, so that nothing left from the first parse can make the second look
        // right.
        const auto second = std::make_unique<mesh::MeshStore>();
        ASSERT_TRUE(mesh::parse_object(bytes, *second).ok);
        expect_same_model(*first, *second);
    }
}

}  // namespace
}  // namespace emberglass::tool_tests
