#include "preview/object_frames.h"

#include "app/demo.h"
#include "app/frame_state.h"
#include "display/vga.h"
#include "mesh/normals.h"
#include "mesh/object_format.h"

namespace emberglass::preview {

struct ObjectRun::Frames {
    app::FrameState state{};
    // The texture block the outline is painted with: colour 1 in every texel the painter reads.
    std::array<std::uint8_t, sizeof(fire::FireState::block)> flat_texture{};
};

ObjectRun::ObjectRun(std::span<const std::uint8_t> object) : frames_(std::make_unique<Frames>())
{
    app::FrameState& state = frames_->state;
    const mesh::ParseResult parsed = mesh::parse_object(object, state.mesh);
    if (!parsed.ok) {
        problem_ = parsed.problem;
        state.mesh = {};
        return;
    }
    frames_->flat_texture.fill(1);
    // As run_demo starts: normals once, then the tables, a clean screen and fire, the first pose.
    mesh::compute_normals(state.mesh);
    app::prepare_frames(state);
    app::run_frame(state);
}

ObjectRun::~ObjectRun() = default;

void ObjectRun::advance_to(int frame)
{
    while (problem_.empty() && frame_ < frame) {
        app::advance_angles(frames_->state.pose);
        app::run_frame(frames_->state);
        ++frame_;
    }
}

const Screen& ObjectRun::picture() const
{
    static_assert(sizeof(Screen) == screen_bytes);
    return *reinterpret_cast<const Screen*>(display::screen);
}

Screen ObjectRun::outline() const
{
    Screen painted{};
    static render::PixelQueue queue;  // scratch, empty between calls; too big for a small stack
    const render::PaintList& list = frames_->state.paint_list;
    render::paint_listed_faces(list, list.face_count, frames_->flat_texture.data(), queue, painted);
    return painted;
}

}  // namespace emberglass::preview
