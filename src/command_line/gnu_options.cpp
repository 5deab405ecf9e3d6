#include "command_line/gnu_options.h"

#include <getopt.h>

#include <algorithm>
#include <cstddef>

namespace emberglass::command_line {
namespace {

// getopt_long reports an option by the `val` of its entry: the spec's index, past every char.
constexpr int first_value = 256;

std::string dashed(const OptionSpec& spec)
{
    return "--" + spec.name;
}

}  // namespace

SplitWords split_words(const std::vector<std::string>& words, std::span<const OptionSpec> specs,
                       Operands operands)
{
    // getopt_long permutes the words it is given and keeps its place in globals: it gets a copy
    // of its own, and optind = 0 starts it afresh for every call.
    std::vector<std::string> copies;
    copies.reserve(words.size() + 1);
    copies.emplace_back("program");
    copies.insert(copies.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : copies) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    std::vector<option> table;
    // '+': stop at the first operand; ':': a missing value is reported as ':', not '?'.
    std::string short_options = operands == Operands::stop_at_first_one ? "+:" : ":";
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const int value = first_value + static_cast<int>(i);
        table.push_back({specs[i].name.c_str(), specs[i].takes_value ? required_argument : no_argument, nullptr, value});
        if (specs[i].short_name != '\0') {
            short_options += specs[i].short_name;
            if (specs[i].takes_value) {
                short_options += ':';
            }
        }
    }
    table.push_back({nullptr, 0, nullptr, 0});

    const auto spec_of = [&](int code) -> const OptionSpec* {
        if (code >= first_value && code < first_value + static_cast<int>(specs.size())) {
            return &specs[static_cast<std::size_t>(code - first_value)];
        }
        for (const OptionSpec& spec : specs) {
            if (spec.short_name != '\0' && spec.short_name == code) {
                return &spec;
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
            const OptionSpec* spec = spec_of(optopt);
            // The word at fault is the last one read (getopt_long moves the operands, not the copies).
            const std::string word = optind > 0 && optind <= count ? argv[static_cast<std::size_t>(optind - 1)] : "";
            const std::string shown = word.substr(0, word.find('='));
            if (spec == nullptr) {
                if (optopt != 0) {
                    result.error = "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
                } else {
                    const std::string typed = shown.size() > 2 ? shown.substr(2) : shown;
                    const auto matches = std::count_if(specs.begin(), specs.end(), [&](const OptionSpec& candidate) {
                        return candidate.name.starts_with(typed);
                    });
                    result.error = (matches > 1 ? "ambiguous option '" : "unknown option '") + shown + "'";
                }
            } else if (code == ':') {
                result.error = "option '" + (shown.starts_with("--") ? dashed(*spec) : shown) + "' needs a value";
            } else {
                result.error = "option '" + dashed(*spec) + "' takes no value";
            }
            return result;
        }
        const OptionSpec* spec = spec_of(code);
        result.options.push_back({spec->name, spec->takes_value && optarg != nullptr ? optarg : ""});
    }
    for (int i = optind; i < count; ++i) {
        result.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    }
    return result;
}

}  // namespace emberglass::command_line
