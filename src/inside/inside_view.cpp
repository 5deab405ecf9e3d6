/*
 * Serves a display's requests for the inside view: keys change the open state or the face limit,
 * while a drawing and the text line both start from input_now, which gathers the shown frame, its
 * painted counts and the clock. The counts are made once per presented frame and reused until the
 * frame number changes.
 */
#include "inside/inside_view.h"

#include "app/demo.h"
#include "app/frame_view.h"
#include "platform/machine.h"

namespace emberglass::inside {

InsideView::~InsideView()
{
    // Takes the clock back from the demo, whose observer pointer would otherwise outlive clock_.
    set_open(false);
}

void InsideView::set_open(bool open)
{
    open_ = open;
    // Closed, the demo's frames run exactly as without the view: no observer at all.
    app::state.stage_observer = open ? &clock_ : nullptr;
    counted_frame_ = -1;
}

bool InsideView::press(platform::PanelKey key)
{
    if (!owns(key)) {
        return false;
    }
    const int drawn = app::drawn_face_count(app::shown_frame());
    const int shown = face_limit_ < 0 ? drawn : std::min(face_limit_, drawn);
    switch (key) {
    case platform::PanelKey::toggle:
        set_open(!open_);
        break;
    case platform::PanelKey::fewer:
        face_limit_ = std::max(shown - 1, 0);
        break;
    case platform::PanelKey::more:
        // Reaching the full count stores -1, not the number, so the view goes on showing all faces
        // when a later frame draws more. With 12 drawn and a limit of 10, the first press gives 11
        // and the second -1.
        face_limit_ = shown + 1 >= drawn ? -1 : shown + 1;
        break;
    case platform::PanelKey::fewest:
        face_limit_ = 0;
        break;
    case platform::PanelKey::all:
        face_limit_ = -1;
        break;
    case platform::PanelKey::none:
        break;
    }
    return true;
}

PanelInput InsideView::input_now(const std::array<platform::Rgb, platform::dac_entries>& colours)
{
    const app::FrameState& frame = app::shown_frame();
    const std::int64_t number = platform::machine.frames_presented;
    // Counting redraws each triangle, so repeated requests for one frame reuse painted_.
    if (number != counted_frame_) {
        painted_ = count_painted(frame, scratch_);
        counted_frame_ = number;
    }
    const platform::ViewerControls* viewer =
        platform::machine.host != nullptr ? platform::machine.host->viewer_controls() : nullptr;
    return {frame, colours, number, viewer != nullptr && viewer->held(), face_limit_, painted_, &clock_};
}

void InsideView::draw(platform::PanelShape shape, const std::array<platform::Rgb, platform::dac_entries>& colours,
                      std::span<std::uint32_t> pixels)
{
    const PanelPlan& plan = panel_plan(shape);
    Canvas canvas(pixels, plan.width, plan.height);
    draw_panels(input_now(colours), canvas, scratch_, plan);
}

std::string InsideView::numbers_line()
{
    static constexpr std::array<platform::Rgb, platform::dac_entries> no_colours{};  // text needs none
    return inside::numbers_line(input_now(no_colours));
}

}  // namespace emberglass::inside
