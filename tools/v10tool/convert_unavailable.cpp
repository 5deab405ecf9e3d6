// `v10tool convert` in a build without the model importer or the simplifier: it says so, for
// --help too, and converts nothing.
#include <algorithm>
#include <iostream>

#include "commands.h"
#include "errors.h"

namespace emberglass::tools {

int run_convert(const std::vector<std::string>& arguments)
{
    constexpr const char* missing = "this v10tool was built without model conversion (Assimp or meshoptimizer "
                                    "was not found when it was built)";
    if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
        std::cout << "Usage: v10tool convert MODEL -o FILE.v10 [OPTIONS]\n" << missing << ".\n";
        return 0;
    }
    throw Failure(missing);
}

}  // namespace emberglass::tools
