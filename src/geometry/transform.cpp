#include "geometry/transform.h"

#include <algorithm>

#include "app/demo.h"
#include "geometry/fixed_point.h"
#include "geometry/tables.h"
#include "mesh/mesh.h"
#include "render/frame.h"

namespace emberglass::geometry {
namespace {

struct Turn {
    Fixed c1, s1, c2, s2, c3, s3;
};

struct Vector {
    Fixed x, y, z;
};

Turn current_turn()
{
    const auto& demo = app::state;
    const auto cosine = [](std::int32_t angle) { return tables.CosTable[static_cast<std::size_t>(angle)]; };
    const auto sine = [](std::int32_t angle) { return tables.SinTable[static_cast<std::size_t>(angle)]; };
    return {cosine(demo.angle_x), sine(demo.angle_x), cosine(demo.angle_y),
            sine(demo.angle_y),   cosine(demo.angle_z), sine(demo.angle_z)};
}

// The three turning steps. The first one also exchanges y and z (at angle 0 it does nothing
// else); together with the negative projection denominator this keeps the picture unmirrored,
// and the winding of the object files relies on exactly this form.
Vector turn(const Turn& t, Fixed x, Fixed y, Fixed z)
{
    const Fixed z1 = wrapping_sub(fixmul(y, t.c1), fixmul(z, t.s1));
    const Fixed y1 = wrapping_add(fixmul(y, t.s1), fixmul(z, t.c1));
    const Fixed x1 = x;

    const Fixed x2 = wrapping_sub(fixmul(x1, t.c2), fixmul(z1, t.s2));
    const Fixed z2 = wrapping_add(fixmul(x1, t.s2), fixmul(z1, t.c2));

    const Fixed x3 = wrapping_sub(fixmul(x2, t.c3), fixmul(y1, t.s3));
    const Fixed y3 = wrapping_add(fixmul(x2, t.s3), fixmul(y1, t.c3));
    return {x3, y3, z2};
}

}  // namespace

void transform_vertices()
{
    const Turn t = current_turn();
    const auto& demo = app::state;
    auto& frame = render::state;

    frame.frame_bounds = {200, 0, 320, 0};
    render::ScreenRect& bounds = frame.frame_bounds;

    const int count = mesh::used(mesh::mesh.vertex_count);
    for (int i = 0; i < count; ++i) {
        mesh::Vertex& v = mesh::mesh.vertices[static_cast<std::size_t>(i)];
        const Vector turned = turn(t, v.x, v.y, v.z);
        v.tx = turned.x;
        v.ty = turned.y;
        v.tz = turned.z;

        // Negative for every vertex the loader accepts: the object lies in front of the viewer.
        const Fixed den = wrapping_add(shift_left_16(demo.view_z), v.tz);
        const Fixed column = fixdiv(wrapping_add(shift_left_16(demo.view_x), v.tx), den);
        const Fixed row = fixdiv(wrapping_add(shift_left_16(demo.view_y), v.ty), den);
        v.sx = (fixmul(column, horizontal_scale) >> 16) + centre_column;
        v.sy = (fixmul(row, vertical_scale) >> 16) + centre_row;
        v.depth = den >> 16;

        bounds.min_x = std::min(bounds.min_x, v.sx);
        bounds.max_x = std::max(bounds.max_x, v.sx);
        bounds.min_y = std::min(bounds.min_y, v.sy);
        bounds.max_y = std::max(bounds.max_y, v.sy);
    }

    // The dirty rectangle takes the bounds before clipping, so it may reach past the screen.
    render::ScreenRect& dirty = frame.dirty_rect;
    dirty.min_x = std::min(dirty.min_x, bounds.min_x);
    dirty.max_x = std::max(dirty.max_x, bounds.max_x);
    dirty.min_y = std::min(dirty.min_y, bounds.min_y);
    dirty.max_y = std::max(dirty.max_y, bounds.max_y);

    // Only the near sides are clipped: bounds wholly beyond an edge stay empty.
    bounds.min_x = std::max(bounds.min_x, render::clip_rect.min_x);
    bounds.min_y = std::max(bounds.min_y, render::clip_rect.min_y);
    bounds.max_x = std::min(bounds.max_x, render::clip_rect.max_x);
    bounds.max_y = std::min(bounds.max_y, render::clip_rect.max_y);
}

void rotate_normals()
{
    const Turn t = current_turn();
    const int count = mesh::used(mesh::mesh.vertex_count);
    for (int i = 0; i < count; ++i) {
        mesh::Vertex& v = mesh::mesh.vertices[static_cast<std::size_t>(i)];
        const Vector turned = turn(t, v.nx, v.ny, v.nz);
        v.rnx = turned.x;
        v.rny = turned.y;
        v.rnz = turned.z;
    }
}

}  // namespace emberglass::geometry
