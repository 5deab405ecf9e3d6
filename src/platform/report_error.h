// The program's one-line messages on standard error, "emberglass: " and the message, with every
// byte that a terminal would act on shown as the listing shows it ('?'): the names in a message
// (typed, given on the command line, found on disk) are never written raw.
#pragma once

#include <string_view>

namespace emberglass::platform {

// Standard output is flushed first, so that a line written to a pipe or a file before the failure
// comes before its reason.
void report_error(std::string_view message);

// The reason for a failure that the demo goes on to report in its own words (a file it cannot
// load): held until the demo's next line on the console, or the way out, has been written, so
// that the reason follows what it explains.
void hold_error(std::string_view message);
void release_held_error();

}  // namespace emberglass::platform
