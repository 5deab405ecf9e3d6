# Reads the `#include "folder/..."` lines of every source file under src/ and fails on an edge
# between folders that is not in the list below, so that the layers stay one-way:
#   app -> render -> geometry -> mesh -> basics; fire alone; app, display, mesh -> platform;
#   the platform's parts reach no module of the demo core; the command-line convention stands
#   alone. The tools use only the .v10 format, what it is made of, and the command-line convention.
# Run as: cmake -DSOURCE_DIR=<repo>/src -DTOOLS_DIR=<repo>/tools -P include_graph.cmake
cmake_minimum_required(VERSION 3.25)

# Each folder, and the folders it may include from (itself always).
set(allowed_basics "")
set(allowed_fire "basics")
set(allowed_mesh "basics;platform")
set(allowed_geometry "basics;mesh")
set(allowed_render "basics;mesh;geometry;display")
set(allowed_display "basics;platform")
set(allowed_app "basics;mesh;geometry;render;fire;display;platform")
set(allowed_platform "basics")
set(allowed_command_line "")

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(violations "")
set(edges "")
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" from "${source}")
    if(from STREQUAL source)
        continue()  # main.cpp and the options: the program itself, which may use everything
    endif()
    if(NOT DEFINED allowed_${from})
        list(APPEND violations "${source}: folder '${from}' has no place in the layers; add it to this check")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
        string(REGEX MATCH "^[^/]+" to "${included}")
        if(to STREQUAL included OR to STREQUAL from)
            continue()
        endif()
        list(APPEND edges "${from} -> ${to}")
        if(NOT to IN_LIST allowed_${from})
            list(APPEND violations "${source} includes \"${included}\": ${from} may not depend on ${to}")
        elseif(to STREQUAL "platform" AND NOT from STREQUAL "platform" AND NOT included STREQUAL "platform/pc/pc.h")
            # The core sees the emulated PC only through the calls it makes, never its wiring.
            list(APPEND violations "${source} includes \"${included}\": the core reaches the PC only through platform/pc/pc.h")
        endif()
    endforeach()
endforeach()

# The tools stand apart from the demo: of src/ they may include only these headers.
set(allowed_in_tools "mesh/object_format.h;mesh/mesh.h;basics/fixed_point.h;basics/screen.h;command_line/gnu_options.h")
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

list(REMOVE_DUPLICATES edges)
list(SORT edges)
list(JOIN edges "\n  " shown)
message(STATUS "Include edges between folders of src/:\n  ${shown}")
if(violations)
    list(JOIN violations "\n  " listed)
    message(FATAL_ERROR "Includes against the layering:\n  ${listed}")
endif()
