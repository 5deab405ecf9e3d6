/*
 * Turns an object into report lines: plain facts, warnings, and warnings about how it reads on the
 * screen. The entry point measures the counts and extent itself, hands the same report to the
 * surface description, then examines the faces one at a time. Faces with the same trouble are
 * gathered as indices first, so that each kind of trouble makes one sentence however many faces
 * have it. Lines are appended as they are found, so the order of the steps is the order in the
 * report. The object is only read, and its faces must name vertices that exist, since corners
 * index the vertices unchecked.
 */
#include "inspect.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "faces.h"
#include "mesh/mesh.h"
#include "mesh/object_format.h"
#include "surface.h"
#include "wording.h"

namespace emberglass::tools {
namespace {

// The most pixels across the face's narrowest extent that the demo's projection can give it:
// twice its area over its longest span, seen face on, as near to the viewer as its corners come
// (256 pixels across for each unit at 1 unit's distance, the viewer 1024 units from the origin).
double widest_on_screen(const Object& object, const Corners& corners)
{
    double longest = 0;
    // The greatest distance of a corner from the origin: turned toward the viewer, that corner is
    // 1024 - nearest units away, the closest the face can come. Corners must stay within 1024
    // units, or the divisor below is zero or negative.
    double nearest = 0;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const Vector p = to_vector(object.vertices[static_cast<std::size_t>(corners[k])]);
        nearest = std::max(nearest, length(p));
        for (std::size_t m = k + 1; m < corners.size(); ++m) {
            longest = std::max(longest, length(p - to_vector(object.vertices[static_cast<std::size_t>(corners[m])])));
        }
    }
    // A face whose corners all coincide has no span; it gets width 0 rather than a division by
    // zero.
    const double width = longest > 0 ? length(polygon_normal(object, corners)) / longest : 0;
    return width * 256 / (1024 - nearest);
}

// The percentage is rounded to the nearest whole by adding half the capacity before dividing: 1 of
// 200 gives (100 + 100) / 200 = 1%, 1 of 300 gives (100 + 150) / 300 = 0%. The capacity must be
// above zero.
std::string share(std::size_t used, int capacity)
{
    return std::to_string(used) + " of " + std::to_string(capacity) + " (" +
           std::to_string((used * 100 + std::size_t(capacity) / 2) / std::size_t(capacity)) + "%)";
}

// Adds one surface fact, built up clause by clause, and then the warnings about winding. Without
// parts it stops at the fact, as there is no winding to judge.
void describe_surface(const Object& object, Inspection& report)
{
    const Surface surface = analyse_surface(object);
    if (surface.parts.empty()) {
        report.facts.push_back("surface: none (no face has three corners)");
        return;
    }
    std::string text;
    if (surface.closed()) {
        text = "closed";
    } else if (surface.boundary_edges > 0) {
        text = "open: " + std::to_string(surface.boundary_edges) +
               " edges belong to one face only, so which side is outside cannot be told";
    } else {
        text = "not closed";
    }
    if (surface.crowded_edges > 0) {
        text += "; " + std::to_string(surface.crowded_edges) + " edges are shared by more than two faces";
    }
    if (surface.parts.size() > 1) {
        text += "; in " + std::to_string(surface.parts.size()) + " separate parts";
    }

    std::vector<int> inward;       // closed parts: faces wound against the outside
    std::vector<int> against;      // open parts: faces wound against the most of their part
    // Stays true only while each part is closed, has a volume and has no face left unflipped; a
    // single open part clears it.
    bool all_inward = true;
    for (const Part& part : surface.parts) {
        std::vector<int> flipped;
        std::vector<int> kept;
        for (const int f : part.faces) {
            (surface.flip[static_cast<std::size_t>(f)] ? flipped : kept).push_back(f);
        }
        // The sign of the volume tells inside from outside, so a closed part of zero volume is
        // judged like an open one.
        if (part.closed && part.volume6 != 0) {
            inward.insert(inward.end(), flipped.begin(), flipped.end());
            all_inward = all_inward && kept.empty();
        } else {
            // With no outside to go by, a flip only sets one group of faces against the other, and
            // the smaller group is blamed: 2 flipped of 6 lists those 2, and a tie lists the
            // flipped. If all 6 are flipped they agree with each other, the kept group is empty
            // and nothing is listed.
            all_inward = false;
            const std::vector<int>& fewer = flipped.size() <= kept.size() ? flipped : kept;
            against.insert(against.end(), fewer.begin(), fewer.end());
        }
    }
    // Faces were gathered part by part; sorting puts their indices in ascending order for the
    // message.
    std::sort(inward.begin(), inward.end());
    std::sort(against.begin(), against.end());

    if (surface.closed() && inward.empty() && against.empty() && surface.one_sided_conflicts == 0) {
        std::int64_t volume6 = 0;
        for (const Part& part : surface.parts) {
            volume6 += part.volume6;
        }
        // The sum is six times the volume, and adding 3 rounds to the nearest unit: 8 gives 11 / 6
        // = 1, 9 gives 12 / 6 = 2.
        text += ", every face wound outward (enclosed volume " + std::to_string((volume6 + 3) / 6) + " cubic units)";
    }
    report.facts.push_back("surface: " + text);

    // When the whole object is inside out one sentence says so; otherwise the inward faces are
    // named, even if they make up a whole part.
    if (all_inward && !inward.empty()) {
        report.warnings.push_back(
            "every face is wound inward (the enclosed volume is negative): the demo shows the object's inside");
    } else if (!inward.empty()) {
        report.warnings.push_back(subject("face", "faces", inward, "is", "are") +
                                  " wound inward, against the rest of the surface: the demo shows the inside there");
    }
    if (!against.empty()) {
        report.warnings.push_back(subject("face", "faces", against, "is", "are") +
                                  " wound against the rest of the surface: the demo shows the other side there");
    }
    if (surface.one_sided_conflicts > 0) {
        report.warnings.push_back("the surface is one-sided: " + std::to_string(surface.one_sided_conflicts) +
                                  " shared edges cannot be made to agree, so some faces always show their back");
    }
}

}  // namespace

Inspection inspect(const Object& object)
{
    Inspection report;
    std::size_t most_corners = 0;
    for (const Corners& face : object.faces) {
        most_corners = std::max(most_corners, face.size());
    }
    report.facts.push_back("capacity: vertices " + share(object.vertices.size(), mesh::max_vertices) + ", faces " +
                           share(object.faces.size(), mesh::max_faces) + ", corners at most " +
                           share(most_corners, mesh::max_corners) + " per face");

    if (object.vertices.empty()) {
        report.facts.push_back("bounds: none (no vertices)");
        report.facts.push_back("radius: none (no vertices)");
    } else {
        // Starting from a real vertex rather than zero keeps the bounds true for an object off to
        // one side: x from 5 to 9 must not read 0..9.
        Position low = object.vertices[0];
        Position high = object.vertices[0];
        std::int64_t farthest = 0;
        for (const Position& p : object.vertices) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
            farthest = std::max(farthest, squared_radius(p));
        }
        const auto range = [](std::int32_t a, std::int32_t b) { return std::to_string(a) + ".." + std::to_string(b); };
        report.facts.push_back("bounds: x " + range(low.x, high.x) + ", y " + range(low.y, high.y) + ", z " +
                               range(low.z, high.z));
        // The percentage compares squares and is cut, not rounded: an object reaching half the
        // allowed radius reads about 25%.
        report.facts.push_back("radius: " + decimal(std::sqrt(double(farthest)), 1) + " units from the origin at most, of " +
                               decimal(std::sqrt(double(mesh::max_squared_radius)), 1) + " allowed (x*x + y*y + z*z " +
                               std::to_string(farthest) + " of " + std::to_string(mesh::max_squared_radius) + ", " +
                               std::to_string(farthest * 100 / mesh::max_squared_radius) + "%)");
    }

    // Called here so that the surface fact follows the radius, and its warnings come before those
    // about single faces.
    describe_surface(object, report);

    // One face may land in several of these lists. They fill in ascending order, so they need no
    // sorting.
    std::vector<int> short_faces, collinear, bent, concave, thin;
    double most_off_plane = 0;
    // Marks vertices named by a face, even one too short to draw. The unmarked still count toward
    // the capacity, bounds and radius above.
    std::vector<bool> listed(object.vertices.size(), false);
    for (std::size_t f = 0; f < object.faces.size(); ++f) {
        const int index = static_cast<int>(f);
        for (const int v : object.faces[f]) {
            listed[static_cast<std::size_t>(v)] = true;
        }
        const FaceShape shape = examine_face(object, object.faces[f]);
        if (shape.too_few_corners) {
            short_faces.push_back(index);
        }
        if (shape.collinear_start) {
            collinear.push_back(index);
        }
        if (shape.not_flat) {
            bent.push_back(index);
            most_off_plane = std::max(most_off_plane, shape.off_plane);
        }
        if (shape.concave) {
            concave.push_back(index);
        }
        // Faces already listed as short, collinear or concave are not measured, but bent ones are.
        // A face 3 units wide reaching 200 units out gives 3 * 256 / 824, about 0.93, and is thin;
        // reaching 256 units it gives exactly 1 and is not.
        if (!shape.too_few_corners && !shape.collinear_start && !shape.concave && widest_on_screen(object, object.faces[f]) < 1) {
            thin.push_back(index);
        }
    }
    std::vector<int> unlisted;
    for (std::size_t v = 0; v < listed.size(); ++v) {
        if (!listed[v]) {
            unlisted.push_back(static_cast<int>(v));
        }
    }
    if (!short_faces.empty()) {
        report.warnings.push_back(subject("face", "faces", short_faces, "has", "have") +
                                  " fewer than three corners: the demo never draws them");
    }
    if (!collinear.empty()) {
        report.warnings.push_back(subject("face", "faces", collinear, "has", "have") +
                                  " collinear first three corners: their normal is (0, 0, 0), so the demo cannot "
                                  "tell which way they face and they vanish or flicker");
    }
    if (!bent.empty()) {
        report.warnings.push_back(subject("face", "faces", bent, "is", "are") + " not flat (a corner lies up to " +
                                  decimal(most_off_plane, 1) +
                                  " units off the plane): the demo draws a bent fan from corner 0");
    }
    if (!concave.empty()) {
        report.warnings.push_back(subject("face", "faces", concave, "is", "are") +
                                  " not convex: the demo's fan from corner 0 covers the wrong area, or the first three "
                                  "corners cull it the wrong way");
    }
    if (!thin.empty()) {
        const bool one = thin.size() == 1;
        report.screen_warnings.push_back(subject("face", "faces", thin, "is", "are") +
                                  " less than a pixel wide on the screen even facing the viewer: " +
                                  (one ? "it paints a speck or nothing, and takes a face the rest of the object could "
                                         "use (make it wider, join it to its neighbours, or leave it out)"
                                       : "they paint specks or nothing, and take faces the rest of the object could "
                                         "use (make them wider, join them to their neighbours, or leave them out)"));
    }
    if (!unlisted.empty()) {
        report.warnings.push_back(subject("vertex", "vertices", unlisted, "is", "are") + " in no face");
    }
    return report;
}

}  // namespace emberglass::tools
