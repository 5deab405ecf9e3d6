// The display that shows nothing: a virtual 70 Hz refresh that moves on only when it is waited
// for, so retrace waits end at once and every run takes the same emulated time.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace emberglass::platform {

class HeadlessHost final : public Host {
public:
    void enter_graphics(const Vga& vga) override;
    void leave_graphics(const Vga& vga) override;
    bool in_vertical_retrace(const Vga& vga) override;
    void poll_keyboard(const Vga& vga, Keyboard& keyboard) override;

    // Refresh periods begun since start (each begins with its retrace).
    std::int64_t refresh_count() const { return refresh_count_; }

private:
    std::int64_t refresh_count_ = 0;
    bool in_retrace_ = false;
};

}  // namespace emberglass::platform
