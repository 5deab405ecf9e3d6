#include "program/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    EXPECT_EQ(parse_options({}).options->frames, 0);
}

TEST(Options, TakesTheObjectAmongTheOptionsAndLongNamesByAnyUnambiguousBeginning)
{
    const ParsedOptions parsed = parse_options(
        {"--fra=3", "dir/torus.v10", "--palette", "mine.pal", "--record", "-", "--record-sc", "2"});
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
    const std::vector<std::vector<std::string>> bad{
        {"--nosuch"},      {"--frames"},          {"--frames", "0"},      {"--frames", "-3"},
        {"--frames", "x"}, {"--frames", "12abc"}, {"--frames", "99999999999"}, {"--display", "vga"},
        {"--display"},     {"a.v10", "b.v10"},    {"--help=yes"},         {"--dump-frames="},
    };
    for (const auto& arguments : bad) {
        SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments[1] : ""));
        const ParsedOptions parsed = parse_options(arguments);
        EXPECT_FALSE(parsed.options);
        EXPECT_FALSE(parsed.error.empty());
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
}

TEST(Options, AValueNoOptionTakesIsRefusedInTheOptionsOwnWords)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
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
        const ParsedOptions parsed = parse_options({"--display=headless", "--display", display});
        ASSERT_TRUE(parsed.options) << display << ": " << parsed.error;
        EXPECT_EQ(parsed.options->display, kind) << display;
    }
}

TEST(Options, TakesEachCountToTheEndsOfItsRangeAndNamesTheRangeWhenOutside)
{
    struct Case {
        std::string name;
        std::string least, most;           // accepted
        std::string below, above;          // refused
        std::string refusal_of_above;      // the whole error text for `above`
        std::vector<std::string> needed{}; // the options without which this one would mean nothing
    };
    const std::vector<Case> cases{
        {"--frames", "1", "1000000000", "0", "1000000001",
         "--frames needs a whole number from 1 to 1000000000, not '1000000001'"},
        {"--hold-frame", "1", "1000000000", "0", "1000000001",
         "--hold-frame needs a whole number from 1 to 1000000000, not '1000000001'"},
        {"--fps", "0", "1000", "-1", "1001", "--fps needs a whole number from 0 to 1000, not '1001'"},
        {"--record-scale", "1", "8", "0", "9", "--record-scale needs a whole number from 1 to 8, not '9'",
         {"--record", "clip.gif"}},
        {"--record-from", "1", "1000000000", "0", "1000000001",
         "--record-from needs a whole number from 1 to 1000000000, not '1000000001'", {"--record", "clip.gif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto with_needed = [&](std::vector<std::string> words) {
            words.insert(words.end(), c.needed.begin(), c.needed.end());
            return words;
        };
        for (const std::string& accepted : {c.least, c.most}) {
            const ParsedOptions parsed = parse_options(with_needed({c.name, accepted}));
            EXPECT_TRUE(parsed.options) << accepted << ": " << parsed.error;
        }
        EXPECT_EQ(parse_options(with_needed({c.name, c.above})).error, c.refusal_of_above);
        const std::string below = parse_options(with_needed({c.name + "=" + c.below})).error;
        EXPECT_EQ(below, c.refusal_of_above.substr(0, c.refusal_of_above.find(", not")) + ", not '" + c.below + "'");
    }
}

TEST(Options, RecordFromAndFullscreenAreTakenWhereTheyMeanSomethingAndRefusedWhereTheyWouldNot)
{
    const ParsedOptions parsed = parse_options({"--record", "clip.gif", "--record-from=90", "--full"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->record_from, 90);
    EXPECT_TRUE(parsed.options->fullscreen);
    EXPECT_EQ(parse_options({}).options->record_from, 0);
    EXPECT_FALSE(parse_options({}).options->fullscreen);
    EXPECT_TRUE(parse_options({"--display", "sdl", "--fullscreen"}).options);
    EXPECT_TRUE(parse_options({"--display", "terminal", "--screenshot-stretch"}).options->screenshot_stretch);
    EXPECT_TRUE(parse_options({"--display", "sdl", "--inside"}).options->inside);
    EXPECT_TRUE(parse_options({"--display", "terminal", "--inside"}).options->inside);
    EXPECT_FALSE(parse_options({}).options->inside);

    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases{
        {{"--record-from", "5"}, "--record-from shapes a recording: it needs --record FILE (.gif, .mp4, .webm or .mkv)"},
        {{"--record-stretch"}, "--record-stretch shapes a recording: it needs --record FILE (.gif, .mp4, .webm or .mkv)"},
        {{"--record", "a.gif", "--record-aspect", "--record-stretch"},
         "--record-aspect and --record-stretch are two ways to the 4:3 shape: choose one"},
        {{"--fullscreen", "--display", "terminal"}, "--fullscreen is for the window display, not --display=terminal"},
        {{"--display=headless", "--fullscreen"}, "--fullscreen is for the window display, not --display=headless"},
        {{"--display=headless", "--screenshot-stretch"},
         "--screenshot-stretch shapes F12's pictures: the headless display takes no keys"},
        {{"--display", "headless", "--inside"},
         "--inside shows the inside view in the window or the terminal, not --display=headless"},
        {{"--inside-stills", "stills"}, "--inside-stills pictures the last frame: it needs --frames N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        EXPECT_EQ(parse_options(c.arguments).error, c.error);
    }
}

TEST(Options, TheLookIsSharpUnlessCrtIsAskedForAndOnlyWhereTheWindowShowsIt)
{
    EXPECT_EQ(parse_options({}).options->look, Look::sharp);
    struct Case {
        std::vector<std::string> arguments;
        std::optional<Look> look;  // empty: refused with `error`
        std::string error;
    };
    const std::vector<Case> cases{
        {{"--look", "crt"}, Look::crt, ""},
        {{"--look=sharp"}, Look::sharp, ""},
        {{"--display", "sdl", "--look", "crt"}, Look::crt, ""},
        {{"--display", "terminal", "--look", "sharp"}, Look::sharp, ""},
        {{"--look", "CRT"}, std::nullopt, "unknown look 'CRT' (available: sharp, crt)"},
        {{"--look", ""}, std::nullopt, "unknown look '' (available: sharp, crt)"},
        {{"--look", "crt", "--display", "terminal"}, std::nullopt, "--look crt is shown in the window, not --display=terminal"},
        {{"--display=headless", "--look=crt"}, std::nullopt, "--look crt is shown in the window, not --display=headless"},
    };
    for (const Case& c : cases) {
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
}

// A new file is made only under a clip's name; what is already there is the recorder's to judge.
TEST(Options, RecordNameEndsInAClipsEndingUnlessTheFileIsAlreadyThere)
{
    struct Case {
        const char* path;
        bool exists;
        bool refused;
    };
    const Case cases[]{
        {"clip.gif", false, false}, {"dir/clip.gif", false, false}, {"-", false, false},
        {"clip.png", false, true},  {".gif", false, true},          {"clip.GIF", false, true},
        {"clip.gif.tmp", false, true}, {"torus.v10", true, false},  {"/dev/null", true, false},
        {"pipe", true, false},      {"clip.mp4", false, false},     {"clip.webm", false, false},
        {"d/clip.mkv", false, false}, {".mp4", false, true},        {"clip.avi", false, true},
        {"clip.MKV", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string problem = record_name_problem(c.path, c.exists);
        EXPECT_EQ(!problem.empty(), c.refused) << problem;
        if (c.refused) {
            EXPECT_NE(problem.find(std::string("not '") + c.path + "'"), std::string::npos) << problem;
        }
    }
}

// The clip's kind: --record-format, else the name's ending, else a GIF; the options of the lossy
// video clips refused for the others, and H.264's narrower scale.
TEST(Options, TheClipsKindComesFromTheFormatOrTheNameAndItsQualityOnlyWhereItHasOne)
{
    struct Kind {
        std::vector<std::string> arguments;
        RecordKind kind;
    };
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
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.arguments.back());
        const ParsedOptions parsed = parse_options(k.arguments);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(record_kind(*parsed.options), k.kind);
    }
    EXPECT_EQ(parse_options({"--record", "clip.webm", "--record-crf", "40"}).options->record_crf, 40);
    EXPECT_FALSE(parse_options({"--record", "clip.mkv"}).options->record_scale);

    struct Refusal {
        std::vector<std::string> arguments;
        std::string error;
    };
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
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.error);
        EXPECT_EQ(parse_options(r.arguments).error, r.error);
    }
}

}  // namespace
}  // namespace emberglass
