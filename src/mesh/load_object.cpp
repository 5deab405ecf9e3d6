#include "mesh/load_object.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "mesh/mesh.h"
#include "mesh/object_format.h"
#include "platform/pc/pc.h"

namespace emberglass::mesh {

void load_object()
{
    platform::list_object_files();
    platform::console_write("\nEnter the filename (filename.v10): ");

    std::array<char, 80> name{};  // 79 characters and the terminator
    switch (platform::console_read_line(name)) {
    case platform::LineResult::line:
        break;
    case platform::LineResult::end_of_input:
        platform::console_write("\n\nNo file name was given (end of input).\n");
        platform::exit_process(1);
    case platform::LineResult::too_long:
        platform::console_write("\n\nThe file name is too long (at most 79 characters).\n");
        platform::exit_process(1);
    }

    std::FILE* file = platform::open_file(name.data());
    if (file == nullptr) {
        platform::console_write("\n\nCannot open input file.\n");
        platform::exit_process(1);
    }

    std::array<std::uint8_t, max_object_file_bytes> bytes{};
    const std::size_t size = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    const int read_error = errno;
    std::fclose(file);
    if (failed) {
        platform::console_write(std::string("\n\nCannot read input file: ") + std::strerror(read_error) + ".\n");
        platform::exit_process(1);
    }

    const ParseResult result = parse_object(std::span(bytes).first(size), mesh);
    if (!result.ok) {
        platform::console_write("\n\nCannot load the object: " + result.problem + ".\n");
        platform::exit_process(1);
    }
}

}  // namespace emberglass::mesh
