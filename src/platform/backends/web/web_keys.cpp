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
    {"F1", 0x3B},       {"F2", 0x3C},      {"F3", 0x3D},     {"F4", 0x3E},        {"F5", 0x3F},
    {"F6", 0x40},       {"F7", 0x41},      {"F8", 0x42},     {"F9", 0x43},        {"F10", 0x44},
    {"Home", 0x47},     {"ArrowUp", 0x48}, {"PageUp", 0x49}, {"ArrowLeft", 0x4B}, {"ArrowRight", 0x4D},
    {"End", 0x4F},      {"ArrowDown", 0x50}, {"PageDown", 0x51}, {"Insert", 0x52}, {"Delete", 0x53},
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
    if (alt) {
        return {};
    }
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
        if (c >= 'a' && c <= 'z') {
            return {WebKey::Kind::code, c - 'a' + 1};
        }
        if (c >= 'A' && c <= 'Z') {
            return {WebKey::Kind::code, c - 'A' + 1};
        }
        return {};
    }
    return {WebKey::Kind::code, c};
}

WebViewerKey web_viewer_key(std::string_view key, bool ctrl, bool alt)
{
    if (ctrl || alt) {
        return WebViewerKey::none;
    }
    if (key == "p" || key == "P" || key == "Pause") {
        return WebViewerKey::hold;
    }
    if (key == "ArrowRight" || key == ".") {
        return WebViewerKey::step;
    }
    return WebViewerKey::none;
}

bool push_web_key(Keyboard& keyboard, std::string_view key, bool ctrl, bool alt)
{
    const WebKey translated = translate_web_key(key, ctrl, alt);
    switch (translated.kind) {
    case WebKey::Kind::code:
        keyboard.push(translated.value);
        return true;
    case WebKey::Kind::extended:
        keyboard.push_extended(static_cast<std::uint8_t>(translated.value));
        return true;
    case WebKey::Kind::none:
        break;
    }
    return false;
}

}  // namespace emberglass::platform
