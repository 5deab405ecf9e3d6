#include "platform/report_error.h"

#include <cstdio>
#include <string>

#include "platform/machine.h"
#include "platform/pc/listing.h"

namespace emberglass::platform {

void report_error(std::string_view message)
{
    const std::string line = "emberglass: " + printable_name(message) + "\n";
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

void hold_error(std::string_view message)
{
    if (machine.held_error.empty()) {
        machine.held_error = message;
    }
}

void release_held_error()
{
    if (!machine.held_error.empty()) {
        const std::string message = std::move(machine.held_error);
        machine.held_error.clear();
        report_error(message);
    }
}

}  // namespace emberglass::platform
