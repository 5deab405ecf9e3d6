# Reads the `#include "folder/..."` lines of every source file under src/ and fails on an edge
# between nodes that is not in the list below, or on a cycle of edges, so that the layers stay
# one-way:
#   app -> render -> geometry -> mesh -> basics; fire alone; app, display, mesh -> platform/pc;
#   platform/pc (what the core calls) <- platform (the machine and its seams) <- outputs <-
#   backends, each backend on its own; the monitor look needs only the emulated PC's frame and
#   DAC, and the window uses it; the inside view reads the core and serves the platform's
#   seam for panels; the platform reaches no module of the demo core; the
#   command-line convention and the writing of output files stand alone; the program (its options, where it runs, its main
#   functions) stands above everything and nothing includes it. The tools use only the .v10
#   format, what it is made of, the command-line convention, the writing of output files and,
#   to show and judge an object before it is run, the core's frames through preview/.
# A node is a folder of src/, except under platform/, where every folder is a node of its own;
# a file directly in src/ belongs to no node and is refused.
# Run as: cmake -DSOURCE_DIR=<repo>/src -DTOOLS_DIR=<repo>/tools -P include_graph.cmake
cmake_minimum_required(VERSION 3.25)

# Each node, and the nodes it may include from (itself always).
set(allowed_basics "")
set(allowed_fire "basics")
set(allowed_mesh "basics;platform/pc")
set(allowed_geometry "basics;mesh")
set(allowed_render "basics;mesh;geometry;display")
set(allowed_display "basics;platform/pc")
set(allowed_app "basics;mesh;geometry;render;fire;display;platform/pc")
set(allowed_inside "basics;mesh;geometry;render;fire;display;app;platform/pc;platform;output_files")
# An object's frames made by the core away from a run, for the tools: the core's frame functions
# behind one small header.
set(allowed_preview "basics;mesh;geometry;render;fire;display;app")
set(allowed_command_line "")
set(allowed_output_files "")
set(allowed_platform/pc "basics")
set(allowed_platform "basics;platform/pc;output_files")
set(allowed_platform/look "basics;platform/pc")
set(allowed_platform/outputs "basics;platform/pc;platform;platform/look;output_files")
set(allowed_platform/backends/headless "basics;platform/pc;platform")
set(allowed_platform/backends/sdl "basics;platform/pc;platform;platform/outputs;platform/look")
set(allowed_platform/backends/terminal "basics;platform/pc;platform;platform/outputs")
set(allowed_platform/backends/web "basics;platform/pc;platform;platform/look")
set(allowed_program "basics;mesh;geometry;render;fire;display;app;inside;command_line;output_files;platform/pc;platform;\
platform/outputs;platform/look;platform/backends/headless;platform/backends/sdl;platform/backends/terminal;platform/backends/web")

# The node of a path under src/ (a source file or an included header): its folder below
# platform/, else its first folder.
function(node_of path out)
    get_filename_component(folder "${path}" DIRECTORY)
    if(NOT folder MATCHES "^platform(/|$)")
        string(REGEX MATCH "^[^/]+" folder "${path}")
    endif()
    set(${out} "${folder}" PARENT_SCOPE)
endfunction()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)
set(violations "")
set(edges "")
foreach(source IN LISTS sources)
    if(NOT source MATCHES "/")
        list(APPEND violations "${source}: a file directly in src/ has no place in the layers; put it in a folder")
        continue()
    endif()
    node_of("${source}" from)
    if(NOT DEFINED allowed_${from})
        list(APPEND violations "${source}: folder '${from}' has no place in the layers; add it to this check")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
        if(NOT included MATCHES "/" OR NOT EXISTS "${SOURCE_DIR}/${included}")
            continue()  # beside the file, or not part of src/
        endif()
        node_of("${included}" to)
        if(to STREQUAL from)
            continue()
        endif()
        list(APPEND edges "${from} -> ${to}")
        if(NOT to IN_LIST allowed_${from})
            list(APPEND violations "${source} includes \"${included}\": ${from} may not depend on ${to}")
        elseif(to STREQUAL "platform/pc" AND NOT from MATCHES "^(platform|inside|program)$|^platform/"
               AND NOT included STREQUAL "platform/pc/pc.h")
            # The core sees the emulated PC only through the calls it makes, never its parts (the
            # inside view is no part of the core: it shows the DAC's colours as a display does;
            # nor is the program, which sets the PC up around the demo).
            list(APPEND violations "${source} includes \"${included}\": the core reaches the PC only through platform/pc/pc.h")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES edges)
list(SORT edges)

# Cycles: take away, again and again, every node whose edges all lead to nodes already taken
# away. What is left holds a cycle; walking its edges from any of its nodes comes round to one.
set(remaining "")
foreach(edge IN LISTS edges)
    string(REPLACE " -> " ";" ends "${edge}")
    list(APPEND remaining ${ends})
endforeach()
list(REMOVE_DUPLICATES remaining)
set(shrinking TRUE)
while(shrinking)
    set(shrinking FALSE)
    foreach(node IN LISTS remaining)
        set(leads_on FALSE)
        foreach(edge IN LISTS edges)
            string(REPLACE " -> " ";" ends "${edge}")
            list(GET ends 0 edge_from)
            list(GET ends 1 edge_to)
            if(edge_from STREQUAL node AND edge_to IN_LIST remaining)
                set(leads_on TRUE)
                break()
            endif()
        endforeach()
        if(NOT leads_on)
            list(REMOVE_ITEM remaining "${node}")
            set(shrinking TRUE)
        endif()
    endforeach()
endwhile()
if(remaining)
    list(GET remaining 0 node)
    set(walked "")
    while(NOT node IN_LIST walked)
        list(APPEND walked "${node}")
        foreach(edge IN LISTS edges)
            string(REPLACE " -> " ";" ends "${edge}")
            list(GET ends 0 edge_from)
            list(GET ends 1 edge_to)
            if(edge_from STREQUAL node AND edge_to IN_LIST remaining)
                set(node "${edge_to}")
                break()
            endif()
        endforeach()
    endwhile()
    list(FIND walked "${node}" cycle_start)
    list(SUBLIST walked ${cycle_start} -1 cycle)
    list(APPEND cycle "${node}")
    list(JOIN cycle " -> " shown_cycle)
    list(APPEND violations "the includes go round in a cycle: ${shown_cycle}")
endif()

# The tools stand apart from the demo: of src/ they may include only these headers.
set(allowed_in_tools "mesh/object_format.h;mesh/mesh.h;basics/fixed_point.h;basics/screen.h;command_line/gnu_options.h;\
output_files/output_file.h;output_files/file_kind.h;preview/object_frames.h")
if(DEFINED TOOLS_DIR)
    get_filename_component(TOOLS_DIR "${TOOLS_DIR}" ABSOLUTE)
    file(GLOB_RECURSE tool_sources RELATIVE "${TOOLS_DIR}" "${TOOLS_DIR}/*.h" "${TOOLS_DIR}/*.cpp")
    foreach(source IN LISTS tool_sources)
        file(STRINGS "${TOOLS_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
            string(REGEX MATCH "^[^/]+" to "${included}")
            if(EXISTS "${SOURCE_DIR}/${to}" AND IS_DIRECTORY "${SOURCE_DIR}/${to}" AND NOT included IN_LIST allowed_in_tools)
                list(APPEND violations "tools/${source} includes \"${included}\": the tools use only the .v10 format")
            endif()
        endforeach()
    endforeach()
endif()

list(JOIN edges "\n  " shown)
message(STATUS "Include edges between nodes of src/:\n  ${shown}")
if(violations)
    list(JOIN violations "\n  " listed)
    message(FATAL_ERROR "Includes against the layering:\n  ${listed}")
endif()
