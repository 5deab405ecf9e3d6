#include "faces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace emberglass::tools {
namespace {

Vector corner(const Object& object, const Corners& corners, std::size_t k)
{
    return to_vector(object.vertices[static_cast<std::size_t>(corners[k % corners.size()])]);
}

}  // namespace

Vector demo_normal(const Object& object, const Corners& corners)
{
    const Vector p0 = corner(object, corners, 0);
    return cross(corner(object, corners, 1) - p0, corner(object, corners, 2) - p0);
}

Vector polygon_normal(const Object& object, const Corners& corners)
{
    Vector sum;
    const Vector origin = corner(object, corners, 0);  // any point: this one keeps the terms small
    for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
        sum = sum + cross(corner(object, corners, k) - origin, corner(object, corners, k + 1) - origin);
    }
    return sum;
}

Corners best_start(const Object& object, const Corners& face)
{
    if (face.size() == 3) {
        return face;
    }
    const Vector normal = polygon_normal(object, face);
    Corners best = face;
    double strongest = -std::numeric_limits<double>::infinity();
    for (std::size_t r = 0; r < face.size(); ++r) {
        Corners turned(face.begin() + static_cast<std::ptrdiff_t>(r), face.end());
        turned.insert(turned.end(), face.begin(), face.begin() + static_cast<std::ptrdiff_t>(r));
        const double strength = dot(demo_normal(object, turned), normal);
        if (strength > strongest) {
            strongest = strength;
            best = std::move(turned);
        }
    }
    return best;
}

FaceShape examine_face(const Object& object, const Corners& corners)
{
    FaceShape shape;
    const std::size_t n = corners.size();
    if (n < 3) {
        shape.too_few_corners = true;
        return shape;
    }
    const Vector start_normal = demo_normal(object, corners);
    shape.collinear_start = start_normal.x == 0 && start_normal.y == 0 && start_normal.z == 0;
    if (n == 3) {
        return shape;  // a triangle is flat and convex, or collinear
    }

    const Vector normal = normalised(polygon_normal(object, corners));
    if (length(normal) == 0) {
        shape.concave = true;  // it encloses no area: folded onto itself
        return shape;
    }

    Vector centre;
    double diameter = 0;
    for (std::size_t k = 0; k < n; ++k) {
        centre = centre + corner(object, corners, k);
        for (std::size_t m = k + 1; m < n; ++m) {
            diameter = std::max(diameter, length(corner(object, corners, k) - corner(object, corners, m)));
        }
    }
    centre = centre * (1.0 / double(n));
    for (std::size_t k = 0; k < n; ++k) {
        shape.off_plane = std::max(shape.off_plane, std::abs(dot(corner(object, corners, k) - centre, normal)));
    }
    shape.not_flat = shape.off_plane > std::max(flat_tolerance_units, flat_tolerance_slope * diameter);

    // Convex: every corner turns the same way as the whole face, and the turns add up to one
    // full turn (a face that crosses itself turns more).
    double turning = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const Vector before = corner(object, corners, k + n - 1);
        const Vector here = corner(object, corners, k);
        const Vector after = corner(object, corners, k + 1);
        const Vector in = here - before;
        const Vector out = after - here;
        const double turn = dot(cross(in, out), normal);
        turning += std::atan2(turn, dot(in, out));
        const double chord = length(after - before);
        if (chord == 0) {
            shape.concave = true;  // the face doubles back on itself here
            continue;
        }
        // Corner 1 decides which way the demo culls the face (its turn there is the demo's
        // normal along the face's): there even a slight turn the wrong way is a fault.
        const bool wrong_turn = k == 1 ? turn <= 0 && !shape.collinear_start : turn / chord < -convex_tolerance_units;
        shape.concave = shape.concave || wrong_turn;
    }
    if (std::abs(turning - 2 * std::numbers::pi) > 0.5) {
        shape.concave = true;
    }
    return shape;
}

}  // namespace emberglass::tools
