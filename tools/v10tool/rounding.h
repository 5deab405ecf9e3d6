// `convert`'s step from the model's own units to the demo's whole units, and the clean-up that
// rounding needs: vertices that land on one point merge, faces that collapse or repeat another are
// dropped, and faces that rounding bends or makes concave are split into triangles.
#pragma once

#include <cstddef>
#include <vector>

#include "model.h"
#include "object.h"
#include "vector.h"

namespace emberglass::tools {

struct Rounded {
    Object object;
    std::size_t collapsed = 0;   // faces with fewer than three distinct corners after rounding
    std::size_t flattened = 0;   // faces whose corners became collinear, or repeats of another face
    std::size_t split = 0;       // faces rounding bent or made concave, split into triangles
    std::size_t pulled_in = 0;   // vertices rounded toward the origin to stay within the limit
};

// The nearest whole-unit position (halves away from zero); where that lies past the demo's
// distance limit, the position rounded toward zero instead, counted in `pulled_in`.
Position whole_units(const Vector& p, std::size_t& pulled_in);

// The faces, as corner lists into model.points, rounded: every face of the result starts at its
// best corner (best_start), and the result's vertices are the distinct rounded positions in the
// order the faces first use them.
Rounded round_to_whole_units(const Model& model, const std::vector<Corners>& faces);

}  // namespace emberglass::tools
