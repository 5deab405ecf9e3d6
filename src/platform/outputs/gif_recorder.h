// --record: an animated GIF of the screen as the emulated 70 Hz display showed it, from the
// moment graphics mode is entered (black, the fade-in, the animation) to the end. Every GIF frame
// carries its own palette, pixel indexes unchanged; a frame stores only the rectangle that
// changed since the one before.
//
// Timing: browsers show delays below 2/100 s as 1/10 s, so the clip is sampled every 2/100 s of
// the display's clock (50 pictures a second at most), each sample taking the picture of the last
// refresh begun by then; a picture that stands for several samples becomes one frame with their
// total delay. The clip's length is the run's emulated time rounded up to 2/100 s.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

struct GifFileType;

namespace emberglass::platform {

struct RecordShape {
    int scale = 1;                // each VGA pixel becomes scale x scale GIF pixels,
    bool monitor_aspect = false;  // or 5 scale x 6 scale: exactly the 4:3 of a monitor
    int pixel_width() const { return scale * (monitor_aspect ? 5 : 1); }
    int pixel_height() const { return scale * (monitor_aspect ? 6 : 1); }
};

class GifRecorder final : public DisplayObserver {
public:
    static constexpr Nanoseconds sample_interval = 20'000'000;  // 2/100 s, the GIF's delay unit x 2

    GifRecorder(std::string path, RecordShape shape) : path_(std::move(path)), shape_(shape) {}
    ~GifRecorder() override;
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    // Checks that the file can be written, before the dialogue; empty on success, else why not.
    std::string check_writable() const;

    void graphics_entered(const Vga& vga, Nanoseconds time) override;
    void palette_loaded(const Vga& vga, Nanoseconds time) override;
    void frame_presented(std::int64_t frame, const Vga& vga, Nanoseconds time) override;
    void graphics_left(const Vga& vga, Nanoseconds time) override;

private:
    struct Picture {
        std::array<std::uint8_t, screen_bytes> pixels{};
        std::array<std::uint8_t, dac_entries * 3> dac{};
    };

    void take(const Vga& vga, Nanoseconds time);
    // Samples the display up to `time`: while the refresh that the next sample shows began before it.
    void sample_until(Nanoseconds time);
    void sample();
    void write_pending();
    void write_frame(const Picture& picture, int left, int top, int width, int height, int delay);
    [[noreturn]] void fail(const std::string& what);

    std::string path_;
    RecordShape shape_;
    GifFileType* gif_ = nullptr;
    Nanoseconds origin_ = 0;
    std::int64_t next_sample_ = 0;
    Picture current_;   // the screen since the last change seen
    Picture pending_;   // the picture being held, not yet written
    Picture written_;   // the last picture written, the background of the next
    int pending_samples_ = 0;
    bool written_any_ = false;
    std::vector<std::uint8_t> row_;
};

}  // namespace emberglass::platform
