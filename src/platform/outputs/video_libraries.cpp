/*
 * Opens FFmpeg's three libraries at run time and fills a table of function pointers from them. The
 * first call of load_video_libraries does the work in load; later calls get the same table or the
 * same problem text, so a failure is not retried.
 */
#include "platform/outputs/video_libraries.h"

#include <dlfcn.h>

#include <array>

namespace emberglass::platform {
namespace {

// By their names in the system's library path, as the dynamic linker would have found them.
constexpr std::array<const char*, 3> library_names{
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

struct Loaded {
    VideoLibraries functions;
    std::string problem;  // empty when every function was found
};

Loaded load()
{
    Loaded loaded;
    std::array<void*, library_names.size()> handles{};
    for (std::size_t i = 0; i < library_names.size(); ++i) {
        // RTLD_NOW resolves the library's own symbols here, so one that is missing fails now and
        // not in the middle of a clip.
        handles[i] = dlopen(library_names[i], RTLD_NOW | RTLD_LOCAL);
        if (handles[i] == nullptr) {
            const char* why = dlerror();
            loaded.problem = std::string("video recording needs ") + library_names[i] + " (" +
                             (why != nullptr ? why : "not found") + ")";
            return loaded;
        }
    }
    // The table does not say which library has a function, so each is asked in turn. The search
    // goes on after a miss, but only the first missing name is reported.
    const auto find = [&](const char* name) -> void* {
        for (void* handle : handles) {
            if (void* found = dlsym(handle, name); found != nullptr) {
                return found;
            }
        }
        if (loaded.problem.empty()) {
            loaded.problem = std::string("video recording needs ") + name + ", which FFmpeg's libraries here lack";
        }
        return nullptr;
    };
// One name gives the field, its type and the string looked up; decltype does not evaluate the
// function, so nothing has to be linked.
#define EMBERGLASS_VIDEO_FIND(name) loaded.functions.name = reinterpret_cast<decltype(&::name)>(find(#name));
    EMBERGLASS_VIDEO_FUNCTIONS(EMBERGLASS_VIDEO_FIND)
#undef EMBERGLASS_VIDEO_FIND
    return loaded;
}

}  // namespace

const VideoLibraries* load_video_libraries(std::string& problem)
{
    static const Loaded loaded = load();  // the libraries stay loaded to the end of the run
    problem = loaded.problem;
    return loaded.problem.empty() ? &loaded.functions : nullptr;
}

}  // namespace emberglass::platform
