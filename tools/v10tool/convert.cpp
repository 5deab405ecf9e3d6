// `v10tool convert`: a model in any format the importer reads, made into an object the demo
// loads and shows well. The steps, in order: read every polygon; merge coincident vertices;
// centre and scale; split faces the format cannot hold; simplify when there are too many;
// round to whole units (and clean up what rounding breaks); wind every face outward. This file
// runs them and reports each; the steps themselves are in model, triangulate, rounding and
// orientation, and the two that need a library in import and simplify.
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "errors.h"
#include "files.h"
#include "import.h"
#include "inspect.h"
#include "mesh/mesh.h"
#include "model.h"
#include "object.h"
#include "orientation.h"
#include "rounding.h"
#include "simplify.h"
#include "triangulate.h"
#include "wording.h"

namespace emberglass::tools {
namespace {

const std::string convert_help =
    std::string(
    "Usage: v10tool convert MODEL -o FILE.v10 [--radius=R | --scale=F]\n"
    "                       [--keep-origin] [--triangulate]\n"
    "Reads a model (OBJ, STL, PLY, glTF, ... whatever the importer knows) and makes\n"
    "it an object the demo shows well: coincident vertices merged, centred on the\n"
    "origin (the middle of its bounds) and scaled so that its farthest vertex lies\n"
    "R units out; faces of up to 20 corners kept when flat and convex, others split\n"
    "into triangles; simplified to 300 faces and 600 vertices when it has more;\n"
    "faces that rounding to whole units makes degenerate dropped; every face wound\n"
    "like its neighbours and outward (open surfaces: away from the centre, as well\n"
    "as can be told).\n"
    "\n"
    "  -o, --output=FILE  the .v10 file to write (-: standard output, and this report\n"
    "                     to standard error)\n"
    "      --radius=R     the farthest vertex's distance from the origin, 1 to 1023\n"
    "                     (default 350, which fills the screen as the shipped torus\n"
    "                     does)\n"
    "      --scale=F      multiply the model's coordinates by F instead\n"
    "      --keep-origin  keep the model's own origin instead of centring it\n"
    "      --triangulate  split every face into triangles\n"
    "  -h, --help         show this help and exit\n"
    "\n"
    "The importer runs with at most ") + memory_words(import_bounds.memory_bytes) + " of memory and " +
    std::to_string(import_bounds.processor_seconds) + " s of processor time,\n"
    "and reads only the model and files in the model's directory or below it.\n"
    "\n"
    "Exit status 1 when the model cannot be read or cannot be made to fit.\n";

constexpr double default_radius = 350;
constexpr double largest_radius = 1023;  // below the limit of 1023.875 even after rounding
constexpr int face_budget = mesh::max_faces;
constexpr int vertex_budget = mesh::max_vertices;

struct Report {
    std::vector<std::string> lines;
    void say(const std::string& line) { lines.push_back(line); }
};

std::string point_text(const Vector& p)
{
    return "(" + decimal(p.x, 3) + ", " + decimal(p.y, 3) + ", " + decimal(p.z, 3) + ")";
}

std::string describe_orientation(const Orientation& orientation)
{
    const Surface& surface = orientation.surface;
    std::string text = counted(orientation.reversed, "face", "faces") + " reversed; ";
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

}  // namespace

int run_convert(const std::vector<std::string>& arguments)
{
    const CommandWords words = split_words("convert", arguments, {"output", "radius", "scale"},
                                           {"keep-origin", "triangulate"});
    if (words.help) {
        std::cout << convert_help;
        return 0;
    }
    const std::string path = only_operand("convert", words, "model");
    if (path == standard_stream) {
        // The importer tells most formats by the name's ending, and finds the files a model names
        // (materials, buffers) beside it: a stream has neither.
        throw UsageError("v10tool convert: the model is read from a file, not from standard input (-): the importer "
                         "needs its name and its directory" + try_help("convert"));
    }
    const std::string output = object_output_path("convert", words);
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

    refuse_output_over_input(path, output);
    Report report;
    Imported imported = import_model(path);
    Model& model = imported.model;
    if (const std::string problem = non_finite_problem(model); !problem.empty()) {
        throw Failure(path + ": " + problem);
    }
    report.say("read " + path + ": " + describe_counts(model) +
               (imported.skipped > 0 ? "; " + std::to_string(imported.skipped) + " points and lines left out" : ""));
    const std::size_t dropped = merge_coincident(model);
    report.say("merged coincident vertices: " + describe_counts(model) +
               (dropped > 0 ? "; " + std::to_string(dropped) + " faces with fewer than three distinct corners dropped"
                            : ""));
    const bool keep_origin = words.flags.contains("keep-origin");
    const Placement placement = place(model, scale, radius.value_or(default_radius), keep_origin);
    const std::string moved = keep_origin ? std::string("the model's origin kept")
                                          : "centre " + point_text(placement.centre) + " moved to the origin";
    report.say("placed: " + moved + ", scaled by " + decimal(placement.factor, 6) + ": the farthest vertex lies " +
               decimal(placement.farthest, 1) + " units out");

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
            Simplified result = simplify(model, faces, budget, vertex_budget);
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
    report.say("oriented: " + describe_orientation(orient_outward(object)));
    drop_unused_vertices(object);

    const std::vector<std::uint8_t> bytes = encode(object);
    if (const Decoded check = decode(bytes); !check.ok) {
        throw Failure("the converted object would be refused by the demo: " + check.problem);
    }
    write_output_file(output, bytes, path);
    report.say("wrote " + output_name(output) + ": " + describe_counts(object));
    std::ostream& said = report_stream(output);
    for (const std::string& line : report.lines) {
        said << line << '\n';
    }
    for (const std::string& warning : inspect(object).warnings) {
        said << "warning: " << warning << '\n';
    }
    return 0;
}

}  // namespace emberglass::tools
