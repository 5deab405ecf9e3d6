#include "platform/report_error.h"

#include <cstdio>
#include <string>

#include "platform/pc/listing.h"

namespace emberglass::platform {

void report_error(std::string_view message)
{
    const std::string line = "emberglass: " + printable_name(message) + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace emberglass::platform
