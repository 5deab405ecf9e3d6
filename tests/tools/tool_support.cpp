#include "tool_support.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "mesh/object_file.h"

extern char** environ;

namespace emberglass::tool_tests {
namespace {

// Far beyond any run of these tests (the longest takes a fraction of a second): only a program
// that hangs reaches it.
constexpr auto run_time_limit = std::chrono::seconds(60);

std::vector<std::string> headless_environment()
{
    std::vector<std::string> kept;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry(*variable);
        if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
            !entry.starts_with("SDL_VIDEODRIVER=")) {
            kept.push_back(entry);
        }
    }
    return kept;
}

// In the forked child: only async-signal-safe calls until exec.
[[noreturn]] void become_program(const char* directory, const char* input, const char* output, const char* error,
                                 char* const* argv, char* const* environment)
{
    const int in = open(input, O_RDONLY | O_CLOEXEC);
    const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(error, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(directory) != 0) {
        _exit(126);
    }
    execve(argv[0], argv, environment);
    _exit(127);
}

void put_word(std::vector<std::uint8_t>& bytes, int value)
{
    const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
}

// libpng may leave this by longjmp: nothing with a destructor lives between setjmp and the end.
const char* read_png_rows(std::FILE* file, png_uint_32& width, png_uint_32& height, std::vector<std::uint8_t>& pixels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "out of memory";
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return "libpng cannot decode it";
    }
    png_init_io(png, file);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    const bool indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8 &&
                         png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
    if (!indexed) {
        png_destroy_read_struct(&png, &info, nullptr);
        return "it is not an 8-bit indexed picture";
    }
    pixels.resize(std::size_t{width} * height);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, pixels.data() + std::size_t{y} * width, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
}

}  // namespace

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory, std::string_view input)
{
    // The streams go through files beside the run, so nothing can fill up and block.
    TemporaryDirectory streams;
    write_text(streams / "in", input);
    const std::string in = (streams / "in").string(), out = (streams / "out").string(),
                      err = (streams / "err").string(), where = directory.string();

    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> entries = headless_environment();
    std::vector<char*> environment;
    for (std::string& entry : entries) {
        environment.push_back(entry.data());
    }
    environment.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        become_program(where.c_str(), in.c_str(), out.c_str(), err.c_str(), argv.data(), environment.data());
    }
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + run_time_limit;
    int wait_status = 0;
    for (;;) {
        const pid_t ended = waitpid(child, &wait_status, WNOHANG);
        if (ended == child) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &wait_status, 0);
            result.err = "[killed after the time limit]\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(wait_status) && result.err.empty()) {
        result.status = WEXITSTATUS(wait_status);
    }
    result.out = read_text(out);
    result.err += read_text(err);
    return result;
}

RunResult run_v10tool(const std::vector<std::string>& arguments, const std::filesystem::path& directory)
{
    return run_program(v10tool_path, arguments, directory);
}

std::string describe(const RunResult& result)
{
    return "exit status " + std::to_string(result.status) + "\n--- standard output:\n" + result.out +
           "--- standard error:\n" + result.err;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

TemporaryDirectory::TemporaryDirectory()
{
    std::random_device seed;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("emberglass-tools-" + std::to_string(seed()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string read_text(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = read_bytes(path);
    return {bytes.begin(), bytes.end()};
}

void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void write_text(const std::filesystem::path& path, std::string_view text)
{
    write_bytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::uint8_t> v10_bytes(const Shape& shape)
{
    std::vector<std::uint8_t> bytes;
    put_word(bytes, static_cast<int>(shape.vertices.size()));
    for (const Position& p : shape.vertices) {
        for (const int coordinate : p) {
            put_word(bytes, coordinate);
        }
    }
    put_word(bytes, static_cast<int>(shape.faces.size()));
    for (const auto& face : shape.faces) {
        put_word(bytes, static_cast<int>(face.size()));
        for (const int corner : face) {
            put_word(bytes, corner);
        }
        put_word(bytes, 0);
    }
    return bytes;
}

Shape read_v10(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = read_bytes(path);
    const auto store = std::make_unique<mesh::MeshStore>();
    const mesh::ParseResult result = mesh::parse_object(bytes, *store);
    if (!result.ok) {
        throw std::runtime_error(path.string() + " is refused by the demo: " + result.problem);
    }
    Shape shape;
    for (int i = 0; i < mesh::used(store->vertex_count); ++i) {
        const mesh::Vertex& v = store->vertices[static_cast<std::size_t>(i)];
        shape.vertices.push_back({v.x / 65536, v.y / 65536, v.z / 65536});
    }
    for (int j = 0; j < mesh::used(store->face_count); ++j) {
        const mesh::Face& face = store->faces[static_cast<std::size_t>(j)];
        shape.faces.emplace_back(face.corners.begin(), face.corners.begin() + mesh::used(face.corner_count));
    }
    return shape;
}

Shape cube(int half)
{
    Shape shape;
    for (int i = 0; i < 8; ++i) {
        shape.vertices.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
    }
    // Vertex i has x from bit 0, y from bit 1, z from bit 2; each side counter-clockwise from outside.
    shape.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    return shape;
}

std::vector<std::vector<Position>> canonical_faces(const Shape& shape)
{
    std::vector<std::vector<Position>> faces;
    for (const auto& face : shape.faces) {
        std::vector<Position> corners;
        for (const int c : face) {
            corners.push_back(shape.vertices.at(static_cast<std::size_t>(c)));
        }
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
        faces.push_back(std::move(corners));
    }
    std::sort(faces.begin(), faces.end());
    return faces;
}

std::array<std::int64_t, 3> demo_normal(const Shape& shape, const std::vector<int>& face)
{
    const auto at = [&](std::size_t k) { return shape.vertices.at(static_cast<std::size_t>(face.at(k))); };
    const Position p0 = at(0), p1 = at(1), p2 = at(2);
    const std::int64_t ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
    const std::int64_t bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
    return {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
}

std::int64_t volume6(const Shape& shape)
{
    std::int64_t sum = 0;
    for (const auto& face : shape.faces) {
        for (std::size_t k = 1; k + 1 < face.size(); ++k) {
            const Position a = shape.vertices.at(static_cast<std::size_t>(face[0]));
            const Position b = shape.vertices.at(static_cast<std::size_t>(face[k]));
            const Position c = shape.vertices.at(static_cast<std::size_t>(face[k + 1]));
            sum += std::int64_t{a[0]} * (std::int64_t{b[1]} * c[2] - std::int64_t{b[2]} * c[1]) +
                   std::int64_t{a[1]} * (std::int64_t{b[2]} * c[0] - std::int64_t{b[0]} * c[2]) +
                   std::int64_t{a[2]} * (std::int64_t{b[0]} * c[1] - std::int64_t{b[1]} * c[0]);
        }
    }
    return sum;
}

std::string obj_text(const Model& model)
{
    std::ostringstream text;
    text.precision(17);
    text << "# written by the tool tests\no model\n";
    for (const Point& p : model.points) {
        text << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    for (const auto& face : model.faces) {
        text << 'f';
        for (const int c : face) {
            text << ' ' << c + 1;
        }
        text << '\n';
    }
    return text.str();
}

std::string ply_text(const Model& model)
{
    std::ostringstream text;
    text.precision(17);
    text << "ply\nformat ascii 1.0\ncomment written by the tool tests\n"
         << "element vertex " << model.points.size() << "\nproperty float x\nproperty float y\nproperty float z\n"
         << "element face " << model.faces.size() << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const Point& p : model.points) {
        text << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    for (const auto& face : model.faces) {
        text << face.size();
        for (const int c : face) {
            text << ' ' << c;
        }
        text << '\n';
    }
    return text.str();
}

std::vector<std::uint8_t> stl_bytes(const Model& model)
{
    std::vector<std::uint8_t> bytes(80, 0);
    const auto put32 = [&](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
        }
    };
    const auto put_float = [&](double value) {
        const auto single = static_cast<float>(value);
        std::uint32_t word = 0;
        std::memcpy(&word, &single, sizeof word);
        put32(word);
    };
    put32(static_cast<std::uint32_t>(model.faces.size()));
    for (const auto& face : model.faces) {
        for (int k = 0; k < 3; ++k) {
            put_float(0);  // the normal: readers work it out from the corners
        }
        for (const int c : face) {
            for (const double coordinate : model.points.at(static_cast<std::size_t>(c))) {
                put_float(coordinate);
            }
        }
        bytes.push_back(0);
        bytes.push_back(0);
    }
    return bytes;
}

std::vector<std::uint8_t> indexed_pixels(const std::filesystem::path& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        throw std::runtime_error("cannot open " + path.string());
    }
    png_uint_32 width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    if (const char* problem = read_png_rows(file.get(), width, height, pixels)) {
        throw std::runtime_error(path.string() + ": " + problem);
    }
    return pixels;
}

std::vector<std::uint8_t> words(const std::vector<int>& values)
{
    std::vector<std::uint8_t> bytes;
    for (const int value : values) {
        const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

}  // namespace emberglass::tool_tests
