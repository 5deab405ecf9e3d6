# Reads the `#include "folder/..."` lines of every source file under src/ and fails on an edge
# between folders that is not in the list below, so that the layers stay one-way:
#   app -> render -> geometry -> mesh -> basics; fire alone; app, display, mesh -> platform;
#   the platform's parts reach no module of the demo core.
cmake_minimum_required(VERSION 3.25)

# Run as: cmake -DSOURCE_DIR=<repo>/src -P include_graph.cmake

# Each folder, and the folders it may include from (itself always).
set(allowed_basics "")
set(allowed_fire "basics")
set(allowed_mesh "basics;platform")
set(allowed_geometry "basics;mesh")
set(allowed_render "basics;mesh;geometry;display")
set(allowed_display "basics;platform")
set(allowed_app "basics;mesh;geometry;render;fire;display;platform")
set(allowed_platform "basics")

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
        endif()
    endforeach()
endforeach()

list(REMOVE_DUPLICATES edges)
list(SORT edges)
list(JOIN edges "\n  " shown)
message(STATUS "Include edges between folders of src/:\n  ${shown}")
if(violations)
    list(JOIN violations "\n  " listed)
    message(FATAL_ERROR "Includes against the layering:\n  ${listed}")
endif()
