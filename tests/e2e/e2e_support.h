// Helpers of the end-to-end tests: the real emberglass binary run with pipes in a directory of
// our choosing, temporary directories, files as bytes, and the 8-bit indexed PNGs it dumps.
// Knows nothing of the program's insides: only its command line, its streams and its files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"

namespace emberglass::e2e {

// Set by tests/CMakeLists.txt for the support library and every test binary that links it.
inline const std::filesystem::path program_path{EMBERGLASS_BINARY};
inline const std::filesystem::path assets_directory{EMBERGLASS_ASSETS};
inline const std::filesystem::path e2e_source_directory{EMBERGLASS_E2E_SOURCE};

inline constexpr std::string_view prompt = "\nEnter the filename (filename.v10): ";
// The prompt answered from a pipe: the name read is echoed with its line's end, as a terminal
// shows a name typed there.
inline std::string piped_prompt(std::string_view name)
{
    return std::string(prompt) + std::string(name) + "\n";
}
inline constexpr std::string_view banner = "Emberglass\ncoded by Quorvane / Velmarch\n";

// How a run ended and what it wrote; describe() puts it in a failure message.
using RunResult = test_process::Result;
using test_process::describe;

// The program's environment is the tests' own without DISPLAY, WAYLAND_DISPLAY and
// SDL_VIDEODRIVER, so that a run on a developer's desktop stays headless like one in CI. `extra_environment` holds "NAME=value"
// entries added to it, each replacing any entry of the same name (a test's own X display).
using EnvironmentEntries = std::vector<std::string>;

// Runs the program with `arguments` in `directory`, feeds it `input` and then closes its
// standard input, and collects both output streams until it ends. A run that has not ended
// after a generous limit is killed and reported as timed_out: a hang fails, it never blocks.
RunResult run_program(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                      std::string_view input, const EnvironmentEntries& extra_environment = {});

// The same run with standard output and standard error sent to one place, so that the order of
// their lines shows: one pipe, or, given `file`, that file (appended to). `out` holds what that
// place got in the end; `err` stays empty.
RunResult run_program_interleaved(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                                  std::string_view input, const std::filesystem::path& file = {});

// The same for another of the project's programs (the object tool).
RunResult run_executable(const std::filesystem::path& program, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments, std::string_view input = {});

// The program started as run_program starts it, then left running while a test acts on it from
// outside (a window's keys): pumped, watched and waited for as any test_process::Process.
class RunningProgram : public test_process::Process {
public:
    RunningProgram(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                   std::string_view input, const EnvironmentEntries& extra_environment = {},
                   const std::filesystem::path& program = program_path);
};

// A fresh directory under the system's temporary directory, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// File helpers; they throw std::runtime_error on failure, which fails the test that called them.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void copy_asset(std::string_view name, const std::filesystem::path& directory);

// The names of the entries of `directory`, sorted by bytes; none if it does not exist.
std::vector<std::string> entry_names(const std::filesystem::path& directory);

// How many bytes the process `program` has written into a file of `directory` that has no name
// there yet (a clip being made: an unnamed file, or one under a hidden ".NAME.part-" name); none
// while it holds no such file open.
std::optional<std::uintmax_t> unfinished_file_bytes(pid_t program, const std::filesystem::path& directory);

// "frame-00042.png": the name --dump-frames gives frame 42.
std::string frame_file_name(int frame);

struct Png {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int colour_type = 0;               // 3: indexed
    std::vector<std::uint8_t> palette; // PLTE: red, green, blue per entry
    std::vector<std::uint8_t> pixels;  // one byte per pixel, row after row; only for indexed, depth 8
};

// Reads a PNG as stored, with no libpng transformation; throws std::runtime_error if it cannot.
Png read_png(const std::filesystem::path& path);

// Dumped frame `png` with the monitor look at `width` x `height`, as the processor's model
// (platform/look/crt_look.h) paints it: 8-bit R, G, B.
std::vector<std::uint8_t> look_picture(const Png& png, int width, int height);

// An RGB or RGBA PNG (a picture with the look) as 8-bit R, G, B; empty if it cannot be read.
struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};
RgbPicture read_rgb_png(const std::filesystem::path& path);

// FNV-1a, 64 bits.
std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes);

}  // namespace emberglass::e2e
