// Arbitrary bytes as an object file: the parser accepts them or names a problem, and what it
// accepts keeps every count and corner index inside the store.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "mesh/object_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace emberglass::mesh;
    static MeshStore store;
    store = {};
    const ParseResult result = parse_object(std::span(data, size), store);
    if (result.ok) {
        if (store.vertex_count > max_vertices || store.face_count > max_faces) {
            std::abort();
        }
        for (int f = 0; f < used(store.face_count); ++f) {
            const Face& face = store.faces[static_cast<std::size_t>(f)];
            if (face.corner_count > max_corners) {
                std::abort();
            }
            for (int k = 0; k < corners_used(face); ++k) {
                const std::int32_t corner = face.corners[static_cast<std::size_t>(k)];
                if (corner < 0 || corner >= store.vertex_count) {
                    std::abort();
                }
            }
        }
    } else if (result.problem.empty() || result.problem.find('\n') != std::string::npos) {
        std::abort();  // a refusal is one line that says why
    }
    return 0;
}
