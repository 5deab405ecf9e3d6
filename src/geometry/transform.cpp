#include "geometry/transform.h"

#include <algorithm>

#include "basics/fixed_point.h"
#include "geometry/tables.h"
#include "mesh/mesh.h"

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
    const auto cosine = [](std::int32_t angle) { return tables.CosTable[static_cast<std::size_t>(angle)]; };
    const auto sine = [](std::int32_t angle) { return tables.SinTable[static_cast<std::size_t>(angle)]; };
    return {cosine(state.angle_x), sine(state.angle_x), cosine(state.angle_y),
            sine(state.angle_y),   cosine(state.angle_z), sine(state.angle_z)};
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
    ScreenRect& bounds = state.frame_bounds;
    bounds = {screen_height, 0, screen_width, 0};

    const int count = mesh::used(mesh::mesh.vertex_count);
    for (int i = 0; i < count; ++i) {
        mesh::Vertex& v = mesh::mesh.vertices[static_cast<std::size_t>(i)];
        const Vector turned = turn(t, v.x, v.y, v.z);
        v.tx = turned.x;
        v.ty = turned.y;
        v.tz = turned.z;

        // Negative for every vertex the loader accepts: the object lies in front of the viewer.
        const Fixed den = wrapping_add(shift_left_16(state.view_z), v.tz);
        const Fixed column = fixdiv(wrapping_add(shift_left_16(state.view_x), v.tx), den);
        const Fixed row = fixdiv(wrapping_add(shift_left_16(state.view_y), v.ty), den);
        v.sx = (fixmul(column, horizontal_scale) >> 16) + centre_column;
        v.sy = (fixmul(row, vertical_scale) >> 16) + centre_row;
        v.depth = den >> 16;

        bounds.min_x = std::min(bounds.min_x, v.sx);
        bounds.max_x = std::max(bounds.max_x, v.sx);
        bounds.min_y = std::min(bounds.min_y, v.sy);
        bounds.max_y = std::max(bounds.max_y, v.sy);
    }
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
