// v10tool: looks at, makes, converts and exports the demo's .v10 objects.
//   v10tool info FILE.v10 | make SHAPE ... -o FILE.v10 | convert MODEL -o FILE.v10 | export FILE.v10 -o MODEL.obj
// Exit status: 0 done, 1 a file or model it cannot handle (or an object the demo refuses),
// 2 a bad command line; 1 too when what it says cannot be written to standard output.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "command_line/gnu_options.h"
#include "commands.h"
#include "errors.h"
#include "files.h"

namespace {

using namespace emberglass;
using namespace emberglass::tools;

constexpr const char* overview =
    "Usage: v10tool COMMAND [OPTION]... [FILE]...\n"
    "Looks at, makes, converts and exports the .v10 objects the demo shows.\n"
    "\n"
    "Commands:\n"
    "  info FILE.v10                     counts, extent, surface; what the demo\n"
    "                                    refuses or shows badly\n"
    "  make SHAPE [OPTION]... -o FILE    cube, torus, sphere, cylinder, cone or\n"
    "                                    torus-knot\n"
    "  convert MODEL -o FILE.v10         a model (OBJ, STL, PLY, ...) made to fit the\n"
    "                                    demo, with a preview sheet of its frames\n"
    "                                    (--preview SHEET.png)\n"
    "  export FILE.v10 -o MODEL.obj      a Wavefront OBJ for other programs\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit ('v10tool COMMAND --help' describes\n"
    "                 each command)\n"
    "      --version  show the version and exit\n"
    "\n"
    "Options take their values as --name=value or --name value; -o - is standard\n"
    "output.\n"
    "\n"
    "Exit status: 0 done, 1 a file or model it cannot handle (or an object the demo\n"
    "refuses), 2 a bad command line.\n";

// The words before the command: only --help and --version.
const std::vector<command_line::OptionDefinition>& top_options()
{
    static const std::vector<command_line::OptionDefinition> definitions{{"help", false, 'h'}, {"version", false}};
    return definitions;
}

int run(const std::vector<std::string>& arguments)
{
    const command_line::SplitWords top =
        command_line::split_words(arguments, top_options(), command_line::Operands::stop_at_first_one);
    if (top.error) {
        throw UsageError("v10tool: " + *top.error + " (try 'v10tool --help')");
    }
    for (const command_line::GivenOption& option : top.options) {
        if (option.name == "help") {
            std::cout << overview;
            return 0;
        }
        std::cout << "v10tool " EMBERGLASS_VERSION "\n";
        return 0;
    }
    if (top.operands.empty()) {
        throw UsageError("v10tool: no command given (try 'v10tool --help')");
    }
    const std::string& command = top.operands[0];
    const std::vector<std::string> rest(top.operands.begin() + 1, top.operands.end());
    if (command == "help") {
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

int run_reporting(const std::vector<std::string>& arguments)
{
    try {
        return run(arguments);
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

// The report is buffered: a full disk or a closed pipe shows only when it is flushed at the end,
// and a command whose report is lost has not done what was asked.
int finish_standard_output(int status)
{
    std::string problem;
    errno = 0;
    std::cout.flush();
    if (standard_output_closed()) {
        if (status != 0) {
            return status;  // the command has said why it failed, perhaps that very thing
        }
        problem = std::strerror(EBADF);
    } else if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout) {
        problem = errno != 0 ? std::strerror(errno) : "a write failed";
    }
    if (problem.empty()) {
        return status;
    }
    std::cerr << "v10tool: cannot write standard output: " << problem << '\n';
    return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv)
{
    hold_standard_streams();
    // A write past the file size limit (ulimit -f) fails with EFBIG, which the command reports
    // ("File too large") and cleans up after, rather than ending v10tool unseen.
    std::signal(SIGXFSZ, SIG_IGN);
    const int status = run_reporting(std::vector<std::string>(argv + 1, argv + argc));
    return finish_standard_output(status);
}
