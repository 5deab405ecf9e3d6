// The program's one-line messages on standard error, "emberglass: " and the message, with every
// byte that a terminal would act on shown as the listing shows it ('?'): the names in a message
// (typed, given on the command line, found on disk) are never written raw.
#pragma once

#include <string_view>

namespace emberglass::platform {

void report_error(std::string_view message);

}  // namespace emberglass::platform
