#include "platform/answered_console.h"

#include <algorithm>

#include "platform/pc/listing.h"

namespace emberglass::platform {

void AnsweredConsole::write(std::string_view text)
{
    behind_.write(text);
}

LineResult AnsweredConsole::read_line(std::span<char> buffer)
{
    if (answered_) {
        return behind_.read_line(buffer);
    }
    answered_ = true;
    behind_.write(printable_name(answer_) + "\n");  // shown as the listing shows names
    // The same rule as for a typed line: what does not fit is consumed whole and reported.
    const std::size_t kept = std::min(answer_.size(), buffer.size() - 1);
    std::copy_n(answer_.begin(), kept, buffer.begin());
    buffer[kept] = '\0';
    return kept < answer_.size() ? LineResult::too_long : LineResult::line;
}

}  // namespace emberglass::platform
