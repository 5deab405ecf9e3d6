// `v10tool convert`: a model in any format the importer reads, made into an object the demo
// loads and shows well. This file reads the command line, has the conversion made (conversion.h,
// which runs every step within one ceiling of memory and time) and writes the object and the
// report of each step.
#include <algorithm>
#include <filesystem>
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
#include "preview.h"
#include "wording.h"

namespace emberglass::tools {
namespace {

// The memory and processor limits are taken from conversion_bounds, so they follow any change
// there. The other figures, such as 300 faces, 600 vertices, 5 degrees, the radius and the sheet's
// size, are plain text and have to be changed by hand along with the code.
const std::string convert_help =
    std::string(
    "Usage: v10tool convert MODEL -o FILE.v10 [--radius=R | --scale=F]\n"
    "                       [--keep-origin] [--triangulate]\n"
    "                       [--preview=SHEET.png [--palette=FILE]]\n"
    "Reads a model (OBJ, STL, PLY, glTF, ... whatever the importer knows) and makes\n"
    "it an object the demo shows well: coincident vertices merged; faces that repeat\n"
    "another (in either winding) or have no area dropped; centred on the origin (the\n"
    "middle of its bounds) and scaled so that its farthest vertex lies R units out;\n"
    "faces of up to 20 corners kept when flat and convex, others split into\n"
    "triangles; when it has more than 300 faces or 600 vertices, neighbouring faces\n"
    "in one plane (normals within 5 degrees, corners within 1 unit of it) merged\n"
    "into convex faces of up to 20 corners, and simplified to fit if that is not\n"
    "enough, the merging done again on what the simplifier leaves so that flat\n"
    "parts cost one face and curved parts keep the rest; faces\n"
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
    "      --triangulate  split every face into triangles (and merge none)\n"
    "      --preview=SHEET.png  also write a contact sheet of six frames over a turn,\n"
    "                     made by the demo's own core (frames 100, 143, ..., 315, as\n"
    "                     --dump-frames numbers them), each at 4:3 by whole rows\n"
    "                     (960 x 480 in all)\n"
    "      --palette=FILE the sheet's colours (default: the palette installed with\n"
    "                     v10tool, share/emberglass/fire2.pal)\n"
    "  -h, --help         show this help and exit\n"
    "\n"
    "The whole conversion runs with at most ") + memory_words(conversion_bounds.memory_bytes) +
    " of memory and " + std::to_string(conversion_bounds.processor_seconds) + " s of processor\n"
    "time, and reads only the model and files in the model's directory or below it.\n"
    "\n"
    "Exit status 1 when the model cannot be read or cannot be made to fit.\n";

// Neither name is empty in a plan that plan_preview returns.
struct PreviewPlan {
    std::string sheet;    // where it is written
    std::string palette;  // whose colours it takes
};

// Rounds the number of rows up, so a last row that is only partly filled still gets its full
// height: six frames in rows of three take (6 + 2) / 3 = 2 rows, and a seventh would take a third.
int sheet_height()
{
    return int((sheet_frames.size() + sheet_columns - 1) / sheet_columns) * cell_height;
}

// --preview and --palette, checked before anything is converted: the sheet goes to a file of
// its own, neither the model nor the object, and a palette is at hand.
std::optional<PreviewPlan> plan_preview(const CommandWords& words, const std::string& model, const std::string& output)
{
    const auto sheet = words.values.find("preview");
    const auto palette = words.values.find("palette");
    // Returns nothing when no preview is asked for, but a palette on its own is refused, since it
    // would have no effect.
    if (sheet == words.values.end()) {
        if (palette != words.values.end()) {
            throw UsageError("v10tool convert: --palette gives the preview's colours: it needs --preview" +
                             try_help("convert"));
        }
        return std::nullopt;
    }
    PreviewPlan plan{sheet->second, palette != words.values.end() ? palette->second : shipped_palette_path()};
    if (plan.sheet.empty()) {
        throw UsageError("v10tool convert: --preview needs the name of the sheet to write" + try_help("convert"));
    }
    namespace fs = std::filesystem;
    std::error_code failure;
    // Compares resolved paths, so that two spellings of one file, or a link to it, count as the
    // same. weakly_canonical also takes names that do not exist yet, as an output's often does
    // not, and the error code keeps it from throwing. The standard stream's name is no file and
    // never matches here.
    const auto same_file = [&](const std::string& a, const std::string& b) {
        return a != standard_stream && b != standard_stream &&
               fs::weakly_canonical(a, failure) == fs::weakly_canonical(b, failure);
    };
    // Two outputs on the standard stream need a test of their own, because same_file answers false
    // for that name.
    if ((plan.sheet == standard_stream && output == standard_stream) || same_file(plan.sheet, output)) {
        throw UsageError("v10tool convert: the preview and the object cannot both be written to " +
                         output_name(output) + try_help("convert"));
    }
    // The model's name is a real file by now: run_convert has already refused the standard stream
    // for it.
    if (same_file(plan.sheet, model)) {
        throw UsageError("v10tool convert: the preview cannot be written over the model " + model +
                         try_help("convert"));
    }
    if (plan.palette.empty()) {
        throw Failure("no palette for the preview: none is installed beside v10tool "
                      "(../share/emberglass/fire2.pal); name one with --palette");
    }
    // The colours read here are thrown away; run_convert reads the palette again when it makes the
    // sheet.
    read_palette(plan.palette);  // refused now, not after the conversion
    return plan;
}

// The same figure stands in ConversionOptions and in the help text; the three have to agree.
constexpr double default_radius = 350;
constexpr double largest_radius = 1023;  // below the limit of 1023.875 even after rounding
}  // namespace

// Everything that can be refused from the command line is refused before the conversion, which may
// take seconds. After that the order is convert, draw the sheet, write the object, report, write
// the sheet, warn.
int run_convert(const std::vector<std::string>& arguments)
{
    const CommandWords words = split_words("convert", arguments, {"output", "radius", "scale", "preview", "palette"},
                                           {"keep-origin", "triangulate"});
    // Answered before the operand is looked for, so that --help works without a model.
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
    // Each of them alone settles the model's size, so neither could give way to the other without
    // surprise.
    if (words.values.contains("radius") && words.values.contains("scale")) {
        throw UsageError("v10tool convert: --radius and --scale cannot both be given" + try_help("convert"));
    }
    std::optional<double> radius, scale;
    if (words.values.contains("radius")) {
        radius = number_option("convert", words, "radius", default_radius, 1, largest_radius, false);
    }
    if (words.values.contains("scale")) {
        // The lower limit keeps out zero, which would shrink the model to a point, and negative
        // factors, which would mirror it.
        scale = number_option("convert", words, "scale", 1, 1e-9, 1e9, false);
    }
    ConversionOptions options;
    options.scale = scale;
    // When --scale is given the radius still gets its default here, but the scale decides.
    options.radius = radius.value_or(default_radius);
    options.keep_origin = words.flags.contains("keep-origin");
    options.triangulate_all = words.flags.contains("triangulate");

    const std::optional<PreviewPlan> preview = plan_preview(words, path, output);

    // Keeps the object from replacing the model it is made from, and says so before any time is
    // spent converting.
    refuse_output_over_input(path, output);
    // convert_model has already decoded the bytes again, so `conversion.object` is filled in for
    // the report and the warnings below.
    const Conversion conversion = convert_model(path, options);
    // The sheet is made before anything is written, so that an object is never left without it.
    std::vector<std::uint8_t> sheet;
    if (preview) {
        // Drawn from the very bytes that are written next, so the sheet shows the object as it
        // will be in the file.
        sheet = sheet_png(make_sheet(conversion.bytes), read_palette(preview->palette));
    }
    // Comes before the report, whose last line says "wrote": when writing fails, the exception
    // leaves before that is claimed.
    write_output_file(output, conversion.bytes, path);
    std::ostream& said = report_stream(output);
    for (const std::string& line : conversion_report(conversion, output)) {
        said << line << '\n';
    }
    if (preview) {
        write_output_file(preview->sheet, sheet, path);
        // The number of frames and the size come from the sheet's constants, but "a sixth of a
        // turn" is fixed text that holds only for six frames to a turn.
        said << "wrote " << output_name(preview->sheet) << ": the demo's frames " << sheet_frames.front() << " to "
             << sheet_frames.back() << " in " << sheet_frames.size() << " steps of a sixth of a turn, "
             << sheet_columns * cell_width << " x " << sheet_height() << ", in the colours of " << preview->palette
             << '\n';
    }
    // Warnings come last, where they are easiest to see, and do not change the exit status: the
    // object has been written and the demo's loader accepts it.
    for (const std::string& line : conversion_warnings(conversion.object)) {
        said << line << '\n';
    }
    return 0;
}

}  // namespace emberglass::tools
