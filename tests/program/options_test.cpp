/*
 * Checks how command line words become Options or a refusal. parse_options() gets the words
 * without the program's name and returns either options or an error text; most tests are tables
 * that run it on each row and compare the fields or the exact message. Other functions then work
 * on accepted options: record_kind() for the clip's format, clip_size() and video_shape() for its
 * picture, while record_name_problem() judges a name by itself. The parses share no state, so rows
 * can be added or moved freely.
 */
#include "program/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/outputs/clip_recorder.h"

namespace emberglass {
namespace {

TEST(Options, AcceptsThePortsOptionsInBothSpellings)
{
    const ParsedOptions parsed = parse_options({"--display", "headless", "--frames=300", "--dump-frames", "out"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->frames, 300);
    EXPECT_EQ(parsed.options->dump_directory, "out");
    EXPECT_EQ(parsed.options->display, DisplayKind::headless);

    EXPECT_TRUE(parse_options({"--help"}).options->show_help);
    EXPECT_TRUE(parse_options({"--version"}).options->show_version);
    // 0 stands for no limit given: it cannot be asked for, as the option's own range begins at 1.
    EXPECT_EQ(parse_options({}).options->frames, 0);
}

TEST(Options, TakesTheObjectAmongTheOptionsAndLongNamesByAnyUnambiguousBeginning)
{
    const ParsedOptions parsed = parse_options(
        {"--fra=3", "dir/torus.v10", "--palette", "mine.pal", "--record", "-", "--record-sc", "2"});
    // `--fra` and `--record-sc` are each the beginning of one name. `--record` also begins
    // `--record-scale` and others, but as a whole name it stands for itself. The lone "-" is taken
    // as the value of `--record`, not as an option.
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->frames, 3);
    EXPECT_EQ(parsed.options->object, "dir/torus.v10");
    EXPECT_EQ(parsed.options->palette_path, "mine.pal");
    EXPECT_EQ(parsed.options->record_path, "-");
    EXPECT_EQ(parsed.options->record_scale, 2);
    EXPECT_TRUE(parse_options({"torus.v10", "--samp"}).options->samples);

    // After "--" a name that begins with a dash is the object.
    const ParsedOptions dashed = parse_options({"--", "-odd.v10"});
    ASSERT_TRUE(dashed.options) << dashed.error;
    EXPECT_EQ(dashed.options->object, "-odd.v10");
}

TEST(Options, RefusesBadCommandLinesWithOneLine)
{
    // The rows cover an unknown name, a missing value, numbers out of range, with trailing letters
    // or too large for 32 bits, a second object, a value given to a switch and an empty value.
    const std::vector<std::vector<std::string>> bad{
        {"--nosuch"},      {"--frames"},          {"--frames", "0"},      {"--frames", "-3"},
        {"--frames", "x"}, {"--frames", "12abc"}, {"--frames", "99999999999"}, {"--display", "vga"},
        {"--display"},     {"a.v10", "b.v10"},    {"--help=yes"},         {"--dump-frames="},
    };
    for (const auto& arguments : bad) {
        // Rows may hold a single word, so the second is added to the trace only where there is
        // one.
        SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments[1] : ""));
        const ParsedOptions parsed = parse_options(arguments);
        EXPECT_FALSE(parsed.options);
        EXPECT_FALSE(parsed.error.empty());
        // A refusal is one line of text, without a newline of its own.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
}

TEST(Options, AValueNoOptionTakesIsRefusedInTheOptionsOwnWords)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // A message names the option in full even when it was shortened: `--pal` is answered as
    // --palette. An empty value is refused whether it follows the equals sign or stands as a word
    // of its own, and display names are matched by letter case, so 'Auto' is unknown.
    const std::vector<Case> cases{
        {{"--dump-frames="}, "--dump-frames needs a directory name"},
        {{"--record="}, "--record needs a file name"},
        {{"--pal", ""}, "--palette needs a file name"},
        {{"--display=vga"}, "unknown display 'vga' (available: auto, sdl, terminal, headless)"},
        {{"--disp", "Auto"}, "unknown display 'Auto' (available: auto, sdl, terminal, headless)"},
        {{"--fullscreen=yes"}, "option '--fullscreen' takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        EXPECT_EQ(parse_options(c.arguments).error, c.error);
    }
    const std::pair<const char*, DisplayKind> displays[]{{"auto", DisplayKind::automatic},
                                                          {"headless", DisplayKind::headless},
                                                          {"sdl", DisplayKind::sdl},
                                                          {"terminal", DisplayKind::terminal}};
    for (const auto& [display, kind] : displays) {
        // The last --display wins: with headless given first, a parser that kept the first value
        // would fail on the other three names.
        const ParsedOptions parsed = parse_options({"--display=headless", "--display", display});
        ASSERT_TRUE(parsed.options) << display << ": " << parsed.error;
        EXPECT_EQ(parsed.options->display, kind) << display;
    }
}

TEST(Options, TakesEachCountToTheEndsOfItsRangeAndNamesTheRangeWhenOutside)
{
    // `least` and `most` are the two ends of the range and have to pass; `below` and `above` lie
    // one step outside and have to be refused.
    struct Case {
        std::string name;
        std::string least, most;           // accepted
        std::string below, above;          // refused
        std::string refusal_of_above;      // the whole error text for `above`
        std::vector<std::string> needed{}; // the options without which this one would mean nothing
    };
    // The two recording options carry `--record clip.gif` along, because without a recording they
    // are refused for that reason and the range would not be what is tested.
    const std::vector<Case> cases{
        {"--frames", "1", "1000000000", "0", "1000000001",
         "--frames needs a whole number from 1 to 1000000000, not '1000000001'"},
        {"--hold-frame", "1", "1000000000", "0", "1000000001",
         "--hold-frame needs a whole number from 1 to 1000000000, not '1000000001'"},
        {"--from", "1", "1000000000", "0", "1000000001",
         "--from needs a whole number from 1 to 1000000000, not '1000000001'"},
        {"--fps", "0", "1000", "-1", "1001", "--fps needs a whole number from 0 to 1000, not '1001'"},
        {"--record-scale", "1", "8", "0", "9", "--record-scale needs a whole number from 1 to 8, not '9'",
         {"--record", "clip.gif"}},
        {"--record-from", "1", "1000000000", "0", "1000000001",
         "--record-from needs a whole number from 1 to 1000000000, not '1000000001'", {"--record", "clip.gif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on its own copy of the words and puts the needed options after them, so `c.needed`
        // can be used again for the next parse.
        const auto with_needed = [&](std::vector<std::string> words) {
            words.insert(words.end(), c.needed.begin(), c.needed.end());
            return words;
        };
        for (const std::string& accepted : {c.least, c.most}) {
            const ParsedOptions parsed = parse_options(with_needed({c.name, accepted}));
            EXPECT_TRUE(parsed.options) << accepted << ": " << parsed.error;
        }
        EXPECT_EQ(parse_options(with_needed({c.name, c.above})).error, c.refusal_of_above);
        // Joined by an equals sign, the -1 below the range of --fps stays part of the option's
        // word instead of standing alone with a leading dash.
        const std::string below = parse_options(with_needed({c.name + "=" + c.below})).error;
        // The expected text is the refusal of `above` with another number at its end. For --fps it
        // is cut before ", not", leaving "--fps needs a whole number from 0 to 1000", and ", not
        // '-1'" is added.
        EXPECT_EQ(below, c.refusal_of_above.substr(0, c.refusal_of_above.find(", not")) + ", not '" + c.below + "'");
    }
}

TEST(Options, RecordFromAndFullscreenAreTakenWhereTheyMeanSomethingAndRefusedWhereTheyWouldNot)
{
    // No --display is given here: fullscreen is accepted with the automatic choice as well as with
    // sdl, and refused below for the terminal and headless displays.
    const ParsedOptions parsed = parse_options({"--record", "clip.gif", "--record-from=90", "--full"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->record_from, 90);
    EXPECT_TRUE(parsed.options->fullscreen);
    EXPECT_EQ(parse_options({}).options->record_from, 0);
    EXPECT_FALSE(parse_options({}).options->fullscreen);
    EXPECT_TRUE(parse_options({"--display", "sdl", "--fullscreen"}).options);
    EXPECT_TRUE(parse_options({"--display", "terminal", "--screenshot-stretch"}).options->screenshot_stretch);
    EXPECT_FALSE(parse_options({}).options->vga_shape);
    // 4:3 is the shape one gets without asking, so naming it leaves `vga_shape` false.
    EXPECT_FALSE(parse_options({"--shape", "4:3"}).options->vga_shape);
    EXPECT_TRUE(parse_options({"--shape=vga"}).options->vga_shape);
    EXPECT_TRUE(parse_options({"--display", "sdl", "--inside"}).options->inside);
    EXPECT_TRUE(parse_options({"--display", "terminal", "--inside"}).options->inside);
    EXPECT_FALSE(parse_options({}).options->inside);
    // A moment as a link gives it: the first frame shown may be the one held, or the last.
    const ParsedOptions moment = parse_options({"--from", "250", "--hold-frame", "250", "--frames", "250"});
    // The limits include their ends: starting at 250, holding 250 and stopping at 250 still shows
    // one frame.
    ASSERT_TRUE(moment.options) << moment.error;
    EXPECT_EQ(moment.options->first_shown_frame, 250);
    EXPECT_EQ(parse_options({}).options->first_shown_frame, 0);
    EXPECT_TRUE(parse_options({"--record", "a.gif", "--record-from", "101", "--from", "100"}).options);

    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // The rows fall into four groups: options that lack the one they depend on, pairs that ask for
    // two shapes, options the chosen display cannot honour, and frame numbers in an impossible
    // order. The last group includes near misses, 99 against 100, where equal numbers would pass.
    // The order of the words does not matter: `--fullscreen` is refused both before and after its
    // display.
    const std::vector<Case> cases{
        {{"--record-from", "5"}, "--record-from shapes a recording: it needs --record FILE (.gif, .mp4, .webm or .mkv)"},
        {{"--record-stretch"}, "--record-stretch shapes a recording: it needs --record FILE (.gif, .mp4, .webm or .mkv)"},
        {{"--record", "a.gif", "--record-aspect", "--record-stretch"},
         "--record-aspect and --record-stretch are two ways to the 4:3 shape: choose one"},
        {{"--shape", "square"}, "unknown shape 'square' (available: 4:3, vga)"},
        {{"--record", "a.gif", "--shape=vga", "--record-aspect"},
         "--shape=vga and --record-aspect say two shapes: choose one"},
        {{"--record", "a.gif", "--shape=vga", "--record-stretch"},
         "--shape=vga and --record-stretch say two shapes: choose one"},
        {{"--display", "sdl", "--shape=vga", "--screenshot-stretch"},
         "--shape=vga and --screenshot-stretch say two shapes: choose one"},
        {{"--fullscreen", "--display", "terminal"}, "--fullscreen is for the window display, not --display=terminal"},
        {{"--display=headless", "--fullscreen"}, "--fullscreen is for the window display, not --display=headless"},
        {{"--display=headless", "--screenshot-stretch"},
         "--screenshot-stretch shapes F12's pictures: the headless display takes no keys"},
        {{"--display", "headless", "--inside"},
         "--inside shows the inside view in the window or the terminal, not --display=headless"},
        {{"--inside-stills", "stills"}, "--inside-stills pictures the last frame: it needs --frames N"},
        {{"--from", "300", "--hold-frame", "250"},
         "--hold-frame 250 comes before --from 300, the first frame shown: the held frame would never be seen"},
        {{"--frames=99", "--from=100"},
         "--frames 99 ends the run before --from 100, the first frame shown: nothing would be seen"},
        {{"--record", "a.gif", "--record-from", "99", "--from", "100"},
         "--record-from 99 comes before --from 100: a clip records what is shown, and nothing is before frame 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        EXPECT_EQ(parse_options(c.arguments).error, c.error);
    }
}

TEST(Options, TheLookIsSharpUnlessCrtIsAskedForAndOnlyWhereTheWindowOrAClipShowsIt)
{
    EXPECT_EQ(parse_options({}).options->look, Look::sharp);
    // `look` decides how a row is checked: with a value the parse has to succeed and `error` is
    // ignored, without one the exact refusal is compared.
    struct Case {
        std::vector<std::string> arguments;
        std::optional<Look> look;  // empty: refused with `error`
        std::string error;
    };
    // The crt look needs somewhere to be seen. A terminal or headless run is refused by itself but
    // accepted once a clip is recorded, while sharp passes on the terminal without one. A clip
    // must also be large enough: scale 2 makes 640 x 480 and scale 1 makes 320 x 240, both under
    // the 960 x 720 of scale 3. `--record-aspect` needs no scale, being 1600 x 1200 already at its
    // smallest.
    const std::vector<Case> cases{
        {{"--look", "crt"}, Look::crt, ""},
        {{"--look=sharp"}, Look::sharp, ""},
        {{"--display", "sdl", "--look", "crt"}, Look::crt, ""},
        {{"--display", "terminal", "--look", "sharp"}, Look::sharp, ""},
        {{"--look", "CRT"}, std::nullopt, "unknown look 'CRT' (available: sharp, crt)"},
        {{"--look", ""}, std::nullopt, "unknown look '' (available: sharp, crt)"},
        {{"--look", "crt", "--display", "terminal"}, std::nullopt,
         "--look crt is shown in the window and in clips, not by --display=terminal alone: add --record FILE"},
        {{"--display=headless", "--look=crt"}, std::nullopt,
         "--look crt is shown in the window and in clips, not by --display=headless alone: add --record FILE"},
        // Clips with the look, headless too: 960 x 720 or more, at the monitor's 4:3.
        {{"--display=headless", "--record", "clip.gif", "--look=crt"}, Look::crt, ""},
        {{"--display=terminal", "--record", "clip.mkv", "--look=crt"}, Look::crt, ""},
        {{"--record", "clip.gif", "--record-aspect", "--look=crt"}, Look::crt, ""},
        {{"--record", "clip.mp4", "--record-scale", "2", "--look=crt"}, std::nullopt,
         "--look crt records clips of 960 x 720 or more, where its grille shows, not 640 x 480 (--record-scale 3 or "
         "more, or --record-aspect)"},
        {{"--record", "clip.gif", "--record-scale", "1", "--look=crt"}, std::nullopt,
         "--look crt records clips of 960 x 720 or more, where its grille shows, not 320 x 240 (--record-scale 3 or "
         "more, or --record-aspect)"},
        {{"--record", "clip.webm", "--shape", "vga", "--look=crt"}, std::nullopt,
         "--look crt records the 4:3 picture of a monitor, not --shape=vga's"},
    };
    for (const Case& c : cases) {
        // The first and last words together tell apart rows that begin with the same option.
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        const ParsedOptions parsed = parse_options(c.arguments);
        if (c.look) {
            ASSERT_TRUE(parsed.options) << parsed.error;
            EXPECT_EQ(parsed.options->look, *c.look);
        } else {
            EXPECT_FALSE(parsed.options);
            EXPECT_EQ(parsed.error, c.error);
        }
    }
    // A GIF with the look is raised to the video clip's 960 x 720; without it stays 320 x 240.
    const auto gif_of = [](std::vector<std::string> arguments) {
        // `arguments` is a copy, so the recording can be added in place.
        arguments.insert(arguments.end(), {"--record", "clip.gif"});
        // The result is dereferenced without a check, so callers have to pass words that are
        // accepted together with a GIF recording.
        return clip_size(*parse_options(arguments).options);
    };
    // With no scale given the look chooses 3, and 320 x 240 becomes 960 x 720.
    EXPECT_EQ(gif_of({"--look", "crt"}).width, 960);
    EXPECT_EQ(gif_of({"--look", "crt"}).height, 720);
    EXPECT_EQ(gif_of({}).width, 320);
    // The exact 4:3 shape makes each pixel 5 wide and 6 high, so 200 rows become 1200.
    EXPECT_EQ(gif_of({"--look", "crt", "--record-aspect"}).height, 1200);
}
// A new file is made only under a clip's name, its ending in any letter case; what is already
// there is the recorder's to judge.
TEST(Options, RecordNameEndsInAClipsEndingUnlessTheFileIsAlreadyThere)
{
    // `exists` is handed over as a plain flag, so no row depends on what is on the disk.
    struct Case {
        const char* path;
        bool exists;
        bool refused;
    };
    // A new name needs something before its ending, so ".gif" is refused, and only the last ending
    // counts, so "clip.gif.tmp" is too. "-" needs no ending, and a path that already exists passes
    // whatever it is called.
    const Case cases[]{
        {"clip.gif", false, false}, {"dir/clip.gif", false, false}, {"-", false, false},
        {"clip.png", false, true},  {".gif", false, true},          {"clip.GIF", false, false},
        {"clip.gif.tmp", false, true}, {"torus.v10", true, false},  {"/dev/null", true, false},
        {"pipe", true, false},      {"clip.mp4", false, false},     {"clip.webm", false, false},
        {"d/clip.mkv", false, false}, {".mp4", false, true},        {"clip.avi", false, true},
        {"clip.MKV", false, false}, {"x.Mp4", false, false},        {"CLIP.WebM", false, false},
        {".GIF", false, true},      {"clip.GIFS", false, true},     {"clip.M4", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string problem = record_name_problem(c.path, c.exists);
        EXPECT_EQ(!problem.empty(), c.refused) << problem;
        if (c.refused) {
            // The refusal has to quote the path as it was typed, letter case included.
            EXPECT_NE(problem.find(std::string("not '") + c.path + "'"), std::string::npos) << problem;
        }
    }
}

// The clip's kind: --record-format, else the name's ending, else a GIF; the options of the lossy
// video clips refused for the others, and H.264's narrower scale.
TEST(Options, TheClipsKindComesFromTheFormatOrTheNameAndItsQualityOnlyWhereItHasOne)
{
    // Each row has to parse, and `kind` is what record_kind() then works out from the accepted
    // options.
    struct Kind {
        std::vector<std::string> arguments;
        RecordKind kind;
    };
    // "-" and "/dev/null" have no ending to go by, so the format decides there, or a GIF is made.
    // In "dir.gif/CLIP.WEBM" the directory's ending does not count. A format that agrees with the
    // name is accepted, and the quality values 51 and 63 are the top ends for mp4 and webm.
    const std::vector<Kind> kinds{
        {{"--record", "clip.gif"}, RecordKind::gif},
        {{"--record", "clip.mp4"}, RecordKind::mp4},
        {{"--record", "clip.webm", "--record-crf", "63"}, RecordKind::webm},
        {{"--record", "clip.mkv"}, RecordKind::mkv},
        {{"--record", "-"}, RecordKind::gif},
        {{"--record", "-", "--record-format", "webm"}, RecordKind::webm},
        {{"--record", "/dev/null", "--record-format=mkv"}, RecordKind::mkv},
        {{"--record", "clip.mp4", "--record-format", "mp4", "--record-crf", "0"}, RecordKind::mp4},
        {{"--record", "clip.mp4", "--record-crf", "51"}, RecordKind::mp4},
        {{"--record", "clip.GIF"}, RecordKind::gif},
        {{"--record", "x.Mp4"}, RecordKind::mp4},
        {{"--record", "dir.gif/CLIP.WEBM"}, RecordKind::webm},
        {{"--record", "clip.mKv", "--record-format", "mkv"}, RecordKind::mkv},
        // The largest picture each video format takes, and every GIF.
        {{"--record", "clip.mp4", "--record-aspect", "--record-scale", "4"}, RecordKind::mp4},
        {{"--record", "clip.webm", "--record-aspect", "--record-scale=4"}, RecordKind::webm},
        {{"--record", "-", "--record-format", "mkv", "--record-aspect", "--record-scale", "4"}, RecordKind::mkv},
        {{"--record", "clip.mp4", "--record-scale", "8"}, RecordKind::mp4},
        {{"--record", "clip.gif", "--record-aspect", "--record-scale", "8"}, RecordKind::gif},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.arguments.back());
        const ParsedOptions parsed = parse_options(k.arguments);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(record_kind(*parsed.options), k.kind);
    }
    EXPECT_EQ(parse_options({"--record", "clip.webm", "--record-crf", "40"}).options->record_crf, 40);
    // The scale stays empty when not given, instead of holding a number, because the size used
    // then depends on the clip: 320 wide for a plain GIF, 960 for an mp4.
    EXPECT_FALSE(parse_options({"--record", "clip.mkv"}).options->record_scale);

    struct Refusal {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Quality is held to two ranges: 64 is beyond the general 0 to 63, while 52 lies within it and
    // is refused for H.264 alone. Size is checked against the format. At scale 4 the exact shape
    // is 6400 x 4800, or 400 x 300 = 120000 macroblocks of 16 x 16, under the 139264 allowed; at
    // scale 5, 8000 x 6000 makes 500 x 375 = 187500. In pixels that is 30720000 and 48000000
    // against 35651584.
    const std::vector<Refusal> refusals{
        {{"--record", "clip.gif", "--record-format", "mp4"},
         "--record-format mp4 and the name 'clip.gif' say two kinds of clip: give one"},
        {{"--record", "-", "--record-format", "avi"}, "unknown recording format 'avi' (available: gif, mp4, webm, mkv)"},
        {{"--record", "clip.gif", "--record-crf", "20"},
         "--record-crf sets the quality of a lossy video clip (.mp4, .webm), and a GIF has none"},
        {{"--record", "clip.mkv", "--record-crf", "20"},
         "--record-crf sets the quality of a lossy video clip (.mp4, .webm), and a lossless .mkv has none"},
        {{"--record", "clip.mp4", "--record-crf", "52"},
         "--record-crf for an .mp4 clip (H.264) needs a whole number from 0 to 51, not '52'"},
        {{"--record", "clip.webm", "--record-crf", "64"}, "--record-crf needs a whole number from 0 to 63, not '64'"},
        {{"--record-format", "mp4"}, "--record-format shapes a recording: it needs --record FILE (.gif, .mp4, .webm or .mkv)"},
        {{"--record-crf", "23"}, "--record-crf shapes a recording: it needs --record FILE (.gif, .mp4, .webm or .mkv)"},
        {{"--record", "clip.Gif", "--record-format", "webm"},
         "--record-format webm and the name 'clip.Gif' say two kinds of clip: give one"},
        // One scale past the largest picture, and the largest scale.
        {{"--record", "clip.mp4", "--record-aspect", "--record-scale", "5"},
         "--record-aspect --record-scale 5 makes a 8000 x 6000 video clip, more than H.264 takes (139264 macroblocks "
         "at level 6.2): the largest is 6400 x 4800 (--record-aspect --record-scale 4)"},
        {{"--record", "clip.MP4", "--record-aspect", "--record-scale", "8"},
         "--record-aspect --record-scale 8 makes a 12800 x 9600 video clip, more than H.264 takes (139264 macroblocks "
         "at level 6.2): the largest is 6400 x 4800 (--record-aspect --record-scale 4)"},
        {{"--record", "clip.webm", "--record-scale", "5", "--record-aspect"},
         "--record-aspect --record-scale 5 makes a 8000 x 6000 video clip, more than VP9 takes (35651584 pixels at "
         "level 6.2): the largest is 6400 x 4800 (--record-aspect --record-scale 4)"},
        {{"--record", "-", "--record-format", "mkv", "--record-aspect", "--record-scale", "6"},
         "--record-aspect --record-scale 6 makes a 9600 x 7200 video clip, more than a video clip is given (35651584 "
         "pixels, H.264's and VP9's most): the largest is 6400 x 4800 (--record-aspect --record-scale 4)"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.error);
        EXPECT_EQ(parse_options(r.arguments).error, r.error);
    }
}

// The size the options check is the picture the recorder makes, at every scale of each shape.
TEST(Options, AVideoClipsCheckedSizeIsThePictureItsRecorderMakes)
{
    // The option's text and the two flags say the same thing twice, once for the parser and once
    // for the Options built by hand, so they have to be changed together.
    struct Shape {
        const char* option;  // "": by whole rows
        bool aspect, vga;
    };
    for (const Shape s : {Shape{"", false, false}, Shape{"--record-aspect", true, false}, Shape{"--shape=vga", false, true}}) {
        // Both ends of the range are included, so the largest scale is tried with each shape.
        for (std::int64_t scale = record_scale_range.least; scale <= record_scale_range.most; ++scale) {
            SCOPED_TRACE(std::string(s.option) + " --record-scale " + std::to_string(scale));
            // An mkv is used because its limit is a plain number of pixels, the one compared at
            // the end of the loop.
            std::vector<std::string> arguments{"--record", "clip.mkv", "--record-scale", std::to_string(scale)};
            // The shape by whole rows has no option, and an empty word must not reach the parser
            // in its place.
            if (*s.option != '\0') {
                arguments.push_back(s.option);
            }
            // Set by hand and not taken from the parser, which gives no options for a clip that is
            // too large, while the sizes of those have to agree as well.
            Options options;
            options.record_scale = static_cast<int>(scale);
            options.record_aspect = s.aspect;
            options.vga_shape = s.vga;
            const VideoShape shape = video_shape(options);
            // The recorder's own shape is built from the same scale and flags, so the two
            // calculations of the picture can be held against each other.
            const platform::RecordShape recorded{shape.scale, shape.monitor_aspect, shape.stretched_rows()};
            EXPECT_EQ(shape.width(), std::int64_t{screen_width} * recorded.pixel_width());
            // The first output row of the source row just past the last one is the height of the
            // whole picture.
            EXPECT_EQ(shape.height(), recorded.first_row(screen_height));
            // Parsing succeeds exactly when the picture fits: the exact 4:3 shape passes up to
            // scale 4 and is refused from 5 on, so both outcomes occur in the loop.
            EXPECT_EQ(parse_options(arguments).options.has_value(), shape.width() * shape.height() <= video_largest_pixels);
        }
    }
    // None of these three gives a scale, so they pin down the default sizes. By whole rows and for
    // vga it is 3: 320 x 200 becomes 960 x 600 in the vga shape, and 960 x 720 with the rows
    // stretched. The exact shape starts from pixels of 5 by 6 and is 1600 x 1200 at scale 1.
    const VideoShape by_rows = video_shape(*parse_options({"--record", "clip.mp4"}).options);
    EXPECT_EQ(by_rows.width(), 960);
    EXPECT_EQ(by_rows.height(), 720);
    const VideoShape exact = video_shape(*parse_options({"--record", "clip.mp4", "--record-aspect"}).options);
    EXPECT_EQ(exact.width(), 1600);
    EXPECT_EQ(exact.height(), 1200);
    const VideoShape vga = video_shape(*parse_options({"--record", "clip.mp4", "--shape", "vga"}).options);
    EXPECT_EQ(vga.width(), 960);
    EXPECT_EQ(vga.height(), 600);
}

}  // namespace
}  // namespace emberglass
