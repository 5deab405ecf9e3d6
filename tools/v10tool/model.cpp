#include "model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <tuple>
#include <unordered_set>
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
    // The points sorted by place, and by index among points at one place, so that each finds the
    // first point at its place; the places are then numbered in the order their first points
    // come. A list of indexes takes a tenth of the memory of a map of places, and a model of
    // millions of points must be merged within the conversion's ceiling.
    const auto place_of = [&](int i) {
        const Vector& p = model.points[static_cast<std::size_t>(i)];
        return std::tuple{p.x, p.y, p.z};
    };
    std::vector<int> order(model.points.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return place_of(a) < place_of(b) || (!(place_of(b) < place_of(a)) && a < b); });
    std::vector<int> first_at(model.points.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        const bool same = k > 0 && !(place_of(order[k - 1]) < place_of(order[k]));
        first_at[static_cast<std::size_t>(order[k])] = same ? first_at[static_cast<std::size_t>(order[k - 1])] : order[k];
    }
    order = {};
    std::vector<int> renumbered(model.points.size());
    std::vector<Vector> points;
    for (std::size_t i = 0; i < model.points.size(); ++i) {
        if (first_at[i] == static_cast<int>(i)) {
            renumbered[i] = static_cast<int>(points.size());
            points.push_back(model.points[i]);
        } else {
            renumbered[i] = renumbered[static_cast<std::size_t>(first_at[i])];
        }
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

namespace {

// Points read as floats are off their line by up to a few ten-millionths of the face's length;
// a millionth is still far below a whole unit at any size the demo shows (2047 units across).
constexpr double on_a_line_tolerance = 1e-6;

bool corners_on_one_line(const std::vector<Vector>& points, const Corners& face)
{
    const Vector& start = points[static_cast<std::size_t>(face[0])];
    Vector along;
    double longest = 0;
    for (const int c : face) {
        const Vector offset = points[static_cast<std::size_t>(c)] - start;
        if (length(offset) > longest) {
            longest = length(offset);
            along = offset;
        }
    }
    // |along x offset| is |along| times the corner's distance from the line.
    for (const int c : face) {
        const Vector offset = points[static_cast<std::size_t>(c)] - start;
        if (length(cross(along, offset)) > on_a_line_tolerance * longest * longest) {
            return false;
        }
    }
    return true;
}

// The rotation of `cycle` that is least in lexicographic order, found in linear time (a cycle
// may repeat a corner, as in 1 2 1 3, so the least corner alone does not decide).
Corners least_rotation(const Corners& cycle)
{
    const std::size_t n = cycle.size();
    std::size_t i = 0, j = 1, k = 0;
    while (i < n && j < n && k < n) {
        const int a = cycle[(i + k) % n];
        const int b = cycle[(j + k) % n];
        if (a == b) {
            ++k;
            continue;
        }
        (a > b ? i : j) += k + 1;
        if (i == j) {
            ++j;
        }
        k = 0;
    }
    const std::size_t first = std::min(i, j);
    Corners rotated(cycle.begin() + static_cast<std::ptrdiff_t>(first), cycle.end());
    rotated.insert(rotated.end(), cycle.begin(), cycle.begin() + static_cast<std::ptrdiff_t>(first));
    return rotated;
}

// The same for a face in either winding and from any corner.
Corners cycle_key(const Corners& face)
{
    Corners forward = least_rotation(face);
    const Corners backward = least_rotation(Corners(face.rbegin(), face.rend()));
    return std::min(forward, backward);
}

struct CornersHash {
    std::size_t operator()(const Corners& corners) const
    {
        std::uint64_t hash = corners.size();
        for (const int c : corners) {
            hash = hash * 0x9E3779B97F4A7C15u + static_cast<unsigned>(c);
        }
        return static_cast<std::size_t>(hash);  // its low half where std::size_t is 32 bits (WebAssembly)
    }
};

}  // namespace

DroppedFaces drop_duplicate_and_degenerate(Model& model)
{
    DroppedFaces dropped;
    std::unordered_set<Corners, CornersHash> seen;
    seen.reserve(model.faces.size());
    std::vector<Corners> kept;
    for (Corners& face : model.faces) {
        if (corners_on_one_line(model.points, face)) {
            ++dropped.on_a_line;
        } else if (!seen.insert(cycle_key(face)).second) {
            ++dropped.duplicates;
        } else {
            kept.push_back(std::move(face));
        }
    }
    model.faces = std::move(kept);
    if (model.faces.empty()) {
        throw Failure("every face of the model has its corners on one line, so none has an area to draw");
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
    std::vector<bool> used;
    std::size_t count = 0;
    for (const Corners& face : faces) {
        for (const int c : face) {
            const auto index = static_cast<std::size_t>(c);
            if (index >= used.size()) {
                used.resize(std::max(index + 1, 2 * used.size()));
            }
            if (!used[index]) {
                used[index] = true;
                ++count;
            }
        }
    }
    return count;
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
