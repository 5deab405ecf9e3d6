#include "surface.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <map>
#include <utility>

namespace emberglass::tools {
namespace {

struct EdgeUse {
    int face;
    bool forward;  // runs from the lower vertex index to the higher
};

using EdgeKey = std::pair<int, int>;  // lower index, higher index

std::map<EdgeKey, std::vector<EdgeUse>> edges_of(const Object& object)
{
    std::map<EdgeKey, std::vector<EdgeUse>> edges;
    for (std::size_t f = 0; f < object.faces.size(); ++f) {
        const Corners& corners = object.faces[f];
        if (corners.size() < 3) {
            continue;
        }
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const int a = corners[k];
            const int b = corners[(k + 1) % corners.size()];
            if (a == b) {
                continue;
            }
            edges[{std::min(a, b), std::max(a, b)}].push_back({static_cast<int>(f), a < b});
        }
    }
    return edges;
}

std::int64_t triple_product(const Position& a, const Position& b, const Position& c)
{
    // |coordinates| < 2^15, so each product stays below 2^46.
    const std::int64_t bc_x = std::int64_t{b.y} * c.z - std::int64_t{b.z} * c.y;
    const std::int64_t bc_y = std::int64_t{b.z} * c.x - std::int64_t{b.x} * c.z;
    const std::int64_t bc_z = std::int64_t{b.x} * c.y - std::int64_t{b.y} * c.x;
    return a.x * bc_x + a.y * bc_y + a.z * bc_z;
}

}  // namespace

Corners reversed(const Corners& corners)
{
    Corners result = corners;
    if (result.size() > 1) {
        std::reverse(result.begin() + 1, result.end());
    }
    return result;
}

std::int64_t enclosed_volume6(const Object& object, const std::vector<int>& faces, const std::vector<bool>& flip)
{
    std::int64_t sum = 0;
    for (const int f : faces) {
        const auto index = static_cast<std::size_t>(f);
        const Corners corners = flip[index] ? reversed(object.faces[index]) : object.faces[index];
        if (corners.size() < 3) {
            continue;
        }
        // The fan from corner 0: the demo draws the face that way, so it encloses that volume.
        const Position& p0 = object.vertices[static_cast<std::size_t>(corners[0])];
        for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
            sum += triple_product(p0, object.vertices[static_cast<std::size_t>(corners[k])],
                                  object.vertices[static_cast<std::size_t>(corners[k + 1])]);
        }
    }
    return sum;
}

Surface analyse_surface(const Object& object)
{
    Surface surface;
    const std::size_t face_count = object.faces.size();
    surface.flip.assign(face_count, false);
    const auto edges = edges_of(object);

    // Neighbours across the edges two faces share; `same` says they run along it the same way,
    // so one of the two must be reversed for them to agree.
    struct Neighbour {
        int face;
        bool same;
    };
    std::vector<std::vector<Neighbour>> neighbours(face_count);
    std::vector<bool> has_boundary(face_count, false);
    std::vector<bool> crowded(face_count, false);
    for (const auto& [key, uses] : edges) {
        if (uses.size() == 1) {
            ++surface.boundary_edges;
            has_boundary[static_cast<std::size_t>(uses[0].face)] = true;
        } else if (uses.size() > 2) {
            // Which pairs of faces belong together along such an edge cannot be told: it joins
            // nothing for the winding.
            ++surface.crowded_edges;
            for (const EdgeUse& use : uses) {
                crowded[static_cast<std::size_t>(use.face)] = true;
            }
        } else {
            const bool same = uses[0].forward == uses[1].forward;
            surface.same_direction_edges += same ? 1 : 0;
            neighbours[static_cast<std::size_t>(uses[0].face)].push_back({uses[1].face, same});
            neighbours[static_cast<std::size_t>(uses[1].face)].push_back({uses[0].face, same});
        }
    }

    // Each part, breadth first from its lowest face, which keeps its winding; every other face
    // is wound to agree with the neighbour that reached it.
    std::vector<bool> visited(face_count, false);
    for (std::size_t start = 0; start < face_count; ++start) {
        if (visited[start] || object.faces[start].size() < 3) {
            continue;
        }
        Part part;
        part.closed = true;
        std::deque<int> queue{static_cast<int>(start)};
        visited[start] = true;
        while (!queue.empty()) {
            const int f = queue.front();
            queue.pop_front();
            const auto face = static_cast<std::size_t>(f);
            part.faces.push_back(f);
            part.closed = part.closed && !has_boundary[face] && !crowded[face];
            for (const Neighbour& next : neighbours[face]) {
                const auto other = static_cast<std::size_t>(next.face);
                const bool wanted = next.same ? !surface.flip[face] : surface.flip[face];
                if (!visited[other]) {
                    visited[other] = true;
                    surface.flip[other] = wanted;
                    queue.push_back(next.face);
                } else if (surface.flip[other] != wanted && f < next.face) {
                    ++surface.one_sided_conflicts;
                }
            }
        }
        std::sort(part.faces.begin(), part.faces.end());
        part.volume6 = enclosed_volume6(object, part.faces, surface.flip);
        // Inside out, or, when the volume says nothing, wound mostly against the file: turn it all.
        std::size_t flipped = 0;
        for (const int f : part.faces) {
            flipped += surface.flip[static_cast<std::size_t>(f)] ? 1u : 0u;
        }
        if (part.volume6 < 0 || (part.volume6 == 0 && 2 * flipped > part.faces.size())) {
            for (const int f : part.faces) {
                surface.flip[static_cast<std::size_t>(f)] = !surface.flip[static_cast<std::size_t>(f)];
            }
            part.volume6 = -part.volume6;
        }
        surface.parts.push_back(std::move(part));
    }
    return surface;
}

}  // namespace emberglass::tools
