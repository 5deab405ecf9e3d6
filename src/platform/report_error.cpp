/*
 * Writes error lines at once, or parks one in machine.held_error until it is released. An empty
 * first byte marks that slot as free.
 */
#include "platform/report_error.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "platform/machine.h"
#include "platform/pc/listing.h"

namespace emberglass::platform {

void report_error(std::string_view message)
{
    // The newline is added after printable_name, which would turn it into '?'.
    const std::string line = "emberglass: " + printable_name(message) + "\n";
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

void hold_error(std::string_view message)
{
    std::array<char, 1024>& held = machine.held_error;
    // The first reason held wins; later ones are dropped until release.
    if (held[0] == '\0') {
        // A reason longer than the room keeps its beginning.
        const std::size_t kept = std::min(message.size(), held.size() - 1);
        std::copy_n(message.begin(), kept, held.begin());
        held[kept] = '\0';
    }
}

void release_held_error()
{
    if (machine.held_error[0] != '\0') {
        const std::string message(machine.held_error.data());
        // Emptied once the text is copied out, so each reason is printed once.
        machine.held_error[0] = '\0';
        report_error(message);
    }
}

}  // namespace emberglass::platform
