/*
 * Turns the words of one command into operands, flags and option values, then lets the command
 * fetch each one checked. split_words comes first, since number_option, only_operand and
 * output_path read the CommandWords it fills. object_output_path builds on output_path and adds
 * the rules for a binary object. A refusal is thrown with the command's name in front and the
 * try_help hint behind, except in object_name_problem, which hands its text back for the caller to
 * wrap.
 */
#include "command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>

#include "command_line/gnu_options.h"
#include "errors.h"
#include "files.h"
#include "wording.h"

namespace emberglass::tools {

std::string try_help(const std::string& command)
{
    return " (try 'v10tool " + command + " --help')";
}

CommandWords split_words(const std::string& command, const std::vector<std::string>& words,
                         const std::set<std::string>& valued, const std::set<std::string>& flagged)
{
    // Help is accepted for every command without being listed by the caller, and only the name
    // "output" gets a short letter from the caller's sets.
    std::vector<command_line::OptionDefinition> definitions{{"help", false, 'h'}};
    for (const std::string& name : valued) {
        definitions.push_back({name, true, name == "output" ? 'o' : '\0'});
    }
    for (const std::string& name : flagged) {
        definitions.push_back({name, false});
    }
    const command_line::SplitWords split = command_line::split_words(words, definitions);
    if (split.error) {
        throw UsageError("v10tool " + command + ": " + *split.error + try_help(command));
    }
    CommandWords result;
    result.operands = split.operands;
    for (const command_line::GivenOption& option : split.options) {
        if (option.name == "help") {
            // Help is only recorded here. Missing operands or output throw in the functions below,
            // so a caller has to look at this field before calling them.
            result.help = true;
        } else if (flagged.contains(option.name)) {
            // A repeated flag merges in the set. A repeated value is refused below, because
            // emplace keeps the first one and reports false.
            result.flags.insert(option.name);
        } else if (!result.values.emplace(option.name, option.value).second) {
            const std::string shown = option.name == "output" ? "-o/--output" : "--" + option.name;
            throw UsageError("v10tool " + command + ": " + shown + " is given twice" + try_help(command));
        }
    }
    return result;
}

double number_option(const std::string& command, const CommandWords& words, const std::string& name,
                     double fallback, double low, double high, bool whole)
{
    const auto found = words.values.find(name);
    // The fallback is returned as it is, without a check against low and high.
    if (found == words.values.end()) {
        return fallback;
    }
    const std::string& text = found->second;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" gives 12 with the end short
    // of the text. It also reads "nan", which would slip through both range comparisons.
    const bool parsed = error == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
    if (!parsed || value < low || value > high || (whole && value != std::floor(value))) {
        throw UsageError("v10tool " + command + ": --" + name + " must be " + (whole ? "a whole number" : "a number") +
                         " from " + short_decimal(low) + " to " + short_decimal(high) + ", not '" + text + "'" +
                         try_help(command));
    }
    return value;
}

std::string only_operand(const std::string& command, const CommandWords& words, const std::string& what)
{
    if (words.operands.size() != 1) {
        const std::string problem = words.operands.empty()
                                        ? "no " + what + " given"
                                        : "one " + what + " only, not " + std::to_string(words.operands.size());
        throw UsageError("v10tool " + command + ": " + problem + try_help(command));
    }
    return words.operands[0];
}

std::string output_path(const std::string& command, const CommandWords& words)
{
    const auto found = words.values.find("output");
    if (found == words.values.end()) {
        throw UsageError("v10tool " + command + ": no output file given (-o FILE)" + try_help(command));
    }
    if (found->second.empty()) {
        throw UsageError("v10tool " + command + ": the output file name is empty (-o FILE)" + try_help(command));
    }
    return found->second;
}

std::string object_name_problem(const std::string& path, bool exists)
{
    // The length test refuses a bare ".v10", which is 4 characters, while "a.v10" with 5 passes.
    if (path == standard_stream || exists || (path.size() > 4 && path.ends_with(".v10"))) {
        return {};
    }
    return "-o writes a .v10 object: its file name ends in .v10 (or is - for standard output), not '" + path + "'";
}

std::string object_output_path(const std::string& command, const CommandWords& words)
{
    const std::string path = output_path(command, words);
    struct stat status {};
    // lstat does not follow links, so a dangling link counts as existing. When it fails for
    // whatever reason, the name counts as new and must end in .v10.
    if (const std::string problem = object_name_problem(path, ::lstat(path.c_str(), &status) == 0); !problem.empty()) {
        throw UsageError("v10tool " + command + ": " + problem + try_help(command));
    }
    if (path == standard_stream && ::isatty(STDOUT_FILENO) == 1) {
        throw UsageError("v10tool " + command +
                         ": -o - writes the .v10 object to standard output, which is a terminal here" +
                         try_help(command));
    }
    return path;
}

}  // namespace emberglass::tools
