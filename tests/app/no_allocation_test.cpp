// The frame loop allocates nothing: every table and buffer is fixed in size and lives for the
// whole run. This binary counts every call of the global allocator while frames are made.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "app/demo.h"
#include "display/vga.h"
#include "mesh/normals.h"
#include "support/support.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace emberglass {
namespace {

// Frames of a ring of overlapping quadrilaterals; how many allocations they made.
long allocations_in_frames()
{
    testing_support::reset_all_state();
    // A ring of quadrilaterals: many faces overlapping on the screen.
    constexpr int around = 12;
    for (int i = 0; i < around; ++i) {
        const int x = (i % 2 == 0 ? 300 : 200), z = (i < around / 2 ? 1 : -1) * (i * 37 % 250);
        testing_support::add_vertex(x - 250, i * 40 - 240, z);
    }
    for (int i = 0; i + 2 < around; ++i) {
        testing_support::add_face({i, i + 1, i + 2});
        testing_support::add_face({i, i + 2, i + 1});
    }
    app::FrameState& frame = testing_support::test_frame;
    mesh::compute_normals(frame.mesh);
    app::prepare_frames(frame);

    const long before = allocations.load();
    for (int n = 0; n < 500; ++n) {
        app::advance_angles(frame.pose);
        app::run_frame(frame);
        if (platform::key_waiting()) {
            static_cast<void>(platform::read_key());
        }
    }
    // The frames did draw something.
    EXPECT_GT(std::count(display::screen, display::screen + screen_bytes, std::uint8_t{0}), 0);
    EXPECT_LT(std::count(display::screen, display::screen + screen_bytes, std::uint8_t{0}), screen_bytes);
    return allocations.load() - before;
}

TEST(FrameLoop, AllocatesNothingPerFrame)
{
    EXPECT_EQ(allocations_in_frames(), 0);
}

}  // namespace
}  // namespace emberglass
