// --record NAME.mp4, .webm, .mkv: a video clip of the screen through FFmpeg's libraries (H.264
// in MP4, VP9 in WebM, lossless FFV1 in Matroska), from the moment graphics mode is entered (or
// animated frame N, --record-from) to the end, written through ClipFile as the GIF is.
//
// Timing: one picture per refresh of the emulated display, whose clock runs at exactly 70 Hz, so
// the stream's rate is 70/1 and each refresh's picture is in it once. Paced at N frames a second
// (--fps N, N not 70) the fade is sampled by the clock at N a second and then every animated
// frame is one picture: N a second. Unpaced (--fps 0) the clock stands still between frames, so
// there every picture shown (each fade step, each animated frame) is one picture at 70 a second.
// A picture is the last refresh begun by its moment, as in the GIF.
//
// Picture: 4:3 by whole rows as --record-stretch (or 5 x 6 blocks with --record-aspect), every
// pixel repeated by the scale before encoding (nearest neighbour, no blending), colours by the
// DAC's 6-to-8-bit rule of every other picture of the screen. The lossy formats get BT.709
// limited-range 4:2:0, each chroma sample the mean of its 2 x 2 pixels; FFV1 gets the RGB itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/outputs/clip_file.h"
#include "platform/outputs/gif_recorder.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace emberglass::platform {

class VideoRecorder final : public ClipRecorder {
public:
    enum class Format { h264_mp4, vp9_webm, ffv1_mkv };
    static constexpr int default_scale = 3;  // 960 x 720 at 4:3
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

    void graphics_entered(const Vga& vga, Nanoseconds time) override;
    void palette_loaded(const Vga& vga, Nanoseconds time) override;
    void frame_presented(std::int64_t frame, const Vga& vga, Nanoseconds time) override;
    void graphics_left(const Vga& vga, Nanoseconds time) override;
    void run_abandoned() override;

private:
    void start(const Vga& vga, Nanoseconds time);
    void open_encoder();
    void take(const Vga& vga, Nanoseconds time);
    void show(const Vga& vga);
    // The pictures of the moments before `time`, each showing the screen as it stood then.
    void sample_until(Nanoseconds time);
    // The current picture as the stream's next one.
    void emit();
    void convert();
    // Sends a picture (nullptr: the end) and writes the packets that come out.
    void encode(AVFrame* frame);
    void finish();
    [[noreturn]] void fail(const std::string& what);
    void discard();
    void release_libraries();  // the encoder's and the muxer's state, freed without writing

    Format format_;
    RecordShape shape_;
    int width_, height_;
    bool every_picture_;       // unpaced: each picture shown is one
    bool by_frames_;           // paced at a rate other than the refresh: each animated frame is one
    std::int64_t first_frame_;
    int rate_;                 // pictures a second
    int crf_;
    bool started_ = false;     // the clip was begun (it may since have been written or dropped)
    bool animating_ = false;   // by frames, an animated frame has been recorded
    ScreenPicture current_;    // the screen since the last change seen
    bool current_emitted_ = false;
    bool current_converted_ = false;
    std::int64_t first_refresh_ = 0;  // the refresh the clip's first picture shows
    std::int64_t next_picture_ = 0;   // its number in the stream (its time in 1 / rate_ s)
    std::vector<std::uint8_t> indexes_;  // the scaled picture, a palette index per pixel

    AVFormatContext* format_context_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

}  // namespace emberglass::platform
