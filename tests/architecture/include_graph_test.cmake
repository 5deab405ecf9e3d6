# The include check on small trees of its own: a tree that keeps the layers passes, and each
# tree that breaks them fails with the reason named.
# Run as: cmake -DCHECK=<include_graph.cmake> -DWORK_DIR=<scratch folder> -P include_graph_test.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")

# Writes `files` ("path:include,include" each) as a tree of src/ under WORK_DIR/name, runs the
# check on it, and wants it to pass (expected empty) or to fail saying every line of `expected`.
function(check_tree name files expected)
    set(tree "${WORK_DIR}/${name}")
    file(REMOVE_RECURSE "${tree}")
    foreach(entry IN LISTS files)
        string(REPLACE ":" ";" parts "${entry}")
        list(GET parts 0 path)
        set(text "#pragma once\n")
        list(LENGTH parts count)
        if(count GREATER 1)
            list(GET parts 1 includes)
            string(REPLACE "," ";" includes "${includes}")
            foreach(included IN LISTS includes)
                string(APPEND text "#include \"${included}\"\n")
            endforeach()
        endif()
        file(WRITE "${tree}/${path}" "${text}")
    endforeach()
    execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -P "${CHECK}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(problems "")
    if(expected STREQUAL "")
        if(NOT status EQUAL 0)
            list(APPEND problems "refused a layered tree:\n${err}")
        endif()
    else()
        if(status EQUAL 0)
            list(APPEND problems "passed")
        endif()
        foreach(reason IN LISTS expected)
            string(FIND "${err}" "${reason}" at)
            if(at EQUAL -1)
                list(APPEND problems "did not say '${reason}':\n${err}")
            endif()
        endforeach()
    endif()
    if(problems)
        list(JOIN problems "\n  " listed)
        set(failures "${failures}${name}: ${listed}\n" PARENT_SCOPE)
    endif()
endfunction()

# The layers as they stand: the core calls pc.h, the machine serves it, outputs and backends
# above, the terminal borrowing an output, and the program over all of them, the PC's parts
# included.
set(layered
    "basics/screen.h"
    "platform/pc/pc.h:basics/screen.h"
    "platform/pc/listing.h:basics/screen.h"
    "platform/host.h:platform/pc/pc.h"
    "platform/outputs/screenshot.h:platform/host.h,platform/pc/pc.h"
    "platform/backends/terminal/terminal_host.h:platform/outputs/screenshot.h,platform/host.h"
    "platform/backends/headless/headless_host.h:platform/host.h"
    "display/vga.h:platform/pc/pc.h,basics/screen.h"
    "app/demo.cpp:display/vga.h,platform/pc/pc.h"
    "command_line/gnu_options.h"
    "program/options.h:command_line/gnu_options.h"
    "program/main.cpp:program/options.h,platform/backends/terminal/terminal_host.h,app/demo.cpp,platform/pc/listing.h")
check_tree(layered "${layered}" "")

# The program's parts reached from below: the core and a backend reading its options.
check_tree(program_reached_from_below
    "program/options.h;app/demo.cpp:program/options.h;platform/host.h;platform/backends/sdl/sdl_host.cpp:platform/host.h,program/options.h"
    "app may not depend on program;platform/backends/sdl may not depend on program")

# A source file left directly in src/, outside every folder.
check_tree(file_outside_every_folder
    "app/demo.h;main.cpp:app/demo.h"
    "main.cpp: a file directly in src/ has no place in the layers")

# The emulated PC reaching up into the machine that serves it, which reaches down into it.
check_tree(pc_reaches_up
    "platform/pc/pc.h;platform/host.h:platform/pc/pc.h;platform/pc/machine.h:platform/host.h"
    "platform/pc may not depend on platform;the includes go round in a cycle: platform -> platform/pc -> platform")

# One backend using another's parts, and an output using a backend.
check_tree(backend_uses_backend
    "platform/host.h;platform/backends/sdl/keys.h:platform/host.h;platform/backends/web/web_host.h:platform/backends/sdl/keys.h;platform/outputs/dump.h:platform/backends/sdl/keys.h"
    "platform/backends/web may not depend on platform/backends/sdl;platform/outputs may not depend on platform/backends/sdl")

# The core past pc.h: the PC's parts, or the machine's wiring.
check_tree(core_past_pc_h
    "platform/pc/pc.h;platform/pc/vga.h;platform/machine.h:platform/pc/pc.h;display/vga.cpp:platform/pc/vga.h;app/demo.cpp:platform/machine.h"
    "display/vga.cpp includes \"platform/pc/vga.h\": the core reaches the PC only through platform/pc/pc.h;app may not depend on platform")

# A folder the layers do not know, and the platform reaching into the core.
check_tree(unknown_folder
    "basics/screen.h;platform/backends/audio/beep.h:basics/screen.h;render/frame.h;platform/host.h:render/frame.h"
    "folder 'platform/backends/audio' has no place in the layers;platform may not depend on render")

if(failures)
    message(FATAL_ERROR "The include check judged these trees wrongly:\n${failures}")
endif()
