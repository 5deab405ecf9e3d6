// The one command-line convention of emberglass and v10tool, on glibc's getopt_long: long
// options as "--name value" or "--name=value" (unambiguous abbreviations too), short ones as
// "-o value", options and operands in any order, "--" ends the options and "-" is an operand.
// Knows no program: it splits the words and reports the first mistake in one line; what the
// values mean is the caller's.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace emberglass::command_line {

struct OptionDefinition {
    std::string name;         // without the dashes: "frames"
    bool takes_value = false;
    char short_name = '\0';   // '\0': none
};

struct GivenOption {
    std::string name;  // the definition's full name, even when abbreviated on the command line
    std::string value; // empty for an option without a value
};

enum class Operands {
    anywhere,           // options and operands mixed, as GNU programs take them
    stop_at_first_one,  // the first operand and all after it are operands (a command and its words)
};

struct SplitWords {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> operands;
    std::optional<std::string> error;  // one line, without the program's name: "unknown option '--x'"
};

SplitWords split_words(const std::vector<std::string>& words, std::span<const OptionDefinition> definitions,
                       Operands operands = Operands::anywhere);

}  // namespace emberglass::command_line
