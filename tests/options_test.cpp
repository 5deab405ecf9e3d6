/*
 * Checks that parse_options turns a list of arguments into either a set of options or an error
 * text.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace emberglass {
namespace {

TEST(Options, AcceptsThePortsOptionsInBothSpellings)
{
    // Values may follow as the next argument or after an equals sign; both forms are mixed here.
    const ParsedOptions parsed = parse_options({"--display", "headless", "--frames=300", "--dump-frames", "out"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->frames, 300);
    EXPECT_EQ(parsed.options->dump_directory, "out");
    EXPECT_EQ(parsed.options->display, DisplayKind::headless);

    EXPECT_TRUE(parse_options({"--help"}).options->show_help);
    EXPECT_TRUE(parse_options({"--version"}).options->show_version);
    // Without --frames the count stays 0, a value the option itself refuses.
    EXPECT_EQ(parse_options({}).options->frames, 0);
}

TEST(Options, RefusesBadCommandLinesWithOneLine)
{
    // Among these are a number with trailing letters, one too large for 32 bits, a bare file name,
    // a value given to a plain switch and an empty directory.
    const std::vector<std::vector<std::string>> bad{
        {"--nosuch"},      {"--frames"},          {"--frames", "0"},      {"--frames", "-3"},
        {"--frames", "x"}, {"--frames", "12abc"}, {"--frames", "99999999999"}, {"--display", "vga"},
        {"--display"},     {"torus.v10"},         {"--help=yes"},         {"--dump-frames="},
    };
    for (const auto& arguments : bad) {
        SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments[1] : ""));
        const ParsedOptions parsed = parse_options(arguments);
        EXPECT_FALSE(parsed.options);
        EXPECT_FALSE(parsed.error.empty());
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace emberglass
