// The seam behind the demo's console calls: where its text goes and its lines come from
// (standard streams by default, a script in tests).
#pragma once

#include <span>
#include <string_view>

#include "platform/pc/pc.h"

namespace emberglass::platform {

class Console {
public:
    virtual ~Console() = default;
    // Text appears at once (a prompt is visible before the line is read).
    virtual void write(std::string_view text) = 0;
    // As console_read_line: one line without its end, zero-terminated; too_long when it does not fit.
    virtual LineResult read_line(std::span<char> buffer) = 0;
};

}  // namespace emberglass::platform
