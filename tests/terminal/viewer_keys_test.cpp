// The terminal display's own keys and abilities, in a tmux pane: P holds the picture and the
// right arrow or period steps one frame, F12 saves the shown frame; a terminal without cursor
// movement (TERM=dumb or unset) is not taken; one of 16 colours gets only 16-colour codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tmux_support.h"

namespace emberglass::terminal {
namespace {

DemoInPane::Start in_pane(std::vector<std::string> arguments, std::optional<std::string> term = std::nullopt)
{
    DemoInPane::Start start;
    start.arguments = std::move(arguments);
    start.colorterm = "truecolor";
    start.term = std::move(term);
    return start;
}

void start_demo(DemoInPane& pane)
{
    ASSERT_TRUE(eventually([&] { return pane.text().find("Enter the filename") != std::string::npos; }))
        << "no prompt\n" << pane.describe();
    pane.send_keys({"torus.v10"}, true);
    pane.send_keys({"Enter"});
    ASSERT_TRUE(eventually([&] { return pane.query("#{alternate_on}") == "1"; }))
        << "the alternate screen was not entered\n" << pane.describe();
}

int frames_dumped(const DemoInPane& pane)
{
    return static_cast<int>(e2e::entry_names(pane.directory() / "frames").size());
}

// The number of dumps once no new one has come for a third of a second.
int settled_count(const DemoInPane& pane)
{
    int count = frames_dumped(pane);
    for (int still = 0; still < 10;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(35));
        const int now = frames_dumped(pane);
        still = now == count ? still + 1 : 0;
        count = now;
    }
    return count;
}

TEST(TerminalViewerKeys, PHoldsTheFramesTheRightArrowAndPeriodStepOneEachAndPGoesOn)
{
    DemoInPane pane(in_pane({"--display", "terminal", "--dump-frames", "frames"}));
    start_demo(pane);
    ASSERT_TRUE(eventually([&] { return frames_dumped(pane) > 10; })) << pane.describe();

    pane.send_keys({"p"}, true);
    const int held = settled_count(pane);
    const std::string picture = pane.text();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(frames_dumped(pane), held) << "frames were made while held";
    EXPECT_EQ(pane.text(), picture) << "the held picture changed";

    int expected = held;
    for (const std::string step : {"Right", ".", "Right"}) {
        SCOPED_TRACE(step);
        pane.send_keys({step}, step == ".");
        ++expected;
        EXPECT_TRUE(eventually([&] { return frames_dumped(pane) >= expected; })) << pane.describe();
        EXPECT_EQ(settled_count(pane), expected) << "a step let more than one frame through";
    }
    EXPECT_FALSE(pane.exit_status()) << "a display key reached the demo as a key that ends it";

    pane.send_keys({"P"}, true);
    EXPECT_TRUE(eventually([&] { return frames_dumped(pane) >= expected + 20; })) << "P did not let the frames go on";
    pane.send_keys({"Escape"});
    ASSERT_TRUE(pane.wait_for_exit()) << pane.describe();
    EXPECT_EQ(pane.exit_status(), 0);
}

// I shows the inside view's numbers on the last line, and takes the line back; the picture
// stands held meanwhile, as I never reaches the demo.
TEST(TerminalViewerKeys, IShowsTheFramesNumbersOnTheLastLineWithoutReachingTheDemo)
{
    DemoInPane pane(in_pane({"--display", "terminal", "--dump-frames", "frames"}));
    start_demo(pane);
    ASSERT_TRUE(eventually([&] { return frames_dumped(pane) > 5; })) << pane.describe();
    pane.send_keys({"p"}, true);
    const int held = settled_count(pane);
    const auto last_line = [&] {
        const std::string text = pane.text();
        const std::size_t end = text.find_last_not_of('\n');
        const std::size_t start = text.rfind('\n', end);
        return text.substr(start == std::string::npos ? 0 : start + 1, end == std::string::npos ? 0 : end - start);
    };
    pane.send_keys({"i"}, true);
    // Frame 0 is the faded-in picture: the held frame is the last dumped less one.
    const std::string numbers = "FRAME " + std::to_string(held - 1) + " HELD  FACES ";
    EXPECT_TRUE(eventually([&] { return last_line().starts_with(numbers); }))
        << "the last line is not the numbers\n" << pane.describe();
    EXPECT_NE(last_line().find("TRIANGLES"), std::string::npos) << pane.describe();
    pane.send_keys({"i"}, true);
    EXPECT_TRUE(eventually([&] { return pane.text().find("FRAME ") == std::string::npos; }))
        << "the numbers stayed\n" << pane.describe();
    EXPECT_EQ(settled_count(pane), held) << "I let a frame through";

    pane.send_keys({"Escape"});
    ASSERT_TRUE(pane.wait_for_exit()) << pane.describe();
    EXPECT_EQ(pane.exit_status(), 0);
}

// F12 arrives as an escape sequence; the picture it saves is the frame on the screen (held by
// P, so that it is known: the last one dumped). The line that names the file is written once the
// picture has been left, so that it does not land in the picture.
TEST(TerminalViewerKeys, F12SavesTheShownFrameAsTheDumpOfIt)
{
    DemoInPane pane(in_pane({"--display", "terminal", "--dump-frames", "frames", "--shape", "vga"}));
    start_demo(pane);
    ASSERT_TRUE(eventually([&] { return frames_dumped(pane) > 5; })) << pane.describe();
    pane.send_keys({"p"}, true);
    const int held = settled_count(pane);  // frame-00000 is the faded-in picture: the last is held - 1
    pane.send_keys({"F12"});
    const std::filesystem::path saved = pane.directory() / "emberglass-0000.png";
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(saved) && std::filesystem::file_size(saved) > 0; }))
        << pane.describe();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // written whole
    const e2e::Png shot = e2e::read_png(saved);
    const e2e::Png dump = e2e::read_png(pane.directory() / "frames" / e2e::frame_file_name(held - 1));
    EXPECT_EQ(shot.colour_type, 3) << "not indexed";
    EXPECT_TRUE(shot.pixels == dump.pixels) << "the pixels are not the shown frame's";
    EXPECT_TRUE(shot.palette == dump.palette) << "the colours are not the shown frame's";
    EXPECT_EQ(frames_dumped(pane), held) << "F12 let a frame through";
    EXPECT_EQ(pane.text().find("saved the screen"), std::string::npos) << "the line was written over the picture";

    pane.send_keys({"Escape"});
    ASSERT_TRUE(pane.wait_for_exit()) << pane.describe();
    EXPECT_EQ(pane.exit_status(), 0);
    EXPECT_NE(pane.text().find("emberglass: saved the screen as " + saved.string()), std::string::npos) << pane.text();
}

TEST(TerminalViewerKeys, ATerminalWithoutCursorMovementIsNotTaken)
{
    struct Case {
        const char* name;
        std::string term;  // "": unset
        const char* reason;
    };
    for (const Case& c : {Case{"TERM=dumb", "dumb", "TERM is 'dumb'"}, Case{"TERM unset", "", "TERM is not set"}}) {
        SCOPED_TRACE(c.name);
        {
            DemoInPane::Start start = in_pane({"--display", "terminal"}, c.term);
            start.redirections = "2> program-err";
            DemoInPane pane(start);
            ASSERT_TRUE(pane.wait_for_exit()) << pane.describe();
            EXPECT_EQ(pane.exit_status(), 1) << pane.describe();
            const std::string error = pane.read_file("program-err");
            EXPECT_TRUE(error.starts_with("emberglass: ") && error.find(c.reason) != std::string::npos &&
                        std::count(error.begin(), error.end(), '\n') == 1)
                << error;
            EXPECT_EQ(pane.text().find("Enter the filename"), std::string::npos) << "the dialogue was started";
        }
        {
            // The automatic choice runs headless instead, with its note.
            DemoInPane::Start start = in_pane({"torus.v10"}, c.term);
            start.redirections = "2> program-err";
            DemoInPane pane(start);
            EXPECT_TRUE(eventually([&] { return pane.read_file("program-err").find("headless") != std::string::npos; }))
                << pane.describe();
            EXPECT_EQ(pane.query("#{alternate_on}"), "0") << "the picture was shown";
            EXPECT_FALSE(pane.exit_status()) << pane.describe();
        }
    }
}

// Every SGR sequence of the program's output: its parameters as written.
std::vector<std::string> sgr_parameters(std::string_view output)
{
    std::vector<std::string> found;
    for (std::size_t at = output.find("\x1b["); at != std::string_view::npos; at = output.find("\x1b[", at + 2)) {
        const std::size_t end = output.find_first_not_of("0123456789;", at + 2);
        if (end != std::string_view::npos && output[end] == 'm') {
            found.emplace_back(output.substr(at + 2, end - at - 2));
        }
    }
    return found;
}

TEST(TerminalViewerKeys, ASixteenColourTerminalGetsOnlyTheSixteenColoursCodes)
{
    DemoInPane::Start start = in_pane({"--display", "terminal"}, "xterm");
    start.colorterm.reset();
    DemoInPane pane(start);
    ASSERT_TRUE(eventually([&] { return pane.text().find("Enter the filename") != std::string::npos; }))
        << pane.describe();
    pane.record_output();
    start_demo(pane);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the fade and the fire's first turns
    const std::string output = pane.recorded_output();
    const std::vector<std::string> sequences = sgr_parameters(output);
    ASSERT_GT(sequences.size(), 100u) << "hardly any colours were written";
    int colours = 0, bright = 0;
    for (const std::string& parameters : sequences) {
        std::size_t start_at = 0;
        for (;;) {
            const std::size_t end = std::min(parameters.find(';', start_at), parameters.size());
            const int value = end > start_at ? std::stoi(parameters.substr(start_at, end - start_at)) : 0;
            const bool sixteen = (value >= 30 && value <= 37) || (value >= 40 && value <= 47) ||
                                 (value >= 90 && value <= 97) || (value >= 100 && value <= 107);
            ASSERT_TRUE(value == 0 || sixteen) << "SGR " << parameters << " is not a 16-colour code";
            colours += sixteen ? 1 : 0;
            bright += value >= 90 ? 1 : 0;
            if (end >= parameters.size()) {
                break;
            }
            start_at = end + 1;
        }
    }
    EXPECT_GT(colours, 0);
    EXPECT_GT(bright, 0) << "the fire's yellows are bright colours";
    // What tmux shows of it: cells of system colours only.
    const Screen shown = pane.screen();
    EXPECT_FALSE(shown.direct_colours || shown.palette_colours) << "24-bit or 256-colour cells in the pane";
    pane.send_keys({"Escape"});
    ASSERT_TRUE(pane.wait_for_exit()) << pane.describe();
}

}  // namespace
}  // namespace emberglass::terminal
