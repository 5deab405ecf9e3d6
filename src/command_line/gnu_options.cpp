/*
 * Turns a list of words into named options and operands by building getopt_long's inputs from the
 * definitions and translating its answers back. Each option carries a code that leads back to its
 * definition, for results and error messages alike. The first mistake ends the scan; the result
 * then holds the options read before it and no operands. Because getopt_long works through global
 * variables, two calls must not run at the same time.
 */
#include "command_line/gnu_options.h"

#include <getopt.h>

#include <algorithm>
#include <cstddef>

namespace emberglass::command_line {
namespace {

// getopt_long reports an option by the `val` of its entry: the definition's index, past every char.
constexpr int first_value = 256;

std::string dashed(const OptionDefinition& definition)
{
    return "--" + definition.name;
}

}  // namespace

SplitWords split_words(const std::vector<std::string>& words, std::span<const OptionDefinition> definitions,
                       Operands operands)
{
    // getopt_long permutes the words it is given and keeps its place in globals: it gets a copy
    // of its own, and optind = 0 starts it afresh for every call.
    std::vector<std::string> copies;
    copies.reserve(words.size() + 1);
    // getopt_long starts reading at index 1, so a placeholder fills the program's place; without
    // it the first word would be skipped.
    copies.emplace_back("program");
    copies.insert(copies.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // The pointers aim into the strings of `copies`, which must not grow from here on: a
    // reallocation could leave them dangling.
    for (std::string& word : copies) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    std::vector<option> table;
    // '+': stop at the first operand; ':': a missing value is reported as ':', not '?'.
    std::string short_options = operands == Operands::stop_at_first_one ? "+:" : ":";
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const int value = first_value + static_cast<int>(i);
        // With a null flag, getopt_long returns the value itself: definition 2 gives 258, and
        // definition_of subtracts 256 again. The name pointer is borrowed, so the definitions must
        // stay unchanged during the call.
        table.push_back({definitions[i].name.c_str(), definitions[i].takes_value ? required_argument : no_argument, nullptr, value});
        if (definitions[i].short_name != '\0') {
            short_options += definitions[i].short_name;
            if (definitions[i].takes_value) {
                short_options += ':';
            }
        }
    }
    table.push_back({nullptr, 0, nullptr, 0});

    const auto definition_of = [&](int code) -> const OptionDefinition* {
        if (code >= first_value && code < first_value + static_cast<int>(definitions.size())) {
            return &definitions[static_cast<std::size_t>(code - first_value)];
        }
        for (const OptionDefinition& definition : definitions) {
            if (definition.short_name != '\0' && definition.short_name == code) {
                return &definition;
            }
        }
        return nullptr;
    };

    SplitWords result;
    const int count = static_cast<int>(copies.size());
    opterr = 0;
    optind = 0;
    for (;;) {
        const int code = getopt_long(count, argv.data(), short_options.c_str(), table.data(), nullptr);
        if (code == -1) {
            break;
        }
        if (code == '?' || code == ':') {
            // optopt holds the table value of a known long option, the letter of a short one, or 0
            // when a long name is unknown or ambiguous.
            const OptionDefinition* definition = definition_of(optopt);
            // The word at fault is the last one read (getopt_long moves the operands, not the copies).
            const std::string word = optind > 0 && optind <= count ? argv[static_cast<std::size_t>(optind - 1)] : "";
            const std::string shown = word.substr(0, word.find('='));
            if (definition == nullptr) {
                if (optopt != 0) {
                    result.error = "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
                } else {
                    const std::string typed = shown.size() > 2 ? shown.substr(2) : shown;
                    // getopt_long reports both cases alike, so the names with this prefix are
                    // counted: given "frames" and "fraction", "--fra" matches two and is
                    // ambiguous, "--fry" matches none.
                    const auto matches = std::count_if(definitions.begin(), definitions.end(), [&](const OptionDefinition& candidate) {
                        return candidate.name.starts_with(typed);
                    });
                    result.error = (matches > 1 ? "ambiguous option '" : "unknown option '") + shown + "'";
                }
            } else if (code == ':') {
                result.error = "option '" + (shown.starts_with("--") ? dashed(*definition) : shown) + "' needs a value";
            } else {
                result.error = "option '" + dashed(*definition) + "' takes no value";
            }
            return result;
        }
        const OptionDefinition* definition = definition_of(code);
        result.options.push_back({definition->name, definition->takes_value && optarg != nullptr ? optarg : ""});
    }
    // The scan has moved the operands together behind the options, in their given order, so they
    // run from optind to the end.
    for (int i = optind; i < count; ++i) {
        result.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    return result;
}

}  // namespace emberglass::command_line
