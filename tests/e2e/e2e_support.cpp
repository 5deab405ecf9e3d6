/*
 * Helpers for end-to-end tests: they run programs in a chosen directory, handle the files those
 * programs use and leave, and decode PNG pictures for comparison. Every launch is built by
 * program_launch, so all runs share the same environment without a display; the run functions add
 * a time limit. Most file helpers throw when they fail, while read_rgb_png returns an empty
 * picture and entry_names an empty list for a missing directory. Frames dumped as palette PNGs go
 * through read_png, and look_picture turns the result into the RGB picture the CRT look would
 * show.
 */
#include "e2e_support.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/look/crt_look.h"

namespace emberglass::e2e {
namespace {

// Far beyond any run of these tests (the longest takes well under a second): only a program
// that hangs reaches it.
constexpr auto run_time_limit = std::chrono::seconds(30);

// Turns the errno of the call that just failed into an exception carrying the system's text, with
// what in front of it.
[[noreturn]] void fail_with_errno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// The PNG reader's part that libpng may leave by longjmp: no object with a destructor is created
// between setjmp and the end, and nothing local is changed after setjmp. Returns an empty string
// on success, otherwise why the file could not be read.
std::string read_png_stream(std::FILE* file, Png& image)
{
    // Without error handlers of its own, libpng reports an error by jumping back to the setjmp
    // below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        // Reached when either structure could not be made; libpng accepts a null png here, so one
        // test covers both cases.
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "out of memory";
    }
    // setjmp returns 0 when first called and non-zero when libpng jumps back after an error, so
    // this branch is the failure path for all the reading below.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return "libpng cannot decode it";
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bit_depth = png_get_bit_depth(png, info);
    image.colour_type = png_get_color_type(png, info);
    png_colorp entries = nullptr;
    int entry_count = 0;
    // A picture without a PLTE chunk leaves the palette empty. Otherwise it is stored flat, three
    // bytes per entry: entry i starts at 3 * i.
    if (png_get_PLTE(png, info, &entries, &entry_count) != 0) {
        for (int i = 0; i < entry_count; ++i) {
            image.palette.push_back(entries[i].red);
            image.palette.push_back(entries[i].green);
            image.palette.push_back(entries[i].blue);
        }
    }
    // Pixels are read only from 8-bit palette pictures without interlacing, where a row takes
    // exactly width bytes. Other kinds still count as success, with the header fields set and
    // pixels empty, so a caller can check the format itself.
    if (image.colour_type == PNG_COLOR_TYPE_PALETTE && image.bit_depth == 8 &&
        png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        image.pixels.resize(std::size_t{image.width} * image.height);
        for (std::uint32_t y = 0; y < image.height; ++y) {
            png_read_row(png, image.pixels.data() + std::size_t{y} * image.width, nullptr);
        }
        // Reads on to the end of the file, so damage after the last row is also reported as a
        // failure.
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
}

// The tests' environment without its graphical display (SDL_VIDEODRIVER would name one too),
// then the extra entries, each in place of any entry of the same name.
test_process::Launch program_launch(const std::filesystem::path& program, const std::filesystem::path& directory,
                                    const std::vector<std::string>& arguments, std::string_view input,
                                    const EnvironmentEntries& extra_environment)
{
    test_process::Launch launch;
    launch.program = program;
    launch.arguments = arguments;
    launch.directory = directory;
    launch.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    launch.environment = extra_environment;
    launch.input = std::string(input);
    return launch;
}

}  // namespace

// Starts the program with the same launch settings as run_program, but hands over no time limit
// and lets the caller choose the executable.
RunningProgram::RunningProgram(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                               std::string_view input, const EnvironmentEntries& extra_environment,
                               const std::filesystem::path& program)
    : Process(program_launch(program, directory, arguments, input, extra_environment))
{
}

RunResult run_program(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                      std::string_view input, const EnvironmentEntries& extra_environment)
{
    return test_process::run(program_launch(program_path, directory, arguments, input, extra_environment),
                             run_time_limit);
}

RunResult run_program_interleaved(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                                  std::string_view input, const std::filesystem::path& file)
{
    test_process::Launch launch = program_launch(program_path, directory, arguments, input, {});
    // Without a file the program gets one pipe; with a file its output goes there and is read back
    // into result.out after the run, so callers look in the same place either way.
    launch.one_pipe = file.empty();
    launch.output_file = file;
    RunResult result = test_process::run(launch, run_time_limit);
    if (!file.empty()) {
        const std::vector<std::uint8_t> bytes = read_bytes(file);
        result.out.assign(bytes.begin(), bytes.end());
    }
    return result;
}

// Like run_program, with the same time limit, but for an executable other than program_path and
// with no extra environment entries.
RunResult run_executable(const std::filesystem::path& program, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments, std::string_view input)
{
    return test_process::run(program_launch(program, directory, arguments, input, {}), run_time_limit);
}

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "emberglass-e2e-XXXXXX").string();
    // mkdtemp replaces the X's inside the string, so afterwards pattern holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        fail_with_errno("mkdtemp " + pattern);
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open " + path.string());
    }
    // The stream buffer iterators take the bytes as they are, without skipping white space; an
    // empty file gives an empty vector.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out errors that would otherwise pass unnoticed when the destructor
    // closes the file. An earlier failed open or write is caught too, since the stream stays in
    // its failed state.
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void copy_asset(std::string_view name, const std::filesystem::path& directory)
{
    // copy_file throws if the directory already has a file of that name, so an asset can be copied
    // only once per directory.
    std::filesystem::copy_file(assets_directory / name, directory / name);
}

// Finds files the running program holds open in the directory but has not yet given a final name,
// by following its descriptor links in /proc. Returns the size of the largest one, or nothing if
// there is none; a file that is open but still empty gives 0.
std::optional<std::uintmax_t> unfinished_file_bytes(pid_t program, const std::filesystem::path& directory)
{
    std::error_code failure;
    // The links in /proc show resolved paths, so the directory must be resolved as well. The
    // closing slash keeps /tmp/a from matching /tmp/ab.
    const std::string inside = std::filesystem::canonical(directory, failure).string() + "/";
    const std::filesystem::path descriptors = "/proc/" + std::to_string(program) + "/fd";
    std::optional<std::uintmax_t> bytes;
    for (std::filesystem::directory_iterator entry(descriptors, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        // A separate error code, because a descriptor may be closed between listing and reading:
        // that one is skipped and the loop goes on.
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(entry->path(), unreadable).string();
        if (unreadable || !target.starts_with(inside)) {
            continue;
        }
        const std::string name = target.substr(inside.size());
        // The system names an unnamed file "#INODE (deleted)".
        const bool unnamed = name.starts_with("#") && name.ends_with(" (deleted)");
        // Matches a name such as .clip.part-1.
        const bool hidden = name.starts_with(".") && name.find(".part-") != std::string::npos;
        struct stat status {};
        // stat goes through the descriptor's link and so reaches the open file even when it has no
        // name in any directory.
        if ((unnamed || hidden) && ::stat(entry->path().c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            bytes = std::max(bytes.value_or(0), static_cast<std::uintmax_t>(status.st_size));
        }
    }
    return bytes;
}

std::vector<std::string> entry_names(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    if (!std::filesystem::exists(directory)) {
        return names;
    }
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Frame 7 becomes frame-00007.png. The padding makes the sorted order of the names the frame order
// up to 99999.
std::string frame_file_name(int frame)
{
    std::array<char, 32> name{};
    std::snprintf(name.data(), name.size(), "frame-%05d.png", frame);
    return name.data();
}

Png read_png(const std::filesystem::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
    }
    Png image;
    const std::string problem = read_png_stream(file, image);
    // Closed before the result is checked, so that a picture that cannot be decoded does not leave
    // the file open.
    std::fclose(file);
    if (!problem.empty()) {
        throw std::runtime_error("cannot read " + path.string() + ": " + problem);
    }
    return image;
}

std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes)
{
    // Each byte is mixed in before the multiplication, which wraps modulo 2^64. Empty input
    // returns this starting value.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::vector<std::uint8_t> look_picture(const Png& png, int width, int height)
{
    // The dump keeps the DAC's levels expanded to 8 bits, v << 2 | v >> 4: the top six are v.
    std::array<std::uint8_t, screen_bytes> frame{};
    // png.pixels must hold at least screen_bytes bytes, so the picture has to be of the kind
    // read_png reads pixels from.
    std::copy_n(png.pixels.begin(), frame.size(), frame.begin());
    std::array<std::uint8_t, platform::dac_entries * 3> dac{};
    for (std::size_t i = 0; i < dac.size() && i < png.palette.size(); ++i) {
        // Level 32 was stored as 130, and 130 >> 2 is 32 again. Entries beyond a short palette
        // stay black.
        dac[i] = static_cast<std::uint8_t>(png.palette[i] >> 2);
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // A new look for each call, so no picture depends on one rendered before it.
    platform::look::CrtLook look;
    look.render(frame, dac, width, height, pixels, static_cast<std::size_t>(width));
    std::vector<std::uint8_t> picture;
    picture.reserve(pixels.size() * 3);
    for (const std::uint32_t pixel : pixels) {
        // Each pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000
        // becomes 255, 128, 0.
        picture.insert(picture.end(), {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                                       static_cast<std::uint8_t>(pixel)});
    }
    return picture;
}

RgbPicture read_rgb_png(const std::filesystem::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    RgbPicture picture;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return picture;
    }
    // Must be set between the two read calls: it makes libpng convert any kind of PNG to three
    // bytes per pixel, and PNG_IMAGE_SIZE computes the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        return picture;
    }
    picture = {static_cast<int>(image.width), static_cast<int>(image.height), std::move(rgb)};
    return picture;
}

}  // namespace emberglass::e2e
