// `convert`'s merging of faces that lie in one plane: neighbours joined into one convex face of
// up to the format's 20 corners, so that a flat part of a model costs one face of the demo's 300
// and its curved parts keep the rest. Works in the model's units after placing (the demo's units,
// before rounding). Knows nothing of the importer, the simplifier or files.
#pragma once

#include <vector>

#include "object.h"
#include "vector.h"

namespace emberglass::tools {

// Two faces are in one plane when their normals lie within this angle of each other and every
// corner of the face they would make lies within this distance of that face's mean plane: a
// quarter of a pixel where the object's middle is shown, and as flat as `info` asks a face to be.
// Wider angles join the strips of rounded edges into faces that the demo culls at once, by one
// normal, while half of them still faces the viewer (a box's outline then loses its edges).
inline constexpr double coplanar_angle_degrees = 5.0;
inline constexpr double coplanar_distance_units = 1.0;
// A corner no farther than this outside the line through its neighbours is on a straight side:
// it keeps the face convex, and where every face around it has it on a straight side, it is
// dropped from them all.
inline constexpr double straight_corner_units = 0.01;

// `faces` (corner lists into `points`) with every group of neighbours in one plane joined, each
// group grown from its largest face: neighbours share an edge and are wound alike (they run
// along it in opposite directions), and the face they make keeps their winding, encloses no
// hole, is convex and has at most mesh::max_corners corners. Faces that join nothing come back
// as they were, in their order; joined faces take the place of their first member. Then corners
// on straight sides that no face needs are dropped.
std::vector<Corners> merge_coplanar(const std::vector<Vector>& points, const std::vector<Corners>& faces);

}  // namespace emberglass::tools
