#include "platform/stdio_console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/machine.h"
#include "platform/pc/listing.h"

namespace emberglass::platform {

void StdioConsole::write(std::string_view text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), output_) == text.size();
    if (std::fflush(output_) != 0 || !written) {
        // A full disk, a closed pipe (SIGPIPE is ignored, see main), a terminal gone: the user
        // cannot follow the dialogue, so the run ends here with the reason on standard error.
        if (output_ == stdout && machine.standard_output_error == 0) {
            machine.standard_output_error = errno != 0 ? errno : EIO;
        }
        exit_process(1);
    }
}

LineResult StdioConsole::read_line(std::span<char> buffer)
{
    std::size_t length = 0;
    bool too_long = false;
    bool nul = false;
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
        nul = nul || c == '\0';
        if (length + 1 < buffer.size()) {
            buffer[length++] = static_cast<char>(c);
        } else {
            too_long = true;
        }
    }
    buffer[length] = '\0';
    // A terminal echoes the line typed and its end; a line from a pipe or a file is echoed here
    // in the same way (as the listing shows names), so that the dialogue reads as it would there.
    if (::isatty(fileno(input_)) != 1) {
        write(printable_name(std::string_view(buffer.data(), length)) + "\n");
    }
    if (nul) {
        return LineResult::contains_nul;
    }
    return too_long ? LineResult::too_long : LineResult::line;
}

}  // namespace emberglass::platform
