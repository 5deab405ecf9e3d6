// --record NAME.mp4, .webm, .mkv: a video clip of the screen through FFmpeg's libraries (H.264
// in MP4, VP9 in WebM, lossless FFV1 in Matroska), from the moment graphics mode is entered (or
// animated frame N, --record-from) to the end, written through ClipFile as the GIF is.
//
// Timing: one picture per refresh of the emulated display, whose clock runs at exactly 70 Hz, so
// the stream's rate is 70/1 and each refresh's picture is in it once. Paced at N frames a second
// (--fps N, N not 70) the fade is sampled by the clock at N a second and then every animated
// frame is one picture: N a second. Unpaced (--fps 0) the clock stands still between frames, so
// there every picture shown (each fade step, each animated frame) is one picture at 70 a second.
// A picture is the last refresh begun by its moment, as in the GIF; when the clip begins and
// ends, and which refresh each picture shows: ClipRecorder.
//
// Picture: 4:3 by whole rows as --record-stretch (or 5 x 6 blocks with --record-aspect), every
// pixel repeated by the scale before encoding (nearest neighbour, no blending), colours by the
// DAC's 6-to-8-bit rule of every other picture of the screen; or with the monitor look
// (RecordShape::monitor_look) the look's picture at the clip's size. The lossy formats get BT.709
// limited-range 4:2:0, each chroma sample the mean of its 2 x 2 pixels; FFV1 gets the RGB itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/look/crt_look.h"
#include "platform/outputs/clip_file.h"
#include "platform/outputs/clip_recorder.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace emberglass::platform {

class VideoRecorder final : public ClipRecorder {
public:
    enum class Format { h264_mp4, vp9_webm, ffv1_mkv };
    // The constant rate factor a lossy format is given unless told (lower is better).
    static constexpr int default_h264_crf = 23;
    static constexpr int default_vp9_crf = 31;

    // FFmpeg's libraries are loaded when the first clip is recorded: why they cannot be, or
    // empty when they are there. A recorder may be made only once this is empty.
    static std::string libraries_problem();

    // `crf` < 0: the format's default; the lossless format has none.
    VideoRecorder(std::string path, Format format, RecordShape shape, ClipTiming timing, int crf = -1);
    ~VideoRecorder() override;
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

private:
    // The clip's moments are its pictures, 1 / rate_ s each.
    void begin() override;
    void show(const ScreenPicture& picture, bool changed, std::int64_t picture_number, int pictures) override;
    void end() override;
    void drop() override;  // the encoder's and the muxer's state, freed without writing
    // Picture k shows refresh first + k * 70 / rate_, the first being the first begun at the
    // clip's start or after (rate_ = 70: every refresh once).
    std::int64_t refresh_shown_at(std::int64_t picture_number) const override;

    void convert(const ScreenPicture& picture);
    void convert_look(const ScreenPicture& picture);  // with the monitor look at the clip's size
    // Sends a picture (nullptr: the end) and writes the packets that come out.
    void encode(AVFrame* frame);

    Format format_;
    RecordShape shape_;
    int width_, height_;
    int rate_;                 // pictures a second
    int crf_;
    std::vector<std::uint8_t> indexes_;  // the scaled picture, a palette index per pixel
    // With the monitor look: its picture, and for a lossy format each pixel's luma and chroma.
    look::CrtLook look_;
    std::vector<std::uint32_t> look_pixels_;
    std::vector<std::uint8_t> look_luma_;
    std::vector<int> look_blue_, look_red_;

    AVFormatContext* format_context_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

}  // namespace emberglass::platform
