/*
 * Reads recorded clips back through ffprobe and ffmpeg and works out what they should hold. Tests
 * first ask whether the tools can be used, then probe a clip for its properties, decode it to raw
 * RGB, and compare that with pictures enlarged from dumped frames. Both sides have the same
 * layout, 3 bytes a pixel and rows from the top, so they can be compared byte for byte or by PSNR.
 * A tool that fails raises an exception with its result.
 */
#include "video_support.h"

#include <unistd.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace emberglass::e2e {
namespace {

bool on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        // Empty entries of PATH are skipped. An unset PATH was turned into an empty one above and
        // finds nothing.
        if (!directory.empty() && access((std::filesystem::path(directory) / name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string video_tests_unavailable()
{
    if (!video_built) {
        return "this build has no video recording (EMBERGLASS_VIDEO is off)";
    }
    for (const char* tool : {"ffprobe", "ffmpeg"}) {
        if (!on_path(tool)) {
            return std::string(tool) + " is not installed (apt-get install ffmpeg)";
        }
    }
    return {};
}

std::map<std::string, std::string> probe_clip(const std::filesystem::path& clip)
{
    const RunResult result = run_executable(
        "ffprobe", clip.parent_path(),
        {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames:format=duration,format_name", "-of",
         "default=noprint_wrappers=1", clip.string()});
    if (!result.exited || result.status != 0) {
        throw std::runtime_error("ffprobe cannot read " + clip.string() + ": " + describe(result));
    }
    std::map<std::string, std::string> entries;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Split at the first '=': width=960 becomes the entry width with the value 960. Stream and
        // container share this one map, as the wrappers that would separate them are turned off.
        if (const std::size_t equals = line.find('='); equals != std::string::npos) {
            entries[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return entries;
}

std::vector<std::uint8_t> decode_clip(const std::filesystem::path& clip)
{
    // The pictures pass through a file beside the clip, clip.mp4.rgb for clip.mp4, which is
    // removed once read.
    const std::filesystem::path pictures = clip.string() + ".rgb";
    // Passthrough: each decoded picture once, none repeated or dropped to fit a rate.
    const RunResult result =
        run_executable("ffmpeg", clip.parent_path(),
                       {"-v", "error", "-y", "-i", clip.string(), "-fps_mode", "passthrough", "-f", "rawvideo",
                        "-pix_fmt", "rgb24", pictures.string()});
    if (!result.exited || result.status != 0) {
        throw std::runtime_error("ffmpeg cannot decode " + clip.string() + ": " + describe(result));
    }
    std::vector<std::uint8_t> bytes = read_bytes(pictures);
    std::filesystem::remove(pictures);
    return bytes;
}

std::vector<std::uint8_t> clip_picture(const Png& png, int width, int height)
{
    std::vector<std::uint8_t> picture;
    picture.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // width must be a multiple of 320: at 960 each column is shown 3 times.
    const int across = width / 320;
    for (int y = 0; y < height; ++y) {
        // Rounding down keeps the last row on VGA row 199. At height 240, rows 0 to 5 show VGA
        // rows 0, 0, 1, 2, 3, 4: five rows spread over six.
        const int row = y * 200 / height;
        for (int x = 0; x < width; ++x) {
            const std::size_t index = png.pixels[static_cast<std::size_t>(row * 320 + x / across)];
            picture.insert(picture.end(), png.palette.begin() + static_cast<std::ptrdiff_t>(index * 3),
                           png.palette.begin() + static_cast<std::ptrdiff_t>(index * 3 + 3));
        }
    }
    return picture;
}

double psnr(const std::uint8_t* decoded, const std::uint8_t* expected, std::size_t bytes)
{
    double squares = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        const double difference = double(decoded[i]) - double(expected[i]);
        squares += difference * difference;
    }
    // Equal pictures leave no error to divide by.
    if (squares == 0) {
        return INFINITY;
    }
    // An error of 1 in each byte has a mean square of 1 and gives about 48.1 dB.
    return 10.0 * std::log10(255.0 * 255.0 / (squares / double(bytes)));
}

std::vector<std::string> mp4_boxes(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::string> boxes;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = std::uint64_t{bytes[at]} << 24 | std::uint64_t{bytes[at + 1]} << 16 |
                             std::uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
        // The type is recorded before the size is judged, so a last box of size 0, which runs to
        // the end of the file, is still listed.
        boxes.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (size == 1 && at + 16 <= bytes.size()) {  // a 64-bit size follows the type
            size = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                size = size << 8 | bytes[at + 8 + i];
            }
        }
        // The header alone takes 8 bytes. Stopping here also keeps a size of 0 from holding the
        // loop in place.
        if (size < 8) {
            break;  // to the end of the file, or not a box
        }
        at += size;
    }
    return boxes;
}

}  // namespace emberglass::e2e
