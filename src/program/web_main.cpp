// The program in a web page: the page's options (from its address, as a command line), the web
// display and console, then the demo's entry function. The page starts a fresh instance of the
// program for every run, so each run begins with the whole PC and core as at power-on, and
// the run's end (the banner, or a message and exit_process) hands the page its exit status.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/demo.h"
#include "inside/inside_view.h"
#include "mesh/object_format.h"
#include "platform/backends/web/web_console.h"
#include "platform/backends/web/web_host.h"
#include "platform/machine.h"
#include "program/options.h"

namespace {

using namespace emberglass;

[[noreturn]] void fail(platform::Console& console, const std::string& message, int status)
{
    console.write("emberglass: " + message + "\n");
    std::exit(status);
}

}  // namespace

// For the page, before a run, with an instance of the program that runs no main: why an object's
// bytes (one that came in a link) cannot be loaded, in the loader's words; empty when they can.
extern "C" EMSCRIPTEN_KEEPALIVE const char* emberglass_object_problem(const std::uint8_t* bytes, int size)
{
    static mesh::MeshStore store;
    static std::string problem;
    problem = mesh::parse_object(std::span(bytes, static_cast<std::size_t>(size)), store).problem;
    return problem.c_str();
}

int main(int argc, char** argv)
{
    static platform::WebConsole console;
    platform::machine.console = &console;

    const ParsedOptions parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        fail(console, parsed.error, 2);
    }
    const Options& options = *parsed.options;
    if (options.show_help || options.show_version) {
        console.write(options.show_help ? help_text() : version_text());
        std::exit(0);
    }
    if (options.display != DisplayKind::automatic || !options.dump_directory.empty() ||
        !options.record_path.empty() || !options.inside_stills_directory.empty()) {
        fail(console, "in a web page the picture is the page's own: --display, --dump-frames, --record and "
                      "--inside-stills are for the command line",
             2);
    }
    // The page's directory is the only one there is: the page answers the prompt itself (?object=).
    if (!options.object.empty() || !options.palette_path.empty() || options.samples) {
        fail(console, "in a web page the files are the page's own: an OBJECT, --palette and --samples are for "
                      "the command line",
             2);
    }

    static platform::WebHost display(platform::adapter, platform::machine.keyboard, options.fps.value_or(70),
                                     options.hold_frame, options.first_shown_frame);
    static inside::InsideView inside_view;
    inside_view.set_open(options.inside);
    display.set_side_panels(&inside_view);
    platform::machine.host = &display;
    platform::add_observer(display);
    platform::machine.frame_limit = options.frames;
    platform::machine.hold_frame = options.hold_frame;
    platform::machine.first_shown_frame = options.first_shown_frame;
    // An asynchronous main's own return value does not reach the page: the status goes through exit.
    std::exit(app::demo_main(argc, argv));
}
