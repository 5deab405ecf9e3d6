// The keys a display handles itself, outside the demo: P (or Pause) holds the picture and lets
// it go on, and while it is held the right arrow (or the period) lets exactly one more frame be
// made. A display reports the presses here; the machine's keyboard test obeys them. They never
// reach the emulated keyboard.
#pragma once

namespace emberglass::platform {

// A display's own keys, whatever the display calls them: each display names them from its
// keys (P or Pause, the right arrow or the period) and hands them to ViewerControls::press.
enum class ViewerKey { none, hold, step };

// The characters among them, as every display types them: P in either case holds, the period
// steps.
constexpr ViewerKey viewer_key_of_character(char c)
{
    if (c == 'p' || c == 'P') {
        return ViewerKey::hold;
    }
    return c == '.' ? ViewerKey::step : ViewerKey::none;
}

class ViewerControls {
public:
    // The one rule of these keys: the hold key always holds or lets go, a step key steps while
    // the picture is held and is the demo's key otherwise. True when the key was the display's
    // own, so that it must not reach the emulated keyboard.
    bool press(ViewerKey key)
    {
        if (!owns(key)) {
            return false;
        }
        if (key == ViewerKey::hold) {
            toggle_hold();
        } else {
            request_step();
        }
        return true;
    }
    // Whether press would take the key now (a display that sees a key twice, as its press and as
    // the text it types, lets only one of them act).
    bool owns(ViewerKey key) const { return key == ViewerKey::hold || (key == ViewerKey::step && held_); }

    void toggle_hold()
    {
        held_ = !held_;
        steps_ = 0;
    }
    // A step asked for while nothing is held means nothing (the key is the demo's then).
    void request_step()
    {
        if (held_) {
            ++steps_;
        }
    }
    bool held() const { return held_; }
    // True, once per step asked for, while the picture is held.
    bool take_step()
    {
        if (!held_ || steps_ == 0) {
            return false;
        }
        --steps_;
        return true;
    }

private:
    bool held_ = false;
    int steps_ = 0;  // steps asked for and not yet taken
};

}  // namespace emberglass::platform
