// `convert`'s reading of a model through the importer (Assimp): every polygon of every mesh, with
// the node transforms applied. The only file that knows the importer. The model's header is
// checked against its size first (model_headers.h); the importer then runs in a child process
// within a ceiling of memory and time (bounded.h), and reads only the model and files beside it or
// below it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "bounded.h"
#include "model.h"

namespace emberglass::tools {

struct Imported {
    Model model;
    std::size_t skipped = 0;  // points and lines: nothing the demo can draw
};

// Far more than the models worth making into an object of 300 faces need (a few hundred thousand
// triangles), far less than a machine has.
inline constexpr Bounds import_bounds{std::size_t{512} << 20, 5, std::chrono::milliseconds(15000)};

// Throws Failure, one line naming `path`, when the model cannot be read, its header lies, the
// importer refuses it, runs out of memory or time or crashes, or it has no face of three corners.
Imported import_model(const std::string& path, const Bounds& bounds = import_bounds);

}  // namespace emberglass::tools
