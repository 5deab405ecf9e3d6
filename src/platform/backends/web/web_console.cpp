#include "platform/backends/web/web_console.h"

#include <emscripten.h>

EM_JS(void, page_write, (const char* text, int length), {
    Module.page.write(UTF8ToString(text, length));
});
// -1 while no line has been submitted, -2 when none will be (the page has put another run in
// this one's place); otherwise the line's length in bytes, of which at most size - 1 are copied
// into `line`, zero-terminated.
EM_JS(int, page_take_line, (char* line, int size), {
    const text = Module.page.takeLine();
    if (text === null) return -1;
    if (text === false) return -2;
    stringToUTF8(text, line, size);
    return lengthBytesUTF8(text);
});

namespace emberglass::platform {
namespace {

constexpr unsigned line_poll_milliseconds = 20;

}  // namespace

void WebConsole::write(std::string_view text)
{
    page_write(text.data(), static_cast<int>(text.size()));
}

LineResult WebConsole::read_line(std::span<char> buffer)
{
    for (;;) {
        const int length = page_take_line(buffer.data(), static_cast<int>(buffer.size()));
        if (length == -2) {
            buffer[0] = '\0';
            return LineResult::end_of_input;
        }
        if (length >= 0) {
            // stringToUTF8 stops before a character that would not fit, so the copy may be
            // shorter than size - 1: a line of more bytes than that is too long in any case.
            return static_cast<std::size_t>(length) + 1 > buffer.size() ? LineResult::too_long : LineResult::line;
        }
        emscripten_sleep(line_poll_milliseconds);
    }
}

}  // namespace emberglass::platform
