// The program: the port's options, the emulated PC's backend, then the demo's entry function.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/demo.h"
#include "basics/lane_sets.h"
#include "display/palette.h"
#include "inside/inside_view.h"
#include "inside/stills.h"
#include "output_files/output_file.h"
#include "platform/answered_console.h"
#include "platform/backends/headless/headless_host.h"
#include "platform/backends/terminal/terminal_host.h"
#include "platform/machine.h"
#include "platform/outputs/clip_file.h"
#include "platform/outputs/frame_dumper.h"
#include "platform/outputs/gif_recorder.h"
#include "platform/pc/listing.h"
#include "platform/report_error.h"
#include "platform/stdio_console.h"
#include "program/options.h"
#include "program/start_place.h"
#ifdef EMBERGLASS_HAVE_SDL
#include "platform/backends/sdl/sdl_host.h"
#endif
#ifdef EMBERGLASS_HAVE_VIDEO
#include "platform/outputs/video_recorder.h"
#endif

namespace {

using namespace emberglass;

// Text for standard output, such as the help; a failed write is kept for the end of the run, with
// its reason (the write that fails may be one made inside fputs, before the text is all there).
void write_standard_output(const std::string& text)
{
    errno = 0;
    if (std::fputs(text.c_str(), stdout) == EOF && platform::machine.standard_output_error == 0) {
        platform::machine.standard_output_error = errno != 0 ? errno : EIO;
    }
}

int fail(const std::string& message, int status)
{
    platform::report_error(message);
    return status;
}

// Whether two paths from the command line name the same place, as far as their words tell
// (neither need exist yet).
bool same_path(const std::string& first, const std::string& second)
{
    if (first.empty() || second.empty() || second == platform::ClipFile::standard_output_name) {
        return false;
    }
    const auto normal = [](const std::string& given) {
        std::error_code failure;
        std::filesystem::path path = std::filesystem::absolute(given, failure);
        path = (failure ? std::filesystem::path(given) : path).lexically_normal();
        return path.has_filename() ? path : path.parent_path();
    };
    return normal(first) == normal(second);
}

platform::PictureShape screenshot_shape(const Options& options)
{
    return options.vga_shape ? platform::PictureShape::vga : platform::PictureShape::stretched;
}

// The inside view the displays that have one show, open from the start with --inside.
inside::InsideView& inside_view(const Options& options)
{
    static inside::InsideView view;
    view.set_open(options.inside);
    return view;
}

// The display backend, chosen before the dialogue so that a missing display is reported before
// anyone has typed a name. Empty with `error` set when the chosen display cannot be had.
std::unique_ptr<platform::Host> open_display(const Options& options, const StartPlace& place, std::string& error)
{
#ifdef EMBERGLASS_HAVE_SDL
    const bool want_window = options.display == DisplayKind::sdl ||
                             (options.display == DisplayKind::automatic && platform::graphical_display_named());
    if (want_window) {
        auto window =
            platform::SdlHost::open(platform::adapter, platform::machine.keyboard, options.fps.value_or(70), error);
        if (window) {
            window->set_screenshot_directory(place.started_in);
            window->set_screenshot_shape(screenshot_shape(options));
            if (options.fullscreen) {
                window->start_fullscreen();
            }
            if (options.look == Look::crt) {
                window->start_with_look();
            }
            window->set_side_panels(&inside_view(options));
        }
        if (window || options.display == DisplayKind::sdl) {
            return window;
        }
        error.clear();  // automatic: no window, so headless
    }
#else
    if (options.display == DisplayKind::sdl) {
        error = "this build has no window display (it was built without SDL2)";
        return nullptr;
    }
#endif
    const bool want_terminal = options.display == DisplayKind::terminal ||
                               (options.display == DisplayKind::automatic && platform::terminal_available());
    if (want_terminal) {
        auto terminal = platform::TerminalHost::open(platform::adapter, platform::machine.keyboard,
                                                     options.fps.value_or(70), error);
        if (terminal) {
            terminal->set_side_panels(&inside_view(options));
            terminal->set_screenshot_directory(place.started_in);
            terminal->set_screenshot_shape(screenshot_shape(options));
            terminal->set_screenshot_look(options.look == Look::crt);
        }
        return terminal;
    }
    // A recording plays in real time, so it is paced as a window would be, on the clip's own
    // clock: it is made as fast as the machine allows. Any other run given --fps keeps that pace
    // on the real clock too.
    const bool wall_paced = options.fps.value_or(0) > 0 && options.record_path.empty();
    return std::make_unique<platform::HeadlessHost>(
        options.fps.value_or(options.record_path.empty() ? 0 : 70),
        wall_paced ? platform::HeadlessHost::WallClock::paced : platform::HeadlessHost::WallClock::free);
}

// The PC as the command line sets it up around the demo: its console (the name answered at the
// prompt; the dialogue on standard error when the recording takes standard output) and the
// palette found elsewhere.
void wire_machine(const Options& options, const StartPlace& place)
{
    const bool clip_on_standard_output = options.record_path == platform::ClipFile::standard_output_name;
    static platform::StdioConsole standard_streams(stdin, clip_on_standard_output ? stderr : stdout);
    platform::machine.console = &standard_streams;
    if (!place.answer.empty()) {
        static platform::AnsweredConsole answered(standard_streams, place.answer);
        platform::machine.console = &answered;
    }
    if (!options.palette_path.empty()) {
        platform::machine.redirect = {display::palette_file_name, options.palette_path.c_str()};
    }
}

// A run as the command line sets it up, filled in by the steps below in order. Members go in
// reverse order: the outputs are discarded before the display closes.
struct Setup {
    Options options;
    RecordKind record_kind = RecordKind::gif;
    std::optional<StartPlace> place{};
    std::unique_ptr<platform::Host> display{};
    bool headless = false;
    std::unique_ptr<platform::FrameDumper> dumper{};
    std::unique_ptr<platform::ClipRecorder> recorder{};
    std::unique_ptr<inside::InsideStills> stills{};
};

// Where a step of the start ends the run: the exit status, the reason having been reported
// (fail). Empty when the run goes on.
using Stop = std::optional<int>;

// The checks of the command line that need no display, in the order their messages are given:
// the clip's name and whether this build records its kind, the frames' directory against the
// clip, the place the demo runs in (which makes the options' paths name the same files there),
// and a clip for standard output when that is a terminal.
Stop check_options(Setup& setup)
{
    Options& options = setup.options;
    struct stat record_status {};
    const bool record_exists = lstat(options.record_path.c_str(), &record_status) == 0;
    if (const std::string problem = record_name_problem(options.record_path, record_exists); !problem.empty()) {
        return fail(problem + " (try 'emberglass --help')", 2);
    }
    setup.record_kind = emberglass::record_kind(options);
#ifndef EMBERGLASS_HAVE_VIDEO
    if (!options.record_path.empty() && setup.record_kind != RecordKind::gif) {
        return fail("cannot record to '" + options.record_path + "': this build has no video recording (" +
                        EMBERGLASS_VIDEO_LACKING + "); a .gif can be recorded",
                    1);
    }
#else
    if (!options.record_path.empty() && setup.record_kind != RecordKind::gif) {
        if (const std::string problem = platform::VideoRecorder::libraries_problem(); !problem.empty()) {
            return fail("cannot record to '" + options.record_path + "': " + problem + "; a .gif can be recorded", 1);
        }
    }
#endif
    if (same_path(options.dump_directory, options.record_path)) {
        return fail("--dump-frames and --record name the same place '" + options.record_path +
                        "': the frames' directory cannot be the clip (try 'emberglass --help')",
                    2);
    }
    std::string error;
    setup.place = find_start_place(options, error);
    if (!setup.place) {
        return fail(error, 1);
    }
    if (options.record_path == platform::ClipFile::standard_output_name && isatty(STDOUT_FILENO) == 1) {
        return fail("--record - writes the clip to standard output, which is a terminal here (try 'emberglass --help')",
                    2);
    }
    return std::nullopt;
}

// The display, and the options it cannot serve.
Stop choose_display(Setup& setup)
{
    std::string error;
    setup.display = open_display(setup.options, *setup.place, error);
    if (!setup.display) {
        return fail(error, 1);
    }
    setup.headless = dynamic_cast<platform::HeadlessHost*>(setup.display.get()) != nullptr;
    if (setup.headless && setup.options.hold_frame > 0) {
        return fail("--hold-frame needs a display that takes keys (a window or a terminal)", 2);
    }
    return std::nullopt;
}

// The outputs that observe the display: the frame dumper, the clip recorder and the inside view's
// stills, each where the options ask for it.
Stop make_outputs(Setup& setup)
{
    const Options& options = setup.options;
    // The directory is made when graphics mode begins, so that a run refused at the prompt leaves
    // nothing behind; what is already there must be a directory.
    if (!options.dump_directory.empty()) {
        if (const std::string problem = output_files::directory_problem(options.dump_directory); !problem.empty()) {
            return fail("cannot use '" + options.dump_directory + "' for frames: " + problem, 1);
        }
        setup.dumper = std::make_unique<platform::FrameDumper>(options.dump_directory);
        platform::add_observer(*setup.dumper);
    }

    // Unpaced, the display's clock stands still between frames: the clip then holds every
    // picture once.
    const bool unpaced = options.fps.has_value() && *options.fps == 0;
    const RecordKind record_kind = setup.record_kind;
    std::unique_ptr<platform::ClipRecorder>& recorder = setup.recorder;
    if (!options.record_path.empty()) {
        const int fps = options.fps.value_or(platform::RefreshClock::refresh_rate);
        // A clip records what is shown: with --from, it starts at the first frame shown.
        const platform::ClipTiming timing{unpaced, std::max(options.record_from, options.first_shown_frame),
                                          platform::GifRecorder::even_frame_centiseconds(fps), fps};
        if (record_kind == RecordKind::gif) {
            recorder = std::make_unique<platform::GifRecorder>(
                options.record_path,
                platform::RecordShape{gif_scale(options), options.record_aspect,
                                      !options.record_aspect && !options.vga_shape, options.look == Look::crt},
                timing);
        }
#ifdef EMBERGLASS_HAVE_VIDEO
        else {
            // 4:3 by whole rows (960 x 720 unless scaled), or exactly with --record-aspect; or the
            // VGA's own pixels, 960 x 600, with --shape=vga.
            const VideoShape video = video_shape(options);
            const platform::RecordShape shape{video.scale, video.monitor_aspect, video.stretched_rows(),
                                              options.look == Look::crt};
            const auto format = record_kind == RecordKind::mp4    ? platform::VideoRecorder::Format::h264_mp4
                                : record_kind == RecordKind::webm ? platform::VideoRecorder::Format::vp9_webm
                                                                  : platform::VideoRecorder::Format::ffv1_mkv;
            recorder = std::make_unique<platform::VideoRecorder>(options.record_path, format, shape, timing,
                                                                 options.record_crf.value_or(-1));
        }
#endif
        if (const std::string problem = recorder->prepare(); !problem.empty()) {
            return fail("cannot record to '" + options.record_path + "': " + problem, 1);
        }
        platform::add_observer(*recorder);
    }

    if (!options.inside_stills_directory.empty()) {
        const std::string& directory = options.inside_stills_directory;
        if (const std::string problem = output_files::directory_problem(directory); !problem.empty()) {
            return fail("cannot use '" + directory + "' for the inside stills: " + problem, 1);
        }
        setup.stills = std::make_unique<inside::InsideStills>(options.inside_stills_directory, options.frames);
        platform::add_observer(*setup.stills);
    }
    return std::nullopt;
}

// The PC around the demo: its directory, console and display and the run's limits, with a word
// for the runs that would otherwise leave the user guessing.
Stop prepare_machine(Setup& setup)
{
    const Options& options = setup.options;
    const StartPlace& place = *setup.place;
    std::string error;
    if (!enter_start_place(place, error)) {
        return fail(error, 1);
    }
    wire_machine(options, place);
    platform::machine.host = setup.display.get();
    platform::machine.frame_limit = options.frames;
    platform::machine.hold_frame = options.hold_frame;
    platform::machine.first_shown_frame = options.first_shown_frame;
    // Nothing to list and nothing answered: the demo's dialogue stays as it is, with a hint beside it.
    if (place.answer.empty() && platform::object_files_in_current_directory().empty()) {
        platform::report_error("there is no .v10 object here to choose: give one's path, as in 'emberglass "
                               "path/to/torus.v10', or try 'emberglass --samples'");
    }
    if (place.shipped_palette) {
        std::cerr << "emberglass: no " << display::palette_file_name << " beside " << place.answer
                  << ", so it is shown with the shipped palette (" << options.palette_path
                  << "; --palette FILE names another)\n";
    }
    if (setup.headless && options.frames == 0) {
        std::cerr << "emberglass: no window or terminal here, so the headless display shows nothing and takes "
                     "no keys; it runs until interrupted (use --frames N to stop after N frames)\n";
    }
    return std::nullopt;
}

int run(int argc, char** argv)
{
    // A closed pipe on standard output is reported as a failed write (EPIPE), with a message and
    // status 1, rather than ending the program silently.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a write past the file size limit (ulimit -f) fails with EFBIG, which the output
    // reports ("File too large") and cleans up after, rather than ending the run unseen.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedOptions parsed = parse_options(arguments);
    if (!parsed.options) {
        return fail(parsed.error + " (try 'emberglass --help')", 2);
    }
    if (parsed.options->show_help) {
        write_standard_output(help_text());
        return platform::finish_standard_output(0);
    }
    if (parsed.options->show_version) {
        write_standard_output(version_text());
        return platform::finish_standard_output(0);
    }

    Setup setup{*parsed.options};
    for (const auto step : {check_options, choose_display, make_outputs, prepare_machine}) {
        if (const Stop stopped = step(setup)) {
            return *stopped;
        }
    }
    return platform::finish_standard_output(app::demo_main(argc, argv));
}

}  // namespace

int main(int argc, char** argv)
{
    // The vector lanes of every frame: the widest the processor has, or those named (to compare
    // them, and for the tests).
    if (const char* lanes = std::getenv("EMBERGLASS_LANES"); lanes != nullptr && *lanes != '\0') {
        if (const std::optional<std::string> problem = choose_lane_set(lanes)) {
            platform::report_error(*problem);
            return platform::finish_standard_output(2);
        }
    }
    // Whatever goes wrong beyond the checks above (memory, a thread that cannot be started) is
    // still one line and status 1; the outputs have been discarded by their destructors.
    try {
        return run(argc, argv);
    } catch (const std::exception& failure) {
        platform::machine.observers = {};
        platform::report_error(failure.what());
    } catch (...) {
        platform::machine.observers = {};
        platform::report_error("an unexpected failure");
    }
    return platform::finish_standard_output(1);
}
