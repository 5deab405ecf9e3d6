#include "platform/outputs/video_recorder.h"

#include "platform/outputs/video_libraries.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <utility>

namespace emberglass::platform {
namespace {

// FFmpeg's functions, loaded before any recorder is made (VideoRecorder::libraries_problem).
const VideoLibraries& ff()
{
    static const VideoLibraries* const loaded = [] {
        std::string problem;
        return load_video_libraries(problem);
    }();
    return *loaded;
}

std::string av_error(int code)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    ff().av_strerror(code, text.data(), text.size());
    return text.data();
}

struct FormatTraits {
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixels;
};

FormatTraits traits_of(VideoRecorder::Format format)
{
    switch (format) {
    case VideoRecorder::Format::h264_mp4:
        return {"mp4", "libx264", AV_PIX_FMT_YUV420P};
    case VideoRecorder::Format::vp9_webm:
        return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P};
    case VideoRecorder::Format::ffv1_mkv:
        return {"matroska", "ffv1", AV_PIX_FMT_BGR0};  // in memory B, G, R, unused
    }
    return {};
}

// BT.709 limited range, the colours players assume for a picture of this size, as doubles (the
// outputs are not part of the frames that must be exact): Y 16..235, Cb and Cr 16..240.
struct YCbCr {
    double luma, blue, red;
};
YCbCr ycbcr_of(const Rgb& colour)
{
    const double r = colour.red / 255.0, g = colour.green / 255.0, b = colour.blue / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {16.0 + 219.0 * y, 128.0 + 224.0 * (b - y) / 1.8556, 128.0 + 224.0 * (r - y) / 1.5748};
}

std::uint8_t rounded(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using PacketBytes = const std::uint8_t*;
#else
using PacketBytes = std::uint8_t*;
#endif

// The muxer's output, through the clip's own file (one being made, a FIFO, standard output).
int write_packet(void* opaque, PacketBytes bytes, int count)
{
    ClipFile& file = *static_cast<ClipFile*>(opaque);
    // Straight to the file: the muxer buffers, and may read the file back (MP4's faststart).
    if (!file.put(bytes, static_cast<std::size_t>(count)) || !file.flush()) {
        return AVERROR(file.write_error() != 0 ? file.write_error() : EIO);
    }
    return count;
}

std::int64_t seek_file(void* opaque, std::int64_t offset, int whence)
{
    ClipFile& file = *static_cast<ClipFile*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        return AVERROR(ENOSYS);  // avio finds the size by seeking to the end
    }
    const std::int64_t position = file.seek(offset, whence);
    return position < 0 ? AVERROR(static_cast<int>(-position)) : position;
}

// The planes of a 4:2:0 picture, `width` x `height` (both even), from each pixel's luma and
// chroma, which are found at key(the pixel's number) in the tables. Chroma comes in 1/64 steps,
// so that the mean of a sample's four pixels is rounded once: (sum + 128) / 256.
template <typename Key>
void write_planes(AVFrame* frame, int width, int height, Key key, const std::uint8_t* luma, const int* blue,
                  const int* red)
{
    const auto across = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * across;
        std::uint8_t* target = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (std::size_t x = 0; x < across; ++x) {
            target[x] = luma[key(row + x)];
        }
    }
    for (int y = 0; y < height / 2; ++y) {
        const std::size_t top = static_cast<std::size_t>(2 * y) * across;
        const std::size_t bottom = top + across;
        std::uint8_t* cb = frame->data[1] + static_cast<std::ptrdiff_t>(y) * frame->linesize[1];
        std::uint8_t* cr = frame->data[2] + static_cast<std::ptrdiff_t>(y) * frame->linesize[2];
        for (std::size_t x = 0; x < across / 2; ++x) {
            const auto a = key(top + 2 * x), b = key(top + 2 * x + 1), c = key(bottom + 2 * x), d = key(bottom + 2 * x + 1);
            cb[x] = static_cast<std::uint8_t>((blue[a] + blue[b] + blue[c] + blue[d] + 128) >> 8);
            cr[x] = static_cast<std::uint8_t>((red[a] + red[b] + red[c] + red[d] + 128) >> 8);
        }
    }
}

constexpr int io_buffer_size = 1 << 16;

// A set number of threads, not the machine's: each encoder then holds a set number of pictures
// (those being coded, looked ahead at and referred to), so its memory grows with the picture
// alone, and an H.264 clip is the same bytes on every machine. Four keep a 960 x 720 clip made
// faster than the display shows it.
constexpr int encoder_threads = 4;
// x264 looks this many pictures ahead for its frame types and rates (its preset "veryfast" says
// 10): each costs a picture's worth of planes, and fewer change the clip's quality by less than
// a tenth of a dB here.
constexpr const char* h264_lookahead = "4";

// FFV1's slices: 2 x 2 while each holds no more pixels than FFmpeg's encoder takes in a slice
// ((8 << 24) over bits + 1 times planes, 9 x 3 for 8-bit RGB: 4,971,026), else the least n x n
// whose slices do (3 x 3 at 6400 x 4800). Each slice is coded on a thread of its own.
int ffv1_slices(int width, int height)
{
    constexpr std::int64_t most_per_slice = (std::int64_t{8} << 24) / (9 * 3);
    int across = 2;
    while (std::int64_t{(width + across - 1) / across} * ((height + across - 1) / across) > most_per_slice) {
        ++across;
    }
    return across * across;
}

}  // namespace

std::string VideoRecorder::libraries_problem()
{
    std::string problem;
    load_video_libraries(problem);
    return problem;
}

VideoRecorder::VideoRecorder(std::string path, Format format, RecordShape shape, ClipTiming timing, int crf)
    : ClipRecorder(std::move(path), timing,
                   {.frame_moments = timing.frames_per_second != RefreshClock::refresh_rate ? 1 : 0,
                    .keeps_last_picture = true}),
      format_(format), shape_(shape), width_(screen_width * shape.pixel_width()),
      height_(shape.first_row(screen_height)),
      rate_(timing.every_picture || timing.frames_per_second <= 0 ? RefreshClock::refresh_rate
                                                                   : timing.frames_per_second),
      crf_(crf >= 0 ? crf : format == Format::vp9_webm ? default_vp9_crf : default_h264_crf)
{
}

VideoRecorder::~VideoRecorder()
{
    discard();
}

std::int64_t VideoRecorder::refresh_shown_at(std::int64_t picture_number) const
{
    // The first refresh to scan the clip's first picture out is the first begun at its start or
    // after: the one under way was showing what came before.
    const Nanoseconds start = clip_start();
    const std::int64_t first_refresh = start > 0 ? RefreshClock::period_at(start - 1) + 1 : 0;
    return first_refresh + picture_number * RefreshClock::refresh_rate / rate_;
}

void VideoRecorder::begin()
{
    ff().av_log_set_level(AV_LOG_QUIET);  // a failure is reported once, as every other output's is
    const FormatTraits traits = traits_of(format_);
    const AVCodec* encoder = ff().avcodec_find_encoder_by_name(traits.encoder);
    if (encoder == nullptr) {
        fail(std::string("this FFmpeg has no ") + traits.encoder + " encoder");
    }
    int result = ff().avformat_alloc_output_context2(&format_context_, nullptr, traits.muxer, nullptr);
    if (result < 0 || format_context_ == nullptr) {
        fail(av_error(result));
    }
    auto* buffer = static_cast<unsigned char*>(ff().av_malloc(io_buffer_size));
    if (buffer == nullptr) {
        fail(av_error(AVERROR(ENOMEM)));
    }
    const bool seekable = file_.seekable();
    format_context_->pb = ff().avio_alloc_context(buffer, io_buffer_size, 1, &file_, nullptr, write_packet,
                                             seekable ? seek_file : nullptr);
    if (format_context_->pb == nullptr) {
        ff().av_free(buffer);
        fail(av_error(AVERROR(ENOMEM)));
    }
    format_context_->pb->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    format_context_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // MP4's faststart moves the index before the pictures at the end, reading back what was
    // written: it finds the file being made by this name.
    if (seekable) {
        format_context_->url = ff().av_strdup(("file:" + file_.temporary_name()).c_str());
    }

    stream_ = ff().avformat_new_stream(format_context_, nullptr);
    codec_ = ff().avcodec_alloc_context3(encoder);
    frame_ = ff().av_frame_alloc();
    packet_ = ff().av_packet_alloc();
    if (stream_ == nullptr || codec_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        fail(av_error(AVERROR(ENOMEM)));
    }
    codec_->width = width_;
    codec_->height = height_;
    codec_->pix_fmt = traits.pixels;
    codec_->time_base = {1, rate_};
    codec_->framerate = {rate_, 1};
    codec_->sample_aspect_ratio = {1, 1};
    if (traits.pixels == AV_PIX_FMT_YUV420P) {
        codec_->color_range = AVCOL_RANGE_MPEG;
        codec_->colorspace = AVCOL_SPC_BT709;
        codec_->color_primaries = AVCOL_PRI_BT709;
        codec_->color_trc = AVCOL_TRC_BT709;
    }
    if ((format_context_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    const std::string crf = std::to_string(crf_);
    switch (format_) {
    case Format::h264_mp4:
        ff().av_opt_set(codec_->priv_data, "crf", crf.c_str(), 0);
        ff().av_opt_set(codec_->priv_data, "preset", "veryfast", 0);
        ff().av_opt_set(codec_->priv_data, "rc-lookahead", h264_lookahead, 0);
        break;
    case Format::vp9_webm:
        codec_->bit_rate = 0;  // constant quality alone
        ff().av_opt_set(codec_->priv_data, "crf", crf.c_str(), 0);
        ff().av_opt_set(codec_->priv_data, "deadline", "realtime", 0);
        ff().av_opt_set(codec_->priv_data, "cpu-used", "8", 0);
        ff().av_opt_set(codec_->priv_data, "row-mt", "1", 0);
        // The real-time mode makes no use of pictures held back (no alternate references), but
        // libvpx would still queue 25 of them.
        ff().av_opt_set(codec_->priv_data, "lag-in-frames", "0", 0);
        break;
    case Format::ffv1_mkv:
        codec_->level = 3;  // slices
        codec_->slices = ffv1_slices(width_, height_);
        break;
    }
    codec_->thread_count = encoder_threads;
    result = ff().avcodec_open2(codec_, encoder, nullptr);
    if (result < 0) {
        fail(av_error(result));
    }
    result = ff().avcodec_parameters_from_context(stream_->codecpar, codec_);
    if (result < 0) {
        fail(av_error(result));
    }
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = codec_->framerate;
    stream_->r_frame_rate = codec_->framerate;

    frame_->format = traits.pixels;
    frame_->width = width_;
    frame_->height = height_;
    result = ff().av_frame_get_buffer(frame_, 0);
    if (result < 0) {
        fail(av_error(result));
    }

    // An index first when it can go back for it; else fragments that a pipe can carry.
    AVDictionary* options = nullptr;
    if (format_ == Format::h264_mp4) {
        ff().av_dict_set(&options, "movflags", seekable ? "+faststart" : "+frag_keyframe+empty_moov+default_base_moof",
                    0);
    }
    result = ff().avformat_write_header(format_context_, &options);
    ff().av_dict_free(&options);
    if (result < 0) {
        fail(av_error(result));
    }
}

void VideoRecorder::show(const ScreenPicture& picture, bool changed, std::int64_t picture_number,
                         [[maybe_unused]] int pictures)
{
    assert(pictures == 1);  // each moment is one picture, an animated frame's too
    // Where the encoder keeps the last picture, the frame becomes a copy of it; a picture that
    // stands for several refreshes is converted once.
    const int result = ff().av_frame_make_writable(frame_);
    if (result < 0) {
        fail(av_error(result));
    }
    if (changed) {
        convert(picture);
    }
    frame_->pts = picture_number;
    encode(frame_);
}

void VideoRecorder::convert(const ScreenPicture& picture)
{
    if (shape_.monitor_look) {
        convert_look(picture);
        return;
    }
    // The picture as the clip's pixels: each VGA pixel pixel_width() across, each row repeated
    // from first_row(y) to first_row(y + 1).
    indexes_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    const int across = shape_.pixel_width();
    for (int y = 0; y < screen_height; ++y) {
        const std::uint8_t* source = picture.pixels.data() + y * screen_width;
        const int first = shape_.first_row(y);
        std::uint8_t* row = indexes_.data() + static_cast<std::size_t>(first) * static_cast<std::size_t>(width_);
        for (int x = 0; x < screen_width; ++x) {
            std::fill_n(row + x * across, across, source[x]);
        }
        for (int repeat = first + 1; repeat < shape_.first_row(y + 1); ++repeat) {
            std::copy_n(row, width_, indexes_.data() + static_cast<std::size_t>(repeat) * static_cast<std::size_t>(width_));
        }
    }

    const std::array<Rgb, dac_entries> colours = dac_colours(picture.dac);
    if (format_ == Format::ffv1_mkv) {
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* source = indexes_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
            std::uint8_t* target = frame_->data[0] + static_cast<std::ptrdiff_t>(y) * frame_->linesize[0];
            for (int x = 0; x < width_; ++x) {
                const Rgb& colour = colours[source[x]];
                target[x * 4] = colour.blue;
                target[x * 4 + 1] = colour.green;
                target[x * 4 + 2] = colour.red;
                target[x * 4 + 3] = 0;
            }
        }
        return;
    }
    std::array<std::uint8_t, dac_entries> luma{};
    std::array<int, dac_entries> blue{}, red{};
    for (std::size_t i = 0; i < dac_entries; ++i) {
        const YCbCr each = ycbcr_of(colours[i]);
        luma[i] = rounded(each.luma);
        blue[i] = static_cast<int>(std::lround(each.blue * 64.0));
        red[i] = static_cast<int>(std::lround(each.red * 64.0));
    }
    write_planes(frame_, width_, height_, [this](std::size_t pixel) { return indexes_[pixel]; }, luma.data(), blue.data(),
                 red.data());
}

void VideoRecorder::convert_look(const ScreenPicture& picture)
{
    if (format_ == Format::ffv1_mkv) {
        // Words 0x..RRGGBB are the bytes B, G, R and one unused: the frame's own layout.
        const auto pitch = static_cast<std::size_t>(frame_->linesize[0]) / sizeof(std::uint32_t);
        look_.render(picture.pixels, picture.dac, width_, height_,
                     {reinterpret_cast<std::uint32_t*>(frame_->data[0]), (static_cast<std::size_t>(height_) - 1) * pitch +
                                                                           static_cast<std::size_t>(width_)},
                     pitch);
        return;
    }
    const auto count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    look_pixels_.resize(count);
    look_.render(picture.pixels, picture.dac, width_, height_, look_pixels_, static_cast<std::size_t>(width_));
    // Each pixel a colour of its own: the planes' values per pixel, by the table's rule.
    look_luma_.resize(count);
    look_blue_.resize(count);
    look_red_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t pixel = look_pixels_[i];
        const YCbCr each = ycbcr_of({static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                                     static_cast<std::uint8_t>(pixel)});
        look_luma_[i] = rounded(each.luma);
        look_blue_[i] = static_cast<int>(std::lround(each.blue * 64.0));
        look_red_[i] = static_cast<int>(std::lround(each.red * 64.0));
    }
    write_planes(frame_, width_, height_, [](std::size_t pixel) { return pixel; }, look_luma_.data(), look_blue_.data(),
                 look_red_.data());
}

void VideoRecorder::encode(AVFrame* frame)
{
    int result = ff().avcodec_send_frame(codec_, frame);
    if (result < 0) {
        fail(av_error(result));
    }
    for (;;) {
        result = ff().avcodec_receive_packet(codec_, packet_);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return;
        }
        if (result < 0) {
            fail(av_error(result));
        }
        ff().av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        result = ff().av_interleaved_write_frame(format_context_, packet_);  // takes the packet's data
        if (result < 0) {
            fail(av_error(result));
        }
    }
}

void VideoRecorder::end()
{
    encode(nullptr);
    int result = ff().av_write_trailer(format_context_);
    if (result < 0) {
        fail(av_error(result));
    }
    ff().avio_flush(format_context_->pb);
    if (format_context_->pb->error < 0) {
        fail(av_error(format_context_->pb->error));
    }
    drop();
}

void VideoRecorder::drop()
{
    if (format_context_ != nullptr) {
        if (format_context_->pb != nullptr) {
            ff().av_freep(&format_context_->pb->buffer);
            ff().avio_context_free(&format_context_->pb);
        }
        ff().avformat_free_context(format_context_);
        format_context_ = nullptr;
    }
    ff().avcodec_free_context(&codec_);
    ff().av_frame_free(&frame_);
    ff().av_packet_free(&packet_);
    stream_ = nullptr;
}

}  // namespace emberglass::platform
