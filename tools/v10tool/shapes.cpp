#include "shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace emberglass::tools {
namespace {

using Point = Vector;

Position whole(const Point& p)
{
    return {static_cast<std::int32_t>(std::lround(p.x)), static_cast<std::int32_t>(std::lround(p.y)),
            static_cast<std::int32_t>(std::lround(p.z))};
}

// The demo draws a face when (P1 - P0) x (P2 - P0) of its first corners points at the viewer,
// so every face of a closed object is wound to make it point away from `inside`, a point on the
// inner side of that face, as seen from the middle of the face (seen from a corner, a long face
// of a coarse torus can seem to point the other way). Decided on the rounded corners, which are
// what the demo sees.
void wind_outward(Object& object, Corners corners, const Point& inside)
{
    const auto at = [&](int i) { return to_vector(object.vertices[static_cast<std::size_t>(i)]); };
    const Point p0 = at(corners[0]), p1 = at(corners[1]), p2 = at(corners[2]);
    const Point normal = cross(p1 - p0, p2 - p0);
    Point middle;
    for (const int corner : corners) {
        middle = middle + at(corner);
    }
    const Point out = middle * (1.0 / double(corners.size())) - inside;
    if (dot(normal, out) < 0) {
        std::reverse(corners.begin() + 1, corners.end());
    }
    object.faces.push_back(std::move(corners));
}

int add_vertex(Object& object, const Point& p)
{
    object.vertices.push_back(whole(p));
    return static_cast<int>(object.vertices.size()) - 1;
}

}  // namespace

Object make_cube(double half)
{
    Object cube;
    for (int i = 0; i < 8; ++i) {
        cube.vertices.push_back(whole({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half}));
    }
    const std::array<std::array<int, 4>, 6> sides{{{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                   {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}}};
    for (const auto& side : sides) {
        wind_outward(cube, {side.begin(), side.end()}, {0, 0, 0});
    }
    return cube;
}

Object make_torus(double ring_radius, double tube_radius, int around, int tube)
{
    Object torus;
    for (int i = 0; i < around; ++i) {
        const double u = 2 * std::numbers::pi * i / around;
        for (int j = 0; j < tube; ++j) {
            const double v = 2 * std::numbers::pi * j / tube;
            const double r = ring_radius + tube_radius * std::cos(v);
            torus.vertices.push_back(whole({r * std::cos(u), tube_radius * std::sin(v), r * std::sin(u)}));
        }
    }
    const auto index = [&](int i, int j) { return (i % around) * tube + (j % tube); };
    for (int i = 0; i < around; ++i) {
        // Inside the tube between two meridians: halfway along the chord of the ring that joins
        // them (on a coarse ring that is well inside the ring itself).
        const double u = 2 * std::numbers::pi * (i + 0.5) / around;
        const double middle = ring_radius * std::cos(std::numbers::pi / around);
        for (int j = 0; j < tube; ++j) {
            const Point centre{middle * std::cos(u), 0, middle * std::sin(u)};
            wind_outward(torus, {index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1)}, centre);
        }
    }
    return torus;
}

Object make_sphere(double radius, int frequency)
{
    // The icosahedron: the cyclic permutations of (0, +-1, +-golden); its faces are the
    // triples of corners at the edge length 2 from each other.
    const double golden = std::numbers::phi;
    std::vector<Point> corners;
    for (const double a : {-1.0, 1.0}) {
        for (const double b : {-golden, golden}) {
            corners.push_back({0, a, b});
            corners.push_back({a, b, 0});
            corners.push_back({b, 0, a});
        }
    }
    const auto adjacent = [&](std::size_t i, std::size_t j) {
        return std::abs(length(corners[i] - corners[j]) - 2.0) < 1e-9;
    };
    std::vector<std::array<std::size_t, 3>> triangles;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        for (std::size_t j = i + 1; j < corners.size(); ++j) {
            for (std::size_t k = j + 1; k < corners.size(); ++k) {
                if (adjacent(i, j) && adjacent(j, k) && adjacent(i, k)) {
                    triangles.push_back({i, j, k});
                }
            }
        }
    }

    // A point of the subdivision is named by its weights on the icosahedron's corners, so the
    // points along an edge two faces share are made once, from the same sum.
    Object sphere;
    std::map<std::vector<std::pair<std::size_t, int>>, int> made;
    const auto point = [&](const std::array<std::size_t, 3>& face, std::array<int, 3> weights) {
        std::vector<std::pair<std::size_t, int>> key;
        for (std::size_t c = 0; c < 3; ++c) {
            if (weights[c] > 0) {
                key.emplace_back(face[c], weights[c]);
            }
        }
        std::sort(key.begin(), key.end());
        const auto found = made.find(key);
        if (found != made.end()) {
            return found->second;
        }
        Point sum;
        for (const auto& [corner, weight] : key) {
            sum = sum + corners[corner] * double(weight);
        }
        const int index = add_vertex(sphere, normalised(sum) * radius);
        made.emplace(key, index);
        return index;
    };
    const int f = frequency;
    for (const auto& face : triangles) {
        // Rows from corner 0 (weight f) toward the edge between corners 1 and 2.
        for (int row = 0; row < f; ++row) {
            for (int step = 0; step <= row; ++step) {
                const int a = point(face, {f - row, row - step, step});
                const int b = point(face, {f - row - 1, row + 1 - step, step});
                const int c = point(face, {f - row - 1, row - step, step + 1});
                wind_outward(sphere, {a, b, c}, {0, 0, 0});
                if (step < row) {
                    const int d = point(face, {f - row, row - step - 1, step + 1});
                    wind_outward(sphere, {a, c, d}, {0, 0, 0});
                }
            }
        }
    }
    return sphere;
}

Object make_cylinder(double radius, double height, int sides)
{
    Object cylinder;
    for (const double y : {-height / 2, height / 2}) {
        for (int k = 0; k < sides; ++k) {
            const double angle = 2 * std::numbers::pi * k / sides;
            add_vertex(cylinder, {radius * std::cos(angle), y, radius * std::sin(angle)});
        }
    }
    const auto bottom = [&](int k) { return k % sides; };
    const auto top = [&](int k) { return sides + k % sides; };
    for (int k = 0; k < sides; ++k) {
        wind_outward(cylinder, {bottom(k), bottom(k + 1), top(k + 1), top(k)}, {0, 0, 0});
    }
    Corners lower, upper;
    for (int k = 0; k < sides; ++k) {
        lower.push_back(bottom(k));
        upper.push_back(top(k));
    }
    wind_outward(cylinder, lower, {0, 0, 0});
    wind_outward(cylinder, upper, {0, 0, 0});
    return cylinder;
}

Object make_cone(double radius, double height, int sides)
{
    Object cone;
    for (int k = 0; k < sides; ++k) {
        const double angle = 2 * std::numbers::pi * k / sides;
        add_vertex(cone, {radius * std::cos(angle), -height / 2, radius * std::sin(angle)});
    }
    const int apex = add_vertex(cone, {0, height / 2, 0});
    // Inside every face: a point on the axis a quarter of the way up, the cone's centre of mass.
    const Point inside{0, -height / 4, 0};
    for (int k = 0; k < sides; ++k) {
        wind_outward(cone, {k, (k + 1) % sides, apex}, inside);
    }
    Corners base;
    for (int k = 0; k < sides; ++k) {
        base.push_back(k);
    }
    wind_outward(cone, base, inside);
    return cone;
}

std::vector<Vector> knot_centre_line(const KnotShape& knot, int samples)
{
    std::vector<Vector> line;
    for (int i = 0; i < samples; ++i) {
        const double t = 2 * std::numbers::pi * i / samples;
        const double distance = knot.ring + knot.wind * std::cos(knot.through * t);
        line.push_back({distance * std::cos(knot.around * t), knot.wind * std::sin(knot.through * t),
                        distance * std::sin(knot.around * t)});
    }
    return line;
}

bool knot_tube_clears_itself(const KnotShape& knot)
{
    const std::vector<Vector> line = knot_centre_line(knot, 720);
    std::vector<double> distance_along{0};
    for (std::size_t i = 1; i < line.size(); ++i) {
        distance_along.push_back(distance_along.back() + length(line[i] - line[i - 1]));
    }
    const double total = distance_along.back() + length(line.front() - line.back());
    for (std::size_t i = 0; i < line.size(); ++i) {
        for (std::size_t j = i + 1; j < line.size(); ++j) {
            const double apart = distance_along[j] - distance_along[i];
            if (std::min(apart, total - apart) > 4 * knot.tube && length(line[i] - line[j]) < 2.2 * knot.tube) {
                return false;
            }
        }
    }
    return true;
}

Object make_torus_knot(const KnotShape& knot)
{
    // The centre line at the ends of the segments.
    const int n = knot.segments;
    const int m = knot.sides;
    const std::vector<Point> line = knot_centre_line(knot, n);
    const auto at = [&](int i) { return line[static_cast<std::size_t>((i % n + n) % n)]; };
    const auto direction = [&](int i) { return normalised(at(i + 1) - at(i)); };  // of segment i

    // Along each segment the tube is a prism: its edges run parallel to the segment, so every
    // side is exactly flat. The cross-section is carried from segment to segment by the smallest
    // rotation between their directions and meets the next prism in the plane that halves the
    // angle between them. Once around, the carried section has turned by some angle; the part of
    // it that is not a whole number of sides is spread evenly over the segments (each then turns
    // by a few hundredths of a degree against its neighbour), the rest becomes an offset in the
    // corners the last segment joins.
    std::vector<Point> across{normalised(cross(direction(0), Point{0, 1, 0}))};
    for (int i = 1; i <= n; ++i) {
        const Point from = direction(i - 1);
        const Point to = direction(i);
        const Point axis = cross(from, to);
        const double sine = length(axis);
        const double cosine = dot(from, to);
        const Point previous = across.back();
        Point carried = previous;
        if (sine > 0) {
            // Rodrigues' rotation of `previous` about `axis` by the angle from `from` to `to`.
            const Point k = axis * (1.0 / sine);
            carried = previous * cosine + cross(k, previous) * sine + k * (dot(k, previous) * (1 - cosine));
        }
        across.push_back(normalised(carried - to * dot(carried, to)));
    }
    const Point start_side = across.front();
    const Point start_other = cross(direction(0), start_side);
    const double turned = std::atan2(dot(across.back(), start_other), dot(across.back(), start_side));
    const double side_angle = 2 * std::numbers::pi / m;
    const int offset = static_cast<int>(std::lround(turned / side_angle));
    const double spread = turned - offset * side_angle;

    Object tube;
    for (int i = 0; i < n; ++i) {
        const Point along = direction(i);
        const Point halfway = normalised(direction(i - 1) + along);  // normal of the joining plane
        const Point side = across[static_cast<std::size_t>(i)];
        const Point other = cross(along, side);
        for (int j = 0; j < m; ++j) {
            const double angle = side_angle * j - spread * i / n;
            const Point round_section =
                at(i) + side * (knot.tube * std::cos(angle)) + other * (knot.tube * std::sin(angle));
            // Moved along the segment into the joining plane.
            const double shift = dot(at(i) - round_section, halfway) / dot(along, halfway);
            add_vertex(tube, round_section + along * shift);
        }
    }
    const auto index = [&](int i, int j) {
        const int ring = i % n;
        const int corner = (i == n ? j + offset : j) % m;
        return ring * m + (corner + m) % m;
    };
    for (int i = 0; i < n; ++i) {
        const Point inside = (at(i) + at(i + 1)) * 0.5;
        for (int j = 0; j < m; ++j) {
            wind_outward(tube, {index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1)}, inside);
        }
    }
    return tube;
}

}  // namespace emberglass::tools
