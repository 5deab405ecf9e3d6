// `v10tool convert`: a model in any format the importer reads, made into an object the demo
// loads and shows well. This file reads the command line, has the conversion made (conversion.h,
// which runs every step within one ceiling of memory and time) and writes the object and the
// report of each step.
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "conversion.h"
#include "errors.h"
#include "files.h"
#include "object.h"
#include "wording.h"

namespace emberglass::tools {
namespace {

const std::string convert_help =
    std::string(
    "Usage: v10tool convert MODEL -o FILE.v10 [--radius=R | --scale=F]\n"
    "                       [--keep-origin] [--triangulate]\n"
    "Reads a model (OBJ, STL, PLY, glTF, ... whatever the importer knows) and makes\n"
    "it an object the demo shows well: coincident vertices merged; faces that repeat\n"
    "another (in either winding) or have no area dropped; centred on the origin (the\n"
    "middle of its bounds) and scaled so that its farthest vertex lies R units out;\n"
    "faces of up to 20 corners kept when flat and convex, others split into\n"
    "triangles; simplified to 300 faces and 600 vertices when it has more; faces\n"
    "that rounding to whole units makes degenerate dropped; every face wound like\n"
    "its neighbours and outward (open surfaces: away from the centre, as well as can\n"
    "be told).\n"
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
    "The whole conversion runs with at most ") + memory_words(conversion_bounds.memory_bytes) +
    " of memory and " + std::to_string(conversion_bounds.processor_seconds) + " s of processor\n"
    "time, and reads only the model and files in the model's directory or below it.\n"
    "\n"
    "Exit status 1 when the model cannot be read or cannot be made to fit.\n";

constexpr double default_radius = 350;
constexpr double largest_radius = 1023;  // below the limit of 1023.875 even after rounding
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
    ConversionOptions options;
    options.scale = scale;
    options.radius = radius.value_or(default_radius);
    options.keep_origin = words.flags.contains("keep-origin");
    options.triangulate_all = words.flags.contains("triangulate");

    refuse_output_over_input(path, output);
    const Conversion conversion = convert_model(path, options);
    write_output_file(output, conversion.bytes, path);
    std::ostream& said = report_stream(output);
    for (const std::string& line : conversion_report(conversion, output)) {
        said << line << '\n';
    }
    return 0;
}

}  // namespace emberglass::tools
