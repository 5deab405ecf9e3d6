// A frame painted in bands of rows, in any order and on any number of threads, is the frame
// painted at once: every byte of the screen and of the back buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <vector>

#include "basics/jobs.h"
#include "display/vga.h"
#include "platform/job_crew.h"
#include "support.h"

namespace emberglass::render {
namespace {

struct Picture {
    std::vector<std::uint8_t> screen;
    std::vector<std::uint8_t> back_buffer;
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
    state.dirty_rect = {0, screen_height - 1, 0, screen_width - 1};  // the last frame was everywhere
}

Picture painted()
{
    render_frame();
    return {std::vector<std::uint8_t>(display::screen, display::screen + screen_bytes),
            std::vector<std::uint8_t>(state.BackBuffer.begin(), state.BackBuffer.end())};
}

// Bands one after the other, last band first: no band may rely on another having run.
void run_backwards(int count, Job paint_band)
{
    for (int band = count - 1; band >= 0; --band) {
        paint_band(band);
    }
}

// The scene of `seed` painted with `runner` (the core's own when unset).
Picture scene_painted(std::mt19937::result_type seed, std::optional<JobRunner> runner = std::nullopt)
{
    std::mt19937 scene_random(seed);
    make_scene(scene_random);
    const JobRunner kept = job_runner;
    job_runner = runner.value_or(kept);
    Picture picture = painted();
    job_runner = kept;
    return picture;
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
            ASSERT_EQ(scene_painted(seed, JobRunner{bands, run_backwards}), whole) << bands << " bands";
        }
    }
}

TEST(Bands, AFrameOnThreadsIsTheFrameOfOneBand)
{
    platform::JobCrew threads(4);
    threads.take_core_jobs();
    JobRunner twelve_bands = job_runner;  // more bands than threads: some threads take several
    twelve_bands.threads = 12;
    std::mt19937 random(7);
    for (int scene = 0; scene < 40; ++scene) {
        SCOPED_TRACE(scene);
        const auto seed = random();
        ASSERT_EQ(scene_painted(seed, twelve_bands), scene_painted(seed, JobRunner{}));
    }
}

}  // namespace
}  // namespace emberglass::render
