// The faces of an object taken together as a surface: the edges they share, whether the
// surface is closed, and which faces must be reversed so that every face is wound like its
// neighbours and the enclosed volume is positive (the demo's visibility test needs exactly that).
// Knows nothing of files; `info` reports this and `convert` applies it.
#pragma once

#include <cstdint>
#include <vector>

#include "object.h"

namespace emberglass::tools {

struct Part {
    std::vector<int> faces;    // the faces joined to each other through shared edges
    bool closed = false;       // every edge of these faces is shared by exactly two of them
    std::int64_t volume6 = 0;  // six times the enclosed volume, once the flips are applied
};

struct Surface {
    int boundary_edges = 0;       // edges of one face only
    int crowded_edges = 0;        // edges of more than two faces
    int same_direction_edges = 0; // edges two faces run along in the same direction, as given
    int one_sided_conflicts = 0;  // shared edges no choice of flips can make agree
    std::vector<bool> flip;       // per face: reverse it to be wound like its part, outward
    std::vector<Part> parts;

    bool closed() const { return boundary_edges == 0 && crowded_edges == 0; }
};

// Faces with fewer than three corners take no part; corners repeated in a row make no edge.
// A part that is not closed has no inside: it is turned so that it faces away from the origin
// (the centre the demo turns the object about), the best that can be done for it.
Surface analyse_surface(const Object& object);

// Six times the signed volume the faces enclose, in whole units cubed (exact): positive when
// they are wound counter-clockwise seen from outside.
std::int64_t enclosed_volume6(const Object& object, const std::vector<int>& faces, const std::vector<bool>& flip);

// The face with its winding reversed; corner 0 stays first.
Corners reversed(const Corners& corners);

}  // namespace emberglass::tools
