# Writes a help2man include file that gives each of a program's commands its own part of the
# man page, the text being what `PROGRAM COMMAND --help` prints, so the page lists every
# command's options as the program knows them.
# The commands are those the program's own --help lists under "Commands:" (a build without
# the importer has no convert).
# Run as: cmake -DPROGRAM=... -DOUTPUT=... -P command_help.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()
string(REGEX MATCH "\nCommands:\n(  [^\n]*\n)+" listing "${help}")
string(REGEX MATCHALL "\n  [a-z-]+ " commands "${listing}")
list(TRANSFORM commands STRIP)
if(NOT commands)
    message(FATAL_ERROR "${PROGRAM} --help lists no commands")
endif()

set(text "[COMMANDS AND THEIR OPTIONS]\n")
foreach(command IN LISTS commands)
    execute_process(COMMAND ${PROGRAM} ${command} --help
        OUTPUT_VARIABLE help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} ${command} --help failed (${status})")
    endif()
    # The help as it is printed, line for line: roff's escape character, minus signs and a line
    # starting with a control character are the only things roff would read differently.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REPLACE "-" "\\-" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    get_filename_component(name ${PROGRAM} NAME)
    string(APPEND text ".SS \"${name} ${command}\"\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
