// The program: the port's options, the emulated PC's backend, then the demo's entry function.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/demo.h"
#include "options.h"
#include "platform/backends/headless/headless_host.h"
#include "platform/frame_dumper.h"
#include "platform/pc.h"

namespace {

// Hands the status back so that main can report and return in one statement: 2 for bad options, 1
// for an unusable dump directory.
int fail(const std::string& message, int status)
{
    std::cerr << "emberglass: " << message << '\n';
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace emberglass;

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedOptions parsed = parse_options(arguments);
    if (!parsed.options) {
        return fail(parsed.error + " (try 'emberglass --help')", 2);
    }
    const Options& options = *parsed.options;
    // Help comes before version, so asking for both prints only the help. Both return before a
    // directory is made or the machine is set up.
    if (options.show_help) {
        std::cout << help_text();
        return 0;
    }
    if (options.show_version) {
        std::cout << version_text();
        return 0;
    }

    // Declared outside the block because the observer is registered by reference and must outlive
    // the demo's run.
    std::unique_ptr<platform::FrameDumper> dumper;
    if (!options.dump_directory.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.dump_directory, error);
        if (error || !std::filesystem::is_directory(options.dump_directory)) {
            // When creation reports no error but the path is still no directory, there is no
            // system message to show, hence the fixed text.
            const std::string reason = error ? error.message() : "not a directory";
            return fail("cannot use '" + options.dump_directory + "' for frames: " + reason, 1);
        }
        dumper = std::make_unique<platform::FrameDumper>(options.dump_directory);
        platform::add_observer(*dumper);
    }

    platform::HeadlessHost headless;
    // The machine keeps a pointer to this local host, so both host and frame limit are set before
    // the demo starts.
    platform::machine.host = &headless;
    platform::machine.frame_limit = options.frames;
    if (options.frames == 0) {
        std::cerr << "emberglass: the headless display shows nothing and takes no keys; it runs until "
                     "interrupted (use --frames N to stop after N frames)\n";
    }
    return app::demo_main(argc, argv);
}
