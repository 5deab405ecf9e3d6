// How closely converted objects keep the outline of the models they come from: four models made
// here at high resolution (a lathe with a handle and a spout, a blob with ears, a box with
// rounded edges, a head of curved and flat parts) are written as OBJ files, converted by
// v10tool, and each object's frames, made by the demo's own core, are set against the model's
// outline at the same poses: the pixels inside both outlines over those inside either (1 is a
// perfect match), for the frames 0, 16, ..., 240 of a run, a full turn about x. Prints for each
// model its triangles, the object's faces, the mean and the worst agreement over the poses, and
// the pixels a pose has inside one outline only, on average.
//   silhouettes [--v10tool PATH] [--keep DIR] [MODEL...]
// MODEL: any model `v10tool convert` reads, in place of the four; each is read by the converter's
// own steps up to its placing (the importer, merged vertices, dropped repeats, centred and scaled
// to 350 units, as `convert` does by default), so that outline and object stand in one place.
// PATH defaults to the v10tool beside this program; DIR keeps the models and objects (else a
// temporary directory, removed at the end). Exit status 1 when a model cannot be converted.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "basics/screen.h"
#include "preview/object_frames.h"
#include "v10tool/bounded.h"
#include "v10tool/conversion.h"
#include "v10tool/errors.h"
#include "v10tool/import.h"
#include "v10tool/model.h"
#include "v10tool/triangulate.h"

namespace {

namespace fs = std::filesystem;
using emberglass::Screen;

using Point = emberglass::tools::Vector;

struct Mesh {
    std::vector<Point> points;
    std::vector<std::array<int, 3>> triangles;

    void add(const Mesh& part)
    {
        const int base = static_cast<int>(points.size());
        points.insert(points.end(), part.points.begin(), part.points.end());
        for (const auto& t : part.triangles) {
            triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
        }
    }
};

// A closed surface of revolution about y: `profile` gives (radius, height) from the bottom pole
// (radius 0) to the top one, each ring of `segments` points; or, when `loop`, a closed curve
// clear of the axis, its last point joined to its first.
Mesh lathe(const std::vector<std::pair<double, double>>& profile, int segments, bool loop = false)
{
    Mesh mesh;
    std::vector<int> ring_start;  // -1 for a pole, whose one point follows
    for (const auto& [r, y] : profile) {
        ring_start.push_back(static_cast<int>(mesh.points.size()));
        if (r <= 0) {
            mesh.points.push_back({0, y, 0});
            continue;
        }
        for (int k = 0; k < segments; ++k) {
            const double a = 2 * std::numbers::pi * k / segments;
            mesh.points.push_back({r * std::cos(a), y, -r * std::sin(a)});
        }
    }
    const auto at = [&](std::size_t ring, int k) {
        return profile[ring].first <= 0 ? ring_start[ring] : ring_start[ring] + (k % segments);
    };
    const std::size_t bands = loop ? profile.size() : profile.size() - 1;
    for (std::size_t ring = 0; ring < bands; ++ring) {
        const std::size_t next = (ring + 1) % profile.size();
        for (int k = 0; k < segments; ++k) {
            const int a = at(ring, k), b = at(ring, k + 1), c = at(next, k + 1), d = at(next, k);
            if (a != b) {
                mesh.triangles.push_back({a, b, c});
            }
            if (c != d) {
                mesh.triangles.push_back({a, c, d});
            }
        }
    }
    return mesh;
}

// A ring of tube about y: ring radius `ring`, tube radius `tube`, as a lathe of a circle.
Mesh torus(double ring, double tube, int segments, int sides)
{
    std::vector<std::pair<double, double>> circle;
    for (int j = 0; j < sides; ++j) {
        const double b = 2 * std::numbers::pi * j / sides;
        circle.emplace_back(ring + tube * std::cos(b), tube * std::sin(b));
    }
    return lathe(circle, segments, true);
}

// An ellipsoid of the given half-axes, as a lathe.
Mesh ellipsoid(double rx, double ry, double rz, int segments, int rings)
{
    std::vector<std::pair<double, double>> profile;
    for (int k = 0; k <= rings; ++k) {
        const double a = std::numbers::pi * k / rings;
        profile.emplace_back(k == 0 || k == rings ? 0.0 : std::sin(a), -std::cos(a));
    }
    Mesh mesh = lathe(profile, segments);
    for (Point& p : mesh.points) {
        p = {p.x * rx, p.y * ry, p.z * rz};
    }
    return mesh;
}

// A box of half-sizes (hx, hy, hz) with edges and corners rounded to `radius`: flat sides of
// `cells` x `cells` squares, each split in two triangles, and `bevel` steps around each edge.
Mesh rounded_box(double hx, double hy, double hz, double radius, int cells, int bevel)
{
    // Along each axis of a side, on the box's own surface: the flat part in `cells` steps, then
    // on either side `bevel` steps out to the edge, evenly spaced in angle about the edge (each
    // side takes half of each rounded edge, up to 45 degrees).
    const auto steps = [&](double half) {
        const double inner = half - radius;
        const auto out = [&](int k) { return inner + radius * std::tan(std::numbers::pi / 4 * k / bevel); };
        std::vector<double> at;
        for (int k = bevel; k >= 1; --k) {
            at.push_back(-out(k));
        }
        for (int k = 0; k <= cells; ++k) {
            at.push_back(-inner + 2 * inner * k / cells);
        }
        for (int k = 1; k <= bevel; ++k) {
            at.push_back(out(k));
        }
        return at;
    };
    const std::array<std::vector<double>, 3> grid{steps(hx), steps(hy), steps(hz)};
    const std::array<double, 3> half{hx, hy, hz};
    Mesh mesh;
    const auto place = [&](std::array<double, 3> q) {
        // The point of the rounded box in the direction of q from the inner box's nearest point.
        std::array<double, 3> inner{};
        std::array<double, 3> out{};
        double size = 0;
        for (std::size_t a = 0; a < 3; ++a) {
            inner[a] = std::clamp(q[a], -(half[a] - radius), half[a] - radius);
            out[a] = q[a] - inner[a];
            size += out[a] * out[a];
        }
        size = std::sqrt(size);
        return Point{inner[0] + radius * out[0] / size, inner[1] + radius * out[1] / size,
                     inner[2] + radius * out[2] / size};
    };
    for (std::size_t axis = 0; axis < 3; ++axis) {
        for (const double side : {-1.0, 1.0}) {
            const std::size_t u = (axis + 1) % 3, v = (axis + 2) % 3;
            const std::vector<double>& us = grid[u];
            const std::vector<double>& vs = grid[v];
            const int base = static_cast<int>(mesh.points.size());
            for (const double a : us) {
                for (const double b : vs) {
                    std::array<double, 3> q{};
                    q[axis] = side * half[axis];
                    q[u] = a;
                    q[v] = b;
                    mesh.points.push_back(place(q));
                }
            }
            const int columns = static_cast<int>(vs.size());
            for (int i = 0; i + 1 < static_cast<int>(us.size()); ++i) {
                for (int j = 0; j + 1 < columns; ++j) {
                    const int p = base + i * columns + j;
                    std::array<int, 3> first{p, p + columns, p + columns + 1};
                    std::array<int, 3> second{p, p + columns + 1, p + 1};
                    if (side < 0) {
                        std::swap(first[1], first[2]);
                        std::swap(second[1], second[2]);
                    }
                    mesh.triangles.push_back(first);
                    mesh.triangles.push_back(second);
                }
            }
        }
    }
    return mesh;
}

Mesh moved(Mesh mesh, double about_x, double about_z, Point by)
{
    for (Point& p : mesh.points) {
        const double y1 = p.y * std::cos(about_x) - p.z * std::sin(about_x);
        const double z1 = p.y * std::sin(about_x) + p.z * std::cos(about_x);
        const double x2 = p.x * std::cos(about_z) - y1 * std::sin(about_z);
        const double y2 = p.x * std::sin(about_z) + y1 * std::cos(about_z);
        p = {x2 + by.x, y2 + by.y, z1 + by.z};
    }
    return mesh;
}

Mesh lathe_pot()
{
    std::vector<std::pair<double, double>> profile{{0, -1}};
    for (int k = 0; k <= 40; ++k) {
        const double t = double(k) / 40;  // the body, from its foot to its shoulder
        profile.emplace_back(0.62 + 0.4 * std::sin(std::numbers::pi * (0.15 + 0.75 * t)) - 0.1 * t, -1 + 1.65 * t);
    }
    for (int k = 1; k <= 12; ++k) {
        const double t = double(k) / 12;  // the lid, up to its knob
        profile.emplace_back(0.5 * std::cos(std::numbers::pi / 2 * t) + 0.06, 0.65 + 0.25 * std::sin(std::numbers::pi / 2 * t));
    }
    profile.emplace_back(0.16, 1.0);
    profile.emplace_back(0.1, 1.07);
    profile.emplace_back(0, 1.08);
    Mesh pot = lathe(profile, 64);
    pot.add(moved(torus(0.42, 0.07, 48, 12), std::numbers::pi / 2, 0, {-1.0, 0.0, 0}));
    std::vector<std::pair<double, double>> spout{{0, 0}};
    for (int k = 0; k <= 16; ++k) {
        spout.emplace_back(0.2 - 0.12 * k / 16, 1.0 * k / 16);
    }
    spout.emplace_back(0, 1.0);
    pot.add(moved(lathe(spout, 32), 0, -0.9, {0.75, -0.35, 0}));
    return pot;
}

Mesh eared_blob()
{
    Mesh body = ellipsoid(1.0, 0.75, 0.8, 64, 40);
    for (Point& p : body.points) {
        const double bump = 1 + 0.07 * std::sin(3 * p.x + 1) * std::cos(2 * p.z) + 0.05 * std::sin(4 * p.y);
        p = {p.x * bump, p.y * bump, p.z * bump};
    }
    body.add(moved(ellipsoid(0.45, 0.42, 0.42, 48, 32), 0, 0, {0.85, 0.5, 0}));
    body.add(moved(ellipsoid(0.1, 0.5, 0.07, 24, 24), 0.25, -0.2, {0.85, 1.15, 0.18}));
    body.add(moved(ellipsoid(0.1, 0.5, 0.07, 24, 24), -0.25, -0.35, {0.8, 1.1, -0.18}));
    body.add(moved(ellipsoid(0.22, 0.2, 0.2, 24, 16), 0, 0, {-1.0, 0.1, 0}));
    return body;
}

Mesh bevelled_box()
{
    return rounded_box(1.0, 0.7, 0.5, 0.15, 12, 6);
}

Mesh mixed_head()
{
    Mesh head = ellipsoid(1.0, 0.9, 0.85, 64, 40);
    std::vector<std::pair<double, double>> disc{{0, -0.05}, {0.38, -0.05}, {0.38, 0.05}, {0, 0.05}};
    head.add(moved(lathe(disc, 48), 0, std::numbers::pi / 2, {1.0, 0.15, 0}));
    head.add(moved(lathe(disc, 48), 0, std::numbers::pi / 2, {-1.0, 0.15, 0}));
    head.add(moved(rounded_box(0.55, 0.3, 0.25, 0.05, 8, 3), 0, 0, {0, -0.35, 0.7}));
    head.add(moved(rounded_box(0.7, 0.07, 0.12, 0.02, 8, 2), 0, 0, {0, 0.42, 0.78}));
    head.add(moved(ellipsoid(0.15, 0.15, 0.15, 32, 16), 0, 0, {0.3, 0.2, 0.78}));
    head.add(moved(ellipsoid(0.15, 0.15, 0.15, 32, 16), 0, 0, {-0.3, 0.2, 0.78}));
    return head;
}

std::string obj_text(const Mesh& mesh)
{
    std::string text;
    char line[128];
    for (const Point& p : mesh.points) {
        std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", p.x, p.y, p.z);
        text += line;
    }
    for (const auto& t : mesh.triangles) {
        text += "f " + std::to_string(t[0] + 1) + " " + std::to_string(t[1] + 1) + " " + std::to_string(t[2] + 1) + "\n";
    }
    return text;
}

// The model at `path` as `convert` has it just before it fits the model to the demo: read by the
// importer, coincident vertices merged, repeated and degenerate faces dropped, centred and
// scaled so that its farthest vertex lies 350 units out; every face in triangles. Read in a
// bounded child, as `convert` reads it. Throws Failure as `convert` does.
Mesh placed_model(const std::string& path)
{
    namespace tools = emberglass::tools;
    const std::vector<std::uint8_t> file = tools::read_model(path);
    const tools::BoundedResult run = tools::run_bounded(tools::conversion_bounds, [&](const tools::MarkStage&) {
        std::vector<std::uint8_t> out;
        const auto put = [&](const auto& value) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
            out.insert(out.end(), bytes, bytes + sizeof value);
        };
        try {
            tools::Model model = tools::import_model(path, file).model;
            tools::merge_coincident(model);
            tools::drop_duplicate_and_degenerate(model);
            tools::place(model, std::nullopt, 350, false);
            out.push_back('M');
            put(model.points.size());
            for (const tools::Vector& p : model.points) {
                put(p);
            }
            for (const tools::Corners& face : model.faces) {
                for (const tools::Corners& t : tools::triangulate(model.points, face)) {
                    put(std::array<int, 3>{t[0], t[1], t[2]});
                }
            }
        } catch (const tools::Failure& failure) {
            const std::string text = failure.what();
            out.assign(text.begin(), text.end());
            out.insert(out.begin(), 'F');
        }
        return out;
    });
    if (run.ending != tools::BoundedResult::Ending::finished || run.bytes.empty()) {
        throw tools::Failure("cannot read " + path + " within the conversion's bounds");
    }
    if (run.bytes[0] != 'M') {
        throw tools::Failure(std::string(run.bytes.begin() + 1, run.bytes.end()));
    }
    Mesh mesh;
    std::size_t at = 1;
    std::size_t count = 0;
    std::memcpy(&count, run.bytes.data() + at, sizeof count);
    at += sizeof count;
    mesh.points.resize(count);
    std::memcpy(mesh.points.data(), run.bytes.data() + at, count * sizeof(Point));
    at += count * sizeof(Point);
    mesh.triangles.resize((run.bytes.size() - at) / sizeof(std::array<int, 3>));
    std::memcpy(mesh.triangles.data(), run.bytes.data() + at, mesh.triangles.size() * sizeof(std::array<int, 3>));
    return mesh;
}

// The angles of frame `frame`: the demo's steps of 4, 6 and 8 from 0, a value reaching 1024
// starting again at 0.
std::array<int, 3> angles_of(int frame)
{
    std::array<int, 3> angles{};
    const std::array<int, 3> steps{4, 6, 8};
    for (int n = 0; n < frame; ++n) {
        for (std::size_t a = 0; a < 3; ++a) {
            angles[a] = angles[a] + steps[a] >= 1024 ? 0 : angles[a] + steps[a];
        }
    }
    return angles;
}

// The model's outline at a frame's pose, in doubles, as the demo turns and projects: turned
// about x (y and z exchanged at angle 0), y and z, 1024 units in front of the viewer, 256 pixels
// per unit of x / z across and 204.8 down, each corner to the whole pixel at or left of and above
// it, as the demo's projection takes it; pixel (x, y) is inside where the point (x + 1, y) is, as
// the demo's spans run from the column of their left end to that of their right end, exclusive.
Screen model_outline(const Mesh& mesh, int frame)
{
    const std::array<int, 3> angles = angles_of(frame);
    const auto c = [&](std::size_t a) { return std::cos(2 * std::numbers::pi * angles[a] / 1024); };
    const auto s = [&](std::size_t a) { return std::sin(2 * std::numbers::pi * angles[a] / 1024); };
    std::vector<std::array<double, 2>> screen;
    for (const Point& p : mesh.points) {
        const double z1 = p.y * c(0) - p.z * s(0);
        const double y1 = p.y * s(0) + p.z * c(0);
        const double x2 = p.x * c(1) - z1 * s(1);
        const double z2 = p.x * s(1) + z1 * c(1);
        const double x3 = x2 * c(2) - y1 * s(2);
        const double y3 = x2 * s(2) + y1 * c(2);
        const double den = z2 - 1024;
        screen.push_back({std::floor(x3 / den * 256) + 160, std::floor(y3 / den * 204.8) + 100});
    }
    Screen outline{};
    for (const auto& t : mesh.triangles) {
        const auto& a = screen[static_cast<std::size_t>(t[0])];
        const auto& b = screen[static_cast<std::size_t>(t[1])];
        const auto& d = screen[static_cast<std::size_t>(t[2])];
        const double area = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
        if (area == 0) {
            continue;
        }
        const int x0 = std::max(0, int(std::ceil(std::min({a[0], b[0], d[0]}))) - 1);
        const int x1 = std::min(emberglass::screen_width - 1, int(std::floor(std::max({a[0], b[0], d[0]}))) - 1);
        const int y0 = std::max(0, int(std::ceil(std::min({a[1], b[1], d[1]}))));
        const int y1 = std::min(emberglass::screen_height - 1, int(std::floor(std::max({a[1], b[1], d[1]}))));
        const auto side = [&](const std::array<double, 2>& p, const std::array<double, 2>& q, double x, double y) {
            return ((q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])) * (area > 0 ? 1 : -1);
        };
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (side(a, b, x + 1, y) >= 0 && side(b, d, x + 1, y) >= 0 && side(d, a, x + 1, y) >= 0) {
                    outline[static_cast<std::size_t>(y * emberglass::screen_width + x)] = 1;
                }
            }
        }
    }
    return outline;
}

// Runs `arguments` (the program first), its report to /dev/null, and returns its exit status.
int run(const std::vector<std::string>& arguments)
{
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> words;
    for (const std::string& word : arguments) {
        words.push_back(const_cast<char*>(word.c_str()));
    }
    words.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, words[0], &quiet, nullptr, words.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        return 127;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The face count of a .v10 file the demo loads: the word after the vertices.
int face_count(const std::vector<std::uint8_t>& bytes)
{
    const auto word = [&](std::size_t at) { return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8); };
    return word(2 + 6 * static_cast<std::size_t>(word(0)));
}

struct MadeModel {
    const char* name;
    std::function<Mesh()> make;
};

const std::vector<MadeModel> made_models{{"lathe-pot", lathe_pot}, {"eared-blob", eared_blob},
                                         {"bevelled-box", bevelled_box}, {"mixed-head", mixed_head}};

}  // namespace

int main(int argc, char** argv)
{
    std::error_code no_link;
    std::string v10tool = (fs::read_symlink("/proc/self/exe", no_link).parent_path() / "v10tool").string();
    std::string keep;
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--v10tool" && i + 1 < argc) {
            v10tool = argv[++i];
        } else if (word == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else if (word.starts_with("-")) {
            std::cerr << "usage: silhouettes [--v10tool PATH] [--keep DIR] [MODEL...]\n";
            return 2;
        } else {
            given.push_back(word);
        }
    }
    fs::path directory = keep;
    if (keep.empty()) {
        std::string pattern = (fs::temp_directory_path() / "silhouettes-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::cerr << "silhouettes: cannot make a temporary directory\n";
            return 1;
        }
        directory = pattern;
    } else {
        fs::create_directories(directory);
    }
    std::vector<fs::path> paths;
    for (const MadeModel& model : made_models) {
        paths.push_back(directory / (std::string(model.name) + ".obj"));
        if (given.empty()) {
            std::ofstream(paths.back()) << obj_text(model.make());
        }
    }
    if (!given.empty()) {
        paths.assign(given.begin(), given.end());
    }
    std::printf("%-16s %9s %6s %8s %8s %8s\n", "model", "triangles", "faces", "mean IoU", "worst", "differ");
    int status = 0;
    for (const fs::path& path : paths) {
        const fs::path object = directory / (path.stem().string() + ".v10");
        Mesh reference;
        try {
            reference = placed_model(path.string());
        } catch (const emberglass::tools::Failure& failure) {
            std::cerr << "silhouettes: " << failure.what() << '\n';
            status = 1;
            continue;
        }
        if (run({v10tool, "convert", path.string(), "-o", object.string()}) != 0) {
            std::cerr << "silhouettes: v10tool could not convert " << path.string() << '\n';
            status = 1;
            continue;
        }
        std::ifstream in(object, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        emberglass::preview::ObjectRun frames(bytes);
        if (!frames.problem().empty()) {
            std::cerr << "silhouettes: the demo refuses " << object.string() << ": " << frames.problem() << '\n';
            status = 1;
            continue;
        }
        double sum = 0, worst = 1;
        long differing = 0;  // pixels inside one outline only, over all poses
        int poses = 0;
        for (int frame = 0; frame <= 240; frame += 16, ++poses) {
            frames.advance_to(frame);
            const Screen shown = frames.outline();
            const Screen wanted = model_outline(reference, frame);
            long both = 0, either = 0;
            for (std::size_t p = 0; p < shown.size(); ++p) {
                both += shown[p] != 0 && wanted[p] != 0;
                either += shown[p] != 0 || wanted[p] != 0;
            }
            const double agreement = either > 0 ? double(both) / double(either) : 1;
            sum += agreement;
            worst = std::min(worst, agreement);
            differing += either - both;
        }
        std::printf("%-16s %9zu %6d %8.4f %8.4f %8ld\n", path.stem().string().c_str(), reference.triangles.size(),
                    face_count(bytes), sum / poses, worst, differing / poses);
    }
    if (keep.empty()) {
        fs::remove_all(directory, no_link);
    }
    return status;
}
