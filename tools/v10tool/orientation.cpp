/*
 * Reverses in place the faces that one analysis of the whole surface marks; the number of faces
 * stays, so its flip list keeps matching.
 */
#include "orientation.h"

#include "faces.h"

namespace emberglass::tools {

Orientation orient_outward(Object& object)
{
    Orientation orientation;
    orientation.surface = analyse_surface(object);
    for (std::size_t f = 0; f < object.faces.size(); ++f) {
        if (orientation.surface.flip[f]) {
            object.faces[f] = best_start(object, reversed(object.faces[f]));
            ++orientation.reversed;
        }
    }
    return orientation;
}

}  // namespace emberglass::tools
