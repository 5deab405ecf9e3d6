/*
 * Turns the command line into either a filled set of options or a one-line problem, and supplies
 * the help and version texts. The arguments are walked once from left to right, and the first one
 * that cannot be accepted ends the walk, discarding what was gathered before it. Numbers go
 * through one parser that is given the permitted range, and the same range constant then words the
 * refusal. Nothing is printed or opened here: showing help, reporting a problem and acting on the
 * options are left to the caller.
 */
#include "options.h"

#include <charconv>
#include <string>
#include <string_view>

namespace emberglass {
namespace {

// A whole number in `range`, all of `text`.
bool parse_count(std::string_view text, CountRange range, std::int64_t& value)
{
    // from_chars skips no blanks and accepts no plus sign, so " 70" and "+70" fail, as does empty
    // text. A number too large for 64 bits is reported as an error and does not wrap round.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters: "70x" parses as 70 but stops at the x. Both
    // bounds are inclusive. An out-of-range number has already been stored in `value`, so callers
    // must not use it after false.
    return error == std::errc{} && end == text.data() + text.size() && value >= range.least && value <= range.most;
}

// Must be given the same range as the parse_count call that failed, or the message would state
// other limits than those applied.
std::string range_error(std::string_view name, CountRange range, std::string_view given)
{
    return std::string(name) + " needs a whole number from " + std::to_string(range.least) + " to " +
           std::to_string(range.most) + ", not '" + std::string(given) + "'";
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& arguments)
{
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        // Splits at the first '=' only, so "--record=a=b.gif" gives the name "--record" and the
        // value "a=b.gif". The value is copied out before the name is cut. Short options are not
        // split: "-h=1" stays whole and ends up as an unknown option.
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        // Advances the loop's own `i` when it uses the next argument, so it must be called at most
        // once per option. That argument is taken whatever it looks like: "--record --fps" names a
        // file "--fps".
        const auto take_value = [&]() -> std::optional<std::string> {
            if (value) {
                return value;
            }
            if (i + 1 < arguments.size()) {
                return arguments[++i];
            }
            return std::nullopt;
        };
        // Each name listed here needs its own branch below, except "--dump-frames", which is the
        // final else. A name added only here would have its value stored as the dump directory.
        const bool takes_value = name == "--display" || name == "--frames" || name == "--dump-frames" ||
                                 name == "--fps" || name == "--hold-frame" || name == "--record" ||
                                 name == "--record-scale";
        if (!takes_value && value) {
            return {std::nullopt, "option '" + name + "' takes no value"};
        }

        if (name == "--help" || name == "-h") {
            // The walk goes on after this, so a bad argument after "--help" is still refused.
            options.show_help = true;
        } else if (name == "--version") {
            options.show_version = true;
        } else if (name == "--record-aspect") {
            options.record_aspect = true;
        } else if (takes_value) {
            const std::optional<std::string> given = take_value();
            // Only a missing value is caught here. An empty one, as in "--fps=", passes and is
            // refused by the branch for its option.
            if (!given) {
                return {std::nullopt, "option '" + name + "' needs a value"};
            }
            if (name == "--display") {
                if (*given == "auto") {
                    options.display = DisplayKind::automatic;
                } else if (*given == "headless") {
                    options.display = DisplayKind::headless;
                } else if (*given == "sdl") {
                    options.display = DisplayKind::sdl;
                } else if (*given == "terminal") {
                    options.display = DisplayKind::terminal;
                } else {
                    return {std::nullopt, "unknown display '" + *given + "' (available: auto, sdl, terminal, headless)"};
                }
            } else if (name == "--frames" || name == "--hold-frame") {
                // parse_count writes straight into the chosen field. A refused number may be left
                // there, but the return below drops the whole set of options.
                std::int64_t& count = name == "--frames" ? options.frames : options.hold_frame;
                if (!parse_count(*given, frame_count_range, count)) {
                    return {std::nullopt, range_error(name, frame_count_range, *given)};
                }
            } else if (name == "--fps") {
                std::int64_t rate = 0;
                if (!parse_count(*given, fps_range, rate)) {
                    return {std::nullopt, range_error(name, fps_range, *given)};
                }
                // Narrowed only after the range check, so the bounds of fps_range must fit in an
                // int.
                options.fps = static_cast<int>(rate);
            } else if (name == "--record-scale") {
                std::int64_t scale = 0;
                if (!parse_count(*given, record_scale_range, scale)) {
                    return {std::nullopt, range_error(name, record_scale_range, *given)};
                }
                options.record_scale = static_cast<int>(scale);
            } else if (name == "--record") {
                if (given->empty()) {
                    return {std::nullopt, "--record needs a file name"};
                }
                options.record_path = *given;
            } else {
                if (given->empty()) {
                    return {std::nullopt, "--dump-frames needs a directory name"};
                }
                options.dump_directory = *given;
            }
        } else if (name.starts_with("-")) {
            // A lone "-" is refused here too, but "--record -" works because take_value has
            // already consumed the dash.
            return {std::nullopt, "unknown option '" + name + "'"};
        } else {
            return {std::nullopt, "unexpected argument '" + name + "' (the object file is chosen at the prompt)"};
        }
    }
    // An empty problem goes with filled options. A repeated option keeps its last value, and
    // combinations of options are not checked against each other here.
    return {options, {}};
}

std::string help_text()
{
    // Taken from the constants the parser checks against, so the help follows a changed range. The
    // defaults and other numbers in the text below are written out and must be edited by hand.
    const std::string record_scales =
        std::to_string(record_scale_range.least) + " to " + std::to_string(record_scale_range.most);
    return "Usage: emberglass [OPTION]...\n"
           "Shows a turning object, environment-mapped with a burning fire, on an emulated\n"
           "320x200 VGA screen. Run it in a directory with .v10 objects and fire2.pal; it\n"
           "lists the objects, asks for one, and runs until Escape.\n"
           "\n"
           "Options:\n"
           "  --display NAME     how the screen is shown: auto (the default: a window where a\n"
           "                     graphical display is available, else the terminal, else\n"
           "                     headless), sdl (a window), terminal (in this terminal, in\n"
           "                     coloured half blocks), or headless (no picture; frames can\n"
           "                     still be dumped)\n"
           "  --fps N            at most N frames per second; 0 runs as fast as the machine allows,\n"
           "                     as the original did (default: 70 when shown or recorded,\n"
           "                     else 0)\n"
           "  --frames N         press Escape after N animated frames have been shown\n"
           "  --hold-frame N     hold animated frame N on the screen until a key is pressed\n"
           "                     (for screenshots and tests; needs a window or terminal)\n"
           "  --dump-frames DIR  write every frame as DIR/frame-NNNNN.png (created if missing):\n"
           "                     frame 0 is the picture faded in, 1..N the animated frames;\n"
           "                     8-bit indexed PNG, pixels and palette exactly as the VGA held them\n"
           "  --record FILE.gif  record what the screen shows, from the fade-in to the end, as an\n"
           "                     animated GIF (at most 50 pictures a second, as browsers play them;\n"
           "                     with --fps 0 every picture once, 2/100 s each). A file is replaced\n"
           "                     only when the clip is complete; a FIFO or device is written in\n"
           "                     place; '-' is standard output (the dialogue then goes to\n"
           "                     standard error)\n"
           "  --record-scale N   enlarge the recorded pixels N times (" +
           record_scales + "; default 1)\n"
           "  --record-aspect    record at the 4:3 shape of a monitor: each pixel 5N x 6N\n"
           "  -h, --help         show this help and exit\n"
           "      --version      show the version and exit\n"
           "\n"
           "\n"
           "In the window: Escape or the close button ends the run, F11 or Alt+Enter toggles\n"
           "fullscreen, F12 saves the screen as emberglass-NNNN.png in the current directory.\n"
           "In the terminal: Escape ends the run; Ctrl-C stops it at once.\n"
           "\n"
           "Exit status: 0 after Escape, 1 when a file cannot be loaded or written (standard\n"
           "output included) or no display can be opened, 2 for a bad command line, 129 when\n"
           "the terminal the picture is shown in goes away.\n";
}

std::string version_text()
{
    // Joined by the compiler as adjacent literals, so EMBERGLASS_VERSION must be defined as a
    // quoted string.
    return "emberglass " EMBERGLASS_VERSION "\n";
}

}  // namespace emberglass
