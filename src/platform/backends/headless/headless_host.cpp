/*
 * Stands in for a display with one clock, which answers retrace reads and paces frames; entering
 * or leaving graphics does nothing.
 */
#include "platform/backends/headless/headless_host.h"

namespace emberglass::platform {

void HeadlessHost::enter_graphics(const Vga& vga)
{
    static_cast<void>(vga);
}

void HeadlessHost::leave_graphics(const Vga& vga)
{
    static_cast<void>(vga);
}

bool HeadlessHost::in_vertical_retrace(const Vga& vga)
{
    static_cast<void>(vga);
    return clock_.read_retrace();
}

void HeadlessHost::poll_keyboard(const Vga& vga, Keyboard& keyboard)
{
    static_cast<void>(vga);
    static_cast<void>(keyboard);
    // Frames are paced here, so skipping the poll skips pacing; no key is pushed.
    clock_.pace_frame(frames_per_second_);
}

}  // namespace emberglass::platform
