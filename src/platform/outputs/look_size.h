// How large a picture with the monitor look is made for a file (a clip, F12's screenshot): never
// under 960 x 720, the least size at which the grille's stripes are drawn (look_layout in
// platform/look/crt_look.h); a smaller one would show only the look's fallback.
#pragma once

namespace emberglass::platform {

struct LookSize {
    int width = 0, height = 0;
    friend bool operator==(const LookSize&, const LookSize&) = default;
};

inline constexpr LookSize look_least_size{960, 720};

// F12's screenshot of a picture shown `shown` large: that size, or 960 x 720 where it is smaller.
constexpr LookSize look_screenshot_size(LookSize shown)
{
    return shown.width >= look_least_size.width && shown.height >= look_least_size.height ? shown : look_least_size;
}

}  // namespace emberglass::platform
