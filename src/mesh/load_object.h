// The loader's dialogue: the listing of .v10 files, the prompt, reading the named file and the
// messages when that fails. What the bytes mean is the pure parser's (mesh/object_format.h).
#pragma once

#include "mesh/mesh.h"

namespace emberglass::mesh {

// Lists the .v10 files, asks for a name and loads that file into `mesh`, or ends the process
// with status 1 and a message.
void load_object(MeshStore& mesh);

}  // namespace emberglass::mesh
