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
    // Each read sees the present phase, then the clock jumps to the next edge: the end of this
    // retrace, or the start of the next period. A retrace wait thus lasts one period exactly.
    const bool seen = in_retrace_;
    if (!in_retrace_) {
        ++refresh_count_;
    }
    in_retrace_ = !in_retrace_;
    return seen;
}

void HeadlessHost::poll_keyboard(const Vga& vga, Keyboard& keyboard)
{
    static_cast<void>(vga);
    static_cast<void>(keyboard);
}

}  // namespace emberglass::platform
