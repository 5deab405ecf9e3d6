#include "platform/pc/stdio_console.h"

#include <cstdio>

namespace emberglass::platform {

void StdioConsole::write(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), output_);
    std::fflush(output_);
}

LineResult StdioConsole::read_line(std::span<char> buffer)
{
    std::size_t length = 0;
    bool too_long = false;
    int c = std::getc(input_);
    if (c == EOF) {
        buffer[0] = '\0';
        return LineResult::end_of_input;
    }
    // A last line without its newline still counts as a line.
    for (; c != EOF && c != '\n'; c = std::getc(input_)) {
        if (c == '\r') {
            const int next = std::getc(input_);
            if (next == '\n' || next == EOF) {
                break;  // CR LF, or a CR at the very end
            }
            std::ungetc(next, input_);
        }
        if (length + 1 < buffer.size()) {
            buffer[length++] = static_cast<char>(c);
        } else {
            too_long = true;
        }
    }
    buffer[length] = '\0';
    return too_long ? LineResult::too_long : LineResult::line;
}

}  // namespace emberglass::platform
