// Arbitrary bytes through the whole frame pipeline: the first seven choose the three angles and
// how many fire generations to run, the rest is an object file. Accepted objects get their
// normals and are turned, projected, sorted and painted as the demo does, for four frames. The
// screen may change only inside each frame's dirty rectangle, and a copy of the state taken
// between frames must go on to the same frames.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "app/demo.h"
#include "display/vga.h"
#include "fire/fire.h"
#include "geometry/tables.h"
#include "mesh/normals.h"
#include "mesh/object_format.h"
#include "render/frame.h"

namespace {

using namespace emberglass;
constexpr int frames = 4;

// True when the screen differs from `before` outside `rect` (limited to the screen).
bool changed_outside(const Screen& before, const ScreenRect& rect)
{
    const ScreenRect inside = clipped_to_screen(rect);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const bool in = y >= inside.min_y && y <= inside.max_y && x >= inside.min_x && x <= inside.max_x;
            const auto at = static_cast<std::size_t>(y * screen_width + x);
            if (!in && display::screen[at] != before[at]) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t settings = 7;
    if (size < settings) {
        return 0;
    }
    app::reset_core_state();
    static auto frame = std::make_unique<app::FrameState>();
    static auto copy = std::make_unique<app::FrameState>();
    *frame = {};
    if (!mesh::parse_object(std::span(data + settings, size - settings), frame->mesh).ok) {
        return 0;
    }
    mesh::compute_normals(frame->mesh);
    app::prepare_frames(*frame);
    for (int generation = 0; generation < data[6] % 64; ++generation) {
        fire::update_fire(frame->fire);
    }
    const auto angle = [&](std::size_t at) { return (data[at] | (data[at + 1] << 8)) % geometry::angle_steps; };
    frame->pose.angle_x = angle(0);
    frame->pose.angle_y = angle(2);
    frame->pose.angle_z = angle(4);

    // The copy goes on from the second frame, from the screen as it stood then.
    constexpr int copied_at = 1;
    static std::array<Screen, frames> screens{};
    static Screen before{}, screen_at_copy{};
    for (int n = 0; n < frames; ++n) {
        if (n > 0) {
            app::advance_angles(frame->pose);
        }
        if (n == copied_at) {
            *copy = *frame;
            std::copy(display::screen, display::screen + screen_bytes, screen_at_copy.begin());
        }
        std::copy(display::screen, display::screen + screen_bytes, before.begin());
        const ScreenRect dirty_before = frame->dirty_rect;
        app::run_frame(*frame);
        // The frame restores and presents the rectangle of the frame before joined with its own,
        // and nothing else.
        if (changed_outside(before, joined(dirty_before, frame->frame_bounds))) {
            std::abort();
        }
        std::copy(display::screen, display::screen + screen_bytes, screens[static_cast<std::size_t>(n)].begin());
    }
    std::copy(screen_at_copy.begin(), screen_at_copy.end(), display::screen);
    for (int n = copied_at; n < frames; ++n) {
        if (n > copied_at) {
            app::advance_angles(copy->pose);
        }
        app::run_frame(*copy);
        if (!std::equal(display::screen, display::screen + screen_bytes, screens[static_cast<std::size_t>(n)].begin())) {
            std::abort();  // a copy of the state did not go on to the same frame
        }
    }
    return 0;
}
