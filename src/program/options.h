// The command line of the port. The demo itself has no settings: these only choose how the
// old PC is provided (which display, how long to run, where to dump frames, which directory and
// palette it finds, and the name typed at its prompt).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emberglass {

// The numbers parse_options accepts, both ends included; its error texts are made from these.
struct CountRange {
    std::int64_t least;
    std::int64_t most;
};
inline constexpr CountRange frame_count_range{1, 1'000'000'000};  // --frames, --hold-frame, --record-from, --from
inline constexpr CountRange fps_range{0, 1000};
inline constexpr CountRange record_scale_range{1, 8};
inline constexpr CountRange record_crf_range{0, 63};  // VP9's scale; H.264's ends at 51
inline constexpr int h264_largest_crf = 51;
// The most pixels a video clip's picture may have: 139,264 macroblocks of 16 x 16, the largest
// picture of H.264's highest level (6.2), which is also VP9's at its level 6.2 (35,651,584
// samples). Beyond it no conforming decoder need play the clip, and the encoders' memory grows
// with the picture (2.2 to 2.7 GiB at the largest). FFV1 has no levels: the lossless clip, which
// a lossy one is held against, is held to the same. Every clip's width and height are whole macroblocks
// (320 and 240 or 1200 times the scale), so this is the macroblock count times 256.
inline constexpr std::int64_t video_largest_pixels = 139'264 * 16 * 16;
inline constexpr int video_default_scale = 3;  // 960 x 720 by whole rows

// What --record writes: an animated GIF, or a video clip (H.264 in MP4, VP9 in WebM, lossless
// FFV1 in Matroska).
enum class RecordKind { gif, mp4, webm, mkv };

enum class DisplayKind { automatic, headless, sdl, terminal };

// How the window shows the VGA's pixels: as crisp blocks, or as a VGA monitor showed them.
enum class Look { sharp, crt };

struct Options {
    DisplayKind display = DisplayKind::automatic;
    std::int64_t frames = 0;      // 0: run until Escape
    std::int64_t hold_frame = 0;  // 0: no frame is held
    std::int64_t first_shown_frame = 0;  // --from: the frames before it, the fade too, made unshown; 0: none
    std::optional<int> fps;       // unset: the display's own default
    std::string dump_directory;   // empty: no dump
    std::string record_path;      // empty: no recording
    std::optional<int> record_scale;  // unset: the kind's own (1 for a GIF, 3 for a video clip)
    bool record_aspect = false;
    bool record_stretch = false;   // 4:3 by repeated rows: 320N x 240N, as without it
    // --shape=vga: clips and F12's screenshots at the VGA's own 320N x 200N pixels; else 4:3 by
    // repeated rows (or --record-aspect's blocks). Frame dumps are always the VGA's pixels.
    bool vga_shape = false;
    std::int64_t record_from = 0;  // the clip starts at this animated frame; 0: at the fade-in
    std::optional<RecordKind> record_format;  // --record-format; unset: by the name's ending
    std::optional<int> record_crf;            // --record-crf; unset: the encoder's default here
    bool fullscreen = false;       // the window starts fullscreen
    bool screenshot_stretch = false;  // F12 saves 320 x 240, the 4:3 shape by repeated rows, as without it
    bool inside = false;              // the window starts with the inside view open
    Look look = Look::sharp;          // --look: what the window starts with
    std::string inside_stills_directory;  // --inside-stills: stills of the last frame there; empty: none
    std::string object;        // OBJECT, a path: the demo runs in its directory and is given its name; empty: asked
    std::string palette_path;  // --palette: opened in place of fire2.pal; empty: fire2.pal where the demo runs
    bool samples = false;      // --samples: run in the installed sample directory
    bool show_help = false;
    bool show_version = false;
};

struct ParsedOptions {
    std::optional<Options> options;
    std::string error;  // set when options is empty: one line, without the program name
};

ParsedOptions parse_options(const std::vector<std::string>& arguments);

// The kind a name's ending says (.gif, .mp4, .webm, .mkv, in any letter case), if any.
std::optional<RecordKind> record_kind_of_name(const std::string& path);
// What --record writes: --record-format, else the name's ending, else a GIF.
RecordKind record_kind(const Options& options);

// A video clip's picture, always 4:3: by whole rows, 320N x 240N (N = --record-scale, else
// video_default_scale), or in exact 5N x 6N blocks with --record-aspect, 1600N x 1200N (N = 1
// unless told).
struct VideoShape {
    int scale;
    bool monitor_aspect;
    bool vga = false;  // --shape=vga: 320N x 200N
    constexpr bool stretched_rows() const { return !monitor_aspect && !vga; }
    constexpr std::int64_t width() const { return std::int64_t{320} * scale * (monitor_aspect ? 5 : 1); }
    constexpr std::int64_t height() const { return std::int64_t{monitor_aspect ? 1200 : vga ? 200 : 240} * scale; }
};
VideoShape video_shape(const Options& options);

// A GIF's scale: --record-scale, else 1; with the monitor look 3 (960 x 720), as a video clip's.
int gif_scale(const Options& options);

// The size of the clip --record makes, in pixels. With --look crt it must be at least
// platform::look_least_size, the least at which the look's grille shows.
struct ClipSize {
    std::int64_t width, height;
};
ClipSize clip_size(const Options& options);

// The check of --record's name that needs the file system, so the program makes it before it
// starts: a new file is made only under a .gif, .mp4, .webm or .mkv name, which catches a value that was never meant
// as the clip's name ("--record clip.png"); what is already there (`exists`: a clip to replace,
// a FIFO, a device, a link) is taken as named, and the recorder decides whether it may be
// written (never over the object or palette being loaded). Empty when the name is fine, else the
// usage error.
std::string record_name_problem(const std::string& path, bool exists);

std::string help_text();
std::string version_text();

}  // namespace emberglass
