/*
 * Turns the bytes of a model file into the bytes of a .v10 object, and words what happened for the
 * user. convert_bytes runs the whole chain: it imports and cleans the model, places it, splits its
 * faces, then fits and rounds them in a loop until the result is within both budgets, and orients
 * and encodes it last. Each step adds a line to the conversion's report, and the stage marked
 * before a costly step lets ending_refusal say where a run was cut off. check_for_the_demo must
 * come before the functions that report on the object, since it is what fills that object in.
 */
#include "conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "coplanar.h"
#include "errors.h"
#include "files.h"
#include "import.h"
#include "inspect.h"
#include "mesh/mesh.h"
#include "model.h"
#include "orientation.h"
#include "rounding.h"
#include "simplify.h"
#include "triangulate.h"
#include "wording.h"

namespace emberglass::tools {
namespace {

// The limits of the finished object. The face budget passed to fit_within may be lower than this
// after a failed rounding, while the vertex budget stays the same throughout.
constexpr int face_budget = mesh::max_faces;
constexpr int vertex_budget = mesh::max_vertices;

// What each stage does, as "too large to ..." says it.
std::string stage_words(int stage)
{
    // The default also takes stage 0, so a run that ended before its first mark is worded as an
    // import.
    switch (stage) {
    case preparing:
        return "merge its vertices and faces";
    case simplifying:
        return "simplify";
    case finishing:
        return "round and orient";
    default:
        return "import";
    }
}

std::string point_text(const Vector& p)
{
    return "(" + decimal(p.x, 3) + ", " + decimal(p.y, 3) + ", " + decimal(p.z, 3) + ")";
}

// Claims an outward winding only for a closed surface without conflicts. A surface with open edges
// gets the weaker wording, and edges shared by more than two faces are counted only in that last
// case.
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

// Gives an empty text when both counts are zero, so the caller asks for it only when something was
// dropped. Two duplicates and one face on a line give "2 that repeat another face's corners, 1
// whose corners lie on one line".
std::string describe_dropped(const DroppedFaces& dropped)
{
    std::vector<std::string> parts;
    if (dropped.duplicates > 0) {
        parts.push_back(std::to_string(dropped.duplicates) + " that repeat another face's corners");
    }
    if (dropped.on_a_line > 0) {
        parts.push_back(std::to_string(dropped.on_a_line) + " whose corners lie on one line");
    }
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

// Counts the vertices that the faces use, not the model's points: simplifying and merging leave
// the point list whole and only stop referring to parts of it.
bool fits(const std::vector<Corners>& faces, int budget)
{
    return int(faces.size()) <= budget && used_vertex_count(faces) <= std::size_t{vertex_budget};
}

std::string merged_words(std::size_t from, std::size_t to, const std::string& what)
{
    return "merged faces in one plane: " + std::to_string(from) + " " + what + " became " + std::to_string(to) +
           " faces of up to " + std::to_string(mesh::max_corners) + " corners (neighbours whose normals lie within " +
           short_decimal(coplanar_angle_degrees) + " degree and whose corners lie within " +
           short_decimal(coplanar_distance_units) + " units of one plane)";
}

// Merging alone brings a model within the budget only where most of it is flat, and a face of
// 20 corners seldom takes more than about fifty of a mesh's triangles: past that many faces for
// each one of the budget, the model is simplified first.
constexpr std::size_t merged_unsimplified_at_most = 50 * std::size_t{face_budget};

// `wanted` made to fit `budget` faces and the vertex budget: merged where that alone fits;
// otherwise simplified, and when `merging`, merged after it, with the simplifier's target raised
// for as long as the merged faces still fit, so that what merging saves on flat parts goes to
// the curved ones. Reports each step through `say`.
std::vector<Corners> fit_within(const Model& model, const std::vector<Corners>& wanted, int budget, bool merging,
                                const std::string& path, const std::function<void(const std::string&)>& say,
                                const MarkStage& mark)
{
    // The limit here comes from the full face budget, not from `budget`, so a later attempt with a
    // lowered budget still tries merging alone first.
    if (merging && wanted.size() <= merged_unsimplified_at_most) {
        std::vector<Corners> merged = merge_coplanar(model.points, wanted);
        if (fits(merged, budget)) {
            say(merged_words(wanted.size(), merged.size(), "faces") + ", so nothing is simplified");
            return merged;
        }
    }
    // Marked only once simplifying is certain, so a model that merging alone made fit is never
    // reported as cut off while simplifying.
    mark(simplifying);
    Simplified result = simplify(model, wanted, budget, vertex_budget);
    // Caught here because an empty list would otherwise reach the check after rounding, which
    // would wrongly blame the model's size.
    if (result.faces.empty()) {
        throw Failure("cannot make " + path + " fit: simplifying its " + std::to_string(wanted.size()) +
                      " faces to " + std::to_string(budget) + " triangles and " + std::to_string(vertex_budget) +
                      " vertices leaves nothing");
    }
    // Without merging both lists are equal, so the loop below never runs and no merging is
    // reported.
    std::vector<Corners> merged = merging ? merge_coplanar(model.points, result.faces) : result.faces;
    // A larger target is tried while the merged faces fit, halving the gap to the smallest target
    // found too large; the simplifier's time limits the tries.
    int fitting_target = budget;
    // Zero means that no target has proved too large yet.
    int too_large_target = 0;
    for (int tries = 0; merged.size() < result.faces.size() && tries < 6; ++tries) {
        // Until a target fails, the last one grows by the share that merging left free: with a
        // budget of 300 and 200 merged faces the next is 300 * 300 / 200 = 450. If 450 proves too
        // large, the next is halfway, (300 + 450) / 2 = 375. The + 1 keeps the target rising when
        // merging has used up the whole budget.
        const int target = too_large_target == 0
                               ? std::max(fitting_target + 1, int(std::lround(double(fitting_target) * budget /
                                                                              double(merged.size()))))
                               : (fitting_target + too_large_target) / 2;
        // Ends the search when the gap has closed: between 374 and 375 the midpoint rounds down to
        // 374, which has been tried.
        if (target <= fitting_target || (too_large_target != 0 && target >= too_large_target)) {
            break;
        }
        // Starts from `wanted` again, not from the last result, because a larger target needs
        // detail that the smaller one has already removed.
        Simplified larger = simplify(model, wanted, target, vertex_budget);
        std::vector<Corners> larger_merged = merge_coplanar(model.points, larger.faces);
        if (larger.faces.empty() || !fits(larger_merged, budget)) {
            too_large_target = target;
            continue;
        }
        // True when the simplifier returned less than 95% of the target, in whole numbers: for a
        // target of 400, fewer than 380 triangles.
        const bool stopped_short = larger.faces.size() * 20 < std::size_t(target) * 19;
        // The target, the triangles and the merged faces change together, and only for a try that
        // fits, so the lines below describe the faces that are returned.
        fitting_target = target;
        result = std::move(larger);
        merged = std::move(larger_merged);
        if (stopped_short) {
            break;  // the vertex budget or the whole model, not the target, limits it from here
        }
    }
    say("simplified: " + std::to_string(wanted.size()) + " faces, " + std::to_string(used_vertex_count(wanted)) +
        " vertices to " + std::to_string(result.faces.size()) + " triangles, " +
        std::to_string(used_vertex_count(result.faces)) + " vertices (" + result.how + ")");
    if (merged.size() < result.faces.size()) {
        say(merged_words(result.faces.size(), merged.size(), "triangles"));
    }
    return merged;
}

}  // namespace

Conversion convert_bytes(const std::string& path, const std::vector<std::uint8_t>& file,
                         const ConversionOptions& options, const MarkStage& mark)
{
    Conversion conversion;
    // Lines are only ever added: when rounding forces another attempt, the report keeps the steps
    // of the earlier ones too.
    const auto say = [&](const std::string& line) { conversion.report.push_back(line); };
    mark(importing);
    Imported imported = import_model(path, file);
    mark(preparing);
    Model& model = imported.model;
    // Checked before any arithmetic on the points: a NaN is unequal even to itself, and one
    // infinite coordinate would spoil the bounds that placing works from.
    if (const std::string problem = non_finite_problem(model); !problem.empty()) {
        throw Failure(path + ": " + problem);
    }
    say("read " + path + ": " + describe_counts(model) +
        (imported.skipped > 0 ? "; " + std::to_string(imported.skipped) + " points and lines left out" : ""));
    // The passes on the model say what is wrong with it; which file it is comes first.
    const auto of_the_file = [&](const auto& pass) {
        // Only a Failure gets the path put before it; any other exception passes through
        // unchanged.
        try {
            return pass();
        } catch (const Failure& failure) {
            throw Failure("cannot convert " + path + ": " + failure.what());
        }
    };
    // Comes before the search for duplicates, since faces drawn on separate copies of the same
    // points share corners only once those copies are one vertex.
    const std::size_t repeats = of_the_file([&] { return merge_coincident(model); });
    say("merged coincident vertices: " + describe_counts(model) +
        (repeats > 0 ? "; " + std::to_string(repeats) + " faces with fewer than three distinct corners dropped" : ""));
    // Before any step that costs more than the faces' count: a file can repeat one face a million
    // times in a few megabytes, and the simplifier's time grows with the square of the repeats.
    const DroppedFaces dropped = of_the_file([&] { return drop_duplicate_and_degenerate(model); });
    if (dropped.duplicates + dropped.on_a_line > 0) {
        say("dropped duplicate and degenerate faces: " + describe_counts(model) + "; " + describe_dropped(dropped));
    }
    // Comes before merging, whose distance limit is in the object's units, not the file's. With a
    // radius of 350, a model whose farthest vertex lies 7 from the centre is scaled by 50.
    const Placement placement =
        of_the_file([&] { return place(model, options.scale, options.radius, options.keep_origin); });
    const std::string moved = options.keep_origin ? std::string("the model's origin kept")
                                                  : "centre " + point_text(placement.centre) + " moved to the origin";
    say("placed: " + moved + ", scaled by " + decimal(placement.factor, 6) + ": the farthest vertex lies " +
        decimal(placement.farthest, 1) + " units out");

    const std::vector<Corners> wanted = demo_faces(model, options.triangulate_all);
    if (wanted.size() != model.faces.size()) {
        say("split into triangles: " + std::to_string(model.faces.size()) + " faces became " +
            std::to_string(wanted.size()));
    }
    model.faces = {};  // the steps from here take `wanted`, and the simplifier the memory

    // Rounding can split faces that it bends, so a result over the budget simplifies again to less.
    const bool merging = !options.triangulate_all;
    int budget = face_budget;
    Rounded rounded;
    // Each attempt starts over from `wanted`. The loop leaves by the break once the rounded object
    // fits, or by the Failure when the ninth attempt does not.
    for (int attempt = 0;; ++attempt) {
        std::vector<Corners> faces;
        const bool too_many =
            int(wanted.size()) > face_budget || used_vertex_count(wanted) > std::size_t{vertex_budget};
        // The second condition matters when the model fitted at first but rounding split it past a
        // limit: without it the same faces would be rounded again to the same result.
        if (too_many || budget < face_budget) {
            faces = fit_within(model, wanted, budget, merging, path, say, mark);
        } else {
            faces = wanted;
        }
        mark(finishing);
        rounded = round_to_whole_units(model, faces);
        const Object& object = rounded.object;
        if (int(object.faces.size()) <= face_budget && used_vertex_count(object.faces) <= std::size_t{vertex_budget}) {
            break;
        }
        if (attempt == 8) {
            throw Failure("cannot make " + path + " fit: after rounding it still has " +
                          std::to_string(object.faces.size()) + " faces (at most " + std::to_string(face_budget) + ")");
        }
        // Takes a tenth off the smaller of the budget and the rounded count, so the budget falls
        // on every pass. With 320 faces after rounding, 300 becomes 270; with 280 faces but too
        // many vertices, it becomes 252.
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
    say(rounding);
    if (object.faces.empty()) {
        throw Failure("nothing of " + path + " is left after rounding to whole units: at this size every face is "
                      "degenerate (try a larger --radius)");
    }
    say("oriented: " + describe_orientation(orient_outward(object)));
    // The limits were checked on used vertices alone, so the unused ones have to go before
    // encoding, or they would be written and counted as well.
    drop_unused_vertices(object);
    conversion.bytes = encode(object);
    return conversion;
}


// Stage 0 counts as importing, as in stage_words. Only then may the file be called damaged; once
// it has been read, the advice is just to reduce the model.
std::string ending_refusal(const std::string& path, BoundedResult::Ending ending, int stage, const std::string& crash,
                           const Bounds& bounds)
{
    const bool importing_it = stage <= importing;
    const std::string start = (importing_it ? "cannot import " : "cannot convert ") + path + ": ";
    const std::string verb = stage_words(stage);
    const std::string reduce = "reduce it to fewer faces in a modelling program first";
    const std::string slow_because =
        importing_it ? "; it may be damaged, or too large a model (" + reduce + ")" : "; " + reduce;
    switch (ending) {
    case BoundedResult::Ending::out_of_memory:
        return start + "the model is too large to " + verb + " (it needs more than " +
               memory_words(bounds.memory_bytes) + " of memory); " + reduce;
    case BoundedResult::Ending::out_of_processor_time:
        return start + "the model took longer than " + std::to_string(bounds.processor_seconds) +
               " s of processor time to " + verb + slow_because;
    case BoundedResult::Ending::out_of_wall_time:
        // The bound is in milliseconds: 15000 is given as 15 s.
        return start + "the model took longer than " + short_decimal(double(bounds.wall.count()) / 1000) + " s to " +
               verb + slow_because;
    default:
        // A crash while importing is put down to the file, a crash in any later stage to v10tool
        // itself.
        if (importing_it) {
            return start + "the file is damaged, or made to break importers (the importer crashed on it: " + crash + ")";
        }
        return start + "v10tool crashed trying to " + verb + " it (" + crash + ")";
    }
}

// The object is taken from the encoded bytes, not from the one that was encoded, so the counts and
// warnings shown later describe what is really written.
void check_for_the_demo(Conversion& conversion)
{
    Decoded check = decode(conversion.bytes);
    if (!check.ok) {
        throw Failure("the converted object would be refused by the demo: " + check.problem);
    }
    conversion.object = std::move(check.object);
}

std::vector<std::string> conversion_report(const Conversion& conversion, const std::string& output)
{
    std::vector<std::string> lines = conversion.report;
    lines.push_back("wrote " + output_name(output) + ": " + describe_counts(conversion.object));
    return lines;
}

// Joins both of the inspection's lists, the general warnings before those about the screen; the
// result is empty when there are none.
std::vector<std::string> conversion_warnings(const Object& object)
{
    const Inspection inspection = inspect(object);
    std::vector<std::string> lines;
    for (const auto* warnings : {&inspection.warnings, &inspection.screen_warnings}) {
        for (const std::string& warning : *warnings) {
            lines.push_back("warning: " + warning);
        }
    }
    return lines;
}

}  // namespace emberglass::tools
