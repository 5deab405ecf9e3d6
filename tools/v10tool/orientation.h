// `convert`'s last step on the faces: every face wound like its neighbours and each part of the
// surface outward, as analyse_surface finds them; reversed faces start at their best corner again.
#pragma once

#include <cstddef>

#include "object.h"
#include "surface.h"

namespace emberglass::tools {

struct Orientation {
    std::size_t reversed = 0;  // faces whose winding was reversed
    Surface surface;           // the analysis the flips came from, of the faces as they were given
};

Orientation orient_outward(Object& object);

}  // namespace emberglass::tools
