// A console whose first line is answered in advance: the name given on the command line reads as
// if it had been typed at the prompt, and is echoed after it as a terminal would have shown it.
// Everything else passes to the console it stands in front of.
#pragma once

#include <string>

#include "platform/console.h"

namespace emberglass::platform {

class AnsweredConsole final : public Console {
public:
    AnsweredConsole(Console& behind, std::string answer) : behind_(behind), answer_(std::move(answer)) {}

    void write(std::string_view text) override;
    LineResult read_line(std::span<char> buffer) override;

private:
    Console& behind_;
    std::string answer_;
    bool answered_ = false;
};

}  // namespace emberglass::platform
