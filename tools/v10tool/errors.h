// The two ways a v10tool command ends early, thrown from anywhere below the command and turned
// into a message and an exit status once, in main: a bad command line (status 2) and a file or
// model the command cannot handle (status 1).
#pragma once

#include <stdexcept>
#include <string>

namespace emberglass::tools {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace emberglass::tools
