// What `info` says about an object the demo accepts: its counts against the demo's capacities,
// its extent against the distance limit, its surface, and every way it would show badly.
#pragma once

#include <string>
#include <vector>

#include "object.h"

namespace emberglass::tools {

struct Inspection {
    std::vector<std::string> facts;     // "label: text" lines: capacity, bounds, radius, surface
    std::vector<std::string> warnings;  // one sentence each, none for a clean object
    // How it reads on the screen, one sentence each: warned of as the others, but `make` makes a
    // small object when asked to.
    std::vector<std::string> screen_warnings;
};

Inspection inspect(const Object& object);

}  // namespace emberglass::tools
