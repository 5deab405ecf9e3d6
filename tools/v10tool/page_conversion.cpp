// `v10tool convert` in the web page: the same steps, compiled to WebAssembly and run by the page's
// worker (web/convert-worker.js), which stands for the native tool's bounded child. Its memory
// cannot grow past the bound the build gives it (-sMAXIMUM_MEMORY), and an allocation refused
// there ends the conversion at once, as the child's new-handler does; the page ends the worker
// when the time bound is past. The model is a file in the instance's own virtual directory. The
// worker reads back the report and the object, or the refusal, through the functions below.
#include <emscripten.h>
#include <emscripten/heap.h>

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "conversion.h"
#include "errors.h"
#include "import.h"

namespace {

using namespace emberglass::tools;

// What the last call left: the report's lines or the refusal, and the object's bytes.
std::string text;
std::vector<std::uint8_t> object;

// The native child's bounds, with the page's measure of each: all the memory the instance may
// have, and the worker's time from the start of the work, which is all spent converting.
Bounds page_bounds()
{
    return {emscripten_get_heap_max(), conversion_bounds.processor_seconds,
            std::chrono::seconds(conversion_bounds.processor_seconds)};
}

// The worker's hooks: each stage as it begins, and the end of the work when memory runs out,
// thrown as a JavaScript error that no C++ handler catches (the importer catches every
// std::exception, std::bad_alloc among them, and would report it as a damaged file).
EM_JS(void, page_mark_stage, (int stage), { Module['conversion'].markStage(stage); });
EM_JS(void, page_out_of_memory, (), { throw Module['conversion'].outOfMemory(); });

void out_of_memory()
{
    page_out_of_memory();
}

// Refusals read as the native tool's standard error does.
std::string refusal(const std::string& why)
{
    return "v10tool: " + why;
}

}  // namespace

// Converts the model file at `path` with convert's defaults, as `v10tool convert PATH -o OUTPUT`
// does. 1: converted, the report in page_text and the object in page_object; 0: refused, the
// refusal's line in page_text.
extern "C" EMSCRIPTEN_KEEPALIVE int page_convert(const char* path, const char* output)
{
    std::set_new_handler(out_of_memory);
    object.clear();
    int stage = 0;
    try {
        const std::vector<std::uint8_t> file = read_model(path);
        Conversion conversion = convert_bytes(path, file, {}, [&stage](int marked) {
            stage = marked;
            page_mark_stage(marked);
        });
        check_for_the_demo(conversion);
        text.clear();
        for (const std::string& line : conversion_report(conversion, output)) {
            text += line + '\n';
        }
        for (const std::string& line : conversion_warnings(conversion.object)) {
            text += line + '\n';
        }
        object = std::move(conversion.bytes);
        return 1;
    } catch (const Failure& failure) {
        text = refusal(failure.what());
    } catch (const std::exception& error) {
        text = refusal(ending_refusal(path, BoundedResult::Ending::crashed, stage, error.what(), page_bounds()));
    }
    return 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* page_text()
{
    return text.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* page_object()
{
    return object.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE std::size_t page_object_size()
{
    return object.size();
}

// How long the page lets a conversion run, in milliseconds.
extern "C" EMSCRIPTEN_KEEPALIVE int page_time_bound()
{
    return static_cast<int>(std::chrono::milliseconds(page_bounds().wall).count());
}

// The refusal of a conversion of `path` that another instance began and that ended at `stage`
// without finishing: 1 out of memory, 2 out of time, 3 crashed (`crash` says how), in page_text.
extern "C" EMSCRIPTEN_KEEPALIVE const char* page_ending_refusal(const char* path, int ending, int stage,
                                                                const char* crash)
{
    const BoundedResult::Ending endings[]{BoundedResult::Ending::out_of_memory,
                                          BoundedResult::Ending::out_of_wall_time, BoundedResult::Ending::crashed};
    const BoundedResult::Ending chosen = ending >= 1 && ending <= 3 ? endings[ending - 1] : endings[2];
    text = refusal(ending_refusal(path, chosen, stage, crash, page_bounds()));
    return text.c_str();
}
