// Where a test binary leaves what a person looks at after a failure (frames that differ from the
// golden ones, screenshots): that binary's build directory, set by its own CMakeLists.txt.
#pragma once

#include <filesystem>

namespace emberglass::e2e {

inline const std::filesystem::path e2e_output_directory{EMBERGLASS_E2E_OUTPUT};

}  // namespace emberglass::e2e
