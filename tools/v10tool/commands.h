// The v10tool commands. Each takes the words after its name, prints what it did on standard
// output (on standard error when its data goes there, -o -) and returns the exit status; mistakes
// and failures are thrown (errors.h).
#pragma once

#include <string>
#include <vector>

namespace emberglass::tools {

int run_info(const std::vector<std::string>& words);
int run_make(const std::vector<std::string>& words);
int run_export(const std::vector<std::string>& words);
int run_convert(const std::vector<std::string>& words);

}  // namespace emberglass::tools
