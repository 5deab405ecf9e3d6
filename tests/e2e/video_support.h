// Video clips as FFmpeg's own programs read them: what ffprobe says of the stream, and the
// pictures ffmpeg decodes, as RGB; and the pictures a clip should hold, made from the dumped
// frames by the clip's rule (4:3 by whole rows, every pixel repeated, no blending); with the
// monitor look, e2e_support's look_picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace emberglass::e2e {

// Whether this build records video (EMBERGLASS_VIDEO), set by tests/e2e/CMakeLists.txt.
inline constexpr bool video_built = EMBERGLASS_VIDEO_BUILT != 0;

// Why the video tests cannot run here (no video build, no ffprobe or ffmpeg); empty when they can.
std::string video_tests_unavailable();
#define SKIP_WITHOUT_VIDEO()                                                  \
    if (const std::string reason = video_tests_unavailable(); !reason.empty()) \
    GTEST_SKIP() << reason

// ffprobe's entries for the first video stream (codec_name, pix_fmt, width, height,
// r_frame_rate, nb_read_frames) and the container (duration, format_name), by name.
std::map<std::string, std::string> probe_clip(const std::filesystem::path& clip);

// Every picture of the clip as ffmpeg decodes it, 8-bit R, G, B, in the order shown, each once.
std::vector<std::uint8_t> decode_clip(const std::filesystem::path& clip);

// Dumped frame `png` as a clip of `width` x `height` shows it: columns repeated width / 320
// times, row r showing VGA row r * 200 / height rounded down.
std::vector<std::uint8_t> clip_picture(const Png& png, int width, int height);

// The peak signal-to-noise ratio of `decoded` against `expected`, over R, G and B, in dB.
double psnr(const std::uint8_t* decoded, const std::uint8_t* expected, std::size_t bytes);

// The top-level boxes of an MP4 file, in order ("ftyp", "moov", "mdat" ...).
std::vector<std::string> mp4_boxes(const std::vector<std::uint8_t>& bytes);

}  // namespace emberglass::e2e
