#include "command_line.h"

#include <charconv>
#include <cmath>

#include "errors.h"
#include "wording.h"

namespace emberglass::tools {

std::string try_help(const std::string& command)
{
    return " (try 'v10tool " + command + " --help')";
}

CommandWords split_words(const std::string& command, const std::vector<std::string>& words,
                         const std::set<std::string>& valued, const std::set<std::string>& flagged)
{
    CommandWords result;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help" || word == "-h") {
            result.help = true;
            continue;
        }
        if (word.size() < 2 || word[0] != '-') {
            result.operands.push_back(word);
            continue;
        }
        const std::string name = word == "-o" ? "output" : (word.starts_with("--") ? word.substr(2) : "");
        if (flagged.contains(name)) {
            result.flags.insert(name);
        } else if (valued.contains(name)) {
            if (i + 1 == words.size()) {
                throw UsageError("v10tool " + command + ": " + word + " needs a value" + try_help(command));
            }
            if (!result.values.emplace(name, words[i + 1]).second) {
                throw UsageError("v10tool " + command + ": " + word + " is given twice" + try_help(command));
            }
            ++i;
        } else {
            throw UsageError("v10tool " + command + ": unknown option '" + word + "'" + try_help(command));
        }
    }
    return result;
}

double number_option(const std::string& command, const CommandWords& words, const std::string& name,
                     double fallback, double low, double high, bool whole)
{
    const auto found = words.values.find(name);
    if (found == words.values.end()) {
        return fallback;
    }
    const std::string& text = found->second;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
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
    return found->second;
}

}  // namespace emberglass::tools
