// The terminal display's pure parts: the key decoder, the picture's layout, what TERM allows,
// the 256- and 16-colour choices, and the bytes a refresh sends, read back by a small model of
// a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/terminal/terminal_keys.h"
#include "platform/backends/terminal/terminal_picture.h"
#include "platform/side_panels.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/vga.h"
#include "terminal/xterm_colours.h"

namespace emberglass::platform {
namespace {

// The decoder takes its times as nanosecond counts, so the tests write them as multiples of this:
// `1000 * millisecond` is one second.
constexpr Nanoseconds millisecond = 1'000'000;

// Draining is destructive: the codes read are gone from the keyboard, so a second call returns
// just what was queued after the first. Tests rely on this to check one feed at a time. An
// extended key comes out as two entries, not one.
std::vector<int> read_all(Keyboard& keyboard)
{
    std::vector<int> codes;
    while (keyboard.key_waiting()) {
        codes.push_back(keyboard.read());
    }
    return codes;
}

// A PC key without a character is read as two codes, first 0 and then its scan code. Up is
// therefore {0, 0x48}, and a code list holding such keys is longer than the number of keys
// pressed.
std::vector<int> extended(int scan_code)
{
    return {0, scan_code};
}

TEST(TerminalKeyDecoder, TurnsTerminalInputIntoPcKeyCodesWholeOrSplitAcrossReads)
{
    struct Case {
        const char* what;
        std::string_view bytes;
        std::vector<int> codes;
    };
    // A hex escape in a C++ literal runs on for as long as hex digits follow. `\x1bx` and `\x1b[A`
    // end where they should, but Escape followed directly by a letter from a to f has to be
    // written as two adjacent literals.
    const std::vector<Case> cases{
        {"printable characters as themselves", "aZ5 ~", {'a', 'Z', '5', ' ', '~'}},
        {"carriage return is Enter", "\r", {'\r'}},
        {"line feed is Enter too", "\n", {'\r'}},
        {"DEL is Backspace", "\x7f", {'\b'}},
        {"control characters as themselves", "\t\x08", {'\t', '\b'}},
        {"characters beyond ASCII have no key code", "x\xC3\xA9y\xE2\x82\xAC", {'x', 'y'}},
        {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 0x48, 0, 0x50, 0, 0x4D, 0, 0x4B}},
        {"cursor keys in application mode", "\x1bOA\x1bOD", {0, 0x48, 0, 0x4B}},
        {"F1 to F4 as SS3 letters", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 0x3B, 0, 0x3C, 0, 0x3D, 0, 0x3E}},
        {"F5 and F10 as numbers", "\x1b[15~\x1b[21~", {0, 0x3F, 0, 0x44}},
        {"Home and End in both forms", "\x1b[H\x1b[1~\x1b[F\x1b[4~", {0, 0x47, 0, 0x47, 0, 0x4F, 0, 0x4F}},
        {"Insert, Delete, Page Up, Page Down", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 0x52, 0, 0x53, 0, 0x49, 0, 0x51}},
        {"Ctrl+Up is Up", "\x1b[1;5A", extended(0x48)},
        {"Shift+F5 is F5", "\x1b[15;2~", extended(0x3F)},
        {"Ctrl+Alt+Page Down is Page Down", "\x1b[6;7~", extended(0x51)},
        {"Shift+F1 as a CSI letter is F1", "\x1b[1;2P", extended(0x3B)},
        {"Alt with a letter is dropped", "\x1bx", {}},
        {"only the letter after Alt's is kept", "\x1bxy", {'y'}},
        {"keys the PC has no code for are dropped", "\x1b[24~\x1b[I\x1b[200~q", {'q'}},
        {"mouse reports are dropped", "\x1b[<0;10;5M\x1b[<0;10;5m", {}},
        {"an overlong sequence is dropped whole", "\x1b[111111111111111111111111111111~k", {'k'}},
        {"Escape pressed twice", "\x1b\x1b", {27, 27}},
        {"Escape before an arrow", "\x1b\x1b[A", {27, 0, 0x48}},
        {"an arrow before Escape", "\x1b[A\x1b", {0, 0x48, 27}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Decoder and keyboard are new for each of the two runs, so an unfinished sequence or
            // an unread code from one cannot show up in the other.
            TerminalKeyDecoder decoder;
            Keyboard keyboard;
            decoder.feed(c.bytes, 0, keyboard);
            // One second on, an Escape still waiting to see whether a sequence follows has to be
            // given out. The cases that end in a bare Escape need this tick to produce their last
            // 27.
            decoder.tick(1000 * millisecond, keyboard);
            EXPECT_EQ(read_all(keyboard), c.codes) << "in one read";
        }
        {
            // One byte a read, a millisecond apart, the decoder ticked after each as the display does.
            TerminalKeyDecoder decoder;
            Keyboard keyboard;
            Nanoseconds now = 0;
            // For "\x1b[A" the bytes come at 0, 1 and 2 ms, each followed by a tick at the same
            // time, and the last tick is at 1003 ms. A tick in mid-sequence must neither release
            // the Escape nor lose what has been collected so far.
            for (const char byte : c.bytes) {
                decoder.feed(std::string_view(&byte, 1), now, keyboard);
                decoder.tick(now, keyboard);
                now += millisecond;
            }
            decoder.tick(now + 1000 * millisecond, keyboard);
            EXPECT_EQ(read_all(keyboard), c.codes) << "a byte at a time";
        }
    }
}

// The Escape arrives at 5 ms rather than at 0, so the delay must be counted from the read that
// brought it. A decoder that compared the bare clock with the delay would let it through too early
// and fail the first check.
TEST(TerminalKeyDecoder, ALoneEscapeIsAKeyOnlyOnceItsDelayHasPassed)
{
    constexpr Nanoseconds delay = TerminalKeyDecoder::lone_escape_delay;
    TerminalKeyDecoder decoder;
    Keyboard keyboard;
    decoder.feed("\x1b", 5 * millisecond, keyboard);
    decoder.tick(5 * millisecond + delay - 1, keyboard);
    EXPECT_FALSE(keyboard.key_waiting()) << "Escape let through before its delay";
    // The limit is inclusive: one nanosecond less gives nothing, and exactly `delay` after the
    // byte gives the key.
    decoder.tick(5 * millisecond + delay, keyboard);
    EXPECT_EQ(read_all(keyboard), std::vector<int>{27});
    // Giving the Escape out must also clear it, or every later tick would press the key again.
    decoder.tick(5 * millisecond + 10 * delay, keyboard);
    EXPECT_FALSE(keyboard.key_waiting()) << "Escape let through twice";
}

// The sequence comes in three reads: Escape at 0, then "[" and "A" both at one nanosecond before
// the delay runs out. The ticks between them must leave the partial sequence alone, and the late
// tick at ten delays must find nothing pending, so the result is Up with no 27 in front.
TEST(TerminalKeyDecoder, TheRestOfASequenceWithinTheDelayMakesItAKeyNotAnEscape)
{
    constexpr Nanoseconds delay = TerminalKeyDecoder::lone_escape_delay;
    TerminalKeyDecoder decoder;
    Keyboard keyboard;
    decoder.feed("\x1b", 0, keyboard);
    decoder.tick(delay - 1, keyboard);
    decoder.feed("[", delay - 1, keyboard);
    decoder.tick(delay - 1, keyboard);
    decoder.feed("A", delay - 1, keyboard);
    decoder.tick(10 * delay, keyboard);
    EXPECT_EQ(read_all(keyboard), extended(0x48));
}

TEST(TerminalKeyDecoder, WithTheDisplaysControlsPHoldsArrowAndPeriodStepOnlyWhileHeldF12AsksForAScreenshot)
{
    struct Case {
        const char* name;
        std::string_view bytes;
        std::vector<int> codes;  // what reaches the PC
        bool held;               // afterwards
        int steps;               // taken afterwards
        int screenshots;
    };
    // In "p\x1b[C.\x1bOC" the p starts the hold, then Right in its CSI form, the period and Right
    // in its SS3 form count one step each, which makes three, and none of them reaches the
    // keyboard. Without the p the same keys pass through as ordinary PC keys.
    const std::vector<Case> cases{
        {"P holds, p lets go", "Pp", {}, false, 0, 0},
        {"p holds", "p", {}, true, 0, 0},
        {"steps while held", "p\x1b[C.\x1bOC", {}, true, 3, 0},
        {"the step keys are the PC's while nothing is held", "\x1b[C.", {0, 0x4D, '.'}, false, 0, 0},
        {"Ctrl+Right is no step, and reaches the PC", "p\x1b[1;5C", {0, 0x4D}, true, 0, 0},
        {"a hold let go drops the steps not taken", "p..p", {}, false, 0, 0},
        {"F12, twice", "\x1b[24~a\x1b[24~", {'a'}, false, 0, 2},
        {"other keys pass", "x\x1b[A", {'x', 0, 0x48}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalKeyDecoder decoder;
        Keyboard keyboard;
        ViewerControls viewer;
        // There is no tick in this test, so a case that ended in a lone Escape would never see it
        // delivered.
        decoder.feed(c.bytes, 0, keyboard, viewer);
        EXPECT_EQ(read_all(keyboard), c.codes);
        EXPECT_EQ(viewer.held(), c.held);
        int steps = 0;
        // `take_step` uses up one waiting step per call and returns false when none is left, so
        // the loop counts the steps by draining them. The screenshot requests below are counted
        // the same way.
        while (viewer.take_step()) {
            ++steps;
        }
        EXPECT_EQ(steps, c.steps);
        int screenshots = 0;
        while (decoder.take_screenshot_request()) {
            ++screenshots;
        }
        EXPECT_EQ(screenshots, c.screenshots);
    }
    // Without the display's controls (the decoder on its own) P and the period are keys of the PC.
    TerminalKeyDecoder decoder;
    Keyboard keyboard;
    // This is the overload without viewer controls. F12 has no meaning there: it gives no key code
    // and leaves no screenshot request, while P and the period arrive unchanged.
    decoder.feed("P.\x1b[24~", 0, keyboard);
    EXPECT_EQ(read_all(keyboard), (std::vector<int>{'P', '.'}));
    EXPECT_FALSE(decoder.take_screenshot_request());
}

// Counts the toggles it is given; draws nothing.
class CountedPanels final : public SidePanels {
public:
    bool open() const override { return open_; }
    // Just the toggle key is accepted. The test below expects the keys this view refuses, such as
    // the brackets and Home, to end up at the PC keyboard.
    bool press(PanelKey key) override
    {
        if (key != PanelKey::toggle) {
            return false;
        }
        open_ = !open_;
        ++toggles;
        return true;
    }
    void draw(PanelShape, const std::array<Rgb, dac_entries>&, std::span<std::uint32_t>) override {}
    std::string numbers_line() override { return {}; }
    // Kept apart from `open_`, because two toggles leave the view closed just as none would. The
    // count is what tells the two apart.
    int toggles = 0;

private:
    bool open_ = false;
};

TEST(TerminalKeyDecoder, IOpensAndClosesTheInsideViewAndTheViewsOtherKeysStayThePcs)
{
    TerminalKeyDecoder decoder;
    Keyboard keyboard;
    ViewerControls viewer;
    CountedPanels panels;
    decoder.feed("i[I]\x1b[H", 0, keyboard, viewer, &panels);
    EXPECT_EQ(panels.toggles, 2);
    EXPECT_FALSE(panels.open());
    EXPECT_EQ(read_all(keyboard), (std::vector<int>{'[', ']', 0, 0x47}));
    // Without a view, I is the PC's.
    decoder.feed("i", 0, keyboard, viewer);
    EXPECT_EQ(read_all(keyboard), (std::vector<int>{'i'}));
}

TEST(TerminalColours, TermAndColortermChooseWhatThePictureUses)
{
    struct Case {
        const char* term;       // null: unset
        const char* colorterm;  // null: unset
        std::optional<TerminalColours> colours;
    };
    // The rows fix an order of precedence. TERM unset, empty or "dumb" means no picture, whatever
    // COLORTERM says. Otherwise COLORTERM of "truecolor" or "24bit" gives direct colour even for
    // "linux", while another value such as "yes" is ignored. After that the ending of TERM
    // decides, "-direct" or "-256color", and any other name here gets 16 colours.
    const std::vector<Case> cases{
        {nullptr, nullptr, std::nullopt},
        {"", "truecolor", std::nullopt},
        {"dumb", "truecolor", std::nullopt},
        {"xterm", nullptr, TerminalColours::basic_16},
        {"linux", nullptr, TerminalColours::basic_16},
        {"vt100", "", TerminalColours::basic_16},
        {"screen", nullptr, TerminalColours::basic_16},
        {"xterm-color", nullptr, TerminalColours::basic_16},
        {"xterm-256color", nullptr, TerminalColours::palette_256},
        {"tmux-256color", "", TerminalColours::palette_256},
        {"screen.xterm-256color", nullptr, TerminalColours::palette_256},
        {"xterm-direct", nullptr, TerminalColours::direct},
        {"xterm", "truecolor", TerminalColours::direct},
        {"linux", "24bit", TerminalColours::direct},
        {"xterm-256color", "yes", TerminalColours::palette_256},
    };
    for (const Case& c : cases) {
        // Building a std::string from a null pointer is undefined, so an unset variable needs a
        // text of its own in the trace.
        SCOPED_TRACE(std::string("TERM=") + (c.term ? c.term : "(unset)") +
                     " COLORTERM=" + (c.colorterm ? c.colorterm : "(unset)"));
        EXPECT_EQ(terminal_colours(c.term, c.colorterm), c.colours);
    }
}

TEST(NearestBasicColour, EachSystemColourIsItselfAndEveryColourGetsOneAsNearAsAny)
{
    // Squared distance is enough for comparing and stays in whole numbers. Its largest value,
    // between black and white, is 3 * 255 * 255 = 195075, well within an int.
    const auto distance = [](int r, int g, int b, const terminal::Colour& c) {
        return (r - c.red) * (r - c.red) + (g - c.green) * (g - c.green) + (b - c.blue) * (b - c.blue);
    };
    // This holds only while the sixteen colours are all different. If two entries of the table
    // were equal, the function could return just one of them and the check for the other would
    // fail.
    for (std::size_t i = 0; i < terminal::xterm_system_colours.size(); ++i) {
        const terminal::Colour& c = terminal::xterm_system_colours[i];
        EXPECT_EQ(nearest_basic_colour(static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                                       static_cast<std::uint8_t>(c.blue)),
                  i);
    }
    int failures = 0;
    // Steps of 5 still reach both ends, as 51 * 5 is 255. That makes 52 values for each component
    // and 140608 colours in all.
    for (int r = 0; r < 256; r += 5) {
        for (int g = 0; g < 256; g += 5) {
            for (int b = 0; b < 256; b += 5) {
                const std::uint8_t chosen = nearest_basic_colour(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                                                 static_cast<std::uint8_t>(b));
                // An ASSERT and not an EXPECT, because the value indexes the table of sixteen on
                // the next line.
                ASSERT_LT(chosen, 16);
                const int got = distance(r, g, b, terminal::xterm_system_colours[chosen]);
                for (const terminal::Colour& other : terminal::xterm_system_colours) {
                    // The comparison is strict, so when two colours are equally near either is
                    // accepted. The counter moves only when a nearer colour exists: the first
                    // three are reported in detail, the rest just counted for the check at the
                    // end.
                    if (distance(r, g, b, other) < got && ++failures <= 3) {
                        ADD_FAILURE() << r << "," << g << "," << b << " got " << int{chosen};
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
    // The fire's colours: a dark red is red, not black or grey; a bright yellow is yellow.
    EXPECT_EQ(nearest_basic_colour(180, 20, 0), 1);
    EXPECT_EQ(nearest_basic_colour(250, 240, 40), 11);
}

TEST(LayOutPicture, TheLargestCentredFourToThreePictureOfCellsTwiceAsTallAsWide)
{
    struct Case {
        int columns, rows;
        int left, top, width, height;  // left and top are not compared when nothing fits
    };
    // The expected sizes follow one rule: the height is the smaller of `rows` and `columns * 3 /
    // 8`, the width is `height * 8 / 3`, both rounded down. For 60x40, 60 * 3 / 8 gives 22 rows
    // and 22 * 8 / 3 gives 58 columns, at left (60 - 58) / 2 = 1 and top (40 - 22) / 2 = 9. Two
    // columns give 0 rows and so no picture, three give one row, and a negative size counts as
    // nothing.
    constexpr std::array<Case, 14> cases{{
        {120, 40, 7, 0, 106, 40},
        {80, 24, 8, 0, 64, 24},
        {100, 20, 23, 0, 53, 20},
        {60, 40, 1, 9, 58, 22},
        {300, 10, 137, 0, 26, 10},
        {10, 100, 1, 48, 8, 3},
        {8, 3, 0, 0, 8, 3},
        {3, 1, 0, 0, 2, 1},
        {2, 1, 0, 0, 0, 0},
        {2, 50, 0, 0, 0, 0},
        {50, 0, 0, 0, 0, 0},
        {1, 1, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0},
        {-4, 10, 0, 0, 0, 0},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        const PictureLayout layout = lay_out_picture(c.columns, c.rows);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        if (c.width > 0) {
            EXPECT_EQ(layout.left, c.left);
            EXPECT_EQ(layout.top, c.top);
        }
    }
}

TEST(LayOutPicture, EveryTerminalSizeGetsAPictureThatFitsCentredInIt)
{
    for (int columns = 0; columns <= 400; ++columns) {
        for (int rows = 0; rows <= 150; ++rows) {
            const PictureLayout layout = lay_out_picture(columns, rows);
            // What any size must satisfy: the layout remembers the terminal's size, width and
            // height are zero together, the width follows from the height by the rounded-down 8/3,
            // and the picture lies inside the terminal with an odd spare column or row left over
            // at the right or bottom. The last clause allows an empty picture just where there are
            // no rows or fewer than three columns.
            const bool good = layout.columns == columns && layout.rows == rows &&
                              (layout.width == 0) == (layout.height == 0) && layout.width == layout.height * 8 / 3 &&
                              layout.left >= 0 && layout.top >= 0 &&
                              layout.left + layout.width <= columns && layout.top + layout.height <= rows &&
                              layout.left == (columns - layout.width) / 2 && layout.top == (rows - layout.height) / 2 &&
                              (layout.height > 0 || rows == 0 || columns < 3);
            if (!good) {
                ADD_FAILURE() << columns << "x" << rows << ": picture " << layout.width << "x" << layout.height
                              << " at " << layout.left << "," << layout.top;
                // One report is enough: a wrong rule would fail at a large part of the 60551 sizes
                // tried.
                return;
            }
        }
    }
}

// The components are plain ints, so differences can go below zero before they are squared. From
// here on the name `Rgb` in this namespace means this struct, while in `CountedPanels` above it is
// still the type from the headers. Moving this above that class could change what its `draw`
// overrides.
struct Rgb {
    int red, green, blue;
};

// What the xterm palette shows for entries 16..255, as the terminal tests read the pane.
Rgb xterm_entry(int index)
{
    // `value()` insists that the index has a colour. The callers pass 16 to 255, and the test
    // below rejects a chosen entry under 16 before it looks it up.
    const terminal::Colour colour = terminal::xterm_colour(index).value();
    return {colour.red, colour.green, colour.blue};
}

int squared_distance(const Rgb& a, const Rgb& b)
{
    return (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
           (a.blue - b.blue) * (a.blue - b.blue);
}

TEST(NearestXtermColour, CubeAndGreyExamples)
{
    struct Case {
        Rgb colour;
        int entry;
    };
    // In the colour cube an entry is 16 + 36r + 6g + b, with levels 0, 95, 135, 175, 215 and 255.
    // So 95,135,175 is levels 1, 2 and 3: 16 + 36 + 12 + 3 = 67. The greys start at 232 with 8 and
    // rise by 10, which puts 128 at 244. For 16,0,0 the squared distance to black is 256, but to
    // the grey 8,8,8 it is 192.
    constexpr std::array<Case, 12> cases{{
        {{0, 0, 0}, 16},
        {{255, 255, 255}, 231},
        {{255, 0, 0}, 196},
        {{0, 255, 0}, 46},
        {{0, 0, 255}, 21},
        {{95, 135, 175}, 67},
        {{175, 95, 0}, 130},
        {{128, 128, 128}, 244},
        {{8, 8, 8}, 232},
        {{238, 238, 238}, 255},
        {{16, 0, 0}, 232},     // a dark red is nearer the darkest grey than black
        {{250, 250, 250}, 231},  // nearer the cube's white than the lightest grey
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.colour.red) + "," + std::to_string(c.colour.green) + "," +
                     std::to_string(c.colour.blue));
        const auto component = [](int value) { return static_cast<std::uint8_t>(value); };
        EXPECT_EQ(nearest_xterm_colour(component(c.colour.red), component(c.colour.green), component(c.colour.blue)),
                  c.entry);
    }
}

TEST(NearestXtermColour, IsAsNearAsAnyOfThe240FixedEntries)
{
    // Greys, pure reds and oranges are tried at all 256 strengths, since greys are where cube and
    // grey ramp compete and the others are close to a fire's colours. The 20000 random ones cover
    // the rest of the space, from a fixed seed so that a failure can be repeated.
    std::vector<Rgb> colours;
    for (int v = 0; v < 256; ++v) {
        colours.push_back({v, v, v});
        colours.push_back({v, 0, 0});
        colours.push_back({v, v / 2, 0});
    }
    std::mt19937 random(2580);
    std::uniform_int_distribution<int> component(0, 255);
    for (int i = 0; i < 20000; ++i) {
        colours.push_back({component(random), component(random), component(random)});
    }
    int failures = 0;
    for (const Rgb& colour : colours) {
        const int chosen = nearest_xterm_colour(static_cast<std::uint8_t>(colour.red),
                                                static_cast<std::uint8_t>(colour.green),
                                                static_cast<std::uint8_t>(colour.blue));
        // The start value is above any possible distance, as the largest is 195075. What gets
        // compared is the distance and not the entry number, so the function may settle ties as it
        // likes.
        int best = 1 << 30;
        for (int entry = 16; entry < 256; ++entry) {
            best = std::min(best, squared_distance(colour, xterm_entry(entry)));
        }
        // The test for an entry under 16 comes first. It makes such a choice a failure, since a
        // terminal's first 16 colours can be set by its user, and it keeps `xterm_entry` to the
        // range it is meant for.
        if (chosen < 16 || squared_distance(colour, xterm_entry(chosen)) != best) {
            if (++failures <= 5) {
                ADD_FAILURE() << colour.red << "," << colour.green << "," << colour.blue << " -> " << chosen
                              << ", distance " << (chosen < 16 ? -1 : squared_distance(colour, xterm_entry(chosen)))
                              << " where " << best << " can be had";
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// A terminal reduced to what a refresh may use: cursor positioning (CUP, CHA, CR, and CUU, CUD
// and CUF within the screen), the colour forms of SGR and the three characters a cell is drawn
// with. After a line's last cell the cursor waits to wrap, and there only CR, CHA and CUP are
// taken, as terminals differ on the rest. Anything else is an error.
class ModelTerminal {
public:
    // The flags lie above the 24 bits of a direct colour, so the forms cannot be mixed up in a
    // comparison: palette entry 16 is stored as 0x1000010, the direct colour with the same low
    // bits as 0x000010.
    static constexpr std::uint32_t palette_flag = 0x1000000;  // an xterm entry, not 0xRRGGBB
    static constexpr std::uint32_t basic_flag = 0x2000000;    // a system colour 0..15

    struct Cell {
        std::uint32_t upper = 0, lower = 0;
        bool written = false;  // by the last refresh applied
    };

    ModelTerminal(int columns, int rows)
        : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows))
    {
    }

    // Applies one refresh, which must be wrapped in synchronized output; an empty one is none.
    void apply(std::string_view refresh)
    {
        // The marks and the count belong to one refresh and are cleared even for an empty one, so
        // `writes()` is then 0. The cells, cursor, current colours, used-colour flags and first
        // error all carry over, as the next refresh continues from the state the last one left.
        for (Cell& cell : cells_) {
            cell.written = false;
        }
        writes_ = 0;
        if (refresh.empty()) {
            return;
        }
        constexpr std::string_view begin = "\x1b[?2026h", end = "\x1b[?2026l";
        if (!refresh.starts_with(begin) || !refresh.ends_with(end)) {
            error("a refresh not wrapped in synchronized output");
            return;
        }
        // The subtraction cannot wrap round. The opening sequence ends in "h" and the closing one
        // in "l", with a single escape byte at the front of each, so a text that passes both
        // checks above holds them without overlap.
        std::string_view body = refresh.substr(begin.size(), refresh.size() - begin.size() - end.size());
        // The first error ends the refresh. As errors are never cleared, a later refresh with
        // content is not carried out either, so a test may check `errors()` once after several
        // calls.
        while (!body.empty() && errors_.empty()) {
            if (body.starts_with("\x1b[")) {
                // The search starts past the two bytes of "\x1b[" and stops at the first byte that
                // is neither digit nor semicolon. In "\x1b[38;5;196m" that is the "m" at 10,
                // leaving "38;5;196" as parameters. A "?" would stop it as well and end up in the
                // default branch as an error.
                const std::size_t final_at = body.find_first_not_of("0123456789;", 2);
                if (final_at == std::string_view::npos) {
                    error("an unfinished sequence");
                    return;
                }
                const std::vector<int> numbers = parameters(body.substr(2, final_at - 2));
                switch (body[final_at]) {
                case 'H':
                    position(numbers);
                    break;
                case 'm':
                    select(numbers);
                    break;
                case 'G':
                    to_column(numbers);
                    break;
                case 'A':
                case 'B':
                case 'C':
                    step(body[final_at], numbers);
                    break;
                default:
                    error(std::string("a control sequence a refresh has no use for: ") + body[final_at]);
                    return;
                }
                body.remove_prefix(final_at + 1);
            } else if (body.starts_with("\r")) {
                // The row stays as it is. Setting the column to 0 also ends a pending wrap, as
                // that is no more than the column standing one past the last cell.
                column_ = 0;
                body.remove_prefix(1);
            } else if (body.starts_with(" ")) {
                // A space shows background alone, so both halves take it. The two block characters
                // below are three bytes each in UTF-8: the upper half block draws its top half in
                // the foreground colour, the lower half block its bottom half.
                write(background_, background_);
                body.remove_prefix(1);
            } else if (body.starts_with("\xE2\x96\x80")) {
                write(foreground_, background_);
                body.remove_prefix(3);
            } else if (body.starts_with("\xE2\x96\x84")) {
                write(background_, foreground_);
                body.remove_prefix(3);
            } else {
                error("an unexpected byte " + std::to_string(static_cast<unsigned char>(body.front())));
                return;
            }
        }
    }

    // There is no range check here, so callers have to stay within the screen, as the neighbour
    // search in the one-pixel test does by testing the bounds first.
    const Cell& at(int column, int row) const
    {
        return cells_[index(column, row)];
    }
    int writes() const { return writes_; }
    const std::string& errors() const { return errors_; }
    bool used_direct() const { return used_direct_; }
    bool used_palette() const { return used_palette_; }
    bool used_basic() const { return used_basic_; }

private:
    std::size_t index(int column, int row) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
    }

    void error(const std::string& what)
    {
        // The first message is kept, because what follows a wrong step is usually just its
        // consequence.
        if (errors_.empty()) {
            errors_ = what;
        }
    }

    static std::vector<int> parameters(std::string_view text)
    {
        std::vector<int> numbers;
        std::size_t start = 0;
        // Running while `start` is at most the size, not below it, gives an empty text one entry
        // of 0, so the callers can read `numbers[0]` without a check. A missing number also counts
        // as 0: "12;40" gives {12, 40} and "5;" gives {5, 0}.
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find(';', start), text.size());
            int value = 0;
            std::from_chars(text.data() + start, text.data() + end, value);
            numbers.push_back(value);
            start = end + 1;
        }
        return numbers;
    }

    // CUP: row;column, or the row alone for its first column.
    void position(const std::vector<int>& numbers)
    {
        // Screen positions count from 1 and the model's from 0. A bare "\x1b[H" arrives as {0} and
        // is refused, so a refresh has to name its row.
        const int column = numbers.size() == 2 ? numbers[1] : 1;
        if (numbers.size() > 2 || numbers[0] < 1 || numbers[0] > rows_ || column < 1 || column > columns_) {
            error("a cursor position off the screen");
            return;
        }
        row_ = numbers[0] - 1;
        column_ = column - 1;
    }

    void to_column(const std::vector<int>& numbers)
    {
        if (numbers.size() != 1 || numbers[0] < 1 || numbers[0] > columns_) {
            error("a column off the screen");
            return;
        }
        column_ = numbers[0] - 1;
    }

    // CUU, CUD, CUF: a count left out or 0 is 1; a move past the screen's edge is an error here
    // (a terminal would stop at the edge), as is one while a wrap is pending.
    void step(char direction, const std::vector<int>& numbers)
    {
        if (numbers.size() != 1) {
            error("a cursor step with more than one count");
            return;
        }
        // A column equal to the width is the pending wrap after the last cell. Only the sequences
        // that set the column outright may follow it.
        if (column_ >= columns_) {
            error("a relative cursor move after the line's last cell");
            return;
        }
        const int count = std::max(numbers[0], 1);
        // "C" moves the column and "A" and "B" the row, with "A" alone going down in number:
        // "\x1b[3A" takes row 5 to row 2. No accepted step moves left, which is why the check
        // below does not look for a negative column.
        int& coordinate = direction == 'C' ? column_ : row_;
        coordinate += direction == 'A' ? -count : count;
        if (row_ < 0 || row_ >= rows_ || column_ >= columns_) {
            error("a cursor step off the screen");
        }
    }

    void select(const std::vector<int>& numbers)
    {
        // One sequence may carry several settings, so the loop skips the parameters an extended
        // colour uses up. In "38;2;255;0;0;48;5;16" the 38 takes four more numbers and gives
        // 0xFF0000, then the 48 takes two and gives palette entry 16. An extended colour cut short
        // matches neither form and falls through to the error.
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const int kind = numbers[i];
            std::uint32_t* colour = kind == 38 ? &foreground_ : kind == 48 ? &background_ : nullptr;
            const bool basic_front = (kind >= 30 && kind <= 37) || (kind >= 90 && kind <= 97);
            const bool basic_back = (kind >= 40 && kind <= 47) || (kind >= 100 && kind <= 107);
            if (kind == 0) {
                // After a reset both colours count as never set, so a cell drawn next without
                // choosing the colours it shows is an error. The model has no default colours to
                // fall back on.
                foreground_ = background_ = unset;
            } else if (basic_front || basic_back) {
                // 30 to 37 and 40 to 47 are colours 0 to 7, the 90s and 100s the bright 8 to 15:
                // 31 gives 1, 94 gives 4 + 8 = 12 and 103 gives 3 + 8 = 11.
                const int number = kind >= 90 ? kind % 10 + 8 : kind % 10;
                (basic_front ? foreground_ : background_) = basic_flag | static_cast<std::uint32_t>(number);
                used_basic_ = true;
            } else if (colour != nullptr && i + 4 < numbers.size() && numbers[i + 1] == 2) {
                *colour = static_cast<std::uint32_t>(numbers[i + 2] << 16 | numbers[i + 3] << 8 | numbers[i + 4]);
                used_direct_ = true;
                i += 4;
            } else if (colour != nullptr && i + 2 < numbers.size() && numbers[i + 1] == 5) {
                *colour = palette_flag | static_cast<std::uint32_t>(numbers[i + 2]);
                used_palette_ = true;
                i += 2;
            } else {
                error("an SGR parameter a refresh has no use for: " + std::to_string(kind));
            }
        }
    }

    void write(std::uint32_t upper, std::uint32_t lower)
    {
        // Nothing wraps by itself here. After the last cell the column equals the width, and the
        // refresh must place the cursor before it draws again.
        if (column_ >= columns_) {
            error("a cell written past the end of its line");
            return;
        }
        if (upper == unset || lower == unset) {
            error("a cell written in a colour that was never set");
            return;
        }
        Cell& cell = cells_[index(column_, row_)];
        // Together with the count this gives a strong check: no error and `columns * rows` writes
        // means that each cell was drawn exactly once.
        if (cell.written) {
            error("a cell written twice in one refresh");
        }
        cell = {upper, lower, true};
        ++writes_;
        ++column_;
    }

    // Lies outside both flagged ranges and the 24-bit colours, so no colour a refresh normally
    // selects can equal it.
    static constexpr std::uint32_t unset = 0xFFFFFFFF;
    int columns_, rows_;
    std::vector<Cell> cells_;
    int row_ = 0, column_ = 0;
    std::uint32_t foreground_ = unset, background_ = unset;
    int writes_ = 0;
    bool used_direct_ = false, used_palette_ = false, used_basic_ = false;
    std::string errors_;
};

// A palette entry is three bytes in a row, red, green and blue, each in the VGA's six bits, so the
// values run from 0 to 63 and not to 255.
void set_dac(Vga& vga, int entry, int red, int green, int blue)
{
    const auto at = static_cast<std::size_t>(entry) * 3;
    vga.dac[at] = static_cast<std::uint8_t>(red);
    vga.dac[at + 1] = static_cast<std::uint8_t>(green);
    vga.dac[at + 2] = static_cast<std::uint8_t>(blue);
}

// Rendering has a memory: the text returned is the change since the last render of the same
// picture. A test that follows the screen has to apply each result to its model, or the model
// falls behind.
std::string render(TerminalPicture& picture, const Vga& vga)
{
    std::string out;
    picture.render(vga, out);
    return out;
}

// The quadrants of the screen in four colours; entry 0 (black) nowhere.
Vga quadrants()
{
    Vga vga;
    set_dac(vga, 1, 63, 0, 0);
    set_dac(vga, 2, 0, 0, 63);
    set_dac(vga, 3, 0, 63, 0);
    set_dac(vga, 4, 63, 63, 63);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            // The sum 1 + right + bottom numbers the quadrants: 1 red at top left, 2 blue at top
            // right, 3 green at bottom left and 4 white at bottom right.
            const int right = x >= screen_width / 2 ? 1 : 0, bottom = y >= screen_height / 2 ? 2 : 0;
            vga.framebuffer[static_cast<std::size_t>(y * screen_width + x)] =
                static_cast<std::uint8_t>(1 + right + bottom);
        }
    }
    return vga;
}

TEST(TerminalPicture, TheFirstRenderPaintsEveryCellUpperPixelAboveLowerAndTheRestBlack)
{
    struct Case {
        int columns, rows;
        TerminalColours colours;
        std::array<std::uint32_t, 5> shown;  // black, then entries 1 to 4 as the terminal gets them
    };
    constexpr std::uint32_t p = ModelTerminal::palette_flag;
    // The sizes place the bars differently. By the layout rule above, 14x3 holds an 8x3 picture
    // with bars left and right, 40x15 is filled completely, and 9x30 has its bars mostly above and
    // below. A full six-bit 63 must arrive as 0xFF.
    constexpr std::array<Case, 4> cases{{
        {14, 3, TerminalColours::direct, {0x000000, 0xFF0000, 0x0000FF, 0x00FF00, 0xFFFFFF}},
        {14, 3, TerminalColours::palette_256, {p | 16, p | 196, p | 21, p | 46, p | 231}},
        {40, 15, TerminalColours::direct, {0x000000, 0xFF0000, 0x0000FF, 0x00FF00, 0xFFFFFF}},
        {9, 30, TerminalColours::palette_256, {p | 16, p | 196, p | 21, p | 46, p | 231}},
    }};
    const Vga vga = quadrants();
    for (const Case& c : cases) {
        const bool direct = c.colours == TerminalColours::direct;
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + (direct ? " direct" : " 256"));
        TerminalPicture picture;
        picture.resize(c.columns, c.rows, c.colours);
        const PictureLayout& layout = picture.layout();
        ASSERT_GT(layout.height, 0);
        ModelTerminal terminal(c.columns, c.rows);
        terminal.apply(render(picture, vga));
        ASSERT_EQ(terminal.errors(), "");
        EXPECT_EQ(terminal.writes(), c.columns * c.rows) << "every cell, once";
        EXPECT_EQ(terminal.used_direct(), direct);
        EXPECT_EQ(terminal.used_palette(), !direct);

        // Where a cell's half lies wholly within one quadrant it shows that quadrant's colour;
        // a half across an edge may show either side's.
        const auto sides = [](int part, int parts, int pixels) {
            // Multiplying out avoids rounding. With 8 columns over 320 pixels, column 3 ends at 4
            // * 320 = 1280 = 160 * 8 and so lies in the first half, and column 4 starts there and
            // lies in the second. The result holds the two sides allowed: {0, 0}, {1, 1}, or {0,
            // 1} for a part across the middle, like column 26 of 53.
            const int half = pixels / 2;
            const bool first = (part + 1) * pixels <= half * parts, second = part * pixels >= half * parts;
            return std::array<int, 2>{second ? 1 : 0, first ? 0 : 1};
        };
        for (int row = 0; row < c.rows; ++row) {
            for (int column = 0; column < c.columns; ++column) {
                const int x = column - layout.left, y = row - layout.top;
                std::array<std::uint32_t, 2> upper{c.shown[0], c.shown[0]}, lower = upper;
                if (x >= 0 && x < layout.width && y >= 0 && y < layout.height) {
                    const auto across = sides(x, layout.width, screen_width);
                    // A cell is two half rows, so the picture has twice as many of them as rows,
                    // with 2y the upper and 2y + 1 the lower one of cell row y.
                    const auto down_upper = sides(2 * y, 2 * layout.height, screen_height);
                    const auto down_lower = sides(2 * y + 1, 2 * layout.height, screen_height);
                    for (std::size_t i = 0; i < 2; ++i) {
                        upper[i] = c.shown[static_cast<std::size_t>(1 + across[i] + 2 * down_upper[i])];
                        lower[i] = c.shown[static_cast<std::size_t>(1 + across[i] + 2 * down_lower[i])];
                    }
                }
                const ModelTerminal::Cell& shown = terminal.at(column, row);
                const bool good = (shown.upper == upper[0] || shown.upper == upper[1]) &&
                                  (shown.lower == lower[0] || shown.lower == lower[1]);
                if (!good) {
                    ADD_FAILURE() << "cell " << column << "," << row << " shows " << std::hex << shown.upper << "/"
                                  << shown.lower << " instead of " << upper[0] << "/" << lower[0];
                    return;
                }
            }
        }
    }
}

TEST(TerminalPicture, AnUnchangedScreenWritesNothingAndAnyRedrawWritesEveryCell)
{
    const Vga vga = quadrants();
    TerminalPicture picture;
    picture.resize(40, 15, TerminalColours::direct);
    EXPECT_FALSE(render(picture, vga).empty());
    // Wholly empty means that not even the synchronized-output wrapping may be sent when nothing
    // has changed.
    EXPECT_EQ(render(picture, vga), "") << "a second render of the same screen";

    picture.invalidate();
    // A new model has no colours set and its cursor at the top left. The full redraw must
    // therefore choose its own colours and cannot lean on what an earlier refresh left behind.
    ModelTerminal terminal(40, 15);
    terminal.apply(render(picture, vga));
    EXPECT_EQ(terminal.errors(), "");
    EXPECT_EQ(terminal.writes(), 40 * 15) << "after invalidate";
    EXPECT_EQ(render(picture, vga), "");

    picture.resize(30, 9, TerminalColours::palette_256);
    ModelTerminal smaller(30, 9);
    smaller.apply(render(picture, vga));
    EXPECT_EQ(smaller.errors(), "");
    EXPECT_EQ(smaller.writes(), 30 * 9) << "after a resize";
    EXPECT_TRUE(smaller.used_palette() && !smaller.used_direct());
    EXPECT_EQ(render(picture, vga), "");
}

TEST(TerminalPicture, ChangingOnePixelRewritesAtMostTheOneCellOverIt)
{
    constexpr int columns = 40, rows = 15;
    Vga vga;
    for (int entry = 0; entry < dac_entries; ++entry) {
        // Red and green together identify the entry: 70 gives red 6 and green 16. With no two
        // entries alike, changing a pixel's number always changes its colour, which the rewrites
        // counted below depend on.
        set_dac(vga, entry, entry % 64, entry / 64 * 16, 63 - entry % 64);  // all different
    }
    std::mt19937 random(320200);
    for (std::uint8_t& pixel : vga.framebuffer) {
        pixel = static_cast<std::uint8_t>(random() % 256);
    }
    TerminalPicture picture;
    picture.resize(columns, rows, TerminalColours::direct);
    const PictureLayout layout = picture.layout();
    ModelTerminal terminal(columns, rows);
    terminal.apply(render(picture, vga));
    ASSERT_EQ(terminal.errors(), "");

    int rewrites = 0;
    // Steps of 7 keep the run short and, as 7 does not divide the screen's width, the pixels tried
    // shift from line to line instead of staying in the same columns.
    for (int pixel = 0; pixel < screen_bytes; pixel += 7) {
        const int x = pixel % screen_width, y = pixel / screen_width;
        auto& value = vga.framebuffer[static_cast<std::size_t>(pixel)];
        const std::uint8_t old_value = value;
        // Each pixel is changed and then put back, so the screen is the original again before the
        // next one. The cast makes 255 + 1 wrap to 0.
        for (const std::uint8_t shown : {static_cast<std::uint8_t>(old_value + 1), old_value}) {
            value = shown;
            terminal.apply(render(picture, vga));
            ASSERT_EQ(terminal.errors(), "") << "pixel " << x << "," << y;
            ASSERT_LE(terminal.writes(), 1) << "pixel " << x << "," << y;
            if (terminal.writes() == 0) {
                continue;
            }
            ++rewrites;
            // The cell over the pixel; its edges fall between pixels, so one either side may show it.
            const int column = layout.left + x * layout.width / screen_width;
            const int row = layout.top + y * layout.height / screen_height;
            bool near = false;
            for (int r = row - 1; r <= row + 1; ++r) {
                for (int c = column - 1; c <= column + 1; ++c) {
                    near = near || (r >= 0 && r < rows && c >= 0 && c < columns && terminal.at(c, r).written);
                }
            }
            ASSERT_TRUE(near) << "pixel " << x << "," << y << " rewrote a cell away from it";
        }
    }
    // Each cell shows two of the pixels over it: about one pixel in 53 at this size, so some
    // 170 of those tried, each rewritten when changed and again when changed back.
    const int shown_pixels = 2 * layout.width * layout.height;
    // At 40x15 the picture shows 1200 of 64000 pixels, one in 53. Of 9142 pixels tried twice,
    // about 344 renders should rewrite a cell, and half of that, 172, is the limit. Without this
    // check a picture that never wrote anything would pass the limit of one write.
    EXPECT_GT(rewrites, 2 * (screen_bytes / 7) / (screen_bytes / shown_pixels) / 2);
}

TEST(TerminalPicture, APaletteChangeRewritesTheCellsOfThatColourOnly)
{
    Vga vga = quadrants();
    TerminalPicture picture;
    picture.resize(40, 15, TerminalColours::direct);
    ModelTerminal terminal(40, 15);
    terminal.apply(render(picture, vga));

    std::vector<bool> blue;  // the cells that show entry 2 somewhere
    for (int row = 0; row < 15; ++row) {
        for (int column = 0; column < 40; ++column) {
            const ModelTerminal::Cell& cell = terminal.at(column, row);
            // Taken from the screen before the palette changes, as afterwards nothing shows the
            // old blue any more.
            blue.push_back(cell.upper == 0x0000FF || cell.lower == 0x0000FF);
        }
    }
    ASSERT_GT(std::count(blue.begin(), blue.end(), true), 0);

    // The framebuffer stays untouched. A picture that looked for changes in the pixel numbers
    // alone would send nothing here, so it has to compare the resulting colours.
    set_dac(vga, 2, 10, 20, 30);
    terminal.apply(render(picture, vga));
    ASSERT_EQ(terminal.errors(), "");
    constexpr std::uint32_t changed = 0x285179;  // 10, 20, 30 as eight bits
    for (int row = 0; row < 15; ++row) {
        for (int column = 0; column < 40; ++column) {
            SCOPED_TRACE("cell " + std::to_string(column) + "," + std::to_string(row));
            const ModelTerminal::Cell& cell = terminal.at(column, row);
            const bool was_blue = blue[static_cast<std::size_t>(row * 40 + column)];
            // This works both ways: a cell with any blue must be rewritten, and a cell without it
            // must be left alone.
            EXPECT_EQ(cell.written, was_blue);
            if (was_blue) {
                EXPECT_TRUE(cell.upper == changed || cell.lower == changed);
                EXPECT_NE(cell.upper, 0x0000FFu);
                EXPECT_NE(cell.lower, 0x0000FFu);
            }
        }
    }
}

// What the terminal shows after each refresh is exactly the cells of the picture: over random
// successive pictures (runs of colour, single pixels, palette changes, whole new pictures, a
// screen of one colour), at sizes where the picture fills the width or has bars, in both colour
// forms. The model applies every byte, so this holds for the shortcuts the encoder takes.
TEST(TerminalPicture, SuccessiveRandomPicturesLeaveExactlyTheirCellsOnTheScreen)
{
    struct Size {
        int columns, rows;
        TerminalColours colours;
    };
    constexpr std::array<Size, 6> sizes{{
        {160, 50, TerminalColours::direct},
        {160, 50, TerminalColours::palette_256},
        {160, 50, TerminalColours::basic_16},
        {37, 29, TerminalColours::direct},
        {12, 3, TerminalColours::palette_256},
        {23, 7, TerminalColours::basic_16},
    }};
    constexpr std::uint32_t p = ModelTerminal::palette_flag;
    constexpr std::uint32_t basic = ModelTerminal::basic_flag;
    // One generator runs through all the sizes, so adding, removing or reordering a size also
    // changes the random pictures of those after it.
    std::mt19937 random(160050);
    for (const Size& size : sizes) {
        const bool direct = size.colours == TerminalColours::direct;
        const bool sixteen = size.colours == TerminalColours::basic_16;
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                     (direct ? " direct" : sixteen ? " 16" : " 256"));
        Vga vga;
        const auto random_palette = [&] {
            for (int entry = 0; entry < dac_entries; ++entry) {
                // Few levels, so that many entries share a colour and cells share colours.
                set_dac(vga, entry, static_cast<int>(random() % 4) * 21, static_cast<int>(random() % 4) * 21,
                        static_cast<int>(random() % 64));
            }
        };
        random_palette();
        TerminalPicture picture;
        picture.resize(size.columns, size.rows, size.colours);
        const PictureLayout& layout = picture.layout();
        // The model lives through all 40 rounds of a size. Each refresh is applied to the screen
        // the last one left, so a cell wrongly skipped stays wrong and is found.
        ModelTerminal terminal(size.columns, size.rows);
        // Which VGA pixels a cell shows, as the picture samples them.
        const auto expected = [&](int column, int row) {
            const auto shown = [&](std::uint8_t entry) -> std::uint32_t {
                const auto at = static_cast<std::size_t>(entry) * 3;
                const std::uint8_t r = expand_dac_component(vga.dac[at]), g = expand_dac_component(vga.dac[at + 1]),
                                   b = expand_dac_component(vga.dac[at + 2]);
                if (sixteen) {
                    return basic | nearest_basic_colour(r, g, b);
                }
                return direct ? std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b : p | nearest_xterm_colour(r, g, b);
            };
            const int x = column - layout.left, y = row - layout.top;
            if (x < 0 || x >= layout.width || y < 0 || y >= layout.height) {
                // Black in the 256-colour form is entry 16, the cube's fixed black, and not entry
                // 0, which is one of the colours a user can set.
                const std::uint32_t black = direct ? 0 : sixteen ? basic | 0 : p | 16;
                return std::array<std::uint32_t, 2>{black, black};
            }
            const int source_x = (2 * x + 1) * screen_width / (2 * layout.width);
            const auto source_y = [&](int half_row) { return (2 * half_row + 1) * screen_height / (4 * layout.height); };
            return std::array<std::uint32_t, 2>{
                shown(vga.framebuffer[static_cast<std::size_t>(source_y(2 * y) * screen_width + source_x)]),
                shown(vga.framebuffer[static_cast<std::size_t>(source_y(2 * y + 1) * screen_width + source_x)])};
        };
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE("picture " + std::to_string(round));
            switch (random() % 5) {
            case 0:  // runs of a few colours across the screen
                // The header has no increment because the inner loop advances `i`. Runs are up to
                // 900 pixels long and carry on over line ends, so one may cover more than two
                // whole lines.
                for (std::size_t i = 0; i < vga.framebuffer.size();) {
                    const auto colour = static_cast<std::uint8_t>(random() % 6);
                    const std::size_t run = 1 + random() % 900;
                    for (std::size_t j = 0; j < run && i < vga.framebuffer.size(); ++j, ++i) {
                        vga.framebuffer[i] = colour;
                    }
                }
                break;
            case 1:  // a few pixels
                for (int i = 0; i < 50; ++i) {
                    vga.framebuffer[random() % vga.framebuffer.size()] = static_cast<std::uint8_t>(random() % 256);
                }
                break;
            case 2:
                random_palette();
                break;
            case 3:  // noise
                for (std::uint8_t& pixel : vga.framebuffer) {
                    pixel = static_cast<std::uint8_t>(random() % 256);
                }
                break;
            default:
                // The colour may be the one already shown, and then the refresh is empty. The
                // model keeps its cells in that case and the comparison below still has to hold.
                vga.framebuffer.fill(static_cast<std::uint8_t>(random() % 256));
                break;
            }
            terminal.apply(render(picture, vga));
            ASSERT_EQ(terminal.errors(), "");
            if (sixteen) {
                // The flags are never cleared, so this covers all the refreshes of this size up to
                // now.
                ASSERT_FALSE(terminal.used_direct() || terminal.used_palette()) << "colours beyond the 16";
            }
            int wrong = 0;
            for (int row = 0; row < size.rows; ++row) {
                for (int column = 0; column < size.columns; ++column) {
                    const std::array<std::uint32_t, 2> cell = expected(column, row);
                    const ModelTerminal::Cell& shown = terminal.at(column, row);
                    if ((shown.upper != cell[0] || shown.lower != cell[1]) && ++wrong <= 3) {
                        ADD_FAILURE() << "cell " << column << "," << row << " shows " << std::hex << shown.upper << "/"
                                      << shown.lower << " instead of " << cell[0] << "/" << cell[1];
                    }
                }
            }
            // Ends the test at the first wrong picture. Later refreshes build on this screen, so
            // their reports would mostly repeat the same mistake.
            ASSERT_EQ(wrong, 0);
        }
    }
}

}  // namespace
}  // namespace emberglass::platform
