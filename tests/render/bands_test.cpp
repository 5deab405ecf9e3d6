// A frame painted in bands of rows, in any order, is the frame painted at once: every byte of the
// screen and of the back buffer, and the rectangle the next frame starts from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "display/vga.h"
#include "support.h"

namespace emberglass::render {
namespace {

struct Picture {
    std::vector<std::uint8_t> screen;
    std::vector<std::uint8_t> back_buffer;
    ScreenRect dirty;
    bool operator==(const Picture&) const = default;
};

// A scene of random faces straight in screen coordinates: most corners near the screen, some
// far beyond its edges and some at sizes where the 16.16 edge sums wrap, so that faces cross
// every band boundary, the screen's sides and each other.
void make_scene(std::mt19937& random)
{
    testing_support::reset_all_state();
    for (std::size_t i = 0; i < fire::fire.block.size(); ++i) {
        fire::fire.block[i] = static_cast<std::uint8_t>(random());
    }
    std::uniform_int_distribution<int> near_column(-60, 380), near_row(-40, 240), normal(-70000, 70000);
    std::uniform_int_distribution<int> kind(0, 19), wild(-40000, 40000), depth(-1400, -600);
    auto& store = mesh::mesh;
    store.vertex_count = 60;
    ScreenRect bounds{screen_height, 0, screen_width, 0};
    for (int v = 0; v < store.vertex_count; ++v) {
        mesh::Vertex& vertex = store.vertices[static_cast<std::size_t>(v)];
        const int k = kind(random);
        vertex.sx = k == 0 ? wild(random) : near_column(random);
        vertex.sy = k == 1 ? wild(random) : near_row(random);
        vertex.depth = depth(random);
        vertex.rnx = normal(random);
        vertex.rny = normal(random);
        bounds.min_x = std::min(bounds.min_x, vertex.sx);
        bounds.max_x = std::max(bounds.max_x, vertex.sx);
        bounds.min_y = std::min(bounds.min_y, vertex.sy);
        bounds.max_y = std::max(bounds.max_y, vertex.sy);
    }
    std::uniform_int_distribution<int> corner_count(3, 6), vertex(0, store.vertex_count - 1);
    store.face_count = 80;
    for (int f = 0; f < store.face_count; ++f) {
        mesh::Face& face = store.faces[static_cast<std::size_t>(f)];
        face.corner_count = corner_count(random);
        for (int k = 0; k < face.corner_count; ++k) {
            face.corners[static_cast<std::size_t>(k)] = vertex(random);
        }
    }
    geometry::state.frame_bounds = bounds;
    dirty_rect = {0, screen_height - 1, 0, screen_width - 1};  // the last frame was everywhere
}

Picture picture()
{
    return {std::vector<std::uint8_t>(display::screen, display::screen + screen_bytes),
            std::vector<std::uint8_t>(state.BackBuffer.begin(), state.BackBuffer.end()), dirty_rect};
}

// The scene of `seed` painted at once, or in `bands` bands one after the other, last band first:
// no band may rely on another having run.
Picture scene_painted(std::mt19937::result_type seed, int bands = 1)
{
    std::mt19937 scene_random(seed);
    make_scene(scene_random);
    if (bands == 1) {
        render_frame();
    } else {
        for (int band = bands - 1; band >= 0; --band) {
            render_band(band, bands);
        }
        finish_frame();
    }
    return picture();
}

TEST(Bands, AnyNumberOfBandsInAnyOrderPaintsTheFrameOfOneBand)
{
    std::mt19937 random(20261222);
    for (int scene = 0; scene < 40; ++scene) {
        SCOPED_TRACE(scene);
        const auto seed = random();
        const Picture whole = scene_painted(seed);
        ASSERT_NE(std::count(whole.screen.begin(), whole.screen.end(), std::uint8_t{0}), screen_bytes)
            << "the scene paints nothing";
        for (const int bands : {2, 3, 7, 64}) {
            ASSERT_EQ(scene_painted(seed, bands), whole) << bands << " bands";
        }
    }
}

}  // namespace
}  // namespace emberglass::render
