# The web build: the demo core, the web display and console, and the page, as one static folder
# (${CMAKE_BINARY_DIR}/site) that any static web host can serve. Included by src/CMakeLists.txt
# in place of the native displays when the compiler is emscripten. Nothing is downloaded: the
# display talks to the canvas itself instead of through emscripten's ports.
set(emberglass_site ${CMAKE_BINARY_DIR}/site)

add_executable(emberglass_web
    program/web_main.cpp
    platform/backends/web/web_console.cpp
    platform/backends/web/web_host.cpp)
target_link_libraries(emberglass_web PRIVATE emberglass_core emberglass_inside emberglass_options emberglass_web_keys
    emberglass_look emberglass_warnings)
set_target_properties(emberglass_web PROPERTIES
    OUTPUT_NAME emberglass
    SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${emberglass_site})
# ASYNCIFY: the demo's loop blocks as on the PC, and each sleep at a service point unwinds the
# stack to the page and rewinds it later (page_yield and page_wait_for_recorder are such sleeps, written out). EXIT_RUNTIME: exit() ends the instance and tells the
# page (onExit), which makes a new one for the next run. MODULARIZE: one factory, many runs.
# emberglass_object_problem: the object parser alone, which the page asks about a link's object
# through an instance that runs no main.
target_link_options(emberglass_web PRIVATE
    -sASYNCIFY
    -sASYNCIFY_STACK_SIZE=65536
    -sASYNCIFY_IMPORTS=page_yield,page_wait_for_recorder
    -sMODULARIZE
    -sEXPORT_NAME=createEmberglass
    -sEXIT_RUNTIME=1
    -sENVIRONMENT=web
    -sFORCE_FILESYSTEM=1
    -sEXPORTED_RUNTIME_METHODS=FS,ccall
    -sEXPORTED_FUNCTIONS=_main,_emberglass_object_problem
    -sINITIAL_MEMORY=33554432)

# The page, and the shipped objects and palette as plain files beside it with the list of them
# that the page fetches into each run's directory.
file(GLOB emberglass_shipped_objects RELATIVE ${PROJECT_SOURCE_DIR}/assets ${PROJECT_SOURCE_DIR}/assets/*.v10)
list(SORT emberglass_shipped_objects)
set(emberglass_shipped_files ${emberglass_shipped_objects} fire2.pal)
set(emberglass_page_files index.html page.css page.js moment.js capture.js manifest.webmanifest icon.svg inside.css inside.js
    look.js convert.js convert-worker.js convert.css)
set(emberglass_site_outputs "")
foreach(name IN LISTS emberglass_page_files)
    add_custom_command(OUTPUT ${emberglass_site}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${name} ${emberglass_site}/${name}
        DEPENDS ${PROJECT_SOURCE_DIR}/web/${name})
    list(APPEND emberglass_site_outputs ${emberglass_site}/${name})
endforeach()
# The monitor look's shader, the window's own source, which web/look.js fetches when the look is
# first switched on.
add_custom_command(OUTPUT ${emberglass_site}/crt_look.glsl
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/platform/backends/sdl/crt_look.glsl ${emberglass_site}/crt_look.glsl
    DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/backends/sdl/crt_look.glsl)
list(APPEND emberglass_site_outputs ${emberglass_site}/crt_look.glsl)
foreach(name IN LISTS emberglass_shipped_files)
    add_custom_command(OUTPUT ${emberglass_site}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/assets/${name} ${emberglass_site}/${name}
        DEPENDS ${PROJECT_SOURCE_DIR}/assets/${name})
    list(APPEND emberglass_site_outputs ${emberglass_site}/${name})
endforeach()
list(TRANSFORM emberglass_shipped_files PREPEND "\"" OUTPUT_VARIABLE quoted)
list(TRANSFORM quoted APPEND "\"")
list(JOIN quoted ", " joined)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/files.json.in "[${joined}]\n")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/files.json.in ${emberglass_site}/files.json COPYONLY)
# The muxer of the page's clips, from the npm registry at the version web/package-lock.json pins
# (`npm ci` in web/, which scripts/web and scripts/check run), bundled with only the parts the
# page uses. The page loads it when a clip begins, so it costs a first visit nothing.
set(emberglass_esbuild ${PROJECT_SOURCE_DIR}/web/node_modules/.bin/esbuild)
if(NOT EXISTS ${emberglass_esbuild} OR NOT EXISTS ${PROJECT_SOURCE_DIR}/web/node_modules/mediabunny)
    message(FATAL_ERROR "The page's clip muxer comes from npm: run `npm ci` in web/ first (scripts/web does)")
endif()
add_custom_command(OUTPUT ${emberglass_site}/muxer.js
    COMMAND ${emberglass_esbuild} ${PROJECT_SOURCE_DIR}/web/muxer.js --bundle --minify --format=esm
        --log-level=warning --outfile=${emberglass_site}/muxer.js
    DEPENDS ${PROJECT_SOURCE_DIR}/web/muxer.js ${PROJECT_SOURCE_DIR}/web/package-lock.json)
list(APPEND emberglass_site_outputs ${emberglass_site}/muxer.js)
add_custom_target(emberglass_site ALL DEPENDS ${emberglass_site_outputs})
add_dependencies(emberglass_web emberglass_site)

# The worker that keeps the page for use offline, made last: its cache version is a hash of
# everything above, the program and the model converter (tools/page_converter.cmake) included.
add_custom_command(OUTPUT ${emberglass_site}/sw.js
    COMMAND ${CMAKE_COMMAND} -DSITE=${emberglass_site} -DTEMPLATE=${PROJECT_SOURCE_DIR}/web/sw.js
        -P ${CMAKE_CURRENT_LIST_DIR}/service_worker.cmake
    DEPENDS emberglass_web $<TARGET_NAME_IF_EXISTS:emberglass_converter> ${emberglass_site_outputs} ${emberglass_site}/files.json ${PROJECT_SOURCE_DIR}/web/sw.js
        ${CMAKE_CURRENT_LIST_DIR}/service_worker.cmake)
add_custom_target(emberglass_site_worker ALL DEPENDS ${emberglass_site}/sw.js)
