#include "platform/outputs/gif_recorder.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/pc/pc.h"

namespace emberglass::platform {
namespace {

std::string gif_error(int code)
{
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "GIF error " + std::to_string(code);
}

constexpr int largest_delay = 65535;  // in 1/100 s, the field's limit
constexpr int centiseconds_per_sample = static_cast<int>(GifRecorder::sample_interval / 10'000'000);

// The DAC's colours as 0xRRGGBB, to compare pixels by what they show.
std::array<std::uint32_t, dac_entries> colours_of(const std::array<std::uint8_t, dac_entries * 3>& dac)
{
    const std::array<Rgb, dac_entries> rgb = dac_colours(dac);
    std::array<std::uint32_t, dac_entries> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = std::uint32_t{rgb[i].red} << 16 | std::uint32_t{rgb[i].green} << 8 | rgb[i].blue;
    }
    return colours;
}

struct Box {
    int left = screen_width, top = screen_height, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < left; }
};

// The pixels whose colour differs between two pictures, whatever their indexes and palettes.
template <typename P>
Box changed_box(const P& before, const P& after)
{
    Box box;
    if (before.pixels == after.pixels && before.dac == after.dac) {
        return box;
    }
    const auto old_colours = colours_of(before.dac);
    const auto new_colours = colours_of(after.dac);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const auto i = static_cast<std::size_t>(y * screen_width + x);
            if (old_colours[before.pixels[i]] != new_colours[after.pixels[i]]) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

}  // namespace

GifRecorder::~GifRecorder()
{
    if (gif_ != nullptr) {
        int error = 0;
        EGifCloseFile(gif_, &error);
    }
}

std::string GifRecorder::check_writable() const
{
    if (path_ == "-") {
        return {};  // standard output, already open
    }
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr) {
        return std::strerror(errno);
    }
    std::fclose(file);
    std::remove(path_.c_str());  // made for real when graphics mode begins
    return {};
}

void GifRecorder::graphics_entered(const Vga& vga, Nanoseconds time)
{
    // Opened here rather than by giflib so that the file gets the usual permissions.
    // "-": standard output, through a descriptor of its own that giflib may close.
    const int descriptor = path_ == "-" ? dup(STDOUT_FILENO)
                                        : open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        fail(std::strerror(errno));
    }
    int error = 0;
    gif_ = EGifOpenFileHandle(descriptor, &error);
    if (gif_ == nullptr) {
        close(descriptor);
        fail(gif_error(error));
    }
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, screen_width * shape_.pixel_width(), screen_height * shape_.pixel_height(),
                          8, 0, nullptr) == GIF_ERROR) {
        fail(gif_error(gif_->Error));
    }
    // Play in a loop: the application extension that browsers understand.
    static constexpr GifByteType application[] = "NETSCAPE2.0";
    static constexpr GifByteType loop_forever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, application) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, loop_forever) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        fail(gif_error(gif_->Error));
    }
    origin_ = time;
    next_sample_ = 0;
    current_.pixels = vga.framebuffer;
    current_.dac = vga.dac;
}

void GifRecorder::palette_loaded(const Vga& vga, Nanoseconds time)
{
    take(vga, time);
}

void GifRecorder::frame_presented(std::int64_t frame, const Vga& vga, Nanoseconds time)
{
    static_cast<void>(frame);
    take(vga, time);
}

void GifRecorder::graphics_left(const Vga& vga, Nanoseconds time)
{
    if (gif_ == nullptr) {
        return;
    }
    take(vga, time);
    while (origin_ + next_sample_ * sample_interval < time) {
        sample();
    }
    write_pending();
    GifFileType* gif = gif_;
    gif_ = nullptr;
    int error = 0;
    if (EGifCloseFile(gif, &error) == GIF_ERROR) {
        fail(gif_error(error));
    }
}

void GifRecorder::take(const Vga& vga, Nanoseconds time)
{
    if (gif_ == nullptr) {
        return;
    }
    sample_until(time);
    current_.pixels = vga.framebuffer;
    current_.dac = vga.dac;
}

void GifRecorder::sample_until(Nanoseconds time)
{
    for (;;) {
        const Nanoseconds at = origin_ + next_sample_ * sample_interval;
        // The picture a sample shows is the one the last refresh begun by then scanned out.
        const Nanoseconds refresh = RefreshClock::period_start(RefreshClock::period_at(at));
        if (refresh >= time) {
            return;
        }
        sample();
    }
}

void GifRecorder::sample()
{
    ++next_sample_;
    if (pending_samples_ > 0 && changed_box(pending_, current_).empty()) {
        ++pending_samples_;
        return;
    }
    write_pending();
    pending_ = current_;
    pending_samples_ = 1;
}

void GifRecorder::write_pending()
{
    if (pending_samples_ == 0) {
        return;
    }
    Box box;
    if (written_any_) {
        box = changed_box(written_, pending_);
    }
    if (!written_any_ || box.empty()) {
        box = {0, 0, screen_width - 1, screen_height - 1};
    }
    int delay = pending_samples_ * centiseconds_per_sample;
    write_frame(pending_, box.left, box.top, box.right - box.left + 1, box.bottom - box.top + 1,
                std::min(delay, largest_delay));
    // A picture that stood longer than one frame's delay can say: one unchanged pixel carries the rest.
    for (delay -= largest_delay; delay > 0; delay -= largest_delay) {
        write_frame(pending_, 0, 0, 1, 1, std::min(delay, largest_delay));
    }
    written_ = pending_;
    written_any_ = true;
    pending_samples_ = 0;
}

void GifRecorder::write_frame(const Picture& picture, int left, int top, int width, int height, int delay)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;  // the next frame draws over this one
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    std::array<GifByteType, 4> extension{};
    EGifGCBToExtension(&control, extension.data());
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension.size()), extension.data()) ==
        GIF_ERROR) {
        fail(gif_error(gif_->Error));
    }

    const std::array<Rgb, dac_entries> rgb = dac_colours(picture.dac);
    std::array<GifColorType, dac_entries> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = {rgb[i].red, rgb[i].green, rgb[i].blue};
    }
    ColorMapObject* map = GifMakeMapObject(dac_entries, colours.data());
    const int across = shape_.pixel_width(), down = shape_.pixel_height();
    const bool described = map != nullptr && EGifPutImageDesc(gif_, left * across, top * down, width * across,
                                                              height * down, false, map) != GIF_ERROR;
    GifFreeMapObject(map);
    if (!described) {
        fail(gif_error(gif_->Error));
    }

    row_.resize(static_cast<std::size_t>(width * across));
    for (int y = top; y < top + height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t index = picture.pixels[static_cast<std::size_t>(y * screen_width + left + x)];
            std::fill_n(row_.begin() + x * across, across, index);
        }
        for (int repeat = 0; repeat < down; ++repeat) {
            if (EGifPutLine(gif_, row_.data(), static_cast<int>(row_.size())) == GIF_ERROR) {
                fail(gif_error(gif_->Error));
            }
        }
    }
}

void GifRecorder::fail(const std::string& what)
{
    std::fprintf(stderr, "emberglass: cannot record %s: %s\n", path_.c_str(), what.c_str());
    if (gif_ != nullptr) {
        int error = 0;
        EGifCloseFile(gif_, &error);
        gif_ = nullptr;  // and no further calls from the exit path
    }
    exit_process(1);
}

}  // namespace emberglass::platform
