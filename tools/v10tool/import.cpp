#include "import.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "errors.h"

namespace emberglass::tools {

Imported import_model(const std::string& path)
{
    Assimp::Importer importer;
    // Node transforms are applied, so every mesh lands where the model places it.
    const aiScene* scene = importer.ReadFile(path, aiProcess_PreTransformVertices | aiProcess_ValidateDataStructure);
    if (scene == nullptr) {
        throw Failure("cannot read " + path + ": " + importer.GetErrorString());
    }
    Imported imported;
    Model& model = imported.model;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* part = scene->mMeshes[m];
        const auto first = static_cast<int>(model.points.size());
        for (unsigned v = 0; v < part->mNumVertices; ++v) {
            const aiVector3D& p = part->mVertices[v];
            model.points.push_back({double(p.x), double(p.y), double(p.z)});
        }
        for (unsigned f = 0; f < part->mNumFaces; ++f) {
            const aiFace& face = part->mFaces[f];
            if (face.mNumIndices < 3) {
                ++imported.skipped;
                continue;
            }
            Corners corners;
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                corners.push_back(first + static_cast<int>(face.mIndices[k]));
            }
            model.faces.push_back(std::move(corners));
        }
    }
    if (model.faces.empty()) {
        throw Failure(path + " has no faces of three or more corners, so there is nothing the demo can draw");
    }
    return imported;
}

}  // namespace emberglass::tools
