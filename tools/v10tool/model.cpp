/*
 * Prepares a model in doubles for rounding, in steps that each rely on the one before. The finite
 * check has to come first, because a coordinate that is not a number has no place in the ordering
 * that merging uses to find equal points. Merging renumbers the faces and hands them to the repeat
 * removal, since joined vertices can leave a face naming one vertex twice in a row. Placing then
 * measures just the vertices the faces name, and moves and scales the points in place. Face
 * indexes are used unchecked, so they must be valid on entry.
 */
#include "model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

#include "errors.h"
#include "mesh/object_format.h"
#include "wording.h"

namespace emberglass::tools {

std::string non_finite_problem(const Model& model)
{
    for (std::size_t i = 0; i < model.points.size(); ++i) {
        const Vector& p = model.points[i];
        const std::array<std::pair<const char*, double>, 3> coordinates{{{"x", p.x}, {"y", p.y}, {"z", p.z}}};
        for (const auto& [name, value] : coordinates) {
            if (!std::isfinite(value)) {
                std::ostringstream text;
                text << "vertex " << i << " (in the importer's order, from 0) is at (" << p.x << ", " << p.y
                     << ", " << p.z << "): its " << name << " is not a finite number";
                return text.str();
            }
        }
    }
    return "";
}

std::size_t remove_repeats(std::vector<Corners>& faces)
{
    std::vector<Corners> kept;
    for (const Corners& face : faces) {
        Corners clean;
        // Keeps the first of each run of equal corners: 5 5 7 8 5 becomes 5 7 8 5 here, and the
        // closing test below makes it 5 7 8. Equal corners with another between them, as in 0 1 0
        // 2, stay.
        for (const int c : face) {
            if (clean.empty() || clean.back() != c) {
                clean.push_back(c);
            }
        }
        while (clean.size() > 1 && clean.back() == clean.front()) {
            clean.pop_back();
        }
        if (clean.size() >= 3) {
            kept.push_back(std::move(clean));
        }
    }
    const std::size_t dropped = faces.size() - kept.size();
    faces = std::move(kept);
    return dropped;
}

std::size_t merge_coincident(Model& model)
{
    std::map<std::tuple<double, double, double>, int> first_at;
    std::vector<int> renumbered(model.points.size());
    std::vector<Vector> points;
    for (std::size_t i = 0; i < model.points.size(); ++i) {
        const Vector& p = model.points[i];
        // The index offered is the one the point will have if it is pushed next. When the place is
        // already known, emplace changes nothing and gives the earlier entry, so points A, B, A
        // are renumbered 0, 1, 0.
        const auto [where, added] = first_at.emplace(std::tuple{p.x, p.y, p.z}, static_cast<int>(points.size()));
        if (added) {
            points.push_back(p);
        }
        renumbered[i] = where->second;
    }
    for (Corners& face : model.faces) {
        for (int& c : face) {
            c = renumbered[static_cast<std::size_t>(c)];
        }
    }
    model.points = std::move(points);
    const std::size_t dropped = remove_repeats(model.faces);
    if (model.faces.empty()) {
        throw Failure("every face of the model has fewer than three distinct corners");
    }
    return dropped;
}

Placement place(Model& model, std::optional<double> scale, double radius, bool keep_origin)
{
    // Points no face names must not shift the centre or shrink the model, so they are left out of
    // both measurements.
    std::vector<bool> used(model.points.size(), false);
    for (const Corners& face : model.faces) {
        for (const int c : face) {
            used[static_cast<std::size_t>(c)] = true;
        }
    }
    constexpr double infinity = std::numeric_limits<double>::infinity();
    Vector low{infinity, infinity, infinity};
    Vector high{-infinity, -infinity, -infinity};
    for (std::size_t i = 0; i < model.points.size(); ++i) {
        if (used[i]) {
            const Vector& p = model.points[i];
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
    }
    Placement placement;
    placement.centre = keep_origin ? Vector{} : (low + high) * 0.5;
    double farthest = 0;
    for (std::size_t i = 0; i < model.points.size(); ++i) {
        if (used[i]) {
            farthest = std::max(farthest, length(model.points[i] - placement.centre));
        }
    }
    // Also reached when there are no faces, as the distance then stays 0; going on would divide by
    // it.
    if (!(farthest > 0)) {
        throw Failure("every vertex of the model lies at one point");
    }
    // A given scale wins over the radius. Without one, a farthest vertex at 4 and a radius of 100
    // give a factor of 25.
    placement.factor = scale ? *scale : radius / farthest;
    placement.farthest = farthest * placement.factor;
    // Keeps the used coordinates well within the 32-bit integers they are later rounded to.
    if (placement.farthest > 1e6) {
        throw Failure("at --scale " + decimal(placement.factor, 6) + " the model reaches " +
                      decimal(placement.farthest, 1) + " units from the origin; the demo allows " +
                      decimal(std::sqrt(double(mesh::max_squared_radius)), 1));
    }
    for (Vector& p : model.points) {
        p = (p - placement.centre) * placement.factor;
    }
    return placement;
}

std::size_t used_vertex_count(const std::vector<Corners>& faces)
{
    std::set<int> used;
    for (const Corners& face : faces) {
        used.insert(face.begin(), face.end());
    }
    return used.size();
}

std::string describe_counts(const Model& model)
{
    // Only the number of vertices is counted, so their positions can stay at zero.
    Object shape;
    shape.faces = model.faces;
    shape.vertices.resize(model.points.size());
    return describe_counts(shape);
}

}  // namespace emberglass::tools
