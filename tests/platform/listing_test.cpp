/*
 * Checks three text functions behind a directory listing: which names count as object files, how a
 * name is made fit to print, and how names are sorted and set in columns. The first two work on
 * one name at a time. The layout test feeds whole lists to format_wide_listing, which also applies
 * the printable form, so a name with an escape byte must come out both cleaned and aligned.
 */
#include "platform/pc/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace emberglass::platform {
namespace {

TEST(Listing, RecognisesTheExtensionInAnyCase)
{
    EXPECT_TRUE(is_object_file_name("torus.v10"));
    EXPECT_TRUE(is_object_file_name("CUBE.V10"));
    EXPECT_TRUE(is_object_file_name(".v10"));
    EXPECT_FALSE(is_object_file_name("torus.v100"));
    EXPECT_FALSE(is_object_file_name("torus.v1"));
    EXPECT_FALSE(is_object_file_name("v10"));
    EXPECT_FALSE(is_object_file_name("torus_v10"));
}

TEST(Listing, ShowsEveryByteThatCouldControlATerminalAsAQuestionMark)
{
    struct Case {
        std::string name;
        std::string shown;
    };
    // A rejected byte gives one question mark of its own, so the surrogate's three bytes give
    // three, while C2 9B is one well-formed character and gives one. The literals are split before
    // "31m" because a hex escape would otherwise swallow the digits 3 and 1.
    const std::vector<Case> cases{
        {"torus.v10", "torus.v10"},
        {"tab\there.v10", "tab?here.v10"},
        {"\x1b]0;title\x07.v10", "?]0;title?.v10"},  // retitling the window
        {"\x1b[2J.v10", "?[2J.v10"},
        {"del\x7f.v10", "del?.v10"},
        {"line\nbreak\r.v10", "line?break?.v10"},
        {"\xc2\x9b" "31m.v10", "?31m.v10"},          // CSI as a UTF-8 C1 control
        {"\x9b" "31m.v10", "?31m.v10"},               // CSI as a raw 8-bit byte
        {"\xc3\xa9t\xc3\xa9.v10", "\xc3\xa9t\xc3\xa9.v10"},  // valid UTF-8 stays
        {"\xe2\x82\xac.v10", "\xe2\x82\xac.v10"},
        {"\xf0\x9f\x94\xa5.v10", "\xf0\x9f\x94\xa5.v10"},
        {"\xc3.v10", "?.v10"},                        // a character cut short
        {"\xc0\xaf.v10", "??.v10"},                  // an overlong encoding
        {"\xed\xa0\x80.v10", "???.v10"},            // a surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(printable_name(c.name), c.shown);
    }
    // The column is the longest name, 6 characters, plus 2, so "a.v10" is padded with three spaces
    // to 8.
    EXPECT_EQ(format_wide_listing({"b\x1b.v10", "a.v10"}), "a.v10   b?.v10\n");
}

TEST(Listing, LaysNamesOutInColumnsWithinEightyCharacters)
{
    EXPECT_EQ(format_wide_listing({}), "");
    EXPECT_EQ(format_wide_listing({"torus.v10", "Cube.v10", "sphere.v10"}), "Cube.v10    sphere.v10  torus.v10\n");

    std::vector<std::string> many;
    for (int i = 0; i < 14; ++i) {
        many.push_back("object" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".v10");  // 12 characters
    }
    // Five columns end at 5 * 14 - 2 = 68 characters; a sixth name would end at 82. Fourteen names
    // therefore make lines of 5, 5 and 4.
    const std::string text = format_wide_listing(many);
    // Columns of 14: five fit in 80.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "object00.v10  object01.v10  object02.v10  object03.v10  object04.v10");
    std::size_t lines = 0, start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 80u);
        EXPECT_NE(text[end - 1], ' ');
        ++lines;
    }
    EXPECT_EQ(lines, 3u);

    const std::string huge(100, 'x');
    // A name of 104 characters is neither cut nor wrapped: it forces a single column, so the line
    // limit gives way to the whole name.
    EXPECT_EQ(format_wide_listing({huge + ".v10", "a.v10"}), "a.v10\n" + huge + ".v10\n");
}

TEST(Listing, SortsIgnoringCaseThenByBytes)
{
    // Without regard to case the two b names tie, and the byte order then puts B (0x42) before b
    // (0x62).
    EXPECT_EQ(format_wide_listing({"b.v10", "B.v10", "a.V10"}), "a.V10  B.v10  b.v10\n");
}

}  // namespace
}  // namespace emberglass::platform
