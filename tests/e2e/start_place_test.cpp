// Where the demo runs and what it is told: an object named on the command line (the demo then
// runs in its directory and the name is answered at the prompt), --palette, --samples, names
// matched whatever their case, and the command-line convention the options follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace emberglass::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the demo as a program with chosen arguments, working directory and standard input, then
// holds its exit status, both output streams and dumped frames against exact expectations. The
// StartPlace tests share a fixture that separates the directory the program starts in from the one
// holding the objects, and use a run with a typed name as the reference for frames. The remaining
// tests build temporary directories of their own. They cover matching of names by case, the sample
// directory, recording to standard output, and the option rules, including the help and version
// output of a second program.
constexpr std::string_view objects_listing = "cube.v10   torus.v10\n";

// True for text such as "a\n": with exactly one newline and that one at the end, there can be no
// second line. A lone "\n" is refused by the size check, so an empty message does not count as a
// line.
bool is_one_line(std::string_view text)
{
    return text.size() > 1 && text.ends_with('\n') && std::count(text.begin(), text.end(), '\n') == 1;
}

// What standard output holds when the name came from the command line: the program itself prints
// the answer after the prompt, as if it had been typed. Runs that get the name through standard
// input are compared with piped_prompt instead.
std::string dialogue(std::string_view listing, std::string_view answer)
{
    return std::string(listing) + std::string(prompt) + std::string(answer) + "\n" + std::string(banner);
}

// The dumped frames of a run, every pixel and palette, in order.
std::vector<Png> frames_in(const fs::path& directory)
{
    std::vector<Png> frames;
    // Every entry is taken for a PNG, so the directory should hold dumped frames and nothing else.
    // The order of entry_names becomes the order of the frames, which expect_same_frames pairs by
    // position.
    for (const std::string& name : entry_names(directory)) {
        frames.push_back(read_png(directory / name));
    }
    return frames;
}

void expect_same_frames(const fs::path& expected, const fs::path& actual)
{
    const std::vector<Png> want = frames_in(expected);
    const std::vector<Png> got = frames_in(actual);
    // The sizes must agree before the loop, which indexes got by the positions of want. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    // Two empty dumps would otherwise compare as equal and the check would pass without looking at
    // a single frame.
    ASSERT_FALSE(want.empty());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Positions count from 0 while the file names count from 1, so "frame 0" in a failure
        // message is the file frame_file_name(1).
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(got[i].pixels, want[i].pixels);
        EXPECT_EQ(got[i].palette, want[i].palette);
    }
}

// A directory to start the program in (empty: nothing there to list) beside a directory of
// objects with their palette.
class StartPlace : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a test may rename or add files here
    // without disturbing the next one. The two .v10 files are what objects_listing shows; the
    // palette beside them is not listed.
    void SetUp() override
    {
        fs::create_directories(started_in());
        fs::create_directories(objects());
        copy_asset("cube.v10", objects());
        copy_asset("torus.v10", objects());
        copy_asset("fire2.pal", objects());
    }

    fs::path started_in() const { return root / "start"; }
    // The space puts a blank inside every object path built from here, so such a path has to
    // survive as a single argument.
    fs::path objects() const { return root / "some where" / "objects"; }

    // The frames of the run that has always been: started among the objects, the name typed.
    fs::path typed_run_frames()
    {
        // The dump path goes through root rather than being relative, because this run starts
        // among the objects and a relative one would put the frames there.
        const RunResult typed = run_program(objects(), {"--display", "headless", "--frames", "3", "--dump-frames",
                                                        (root / "typed").string()}, "torus.v10\n");
        // EXPECT rather than ASSERT: the fatal macros return without a value and so do not compile
        // in a function that returns a path. After a failure the path is still returned, and
        // expect_same_frames then reports the missing or differing frames.
        EXPECT_TRUE(typed.exited && typed.status == 0) << describe(typed);
        EXPECT_EQ(typed.out, std::string(objects_listing) + piped_prompt("torus.v10") + std::string(banner));
        return root / "typed";
    }

    TemporaryDirectory root;
};

TEST_F(StartPlace, TheObjectOnTheCommandLineRunsInItsDirectoryAsIfItsNameWereTyped)
{
    const fs::path typed = typed_run_frames();
    // The same file twice: once relative to started_in(), going up to root and down again, and
    // once by its full path. Either way the dialogue must show just "torus.v10", without the
    // directory.
    const std::vector<std::string> spellings{"../some where/objects/torus.v10", (objects() / "torus.v10").string()};
    for (const std::string& object : spellings) {
        SCOPED_TRACE(object);
        // Clears the dump of the previous spelling, so that the frames compared below can only
        // come from this run. On the first pass there is nothing to remove, which remove_all does
        // not treat as an error.
        fs::remove_all(started_in() / "frames");

        // Nothing on standard input: the name comes from the command line alone. The dump
        // directory is taken from where the program was started, not from the object's directory.
        const RunResult result =
            run_program(started_in(), {"--display=headless", object, "--frames=3", "--dump-frames", "frames"}, "");

        EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
        EXPECT_EQ(result.out, dialogue(objects_listing, "torus.v10"));
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(fs::exists(objects() / "frames"));
        expect_same_frames(typed, started_in() / "frames");
    }
}

TEST_F(StartPlace, TheObjectOnTheCommandLineGetsTheDemosOwnRepliesWhenItCannotBeShown)
{
    struct Case {
        const char* what;
        std::string object;
        std::string answer;  // as the prompt shows it
        std::string reply;
    };
    // In both cases the directory exists, so the listing and the prompt still appear before the
    // refusal. The second name has 80 characters, one more than the 79 the message allows.
    const std::vector<Case> cases{
        {"no such file", (objects() / "knot.v10").string(), "knot.v10", "\n\nCannot open input file.\n"},
        {"a name longer than the prompt takes", (objects() / std::string(80, 'k')).string(), std::string(80, 'k'),
         "\n\nThe file name is too long (at most 79 characters).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult result = run_program(started_in(), {"--display", "headless", c.object}, "");
        EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
        EXPECT_EQ(result.out, std::string(objects_listing) + std::string(prompt) + c.answer + "\n" + c.reply);
    }

    // Here the object's directory itself is missing. There is nothing to list, so no dialogue
    // begins: standard output stays empty and the failure is one line on standard error, of which
    // only the prefix is fixed here.
    const RunResult no_directory =
        run_program(started_in(), {"--display", "headless", (root / "nowhere" / "torus.v10").string()}, "");
    EXPECT_TRUE(no_directory.exited && no_directory.status == 1) << describe(no_directory);
    EXPECT_EQ(no_directory.out, "");
    EXPECT_TRUE(no_directory.err.starts_with("emberglass: ") && is_one_line(no_directory.err)) << no_directory.err;
}

TEST_F(StartPlace, APaletteFromElsewhereIsTheOneShown)
{
    // Must run before the rename below, since it needs fire2.pal beside the objects. Its frames
    // are the reference for both later comparisons.
    const fs::path typed = typed_run_frames();
    // From here to the end of the test the objects have no palette beside them; each run below
    // depends on that.
    fs::rename(objects() / "fire2.pal", started_in() / "mine.pal");

    // Without fire2.pal, a name typed at the prompt gets what the demo always said.
    const RunResult missing = run_program(objects(), {"--display", "headless"}, "torus.v10\n");
    EXPECT_TRUE(missing.exited && missing.status == 1) << describe(missing);
    EXPECT_TRUE(missing.out.ends_with("torus.v10\nERROR: Couldn't load palette data\n")) << missing.out;

    // An object named on the command line with none beside it (as one just converted) is shown
    // with the shipped palette, and the run says so in one line.
    const RunResult shipped = run_program(started_in(), {"--display", "headless", "--frames", "3", "--dump-frames",
                                                         "shipped", (objects() / "torus.v10").string()}, "");
    EXPECT_TRUE(shipped.exited && shipped.status == 0) << describe(shipped);
    EXPECT_TRUE(shipped.err.starts_with("emberglass: no fire2.pal beside torus.v10, so it is shown with the shipped "
                                        "palette (") && is_one_line(shipped.err))
        << shipped.err;
    // Equal frames are expected because the reference was drawn with the copy of fire2.pal from
    // the assets, the same colours as the shipped palette.
    expect_same_frames(typed, started_in() / "shipped");

    // The same palette from the directory the program was started in: the same frames.
    const RunResult moved = run_program(started_in(), {"--display", "headless", "--frames", "3", "--palette",
                                                       "mine.pal", "--dump-frames", "frames",
                                                       (objects() / "torus.v10").string()}, "");
    EXPECT_TRUE(moved.exited && moved.status == 0) << describe(moved);
    expect_same_frames(typed, started_in() / "frames");

    // Another palette: every colour the screen shows comes from it.
    std::vector<std::uint8_t> other(768);
    for (std::size_t i = 0; i < other.size(); ++i) {
        // The remainder keeps each component within 0 to 63, the six bits a VGA palette holds, and
        // the step of 7 makes neighbours differ: component 9 is 63, component 10 is 70 % 64 = 6.
        other[i] = static_cast<std::uint8_t>((i * 7) % 64);
    }
    write_bytes(started_in() / "other.pal", other);
    const RunResult changed = run_program(objects(), {"--display", "headless", "--frames", "1", "--palette",
                                                      (started_in() / "other.pal").string(), "--dump-frames",
                                                      (root / "other").string()}, "torus.v10\n");
    EXPECT_TRUE(changed.exited && changed.status == 0) << describe(changed);
    const Png shown = read_png(root / "other" / frame_file_name(1));
    // The loop below indexes shown.palette by the positions of other, so the sizes have to match
    // first.
    ASSERT_EQ(shown.palette.size(), other.size());
    for (std::size_t i = 0; i < other.size(); ++i) {
        // Six bits widened to eight by repeating the top two bits at the bottom, so the full range
        // is reached: 63 becomes 252 | 3 = 255, 32 becomes 128 | 2 = 130, and 0 stays 0. ASSERT
        // stops at the first wrong component instead of reporting up to 768.
        ASSERT_EQ(shown.palette[i], (other[i] << 2) | (other[i] >> 4)) << "component " << i;
    }

    const RunResult absent = run_program(objects(), {"--display", "headless", "--palette", "nosuch.pal"},
                                         "torus.v10\n");
    EXPECT_TRUE(absent.exited && absent.status == 1) << describe(absent);
    // The palette is reported only after the name has been answered, with the same words as for a
    // missing fire2.pal.
    EXPECT_EQ(absent.out, std::string(objects_listing) + piped_prompt("torus.v10") + "ERROR: Couldn't load palette data\n");
}

TEST(CaseOfNames, ANameMatchesTheOneFileThatDiffersOnlyInCase)
{
    struct Case {
        const char* what;
        std::vector<std::string> object_files;  // each a copy of the torus
        std::string palette_file;
        int status;
        std::string error;  // standard error, all of it
    };
    // An exact name wins even with another case beside it; otherwise exactly one candidate must
    // remain. The candidates are listed in byte order, capitals first, and the count is a word for
    // two but a digit for three. "tor.v10" shows that a shorter name is no match.
    const std::vector<Case> cases{
        {"the exact name", {"torus.v10"}, "fire2.pal", 0, ""},
        {"one file in capitals", {"TORUS.V10"}, "FIRE2.PAL", 0, ""},
        {"the exact name beside another case", {"torus.v10", "Torus.v10"}, "fire2.pal", 0, ""},
        {"two other cases", {"TORUS.V10", "Torus.v10"}, "fire2.pal", 1,
         "emberglass: cannot open 'torus.v10': two files match it whatever the case (TORUS.V10, Torus.v10)\n"},
        {"three other cases", {"TORUS.V10", "Torus.v10", "tORUS.v10"}, "fire2.pal", 1,
         "emberglass: cannot open 'torus.v10': 3 files match it whatever the case (TORUS.V10, Torus.v10, tORUS.v10)\n"},
        {"no match at all", {"tor.v10"}, "fire2.pal", 1,
         "emberglass: cannot open 'torus.v10': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, since files left from an earlier one would change the
        // number of matches.
        TemporaryDirectory directory;
        for (const std::string& name : c.object_files) {
            // Names that differ only in case must be able to stand side by side, so this needs a
            // case-sensitive file system; elsewhere the second copy would find its target already
            // there and throw.
            fs::copy_file(assets_directory / "torus.v10", directory / name);
        }
        fs::copy_file(assets_directory / "fire2.pal", directory / c.palette_file);

        const RunResult result = run_program(directory.path(), {"--display", "headless", "--frames", "1"}, "torus.v10\n");

        EXPECT_TRUE(result.exited && result.status == c.status) << describe(result);
        EXPECT_EQ(result.err, c.error);
        if (c.status == 0) {
            // Only the end is compared because the listing before it changes with the files of
            // each case.
            EXPECT_TRUE(result.out.ends_with(piped_prompt("torus.v10") + std::string(banner))) << result.out;
        } else {
            EXPECT_TRUE(result.out.ends_with(piped_prompt("torus.v10") + "\n\nCannot open input file.\n")) << result.out;
        }
    }

    // The palette too, and only when exactly one file matches.
    TemporaryDirectory two_palettes;
    // The object has its exact name, which leaves the palette as the only ambiguous file.
    copy_asset("torus.v10", two_palettes.path());
    fs::copy_file(assets_directory / "fire2.pal", two_palettes / "FIRE2.PAL");
    fs::copy_file(assets_directory / "fire2.pal", two_palettes / "Fire2.pal");
    const RunResult result = run_program(two_palettes.path(), {"--display", "headless", "--frames", "1"}, "torus.v10\n");
    EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
    EXPECT_TRUE(result.out.ends_with("ERROR: Couldn't load palette data\n")) << result.out;
    EXPECT_EQ(result.err, "emberglass: cannot open 'fire2.pal': two files match it whatever the case (FIRE2.PAL, Fire2.pal)\n");
}

TEST(Samples, RunInTheSampleDirectoryFromAnywhere)
{
    // Started in an empty directory, so the names listed below can only come from the sample
    // directory.
    TemporaryDirectory empty;
    const RunResult named = run_program(empty.path(), {"--samples", "--display", "headless", "--frames", "1",
                                                       "sphere.v10"}, "");
    EXPECT_TRUE(named.exited && named.status == 0) << describe(named);
    // Columns are as wide as the longest name plus two: "sphere.v10" has 10 characters, so
    // "cube.v10" is padded to 12. In objects_listing the longest has 9, and the padding goes to
    // 11.
    EXPECT_EQ(named.out, dialogue("cube.v10    sphere.v10  torus.v10\n", "sphere.v10"));

    const RunResult typed = run_program(empty.path(), {"--samples", "--display", "headless", "--frames", "1"},
                                        "cube.v10\n");
    EXPECT_TRUE(typed.exited && typed.status == 0) << describe(typed);
    EXPECT_EQ(typed.out, "cube.v10    sphere.v10  torus.v10\n" + piped_prompt("cube.v10") + std::string(banner));
    // Neither run may leave a file where it was started.
    EXPECT_EQ(entry_names(empty.path()), std::vector<std::string>{});
}

TEST(Recording, ToStandardOutputPutsTheDialogueOnStandardError)
{
    TemporaryDirectory directory;
    copy_asset("torus.v10", directory.path());
    copy_asset("fire2.pal", directory.path());
    const RunResult result =
        run_program(directory.path(), {"--display", "headless", "--fps", "0", "--frames", "2", "--record", "-"},
                    "torus.v10\n");
    EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
    // The recording has standard output to itself, so its very first bytes must be the GIF
    // signature. The message shows 16 bytes at most, to keep binary data out of the log.
    EXPECT_TRUE(result.out.starts_with("GIF89a")) << result.out.substr(0, 16);
    // A GIF ends with the trailer byte 0x3B, which is ';'. Anything printed after the picture data
    // would fail here too.
    EXPECT_TRUE(result.out.ends_with(";")) << "the GIF has no trailer";
    EXPECT_EQ(result.err, "torus.v10\n" + piped_prompt("torus.v10") + std::string(banner));
    // The "-" must not have been taken for a file name: the directory still holds just the two
    // files copied in.
    EXPECT_EQ(entry_names(directory.path()), (std::vector<std::string>{"fire2.pal", "torus.v10"}));
}

// Both spellings of a value, abbreviations, and the object anywhere among the options: the same
// run. Every mistake: one line on standard error, status 2, and no dialogue.
TEST(OptionConvention, ValuesInEitherSpellingAndMistakesInOneLine)
{
    TemporaryDirectory directory;
    copy_asset("torus.v10", directory.path());
    copy_asset("fire2.pal", directory.path());
    // "--disp" and "--fra" work because each fits a single option, and "--" ends the options, so
    // what follows is the object.
    const std::vector<std::vector<std::string>> same_run{
        {"--display", "headless", "--frames", "2", "torus.v10"},
        {"--display=headless", "--frames=2", "torus.v10"},
        {"torus.v10", "--disp=headless", "--fra", "2"},
        {"--display", "headless", "--frames", "2", "--", "torus.v10"},
    };
    for (const auto& arguments : same_run) {
        SCOPED_TRACE(arguments.front() + " " + arguments.back());
        const RunResult result = run_program(directory.path(), arguments, "");
        EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
        EXPECT_EQ(result.out, dialogue("torus.v10\n", "torus.v10"));
    }

    struct Mistake {
        std::vector<std::string> arguments;
        std::string error;  // the whole line, before " (try 'emberglass --help')"
    };
    // The size limit counts blocks of 16 x 16 pixels. Scale 8 gives 800 x 600 = 480000 blocks,
    // over 139264; scale 4 gives 400 x 300 = 120000, which fits, while scale 5 would give 500 x
    // 375 = 187500. "--f" is ambiguous because --frames, --fps and --fullscreen all begin so,
    // whereas "--frame" is accepted and the complaint falls on "--nosuch".
    const std::vector<Mistake> mistakes{
        {{"--record-scale", "2"}, "--record-scale shapes a recording: it needs --record FILE (.gif, .mp4, .webm or .mkv)"},
        {{"--record-aspect"}, "--record-aspect shapes a recording: it needs --record FILE (.gif, .mp4, .webm or .mkv)"},
        {{"--record-from", "40"}, "--record-from shapes a recording: it needs --record FILE (.gif, .mp4, .webm or .mkv)"},
        {{"--fullscreen", "--display", "headless"}, "--fullscreen is for the window display, not --display=headless"},
        {{"--record", "clip.png"},
         "--record writes a GIF or a video clip: its file name ends in .gif, .mp4, .webm or .mkv (or is - for "
         "standard output), not 'clip.png'"},
        {{"--record=.gif"},
         "--record writes a GIF or a video clip: its file name ends in .gif, .mp4, .webm or .mkv (or is - for "
         "standard output), not '.gif'"},
        {{"--record", "clip.mp4", "--record-aspect", "--record-scale", "8"},
         "--record-aspect --record-scale 8 makes a 12800 x 9600 video clip, more than H.264 takes (139264 macroblocks "
         "at level 6.2): the largest is 6400 x 4800 (--record-aspect --record-scale 4)"},
        {{"--samples", "objects/torus.v10"},
         "with --samples the object is the name of a sample, not a path ('objects/torus.v10')"},
        {{"torus.v10", "cube.v10"}, "unexpected argument 'cube.v10' (the demo shows one object)"},
        {{"--palette="}, "--palette needs a file name"},
        {{"--f", "3"}, "ambiguous option '--f'"},
        {{"--frame", "3", "--nosuch"}, "unknown option '--nosuch'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--samples=yes"}, "option '--samples' takes no value"},
        {{"--palette"}, "option '--palette' needs a value"},
    };
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.arguments.front());
        // A valid name waits on standard input, yet standard output must stay empty: the options
        // are refused before the listing and the prompt.
        const RunResult result = run_program(directory.path(), m.arguments, "torus.v10\n");
        EXPECT_TRUE(result.exited && result.status == 2) << describe(result);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "emberglass: " + m.error + " (try 'emberglass --help')\n");
    }
}

TEST(OptionConvention, BothProgramsSayTheirUsageAndVersionAndFitTheirHelpIn80Columns)
{
    TemporaryDirectory directory;
    const fs::path v10tool = fs::path(EMBERGLASS_V10TOOL);
    const std::vector<std::pair<fs::path, std::vector<std::string>>> helps{
        {program_path, {"--help"}}, {v10tool, {"--help"}}, {v10tool, {"info", "--help"}},
        {v10tool, {"make", "--help"}}, {v10tool, {"convert", "--help"}}, {v10tool, {"export", "--help"}},
    };
    for (const auto& [program, arguments] : helps) {
        SCOPED_TRACE(program.filename().string() + " " + arguments.front());
        const RunResult result = run_executable(program, directory.path(), arguments);
        EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
        EXPECT_TRUE(result.out.starts_with("Usage: ")) << result.out;
        std::size_t start = 0;
        // Walks from newline to newline, start being the first character of a line and end its
        // newline. For "ab\ncd\n" the pairs are 0 and 2, then 3 and 5. The step must set start
        // before it searches again, because find begins at the new start.
        for (std::size_t end = result.out.find('\n'); end != std::string::npos;
             start = end + 1, end = result.out.find('\n', start)) {
            // The newline is not counted, so a line of exactly 80 bytes passes.
            EXPECT_LE(end - start, 80u) << result.out.substr(start, end - start);
        }
    }
    for (const fs::path& program : {program_path, v10tool}) {
        const RunResult result = run_executable(program, directory.path(), {"--version"});
        EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
        // EMBERGLASS_VERSION has to be a string literal, as it is joined to its neighbours at
        // compile time. The name printed must equal the file name of the program.
        EXPECT_EQ(result.out, program.filename().string() + " " EMBERGLASS_VERSION "\n");
    }
}

}  // namespace
}  // namespace emberglass::e2e
