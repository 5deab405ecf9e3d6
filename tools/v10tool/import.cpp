#include "import.h"

#include <sys/stat.h>

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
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

// What the child sends back: a tag, then the model or the failure's words.
constexpr std::uint8_t model_tag = 'M';
constexpr std::uint8_t failure_tag = 'F';

class Writer {
public:
    void put(std::uint64_t value) { append(&value, sizeof value); }
    void put(double value) { append(&value, sizeof value); }
    void append(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    }
    std::vector<std::uint8_t> out;
};

class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    template <typename T>
    T take()
    {
        T value{};
        if (bytes_.size() - at_ < sizeof value) {
            throw Failure("the import's result is cut off");
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::size_t left() const { return bytes_.size() - at_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 1;  // after the tag
};

std::vector<std::uint8_t> failure_message(const std::string& text)
{
    Writer writer;
    writer.out.push_back(failure_tag);
    writer.append(text.data(), text.size());
    return writer.out;
}

// In the child: the importer reads the model, and its points and polygons are sent back.
std::vector<std::uint8_t> import_in_child(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    Assimp::Importer importer;
    auto* files = new BoundedFiles(path, bytes);
    importer.SetIOHandler(files);  // the importer owns it from here
    // Node transforms are applied, so every mesh lands where the model places it.
    const aiScene* scene = importer.ReadFile(path, aiProcess_PreTransformVertices | aiProcess_ValidateDataStructure);
    if (scene == nullptr) {
        if (!files->refusal.empty()) {
            return failure_message("cannot import " + path + ": " + files->refusal);
        }
        return failure_message("cannot import " + path + ": it is not a model v10tool can read (the importer says: " +
                               one_line(importer.GetErrorString()) + ")");
    }
    Writer writer;
    writer.out.push_back(model_tag);
    std::uint64_t points = 0, faces = 0, skipped = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        points += scene->mMeshes[m]->mNumVertices;
    }
    writer.put(points);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* part = scene->mMeshes[m];
        for (unsigned v = 0; v < part->mNumVertices; ++v) {
            const aiVector3D& p = part->mVertices[v];
            writer.put(double(p.x));
            writer.put(double(p.y));
            writer.put(double(p.z));
        }
    }
    // Faces as their corner count and corners, numbered across all meshes.
    Writer corners;
    std::uint64_t first = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* part = scene->mMeshes[m];
        for (unsigned f = 0; f < part->mNumFaces; ++f) {
            const aiFace& face = part->mFaces[f];
            if (face.mNumIndices < 3) {
                ++skipped;
                continue;
            }
            ++faces;
            corners.put(std::uint64_t{face.mNumIndices});
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                corners.put(first + face.mIndices[k]);
            }
        }
        first += part->mNumVertices;
    }
    writer.put(skipped);
    writer.put(faces);
    writer.append(corners.out.data(), corners.out.size());
    return writer.out;
}

Imported imported_from(const std::string& path, const std::vector<std::uint8_t>& result)
{
    if (result.empty()) {
        throw Failure("cannot import " + path + ": the importer ended without a result");
    }
    if (result[0] == failure_tag) {
        throw Failure(std::string(result.begin() + 1, result.end()));
    }
    Reader reader(result);
    Imported imported;
    Model& model = imported.model;
    const auto points = reader.take<std::uint64_t>();
    if (points > reader.left() / (3 * sizeof(double)) || points > std::uint64_t{INT32_MAX}) {
        throw Failure("cannot import " + path + ": the import's result is cut off");
    }
    model.points.reserve(points);
    for (std::uint64_t p = 0; p < points; ++p) {
        const auto x = reader.take<double>();
        const auto y = reader.take<double>();
        const auto z = reader.take<double>();
        model.points.push_back({x, y, z});
    }
    imported.skipped = reader.take<std::uint64_t>();
    const auto faces = reader.take<std::uint64_t>();
    for (std::uint64_t f = 0; f < faces; ++f) {
        const auto count = reader.take<std::uint64_t>();
        if (count > reader.left() / sizeof(std::uint64_t)) {
            throw Failure("cannot import " + path + ": the import's result is cut off");
        }
        Corners face;
        for (std::uint64_t k = 0; k < count; ++k) {
            const auto corner = reader.take<std::uint64_t>();
            if (corner >= points) {
                throw Failure("cannot import " + path + ": the importer gave a face a corner that is no vertex");
            }
            face.push_back(static_cast<int>(corner));
        }
        model.faces.push_back(std::move(face));
    }
    return imported;
}

}  // namespace

Imported import_model(const std::string& path, const Bounds& bounds)
{
    const std::vector<std::uint8_t> bytes = read_model_file(path);
    if (const std::string problem = model_header_problem(bytes); !problem.empty()) {
        throw Failure("cannot import " + path + ": " + problem);
    }
    const BoundedResult run = run_bounded(bounds, [&] { return import_in_child(path, bytes); });
    switch (run.ending) {
    case BoundedResult::Ending::finished:
        break;
    case BoundedResult::Ending::out_of_memory:
        throw Failure("cannot import " + path + ": the model is too large to import (it needs more than " +
                      memory_words(bounds.memory_bytes) + " of memory)");
    case BoundedResult::Ending::out_of_processor_time:
        throw Failure("cannot import " + path + ": the model took longer than " +
                      std::to_string(bounds.processor_seconds) + " s of processor time to import");
    case BoundedResult::Ending::out_of_wall_time:
        throw Failure("cannot import " + path + ": the model took longer than " +
                      short_decimal(double(bounds.wall.count()) / 1000) + " s to import");
    case BoundedResult::Ending::crashed:
        throw Failure("cannot import " + path + ": the importer crashed on it (" + run.crash + ")");
    }
    Imported imported = imported_from(path, run.bytes);
    if (imported.model.faces.empty()) {
        throw Failure(path + " has no faces of three or more corners, so there is nothing the demo can draw");
    }
    return imported;
}

}  // namespace emberglass::tools
