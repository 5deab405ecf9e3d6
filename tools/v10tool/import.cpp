#include "import.h"

#include <sys/stat.h>

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "errors.h"
#include "files.h"

namespace emberglass::tools {
namespace {

// The importer's files (the model and any it names, such as an OBJ's materials) read as v10tool
// reads its own: only regular files, none larger than most_model_file_bytes, each read whole
// into memory, so that a FIFO, a device or a huge file can neither block the importer nor fill
// the memory. The first refusal is kept to say why, should the import then fail.
class BoundedFiles : public Assimp::DefaultIOSystem {
public:
    // The default opens the file to see it is there, which waits on a FIFO.
    bool Exists(const char* file) const override
    {
        struct stat status {};
        return ::stat(file, &status) == 0;
    }

    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        if (std::strpbrk(mode, "wa+") != nullptr) {
            return nullptr;  // the importer only reads
        }
        std::vector<std::uint8_t> bytes;
        try {
            bytes = read_input_file(file, most_model_file_bytes,
                                    std::to_string(most_model_file_bytes / (1024 * 1024)) +
                                        " MiB, the most v10tool reads of a model");
        } catch (const Failure& failure) {
            if (refusal.empty()) {
                refusal = failure.what();
            }
            return nullptr;
        }
        auto owned = std::make_unique<std::uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), owned.get());
        return new Assimp::MemoryIOStream(owned.release(), bytes.size(), true);
    }

    void Close(Assimp::IOStream* stream) override { delete stream; }

    std::string refusal;
};

}  // namespace

Imported import_model(const std::string& path)
{
    Assimp::Importer importer;
    auto* files = new BoundedFiles;
    importer.SetIOHandler(files);  // the importer owns it from here
    // Node transforms are applied, so every mesh lands where the model places it.
    const aiScene* scene = importer.ReadFile(path, aiProcess_PreTransformVertices | aiProcess_ValidateDataStructure);
    if (scene == nullptr) {
        throw Failure(files->refusal.empty() ? "cannot read " + path + ": " + importer.GetErrorString()
                                             : files->refusal);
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
