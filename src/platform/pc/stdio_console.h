// The console on the process's standard output and standard input.
#pragma once

#include <cstdio>

#include "platform/console.h"

namespace emberglass::platform {

class StdioConsole final : public Console {
public:
    explicit StdioConsole(std::FILE* input = stdin) : input_(input) {}

    void write(std::string_view text) override;
    LineResult read_line(std::span<char> buffer) override;

private:
    std::FILE* input_;
};

}  // namespace emberglass::platform
