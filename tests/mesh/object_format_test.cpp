/*
 * Checks parse_object, which reads an object file's bytes into a MeshStore and reports either
 * success or a problem text. The file is a run of 16-bit little-endian signed words: a vertex
 * count, three coordinates per vertex, a face count, then for each face a corner count, its vertex
 * indexes and a closing word. The tests build such runs with words() and concat(), parse them into
 * a fresh store, and compare either the stored fields or the exact wording of the refusal.
 */
#include "mesh/object_format.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/support.h"

namespace emberglass::mesh {
namespace {

using testing_support::words;

// Joins the parts in order with nothing between them, so a test can append odd bytes that words()
// could not express.
std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(ObjectFile, OneTriangleLoadsFieldByField)
{
    // Sixteen words: 3 vertices at (0, 0, 0), (100, 0, 0) and (0, 100, 0), then 1 face with 3
    // corners 0, 1, 2 and the closing word 7.
    const std::vector<std::uint8_t> bytes{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x01, 0x00,
                                          0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x07, 0x00};
    ASSERT_EQ(bytes.size(), 32u);
    MeshStore store{};
    const ParseResult result = parse_object(bytes, store);
    ASSERT_TRUE(result.ok) << result.problem;
    EXPECT_EQ(store.vertex_count, 3);
    // Coordinates are stored shifted up by 16 bits: 100 * 65536 is 6553600.
    EXPECT_EQ(store.vertices[1].x, 6553600);
    EXPECT_EQ(store.vertices[2].y, 6553600);
    EXPECT_EQ(store.face_count, 1);
    EXPECT_EQ(store.faces[0].corner_count, 3);
    const std::array<std::int32_t, max_corners> corners{0, 1, 2};
    // The whole array is compared, so the slots after the third corner must still be zero.
    EXPECT_EQ(store.faces[0].corners, corners);
}

TEST(ObjectFile, CoordinatesAreSignedAndShiftedExactly)
{
    MeshStore store{};
    ASSERT_TRUE(parse_object(concat({words({1, -1, -100, 0}), words({0})}), store).ok);
    EXPECT_EQ(store.vertices[0].x, -65536);
    EXPECT_EQ(store.vertices[0].y, -6553600);
    EXPECT_EQ(store.vertices[0].z, 0);
}

TEST(ObjectFile, WhatTheFormatAllowsIsAccepted)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int32_t vertex_count, face_count;
    };
    // Negative counts are stored as they came, so code that loops over the store must treat them
    // as none. The vertex at 1023 passes because 1023 * 1023 is 1046529, under the limit of
    // 1048320.
    const std::vector<Case> cases{
        {"no vertices, no faces", words({0, 0}), 0, 0},
        {"negative counts mean none", words({-5, -2}), -5, -2},
        {"a face of zero corners is two words", words({1, 0, 0, 0, 1, 0, 9}), 1, 1},
        {"a face of two corners", words({2, 0, 0, 0, 1, 1, 1, 1, 2, 0, 1, 0}), 2, 1},
        {"trailing bytes are never read", concat({words({1, 0, 0, 0, 0}), {0xFF, 0xFF, 0x01}}), 1, 0},
        {"a vertex just inside the limit", words({1, 1023, 0, 0, 0}), 1, 0},
        {"full capacities", {}, 600, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = c.bytes;
        // Empty bytes mark the case whose file is built here; they cannot stand for a real
        // accepted file, since an empty one is refused.
        if (bytes.empty()) {
            // Braces make this a vector holding the single value 600, the vertex count;
            // parentheses would make 600 zeros.
            std::vector<int> all{600};
            for (int i = 0; i < 600; ++i) {
                // The sizes stay at or below 199, 299 and 6, far inside the distance limit.
                all.insert(all.end(), {i % 200, -(i % 300), i % 7});
            }
            all.push_back(300);
            for (int f = 0; f < 300; ++f) {
                all.push_back(20);
                for (int k = 0; k < 20; ++k) {
                    // The largest index is 299 + 19 = 318, so every corner names an existing
                    // vertex.
                    all.push_back((f + k) % 600);
                }
                all.push_back(0);
            }
            for (const int w : all) {
                const auto more = words({w});
                bytes.insert(bytes.end(), more.begin(), more.end());
            }
            // 1 + 600 * 3 + 1 + 300 * 22 is 8402 words, or 16804 bytes: the largest file the
            // format allows has to match the constant exactly.
            ASSERT_EQ(bytes.size(), max_object_file_bytes);
        }
        MeshStore store{};
        const ParseResult result = parse_object(bytes, store);
        ASSERT_TRUE(result.ok) << result.problem;
        EXPECT_EQ(store.vertex_count, c.vertex_count);
        EXPECT_EQ(store.face_count, c.face_count);
    }
}

TEST(ObjectFile, MalformedFilesAreRefusedWithTheReason)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string problem;
    };
    // The counts of 601, 301 and 21 end their files at once, yet the limit is what gets reported,
    // so it is checked before the data that should follow is read. Corners and vertices are
    // numbered from 0 in the messages. 592, 591 and 591 are each well under 1024, but their
    // squares add up to 1049026, so the limit is on the sum and not on a single coordinate.
    const std::vector<Case> cases{
        {{}, "the file is empty"},
        {{0x03}, "the file ends inside the vertex count"},
        {words({2, 0, 0, 0, 1}), "the file ends inside vertex 1 of 2"},
        {words({1, 0, 0, 0}), "the file ends before the face count"},
        {words({1, 0, 0, 0, 2, 1, 0, 0}), "the file ends before face 1 of 2"},
        {words({3, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 3, 0, 1}), "the file ends inside face 0 of 1 (corner 2 of 3)"},
        {words({1, 0, 0, 0, 1, 1, 0}), "the file ends inside face 0 of 1 (its closing word)"},
        {words({601}), "it has 601 vertices; at most 600 are supported"},
        {words({0, 301}), "it has 301 faces; at most 300 are supported"},
        {words({0, 1, 21}), "face 0 of 1 has 21 corners; at most 20 are supported"},
        {words({1, 0, 0, 0, 1, 3, 0, 1, 0, 0}), "face 0 of 1, corner 1: vertex index 1 is outside 0..0"},
        {words({1, 0, 0, 0, 1, 1, -1, 0}), "face 0 of 1, corner 0: vertex index -1 is outside 0..0"},
        {words({0, 1, 1, 0, 0}), "face 0 of 1, corner 0: vertex index 0 names no vertex: the object has no vertices"},
        {words({-5, 1, 1, 0, 0}),
         "face 0 of 1, corner 0: vertex index 0 names no vertex: the object has no vertices"},
        {words({1, 1024, 0, 0, 0}),
         "vertex 0 (1024, 0, 0) is too far from the origin: x*x + y*y + z*z is 1048576, at most 1048320 is supported"},
        {words({1, 592, 591, 591, 0}),
         "vertex 0 (592, 591, 591) is too far from the origin: x*x + y*y + z*z is 1049026, at most 1048320 is "
         "supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        MeshStore store{};
        const ParseResult result = parse_object(c.bytes, store);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.problem, c.problem);
    }
}

}  // namespace
}  // namespace emberglass::mesh
