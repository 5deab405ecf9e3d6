// The console on the process's standard output (or another stream) and standard input.
#pragma once

#include <cstdio>

#include "platform/console.h"

namespace emberglass::platform {

class StdioConsole final : public Console {
public:
    explicit StdioConsole(std::FILE* input = stdin, std::FILE* output = stdout) : input_(input), output_(output) {}

    void write(std::string_view text) override;
    LineResult read_line(std::span<char> buffer) override;

private:
    std::FILE* input_;
    std::FILE* output_;
};

}  // namespace emberglass::platform
