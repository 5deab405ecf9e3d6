// The page's key names as the PC's key codes, as the window display gives them.
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "platform/backends/web/web_keys.h"

namespace emberglass::platform {
namespace {

// One key press as the page reports it, with what it must become. An `expected` of {} is a default
// WebKey, used for keys that give the demo nothing.
struct KeyCase {
    std::string_view key;
    bool ctrl;
    bool alt;
    WebKey expected;
};

// The two kinds must be kept apart because their numbers overlap: 0x48 is the letter H as a code,
// but the up arrow as an extended key.
constexpr WebKey code(int value) { return {WebKey::Kind::code, value}; }
constexpr WebKey extended(int scan_code) { return {WebKey::Kind::extended, scan_code}; }

// Ctrl with a letter gives its place in the alphabet whatever its case, so a gives 1 and Z gives
// 26. The array's size is written out: a new row needs a larger number, and a number too large
// would add empty rows.
constexpr std::array<KeyCase, 22> key_cases{{
    {"Escape", false, false, code(27)},
    {"Enter", false, false, code('\r')},
    {"Backspace", false, false, code('\b')},
    {"Tab", false, false, code('\t')},
    {"a", false, false, code('a')},
    {"A", false, false, code('A')},
    {" ", false, false, code(' ')},
    {"~", false, false, code('~')},
    {"a", true, false, code(1)},
    {"Z", true, false, code(26)},
    {"1", true, false, {}},         // Ctrl with a digit: no BIOS code
    {"a", false, true, {}},         // Alt combinations are the browser's
    {"F1", false, false, extended(0x3B)},
    {"F10", false, false, extended(0x44)},
    {"F11", false, false, {}},      // the browser's full screen
    {"F12", false, false, {}},
    {"ArrowUp", false, false, extended(0x48)},
    {"ArrowLeft", false, false, extended(0x4B)},
    {"PageDown", false, false, extended(0x51)},
    {"Delete", false, false, extended(0x53)},
    {"Shift", false, false, {}},
    {"\xC3\xA9", false, false, {}},  // a character beyond ASCII
}};

TEST(WebKeys, PageKeyNamesGiveThePcCodes)
{
    for (const KeyCase& key_case : key_cases) {
        SCOPED_TRACE(testing::Message() << "key [" << key_case.key << "] ctrl " << key_case.ctrl << " alt " << key_case.alt);
        const WebKey translated = translate_web_key(key_case.key, key_case.ctrl, key_case.alt);
        // Kind and value are compared separately, so that a failure shows which of them is wrong.
        EXPECT_EQ(translated.kind, key_case.expected.kind);
        EXPECT_EQ(translated.value, key_case.expected.value);
    }
}

TEST(WebKeys, PAndPauseHoldTheArrowAndPeriodStepAndTheRestAreThePcs)
{
    struct Case {
        std::string_view key;
        bool ctrl, alt;
        ViewerKey expected;
    };
    // Letters count in either case, and Ctrl or Alt turns a viewer key into none. ArrowLeft gives
    // none here although the table above gives it a PC code: the two translations are separate.
    constexpr std::array<Case, 10> cases{{
        {"p", false, false, ViewerKey::hold},
        {"P", false, false, ViewerKey::hold},
        {"Pause", false, false, ViewerKey::hold},
        {"ArrowRight", false, false, ViewerKey::step},
        {".", false, false, ViewerKey::step},
        {"p", true, false, ViewerKey::none},  // the browser's print
        {"ArrowRight", false, true, ViewerKey::none},  // the browser's forward
        {"ArrowLeft", false, false, ViewerKey::none},
        {"Escape", false, false, ViewerKey::none},
        {"o", false, false, ViewerKey::none},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key [" << c.key << "] ctrl " << c.ctrl << " alt " << c.alt);
        EXPECT_EQ(web_viewer_key(c.key, c.ctrl, c.alt), c.expected);
    }
}

TEST(WebKeys, TheInsideViewsKeysAreIBracketsHomeAndEndWithoutCtrlOrAlt)
{
    struct Case {
        const char* key;
        bool ctrl, alt;
        PanelKey expected;
    };
    // The same rules hold for the panel: i works in either case, and a key that acts alone gives
    // none with Ctrl or Alt.
    constexpr std::array<Case, 9> cases{{
        {"i", false, false, PanelKey::toggle},
        {"I", false, false, PanelKey::toggle},
        {"[", false, false, PanelKey::fewer},
        {"]", false, false, PanelKey::more},
        {"Home", false, false, PanelKey::fewest},
        {"End", false, false, PanelKey::all},
        {"i", true, false, PanelKey::none},
        {"End", false, true, PanelKey::none},
        {"Insert", false, false, PanelKey::none},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key [" << c.key << "] ctrl " << c.ctrl << " alt " << c.alt);
        EXPECT_EQ(web_panel_key(c.key, c.ctrl, c.alt), c.expected);
    }
}

TEST(WebKeys, AnExtendedKeyReachesTheDemoAsZeroThenItsScanCode)
{
    // Keys are pushed first and read afterwards, so the reads also check that they come out in the
    // order in which they went in.
    Keyboard keyboard;
    EXPECT_TRUE(push_web_key(keyboard, "ArrowDown", false, false));
    EXPECT_TRUE(push_web_key(keyboard, "Escape", false, false));
    // Shift alone has no code: the push reports false and must leave nothing behind, which the
    // last check of this test confirms.
    EXPECT_FALSE(push_web_key(keyboard, "Shift", false, false));
    // The down arrow takes two reads, a zero and then 0x50. The zero tells the reader that a scan
    // code follows, since 0x50 alone would be the letter P. Escape takes a single read.
    EXPECT_EQ(keyboard.read(), 0);
    EXPECT_EQ(keyboard.read(), 0x50);
    EXPECT_EQ(keyboard.read(), escape_key);
    EXPECT_FALSE(keyboard.key_waiting());
}

}  // namespace
}  // namespace emberglass::platform
