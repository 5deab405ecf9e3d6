// The console on the process's standard output and standard input.
#pragma once

#include "platform/host.h"

namespace emberglass::platform {

class StdioConsole final : public Console {
public:
    void write(std::string_view text) override;
    LineResult read_line(std::span<char> buffer) override;
};

}  // namespace emberglass::platform
