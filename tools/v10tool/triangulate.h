// Polygons into triangles for `convert`: for faces with more corners than the demo's faces hold,
// for faces that rounding bends, and for the simplifier, which works on triangles only.
#pragma once

#include <vector>

#include "model.h"
#include "object.h"
#include "vector.h"

namespace emberglass::tools {

// Ear clipping in the polygon's mean plane: triangles wound as the polygon is, covering it. A
// triangle comes back as it is; a polygon that encloses no area gives none, and one with no ear
// (it crosses itself) is finished as a fan.
std::vector<Corners> triangulate(const std::vector<Vector>& points, const Corners& polygon);

// The faces the demo would get: every one triangulated when `triangulate_all`, otherwise only
// those with more corners than a face can hold.
std::vector<Corners> demo_faces(const Model& model, bool triangulate_all);

}  // namespace emberglass::tools
