/*
 * Runs a byte-at-a-time state machine over terminal input and pushes the resulting key codes into
 * the emulated keyboard. The state, the parameters gathered and the time of a pending Escape
 * outlive each call, so a sequence split across two feeds is still read as one key. Both feed
 * overloads share that machine and differ only in whether the display's controls see a key before
 * the PC does. A pending Escape needs tick to be called between feeds, since no further byte may
 * come to settle it.
 */
#include "platform/backends/terminal/terminal_keys.h"

#include <array>

namespace emberglass::platform {
namespace {

// A key is known by its parameters, without modifiers, and its final byte. Empty parameters serve
// both forms of a letter: ESC [ A and ESC O A find the same row.
struct SequenceKey {
    std::string_view parameters;
    char final_byte;
    std::uint8_t scan_code;
};

// xterm and the common terminals: CSI letters, CSI number ~, and SS3 letters.
constexpr std::array<SequenceKey, 28> sequence_keys{{
    {"", 'A', scan_code::up},         {"", 'B', scan_code::down},      {"", 'C', scan_code::right},
    {"", 'D', scan_code::left},       {"", 'H', scan_code::home},      {"", 'F', scan_code::end},
    {"1", '~', scan_code::home},      {"2", '~', scan_code::insert},   {"3", '~', scan_code::delete_key},
    {"4", '~', scan_code::end},       {"5", '~', scan_code::page_up},  {"6", '~', scan_code::page_down},
    {"7", '~', scan_code::home},      {"8", '~', scan_code::end},      {"11", '~', scan_code::f1},
    {"12", '~', scan_code::f2},       {"13", '~', scan_code::f3},      {"14", '~', scan_code::f4},
    {"15", '~', scan_code::f5},       {"17", '~', scan_code::f6},      {"18", '~', scan_code::f7},
    {"19", '~', scan_code::f8},       {"20", '~', scan_code::f9},      {"21", '~', scan_code::f10},
    {"", 'P', scan_code::f1},         {"", 'Q', scan_code::f2},        {"", 'R', scan_code::f3},
    {"", 'S', scan_code::f4},
}};

// Bounds what a stream of junk can store. Bytes past it are still consumed up to the final byte,
// just not kept.
constexpr std::size_t longest_parameters = 16;

}  // namespace

void TerminalKeyDecoder::feed(std::string_view bytes, Nanoseconds now, Keyboard& keyboard)
{
    viewer_ = nullptr;
    feed_bytes(bytes, now, keyboard);
}

void TerminalKeyDecoder::feed(std::string_view bytes, Nanoseconds now, Keyboard& keyboard, ViewerControls& viewer,
                              SidePanels* panels)
{
    // These pointers are lent for this call alone and cleared after it, so the decoder never holds
    // on to them between feeds.
    viewer_ = &viewer;
    panels_ = panels;
    feed_bytes(bytes, now, keyboard);
    viewer_ = nullptr;
    panels_ = nullptr;
}

bool TerminalKeyDecoder::take_screenshot_request()
{
    // A count, not a flag: two F12 presses in one feed give true twice, then false.
    if (screenshots_ == 0) {
        return false;
    }
    --screenshots_;
    return true;
}

void TerminalKeyDecoder::feed_bytes(std::string_view bytes, Nanoseconds now, Keyboard& keyboard)
{
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        switch (state_) {
        case State::ground:
            if (c == 0x1B) {
                state_ = State::escape;
                // The delay starts at the time given for the whole feed, which its bytes all
                // share.
                escape_time_ = now;
            } else if (c == '\r' || c == '\n') {
                // Both line endings become the carriage return.
                keyboard.push('\r');
            } else if (c == 0x7F) {
                keyboard.push('\b');
            } else if (c < 0x80) {
                // The terminal shows the inside view's numbers only: of its keys, it takes I alone.
                const bool toggle = panel_key_of_character(static_cast<char>(c)) == PanelKey::toggle;
                // The panels get first claim on their key, then the viewer. A key the viewer's
                // press refuses still reaches the keyboard.
                if (panels_ != nullptr && toggle) {
                    panels_->press(PanelKey::toggle);
                } else if (viewer_ == nullptr || !viewer_->press(viewer_key_of_character(static_cast<char>(c)))) {
                    keyboard.push(c);
                }
            }
            // Bytes of UTF-8 characters beyond ASCII have no PC key code: dropped.
            break;
        case State::escape:
            if (c == '[') {
                state_ = State::control_sequence;
                parameters_.clear();
            } else if (c == 'O') {
                state_ = State::single_shift;
            } else if (c == 0x1B) {
                keyboard.push(escape_key);  // Escape pressed twice
                // The second Escape stays pending with a fresh delay, as it may itself begin a
                // sequence: ESC ESC [ A gives Escape, then Up.
                escape_time_ = now;
            } else {
                state_ = State::ground;  // Alt with a key: not a key of the PC
            }
            break;
        case State::control_sequence:
            if (c >= 0x40 && c <= 0x7E) {
                finish_sequence(static_cast<char>(c), keyboard);
                state_ = State::ground;
            } else if (c >= 0x20 && c <= 0x3F) {
                if (parameters_.size() < longest_parameters) {
                    parameters_ += static_cast<char>(c);
                }
            } else {
                state_ = State::ground;  // not a sequence after all
            }
            break;
        case State::single_shift:
            // Drops what an earlier control sequence left. After ESC [ 3 ~, ESC O P would
            // otherwise be looked up as "3" with P and miss F1.
            parameters_.clear();
            finish_sequence(static_cast<char>(c), keyboard);
            state_ = State::ground;
            break;
        }
    }
}

void TerminalKeyDecoder::tick(Nanoseconds now, Keyboard& keyboard)
{
    // Once [ or O has followed, the state has moved on and the Escape no longer counts as lone.
    if (state_ == State::escape && now - escape_time_ >= lone_escape_delay) {
        keyboard.push(escape_key);
        state_ = State::ground;
    }
}

void TerminalKeyDecoder::finish_sequence(char final_byte, Keyboard& keyboard)
{
    // Modifiers ("1;5A" for Ctrl+Up) do not change which key it is.
    std::string_view key = parameters_;
    // "1;5" with A is cut to "1", then to "", which matches Up; "3;5" with ~ becomes "3", Delete.
    // A "1" without a semicolon is kept, since with ~ it means Home.
    if (const auto semicolon = key.find(';'); semicolon != std::string_view::npos) {
        key = key.substr(0, semicolon);
        if (key == "1") {
            key = "";
        }
    }
    if (viewer_ != nullptr && final_byte == '~' && key == "24") {  // F12
        ++screenshots_;
        return;
    }
    // Tests the uncut parameters, so Ctrl+Right ("1;5C") goes to the PC. So does a plain Right
    // when press returns false.
    if (viewer_ != nullptr && final_byte == 'C' && parameters_.empty() && viewer_->press(ViewerKey::step)) {
        return;  // Right, without a modifier
    }
    for (const SequenceKey& known : sequence_keys) {
        if (known.final_byte == final_byte && known.parameters == key) {
            keyboard.push_extended(known.scan_code);
            return;
        }
    }
    // Anything else (mouse reports, focus events, unknown keys) is dropped.
}

}  // namespace emberglass::platform
