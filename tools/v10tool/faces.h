// One face as the demo shows it: normal and visibility from its first three corners, drawn as a
// fan from corner 0. Says what about a face makes it show badly; the tolerances allow for the
// rounding of every corner to whole units, which moves it by up to 0.87 units.
#pragma once

#include "object.h"
#include "vector.h"

namespace emberglass::tools {

// A face is not flat when a corner lies farther than this from its mean plane: 1 unit, or the
// bend of 2 degrees across the face (tan 2° of its diameter), whichever is more.
inline constexpr double flat_tolerance_units = 1.0;
inline constexpr double flat_tolerance_slope = 0.035;
// A corner that lies more than this inside the line through its two neighbours makes the face
// concave; less is rounding of a straight side.
inline constexpr double convex_tolerance_units = 1.0;

struct FaceShape {
    bool too_few_corners = false;  // fewer than 3: never drawn
    bool collinear_start = false;  // the first three corners give the normal (0, 0, 0): culled at random
    bool not_flat = false;
    bool concave = false;          // or its first three corners turn against the rest of it
    double off_plane = 0;          // the farthest corner's distance from the mean plane, units
};

FaceShape examine_face(const Object& object, const Corners& corners);

// The demo's face normal, (P1 - P0) x (P2 - P0), exact.
Vector demo_normal(const Object& object, const Corners& corners);

// Sum over the edges of a polygon (Newell's method): twice its area along its mean normal.
Vector polygon_normal(const Object& object, const Corners& corners);

// The face turned to start at the corner that decides the demo's normal best: the one whose turn
// is strongest along the face's own normal, so that its first three corners are never (nearly)
// collinear. Corners keep their cyclic order; a triangle comes back as it is.
Corners best_start(const Object& object, const Corners& face);

}  // namespace emberglass::tools
