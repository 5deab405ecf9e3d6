#include "preview/object_frames.h"

#include <algorithm>
#include <cmath>

#include "app/demo.h"
#include "app/frame_state.h"
#include "display/vga.h"
#include "mesh/normals.h"
#include "mesh/object_format.h"
#include "render/faces.h"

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

std::vector<double> ObjectRun::face_widths() const
{
    const app::FrameState& state = frames_->state;
    std::vector<double> widths(static_cast<std::size_t>(mesh::used(state.mesh.face_count)), -1.0);
    for (int i = 0; i < state.face_order.visible_count; ++i) {
        const int f = state.face_order.visible_faces[static_cast<std::size_t>(i)];
        const mesh::Face& face = state.mesh.faces[static_cast<std::size_t>(f)];
        const int n = mesh::corners_used(face);
        if (n < 3) {
            continue;
        }
        const auto at = [&](int k) {
            const mesh::Vertex& v = state.mesh.vertices[static_cast<std::size_t>(face.corners[static_cast<std::size_t>(k)])];
            return std::pair{double(v.sx), double(v.sy)};
        };
        double twice_area = 0;
        double longest = 0;
        for (int k = 0; k < n; ++k) {
            const auto [x0, y0] = at(k);
            const auto [x1, y1] = at((k + 1) % n);
            twice_area += x0 * y1 - x1 * y0;
            for (int m = k + 1; m < n; ++m) {
                const auto [xm, ym] = at(m);
                longest = std::max(longest, std::hypot(xm - x0, ym - y0));
            }
        }
        widths[static_cast<std::size_t>(f)] = longest > 0 ? std::abs(twice_area) / longest : 0;
    }
    return widths;
}

}  // namespace emberglass::preview
