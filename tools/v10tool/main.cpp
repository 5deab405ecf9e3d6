// v10tool: looks at, makes, converts and exports the demo's .v10 objects.
//   v10tool info FILE.v10 | make SHAPE ... -o FILE.v10 | convert MODEL -o FILE.v10 | export FILE.v10 -o MODEL.obj
// Exit status: 0 done, 1 a file or model it cannot handle (or an object the demo refuses),
// 2 a bad command line.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "errors.h"

namespace {

using namespace emberglass::tools;

constexpr const char* overview =
    "usage: v10tool COMMAND ...\n"
    "Looks at, makes, converts and exports the .v10 objects the demo shows.\n"
    "\n"
    "  info FILE.v10                     counts, extent, surface; what the demo refuses or shows badly\n"
    "  make SHAPE [OPTIONS] -o FILE.v10  cube, torus, sphere, cylinder, cone or torus-knot\n"
    "  convert MODEL -o FILE.v10         a model (OBJ, STL, PLY, ...) made to fit the demo\n"
    "  export FILE.v10 -o MODEL.obj      a Wavefront OBJ for other programs\n"
    "\n"
    "'v10tool COMMAND --help' describes each command.\n";

int run(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) {
        throw UsageError("v10tool: no command given (try 'v10tool --help')");
    }
    const std::string& command = arguments[0];
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << overview;
        return 0;
    }
    if (command == "info") {
        return run_info(rest);
    }
    if (command == "make") {
        return run_make(rest);
    }
    if (command == "convert") {
        return run_convert(rest);
    }
    if (command == "export") {
        return run_export(rest);
    }
    throw UsageError("v10tool: unknown command '" + command + "' (try 'v10tool --help')");
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << error.what() << '\n';
        return 2;
    } catch (const Failure& error) {
        std::cerr << "v10tool: " << error.what() << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "v10tool: " << error.what() << '\n';
        return 1;
    }
}
