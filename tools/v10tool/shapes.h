// The shapes `v10tool make` builds, in whole units, every face wound counter-clockwise seen from
// outside. The cube and the torus are the shipped assets: their construction, down to the order
// of every floating-point operation, is what makes assets/cube.v10 and assets/torus.v10.
#pragma once

#include <vector>

#include "object.h"
#include "vector.h"

namespace emberglass::tools {

// Corners at (+-half, +-half, +-half).
Object make_cube(double half);

// A ring of `around` x `tube` quadrilaterals about the y axis.
Object make_torus(double ring_radius, double tube_radius, int around, int tube);

// An icosahedron with each edge cut into `frequency` parts, every point pushed out to the
// sphere: 20 * frequency^2 triangles, 10 * frequency^2 + 2 vertices.
Object make_sphere(double radius, int frequency);

// About the y axis, from y = -height / 2 to height / 2: `sides` quadrilaterals and two caps of
// `sides` corners each.
Object make_cylinder(double radius, double height, int sides);

// Base of `sides` corners at y = -height / 2, apex at height / 2.
Object make_cone(double radius, double height, int sides);

struct KnotShape {
    int around = 2;       // times the knot winds around the y axis
    int through = 3;      // times it passes through the ring's hole; coprime with `around`
    double ring = 200;    // radius of the ring the knot winds about
    double wind = 100;    // how far the knot strays from that ring
    double tube = 50;     // radius of the tube
    int segments = 50;    // along the knot
    int sides = 6;        // around the tube
};

// The knot's centre line at `samples` points evenly spaced along its parameter: around the y
// axis `around` times while circling the ring `through` times.
std::vector<Vector> knot_centre_line(const KnotShape& knot, int samples);

// Whether a tube of the knot's radius stays clear of itself: points of the centre line more than
// two tube widths apart along it are more than 1.1 tube widths apart in space. (Whether
// `around` and `through` are coprime is the caller's to check.)
bool knot_tube_clears_itself(const KnotShape& knot);

// A tube of `segments` x `sides` quadrilaterals along a torus knot.
Object make_torus_knot(const KnotShape& knot);

}  // namespace emberglass::tools
