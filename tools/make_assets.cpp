// Makes the shipped data: the fire palette and the sample objects in assets/.
//   make_assets DIRECTORY
// Writes DIRECTORY/fire2.pal, cube.v10, torus.v10 and sphere.v10. The output depends on nothing
// but this file, so the checked-in assets can be compared with a fresh run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Point {
    double x, y, z;
};

struct Object {
    std::vector<std::array<std::int16_t, 3>> vertices;  // whole units
    std::vector<std::vector<int>> faces;                // corner indexes
};

std::array<std::int16_t, 3> whole(const Point& p)
{
    return {static_cast<std::int16_t>(std::lround(p.x)), static_cast<std::int16_t>(std::lround(p.y)),
            static_cast<std::int16_t>(std::lround(p.z))};
}

// The demo draws a face when (P1 - P0) x (P2 - P0) of its first corners points at the viewer,
// so every face of a closed object is wound to make it point away from `inside`.
void wind_outward(Object& object, std::vector<int> corners, const Point& inside)
{
    const auto at = [&](int i) {
        const auto& v = object.vertices[static_cast<std::size_t>(i)];
        return Point{double(v[0]), double(v[1]), double(v[2])};
    };
    const Point p0 = at(corners[0]), p1 = at(corners[1]), p2 = at(corners[2]);
    const Point a{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const Point b{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const Point normal{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const Point out{p0.x - inside.x, p0.y - inside.y, p0.z - inside.z};
    if (normal.x * out.x + normal.y * out.y + normal.z * out.z < 0) {
        std::reverse(corners.begin() + 1, corners.end());
    }
    object.faces.push_back(std::move(corners));
}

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

// A ring of `around` x `tube` quadrilaterals about the y axis.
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
        const double u = 2 * std::numbers::pi * (i + 0.5) / around;
        for (int j = 0; j < tube; ++j) {
            const Point centre{ring_radius * std::cos(u), 0, ring_radius * std::sin(u)};
            wind_outward(torus, {index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1)}, centre);
        }
    }
    return torus;
}

// Latitude and longitude: quadrilaterals, with triangle fans at the poles.
Object make_sphere(double radius, int slices, int stacks)
{
    Object sphere;
    sphere.vertices.push_back(whole({0, radius, 0}));
    for (int s = 1; s < stacks; ++s) {
        const double polar = std::numbers::pi * s / stacks;
        for (int k = 0; k < slices; ++k) {
            const double azimuth = 2 * std::numbers::pi * k / slices;
            sphere.vertices.push_back(whole({radius * std::sin(polar) * std::cos(azimuth), radius * std::cos(polar),
                                             radius * std::sin(polar) * std::sin(azimuth)}));
        }
    }
    const int south = static_cast<int>(sphere.vertices.size());
    sphere.vertices.push_back(whole({0, -radius, 0}));
    const auto ring = [&](int s, int k) { return 1 + (s - 1) * slices + (k % slices); };
    for (int k = 0; k < slices; ++k) {
        wind_outward(sphere, {0, ring(1, k), ring(1, k + 1)}, {0, 0, 0});
    }
    for (int s = 1; s < stacks - 1; ++s) {
        for (int k = 0; k < slices; ++k) {
            wind_outward(sphere, {ring(s, k), ring(s + 1, k), ring(s + 1, k + 1), ring(s, k + 1)}, {0, 0, 0});
        }
    }
    for (int k = 0; k < slices; ++k) {
        wind_outward(sphere, {south, ring(stacks - 1, k + 1), ring(stacks - 1, k)}, {0, 0, 0});
    }
    return sphere;
}

void put_word(std::string& out, int value)
{
    const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    out += static_cast<char>(word & 0xFF);
    out += static_cast<char>(word >> 8);
}

std::string encode(const Object& object)
{
    std::string out;
    put_word(out, static_cast<int>(object.vertices.size()));
    for (const auto& v : object.vertices) {
        for (const std::int16_t coordinate : v) {
            put_word(out, coordinate);
        }
    }
    put_word(out, static_cast<int>(object.faces.size()));
    for (const auto& face : object.faces) {
        put_word(out, static_cast<int>(face.size()));
        for (const int corner : face) {
            put_word(out, corner);
        }
        put_word(out, 0);  // the word after each face, which the demo ignores
    }
    return out;
}

// Black at 0, through deep red, red, orange and yellow to near white at 255; 6-bit components.
std::string fire_palette()
{
    const auto ramp = [](int i, int start, int end, int top) {
        const double t = std::clamp(double(i - start) / (end - start), 0.0, 1.0);
        return static_cast<char>(std::lround(top * t));
    };
    std::string out;
    for (int i = 0; i < 256; ++i) {
        out += ramp(i, 0, 96, 63);
        out += ramp(i, 56, 192, 63);
        out += ramp(i, 160, 255, 56);
    }
    return out;
}

bool save(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::cerr << "make_assets: cannot write " << path << '\n';
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_assets DIRECTORY\n";
        return 2;
    }
    const std::string directory = argv[1];
    const bool ok = save(directory + "/fire2.pal", fire_palette()) &&
                    save(directory + "/cube.v10", encode(make_cube(200))) &&
                    save(directory + "/torus.v10", encode(make_torus(250, 100, 20, 15))) &&
                    save(directory + "/sphere.v10", encode(make_sphere(330, 16, 10)));
    return ok ? 0 : 1;
}
