# The commands that make the shipped data in assets/. Run as a script
#   cmake -DV10TOOL=... -DMAKE_PALETTE=... -DOUTPUT=DIRECTORY -P tools/assets.cmake
# by the 'assets' target, and included by tests/assets_match.cmake to make a fresh copy.
function(emberglass_make_asset)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "making an asset failed (${status}): ${command}")
    endif()
endfunction()

emberglass_make_asset("${MAKE_PALETTE}" "${OUTPUT}/fire2.pal")
emberglass_make_asset("${V10TOOL}" make cube -o "${OUTPUT}/cube.v10")
emberglass_make_asset("${V10TOOL}" make torus -o "${OUTPUT}/torus.v10")
emberglass_make_asset("${V10TOOL}" make sphere -o "${OUTPUT}/sphere.v10")
