# The page's model converter: `v10tool convert`'s own steps compiled to WebAssembly, with Debian's
# Assimp and meshoptimizer as scripts/web-libraries builds them from Debian's source packages
# (build/web-libraries/install, or EMBERGLASS_WEB_LIBRARIES). It is a program of its own beside the
# demo's, converter.js and converter.wasm in the site, which the page fetches only when a model is
# dropped on it and runs in a worker (web/convert.js, web/convert-worker.js). Without the
# libraries the page is built without it, and says so when a model is dropped.
set(EMBERGLASS_WEB_LIBRARIES ${PROJECT_SOURCE_DIR}/build/web-libraries/install CACHE PATH
    "The converter's libraries built with emscripten (scripts/web-libraries)")
set(page_converter_libraries assimp meshoptimizer minizip z)
set(page_converter_found TRUE)
foreach(library IN LISTS page_converter_libraries)
    if(NOT EXISTS ${EMBERGLASS_WEB_LIBRARIES}/lib/lib${library}.a)
        set(page_converter_found FALSE)
    endif()
endforeach()
if(NOT page_converter_found)
    message(STATUS "The converter's libraries not found: the page is built without its model converter "
                   "(scripts/web-libraries builds them into build/web-libraries)")
    return()
endif()

set(page_site ${CMAKE_BINARY_DIR}/site)
# What the conversion needs of v10tool's library: not the child process, the command line, the
# shapes of `make` or the preview sheet.
set(page_converter_sources ${v10tool_lib_sources})
list(REMOVE_ITEM page_converter_sources v10tool/bounded.cpp v10tool/command_line.cpp v10tool/commands.cpp
    v10tool/shapes.cpp v10tool/preview.cpp)
add_executable(emberglass_converter ${page_converter_sources} ${v10tool_convert_sources} v10tool/page_conversion.cpp)
target_include_directories(emberglass_converter PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(emberglass_converter SYSTEM PRIVATE ${EMBERGLASS_WEB_LIBRARIES}/include)
foreach(library IN LISTS page_converter_libraries)
    target_link_libraries(emberglass_converter PRIVATE ${EMBERGLASS_WEB_LIBRARIES}/lib/lib${library}.a)
endforeach()
target_link_libraries(emberglass_converter PRIVATE emberglass_object_format emberglass_output_files emberglass_warnings)
# v10tool refuses a model by throwing, and so does the importer: exceptions are caught here, as
# natively (the demo's own program is built without them).
target_compile_options(emberglass_converter PRIVATE -fwasm-exceptions)
set_target_properties(emberglass_converter PROPERTIES
    OUTPUT_NAME converter
    SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${page_site})
# The native child's bounds: memory grows as the conversion needs it up to 512 MiB and no more (a
# refused allocation ends the conversion, page_conversion.cpp); the main thread's 8 MiB of stack,
# every change of the stack pointer checked so that a parser's runaway recursion ends the work
# instead of overwriting the heap. One instance for each conversion (MODULARIZE), in a worker.
target_link_options(emberglass_converter PRIVATE
    -fwasm-exceptions
    -Os
    -sALLOW_MEMORY_GROWTH=1
    -sMAXIMUM_MEMORY=512MB
    -sTOTAL_STACK=8MB
    -sSTACK_OVERFLOW_CHECK=2
    -sMODULARIZE
    -sEXPORT_NAME=createConverter
    -sENVIRONMENT=worker
    -sFORCE_FILESYSTEM=1
    -sEXIT_RUNTIME=0
    --no-entry
    -sEXPORTED_FUNCTIONS=_page_convert,_page_text,_page_object,_page_object_size,_page_time_bound,_page_ending_refusal
    -sEXPORTED_RUNTIME_METHODS=FS,ccall,UTF8ToString)
