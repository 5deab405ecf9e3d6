// FFmpeg's libraries, loaded the first time a video clip is recorded rather than when the
// program starts: linked in, they and the hundred-odd libraries they bring (codecs, network
// and disc readers) cost every run, even `--version`, some 50 ms of processor time before the
// prompt. The video recorder calls them through this table of the functions it uses.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <string>

namespace emberglass::platform {

#define EMBERGLASS_VIDEO_FUNCTIONS(X)                                                                              \
    X(av_dict_free) X(av_dict_set) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer)                       \
    X(av_frame_make_writable) X(av_free) X(av_freep) X(av_interleaved_write_frame) X(av_log_set_level)             \
    X(av_malloc) X(av_opt_set) X(av_packet_alloc) X(av_packet_free) X(av_packet_rescale_ts) X(av_strdup)           \
    X(av_strerror) X(av_write_trailer) X(avcodec_alloc_context3) X(avcodec_find_encoder_by_name)                   \
    X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_from_context) X(avcodec_receive_packet)          \
    X(avcodec_send_frame) X(avformat_alloc_output_context2) X(avformat_free_context) X(avformat_new_stream)        \
    X(avformat_write_header) X(avio_alloc_context) X(avio_context_free) X(avio_flush)

struct VideoLibraries {
#define EMBERGLASS_VIDEO_POINTER(name) decltype(&::name) name = nullptr;
    EMBERGLASS_VIDEO_FUNCTIONS(EMBERGLASS_VIDEO_POINTER)
#undef EMBERGLASS_VIDEO_POINTER
};

// The libraries of the versions this program was built with (libavcodec.so.59 …), loaded once;
// null, and `problem` saying why, when they or one of the functions cannot be found.
const VideoLibraries* load_video_libraries(std::string& problem);

}  // namespace emberglass::platform
