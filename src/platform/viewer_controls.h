// The keys a display handles itself, outside the demo: P (or Pause) holds the picture and lets
// it go on, and while it is held the right arrow (or the period) lets exactly one more frame be
// made. A display reports the presses here; the machine's keyboard test obeys them. They never
// reach the emulated keyboard.
#pragma once

namespace emberglass::platform {

class ViewerControls {
public:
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
