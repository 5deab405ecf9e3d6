// --dump-frames: every presented frame as DIR/frame-NNNNN.png. Frame 0 is the still picture
// shown during the fade-in, written with the colours it has once the fade has finished;
// frames 1, 2, ... are the animated frames.
#pragma once

#include <string>

#include "platform/host.h"

namespace emberglass::platform {

class FrameDumper final : public DisplayObserver {
public:
    explicit FrameDumper(std::string directory) : directory_(std::move(directory)) {}

    // Makes the directory (and its parents) when graphics mode begins.
    void graphics_entered(const Vga& vga, Nanoseconds time) override;
    void palette_loaded(const Vga& vga, Nanoseconds time) override;
    void frame_presented(std::int64_t frame, const Vga& vga, Nanoseconds time) override;

    static std::string file_name(std::int64_t frame);

private:
    void write(std::int64_t frame, const std::array<std::uint8_t, screen_bytes>& pixels,
               const std::array<std::uint8_t, dac_entries * 3>& dac);

    std::string directory_;
    // The picture as the last palette load before the first animated frame left it: the end of
    // the fade-in, before the next frame overwrites the screen.
    Vga still_{};
    bool have_still_ = false;
};

}  // namespace emberglass::platform
