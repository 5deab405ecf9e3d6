// The terminal display of the real program in a tmux pane: the dialogue, the picture's place,
// shape and colours in both colour modes, keys, every way out with the terminal restored, and
// a resized terminal.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tmux_support.h"

namespace emberglass::terminal {
namespace {

// Where the picture goes in a pane: the largest rectangle of 4:3 shape with cells twice as tall
// as wide (W = 8H/3 cells), centred.
struct Layout {
    int columns, rows;  // the pane
    int left, top, width, height;
};
constexpr Layout wide_pane{120, 40, 7, 0, 106, 40};
constexpr Layout short_pane{100, 20, 23, 0, 53, 20};
constexpr Layout narrow_pane{60, 40, 1, 9, 58, 22};

DemoInPane::Start in_pane(std::vector<std::string> arguments, std::optional<std::string> colorterm)
{
    DemoInPane::Start start;
    start.arguments = std::move(arguments);
    start.colorterm = std::move(colorterm);
    return start;
}

constexpr std::string_view listing = "cube.v10   torus.v10\n";

std::string prompt_line()
{
    std::string line(e2e::prompt.substr(1));  // the pane keeps no trailing space
    while (line.ends_with(' ')) {
        line.pop_back();
    }
    return line;
}

void wait_for_prompt(DemoInPane& pane)
{
    const std::string expected = std::string(listing) + "\n" + prompt_line();
    ASSERT_TRUE(eventually([&] { return pane.text().starts_with(expected); }))
        << "the listing and the prompt did not appear\n" << pane.describe();
}

// Answers the prompt as a person would and waits for the alternate screen.
void start_demo(DemoInPane& pane)
{
    wait_for_prompt(pane);
    pane.send_keys({"torus.v10"}, true);
    pane.send_keys({"Enter"});
    ASSERT_TRUE(eventually([&] { return pane.query("#{alternate_on}") == "1"; }))
        << "the alternate screen was not entered\n" << pane.describe();
}

// Waits until the torus turns: a cell that was lit has gone dark. While the picture fades in,
// colours only grow brighter, so this is first seen after the fade.
bool wait_for_turning(DemoInPane& pane)
{
    std::vector<bool> before;
    return eventually([&] {
        const std::vector<bool> now = lit_cells(pane.screen());
        bool darkened = false;
        for (std::size_t i = 0; i < now.size() && i < before.size(); ++i) {
            darkened = darkened || (before[i] && !now[i]);
        }
        before = now;
        return darkened;
    });
}

bool any_lit(DemoInPane& pane)
{
    const std::vector<bool> lit = lit_cells(pane.screen());
    return std::find(lit.begin(), lit.end(), true) != lit.end();
}

struct Watched {
    CellBounds lit;            // all cells lit in the captures that fit the layout
    CellBounds allowed;        // where the torus may be lit in this layout
    CellBounds reached;        // where it must have been lit within the time limit
    std::string problem;       // a capture that does not fit, after one that did
    PictureSummary last;       // the last capture
    Screen last_screen;
};

// Watches the pane until the lit cells, gathered over the captures, have spread over all the
// cells where the torus goes in `layout`, or until the time limit. The pane's contents from
// before (a picture laid out for another size) are waited out: gathering starts at the first
// capture of the layout's size whose lit cells all lie where the torus may be.
Watched watch_picture(DemoInPane& pane, const Layout& layout)
{
    const TorusExtent& torus = torus_extent();
    Watched watched;
    // A cell shows pixels from within its own part of the picture, so it is lit only where the
    // torus goes; but the pixels it shows may miss the torus's outermost ones by up to a cell.
    watched.allowed = cells_over(torus.any, layout.left, layout.top, layout.width, layout.height);
    watched.reached = cells_over(torus.bright, layout.left, layout.top, layout.width, layout.height).grown(-1);
    bool fitting = false;
    eventually([&] {
        Screen screen = pane.screen();
        if (screen.columns != layout.columns || screen.rows != layout.rows) {
            return false;
        }
        const PictureSummary summary = summarise(screen);
        if (!watched.allowed.contains(summary.lit)) {
            if (fitting) {
                watched.problem = "cells lit at " + describe(summary.lit) + " outside " + describe(watched.allowed);
                return true;
            }
            return false;
        }
        fitting = fitting || summary.lit_cells > 0;
        watched.lit.add(summary.lit);
        watched.last = summary;
        watched.last_screen = std::move(screen);
        return fitting && watched.lit.contains(watched.reached);
    });
    return watched;
}

void expect_picture_in(DemoInPane& pane, const Layout& layout, bool direct_colours)
{
    SCOPED_TRACE("pane of " + std::to_string(layout.columns) + "x" + std::to_string(layout.rows));
    const Watched watched = watch_picture(pane, layout);
    EXPECT_EQ(watched.problem, "") << pane.describe();
    EXPECT_TRUE(watched.lit.contains(watched.reached))
        << "lit over time: " << describe(watched.lit) << "; the torus goes over " << describe(watched.reached)
        << "\n" << pane.describe();

    const PictureSummary& last = watched.last;
    EXPECT_GT(last.half_blocks, 0) << "no cell shows two pixels";
    EXPECT_EQ(last.other_characters, 0) << "cells of neither half blocks nor spaces";
    EXPECT_EQ(last.cells_with_default_colours, 0) << "cells the picture never coloured (the rest must be black)";
    EXPECT_EQ(last.cells_of_unknown_colour, 0) << "cells in colours of no fixed look";
    EXPECT_EQ(last.cells_off_the_fire, 0) << "colours that are not the fire's (red, then green, then blue)";
    EXPECT_GE(2 * last.reddish_cells, last.lit_cells)
        << last.reddish_cells << " of " << last.lit_cells << " lit cells are red or orange";
    if (direct_colours) {
        EXPECT_TRUE(watched.last_screen.direct_colours && !watched.last_screen.palette_colours)
            << "expected only 24-bit colours";
    } else {
        EXPECT_TRUE(watched.last_screen.palette_colours && !watched.last_screen.direct_colours)
            << "expected only colours of the 256-colour palette";
    }
}

// Each refresh is one synchronized update: begins and ends alternate, starting with a begin;
// the last may still be on its way. Returns how many were complete, or -1 if they do not pair.
int synchronized_updates(std::string_view output)
{
    constexpr std::string_view mode = "\x1b[?2026", begin = "\x1b[?2026h", end = "\x1b[?2026l";
    int complete = 0;
    bool open = false;
    for (std::size_t at = output.find(mode); at != std::string_view::npos; at = output.find(mode, at + 1)) {
        const std::string_view rest = output.substr(at);
        if (rest.size() < begin.size()) {
            break;  // cut off where the recording was read
        }
        const bool opens = rest.starts_with(begin);
        if ((!opens && !rest.starts_with(end)) || opens == open) {
            return -1;
        }
        open = opens;
        complete += opens ? 0 : 1;
    }
    return complete;
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The normal screen and the terminal's modes as they were before the program.
void expect_modes_restored(DemoInPane& pane)
{
    EXPECT_EQ(pane.query("#{alternate_on}"), "0") << "still on the alternate screen";
    EXPECT_EQ(pane.query("#{cursor_flag}"), "1") << "the cursor is still hidden";
    EXPECT_FALSE(pane.settings_before().empty());
    EXPECT_EQ(pane.settings_after(), pane.settings_before()) << "the terminal's modes were not put back";
    EXPECT_FALSE(contains(pane.text(), "\xE2\x96\x80") || contains(pane.text(), "\xE2\x96\x84"))
        << "picture cells on the normal screen\n" << pane.text();
}

// ... and on it the dialogue as it was left.
void expect_terminal_restored(DemoInPane& pane)
{
    expect_modes_restored(pane);
    const std::string shown = pane.text();
    EXPECT_TRUE(shown.starts_with(std::string(listing) + "\n" + prompt_line() + " torus.v10\n"))
        << "the normal screen does not show the dialogue\n" << shown;
}

// The name a table's case gives its test.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& tested)
{
    return tested.param.name;
}

struct ColourCase {
    const char* name;
    std::optional<std::string> colorterm;  // empty: not set
    const char* display;
    bool direct;
};

void PrintTo(const ColourCase& c, std::ostream* out)
{
    *out << c.name;
}

class ColourModes : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourModes, TheAnsweredDialogueStartsAFireColouredPictureInTheCentredRectangle)
{
    const ColourCase& c = GetParam();
    DemoInPane pane(in_pane({"--display", c.display}, c.colorterm));
    wait_for_prompt(pane);
    pane.record_output();
    start_demo(pane);
    EXPECT_EQ(pane.query("#{cursor_flag}"), "0") << "the cursor shows over the picture";

    expect_picture_in(pane, wide_pane, c.direct);

    const std::string output = pane.recorded_output();
    EXPECT_TRUE(contains(output, "\x1b[?1049h")) << "no alternate screen";
    EXPECT_GT(synchronized_updates(output), 0) << "refreshes not wrapped in synchronized output";
    const bool direct = contains(output, "\x1b[38;2;") || contains(output, "\x1b[48;2;");
    const bool palette = contains(output, "\x1b[38;5;") || contains(output, "\x1b[48;5;");
    EXPECT_TRUE(c.direct ? direct && !palette : palette && !direct)
        << "24-bit colours written: " << direct << ", 256-colour entries written: " << palette;
}

INSTANTIATE_TEST_SUITE_P(DemoInTerminal, ColourModes,
                         testing::Values(ColourCase{"TruecolorByAuto", "truecolor", "auto", true},
                                         ColourCase{"Colour24Bit", "24bit", "terminal", true},
                                         ColourCase{"ColortermUnset", std::nullopt, "terminal", false},
                                         ColourCase{"ColortermEmptyByAuto", "", "auto", false}),
                         case_name<ColourCase>);

// Escape on the turning torus: status 0, the terminal as it was, and the dialogue (the listing,
// the prompt answered with torus.v10) followed by the banner.
void expect_escape_ends_with_the_dialogue_and_banner(DemoInPane& pane)
{
    pane.send_keys({"Escape"});

    ASSERT_TRUE(pane.wait_for_exit()) << "Escape did not end the run\n" << pane.describe();
    EXPECT_EQ(pane.exit_status(), 0) << pane.describe();
    expect_terminal_restored(pane);
    const std::string banner(e2e::banner);
    EXPECT_TRUE(pane.text().starts_with(std::string(listing) + "\n" + prompt_line() + " torus.v10\n" + banner))
        << pane.text();
}

TEST(DemoInTerminal, EscapeBringsBackTheDialogueThenTheBanner)
{
    DemoInPane pane(in_pane({"--display", "terminal"}, "truecolor"));
    start_demo(pane);
    ASSERT_TRUE(wait_for_turning(pane)) << pane.describe();

    expect_escape_ends_with_the_dialogue_and_banner(pane);
}

// The object named on the command line with standard input not a terminal (a pipe, a file): the
// keys come from the controlling terminal, and the dialogue reads as if the name had been typed.
TEST(DemoInTerminal, TheObjectNamedOnTheCommandLineTakesKeysFromTheTerminalWhateverStandardInputIs)
{
    DemoInPane::Start start = in_pane({"--display", "auto", "torus.v10"}, "truecolor");
    start.redirections = "< /dev/null";
    DemoInPane pane(start);
    ASSERT_TRUE(wait_for_turning(pane)) << pane.describe();

    expect_escape_ends_with_the_dialogue_and_banner(pane);
}

// A moment as a link gives it, --from N --hold-frame N: the frames before N are made unshown and
// the first picture stands until a key; then the torus turns, and Escape ends the run as ever.
TEST(DemoInTerminal, FromFrameNTheFirstPictureStandsUntilAKeyThenTheTorusTurns)
{
    DemoInPane pane(in_pane({"--display", "terminal", "--from", "5000", "--hold-frame", "5000"}, "truecolor"));
    start_demo(pane);
    const auto lit_count = [&] {
        const std::vector<bool> lit = lit_cells(pane.screen());
        return std::count(lit.begin(), lit.end(), true);
    };
    ASSERT_TRUE(eventually([&] { return lit_count() > 0; })) << "no picture\n" << pane.describe();
    // The pane may show the first picture half drawn: it is taken once two reads agree.
    std::vector<bool> held = lit_cells(pane.screen());
    ASSERT_TRUE(eventually([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<bool> before = std::exchange(held, lit_cells(pane.screen()));
        return before == held;
    })) << "the first picture never settled\n" << pane.describe();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(lit_cells(pane.screen()), held) << "the held picture changed";

    pane.send_keys({"a"});
    ASSERT_TRUE(wait_for_turning(pane)) << pane.describe();
    expect_escape_ends_with_the_dialogue_and_banner(pane);
}

TEST(DemoInTerminal, ArrowFunctionAndAltKeysLeaveTheDemoRunning)
{
    DemoInPane pane(in_pane({"--display", "terminal"}, "truecolor"));
    start_demo(pane);
    ASSERT_TRUE(wait_for_turning(pane)) << pane.describe();

    // Each sends an escape sequence, none of them a lone Escape: Alt+a is Escape then 'a', and
    // F12 is a sequence the demo has no key for.
    const std::vector<std::string> keys{"Up", "Left", "F1", "F5", "F12", "C-Up", "Home", "NPage", "DC", "M-a", "S-F2"};
    pane.send_keys(keys);

    // The demo takes one key code a frame, two for each of these keys, and each changed picture
    // is a frame at least (a refresh caught half-drawn counts twice): after this many changes
    // every key has been read.
    const int changes_needed = 2 * (2 * static_cast<int>(keys.size()) + 4);
    int changes = 0;
    std::string previous;
    const bool kept_running = eventually([&] {
        if (pane.exit_status()) {
            return true;
        }
        std::string now = pane.text();
        changes += now != previous ? 1 : 0;
        previous = std::move(now);
        return changes > changes_needed;
    });
    ASSERT_TRUE(kept_running) << "the picture stopped changing\n" << pane.describe();
    ASSERT_FALSE(pane.exit_status()) << "a key other than Escape ended the run\n" << pane.describe();
    EXPECT_EQ(pane.query("#{alternate_on}"), "1");

    pane.send_keys({"Escape"});
    ASSERT_TRUE(pane.wait_for_exit()) << "Escape did not end the run\n" << pane.describe();
    EXPECT_EQ(pane.exit_status(), 0);
    expect_terminal_restored(pane);
    EXPECT_TRUE(contains(pane.text(), e2e::banner)) << pane.text();
}

struct SignalCase {
    const char* name;
    int signal_number;  // 0: Ctrl-C typed into the pane
    int status;         // as the shell reports a death by that signal
};

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << c.name;
}

class SignalEndings : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalEndings, EndTheRunAtOnceWithTheTerminalRestored)
{
    const SignalCase& c = GetParam();
    DemoInPane pane(in_pane({"--display", "terminal"}, "truecolor"));
    start_demo(pane);
    ASSERT_TRUE(eventually([&] { return any_lit(pane); })) << "no picture\n" << pane.describe();

    if (c.signal_number == 0) {
        pane.send_keys({"C-c"});
    } else {
        const std::optional<pid_t> program = pane.program_id();
        ASSERT_TRUE(program.has_value());
        ASSERT_EQ(kill(*program, c.signal_number), 0);
    }

    ASSERT_TRUE(pane.wait_for_exit()) << "the program did not end\n" << pane.describe();
    EXPECT_EQ(pane.exit_status(), c.status) << pane.describe();
    expect_terminal_restored(pane);
    EXPECT_FALSE(contains(pane.text(), "Emberglass")) << "the banner was printed";
}

INSTANTIATE_TEST_SUITE_P(DemoInTerminal, SignalEndings,
                         testing::Values(SignalCase{"CtrlC", 0, 130}, SignalCase{"Sigterm", SIGTERM, 143},
                                         SignalCase{"Sighup", SIGHUP, 129}),
                         case_name<SignalCase>);

TEST(DemoInTerminal, CtrlZStopsTheProgramAtThePromptAndInThePictureAndFgBringsItBack)
{
    DemoInPane::Start start = in_pane({"--display", "terminal"}, "truecolor");
    start.job_control = true;
    DemoInPane pane(start);
    wait_for_prompt(pane);

    pane.send_keys({"C-z"});
    ASSERT_TRUE(eventually([&] { return pane.stopped(); })) << "Ctrl-Z at the prompt did not stop the program\n"
                                                           << pane.describe();
    pane.resume();
    pane.send_keys({"torus.v10"}, true);
    pane.send_keys({"Enter"});
    ASSERT_TRUE(eventually([&] { return pane.query("#{alternate_on}") == "1"; }))
        << "the prompt did not go on after the program was resumed\n" << pane.describe();
    ASSERT_TRUE(wait_for_turning(pane)) << pane.describe();

    pane.send_keys({"C-z"});
    ASSERT_TRUE(eventually([&] { return pane.stopped(); })) << "Ctrl-Z did not stop the demo\n" << pane.describe();
    EXPECT_EQ(pane.query("#{alternate_on}"), "0") << "the picture stays while the program is stopped";
    EXPECT_EQ(pane.query("#{cursor_flag}"), "1");
    EXPECT_EQ(pane.settings_while_stopped(), pane.settings_before()) << "the shell gets the terminal in raw mode";

    pane.resume();
    ASSERT_TRUE(eventually([&] { return pane.query("#{alternate_on}") == "1"; })) << pane.describe();
    EXPECT_EQ(pane.query("#{cursor_flag}"), "0");
    expect_picture_in(pane, wide_pane, true);

    pane.send_keys({"Escape"});
    ASSERT_TRUE(pane.wait_for_exit()) << "Escape did not end the run\n" << pane.describe();
    EXPECT_EQ(pane.exit_status(), 0);
    expect_modes_restored(pane);
    EXPECT_TRUE(contains(pane.text(), e2e::banner)) << pane.text();
}

TEST(DemoInTerminal, AResizedPaneGetsThePictureLaidOutAgain)
{
    DemoInPane pane(in_pane({"--display", "terminal"}, "truecolor"));
    start_demo(pane);
    expect_picture_in(pane, wide_pane, true);

    for (const Layout& layout : {short_pane, narrow_pane}) {
        pane.resize(layout.columns, layout.rows);
        expect_picture_in(pane, layout, true);
    }

    // Too small for any picture: all black, and the picture comes back when there is room again.
    pane.resize(2, 1);
    EXPECT_TRUE(eventually([&] {
        const Screen screen = pane.screen();
        const PictureSummary summary = summarise(screen);
        return screen.columns == 2 && screen.rows == 1 && summary.lit_cells == 0 &&
               summary.cells_with_default_colours == 0;
    })) << pane.describe();
    pane.resize(wide_pane.columns, wide_pane.rows);
    expect_picture_in(pane, wide_pane, true);
    EXPECT_FALSE(pane.exit_status()) << pane.describe();
}

}  // namespace
}  // namespace emberglass::terminal
