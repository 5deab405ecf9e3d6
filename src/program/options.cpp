/*
 * Turns the command line into an Options value or a single error text, and works out from those
 * options what kind and size of clip a recording has. One table, port_options, drives the parsing:
 * the definitions given to split_words are built from it, and each option found is handed to that
 * entry's taker, which checks the value and stores it. Only when every option has been stored are
 * the combinations checked, because those rules depend on several fields at once. The first
 * problem met ends the parse, and no Options are returned with it. The clip functions at the end
 * take finished Options and also serve the combination checks, so a size that is refused is
 * computed the same way as one that is reported.
 */
#include "program/options.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "command_line/gnu_options.h"
#include "platform/outputs/look_size.h"

namespace emberglass {
namespace {

// A whole number in `range`, all of `text`.
bool parse_count(std::string_view text, CountRange range, std::int64_t& value)
{
    // from_chars takes no leading space and no plus sign, and reports a number too large for 64
    // bits as an error. It stores what it has read even when more text follows: "12x" leaves 12 in
    // `value` although the function returns false, so callers must not use `value` after a
    // refusal.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test is what refuses "12x", where from_chars itself succeeds and stops at the x.
    // Both ends of the range are allowed values.
    return error == std::errc{} && end == text.data() + text.size() && value >= range.least && value <= range.most;
}

// Empty text, trailing letters, overflow and a number outside the range all get this one message,
// since parse_count does not tell them apart.
std::string range_error(std::string_view name, CountRange range, std::string_view given)
{
    return std::string(name) + " needs a whole number from " + std::to_string(range.least) + " to " +
           std::to_string(range.most) + ", not '" + std::string(given) + "'";
}

using Problem = std::optional<std::string>;  // an error text; empty when the value is taken

// Adds the error text to parse_count. `count` may already have been overwritten when a problem is
// returned.
Problem take_count(std::string_view dashed, const std::string& value, CountRange range, std::int64_t& count)
{
    if (!parse_count(value, range, count)) {
        return range_error(dashed, range, value);
    }
    return std::nullopt;
}

// Refusing an empty value here gives the later checks a rule to lean on: combination_problem reads
// an empty record_path or inside_stills_directory as the option not having been given.
Problem take_name(std::string_view dashed, const std::string& value, std::string_view what, std::string& name)
{
    if (value.empty()) {
        return std::string(dashed) + " needs " + std::string(what);
    }
    name = value;
    return std::nullopt;
}

// The first parameter is unnamed because this message does not use it, but it must stay: every
// taker has the one signature that Take::Function points to. Names match exactly, so "SDL" is
// unknown. The list in the error text is typed by hand and has to follow the table.
Problem take_display(std::string_view, const std::string& value, Options& options)
{
    constexpr std::array<std::pair<std::string_view, DisplayKind>, 4> displays{{
        {"auto", DisplayKind::automatic},
        {"headless", DisplayKind::headless},
        {"sdl", DisplayKind::sdl},
        {"terminal", DisplayKind::terminal},
    }};
    for (const auto& [display_name, kind] : displays) {
        if (value == display_name) {
            options.display = kind;
            return std::nullopt;
        }
    }
    return "unknown display '" + value + "' (available: auto, sdl, terminal, headless)";
}

Problem take_look(std::string_view, const std::string& value, Options& options)
{
    if (value == "sharp" || value == "crt") {
        options.look = value == "crt" ? Look::crt : Look::sharp;
        return std::nullopt;
    }
    return "unknown look '" + value + "' (available: sharp, crt)";
}

// The field is a template argument and not a captured variable, so each flag gets a plain function
// of its own that fits in a function pointer. Nothing here sets a flag back to false.
template <bool Options::*flag>
Problem set_flag(std::string_view, const std::string&, Options& options)
{
    options.*flag = true;
    return std::nullopt;
}

// The count is written straight into the field, even by a value that is then refused:
// "--frames=12x" leaves 12 there. That has no effect outside, because parse_options returns no
// Options once a taker reports a problem.
template <std::int64_t Options::*count>
Problem take_frame_count(std::string_view dashed, const std::string& value, Options& options)
{
    return take_count(dashed, value, frame_count_range, options.*count);
}

// A count that the options keep as an int (the number of frames a second, a scale).
template <auto field, const CountRange& range>
Problem take_int(std::string_view dashed, const std::string& value, Options& options)
{
    // The number goes through a 64-bit local, so the field changes only when the value is
    // accepted. The assignment below also fits optional fields such as record_scale and
    // record_crf, where it marks them as given.
    std::int64_t count = 0;
    if (Problem problem = take_count(dashed, value, range, count)) {
        return problem;
    }
    // The cast is not checked, so a range used with this taker must lie within an int.
    options.*field = static_cast<int>(count);
    return std::nullopt;
}

// Serves three lookups: the word given to --record-format, the ending of a file name (with a dot
// put before it), and the name of a kind in error texts. A new kind added here is accepted by the
// first two at once, but the lists written out in the messages and the help must be changed by
// hand.
constexpr std::array<std::pair<std::string_view, RecordKind>, 4> record_kinds{{
    {"gif", RecordKind::gif},
    {"mp4", RecordKind::mp4},
    {"webm", RecordKind::webm},
    {"mkv", RecordKind::mkv},
}};

// Gives an empty view for a kind that is not in the table.
std::string_view record_kind_name(RecordKind kind)
{
    for (const auto& [name, each] : record_kinds) {
        if (each == kind) {
            return name;
        }
    }
    return {};
}

// Why the video clip of `shape` cannot be made as `kind`, naming the largest of its shape that can.
Problem video_size_problem(RecordKind kind, VideoShape shape)
{
    const auto fits = [](VideoShape each) { return each.width() * each.height() <= video_largest_pixels; };
    if (fits(shape)) {
        return std::nullopt;
    }
    // Counts the scale down until the clip fits, keeping the shape. By the help text,
    // --record-aspect makes 1600 x 1200 at scale 1: scale 5 would be 8000 x 6000, or 48000000
    // pixels, over the 35651584 named below, while scale 4 is 6400 x 4800, or 30720000, and is the
    // one suggested.
    VideoShape largest = shape;
    while (largest.scale > 1 && !fits(largest)) {
        --largest.scale;
    }
    const auto size = [](VideoShape each) {
        return std::to_string(each.width()) + " x " + std::to_string(each.height());
    };
    // Rebuilds the options that lead to this shape, so the suggestion in the message can be typed
    // as it stands. The aspect and VGA shapes cannot both be set here, since combination_problem
    // refuses that pair before it calls this function.
    const std::string options = shape.monitor_aspect ? "--record-aspect --record-scale "
                                : shape.vga          ? "--shape=vga --record-scale "
                                                     : "--record-scale ";
    // The last case stands for mkv: the caller leaves GIFs out. The two figures are the same
    // limit, as a macroblock is 16 x 16 pixels and 139264 x 256 = 35651584.
    const std::string limit = kind == RecordKind::mp4    ? "H.264 takes (139264 macroblocks at level 6.2)"
                              : kind == RecordKind::webm ? "VP9 takes (35651584 pixels at level 6.2)"
                                                         : "a video clip is given (35651584 pixels, H.264's and VP9's most)";
    return options + std::to_string(shape.scale) + " makes a " + size(shape) + " video clip, more than " + limit +
           ": the largest is " + size(largest) + " (" + options + std::to_string(largest.scale) + ")";
}
// The loop above stops at scale 1 whether or not that fits, so its suggestion is only right if
// scale 1 is within the limit. This checks it for the monitor aspect shape when the code is
// compiled.
static_assert(VideoShape{1, true}.width() * VideoShape{1, true}.height() <= video_largest_pixels,
              "every shape can be recorded at scale 1");

// Giving 4:3 stores false, so it can stand beside --record-aspect or --record-stretch; only vga
// conflicts with them. A later --shape replaces an earlier one.
Problem take_shape(std::string_view, const std::string& value, Options& options)
{
    if (value != "4:3" && value != "vga") {
        return "unknown shape '" + value + "' (available: 4:3, vga)";
    }
    options.vga_shape = value == "vga";
    return std::nullopt;
}

// The word must match in lower case, while record_kind_of_name accepts the ending of a file name
// in either case.
Problem take_record_format(std::string_view, const std::string& value, Options& options)
{
    for (const auto& [name, kind] : record_kinds) {
        if (value == name) {
            options.record_format = kind;
            return std::nullopt;
        }
    }
    return "unknown recording format '" + value + "' (available: gif, mp4, webm, mkv)";
}

// How an option is taken: `dashed` is the option as errors name it ("--frames"); `value` is
// empty for one without. It has no default, so an option listed without it does not compile.
struct Take {
    using Function = Problem (*)(std::string_view dashed, const std::string& value, Options& options);
    // A template, because the language allows only one user-defined conversion in an implicit
    // chain. With a parameter of type Function, a lambda in the table would need two, first to the
    // pointer and then to Take. Here the lambda arrives as its own type and becomes a pointer in
    // the initializer, which works only while it captures nothing.
    template <typename Taker>
    constexpr Take(Taker taker) : function(taker)  // implicit: the table gives lambdas and functions
    {
    }
    Function function;
};

// Every option of the port, and what it sets: the definitions command_line::split_words works
// from are made from this table, so no option can be defined without being taken.
struct PortOption {
    // Without the dashes: parse_options puts "--" before it for the error texts.
    std::string_view name;
    bool takes_value;
    // '\0' means the option has no short form.
    char short_name;
    bool shapes_recording;  // means nothing without --record
    Take take;
};

// The size has to change with the entries: too small gives too many initializers, and too large
// leaves an entry whose Take has no default, so neither compiles. The order matters in one place.
// Without --record, combination_problem names the first recording option in table order, so
// "--record-crf=20 --record-scale=2" is answered with --record-scale.
constexpr std::array<PortOption, 23> port_options{{
    {"display", true, '\0', false, take_display},
    {"fps", true, '\0', false, take_int<&Options::fps, fps_range>},
    {"frames", true, '\0', false, take_frame_count<&Options::frames>},
    {"hold-frame", true, '\0', false, take_frame_count<&Options::hold_frame>},
    {"from", true, '\0', false, take_frame_count<&Options::first_shown_frame>},
    {"dump-frames", true, '\0', false,
     [](std::string_view dashed, const std::string& value, Options& options) {
         return take_name(dashed, value, "a directory name", options.dump_directory);
     }},
    // Its name is checked with the file system: record_name_problem.
    {"record", true, '\0', false,
     [](std::string_view dashed, const std::string& value, Options& options) {
         return take_name(dashed, value, "a file name", options.record_path);
     }},
    {"record-scale", true, '\0', true, take_int<&Options::record_scale, record_scale_range>},
    {"record-aspect", false, '\0', true, set_flag<&Options::record_aspect>},
    {"palette", true, '\0', false,
     [](std::string_view dashed, const std::string& value, Options& options) {
         return take_name(dashed, value, "a file name", options.palette_path);
     }},
    {"samples", false, '\0', false, set_flag<&Options::samples>},
    {"help", false, 'h', false, set_flag<&Options::show_help>},
    {"version", false, '\0', false, set_flag<&Options::show_version>},
    {"record-from", true, '\0', true, take_frame_count<&Options::record_from>},
    {"fullscreen", false, '\0', false, set_flag<&Options::fullscreen>},
    {"record-stretch", false, '\0', true, set_flag<&Options::record_stretch>},
    {"shape", true, '\0', false, take_shape},
    {"screenshot-stretch", false, '\0', false, set_flag<&Options::screenshot_stretch>},
    {"record-format", true, '\0', true, take_record_format},
    {"record-crf", true, '\0', true, take_int<&Options::record_crf, record_crf_range>},
    {"inside", false, '\0', false, set_flag<&Options::inside>},
    {"look", true, '\0', false, take_look},
    {"inside-stills", true, '\0', false,
     [](std::string_view dashed, const std::string& value, Options& options) {
         return take_name(dashed, value, "a directory name", options.inside_stills_directory);
     }},
}};

// Compares each entry with those after it, so every pair is tested once. A repeated name has to be
// ruled out because port_option stops at the first match, and the second entry's taker would not
// be reached. The '\0' of options without a short form is left out of the comparison, as many
// entries share it.
constexpr bool every_option_is_named_once()
{
    for (std::size_t i = 0; i < port_options.size(); ++i) {
        if (port_options[i].name.empty()) {
            return false;
        }
        for (std::size_t j = i + 1; j < port_options.size(); ++j) {
            if (port_options[i].name == port_options[j].name ||
                (port_options[i].short_name != '\0' && port_options[i].short_name == port_options[j].short_name)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(every_option_is_named_once());

// The vector is built on the first call and kept until the program ends, so the reference stays
// valid for callers. It holds string copies of the names, in table order.
const std::vector<command_line::OptionDefinition>& option_definitions()
{
    static const std::vector<command_line::OptionDefinition> definitions = [] {
        std::vector<command_line::OptionDefinition> made;
        for (const PortOption& option : port_options) {
            made.push_back({std::string(option.name), option.takes_value, option.short_name});
        }
        return made;
    }();
    return definitions;
}

// Searches by long name only, so `name` must be one from the table, as the names in
// option_definitions are.
const PortOption& port_option(const std::string& name)
{
    const auto* found = std::find_if(port_options.begin(), port_options.end(),
                                     [&name](const PortOption& option) { return option.name == name; });
    assert(found != port_options.end());  // split_words gives only the defined names
    return *found;
}

// --from against the frames that would then never be shown.
Problem moment_problem(const Options& options)
{
    // A zero in any of these four counts is read as not set, which is why each comparison first
    // asks for a value above zero. Equal frames are accepted: with --from 100, --hold-frame 100
    // passes and --hold-frame 99 is refused.
    const std::int64_t from = options.first_shown_frame;
    const std::string from_text = "--from " + std::to_string(from);
    if (from == 0) {
        return std::nullopt;
    }
    if (options.hold_frame > 0 && options.hold_frame < from) {
        return "--hold-frame " + std::to_string(options.hold_frame) + " comes before " + from_text +
               ", the first frame shown: the held frame would never be seen";
    }
    if (options.frames > 0 && options.frames < from) {
        return "--frames " + std::to_string(options.frames) + " ends the run before " + from_text +
               ", the first frame shown: nothing would be seen";
    }
    if (options.record_from > 0 && options.record_from < from) {
        return "--record-from " + std::to_string(options.record_from) + " comes before " + from_text +
               ": a clip records what is shown, and nothing is before frame " + std::to_string(from);
    }
    return std::nullopt;
}

// Options that would change nothing in this combination: said rather than silently ignored.
std::optional<std::string> combination_problem(const Options& options, const std::vector<std::string>& given)
{
    // Looks through the names given and not the fields, because a plain number such as record_from
    // carries no mark of having been set. Past this block, an empty record_path means that no
    // recording option was given either, so the checks on record_crf and the shapes need not ask
    // for --record again.
    if (options.record_path.empty()) {
        for (const PortOption& option : port_options) {
            if (option.shapes_recording && std::find(given.begin(), given.end(), option.name) != given.end()) {
                return "--" + std::string(option.name) + " shapes a recording: it needs --record FILE (.gif, .mp4, .webm or .mkv)";
            }
        }
    }
    // An empty path, "-" or a name with another ending gives no kind here, and then
    // --record-format decides without a conflict.
    const std::optional<RecordKind> named = record_kind_of_name(options.record_path);
    if (options.record_format && named && *named != *options.record_format) {
        return "--record-format " + std::string(record_kind_name(*options.record_format)) + " and the name '" +
               options.record_path + "' say two kinds of clip: give one";
    }
    // The format and the name can no longer disagree at this point, so `kind` is the same
    // whichever of them it came from. Without a recording it is gif.
    const RecordKind kind = record_kind(options);
    if (options.record_crf && (kind == RecordKind::gif || kind == RecordKind::mkv)) {
        return std::string("--record-crf sets the quality of a lossy video clip (.mp4, .webm), and a ") +
               (kind == RecordKind::gif ? "GIF" : "lossless .mkv") + " has none";
    }
    // The taker can only check against the one range shared by all formats, since the kind of clip
    // may depend on an option that comes later. By the limits in the help, 60 is taken by the
    // parser and is right for a .webm, but is refused here for an .mp4.
    if (options.record_crf && kind == RecordKind::mp4 && *options.record_crf > h264_largest_crf) {
        return "--record-crf for an .mp4 clip (H.264) needs a whole number from 0 to " +
               std::to_string(h264_largest_crf) + ", not '" + std::to_string(*options.record_crf) + "'";
    }
    // Repeated rows are already the default 4:3 shape, so neither clip_size nor video_shape reads
    // record_stretch. In these checks the flag only serves to catch a contradiction.
    if (options.record_aspect && options.record_stretch) {
        return std::string("--record-aspect and --record-stretch are two ways to the 4:3 shape: choose one");
    }
    if (options.vga_shape) {
        for (const auto& [given_too, name] : {std::pair{options.record_aspect, "--record-aspect"},
                                              std::pair{options.record_stretch, "--record-stretch"},
                                              std::pair{options.screenshot_stretch, "--screenshot-stretch"}}) {
            if (given_too) {
                return "--shape=vga and " + std::string(name) + " say two shapes: choose one";
            }
        }
    }
    // The pixel limit is for video clips, so a GIF is not measured. This has to follow the shape
    // checks above, which make sure that video_shape gets at most one of the aspect and VGA
    // shapes.
    if (kind != RecordKind::gif && !options.record_path.empty()) {
        if (Problem problem = video_size_problem(kind, video_shape(options))) {
            return problem;
        }
    }
    if (Problem problem = moment_problem(options)) {
        return problem;
    }
    // Only a display named outright is refused. With `automatic` the choice has not been made yet,
    // so the option is let through.
    if (options.fullscreen && (options.display == DisplayKind::terminal || options.display == DisplayKind::headless)) {
        return std::string("--fullscreen is for the window display, not --display=") +
               (options.display == DisplayKind::terminal ? "terminal" : "headless");
    }
    // A recording makes the look useful even without a window, so this applies only when there is
    // none.
    if (options.look == Look::crt && options.record_path.empty() &&
        (options.display == DisplayKind::terminal || options.display == DisplayKind::headless)) {
        return std::string("--look crt is shown in the window and in clips, not by --display=") +
               (options.display == DisplayKind::terminal ? "terminal" : "headless") + " alone: add --record FILE";
    }
    if (options.look == Look::crt && !options.record_path.empty()) {
        if (options.vga_shape) {
            return std::string("--look crt records the 4:3 picture of a monitor, not --shape=vga's");
        }
        // Measured for GIFs and video clips alike, with the default scales applied. A GIF with
        // --record-scale 2 is 640 x 480 and falls below the 960 x 720 the help gives as the least;
        // at scale 3 it is exactly that size and passes.
        const ClipSize size = clip_size(options);
        constexpr platform::LookSize least = platform::look_least_size;
        if (size.width < least.width || size.height < least.height) {
            return "--look crt records clips of " + std::to_string(least.width) + " x " + std::to_string(least.height) +
                   " or more, where its grille shows, not " +
                   std::to_string(size.width) + " x " + std::to_string(size.height) +
                   " (--record-scale 3 or more, or --record-aspect)";
        }
    }
    if (options.inside && options.display == DisplayKind::headless) {
        return std::string("--inside shows the inside view in the window or the terminal, not --display=headless");
    }
    // Zero frames means the run has no set end, and so no last frame known beforehand.
    if (!options.inside_stills_directory.empty() && options.frames == 0) {
        return std::string("--inside-stills pictures the last frame: it needs --frames N");
    }
    if (options.screenshot_stretch && options.display == DisplayKind::headless) {
        return std::string("--screenshot-stretch shapes F12's pictures: the headless display takes no keys");
    }
    if (options.samples && options.object.find('/') != std::string::npos) {
        return "with --samples the object is the name of a sample, not a path ('" + options.object + "')";
    }
    return std::nullopt;
}

}  // namespace

// Works in a fixed order: split the words, take each option, take the object, then check the
// combinations. The result holds either the options with an empty error text or no options with
// the reason.
ParsedOptions parse_options(const std::vector<std::string>& arguments)
{
    const command_line::SplitWords words = command_line::split_words(arguments, option_definitions());
    if (words.error) {
        return {std::nullopt, *words.error};
    }
    Options options;
    std::vector<std::string> given;
    // Options are taken in the order split_words lists them, so when one is repeated with another
    // value the later one stays. Repeats in `given` do no harm, as it is only searched.
    for (const command_line::GivenOption& option : words.options) {
        if (const Problem problem = port_option(option.name).take.function("--" + option.name, option.value, options)) {
            return {std::nullopt, *problem};
        }
        given.push_back(option.name);
    }
    if (words.operands.size() > 1) {
        return {std::nullopt, "unexpected argument '" + words.operands[1] + "' (the demo shows one object)"};
    }
    if (!words.operands.empty()) {
        // An empty argument is refused here, so an object taken from the command line is never an
        // empty string.
        if (words.operands[0].empty()) {
            return {std::nullopt, "the object's name is empty"};
        }
        options.object = words.operands[0];
    }
    // Returned before the combination checks, so "--help --record-scale=2" still shows the help
    // although there is no --record. A bad value or a second object has already been refused by
    // then.
    if (options.show_help || options.show_version) {
        return {options, {}};
    }
    if (const std::optional<std::string> problem = combination_problem(options, given)) {
        return {std::nullopt, *problem};
    }
    return {options, {}};
}

std::optional<RecordKind> record_kind_of_name(const std::string& path)
{
    // Folds only the letters A to Z, whatever the locale. The endings in the table are lower case,
    // so only the letters of the path need it.
    const auto lower = [](char letter) {
        return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
    };
    for (const auto& [name, kind] : record_kinds) {
        const std::string ending = "." + std::string(name);
        // The path must be longer than the ending: "a.GIF" is a gif, while ".gif" alone has no
        // kind. The test also has to come first because it keeps the step back from path.end()
        // inside the string.
        if (path.size() > ending.size() &&
            std::equal(ending.begin(), ending.end(), path.end() - static_cast<std::ptrdiff_t>(ending.size()),
                       [&](char expected, char given) { return expected == lower(given); })) {
            return kind;
        }
    }
    return std::nullopt;
}

// The format given comes first, then the ending of the name, then gif. So "-" without
// --record-format is recorded as a GIF.
RecordKind record_kind(const Options& options)
{
    return options.record_format.value_or(record_kind_of_name(options.record_path).value_or(RecordKind::gif));
}

// A scale given by the user wins. Otherwise the crt look starts at the video default, because a
// 320 x 240 GIF would be below the least size for that look. With --record-aspect a GIF is already
// 1600 x 1200 at scale 1 and needs no enlarging.
int gif_scale(const Options& options)
{
    return options.record_scale.value_or(options.look == Look::crt && !options.record_aspect ? video_default_scale : 1);
}

ClipSize clip_size(const Options& options)
{
    if (record_kind(options) != RecordKind::gif) {
        const VideoShape shape = video_shape(options);
        return {shape.width(), shape.height()};
    }
    // Kept in 64 bits so that the products below are computed in 64 bits too.
    const std::int64_t scale = gif_scale(options);
    // The aspect shape makes each of the 320 x 200 pixels 5 wide and 6 high, which gives 1600 x
    // 1200 at scale 1. The other two keep the width at 320 and have 200 rows for vga or 240 for
    // 4:3. At scale 2 a plain GIF is therefore 640 x 480.
    return {320 * scale * (options.record_aspect ? 5 : 1),
            (options.record_aspect ? 1200 : options.vga_shape ? 200 : 240) * scale};
}

// The default scale depends on the shape: 1 with --record-aspect, whose pixels are already
// enlarged 5 by 6, and video_default_scale for the others.
VideoShape video_shape(const Options& options)
{
    return {options.record_scale.value_or(options.record_aspect ? 1 : video_default_scale), options.record_aspect,
            options.vga_shape};
}

// An empty result means the name is accepted. Whether the path exists is told by the caller, so
// nothing here touches the file system. Something that exists may have any name, which lets a FIFO
// or a device through; a new file needs a known ending even when --record-format is given.
std::string record_name_problem(const std::string& path, bool exists)
{
    if (path.empty() || path == "-" || exists || record_kind_of_name(path)) {
        return {};
    }
    return "--record writes a GIF or a video clip: its file name ends in .gif, .mp4, .webm or .mkv (or is - for "
           "standard output), not '" + path + "'";
}

// Only the scale range is filled in from its constants. The option list, the defaults and the
// other limits are typed text, so a change to port_options or to a range has to be repeated here
// by hand.
std::string help_text()
{
    const std::string record_scales =
        std::to_string(record_scale_range.least) + " to " + std::to_string(record_scale_range.most);
    return "Usage: emberglass [OPTION]... [OBJECT]\n"
           "Shows a turning object, environment-mapped with a burning fire, on an emulated\n"
           "320x200 VGA screen. It lists the .v10 objects of the directory it runs in, asks\n"
           "for one, and runs until Escape. Given OBJECT (a path to a .v10 file), it runs in\n"
           "the object's directory and answers the prompt with the object's name.\n"
           "The palette is fire2.pal in that same directory, unless --palette names one;\n"
           "an OBJECT with none beside it is shown with the shipped palette.\n"
           "A name matches a file whatever its case when exactly one file matches it.\n"
           "\n"
           "Options:\n"
           "      --display=NAME     how the screen is shown: auto (the default: a window\n"
           "                         where a graphical display is available, else the\n"
           "                         terminal, else headless), sdl (a window), terminal\n"
           "                         (in this terminal, in coloured half blocks), or\n"
           "                         headless (no picture; frames can still be dumped)\n"
           "      --fps=N            at most N frames per second; 0 runs as fast as the\n"
           "                         machine allows, as the original did (default: 70\n"
           "                         when shown or recorded, else 0); a recording made\n"
           "                         headless keeps the pace on the clip's own clock and\n"
           "                         is made as fast as the machine allows\n"
           "      --frames=N         press Escape after N animated frames have been shown\n"
           "      --hold-frame=N     hold animated frame N on the screen until a key is\n"
           "                         pressed (for screenshots and tests; needs a window or\n"
           "                         a terminal)\n"
           "      --from=N           start showing at animated frame N: the fade-in and\n"
           "                         the frames before N are made as fast as the machine\n"
           "                         allows, neither shown nor paced (dumped frames are\n"
           "                         all written; a clip starts at N); with\n"
           "                         --hold-frame=M (M >= N), the command line of the web\n"
           "                         page's ?from=N&hold=M\n"
           "      --dump-frames=DIR  write every frame as DIR/frame-NNNNN.png (created if\n"
           "                         missing): frame 0 is the picture faded in, 1..N the\n"
           "                         animated frames; 8-bit indexed PNG, pixels and palette\n"
           "                         exactly as the VGA held them\n"
           "      --record=FILE.gif  record what the screen shows, from the fade-in to the\n"
           "                         end, as an animated GIF, 320 x 240 (4:3, see\n"
           "                         --shape), at most 50 pictures a second, as browsers\n"
           "                         play them (with --fps=0 every picture once, 2/100 s\n"
           "                         each). A file is replaced only when the\n"
           "                         clip is complete; a FIFO or device is written in\n"
           "                         place; a new file's name ends in .gif (or a video's\n"
           "                         ending); - writes it to standard output (not a\n"
           "                         terminal) and the dialogue to standard error\n"
           "      --record=FILE.mp4, FILE.webm, FILE.mkv\n"
           "                         record a video clip instead: H.264 in MP4, VP9 in\n"
           "                         WebM, or lossless FFV1 in Matroska; one picture per\n"
           "                         refresh of the 70 Hz display (with --fps=N, N a\n"
           "                         second), 4:3 by repeated rows, 960 x 720 by default\n"
           "                         (960 x 600 with --shape=vga),\n"
           "                         at most 6400 x 4800 (--record-aspect --record-scale=4)\n"
           "      --record-format=KIND  gif, mp4, webm or mkv, for a name that does not say\n"
           "                         (standard output, a FIFO); default: by the name\n"
           "      --record-crf=N     a lossy video clip's quality, lower is better: 0 to 51\n"
           "                         for .mp4 (default 23), 0 to 63 for .webm (default 31)\n"
           "      --record-scale=N   enlarge the recorded pixels N times (" +
           record_scales + "; default 1,\n"
           "                         3 for a video clip by repeated rows: 960 x 720)\n"
           "      --record-aspect    record at the 4:3 shape of a monitor (5N x 6N pixels)\n"
           "      --record-stretch   record at the 4:3 shape by repeating rows, as clips are\n"
           "                         by default: 320N x 240N pixels, each 5 rows 6N (at\n"
           "                         N=1 the first of them twice)\n"
           "      --shape=KIND       the shape of clips and of F12's screenshots: 4:3 (the\n"
           "                         default: the monitor's shape by repeating rows, as\n"
           "                         --record-stretch) or vga (the VGA's own 320 x 200\n"
           "                         pixels, N times with --record-scale=N); frames dumped\n"
           "                         are always the VGA's own pixels\n"
           "      --record-from=N    start the clip at animated frame N (nothing before it\n"
           "                         is recorded); with --fps=50 every frame is recorded\n"
           "                         once, 2/100 s each, an even pace\n"
           "      --fullscreen       start the window fullscreen\n"
           "      --inside           start with the inside view open beside the picture\n"
           "                         (the terminal: its numbers on the last line; the key\n"
           "                         I opens and closes it)\n"
           "      --inside-stills=DIR  write still pictures of the inside view's parts for\n"
           "                         the last frame of --frames N into DIR (inside-*.png)\n"
           "      --look=LOOK        how the window shows the pixels: sharp (the default:\n"
           "                         crisp blocks) or crt (as a VGA monitor showed them:\n"
           "                         beam lines, the grille, a little glow; the key C\n"
           "                         switches between them). With crt, --record's clips\n"
           "                         and F12's screenshots are made with the look too, at\n"
           "                         960 x 720 or more (a GIF is 960 x 720 unless scaled;\n"
           "                         a smaller clip, or --shape=vga, is refused), also\n"
           "                         headless; --dump-frames keeps the VGA's pixels\n"
           "      --screenshot-stretch  F12 saves the 4:3 shape of a monitor by repeating\n"
           "                         rows, as it does by default: 320 x 240 pixels\n"
           "      --palette=FILE     use FILE as the palette instead of fire2.pal\n"
           "      --samples          run in the directory of the sample objects\n"
           "  -h, --help             show this help and exit\n"
           "      --version          show the version and exit\n"
           "\n"
           "Paths given to options are taken from the directory emberglass was started in.\n"
           "\n"
           "In the window: Escape or the close button ends the run, F11 or Alt+Enter toggles\n"
           "fullscreen, C switches the monitor look on and off, F12 saves the screen as\n"
           "emberglass-NNNN.png (320 x 240, or 320 x 200 with --shape=vga) in the directory\n"
           "emberglass was started in. In the terminal: Escape ends the run, F12 saves the\n"
           "screen as in the window; Ctrl-C stops it at once. In the window, the terminal\n"
           "and the web page, P (or Pause) holds the picture and lets it go on; while it is\n"
           "held, the right arrow or the period shows exactly one frame more. These keys\n"
           "are the display's own: they never reach the demo, and held time is not frames.\n"
           "In the window, I opens the inside view beside the picture: the fire texture with\n"
           "the faces' texture triangles, the painter's triangles far to near and the dirty\n"
           "rectangle, the frame's numbers and stage times; [ and ] (Home, End) show the\n"
           "painter's first faces one by one. In the terminal, I shows the frame's numbers\n"
           "on the last line. Its keys never reach the demo either.\n"
           "\n"
           "The terminal picture uses 24-bit colours with COLORTERM=truecolor (or 24bit),\n"
           "the 256-colour palette when TERM contains 256color, else the 16 system colours;\n"
           "with TERM unset or dumb there is no terminal display.\n"
           "\n"
           "EMBERGLASS_LANES=avx512, avx2, sse2 or portable computes every frame with those\n"
           "vector lanes instead of the widest the processor has; the frames are the same.\n"
           "\n"
           "Exit status: 0 after Escape, 1 when a file cannot be loaded or written (standard\n"
           "output included) or no display can be opened, 2 for a bad command line or\n"
           "EMBERGLASS_LANES, 129 when the terminal the picture is shown in goes away.\n";
}

std::string version_text()
{
    // The macro must expand to a string literal, since it is joined to its neighbours when the
    // code is compiled.
    return "emberglass " EMBERGLASS_VERSION "\n";
}

}  // namespace emberglass
