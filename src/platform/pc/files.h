// Opening files by the names the demo is given, as DOS found them: a name matches a file whatever
// its case. Knows only the host's file system, nothing of what the files hold.
#pragma once

#include <cstdio>

namespace emberglass::platform {

// `name` opened for reading in binary. When no file has exactly that name, the one file of the
// same directory whose name matches it in ASCII case folding ("TORUS.V10" for "torus.v10") is
// opened; with two or more such files, or none, the open fails (null, errno as for the exact name).
std::FILE* open_file_ignoring_case(const char* name);

}  // namespace emberglass::platform
