// Arbitrary bytes as a model, through the same bounded import as `v10tool convert` with a smaller
// ceiling: the first line names the format as a file name's extension ("ply", "obj", "glb" ...),
// the rest is the file. The import gives a model whose faces name its own points, or one line
// that says why not; never a hang, a crash of v10tool or unbounded memory.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "v10tool/errors.h"
#include "v10tool/import.h"

namespace {

using namespace emberglass::tools;

constexpr Bounds fuzz_bounds{std::size_t{256} << 20, 1, std::chrono::milliseconds(3000)};

struct Scratch {
    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "import-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        directory = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(directory); }
    std::filesystem::path directory;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Scratch scratch;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = std::min(input.find('\n'), input.size());
    std::string extension = input.substr(0, std::min<std::size_t>(line_end, 8));
    if (extension.empty() || extension.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos) {
        extension = "bin";
    }
    const std::string path = (scratch.directory / ("model." + extension)).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(input.data() + std::min(line_end + 1, input.size()),
               static_cast<std::streamsize>(input.size() - std::min(line_end + 1, input.size())));
    try {
        const Imported imported = import_model(path, fuzz_bounds);
        for (const Corners& face : imported.model.faces) {
            for (const int corner : face) {
                if (corner < 0 || static_cast<std::size_t>(corner) >= imported.model.points.size()) {
                    std::abort();
                }
            }
        }
    } catch (const Failure& failure) {
        const std::string message = failure.what();
        if (message.empty() || message.find('\n') != std::string::npos) {
            std::abort();  // a refusal is one line that says why
        }
    }
    return 0;
}
