#include "platform/backends/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/backends/web/web_keys.h"

// The page's side: Module.page is the object the page hands to each instance of the program
// (see web/page.js).
EM_JS(void, page_show_picture, (int shown), { Module.page.showPicture(shown !== 0); });
// The picture, with the animated frame it shows (0: the still picture of the fade).
EM_JS(void, page_present, (const void* rgba, double frame), {
    Module.page.present(new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4), frame);
});
// The monitor look (web/look.js), over the picture at its canvas's size in device pixels: 0 off,
// 1 drawn by the page through WebGL2 from the frame and the DAC, 2 painted here (no WebGL2).
EM_JS(int, page_look_wanted, (int* size), {
    const wanted = Module.page.lookWanted ? Module.page.lookWanted() : null;
    if (!wanted) return 0;
    HEAP32[size >> 2] = wanted.width;
    HEAP32[(size >> 2) + 1] = wanted.height;
    return wanted.throughWebGL ? 1 : 2;
});
// The frame's 64000 indexes, the DAC's levels as 256 RGBA texels, and the shader's inputs.
EM_JS(void, page_present_look_frame, (const void* frame, const void* levels, const float* inputs, int count), {
    Module.page.presentLook(new Uint8Array(HEAPU8.buffer, frame, 320 * 200), new Uint8Array(HEAPU8.buffer, levels, 256 * 4),
                            Array.from(new Float32Array(HEAPU8.buffer, inputs, count)));
});
EM_JS(void, page_present_look_pixels, (const void* rgba, int width, int height), {
    Module.page.presentLookPixels(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
});
// -1: no key waits; otherwise the key's name is in `name` and the result has bit 0 for Ctrl
// and bit 1 for Alt.
EM_JS(int, page_take_key, (char* name, int size), {
    const key = Module.page.takeKey();
    if (!key) return -1;
    stringToUTF8(key.key, name, size);
    return (key.ctrl ? 1 : 0) | (key.alt ? 2 : 0);
});
// The inside view's panels (web/inside.js): shown or not, and their pixels.
EM_JS(void, page_show_inside, (int shown), {
    if (Module.page.showInside) Module.page.showInside(shown !== 0);
});
EM_JS(void, page_present_inside, (const void* rgba, int width, int height, const char* numbers), {
    if (Module.page.presentInside) {
        Module.page.presentInside(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height,
                                  UTF8ToString(numbers));
    }
});
// 1 where the page shows the panels stacked in a narrow column (a phone held upright).
EM_JS(int, page_inside_narrow, (), {
    return Module.page.insideShape && Module.page.insideShape() === 'narrow' ? 1 : 0;
});
// A clip being recorded on the page (web/capture.js): 0 none, 1 recording, 2 just begun, when
// it takes the picture shown now as its first.
EM_JS(int, page_recording, (), { return Module.page.recording ? Module.page.recording() : 0; });
// One picture of the clip, with the animated frame it shows (0: a step of the fade). True when
// the page's encoder is behind and the demo should wait for it (page_wait_for_recorder).
EM_JS(int, page_record_picture, (const void* rgba, double frame), {
    return Module.page.recordPicture(new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4), frame) ? 1 : 0;
});
// Goes on as page_yield does.
EM_JS(void, page_wait_for_recorder, (), {
    Asyncify.handleSleep(function(wakeUp) {
        Module.page.recorderCaughtUp().then(function() { callUserCallback(wakeUp); });
    });
});
EM_JS(void, page_report_rate, (double frames_per_second), { Module.page.reportRate(frames_per_second); });
EM_JS(void, page_report_hold, (double frame), { Module.page.reportHold(frame); });
// Frames made unshown so far, on the way to the first shown.
EM_JS(void, page_report_ahead, (double made, double first_shown), { Module.page.reportAhead(made, first_shown); });
EM_JS(void, page_report_pause, (double frame), { Module.page.reportPause(frame); });
// A turn for the page without the 4 ms that a chain of zero-delay timers costs. The demo goes on
// through callUserCallback, as after emscripten_sleep, so that a run which ends right after it
// ends quietly (from a promise, its exit would reach the page as an unhandled rejection).
EM_JS(void, page_yield, (), {
    Asyncify.handleSleep(function(wakeUp) {
        const channel = new MessageChannel();
        channel.port1.onmessage = function() { callUserCallback(wakeUp); };
        channel.port2.postMessage(0);
    });
});

namespace emberglass::platform {
namespace {

constexpr Nanoseconds millisecond = 1'000'000;
// The longest the page goes without a turn while the demo computes (unpaced, or a slow frame),
// and how often an unpaced demo's picture is shown: about the page's own refresh.
constexpr Nanoseconds page_turn_interval = 16 * millisecond;
// The largest look the page is given, a side: a canvas of 8K device pixels.
constexpr int look_largest_side = 8192;

// The browser's monotonic clock, and a sleep that hands control to the page.
ClockSource page_clock()
{
    return {
        [] { return static_cast<Nanoseconds>(emscripten_get_now() * 1e6); },
        // Timers count whole milliseconds: round up, so that one sleep reaches the edge.
        [](Nanoseconds length) { emscripten_sleep(static_cast<unsigned>((length + millisecond - 1) / millisecond)); },
    };
}

}  // namespace

WebHost::WebHost(const Vga& vga, Keyboard& keyboard, int frames_per_second, std::int64_t hold_frame,
                 std::int64_t first_shown_frame)
    : RealTimeHost(frames_per_second, page_clock()), vga_(vga), keyboard_(keyboard), hold_frame_(hold_frame),
      first_shown_frame_(first_shown_frame)
{
}

void WebHost::enter_graphics()
{
    graphics_ = true;
    shown_period_ = -1;
    page_show_picture(1);
    service();
}

void WebHost::leave_graphics()
{
    graphics_ = false;
    page_show_picture(0);
}

void WebHost::palette_loaded(const Vga& vga, Nanoseconds time)
{
    static_cast<void>(vga);
    static_cast<void>(time);
    // Before the first animated frame a palette load is a step of the fade: a picture of its own,
    // unless the fade is made unshown.
    if (graphics_ && frame_ == 0 && first_shown_frame_ == 0 && page_recording() != 0) {
        record_picture();
    }
}

void WebHost::frame_presented(std::int64_t frame, const Vga& vga, Nanoseconds time)
{
    static_cast<void>(vga);
    static_cast<void>(time);
    frame_ = frame;
    if (frame >= first_shown_frame_ && page_recording() != 0) {
        record_picture();
    }
}

void WebHost::poll_keyboard()
{
    service();
    if (hold_frame_ > 0) {
        const bool held = frame_ == hold_frame_ && !keyboard_.key_waiting();
        if (held && !holding_) {
            present();  // the page is told only once the held frame is on the canvas
            page_report_hold(static_cast<double>(frame_));
        } else if (!held && holding_) {
            page_report_hold(0);
        }
        holding_ = held;
    }
    const std::int64_t paused = viewer().held() ? frame_ : 0;
    if (paused != reported_pause_) {
        if (paused > 0) {
            present();  // as for a held frame: the page is told once the frame is on the canvas
        }
        page_report_pause(static_cast<double>(paused));
        reported_pause_ = paused;
    }
    if (frames_per_second() == 0) {
        const Nanoseconds t = now();
        if (counting_since_ < 0) {
            counting_since_ = t;
        }
        ++counted_frames_;
        if (t - counting_since_ >= RefreshClock::second) {
            page_report_rate(static_cast<double>(counted_frames_) * 1e9 / static_cast<double>(t - counting_since_));
            counted_frames_ = 0;
            counting_since_ = t;
        }
    }
    pace_frame();
}

void WebHost::service()
{
    take_keys();
    // A clip begun now starts with the picture on the screen, a held one included.
    if (graphics_ && page_recording() == 2) {
        record_picture();
    }
    const Nanoseconds t = now();
    if (graphics_) {
        // Paced, once per refresh; unpaced, as often as the page paints.
        const bool due = frames_per_second() == 0 ? t - shown_at_ >= page_turn_interval
                                                  : current_period() != shown_period_;
        if (due) {
            present();
        }
    }
    if (t - std::max(page_turn_at_, last_wake()) >= page_turn_interval) {
        page_yield();
        page_turn_at_ = now();
    }
}

void WebHost::take_events()
{
    take_keys();
    page_report_ahead(static_cast<double>(frame_), static_cast<double>(first_shown_frame_));
    page_yield();
    page_turn_at_ = now();
}

void WebHost::convert_screen()
{
    const std::array<Rgb, dac_entries> rgb = dac_colours(vga_.dac);
    std::array<std::uint32_t, dac_entries> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // Bytes red, green, blue, alpha in memory (little-endian), as ImageData keeps them.
        colours[i] = 0xFF000000u | std::uint32_t{rgb[i].blue} << 16 | std::uint32_t{rgb[i].green} << 8 | rgb[i].red;
    }
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        pixels_[i] = colours[vga_.framebuffer[i]];
    }
}

void WebHost::record_picture()
{
    convert_screen();
    // The clip's pace is its pictures' count, not the page's: when the encoder falls behind,
    // the demo waits for it, and the clip is the same however long that takes.
    if (page_record_picture(pixels_.data(), static_cast<double>(frame_)) != 0) {
        page_wait_for_recorder();
    }
}

void WebHost::present()
{
    const std::array<Rgb, dac_entries> rgb = dac_colours(vga_.dac);
    convert_screen();
    page_present(pixels_.data(), static_cast<double>(frame_));
    present_look();
    const bool open = panels_ != nullptr && panels_->open();
    if (open != panels_shown_) {
        page_show_inside(open ? 1 : 0);
        panels_shown_ = open;
    }
    if (open) {
        const PanelShape shape = page_inside_narrow() != 0 ? PanelShape::narrow : PanelShape::wide;
        const PanelSize size = panel_size(shape);
        panel_pixels_.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
        panels_->draw(shape, rgb, panel_pixels_);
        for (std::uint32_t& pixel : panel_pixels_) {
            // 0xRRGGBB to the bytes red, green, blue, alpha.
            pixel = 0xFF000000u | (pixel & 0xFFu) << 16 | (pixel & 0xFF00u) | (pixel >> 16 & 0xFFu);
        }
        // The numbers as text too, for a screen reader (and what the times are, for anyone).
        const std::string numbers = panels_->numbers_line();
        page_present_inside(panel_pixels_.data(), size.width, size.height, numbers.c_str());
    }
    shown_period_ = current_period();
    shown_at_ = now();
}

void WebHost::present_look()
{
    std::array<int, 2> size{};
    const int wanted = page_look_wanted(size.data());
    const int width = size[0], height = size[1];
    if (wanted == 0 || width <= 0 || height <= 0 || width > look_largest_side || height > look_largest_side) {
        return;
    }
    if (wanted == 1) {
        const std::array<std::uint8_t, dac_entries * 4> levels = look::dac_texels(vga_.dac);
        const std::array<float, look::shader_input_count> inputs = look::shader_inputs(look_.settings(), width, height);
        page_present_look_frame(vga_.framebuffer.data(), levels.data(), inputs.data(), static_cast<int>(inputs.size()));
        return;
    }
    look_pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    look_.render(vga_.framebuffer, vga_.dac, width, height, look_pixels_, static_cast<std::size_t>(width),
                 {0, 8, 16});  // bytes red, green, blue, alpha, as ImageData keeps them
    page_present_look_pixels(look_pixels_.data(), width, height);
}

void WebHost::take_keys()
{
    std::array<char, 32> name{};
    const int size = static_cast<int>(name.size());
    for (int flags = page_take_key(name.data(), size); flags >= 0; flags = page_take_key(name.data(), size)) {
        const bool ctrl = (flags & 1) != 0, alt = (flags & 2) != 0;
        const PanelKey panel_key = web_panel_key(name.data(), ctrl, alt);
        if (panels_ != nullptr && panels_->press(panel_key)) {
            shown_period_ = -1;  // shown again at once
            continue;
        }
        if (!viewer().press(web_viewer_key(name.data(), ctrl, alt))) {
            push_web_key(keyboard_, name.data(), ctrl, alt);
        }
    }
}

}  // namespace emberglass::platform
