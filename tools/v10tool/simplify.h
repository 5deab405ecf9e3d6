// `convert`'s simplification through meshoptimizer, for models with more faces or vertices than
// the demo holds. The only file that knows the simplifier.
#pragma once

#include <string>
#include <vector>

#include "model.h"
#include "object.h"

namespace emberglass::tools {

struct Simplified {
    std::vector<Corners> faces;  // triangles into model.points; none when nothing fits
    std::string how;             // the method and its deviation, for the report
};

// `faces` (corner lists into model.points) down to at most `face_budget` triangles naming at most
// `vertex_budget` vertices: edge collapses that keep the shape first; where the mesh's topology
// stops them short, clustering that keeps it only roughly.
Simplified simplify(const Model& model, const std::vector<Corners>& faces, int face_budget, int vertex_budget);

}  // namespace emberglass::tools
