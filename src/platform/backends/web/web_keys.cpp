/*
 * Gives a DOM key name up to three meanings, as a panel key, a viewer key or a PC code, each
 * looked up on its own with no state kept between calls. WebHost::take_keys tries them in that
 * order, so push_web_key sees just the keys that neither the panels nor the viewer took. One name
 * may therefore appear in several lookups: ArrowRight is both the viewer's step and an extended
 * key.
 */
#include "platform/backends/web/web_keys.h"

#include <array>

namespace emberglass::platform {
namespace {

struct NamedKey {
    std::string_view name;
    std::uint8_t scan_code;
};

// The keys that reach a DOS program as 0 followed by the PC scan code, by their DOM names.
constexpr std::array<NamedKey, 20> extended_keys{{
    {"F1", scan_code::f1},           {"F2", scan_code::f2},         {"F3", scan_code::f3},
    {"F4", scan_code::f4},           {"F5", scan_code::f5},         {"F6", scan_code::f6},
    {"F7", scan_code::f7},           {"F8", scan_code::f8},         {"F9", scan_code::f9},
    {"F10", scan_code::f10},         {"Home", scan_code::home},     {"ArrowUp", scan_code::up},
    {"PageUp", scan_code::page_up},  {"ArrowLeft", scan_code::left}, {"ArrowRight", scan_code::right},
    {"End", scan_code::end},         {"ArrowDown", scan_code::down}, {"PageDown", scan_code::page_down},
    {"Insert", scan_code::insert},   {"Delete", scan_code::delete_key},
}};

struct ControlKey {
    std::string_view name;
    int code;
};
constexpr std::array<ControlKey, 4> control_keys{{
    {"Escape", escape_key}, {"Enter", '\r'}, {"Backspace", '\b'}, {"Tab", '\t'},
}};

}  // namespace

WebKey translate_web_key(std::string_view key, bool ctrl, bool alt)
{
    // Tested ahead of the tables, so Alt with a named key such as F4 gives nothing either.
    if (alt) {
        return {};
    }
    // Both tables are searched before Ctrl counts: Ctrl+Enter still gives '\r', and Ctrl+F5 the
    // plain scan code of F5.
    for (const ControlKey& control : control_keys) {
        if (control.name == key) {
            return {WebKey::Kind::code, control.code};
        }
    }
    for (const NamedKey& extended : extended_keys) {
        if (extended.name == key) {
            return {WebKey::Kind::extended, extended.scan_code};
        }
    }
    // A single printable ASCII character; anything longer is a named key without a PC code.
    if (key.size() != 1 || key[0] < ' ' || key[0] > '~') {
        return {};
    }
    const char c = key[0];
    if (ctrl) {
        // With Shift or Caps Lock the page names the letter "C", not "c"; either way Ctrl+C gives
        // 2 + 1 = 3.
        if (c >= 'a' && c <= 'z') {
            return {WebKey::Kind::code, c - 'a' + 1};
        }
        if (c >= 'A' && c <= 'Z') {
            return {WebKey::Kind::code, c - 'A' + 1};
        }
        // Ctrl+1 gives no code rather than a plain '1'.
        return {};
    }
    return {WebKey::Kind::code, c};
}

ViewerKey web_viewer_key(std::string_view key, bool ctrl, bool alt)
{
    if (ctrl || alt) {
        return ViewerKey::none;
    }
    if (key == "Pause") {
        return ViewerKey::hold;
    }
    if (key == "ArrowRight") {
        return ViewerKey::step;
    }
    // The length test guards key[0] against an empty name.
    return key.size() == 1 ? viewer_key_of_character(key[0]) : ViewerKey::none;
}

PanelKey web_panel_key(std::string_view key, bool ctrl, bool alt)
{
    if (ctrl || alt) {
        return PanelKey::none;
    }
    if (key == "Home") {
        return PanelKey::fewest;
    }
    if (key == "End") {
        return PanelKey::all;
    }
    return key.size() == 1 ? panel_key_of_character(key[0]) : PanelKey::none;
}

bool push_web_key(Keyboard& keyboard, std::string_view key, bool ctrl, bool alt)
{
    const WebKey translated = translate_web_key(key, ctrl, alt);
    switch (translated.kind) {
    case WebKey::Kind::code:
        keyboard.push(translated.value);
        return true;
    case WebKey::Kind::extended:
        // The cast loses nothing: an extended value comes from an 8-bit scan_code.
        keyboard.push_extended(static_cast<std::uint8_t>(translated.value));
        return true;
    case WebKey::Kind::none:
        break;
    }
    return false;
}

}  // namespace emberglass::platform
