// `v10tool convert`: a model in any format the importer reads, made into an object the demo
// loads and shows well. The steps, in order: read every polygon; merge coincident vertices;
// centre and scale; split faces the format cannot hold; simplify when there are too many;
// round to whole units (and clean up what rounding breaks); wind every face outward.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "command_line.h"
#include "commands.h"
#include "errors.h"
#include "faces.h"
#include "inspect.h"
#include "mesh/mesh.h"
#include "mesh/object_format.h"
#include "object.h"
#include "surface.h"
#include "vector.h"

namespace emberglass::tools {
namespace {

const char* const convert_help =
    "usage: v10tool convert MODEL -o FILE.v10 [--radius R | --scale F] [--keep-origin] [--triangulate]\n"
    "Reads a model (OBJ, STL, PLY, glTF, ... whatever the importer knows) and makes it an object the\n"
    "demo shows well: coincident vertices merged, centred on the origin (the middle of its bounds)\n"
    "and scaled so that its farthest vertex lies R units out; faces of up to 20 corners kept when\n"
    "flat and convex, others split into triangles; simplified to 300 faces and 600 vertices when it\n"
    "has more; faces that rounding to whole units makes degenerate dropped; every face wound like\n"
    "its neighbours and outward (open surfaces: away from the centre, as well as can be told).\n"
    "\n"
    "  --radius R      the farthest vertex's distance from the origin, 1 to 1023 (default 350,\n"
    "                  which fills the screen as the shipped torus does)\n"
    "  --scale F       multiply the model's coordinates by F instead\n"
    "  --keep-origin   keep the model's own origin instead of centring it\n"
    "  --triangulate   split every face into triangles\n"
    "\n"
    "Exit status 1 when the model cannot be read or cannot be made to fit.\n";

constexpr double default_radius = 350;
constexpr double largest_radius = 1023;  // below the limit of 1023.875 even after rounding
constexpr int face_budget = mesh::max_faces;
constexpr int vertex_budget = mesh::max_vertices;

// The model in its own units until it is rounded.
struct Model {
    std::vector<Vector> points;
    std::vector<Corners> faces;
};

struct Report {
    std::vector<std::string> lines;
    void say(const std::string& line) { lines.push_back(line); }
};

std::string decimal(double value, int digits = 1)
{
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*f", digits, value);
    return text.data();
}

// "1 face", "2 faces".
std::string counted(std::size_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string point_text(const Vector& p)
{
    return "(" + decimal(p.x, 3) + ", " + decimal(p.y, 3) + ", " + decimal(p.z, 3) + ")";
}

std::string model_counts(const Model& model)
{
    Object shape;
    shape.faces = model.faces;
    shape.vertices.resize(model.points.size());
    return describe_counts(shape);
}

Model import_model(const std::string& path, Report& report)
{
    Assimp::Importer importer;
    // Node transforms are applied, so every mesh lands where the model places it.
    const aiScene* scene = importer.ReadFile(path, aiProcess_PreTransformVertices | aiProcess_ValidateDataStructure);
    if (scene == nullptr) {
        throw Failure("cannot read " + path + ": " + importer.GetErrorString());
    }
    Model model;
    std::size_t skipped = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* part = scene->mMeshes[m];
        const auto first = static_cast<int>(model.points.size());
        for (unsigned v = 0; v < part->mNumVertices; ++v) {
            const aiVector3D& p = part->mVertices[v];
            model.points.push_back({double(p.x), double(p.y), double(p.z)});
        }
        for (unsigned f = 0; f < part->mNumFaces; ++f) {
            const aiFace& face = part->mFaces[f];
            if (face.mNumIndices < 3) {
                ++skipped;  // points and lines: nothing the demo can draw
                continue;
            }
            Corners corners;
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                corners.push_back(first + static_cast<int>(face.mIndices[k]));
            }
            model.faces.push_back(std::move(corners));
        }
    }
    report.say("read " + path + ": " + model_counts(model) +
               (skipped > 0 ? "; " + std::to_string(skipped) + " points and lines left out" : ""));
    if (model.faces.empty()) {
        throw Failure(path + " has no faces of three or more corners, so there is nothing the demo can draw");
    }
    return model;
}

// Corners repeated in a row (also last to first) name one corner; a face left with fewer than
// three is no face. Returns how many were dropped.
std::size_t remove_repeats(std::vector<Corners>& faces)
{
    std::vector<Corners> kept;
    for (const Corners& face : faces) {
        Corners clean;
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

// Vertices at exactly the same place become one, so that faces meet along shared edges (most
// formats repeat a vertex for every face or every normal it has).
void merge_coincident(Model& model, Report& report)
{
    std::map<std::tuple<double, double, double>, int> first_at;
    std::vector<int> renumbered(model.points.size());
    std::vector<Vector> points;
    for (std::size_t i = 0; i < model.points.size(); ++i) {
        const Vector& p = model.points[i];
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
    report.say("merged coincident vertices: " + model_counts(model) +
               (dropped > 0 ? "; " + std::to_string(dropped) + " faces with fewer than three distinct corners dropped"
                            : ""));
    if (model.faces.empty()) {
        throw Failure("every face of the model has fewer than three distinct corners");
    }
}

// Centre and scale in demo units; the points of the model are moved there.
void place(Model& model, std::optional<double> radius, std::optional<double> scale, bool keep_origin, Report& report)
{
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
    const Vector centre = keep_origin ? Vector{} : (low + high) * 0.5;
    double farthest = 0;
    for (std::size_t i = 0; i < model.points.size(); ++i) {
        if (used[i]) {
            farthest = std::max(farthest, length(model.points[i] - centre));
        }
    }
    if (!(farthest > 0)) {
        throw Failure("every vertex of the model lies at one point");
    }
    const double factor = scale ? *scale : radius.value_or(default_radius) / farthest;
    if (farthest * factor > 1e6) {
        throw Failure("at --scale " + decimal(factor, 6) + " the model reaches " + decimal(farthest * factor) +
                      " units from the origin; the demo allows " +
                      decimal(std::sqrt(double(mesh::max_squared_radius))));
    }
    for (Vector& p : model.points) {
        p = (p - centre) * factor;
    }
    const std::string moved =
        keep_origin ? std::string("the model's origin kept") : "centre " + point_text(centre) + " moved to the origin";
    report.say("placed: " + moved + ", scaled by " + decimal(factor, 6) + ": the farthest vertex lies " +
               decimal(farthest * factor) + " units out");
}

// Ear clipping in the polygon's mean plane: triangles wound as the polygon is. A polygon with
// no ear (it crosses itself) is finished as a fan.
std::vector<Corners> triangulate(const std::vector<Vector>& points, const Corners& polygon)
{
    if (polygon.size() == 3) {
        return {polygon};
    }
    const auto at = [&](int c) { return points[static_cast<std::size_t>(c)]; };
    Vector normal;
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
        normal = normal + cross(at(polygon[k]) - at(polygon[0]), at(polygon[k + 1]) - at(polygon[0]));
    }
    normal = normalised(normal);
    if (length(normal) == 0) {
        return {};
    }
    const Vector helper = std::abs(normal.x) < 0.6 ? Vector{1, 0, 0} : Vector{0, 1, 0};
    const Vector u = normalised(cross(helper, normal));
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

// The faces the demo would get: triangulated when asked, or when they have more corners than a
// face can hold.
std::vector<Corners> demo_faces(const Model& model, bool triangulate_all)
{
    std::vector<Corners> faces;
    for (const Corners& face : model.faces) {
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

std::size_t used_vertex_count(const std::vector<Corners>& faces)
{
    std::set<int> used;
    for (const Corners& face : faces) {
        used.insert(face.begin(), face.end());
    }
    return used.size();
}

struct Simplified {
    std::vector<Corners> faces;
    std::string how;
};

// Down to at most `budget` triangles and the vertex budget: edge collapses that keep the shape
// first; where the mesh's topology stops them short, clustering that keeps it only roughly.
Simplified simplify(const Model& model, const std::vector<Corners>& faces, int budget)
{
    std::vector<unsigned> indices;
    for (const Corners& face : faces) {
        for (Corners& triangle : triangulate(model.points, face)) {
            for (const int c : triangle) {
                indices.push_back(static_cast<unsigned>(c));
            }
        }
    }
    std::vector<float> positions;
    for (const Vector& p : model.points) {
        positions.push_back(static_cast<float>(p.x));
        positions.push_back(static_cast<float>(p.y));
        positions.push_back(static_cast<float>(p.z));
    }
    const auto fits = [&](const std::vector<unsigned>& result) {
        std::vector<Corners> triangles;
        for (std::size_t i = 0; i + 2 < result.size(); i += 3) {
            triangles.push_back({int(result[i]), int(result[i + 1]), int(result[i + 2])});
        }
        return std::pair{triangles, int(triangles.size()) <= budget &&
                                        used_vertex_count(triangles) <= std::size_t{vertex_budget}};
    };
    std::vector<unsigned> result(indices.size());
    const std::size_t stride = 3 * sizeof(float);
    for (int target = budget; target >= budget / 4; target -= std::max(1, budget / 20)) {
        float error = 0;
        const std::size_t count =
            meshopt_simplify(result.data(), indices.data(), indices.size(), positions.data(), model.points.size(),
                             stride, std::size_t(target) * 3, 1.0f, 0, &error);
        auto [triangles, ok] = fits({result.begin(), result.begin() + static_cast<std::ptrdiff_t>(count)});
        if (ok && !triangles.empty()) {
            return {triangles, "edge collapses that keep the shape; deviation " + decimal(100.0 * error) +
                                   "% of the size"};
        }
    }
    for (int target = budget; target >= 4; target -= std::max(1, budget / 20)) {
        float error = 0;
        const std::size_t count = meshopt_simplifySloppy(result.data(), indices.data(), indices.size(),
                                                         positions.data(), model.points.size(), stride,
                                                         std::size_t(target) * 3, 1.0f, &error);
        auto [triangles, ok] = fits({result.begin(), result.begin() + static_cast<std::ptrdiff_t>(count)});
        if (ok && !triangles.empty()) {
            return {triangles, "clustering, as edge collapses could not get there; the shape is kept roughly, "
                               "deviation " +
                                   decimal(100.0 * error) + "% of the size"};
        }
    }
    return {};
}

// The corner the face starts at decides the demo's normal: the one whose turn is strongest
// along the face's own normal, so that the first three corners are never (nearly) collinear.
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

struct Rounded {
    Object object;
    std::size_t collapsed = 0;   // faces with fewer than three distinct corners after rounding
    std::size_t flattened = 0;   // faces whose corners became collinear, or repeats of another face
    std::size_t split = 0;       // faces rounding bent or made concave, split into triangles
    std::size_t pulled_in = 0;   // vertices rounded toward the origin to stay within the limit
};

Position whole(const Vector& p, std::size_t& pulled_in)
{
    const auto round = [](double v) { return static_cast<std::int32_t>(std::lround(v)); };
    Position q{round(p.x), round(p.y), round(p.z)};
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
            if (slot < 0) {
                const Position q = whole(model.points[static_cast<std::size_t>(c)], rounded.pulled_in);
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

// Every face wound like its neighbours, each part outward; returns what was done.
std::string orient(Object& object)
{
    const Surface surface = analyse_surface(object);
    std::size_t reversed_count = 0;
    for (std::size_t f = 0; f < object.faces.size(); ++f) {
        if (surface.flip[f]) {
            object.faces[f] = best_start(object, reversed(object.faces[f]));
            ++reversed_count;
        }
    }
    std::string text = counted(reversed_count, "face", "faces") + " reversed; ";
    if (surface.closed() && surface.one_sided_conflicts == 0) {
        text += "closed surface, every face wound outward";
    } else if (surface.closed()) {
        text += "closed but one-sided surface: some faces cannot be wound to agree";
    } else {
        text += "the surface is not closed (" + std::to_string(surface.boundary_edges) + " open edges";
        if (surface.crowded_edges > 0) {
            text += ", " + std::to_string(surface.crowded_edges) + " edges shared by more than two faces";
        }
        text += "), so outward is a best guess: faces wound like their neighbours and turned away from the centre";
    }
    if (surface.parts.size() > 1) {
        text += "; " + std::to_string(surface.parts.size()) + " separate parts";
    }
    return text;
}

// Only the vertices the faces use, in their first order.
void drop_unused(Object& object)
{
    std::vector<int> renumbered(object.vertices.size(), -1);
    std::vector<Position> kept;
    for (Corners& face : object.faces) {
        for (int& c : face) {
            auto& slot = renumbered[static_cast<std::size_t>(c)];
            if (slot < 0) {
                slot = static_cast<int>(kept.size());
                kept.push_back(object.vertices[static_cast<std::size_t>(c)]);
            }
            c = slot;
        }
    }
    object.vertices = std::move(kept);
}

}  // namespace

int run_convert(const std::vector<std::string>& arguments)
{
    const CommandWords words = split_words("convert", arguments, {"output", "radius", "scale"},
                                           {"keep-origin", "triangulate"});
    if (words.help) {
        std::cout << convert_help;
        return 0;
    }
    if (words.operands.size() != 1) {
        const std::string problem = words.operands.empty() ? "no model given" : "one model only";
        throw UsageError("v10tool convert: " + problem + try_help("convert"));
    }
    const std::string path = words.operands[0];
    if (!words.values.contains("output")) {
        throw UsageError("v10tool convert: no output file given (-o FILE)" + try_help("convert"));
    }
    const std::string output = words.values.at("output");
    if (words.values.contains("radius") && words.values.contains("scale")) {
        throw UsageError("v10tool convert: --radius and --scale cannot both be given" + try_help("convert"));
    }
    std::optional<double> radius, scale;
    if (words.values.contains("radius")) {
        radius = number_option("convert", words, "radius", default_radius, 1, largest_radius, false);
    }
    if (words.values.contains("scale")) {
        scale = number_option("convert", words, "scale", 1, 1e-9, 1e9, false);
    }
    const bool triangulate_all = words.flags.contains("triangulate");

    Report report;
    Model model = import_model(path, report);
    merge_coincident(model, report);
    place(model, radius, scale, words.flags.contains("keep-origin"), report);

    const std::vector<Corners> wanted = demo_faces(model, triangulate_all);
    if (wanted.size() != model.faces.size()) {
        report.say("split into triangles: " + std::to_string(model.faces.size()) + " faces became " +
                   std::to_string(wanted.size()));
    }

    // Rounding can split faces that it bends, so a result over the budget simplifies again to less.
    int budget = face_budget;
    Rounded rounded;
    for (int attempt = 0;; ++attempt) {
        std::vector<Corners> faces = wanted;
        const bool too_many = int(faces.size()) > face_budget || used_vertex_count(faces) > std::size_t{vertex_budget};
        if (too_many || budget < face_budget) {
            Simplified result = simplify(model, faces, budget);
            if (result.faces.empty()) {
                throw Failure("cannot make " + path + " fit: simplifying its " + std::to_string(faces.size()) +
                              " faces to " + std::to_string(budget) + " triangles and " +
                              std::to_string(vertex_budget) + " vertices leaves nothing");
            }
            report.say("simplified: " + std::to_string(faces.size()) + " faces, " +
                       std::to_string(used_vertex_count(faces)) + " vertices to " +
                       std::to_string(result.faces.size()) + " triangles, " +
                       std::to_string(used_vertex_count(result.faces)) + " vertices (" + result.how + ")");
            faces = std::move(result.faces);
        }
        rounded = round_to_whole_units(model, faces);
        const Object& object = rounded.object;
        if (int(object.faces.size()) <= face_budget && used_vertex_count(object.faces) <= std::size_t{vertex_budget}) {
            break;
        }
        if (attempt == 8) {
            throw Failure("cannot make " + path + " fit: after rounding it still has " +
                          std::to_string(object.faces.size()) + " faces (at most " + std::to_string(face_budget) + ")");
        }
        budget = std::min(budget, int(object.faces.size())) * 9 / 10;
    }
    Object& object = rounded.object;
    std::string rounding = "rounded to whole units";
    if (rounded.collapsed + rounded.flattened > 0) {
        rounding += "; " + counted(rounded.collapsed + rounded.flattened, "face", "faces") + " dropped as degenerate";
    }
    if (rounded.split > 0) {
        rounding += "; " + counted(rounded.split, "face", "faces") + " it bent or made concave split into triangles";
    }
    if (rounded.pulled_in > 0) {
        rounding +=
            "; " + counted(rounded.pulled_in, "vertex", "vertices") + " rounded toward the origin to stay in range";
    }
    report.say(rounding);
    if (object.faces.empty()) {
        throw Failure("nothing of " + path + " is left after rounding to whole units: at this size every face is "
                      "degenerate (try a larger --radius)");
    }
    report.say("oriented: " + orient(object));
    drop_unused(object);

    const std::vector<std::uint8_t> bytes = encode(object);
    if (const Decoded check = decode(bytes); !check.ok) {
        throw Failure("the converted object would be refused by the demo: " + check.problem);
    }
    write_file(output, bytes);
    report.say("wrote " + output + ": " + describe_counts(object));
    for (const std::string& line : report.lines) {
        std::cout << line << '\n';
    }
    for (const std::string& warning : inspect(object).warnings) {
        std::cout << "warning: " << warning << '\n';
    }
    return 0;
}

}  // namespace emberglass::tools
