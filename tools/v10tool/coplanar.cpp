#include "coplanar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "mesh/mesh.h"

namespace emberglass::tools {
namespace {

std::uint64_t edge_key(int from, int to)
{
    return (std::uint64_t{static_cast<std::uint32_t>(from)} << 32) | static_cast<std::uint32_t>(to);
}

// Twice the area along the mean normal (Newell's method), for corners in `points`.
Vector area_normal(const std::vector<Vector>& points, const Corners& corners)
{
    Vector sum;
    const Vector& origin = points[static_cast<std::size_t>(corners[0])];
    for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
        sum = sum + cross(points[static_cast<std::size_t>(corners[k])] - origin,
                          points[static_cast<std::size_t>(corners[k + 1])] - origin);
    }
    return sum;
}

// How far `here` lies inside the line from `before` to `after`, seen along `normal` (a unit
// vector): positive where the polygon turns left there, as a convex one wound about `normal` does.
double inside_distance(const Vector& before, const Vector& here, const Vector& after, const Vector& normal)
{
    const double chord = length(after - before);
    return chord > 0 ? dot(cross(here - before, after - here), normal) / chord : 0;
}

// The boundary of two faces joined along the edges they share in opposite directions, as one
// cycle starting where `a` starts (or at a's first corner left on it); empty when what is left
// is not one simple cycle (the two would enclose a hole, or touch at a corner only).
Corners joined_boundary(const Corners& a, const Corners& b)
{
    std::vector<std::pair<int, int>> edges;
    for (const Corners* face : {&a, &b}) {
        for (std::size_t k = 0; k < face->size(); ++k) {
            edges.emplace_back((*face)[k], (*face)[(k + 1) % face->size()]);
        }
    }
    std::unordered_set<std::uint64_t> all;
    for (const auto& [from, to] : edges) {
        all.insert(edge_key(from, to));
    }
    std::vector<std::pair<int, int>> left;
    std::size_t shared = 0;
    for (const auto& [from, to] : edges) {
        const bool opposed = all.contains(edge_key(to, from));
        if (opposed) {
            ++shared;
        } else {
            left.emplace_back(from, to);
        }
    }
    if (shared == 0 || left.size() < 3) {
        return {};
    }
    std::unordered_map<int, int> next;
    for (const auto& [from, to] : left) {
        if (!next.emplace(from, to).second) {
            return {};  // two sides leave one corner: the faces touch there only
        }
    }
    int start = left[0].first;
    for (const int c : a) {
        if (next.contains(c)) {
            start = c;
            break;
        }
    }
    Corners cycle{start};
    for (int at = next[start]; at != start; at = next[at]) {
        if (cycle.size() > left.size() || !next.contains(at)) {
            return {};
        }
        cycle.push_back(at);
    }
    return cycle.size() == left.size() ? cycle : Corners{};
}

// Whether every corner of `face` lies within coplanar_distance_units of its mean plane.
bool flat(const std::vector<Vector>& points, const Corners& face, const Vector& normal)
{
    Vector centre;
    for (const int c : face) {
        centre = centre + points[static_cast<std::size_t>(c)];
    }
    centre = centre * (1.0 / double(face.size()));
    return std::all_of(face.begin(), face.end(), [&](int c) {
        return std::abs(dot(points[static_cast<std::size_t>(c)] - centre, normal)) <= coplanar_distance_units;
    });
}

// Whether `face` is convex within straight_corner_units, turning once about `normal`.
bool convex(const std::vector<Vector>& points, const Corners& face, const Vector& normal)
{
    const auto at = [&](std::size_t k) { return points[static_cast<std::size_t>(face[k % face.size()])]; };
    double turning = 0;
    for (std::size_t k = 0; k < face.size(); ++k) {
        const Vector before = at(k + face.size() - 1), here = at(k), after = at(k + 1);
        if (inside_distance(before, here, after, normal) < -straight_corner_units) {
            return false;
        }
        turning += std::atan2(dot(cross(here - before, after - here), normal), dot(here - before, after - here));
    }
    return std::abs(turning - 2 * std::numbers::pi) < 0.5;
}

// The corners of `face` that do not lie on a straight side (within straight_corner_units of
// the line through their neighbours): those it keeps once straight corners are dropped.
std::size_t turning_corners(const std::vector<Vector>& points, const Corners& face)
{
    const auto at = [&](std::size_t k) { return points[static_cast<std::size_t>(face[k % face.size()])]; };
    std::size_t count = 0;
    for (std::size_t k = 0; k < face.size(); ++k) {
        const Vector before = at(k + face.size() - 1), here = at(k), after = at(k + 1);
        const Vector along = after - before;
        const double span = length(along);
        const bool straight = span > 0 && length(cross(here - before, along)) / span <= straight_corner_units &&
                              dot(here - before, after - here) > 0;
        count += straight ? 0 : 1;
    }
    return count;
}

// Drops the corners that lie on a straight side of every face that has them, where each such
// face keeps three corners: the faces on both sides of a straight edge then still share it. A
// side is straight where every corner along it lies within straight_corner_units of the line
// between the corners kept at its ends.
void drop_straight_corners(const std::vector<Vector>& points, std::vector<Corners>& faces)
{
    struct Use {
        std::size_t face, place;
    };
    std::unordered_map<int, std::vector<Use>> uses;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        for (std::size_t k = 0; k < faces[f].size(); ++k) {
            uses[faces[f][k]].push_back({f, k});
        }
    }
    std::vector<std::vector<bool>> dropped(faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
        dropped[f].assign(faces[f].size(), false);
    }
    std::vector<int> vertices;
    for (const auto& [vertex, used] : uses) {
        vertices.push_back(vertex);
    }
    std::sort(vertices.begin(), vertices.end());
    for (const int vertex : vertices) {
        bool straight_everywhere = true;
        for (const Use& use : uses[vertex]) {
            const Corners& face = faces[use.face];
            const std::vector<bool>& gone = dropped[use.face];
            const std::size_t n = face.size();
            const auto kept = static_cast<std::size_t>(std::count(gone.begin(), gone.end(), false));
            if (kept <= 3) {
                straight_everywhere = false;
                break;
            }
            // The corners kept on either side, and everything between them (this corner and those
            // dropped before) within the tolerance of the line through them, in order along it.
            std::size_t before = (use.place + n - 1) % n, after = (use.place + 1) % n;
            while (gone[before]) {
                before = (before + n - 1) % n;
            }
            while (gone[after]) {
                after = (after + 1) % n;
            }
            const auto at = [&](std::size_t k) { return points[static_cast<std::size_t>(face[k])]; };
            const Vector along = at(after) - at(before);
            const double span = length(along);
            double last = 0;
            for (std::size_t k = (before + 1) % n; k != after && straight_everywhere; k = (k + 1) % n) {
                const Vector offset = at(k) - at(before);
                const double distance = span > 0 ? length(cross(offset, along)) / span : length(offset);
                const double position = span > 0 ? dot(offset, along) / span : 0;
                straight_everywhere = distance <= straight_corner_units && position > last && position < span;
                last = position;
            }
            if (!straight_everywhere) {
                break;
            }
        }
        if (straight_everywhere) {
            for (const Use& use : uses[vertex]) {
                dropped[use.face][use.place] = true;
            }
        }
    }
    for (std::size_t f = 0; f < faces.size(); ++f) {
        Corners kept;
        for (std::size_t k = 0; k < faces[f].size(); ++k) {
            if (!dropped[f][k]) {
                kept.push_back(faces[f][k]);
            }
        }
        faces[f] = std::move(kept);
    }
}

}  // namespace

std::vector<Corners> merge_coplanar(const std::vector<Vector>& points, const std::vector<Corners>& faces)
{
    const double least_cosine = std::cos(coplanar_angle_degrees * std::numbers::pi / 180);
    std::unordered_map<std::uint64_t, int> face_on_edge;  // each directed edge's face
    face_on_edge.reserve(3 * faces.size());
    std::vector<Vector> normals(faces.size());
    std::vector<double> areas(faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Corners& face = faces[f];
        for (std::size_t k = 0; k < face.size(); ++k) {
            face_on_edge.emplace(edge_key(face[k], face[(k + 1) % face.size()]), static_cast<int>(f));
        }
        const Vector normal = area_normal(points, face);
        areas[f] = length(normal);
        normals[f] = normalised(normal);
    }
    std::vector<std::size_t> seeds(faces.size());
    std::iota(seeds.begin(), seeds.end(), std::size_t{0});
    std::stable_sort(seeds.begin(), seeds.end(), [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });

    // A group grows through shapes that are not convex (half a fan around a corner, an L of three
    // squares) toward one that is once the corner inside it is enclosed; it ends at the last shape
    // that was convex and small enough, and the faces it took after that are free again.
    // Straight corners count toward no limit while a group grows: most are dropped at the end
    // (a flat side of a finely cut box has dozens along its edges). The few that another face
    // still needs can leave a face with too many: its group is then undone and its faces stay alone.
    constexpr std::size_t growing_corners_at_most = 256;
    std::vector<bool> alone(faces.size(), false);  // in a group that was undone
    for (;;) {
        std::vector<int> group_of(faces.size(), -1);
        std::vector<Corners> groups;           // each group's face
        std::vector<std::vector<std::size_t>> group_members;
        for (bool free_faces = true; free_faces;) {
            free_faces = false;
            for (const std::size_t seed : seeds) {
                if (group_of[seed] >= 0) {
                    continue;
                }
                const int group = static_cast<int>(groups.size());
                group_of[seed] = group;
                Corners joined = faces[seed];
                Vector normal = normals[seed];
                std::vector<std::size_t> members{seed};
                Corners kept = joined;  // the last shape that can be a face, of the first `kept_members`
                std::size_t kept_members = 1;
                std::vector<int> candidates;
                const auto add_neighbours = [&](const Corners& face) {
                    for (std::size_t k = 0; k < face.size(); ++k) {
                        const auto other = face_on_edge.find(edge_key(face[(k + 1) % face.size()], face[k]));
                        if (other != face_on_edge.end() && group_of[static_cast<std::size_t>(other->second)] < 0) {
                            candidates.push_back(other->second);
                        }
                    }
                };
                if (areas[seed] > 0 && !alone[seed]) {
                    add_neighbours(joined);
                }
                while (!candidates.empty()) {
                    const auto g = static_cast<std::size_t>(candidates.back());
                    candidates.pop_back();
                    if (group_of[g] >= 0 || alone[g] || areas[g] == 0 || dot(normals[g], normal) < least_cosine) {
                        continue;
                    }
                    Corners bigger = joined_boundary(joined, faces[g]);
                    const Vector bigger_normal = bigger.empty() ? Vector{} : normalised(area_normal(points, bigger));
                    if (bigger.size() > growing_corners_at_most || length(bigger_normal) == 0 ||
                        !flat(points, bigger, bigger_normal)) {
                        continue;  // tried again if a later member makes it a neighbour once more
                    }
                    joined = std::move(bigger);
                    normal = bigger_normal;
                    group_of[g] = group;
                    members.push_back(g);
                    if (turning_corners(points, joined) <= std::size_t{mesh::max_corners} && convex(points, joined, normal)) {
                        kept = joined;
                        kept_members = members.size();
                    }
                    add_neighbours(faces[g]);
                }
                for (std::size_t m = kept_members; m < members.size(); ++m) {
                    group_of[members[m]] = -1;
                    free_faces = true;
                }
                members.resize(kept_members);
                groups.push_back(std::move(kept));
                group_members.push_back(std::move(members));
            }
        }
        std::vector<std::size_t> order(groups.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        const auto first_member = [&](std::size_t g) {
            return *std::min_element(group_members[g].begin(), group_members[g].end());
        };
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return first_member(a) < first_member(b); });
        std::vector<Corners> merged;
        merged.reserve(groups.size());
        for (const std::size_t g : order) {
            merged.push_back(groups[g]);
        }
        if (merged.size() == faces.size()) {
            return merged;
        }
        drop_straight_corners(points, merged);
        bool undone = false;
        for (std::size_t k = 0; k < merged.size(); ++k) {
            if (merged[k].size() > std::size_t{mesh::max_corners}) {
                for (const std::size_t f : group_members[order[k]]) {
                    alone[f] = true;
                }
                undone = true;
            }
        }
        if (!undone) {
            return merged;
        }
    }
}

}  // namespace emberglass::tools
