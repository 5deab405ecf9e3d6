// A display backend for tests: counts refresh periods on a virtual clock, records every palette
// load and presented frame, feeds scripted keys (into the machine's keyboard unless another is
// bound) and console lines.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/backends/headless/headless_host.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace emberglass::testing_support {

// Time and retrace queries are forwarded to a headless host whose refresh count also stamps the
// recordings, so palette loads and frames can be placed on one time line. A test fills the two
// poll-keyed maps beforehand; the poll counter then decides when each entry is delivered, which
// ties input to the program's own polling rather than to elapsed time. The console in the same
// file works from a queue instead, one line per read.
class RecordingHost final : public platform::Host, public platform::DisplayObserver {
public:
    struct Frame {
        std::int64_t refreshes_before;  // refresh periods begun before it was presented
        std::array<std::uint8_t, screen_bytes> pixels;
        std::array<std::uint8_t, platform::dac_entries * 3> dac;
    };
    struct PaletteLoad {
        std::int64_t refreshes_before;
        std::array<std::uint8_t, platform::dac_entries * 3> dac;
    };

    // Only a reference is kept, so the keyboard must outlive this host. Assigning a fresh value to
    // the global machine resets the default keyboard in place and leaves the reference valid.
    explicit RecordingHost(platform::Keyboard& keyboard = platform::machine.keyboard) : keyboard_(keyboard) {}

    void enter_graphics() override
    {
        graphics_entered = true;
        clock_.enter_graphics();
    }
    void leave_graphics() override
    {
        graphics_left = true;
        clock_.leave_graphics();
    }
    bool in_vertical_retrace() override { return clock_.in_vertical_retrace(); }
    platform::Nanoseconds now() override { return clock_.now(); }
    void poll_keyboard() override
    {
        // Counted before the lookups, so the first poll matches key 1 and an entry under 0 is not
        // delivered by it.
        ++polls;
        // Several entries under one poll number are all pushed in that poll, in the order they
        // were inserted.
        for (auto [it, end] = keys_at_poll.equal_range(polls); it != end; ++it) {
            keyboard_.push(it->second);
        }
        for (auto [it, end] = viewer_at_poll.equal_range(polls); it != end; ++it) {
            if (it->second == ViewerKey::hold) {
                viewer.toggle_hold();
            } else {
                viewer.request_step();
            }
        }
    }
    platform::ViewerControls* viewer_controls() override { return &viewer; }

    void palette_loaded(const platform::Vga& vga, platform::Nanoseconds time) override
    {
        static_cast<void>(time);
        // The DAC is copied, so later palette changes leave this record as it was.
        palettes.push_back({clock_.refresh_count(), vga.dac});
    }
    void frame_presented(std::int64_t frame, const platform::Vga& vga, platform::Nanoseconds time) override
    {
        static_cast<void>(frame);
        static_cast<void>(time);
        frames.push_back({clock_.refresh_count(), vga.framebuffer, vga.dac});
    }

    std::int64_t refresh_count() { return clock_.refresh_count(); }

    std::multimap<int, int> keys_at_poll;  // poll number (1, 2, ...) -> key code pushed then
    enum class ViewerKey { hold, step };
    std::multimap<int, ViewerKey> viewer_at_poll;  // poll number -> the display's own key pressed then
    platform::ViewerControls viewer;
    int polls = 0;
    bool graphics_entered = false;
    bool graphics_left = false;
    std::vector<Frame> frames;
    std::vector<PaletteLoad> palettes;

private:
    platform::Keyboard& keyboard_;
    platform::HeadlessHost clock_;
};

class ScriptedConsole final : public platform::Console {
public:
    void write(std::string_view text) override { output += text; }
    platform::LineResult read_line(std::span<char> buffer) override
    {
        if (lines.empty()) {
            buffer[0] = '\0';
            return platform::LineResult::end_of_input;
        }
        // The line is copied out before the pop destroys the queue's own string.
        const std::string line = lines.front();
        lines.pop_front();
        // One byte is kept for the terminator: a buffer of 13 takes 12 characters, and 13 are too
        // long. A refused line is already off the queue, so the next read gets the following one,
        // and the buffer is left untouched.
        if (line.size() + 1 > buffer.size()) {
            return platform::LineResult::too_long;
        }
        std::copy(line.begin(), line.end(), buffer.begin());
        buffer[line.size()] = '\0';
        return platform::LineResult::line;
    }

    std::string output;
    std::deque<std::string> lines;
};

}  // namespace emberglass::testing_support
