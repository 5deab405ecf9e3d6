#include "program/start_place.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "display/palette.h"
#include "platform/file_names.h"

namespace emberglass {
namespace {

namespace fs = std::filesystem;

bool has_samples(const fs::path& directory)
{
    std::error_code failure;
    return fs::is_regular_file(directory / display::palette_file_name, failure);
}

// Whether any entry of `directory` is called `name`, whatever its case: one that is there but
// cannot be read, or several that match, get the demo's own messages.
bool has_entry_named(const fs::path& directory, std::string_view name)
{
    std::error_code failure;
    for (fs::directory_iterator entry(directory.empty() ? "." : directory, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        if (platform::same_ignoring_case(entry->path().filename().string(), name)) {
            return true;
        }
    }
    return failure.value() != 0;  // unreadable: left to the demo
}

// False with `error` set when the path is relative and the current directory cannot be found
// (it was removed while the program was started in it).
bool make_absolute(std::string& path, std::string& error)
{
    if (path.empty() || path == "-") {
        return true;
    }
    std::error_code failure;
    const fs::path absolute = fs::absolute(path, failure);
    if (failure) {
        error = "cannot tell where '" + path + "' is: the current directory cannot be found (" + failure.message() + ")";
        return false;
    }
    path = absolute.lexically_normal().string();
    return true;
}

}  // namespace

std::string samples_directory()
{
    // PREFIX/bin/emberglass and PREFIX/share/emberglass, wherever PREFIX has moved to.
    std::error_code failure;
    const fs::path program = fs::read_symlink("/proc/self/exe", failure);
    if (failure) {
        return {};
    }
    const fs::path installed = (program.parent_path() / ".." / EMBERGLASS_DATA_DIRECTORY).lexically_normal();
    return has_samples(installed) ? installed.string() : std::string();
}

std::optional<StartPlace> find_start_place(Options& options, std::string& error)
{
    StartPlace place;
    std::error_code failure;
    place.started_in = fs::current_path(failure).string();

    fs::path directory;
    if (options.samples) {
        directory = samples_directory();
        if (directory.empty()) {
            error = "cannot find the sample objects (no ../" EMBERGLASS_DATA_DIRECTORY " beside the program)";
            return std::nullopt;
        }
    }
    if (!options.object.empty()) {
        const fs::path object(options.object);
        place.answer = object.filename().string();
        if (place.answer.empty()) {
            place.answer = options.object;  // "dir/": answered whole, the demo's own reply follows
        } else {
            directory /= object.parent_path();
        }
    }
    place.run_in = directory.string();
    if (!place.answer.empty() && !options.object.empty() && options.palette_path.empty() &&
        has_entry_named(directory, place.answer) && !has_entry_named(directory, display::palette_file_name)) {
        if (const std::string shipped = samples_directory(); !shipped.empty()) {
            options.palette_path = (fs::path(shipped) / display::palette_file_name).string();
            place.shipped_palette = true;
        }
    }
    // Where the demo stays where it was started, the paths stay as they were given, and so do
    // the messages that name them.
    if (!place.run_in.empty()) {
        for (std::string* path :
             {&options.dump_directory, &options.record_path, &options.palette_path, &options.inside_stills_directory}) {
            if (!make_absolute(*path, error)) {
                return std::nullopt;
            }
        }
    }
    return place;
}

bool enter_start_place(const StartPlace& place, std::string& error)
{
    if (place.run_in.empty()) {
        return true;
    }
    if (chdir(place.run_in.c_str()) != 0) {
        error = "cannot run in '" + place.run_in + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace emberglass
