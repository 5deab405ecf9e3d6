// `convert`'s model in its own units, before it is rounded: points in doubles and faces as lists
// of corners; and the passes on it there: repeated corners dropped, coincident vertices merged,
// duplicate and degenerate faces dropped, the model centred and scaled. Knows nothing of the
// importer or of files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "object.h"
#include "vector.h"

namespace emberglass::tools {

struct Model {
    std::vector<Vector> points;
    std::vector<Corners> faces;  // indexes into points
};

// The first point with a coordinate that is not a finite number (not a number, or infinite), as
// "vertex 1 (in the importer's order, from 0) is at (1, nan, 0): its y is not a finite number";
// "" when there is none. No pass can place, merge or round such a point, so it is refused first.
std::string non_finite_problem(const Model& model);

// Corners repeated in a row (also last to first) name one corner; a face left with fewer than
// three is no face. Returns how many faces were dropped.
std::size_t remove_repeats(std::vector<Corners>& faces);

// Vertices at exactly the same place become one, so that faces meet along shared edges (most
// formats repeat a vertex for every face or every normal it has); then remove_repeats. Returns
// how many faces that dropped; throws Failure when none is left.
std::size_t merge_coincident(Model& model);

struct DroppedFaces {
    std::size_t duplicates = 0;  // the same corners as an earlier face, in the same or the opposite order
    std::size_t on_a_line = 0;   // every corner on one line: no area
};

// Drops the faces that add nothing the demo can draw, keeping the others in their order: a face
// whose corners all lie on one line (within a millionth of the face's length), and every face
// after the first that has the same corners in the same cyclic order, from any corner, or in the
// opposite one. Opposite windings count as one face, as they do after rounding: `convert` chooses
// which side of every face is outside itself, so the second copy only doubles the first. Throws
// Failure when no face is left.
DroppedFaces drop_duplicate_and_degenerate(Model& model);

struct Placement {
    Vector centre;        // the model's point moved to the origin
    double factor = 1;    // the scale applied after the move
    double farthest = 0;  // the farthest used vertex's distance from the origin afterwards
};

// Moves the middle of the bounds of the vertices the faces use to the origin (unless
// `keep_origin`) and scales by `scale`, or else so that the farthest of them lies `radius` out.
// Throws Failure when every vertex is at one point or the scale takes the model past any use.
Placement place(Model& model, std::optional<double> scale, double radius, bool keep_origin);

// How many distinct vertices the faces name.
std::size_t used_vertex_count(const std::vector<Corners>& faces);

// describe_counts of the model's points and faces.
std::string describe_counts(const Model& model);

}  // namespace emberglass::tools
