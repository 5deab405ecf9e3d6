#include "import.h"

#include <sys/stat.h>

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "errors.h"
#include "files.h"
#include "model_headers.h"
#include "wording.h"

namespace emberglass::tools {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_model_file(const std::string& path)
{
    return read_input_file(path, most_model_file_bytes,
                           std::to_string(most_model_file_bytes / (1024 * 1024)) +
                               " MiB, the most v10tool reads of a model");
}

// The importer's files. The model is the bytes already read and checked. Any other file it names
// (an OBJ's materials, a glTF's buffers) must lie in the model's directory or below it, as the
// model's own parts do: a model from elsewhere cannot make v10tool read /etc/passwd or ../../x.
// Those are read as v10tool reads its own: only regular files, none larger than
// most_model_file_bytes, each read whole into memory, so that a FIFO, a device or a huge file
// can neither block the importer nor fill the memory. The first refusal is kept to say why,
// should the import then fail.
class BoundedFiles : public Assimp::DefaultIOSystem {
public:
    BoundedFiles(const std::string& model_path, const std::vector<std::uint8_t>& model)
        : model_path_(model_path), model_(model)
    {
        std::error_code error;
        directory_ = fs::weakly_canonical(fs::absolute(model_path, error).parent_path(), error);
    }

    // The default opens the file to see it is there, which waits on a FIFO.
    bool Exists(const char* file) const override
    {
        struct stat status {};
        return file == model_path_ || ::stat(file, &status) == 0;
    }

    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        if (std::strpbrk(mode, "wa+") != nullptr) {
            return nullptr;  // the importer only reads
        }
        if (file == model_path_) {
            return new Assimp::MemoryIOStream(model_.data(), model_.size(), false);
        }
        if (!inside_directory(file)) {
            refuse("it names " + std::string(file) +
                   ", which is outside the model's directory (v10tool reads only files beside the model or below it)");
            return nullptr;
        }
        std::vector<std::uint8_t> bytes;
        try {
            bytes = read_model_file(file);
        } catch (const Failure& failure) {
            refuse(failure.what());
            return nullptr;
        }
        auto owned = std::make_unique<std::uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), owned.get());
        return new Assimp::MemoryIOStream(owned.release(), bytes.size(), true);
    }

    void Close(Assimp::IOStream* stream) override { delete stream; }

    std::string refusal;

private:
    // Through every link: a link beside the model that leads elsewhere is elsewhere.
    bool inside_directory(const char* file) const
    {
        std::error_code error;
        const fs::path resolved = fs::weakly_canonical(fs::absolute(file, error), error);
        if (error || directory_.empty()) {
            return false;
        }
        return std::mismatch(directory_.begin(), directory_.end(), resolved.begin(), resolved.end()).first ==
               directory_.end();
    }

    void refuse(const std::string& why)
    {
        if (refusal.empty()) {
            refusal = why;
        }
    }

    std::string model_path_;
    const std::vector<std::uint8_t>& model_;
    fs::path directory_;
};

// The importer's own message on one line, and not without end.
std::string one_line(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        const bool space = c == '\n' || c == '\r' || c == '\t';
        if (!(space && (line.empty() || line.back() == ' '))) {
            line += space ? ' ' : c;
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    constexpr std::size_t longest = 300;
    return line.size() > longest ? line.substr(0, longest) + "..." : line;
}

// The importer's words say what it found wrong in its own terms; what that means for the model,
// and so what to do about it, comes first. Its messages are matched by the words that stay the
// same across its versions; any other is the file's fault too, since it reads only this file.
std::string importer_refusal(const std::string& words)
{
    struct Meaning {
        const char* words;
        const char* meaning;
    };
    static constexpr Meaning meanings[]{
        {"No suitable reader", "the importer knows no format that fits it: it is not a model, it is damaged, or its "
                               "name does not end as its format's names do (.obj, .stl, .ply, .gltf, ...)"},
        {"too small", "the file is too short to be a model: it is empty or cut off"},
        {"no faces", "the file has no faces"},
        {"no vertices", "the file has no vertices"},
        {"out of range", "a face names a vertex the file does not have: the file is damaged or cut off"},
        {"No scene", "the file has no scene to show"},
    };
    std::string meaning = "the file is damaged, or it is not in the format its name says";
    for (const Meaning& known : meanings) {
        if (words.find(known.words) != std::string::npos) {
            meaning = known.meaning;
            break;
        }
    }
    return meaning + " (the importer says: " + one_line(words) + ")";
}

}  // namespace

std::vector<std::uint8_t> read_model(const std::string& path)
{
    std::vector<std::uint8_t> bytes = read_model_file(path);
    if (const std::string problem = model_header_problem(bytes); !problem.empty()) {
        throw Failure("cannot import " + path + ": " + problem);
    }
    return bytes;
}

Imported import_model(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    Imported imported;
    Model& model = imported.model;
    {
        Assimp::Importer importer;
        auto* files = new BoundedFiles(path, bytes);
        importer.SetIOHandler(files);  // the importer owns it from here
        // Node transforms are applied, so every mesh lands where the model places it.
        const aiScene* scene =
            importer.ReadFile(path, aiProcess_PreTransformVertices | aiProcess_ValidateDataStructure);
        if (scene == nullptr) {
            if (!files->refusal.empty()) {
                throw Failure("cannot import " + path + ": " + files->refusal);
            }
            throw Failure("cannot import " + path + ": " + importer_refusal(importer.GetErrorString()));
        }
        std::size_t points = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            points += scene->mMeshes[m]->mNumVertices;
        }
        if (points > std::size_t{INT32_MAX}) {
            throw Failure("cannot import " + path + ": it has more vertices than v10tool can number");
        }
        model.points.reserve(points);
        // Faces as their corners, numbered across all meshes.
        std::size_t first = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            const aiMesh* part = scene->mMeshes[m];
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
                    if (face.mIndices[k] >= part->mNumVertices) {
                        throw Failure("cannot import " + path +
                                      ": the importer gave a face a corner that is no vertex");
                    }
                    corners.push_back(static_cast<int>(first + face.mIndices[k]));
                }
                model.faces.push_back(std::move(corners));
            }
            first += part->mNumVertices;
        }
    }
    if (model.faces.empty()) {
        throw Failure(path + " has no faces of three or more corners, so there is nothing the demo can draw");
    }
    return imported;
}

}  // namespace emberglass::tools
