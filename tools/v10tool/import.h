// `convert`'s reading of a model through the importer (Assimp): every polygon of every mesh, with
// the node transforms applied. The only file that knows the importer.
#pragma once

#include <cstddef>
#include <string>

#include "model.h"

namespace emberglass::tools {

struct Imported {
    Model model;
    std::size_t skipped = 0;  // points and lines: nothing the demo can draw
};

// Throws Failure when the importer cannot read the file or it has no face of three corners.
Imported import_model(const std::string& path);

}  // namespace emberglass::tools
