// v10tool's files: inputs read whole but never past a bound, and never from a FIFO or a device
// (which could block or never end); outputs that appear under their name only when complete.
// Every failure is a Failure of one line with the path and the system's reason. Knows nothing of
// what the bytes mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace emberglass::tools {

// The most of a model that `convert` reads: far beyond what can be simplified to fit the demo,
// far below what would exhaust the memory.
inline constexpr std::size_t most_model_file_bytes = std::size_t{256} * 1024 * 1024;

// The bytes of the regular file at `path`, at most `most` of them. Refuses a directory, a FIFO,
// a device or a socket without reading it, and a file of more than `most` bytes with
// "it is larger than " + `most_means`.
std::vector<std::uint8_t> read_input_file(const std::string& path, std::size_t most, const std::string& most_means);

// Refuses, with "cannot write OUTPUT: it is the file being read (INPUT)", an output that is the
// input under any name (the same device and inode, through links): writing it would replace what
// the command reads. An output that does not exist yet is no input.
void refuse_output_over_input(const std::string& input, const std::string& output);

// Writes `bytes` as the file at `path`. A new or regular file is written beside its name and
// renamed over it only when every byte is written and closed, so that a failure (a full disk)
// leaves whatever was there before; a FIFO or a device is written in place, as it is.
void write_output_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace emberglass::tools
