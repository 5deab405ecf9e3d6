/*
 * Checks the emulated PC from the program's side: ports are written, modes set and keys pushed,
 * and the result is read from the global `adapter` and `machine` or from a recording host hung on
 * `machine.host`. Tests that touch those globals run in a fixture that resets them first; the
 * colour conversion and the console reader work on locals and go without it. A call of
 * key_waiting() stands for one frame, which the frame limit and hold tests count on, and the
 * recording host can act at numbered polls within it.
 */
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "display/vga.h"
#include "platform/stdio_console.h"
#include "support/recording_host.h"
#include "support/support.h"

namespace emberglass::platform {
namespace {

// The tests change global state and put nothing back, so the reset comes before each one, whatever
// the test before it left in the DAC, the keyboard or the host pointer.
class EmulatedPc : public testing::Test {
protected:
    void SetUp() override { testing_support::reset_all_state(); }
};

TEST_F(EmulatedPc, DacIndexAdvancesAfterEveryThirdByteAndWraps)
{
    // Nine bytes from entry 254 on fill three entries: 10 to 12 go to 254, 13 to 15 to 255 and 16
    // to 18 to entry 0.
    write_port(dac_write_index_port, 254);
    for (int i = 0; i < 9; ++i) {
        write_port(dac_data_port, static_cast<std::uint8_t>(10 + i));
    }
    EXPECT_EQ(adapter.dac[254 * 3], 10);
    EXPECT_EQ(adapter.dac[255 * 3 + 2], 15);
    EXPECT_EQ(adapter.dac[0], 16);  // after entry 255 comes entry 0
    EXPECT_EQ(adapter.dac[2], 18);

    // Reading steps through the components the same way: three reads use up entry 255, so the
    // fourth gives the red of entry 0, which is 16.
    write_port(dac_read_index_port, 255);
    EXPECT_EQ(read_port(dac_data_port), 13);
    EXPECT_EQ(read_port(dac_data_port), 14);
    EXPECT_EQ(read_port(dac_data_port), 15);
    EXPECT_EQ(read_port(dac_data_port), 16);
}

TEST_F(EmulatedPc, DacKeepsSixBitsAndExpandsThemEvenly)
{
    write_port(dac_write_index_port, 0);
    write_port(dac_data_port, 200);
    // 200 is 0xC8; without its top two bits 8 is left.
    EXPECT_EQ(adapter.dac[0], 200 & 0x3F);
    for (int c = 0; c < 64; ++c) {
        const auto expanded = expand_dac_component(static_cast<std::uint8_t>(c));
        // The top two of the six bits are repeated at the bottom, so the scale reaches both ends:
        // 32 gives 128 + 2 = 130, and 63 gives 252 + 3 = 255.
        EXPECT_EQ(expanded, (c << 2) | (c >> 4)) << c;
        if (c > 0) {
            // Strictly rising: no two DAC levels may fall together on one shown level.
            EXPECT_GT(expanded, expand_dac_component(static_cast<std::uint8_t>(c - 1)));
        }
    }
    EXPECT_EQ(expand_dac_component(63), 255);
}

TEST(DacColours, EachEntryShowsItsOwnThreeComponentsExpanded)
{
    struct Entry {
        int index;
        std::uint8_t red, green, blue;  // as the DAC holds them, 6 bits
        Rgb shown;
    };
    // The first three entries light one component each, which shows up a swapped order; 128 and
    // 255 mix three different values, so that a component taken from its neighbour gives a wrong
    // number.
    constexpr std::array<Entry, 5> entries{{
        {0, 63, 0, 0, {255, 0, 0}},
        {1, 0, 63, 0, {0, 255, 0}},
        {2, 0, 0, 63, {0, 0, 255}},
        {128, 32, 1, 16, {130, 4, 65}},
        {255, 63, 62, 31, {255, 251, 125}},
    }};
    std::array<std::uint8_t, dac_entries * 3> dac{};
    for (const Entry& entry : entries) {
        const auto at = static_cast<std::size_t>(entry.index * 3);
        dac[at] = entry.red;
        dac[at + 1] = entry.green;
        dac[at + 2] = entry.blue;
    }
    const std::array<Rgb, dac_entries> colours = dac_colours(dac);
    for (const Entry& entry : entries) {
        SCOPED_TRACE(testing::Message() << "entry " << entry.index);
        const Rgb& shown = colours[static_cast<std::size_t>(entry.index)];
        EXPECT_EQ(shown.red, entry.shown.red);
        EXPECT_EQ(shown.green, entry.shown.green);
        EXPECT_EQ(shown.blue, entry.shown.blue);
    }
    // Entries left at zero are black, wherever they stand between the ones set.
    for (const int black : {3, 127, 129, 254}) {
        SCOPED_TRACE(testing::Message() << "entry " << black);
        EXPECT_EQ(colours[static_cast<std::size_t>(black)], Rgb{});
    }
}

TEST_F(EmulatedPc, AFreshMachineResetsTheAdapterToo)
{
    display::set_graphics_mode();
    write_port(dac_write_index_port, 7);
    // One byte of three leaves the DAC in the middle of entry 7. Had the reset kept that position,
    // the first 21 written below would land in 7 * 3 + 1, the place checked last.
    write_port(dac_data_port, 40);
    video_memory[screen_bytes - 1] = 3;
    machine.keyboard.push('k');

    machine = {};

    EXPECT_EQ(adapter.mode, VideoMode::text);
    EXPECT_EQ(adapter.dac, (std::array<std::uint8_t, dac_entries * 3>{}));
    EXPECT_EQ(adapter.framebuffer, (std::array<std::uint8_t, screen_bytes>{}));
    EXPECT_FALSE(machine.keyboard.key_waiting());
    // The DAC's write index is back at entry 0 as well: one entry written lands there.
    for (int component = 0; component < 3; ++component) {
        write_port(dac_data_port, 21);
    }
    EXPECT_EQ(adapter.dac[0], 21);
    EXPECT_EQ(adapter.dac[7 * 3 + 1], 0);
}

TEST_F(EmulatedPc, ModeSetsReachTheHostOnlyOnChanges)
{
    testing_support::RecordingHost host;
    machine.host = &host;
    display::set_text_mode();
    EXPECT_FALSE(host.graphics_left);  // text mode from text mode: nothing to undo
    // Filled with something other than zero, so that the clearing done by the switch to graphics
    // can be seen.
    adapter.framebuffer.fill(9);
    display::set_graphics_mode();
    EXPECT_TRUE(host.graphics_entered);
    EXPECT_EQ(adapter.mode, VideoMode::graphics);
    EXPECT_EQ(adapter.framebuffer, (std::array<std::uint8_t, screen_bytes>{}));
    display::set_text_mode();
    EXPECT_TRUE(host.graphics_left);
}

TEST_F(EmulatedPc, RetraceWaitLastsOneRefreshPeriod)
{
    testing_support::RecordingHost host;
    machine.host = &host;
    for (int i = 1; i <= 5; ++i) {
        display::wait_retrace();
        EXPECT_EQ(host.refresh_count(), i);
    }
}

TEST_F(EmulatedPc, FrameLimitPressesEscapeAheadOfWaitingKeys)
{
    // Each key_waiting() below is a frame and read_key() is none: the limit of 3 is reached at the
    // third key_waiting(), with 'b' already in the queue.
    machine.frame_limit = 3;
    machine.keyboard.push('a');
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(read_key(), 'a');
    EXPECT_FALSE(key_waiting());
    machine.keyboard.push('b');
    EXPECT_TRUE(key_waiting());  // the third frame: Escape comes first
    EXPECT_EQ(read_key(), escape_key);
    EXPECT_EQ(read_key(), 'b');
}

TEST_F(EmulatedPc, TheDisplaysHoldStopsTheFramesAndEachStepLetsExactlyOneThrough)
{
    using Key = testing_support::RecordingHost::ViewerKey;
    testing_support::RecordingHost host;
    machine.host = &host;
    add_observer(host);
    // Frame 1: held at its first poll, stepped at the fifth. Frame 2: held still, let go at the
    // tenth. Frame 3: a step while nothing is held means nothing. Frame 4: held; a key of the
    // demo waits without letting the frame go, an Escape ends the hold.
    host.viewer_at_poll = {{1, Key::hold}, {5, Key::step}, {10, Key::hold}, {11, Key::step}, {12, Key::hold}};
    host.keys_at_poll = {{13, 'a'}, {15, escape_key}};
    struct Expected {
        int polls_after;            // the polls made by the end of the frame's keyboard test
        bool key;                   // its result
    };
    // Frame 1 takes polls 1 to 5 and frame 2 polls 6 to 10: a step leaves the hold on, so frame 2
    // is held without a new key. Frame 3 needs poll 11 alone, and frame 4 takes polls 12 to 15.
    // Its result is true because keys are waiting by then.
    const std::array<Expected, 4> expected{{{5, false}, {10, false}, {11, false}, {15, true}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        EXPECT_EQ(key_waiting(), expected[i].key);
        EXPECT_EQ(host.polls, expected[i].polls_after);
        EXPECT_EQ(machine.frames_presented, static_cast<std::int64_t>(i + 1));
        ASSERT_EQ(host.frames.size(), i + 1) << "a held frame was presented again, or one was skipped";
    }
    // Each poll of a hold comes a refresh after the last: the display is serviced meanwhile.
    EXPECT_GE(host.frames[1].refreshes_before - host.frames[0].refreshes_before, 4);
    // The hold has not used up the keys that came during it: they are read in the order they
    // arrived.
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(read_key(), escape_key);
}

TEST_F(EmulatedPc, KeyboardSeesAnEscapeAmongTheWaitingKeysButNotInAScanCode)
{
    Keyboard keyboard;
    EXPECT_FALSE(keyboard.escape_waiting());
    keyboard.push('a');
    keyboard.push_extended(escape_key);  // a scan code of 27 is no Escape
    EXPECT_TRUE(keyboard.key_waiting());
    EXPECT_FALSE(keyboard.escape_waiting());
    keyboard.push(escape_key);
    EXPECT_TRUE(keyboard.escape_waiting());
    Keyboard asked;
    // A requested Escape counts as waiting although no key was pushed.
    asked.request_escape();
    EXPECT_TRUE(asked.escape_waiting());
}

TEST_F(EmulatedPc, KeyboardHoldsExtendedKeysAsTwoCodesAndDropsWhenFull)
{
    Keyboard keyboard;
    keyboard.push_extended(0x48);
    EXPECT_EQ(keyboard.read(), 0);
    EXPECT_EQ(keyboard.read(), 0x48);
    EXPECT_FALSE(keyboard.key_waiting());
    // The keys are their own numbers, so reading back 0, 1, 2 and on shows that the 32 oldest stay
    // and the later ones are dropped, not the other way round.
    for (int i = 0; i < 100; ++i) {
        keyboard.push(i);
    }
    int count = 0;
    for (; keyboard.key_waiting(); ++count) {
        EXPECT_EQ(keyboard.read(), count);
    }
    EXPECT_EQ(count, 32);
}

// Runs read_line on a stream holding `input`, with the prompt's 80-byte buffer.
LineResult read_from(std::string input, std::string& line)
{
    // The size is passed, so a NUL inside the input reaches the reader as data. The stream reads
    // straight from `input`, which therefore has to outlive it.
    std::FILE* stream = fmemopen(input.data(), input.size(), "r");
    // fmemopen may refuse a buffer of no bytes; /dev/null gives end of input at the first read.
    if (input.empty()) {
        stream = std::fopen("/dev/null", "r");
    }
    StdioConsole console(stream);
    std::array<char, 80> buffer{};
    const LineResult result = console.read_line(buffer);
    line = buffer.data();
    std::fclose(stream);
    return result;
}

TEST(StdioConsole, ReadsOneLineLikeThePromptNeeds)
{
    struct Case {
        std::string input;
        LineResult result;
        std::string line;
    };
    // 79 characters and the closing NUL fill the 80-byte buffer exactly. One more is too long, but
    // a carriage return before the newline does not count.
    const std::string longest(79, 'n');
    // The explicit lengths 15 and 2 keep the NULs inside the strings; built from the bare literals
    // they would end at the first NUL.
    const std::vector<Case> cases{
        {"torus.v10\nrest\n", LineResult::line, "torus.v10"},
        {"torus.v10\r\n", LineResult::line, "torus.v10"},
        {"no end", LineResult::line, "no end"},
        {"\n", LineResult::line, ""},
        {" spaced name.v10 \n", LineResult::line, " spaced name.v10 "},
        {"a\rb\n", LineResult::line, "a\rb"},
        {longest + "\n", LineResult::line, longest},
        {longest + "\r\n", LineResult::line, longest},
        {longest + "x\n", LineResult::too_long, longest},
        {"", LineResult::end_of_input, ""},
        {std::string("torus.v10\0.txt\n", 15), LineResult::contains_nul, ""},
        {std::string("\0\n", 2), LineResult::contains_nul, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input of " << c.input.size() << " bytes");
        std::string line;
        EXPECT_EQ(read_from(c.input, line), c.result);
        // The text is compared for a whole line alone; for the other results the `line` column is
        // not checked.
        if (c.result == LineResult::line) {
            EXPECT_EQ(line, c.line);
        }
    }
}

}  // namespace
}  // namespace emberglass::platform
