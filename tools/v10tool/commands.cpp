/*
 * Carries out the info, make and export commands: each splits its arguments with split_words,
 * answers a help request before looking at anything else, and returns 0 once its work is done.
 * Info and export go from file bytes through decode to a report or OBJ text, while make goes the
 * other way, from numbers through a shape builder to encoded bytes. One table, shape_kinds, drives
 * make: the options it accepts, their ranges and defaults, the builder and the help text all come
 * from it. Mistakes in the words and unsuitable shapes leave as UsageError, and a file that export
 * cannot decode as Failure; info instead prints the refusal and returns 1.
 */
#include "commands.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

#include "command_line.h"
#include "errors.h"
#include "files.h"
#include "inspect.h"
#include "object.h"
#include "preview.h"
#include "shapes.h"

namespace emberglass::tools {
namespace {

const char* const info_help =
    "Usage: v10tool info FILE.v10\n"
    "Shows the object's counts against the demo's capacities (600 vertices, 300\n"
    "faces, 20 corners a face), its bounds and its largest distance from the origin\n"
    "against the limit, and whether its surface is closed with every face wound\n"
    "outward, and how much of its outline shows the fire's cold rows (black, as the\n"
    "background is) over a turn of the demo, from the demo's own frames. Then every\n"
    "warning: faces with fewer than three corners (never drawn), faces whose first\n"
    "three corners are collinear (no normal: they vanish or flicker), faces that are\n"
    "not flat or not convex, faces wound inward, faces less than a pixel wide on the\n"
    "screen even facing the viewer, vertices in no face.\n"
    "FILE.v10 - reads the object from standard input.\n"
    "Exit status 1, with the demo's own reason, for a file the demo refuses to load.\n";

const char* const export_help =
    "Usage: v10tool export FILE.v10 -o MODEL.obj\n"
    "Writes the object as a Wavefront OBJ, corners in the same order\n"
    "(counter-clockwise seen from the side the demo shows). Faces with fewer than\n"
    "three corners are left out.\n";

// Reads a .v10 file as the demo would; a file the demo refuses ends the command with its reason.
Object load(const std::string& path)
{
    // decode reports a refusal through ok and problem, so ok has to be tested before the object is
    // used; callers of load get only an accepted object.
    const Decoded decoded = decode(read_object_file(path));
    if (!decoded.ok) {
        throw Failure(input_name(path) + ": the demo refuses this file: " + decoded.problem);
    }
    return decoded.object;
}

// The shapes of `make`: their options with defaults that look right in the demo.
struct ShapeOption {
    // Written without dashes. The same string is the key in Values, so the lambdas in shape_kinds
    // must look it up by exactly this spelling.
    std::string name;
    double fallback;
    // The range handed to number_option, both ends included. It bounds one option by itself;
    // limits that depend on several options belong in ShapeKind::problem or the checks in
    // run_make.
    double low, high;
    // Must be set for an option that is read through whole_value, which would otherwise cut off a
    // fraction.
    bool whole;
    std::string meaning;
};

using Values = std::map<std::string, double>;

// One row of the table behind make. run_make calls build only after problem has returned an empty
// string for the same values, so build may rely on what problem rules out.
struct ShapeKind {
    std::string name;
    std::string summary;
    std::vector<ShapeOption> options;
    std::function<Object(const Values&)> build;
    std::function<std::string(const Values&)> problem;  // a reason the options make a bad shape, or ""
};

// The cast drops any fraction, so this is for options marked whole. A name missing from the
// shape's own option list makes at() throw std::out_of_range.
int whole_value(const Values& values, const std::string& name)
{
    return static_cast<int>(values.at(name));
}

std::string knot_problem(const KnotShape& knot)
{
    // For example, 2 and 3 have the greatest common divisor 1 and pass, while 2 and 4 share the
    // factor 2 and are refused.
    if (std::gcd(knot.around, knot.through) != 1) {
        return "--around and --through must have no common factor, or the knot runs over itself";
    }
    // Tested after the common factor, so a knot that runs over itself is reported as that and not
    // as a tube that is too thick.
    if (!knot_tube_clears_itself(knot)) {
        return "the tube (--tube " + std::to_string(int(knot.tube)) +
               ") is too thick for the gaps between the knot's strands";
    }
    return "";
}

// Both the problem check and the builder of torus-knot go through here, so the knot that was
// checked is the knot that gets built.
KnotShape knot_of(const Values& v)
{
    KnotShape knot;
    knot.around = whole_value(v, "around");
    knot.through = whole_value(v, "through");
    knot.ring = v.at("ring");
    knot.wind = v.at("wind");
    knot.tube = v.at("tube");
    knot.segments = whole_value(v, "segments");
    knot.sides = whole_value(v, "sides");
    return knot;
}

// The table is built on the first call and then shared. Returning a reference matters: run_make
// takes begin() and end() from separate calls, and they must belong to the same vector.
const std::vector<ShapeKind>& shape_kinds()
{
    // Declared before the table because the torus-knot row reads its defaults from here, which
    // keeps them equal to those of KnotShape.
    static const KnotShape knot_defaults;
    // Rows give name, summary, options, build and problem; options give name, default, low, high,
    // whole and meaning. The order of rows and options is also their order in the help.
    static const std::vector<ShapeKind> kinds{
        {"cube", "a cube centred on the origin",
         {{"edge", 400, 1, 2000, false, "length of an edge"}},
         [](const Values& v) { return make_cube(v.at("edge") / 2); },
         [](const Values&) { return std::string(); }},
        {"torus", "a ring about the y axis",
         {{"ring", 250, 1, 2000, false, "radius of the ring, to the middle of the tube"},
          {"tube", 100, 1, 2000, false, "radius of the tube"},
          {"segments", 20, 3, 600, true, "quadrilaterals around the ring"},
          {"sides", 15, 3, 600, true, "quadrilaterals around the tube"}},
         [](const Values& v) {
             // The defaults make 20 x 15 = 300 quadrilaterals, which is the whole capacity of 300
             // faces. Raising either count therefore calls for lowering the other, a limit no
             // single range can express.
             return make_torus(v.at("ring"), v.at("tube"), whole_value(v, "segments"), whole_value(v, "sides"));
         },
         [](const Values& v) {
             // Equal radii are refused too. As defaults take part, --ring=80 alone fails against
             // the default tube of 100.
             return v.at("tube") < v.at("ring") ? std::string() : "--tube must be smaller than --ring";
         }},
        {"sphere", "a geodesic sphere: an icosahedron with its edges divided, pushed out to the sphere",
         {{"radius", 330, 1, 2000, false, "radius"},
          {"frequency", 3, 1, 10, true, "parts each edge of the icosahedron is cut into (20 x frequency^2 faces)"}},
         [](const Values& v) { return make_sphere(v.at("radius"), whole_value(v, "frequency")); },
         [](const Values&) { return std::string(); }},
        {"cylinder", "a prism about the y axis with two many-cornered caps",
         {{"radius", 250, 1, 2000, false, "radius"},
          {"height", 400, 1, 2000, false, "height"},
          {"sides", 20, 3, 20, true, "quadrilaterals around it, and corners of each cap"}},
         [](const Values& v) { return make_cylinder(v.at("radius"), v.at("height"), whole_value(v, "sides")); },
         [](const Values&) { return std::string(); }},
        {"cone", "a cone about the y axis, apex up",
         {{"radius", 300, 1, 2000, false, "radius of the base"},
          {"height", 450, 1, 2000, false, "height"},
          {"sides", 20, 3, 20, true, "triangles around it, and corners of the base"}},
         [](const Values& v) { return make_cone(v.at("radius"), v.at("height"), whole_value(v, "sides")); },
         [](const Values&) { return std::string(); }},
        {"torus-knot", "a tube along a knot that winds around a ring",
         {{"around", double(knot_defaults.around), 1, 20, true, "times the knot winds around the y axis"},
          {"through", double(knot_defaults.through), 1, 20, true, "times it passes through the ring's hole"},
          {"ring", knot_defaults.ring, 1, 2000, false, "radius of the ring the knot winds about"},
          {"wind", knot_defaults.wind, 1, 2000, false, "how far the knot strays from that ring"},
          {"tube", knot_defaults.tube, 1, 2000, false, "radius of the tube"},
          {"segments", double(knot_defaults.segments), 3, 600, true, "quadrilaterals along the knot"},
          {"sides", double(knot_defaults.sides), 3, 600, true, "quadrilaterals around the tube"}},
         [](const Values& v) { return make_torus_knot(knot_of(v)); },
         [](const Values& v) { return knot_problem(knot_of(v)); }},
    };
    return kinds;
}

// `lead` then `words`, broken into lines of at most 80 columns, the later ones indented to
// where the words began.
std::string wrapped(const std::string& lead, const std::string& words)
{
    constexpr std::size_t width = 80;
    std::string text = lead;
    // Index in text where the current line begins, so that text.size() - line_start is the number
    // of columns already used.
    std::size_t line_start = 0;
    std::istringstream stream(words);
    std::string word;
    bool first = true;
    while (stream >> word) {
        // The 1 is the space before the word: at 75 columns a word of 4 letters ends at 80 and
        // stays, and one of 5 would reach 81 and moves down. The first word never breaks, since it
        // follows the lead directly.
        if (!first && text.size() - line_start + 1 + word.size() > width) {
            text += '\n';
            line_start = text.size();
            text += std::string(lead.size(), ' ');
        } else if (!first) {
            text += ' ';
        }
        text += word;
        first = false;
    }
    return text + '\n';
}

std::string make_help()
{
    std::ostringstream text;
    text << "Usage: v10tool make SHAPE [OPTIONS] -o FILE.v10\n"
            "Builds a shape centred on the origin, every face wound outward, within the\n"
            "demo's capacities. Sizes are in the demo's units: the viewer is 1024 away, and\n"
            "a radius of 300 to 400 fills the screen. Options that would make an object the\n"
            "demo refuses or shows badly are refused.\n";
    for (const ShapeKind& kind : shape_kinds()) {
        text << "\n" << wrapped("  " + kind.name + ": ", kind.summary);
        for (const ShapeOption& option : kind.options) {
            std::string name = "--" + option.name + "=N";
            // Pads short names to 16 columns so that the meanings line up: "--edge=N" has 8
            // characters and gets 8 spaces. Without the max, resize would cut off a longer name.
            name.resize(std::max<std::size_t>(name.size(), 16), ' ');
            std::ostringstream meaning;
            meaning << option.meaning << " (default " << option.fallback << ")";
            text << wrapped("    " + name, meaning.str());
        }
    }
    text << "\n"
            "  -o, --output=FILE  the .v10 file to write (-: standard output, and this report\n"
            "                     to standard error)\n"
            "  -h, --help         show this help and exit\n";
    return text.str();
}

}  // namespace

int run_info(const std::vector<std::string>& arguments)
{
    const CommandWords words = split_words("info", arguments, {}, {});
    if (words.help) {
        std::cout << info_help;
        return 0;
    }
    const std::string path = only_operand("info", words, "file");
    // The bytes are kept besides the decoded object because cold_share_over_a_turn works from the
    // file's bytes.
    const std::vector<std::uint8_t> bytes = read_object_file(path);
    const Decoded decoded = decode(bytes);
    if (!decoded.ok) {
        std::cout << input_name(path) << '\n' << "error: the demo refuses this file: " << decoded.problem << '\n';
        return 1;
    }
    std::cout << input_name(path) << ": " << describe_counts(decoded.object) << '\n';
    Inspection report = inspect(decoded.object);
    report.facts.push_back(cold_share_fact(cold_share_over_a_turn(bytes)));
    for (const std::string& fact : report.facts) {
        std::cout << "  " << fact << '\n';
    }
    // Both lists are shown here, whereas run_make refuses a shape only for what is in warnings.
    for (const auto* warnings : {&report.warnings, &report.screen_warnings}) {
        for (const std::string& warning : *warnings) {
            std::cout << "warning: " << warning << '\n';
        }
    }
    if (report.warnings.empty() && report.screen_warnings.empty()) {
        std::cout << "no warnings\n";
    }
    return 0;
}

int run_make(const std::vector<std::string>& arguments)
{
    // The shape is not known until the words are split, so the options of all shapes are accepted
    // at first; those belonging to another shape are refused further down.
    std::set<std::string> valued{"output"};
    for (const ShapeKind& kind : shape_kinds()) {
        for (const ShapeOption& option : kind.options) {
            valued.insert(option.name);
        }
    }
    const CommandWords words = split_words("make", arguments, valued, {});
    if (words.help) {
        std::cout << make_help();
        return 0;
    }
    const std::string shape = only_operand("make", words, "shape");
    const auto kind = std::find_if(shape_kinds().begin(), shape_kinds().end(),
                                   [&](const ShapeKind& k) { return k.name == shape; });
    if (kind == shape_kinds().end()) {
        throw UsageError("v10tool make: unknown shape '" + shape + "'" + try_help("make"));
    }
    Values values;
    // Every option of the shape gets an entry, given or not, which is what lets the table's
    // lambdas use at() without a check.
    for (const ShapeOption& option : kind->options) {
        values[option.name] =
            number_option("make", words, option.name, option.fallback, option.low, option.high, option.whole);
    }
    // Relies on values holding exactly this shape's options by now: "make cube --ring=5" passes
    // split_words but is stopped here, as a cube has only "edge".
    for (const auto& [name, value] : words.values) {
        if (name != "output" && !values.contains(name)) {
            throw UsageError("v10tool make: a " + shape + " has no option --" + name + try_help("make"));
        }
    }
    // Settled before the shape is checked and built, so a bad output name is reported first.
    const std::string output = object_output_path("make", words);
    const std::string context = "v10tool make " + shape + ": ";
    if (const std::string problem = kind->problem(values); !problem.empty()) {
        throw UsageError(context + problem);
    }

    // The object is made only if the demo would load it and show it well.
    const Object object = kind->build(values);
    std::vector<std::uint8_t> bytes;
    try {
        bytes = encode(object);
    } catch (const Failure& failure) {
        throw UsageError(context + "these options make an object that does not fit a .v10 file: " + failure.what());
    }
    // Options can each be in range and still make too much: --frequency=4 gives 20 x 16 = 320
    // faces, over the capacity of 300. Decoding the encoded bytes tests just what will be written.
    if (const Decoded decoded = decode(bytes); !decoded.ok) {
        throw UsageError(context + "the demo would refuse the object these options make: " + decoded.problem);
    }
    const Inspection report = inspect(object);
    if (!report.warnings.empty()) {
        throw UsageError(context + "the demo would show the object these options make badly: " + report.warnings[0]);
    }
    write_output_file(output, bytes, "");
    report_stream(output) << "wrote " << output_name(output) << ": " << describe_counts(object) << '\n';
    return 0;
}

int run_export(const std::vector<std::string>& arguments)
{
    const CommandWords words = split_words("export", arguments, {"output"}, {});
    if (words.help) {
        std::cout << export_help;
        return 0;
    }
    const std::string path = only_operand("export", words, "file");
    const std::string output = output_path("export", words);
    // Has to come before the write, which could otherwise replace the object being exported.
    refuse_output_over_input(path, output);
    const Object object = load(path);

    std::ostringstream text;
    text << "# " << input_name(path) << " from v10tool: " << describe_counts(object) << "\n";
    // All vertices are written, even those used only by faces left out below, so the corner
    // numbers need no remapping.
    for (const Position& p : object.vertices) {
        text << "v " << p.x << ' ' << p.y << ' ' << p.z << '\n';
    }
    std::size_t written = 0;
    for (const Corners& face : object.faces) {
        if (face.size() < 3) {
            continue;
        }
        text << 'f';
        for (const int corner : face) {
            // OBJ counts vertices from 1 and the object from 0: corners 0, 1, 2 become "f 1 2 3".
            text << ' ' << corner + 1;
        }
        text << '\n';
        ++written;
    }
    // Held in a named string because the span passed on the next line only points into it.
    const std::string bytes = text.str();
    write_output_file(output, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), path);
    std::ostream& report = report_stream(output);
    report << "wrote " << output_name(output) << ": " << object.vertices.size() << " vertices, " << written << " faces";
    if (written < object.faces.size()) {
        report << " (" << object.faces.size() - written << " with fewer than three corners left out)";
    }
    report << '\n';
    return 0;
}

}  // namespace emberglass::tools
