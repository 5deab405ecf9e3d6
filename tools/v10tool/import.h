// `convert`'s reading of a model through the importer (Assimp): every polygon of every mesh, with
// the node transforms applied. The only file that knows the importer. The model's header is
// checked against its size first (model_headers.h); the importer reads only the model and files
// beside it or below it, and is run only within the conversion's ceiling of memory and time
// (conversion.h), never in v10tool's own process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model.h"

namespace emberglass::tools {

struct Imported {
    Model model;
    std::size_t skipped = 0;  // points and lines: nothing the demo can draw
};

// The model file's bytes, at most most_model_file_bytes of them. Throws Failure, one line naming
// `path`, when the file cannot be read or its header cannot be true of its size.
std::vector<std::uint8_t> read_model(const std::string& path);

// The importer's reading of `bytes`, the file at `path`. Throws Failure, one line naming `path`,
// when the importer refuses the model, it names a file it may not read, or it has no face of
// three corners. The importer may take any memory and time, or crash: run it in a bounded child.
Imported import_model(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace emberglass::tools
