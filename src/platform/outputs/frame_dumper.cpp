#include "platform/outputs/frame_dumper.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/outputs/png_image.h"
#include "platform/machine.h"

namespace emberglass::platform {

std::string FrameDumper::file_name(std::int64_t frame)
{
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), frame).ptr;
    std::string number(digits.data(), end);
    if (number.size() < 5) {
        number.insert(0, 5 - number.size(), '0');
    }
    return "frame-" + number + ".png";
}

void FrameDumper::graphics_entered(const Vga& vga, Nanoseconds time)
{
    static_cast<void>(vga);
    static_cast<void>(time);
    std::error_code failure;
    std::filesystem::create_directories(directory_, failure);
    if (failure || !std::filesystem::is_directory(directory_)) {
        const std::string reason = failure ? failure.message() : "not a directory";
        std::fprintf(stderr, "emberglass: cannot use '%s' for frames: %s\n", directory_.c_str(), reason.c_str());
        exit_process(1);
    }
}

void FrameDumper::palette_loaded(const Vga& vga, Nanoseconds time)
{
    static_cast<void>(time);
    if (machine.frames_presented == 0) {
        still_.framebuffer = vga.framebuffer;
        still_.dac = vga.dac;
        have_still_ = true;
    }
}

void FrameDumper::frame_presented(std::int64_t frame, const Vga& vga, Nanoseconds time)
{
    static_cast<void>(time);
    if (frame == 1) {
        write(0, have_still_ ? still_.framebuffer : vga.framebuffer, have_still_ ? still_.dac : vga.dac);
    }
    write(frame, vga.framebuffer, vga.dac);
}

void FrameDumper::write(std::int64_t frame, const std::array<std::uint8_t, screen_bytes>& pixels,
                        const std::array<std::uint8_t, dac_entries * 3>& dac)
{
    const std::string path = directory_ + "/" + file_name(frame);
    const std::string problem = write_indexed_png(path, pixels, dac);
    if (!problem.empty()) {
        std::fprintf(stderr, "emberglass: cannot write %s: %s\n", path.c_str(), problem.c_str());
        exit_process(1);
    }
}

}  // namespace emberglass::platform
