// Face and vertex normals of the loaded object, computed once in double precision and stored
// as 16.16 unit vectors. A vertex normal is the mean of the normals of the faces that list it.
// Knows nothing of the turn, the screen or files.
#pragma once

#include "mesh/mesh.h"

namespace emberglass::mesh {

void compute_normals(MeshStore& mesh);

}  // namespace emberglass::mesh
