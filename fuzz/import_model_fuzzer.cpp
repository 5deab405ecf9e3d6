// Arbitrary bytes as a model, through the same bounded conversion as `v10tool convert` with a
// smaller ceiling: the first line names the format as a file name's extension ("ply", "obj",
// "glb" ...), the rest is the file. The conversion gives an object the demo loads, within its
// capacities, or one line that says why not; never a hang, a crash of v10tool or unbounded memory.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "v10tool/errors.h"
#include "v10tool/conversion.h"
#include "v10tool/object.h"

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
        const Conversion conversion = convert_model(path, {}, fuzz_bounds);
        const Decoded loaded = decode(conversion.bytes);
        if (!loaded.ok || loaded.object.faces.empty() || loaded.object.faces.size() > 300 ||
            loaded.object.vertices.size() > 600) {
            std::abort();
        }
    } catch (const Failure& failure) {
        const std::string message = failure.what();
        if (message.empty() || message.find('\n') != std::string::npos) {
            std::abort();  // a refusal is one line that says why
        }
    }
    return 0;
}
