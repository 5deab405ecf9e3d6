// The inside view as a display shows it: open or closed, how many of the painter's faces it
// shows, the stage clock it hands the demo while open (and takes back when closed), and the
// panels drawn from the demo's frame whenever the display asks.
#pragma once

#include <cstdint>

#include "basics/screen.h"
#include "inside/panels.h"
#include "platform/side_panels.h"
#include "platform/stage_clock.h"

namespace emberglass::inside {

class InsideView final : public platform::SidePanels {
public:
    InsideView() = default;
    ~InsideView() override;
    InsideView(const InsideView&) = delete;
    InsideView& operator=(const InsideView&) = delete;

    bool open() const override { return open_; }
    bool press(platform::PanelKey key) override;
    void draw(platform::PanelShape shape, const std::array<platform::Rgb, platform::dac_entries>& colours,
              std::span<std::uint32_t> pixels) override;
    std::string numbers_line() override;

    void set_open(bool open);
    int face_limit() const { return face_limit_; }  // < 0: all

private:
    // What the panels show now; `colours` for the whole of it.
    PanelInput input_now(const std::array<platform::Rgb, platform::dac_entries>& colours);

    bool open_ = false;
    int face_limit_ = -1;
    platform::StageClock clock_;
    Screen scratch_{};
    PaintedCounts painted_{};
    std::int64_t counted_frame_ = -1;  // the frame painted_ belongs to
};

}  // namespace emberglass::inside
