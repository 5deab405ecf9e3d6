/*
 * Polygons are triangulated by ear clipping: the corners are projected onto the polygon's own
 * plane, and convex corners whose triangle holds no other corner are cut off until three remain.
 * No points are added and the winding is kept, so n corners give n - 2 triangles, or none when the
 * polygon has no area. `demo_faces` applies this to a whole model.
 */
#include "triangulate.h"

#include <cmath>
#include <cstddef>

#include "mesh/mesh.h"

namespace emberglass::tools {

std::vector<Corners> triangulate(const std::vector<Vector>& points, const Corners& polygon)
{
    if (polygon.size() == 3) {
        return {polygon};
    }
    const auto at = [&](int c) { return points[static_cast<std::size_t>(c)]; };
    // Summing the fan's cross products cancels the parts that lie outside a concave outline, so
    // the sum follows the winding even when corner 0 is reflex.
    Vector normal;
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
        normal = normal + cross(at(polygon[k]) - at(polygon[0]), at(polygon[k + 1]) - at(polygon[0]));
    }
    normal = normalised(normal);
    if (length(normal) == 0) {
        return {};
    }
    // The helper must not be nearly parallel to the normal: the x axis is at least 53 degrees away
    // when chosen, the y axis at least 36.
    const Vector helper = std::abs(normal.x) < 0.6 ? Vector{1, 0, 0} : Vector{0, 1, 0};
    const Vector u = normalised(cross(helper, normal));
    // In this order u, v and the normal are right-handed, so the polygon runs counter-clockwise
    // when flat and a convex corner has a positive `turn`.
    const Vector v = cross(normal, u);
    struct Flat {
        double x, y;
    };
    const auto flat = [&](int c) { return Flat{dot(at(c), u), dot(at(c), v)}; };
    const auto turn = [](Flat a, Flat b, Flat c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };

    std::vector<Corners> triangles;
    Corners left = polygon;
    while (left.size() > 3) {
        bool clipped = false;
        for (std::size_t i = 0; i < left.size() && !clipped; ++i) {
            const int a = left[(i + left.size() - 1) % left.size()];
            const int b = left[i];
            const int c = left[(i + 1) % left.size()];
            const Flat fa = flat(a), fb = flat(b), fc = flat(c);
            if (turn(fa, fb, fc) <= 0) {
                continue;  // a reflex or straight corner is no ear
            }
            bool empty = true;
            for (const int other : left) {
                if (other == a || other == b || other == c) {
                    continue;
                }
                const Flat p = flat(other);
                // A corner on the border counts as inside, so no cut runs through it.
                if (turn(fa, fb, p) >= 0 && turn(fb, fc, p) >= 0 && turn(fc, fa, p) >= 0) {
                    empty = false;
                    break;
                }
            }
            if (empty) {
                triangles.push_back({a, b, c});
                left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
                clipped = true;
            }
        }
        // Without an ear, as can happen when the outline crosses itself, a fan takes the remaining
        // corners and the loop still ends.
        if (!clipped) {
            for (std::size_t k = 1; k + 1 < left.size(); ++k) {
                triangles.push_back({left[0], left[k], left[k + 1]});
            }
            return triangles;
        }
    }
    triangles.push_back(left);
    return triangles;
}

std::vector<Corners> demo_faces(const Model& model, bool triangulate_all)
{
    std::vector<Corners> faces;
    for (const Corners& face : model.faces) {
        // Faces within the limit stay whole, even concave ones. Those cut may add several entries
        // or none, so positions here need not match model.faces.
        if (triangulate_all || face.size() > std::size_t{mesh::max_corners}) {
            for (Corners& triangle : triangulate(model.points, face)) {
                faces.push_back(std::move(triangle));
            }
        } else {
            faces.push_back(face);
        }
    }
    return faces;
}

}  // namespace emberglass::tools
