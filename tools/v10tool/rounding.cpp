/*
 * Turns a placed model into a whole-unit object in three passes: points are rounded and joined
 * where they land together, faces are renumbered and cleared of repeats, and the rest are added
 * whole or as triangles. The vertices must be complete before the last pass, which measures shapes
 * on the rounded positions. Vertices of dropped faces stay in the object.
 */
#include "rounding.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "faces.h"
#include "mesh/object_format.h"
#include "triangulate.h"

namespace emberglass::tools {

Position whole_units(const Vector& p, std::size_t& pulled_in)
{
    const auto round = [](double v) { return static_cast<std::int32_t>(std::lround(v)); };
    Position q{round(p.x), round(p.y), round(p.z)};
    // Rounding can lengthen a vector: (2.6, 2.6, 2.6) is 4.5 long, but (3, 3, 3) is 5.2.
    // Truncating to (2, 2, 2) never does.
    if (squared_radius(q) > mesh::max_squared_radius) {
        const auto truncate = [](double v) { return static_cast<std::int32_t>(std::trunc(v)); };
        q = {truncate(p.x), truncate(p.y), truncate(p.z)};
        ++pulled_in;
    }
    return q;
}

Rounded round_to_whole_units(const Model& model, const std::vector<Corners>& faces)
{
    Rounded rounded;
    std::map<Position, int> index_of;
    std::vector<int> renumbered(model.points.size(), -1);
    Object& object = rounded.object;
    for (const Corners& face : faces) {
        for (const int c : face) {
            auto& slot = renumbered[static_cast<std::size_t>(c)];
            // A point is rounded once however many faces share it, so pulled_in counts points, not
            // corners.
            if (slot < 0) {
                const Position q = whole_units(model.points[static_cast<std::size_t>(c)], rounded.pulled_in);
                const auto [where, added] = index_of.emplace(q, static_cast<int>(object.vertices.size()));
                if (added) {
                    object.vertices.push_back(q);
                }
                slot = where->second;
            }
        }
    }
    std::vector<Corners> merged;
    for (const Corners& face : faces) {
        Corners corners;
        for (const int c : face) {
            corners.push_back(renumbered[static_cast<std::size_t>(c)]);
        }
        merged.push_back(std::move(corners));
    }
    rounded.collapsed = remove_repeats(merged);

    std::vector<Vector> points;
    for (const Position& p : object.vertices) {
        points.push_back(to_vector(p));
    }
    std::set<Corners> seen;
    const auto add = [&](const Corners& corners) {
        const Vector normal = polygon_normal(object, corners);
        // Sorted, so faces over the same vertices count as repeats whatever their start or
        // winding.
        Corners key = corners;
        std::sort(key.begin(), key.end());
        if ((normal.x == 0 && normal.y == 0 && normal.z == 0) || !seen.insert(key).second) {
            ++rounded.flattened;
            return;
        }
        object.faces.push_back(best_start(object, corners));
    };
    for (const Corners& face : merged) {
        const FaceShape shape = examine_face(object, best_start(object, face));
        // A triangle is never split. Flattened may grow by several for one split face, as each
        // piece is tested.
        if (face.size() > 3 && (shape.not_flat || shape.concave || shape.collinear_start)) {
            ++rounded.split;
            for (const Corners& triangle : triangulate(points, face)) {
                add(triangle);
            }
        } else {
            add(face);
        }
    }
    return rounded;
}

}  // namespace emberglass::tools
