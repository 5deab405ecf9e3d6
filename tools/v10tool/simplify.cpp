/*
 * The faces are cut into triangles, laid out as the flat index and float arrays meshoptimizer
 * reads, and simplified with a falling triangle target until a result meets both budgets. Edge
 * collapse goes through its whole range of targets before clustering is tried. The simplifier only
 * picks among existing vertices, so the triangles returned still index model.points.
 */
#include "simplify.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "triangulate.h"
#include "wording.h"

namespace emberglass::tools {

Simplified simplify(const Model& model, const std::vector<Corners>& faces, int face_budget, int vertex_budget)
{
    std::vector<unsigned> indices;
    for (const Corners& face : faces) {
        for (Corners& triangle : triangulate(model.points, face)) {
            for (const int c : triangle) {
                indices.push_back(static_cast<unsigned>(c));
            }
        }
    }
    std::vector<float> positions;
    for (const Vector& p : model.points) {
        positions.push_back(static_cast<float>(p.x));
        positions.push_back(static_cast<float>(p.y));
        positions.push_back(static_cast<float>(p.z));
    }
    // The simplifier is given a triangle target only, so the vertex budget has to be checked on
    // what comes back; a lower target is the way to use fewer vertices.
    const auto fits = [&](const std::vector<unsigned>& result) {
        std::vector<Corners> triangles;
        for (std::size_t i = 0; i + 2 < result.size(); i += 3) {
            triangles.push_back({int(result[i]), int(result[i + 1]), int(result[i + 2])});
        }
        return std::pair{triangles, int(triangles.size()) <= face_budget &&
                                        used_vertex_count(triangles) <= static_cast<std::size_t>(vertex_budget)};
    };
    // As long as the input, since the simplifier may write that many indices whatever the target.
    std::vector<unsigned> result(indices.size());
    const std::size_t stride = 3 * sizeof(float);
    // A budget of 400 tries 400, 380 and so on down to 100. Below 20 the division gives 0, and the
    // minimum step of 1 keeps the loop moving.
    for (int target = face_budget; target >= face_budget / 4; target -= std::max(1, face_budget / 20)) {
        float error = 0;
        const std::size_t count =
            meshopt_simplify(result.data(), indices.data(), indices.size(), positions.data(), model.points.size(),
                             stride, std::size_t(target) * 3, 1.0f, 0, &error);
        auto [triangles, ok] = fits({result.begin(), result.begin() + static_cast<std::ptrdiff_t>(count)});
        if (ok && !triangles.empty()) {
            return {triangles, "edge collapses that keep the shape; deviation " + decimal(100.0 * error, 1) +
                                   "% of the size"};
        }
    }
    // Clustering ignores how the triangles connect, so it starts again from the full budget. With
    // a budget under 4 it is not tried.
    for (int target = face_budget; target >= 4; target -= std::max(1, face_budget / 20)) {
        float error = 0;
        const std::size_t count = meshopt_simplifySloppy(result.data(), indices.data(), indices.size(),
                                                         positions.data(), model.points.size(), stride,
                                                         std::size_t(target) * 3, 1.0f, &error);
        auto [triangles, ok] = fits({result.begin(), result.begin() + static_cast<std::ptrdiff_t>(count)});
        if (ok && !triangles.empty()) {
            return {triangles, "clustering, as edge collapses could not get there; the shape is kept roughly, "
                               "deviation " +
                                   decimal(100.0 * error, 1) + "% of the size"};
        }
    }
    // Input without triangles ends here too, as an empty result is refused although it fits.
    return {};
}

}  // namespace emberglass::tools
