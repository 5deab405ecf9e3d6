// The demo's console in a web page: text goes to the page's console, and a line is what the
// page's input line submits (typed, or a listed name clicked). While no line has been given the
// whole program sleeps and the page runs.
#pragma once

#include "platform/console.h"

namespace emberglass::platform {

class WebConsole final : public Console {
public:
    void write(std::string_view text) override;
    // The end of input only for a run that the page has replaced with a new one: it ends at once.
    LineResult read_line(std::span<char> buffer) override;
};

}  // namespace emberglass::platform
