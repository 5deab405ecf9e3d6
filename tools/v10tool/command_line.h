// The words of one v10tool command: its operands and its options ("--name value", "--name=value",
// "-o FILE"), split by the convention both programs share (command_line/gnu_options.h) and checked
// against what the command accepts. Every mistake is a UsageError of one line.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace emberglass::tools {

struct CommandWords {
    std::vector<std::string> operands;
    std::map<std::string, std::string> values;  // by option name without the dashes ("o" for -o)
    std::set<std::string> flags;
    bool help = false;
};

// `valued` and `flagged` name the options without dashes; "-o" is "--output" under the name "output".
CommandWords split_words(const std::string& command, const std::vector<std::string>& words,
                         const std::set<std::string>& valued, const std::set<std::string>& flagged);

// The option's value as a number in [low, high], whole when `whole` is set; `fallback` if absent.
double number_option(const std::string& command, const CommandWords& words, const std::string& name,
                     double fallback, double low, double high, bool whole);

// The one operand the command takes, `what` naming it in the error ("file", "shape", "model").
std::string only_operand(const std::string& command, const CommandWords& words, const std::string& what);

// The value of -o / --output, which the command requires, and not empty.
std::string output_path(const std::string& command, const CommandWords& words);

// Why `path` may not be the name of a .v10 object to write, or "": a new file's name ends in .v10
// (a longer name than that), so that a model's name is not given .v10 bytes by mistake; an
// existing file of any name may be replaced, and - is standard output.
std::string object_name_problem(const std::string& path, bool exists);

// The value of -o for a command that writes a .v10 object, refused as object_name_problem says and,
// when it is - and standard output is a terminal, because the object is binary.
std::string object_output_path(const std::string& command, const CommandWords& words);

// "(try 'v10tool COMMAND --help')": the end of every usage error.
std::string try_help(const std::string& command);

}  // namespace emberglass::tools
