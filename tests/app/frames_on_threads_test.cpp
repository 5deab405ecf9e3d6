// Frames computed ahead on helper threads, each whole on its thread's own copy of the frame
// state, are the frames of one thread, byte for byte: also after another object is loaded, after
// frames drawn alone, when the pose jumps and when the crew goes midway.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/transform.h"
#include "mesh/normals.h"
#include "platform/job_crew.h"
#include "support.h"

namespace emberglass::app {
namespace {

using testing_support::add_face;
using testing_support::add_vertex;
using Screen = std::vector<std::uint8_t>;

// A torus whose vertices are pushed about at random: faces of every size and slant, overlapping
// where it turns edge-on.
void load_lumpy_torus(unsigned seed)
{
    testing_support::reset_all_state();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> jitter(-6, 6);
    constexpr int around = 16, across = 9;
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < across; ++j) {
            const double a = 2 * M_PI * i / around, b = 2 * M_PI * j / across;
            const double ring = 90 + 35 * std::cos(b);
            add_vertex(static_cast<int>(ring * std::cos(a)) + jitter(random),
                       static_cast<int>(ring * std::sin(a)) + jitter(random),
                       static_cast<int>(35 * std::sin(b)) + jitter(random));
        }
    }
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < across; ++j) {
            const int i2 = (i + 1) % around, j2 = (j + 1) % across;
            add_face({i * across + j, i2 * across + j, i2 * across + j2, i * across + j2});
        }
    }
    mesh::compute_normals();
    prepare_frames();
}

// Triangles between random points: many faces over each other at equal and near depths.
void load_cloud(unsigned seed)
{
    testing_support::reset_all_state();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> place(-200, 200), vertex(0, 59);
    for (int v = 0; v < 60; ++v) {
        add_vertex(place(random), place(random) / 2, place(random) / 4);
    }
    for (int f = 0; f < 120; ++f) {
        add_face({vertex(random), vertex(random), vertex(random)});
    }
    mesh::compute_normals();
    prepare_frames();
}

Screen screen()
{
    return {display::screen, display::screen + screen_bytes};
}

// The screens of `count` frames from the state the object was loaded into.
std::vector<Screen> frames(int count)
{
    std::vector<Screen> screens;
    run_frame();
    screens.push_back(screen());
    for (int frame = 1; frame < count; ++frame) {
        advance_angles();
        run_frame();
        screens.push_back(screen());
    }
    return screens;
}

// The same screens in the same order; a failure names the first frame that differs.
void expect_same_screens(const std::vector<Screen>& actual, const std::vector<Screen>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t frame = 0; frame < expected.size(); ++frame) {
        ASSERT_EQ(actual[frame], expected[frame]) << "frame " << frame;
    }
}

// The frames of `load` on one thread, and then on `crew` (the core's runner while it lasts).
void expect_same_frames(void (*load)(unsigned), unsigned seed, int count)
{
    const JobRunner crew = job_runner;
    job_runner = {};
    load(seed);
    const std::vector<Screen> alone = frames(count);
    ASSERT_GT(std::count_if(alone.back().begin(), alone.back().end(), [](std::uint8_t b) { return b != 0; }), 500)
        << "the object shows no fire";
    job_runner = crew;
    load(seed);
    expect_same_screens(frames(count), alone);
}

TEST(FramesOnThreads, AreTheFramesOfOneThread)
{
    for (const int threads : {2, 3, 4, 7}) {
        SCOPED_TRACE(threads);
        platform::JobCrew crew(threads);
        crew.take_core_jobs();
        // One object after another on the same helpers: each must take the new one.
        expect_same_frames(load_lumpy_torus, 1, 150);
        expect_same_frames(load_cloud, 2, 60);
        expect_same_frames(load_lumpy_torus, 3, 60);
    }
}

// Three runs of 30 frames, the middle one drawn alone when `middle_alone`: the helpers' copies
// fall behind there and must be taken again.
std::vector<Screen> three_runs(bool middle_alone)
{
    const JobRunner kept = job_runner;
    load_lumpy_torus(4);
    std::vector<Screen> screens;
    for (int run = 0; run < 3; ++run) {
        job_runner = run == 1 && middle_alone ? JobRunner{} : kept;
        for (Screen& s : frames(30)) {
            screens.push_back(std::move(s));
        }
    }
    job_runner = kept;
    return screens;
}

TEST(FramesOnThreads, HelpersCatchUpWithFramesDrawnAlone)
{
    job_runner = {};
    const std::vector<Screen> alone = three_runs(false);
    platform::JobCrew crew(4);
    crew.take_core_jobs();
    const std::vector<Screen> mixed = three_runs(true);
    expect_same_screens(mixed, alone);
}

// Frames where the pose jumps now and then instead of turning as the loop turns it: the frames
// computed ahead for the usual turn must be dropped and the state taken back.
std::vector<Screen> jumping_frames()
{
    load_lumpy_torus(5);
    std::vector<Screen> screens;
    for (int frame = 0; frame < 120; ++frame) {
        if (frame % 7 == 3) {
            geometry::state.angle_x = frame * 37 % angle_limit;
            geometry::state.angle_y = frame * 11 % angle_limit;
        } else {
            advance_angles();
        }
        run_frame();
        screens.push_back(screen());
    }
    return screens;
}

TEST(FramesOnThreads, FramesAheadAreDroppedWhenThePoseJumps)
{
    job_runner = {};
    const std::vector<Screen> alone = jumping_frames();
    for (const int threads : {3, 4, 8}) {
        SCOPED_TRACE(threads);
        platform::JobCrew crew(threads);
        crew.take_core_jobs();
        expect_same_screens(jumping_frames(), alone);
    }
}

// A crew that goes while frames it computed ahead are still to come: the frames go on alone.
TEST(FramesOnThreads, ACrewThatGoesMidwayLeavesTheFramesOfOneThread)
{
    job_runner = {};
    load_lumpy_torus(6);
    const std::vector<Screen> alone = frames(40);
    load_lumpy_torus(6);
    std::vector<Screen> mixed;
    {
        platform::JobCrew crew(4);
        crew.take_core_jobs();
        mixed = frames(10);  // the last round computed two frames that are never shown
    }
    for (int frame = 0; frame < 30; ++frame) {
        advance_angles();
        run_frame();
        mixed.push_back(screen());
    }
    expect_same_screens(mixed, alone);
}

}  // namespace
}  // namespace emberglass::app
