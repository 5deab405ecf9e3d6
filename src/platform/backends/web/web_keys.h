// Turns the page's key presses (the DOM's KeyboardEvent.key and its Ctrl and Alt state) into the
// PC's key codes as the window display gives them: printable characters and Enter, Backspace,
// Tab, Escape as themselves, Ctrl+letter as 1..26, arrows and function keys as 0 then the PC
// scan code. Pure: names in, codes out; the page and the browser are elsewhere.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/keyboard.h"
#include "platform/side_panels.h"
#include "platform/viewer_controls.h"

namespace emberglass::platform {

struct WebKey {
    enum class Kind { none, code, extended };
    Kind kind = Kind::none;
    int value = 0;  // the code, or the scan code of an extended key
    friend bool operator==(const WebKey&, const WebKey&) = default;
};

// `key` is KeyboardEvent.key: "a", "A", "Escape", "ArrowUp", "F5", ... Keys the PC had no code
// for (Shift alone, F11, F12, media keys) and Alt combinations (the browser's own) give none.
WebKey translate_web_key(std::string_view key, bool ctrl, bool alt);

// The page's names of the display's own keys (ViewerControls::press has the rule): P or Pause
// holds, the right arrow or the period steps. Ctrl and Alt combinations are neither.
ViewerKey web_viewer_key(std::string_view key, bool ctrl, bool alt);

// The page's names of the inside view's keys: I, the brackets, Home and End (SidePanels::press
// has the rule). Ctrl and Alt combinations are none of them.
PanelKey web_panel_key(std::string_view key, bool ctrl, bool alt);

// Pushes what translate_web_key gives into the emulated keyboard; false when the key has no code.
bool push_web_key(Keyboard& keyboard, std::string_view key, bool ctrl, bool alt);

}  // namespace emberglass::platform
