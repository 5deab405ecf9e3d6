// v10tool's files: inputs read whole but never past a bound, and never from a FIFO or a device
// (which could block or never end); outputs that appear under their name only when complete.
// Every failure is a Failure of one line with the path and the system's reason. Knows nothing of
// what the bytes mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace emberglass::tools {

// The name that stands for standard input (to read) or standard output (to write).
inline constexpr const char* standard_stream = "-";

// The most of a model that `convert` reads: far beyond what can be simplified to fit the demo,
// far below what would exhaust the memory.
inline constexpr std::size_t most_model_file_bytes = std::size_t{256} * 1024 * 1024;

// The bytes of the regular file at `path`, at most `most` of them. Refuses a directory, a FIFO,
// a device or a socket without reading it, and a file of more than `most` bytes with
// "it is larger than " + `most_means`.
std::vector<std::uint8_t> read_input_file(const std::string& path, std::size_t most, const std::string& most_means);

// The bytes of standard input, at most `most` of them, refused past that as read_input_file does.
// A pipe or a terminal is read to its end: the program was given it, nothing was opened.
std::vector<std::uint8_t> read_standard_input(std::size_t most, const std::string& most_means);

// Standard input, output and error, where they were closed, are taken by /dev/null, so that no
// file v10tool opens gets their numbers and its report or its messages written into it; reading
// standard input or writing an output to standard output then fails as on a closed stream.
void hold_standard_streams();
bool standard_output_closed();

// Refuses, with "cannot write OUTPUT: it is the file being read (INPUT)", an output that is the
// input under any name (the same device and inode, through links, standard input and output
// included): writing it would replace or grow what the command reads. An output that does not
// exist yet is no input.
void refuse_output_over_input(const std::string& input, const std::string& output);

// Writes `bytes` as the file at `path`, as the demo writes its outputs (output_files): a new or
// regular file appears under its name only when every byte is written, so that a failure (a full
// disk, a file size limit) leaves whatever was there before; a FIFO or a device is written in
// place, as it is; a link's target gets the file. `-` writes the bytes to standard output. The
// file `input` (a path, `-`, or empty for none) is refused as the output, as
// refuse_output_over_input says.
void write_output_file(const std::string& path, std::span<const std::uint8_t> bytes, const std::string& input);

// How a message names what `path` reads or writes: "standard input" or "standard output" for -.
std::string input_name(const std::string& path);
std::string output_name(const std::string& path);

// Where a command that writes `output` says what it did: standard error when the data itself goes
// to standard output, so that the two never mix.
std::ostream& report_stream(const std::string& output);

}  // namespace emberglass::tools
