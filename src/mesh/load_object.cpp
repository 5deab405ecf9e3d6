/*
 * Runs the loading dialogue in order: list the object files, prompt, read a name, read that file
 * into a local buffer, parse it into the caller's store. A bad name, a failed read or a refused
 * parse writes its reason and ends the process with status 1. A return therefore means that the
 * store holds a parsed object.
 */
#include "mesh/load_object.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "mesh/object_format.h"
#include "platform/pc/pc.h"

namespace emberglass::mesh {

void load_object(MeshStore& mesh)
{
    platform::list_object_files();
    platform::console_write("\nEnter the filename (filename.v10): ");

    std::array<char, 80> name{};  // 79 characters and the terminator
    // The failing cases have no break: they count on exit_process not returning.
    switch (platform::console_read_line(name)) {
    case platform::LineResult::line:
        break;
    case platform::LineResult::end_of_input:
        platform::console_write("\n\nNo file name was given (end of input).\n");
        platform::exit_process(1);
    case platform::LineResult::too_long:
        platform::console_write("\n\nThe file name is too long (at most 79 characters).\n");
        platform::exit_process(1);
    case platform::LineResult::contains_nul:
        platform::console_write("\n\nThe file name contains a NUL byte, which no file name can hold.\n");
        platform::exit_process(1);
    }

    std::array<std::uint8_t, max_object_file_bytes> bytes{};
    const platform::FileRead file = platform::read_input_file(platform::InputFile::object, name.data(), bytes);
    if (file.status == platform::FileStatus::cannot_open) {
        platform::console_write("\n\nCannot open input file.\n");
        platform::exit_process(1);
    }
    if (file.status == platform::FileStatus::cannot_read) {
        platform::console_write(std::string("\n\nCannot read input file: ") + std::strerror(file.error) + ".\n");
        platform::exit_process(1);
    }
    const std::size_t size = file.size;

    // Pass only the bytes read: the zeros after them would parse as words and hide where a short
    // file ends.
    const ParseResult result = parse_object(std::span(bytes).first(size), mesh);
    if (!result.ok) {
        platform::console_write("\n\nCannot load the object: " + result.problem + ".\n");
        platform::exit_process(1);
    }
}

}  // namespace emberglass::mesh
