// The port's command line: what it refuses, and what it takes, before the demo's dialogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace emberglass::e2e {
namespace {

// Each test starts the program with one command line after another and judges it by exit status,
// standard output and standard error. A refusal must give status 2, one line of error and no
// output; an accepted line gives status 0 and either the full dialogue or, for help and version,
// text without the prompt. The fixture supplies a directory where the demo could really run, so a
// missing dialogue is due to the arguments and not to missing files. The joined command line only
// labels failures.
std::string command_line(const std::vector<std::string>& arguments)
{
    std::string line = "emberglass";
    for (const std::string& argument : arguments) {
        line += " " + argument;
    }
    return line;
}

// A lone newline is refused by the size check, "a\nb\n" by the count, and "a" by the missing line
// end.
bool is_one_line(std::string_view text)
{
    return text.size() > 1 && text.ends_with('\n') && std::count(text.begin(), text.end(), '\n') == 1;
}

// A directory where the demo would run if it got that far: the dialogue would show on stdout.
class CommandLine : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the cases looped over inside one test
    // share this directory and see what earlier cases left there.
    void SetUp() override
    {
        copy_asset("cube.v10", directory.path());
        copy_asset("fire2.pal", directory.path());
    }

    RunResult run(const std::vector<std::string>& arguments)
    {
        return run_program(directory.path(), arguments, "cube.v10\n");
    }

    TemporaryDirectory directory;
};

TEST_F(CommandLine, BadCommandLineIsRefusedWithOneLineBeforeTheDialogue)
{
    // Several cases sit just past a limit: --from 41 of 40 frames is refused, while --from 40 of
    // 40 is accepted in a later test. The GIF case names one file in two spellings, "clip.gif" and
    // "./clip.gif", so comparing the texts alone would not catch the clash.
    const std::vector<std::vector<std::string>> cases{
        {"--nosuch"},
        {"--frames", "0"},
        {"--frames", "x"},
        {"--frames", "-5"},
        {"--frames", "1000000001"},
        {"--frames"},
        {"--display", "nosuch"},
        {"--frames", "1", "cube.v10", "cube.v10"},
        {"--frames", "1", "--dump-frames", "clip.gif", "--record", "./clip.gif"},
        {"--from", "0"},
        {"--from", "41", "--frames", "40"},
        {"--display", "terminal", "--from", "41", "--hold-frame", "40"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(command_line(arguments));

        const RunResult result = run(arguments);

        EXPECT_TRUE(result.exited && result.status == 2) << describe(result);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(is_one_line(result.err)) << "standard error: [" << result.err << "]";
        // Still only the two assets, in byte order: a refused run must not have created its dump
        // or clip, which would also spoil the next case.
        EXPECT_EQ(entry_names(directory.path()), (std::vector<std::string>{"cube.v10", "fire2.pal"}));
    }
}

TEST_F(CommandLine, ALaneSetThatIsNoneOrThatThisProcessorLacksIsRefusedInOneLine)
{
    // No native processor runs WebAssembly's lanes; an empty value is no choice.
    constexpr std::array<std::string_view, 4> refused{"nosuch", "AVX2", "wasm128", "sse2 "};
    // The upper-case entry and the one with a trailing space require the name to match exactly,
    // with no folding or trimming.
    for (const std::string_view lanes : refused) {
        SCOPED_TRACE(lanes);
        const RunResult result =
            run_program(directory.path(), {"--frames", "1"}, "cube.v10\n", {"EMBERGLASS_LANES=" + std::string(lanes)});
        EXPECT_TRUE(result.exited && result.status == 2) << describe(result);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(is_one_line(result.err)) << "standard error: [" << result.err << "]";
        // The message must name the variable, since nothing on the command line hints at the
        // cause.
        EXPECT_NE(result.err.find("EMBERGLASS_LANES"), std::string::npos) << result.err;
    }
    // An accepted value shows that the refusals above come from the names and not from the
    // variable being set at all.
    const RunResult chosen =
        run_program(directory.path(), {"--frames", "1"}, "cube.v10\n", {"EMBERGLASS_LANES=portable"});
    EXPECT_TRUE(chosen.exited && chosen.status == 0) << describe(chosen);
    const RunResult unset = run_program(directory.path(), {"--frames", "1"}, "cube.v10\n", {"EMBERGLASS_LANES="});
    EXPECT_TRUE(unset.exited && unset.status == 0) << describe(unset);
}

TEST_F(CommandLine, EveryDisplayNameRunsTheDemo)
{
    // The last case is the upper edge of --from: only the final frame is left to show.
    const std::vector<std::vector<std::string>> cases{
        {"--display", "headless", "--frames", "1"},
        {"--display", "auto", "--frames", "1"},
        {"--display", "headless", "--from", "40", "--frames", "40"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(command_line(arguments));

        const RunResult result = run(arguments);

        EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
        EXPECT_EQ(result.out, "cube.v10\n" + piped_prompt("cube.v10") + std::string(banner));
    }
}

// Headless, the demo's clock is virtual; --fps given still holds the run to that many frames a
// second of real time. Only a lower bound: a loaded machine may take longer.
TEST_F(CommandLine, AHeadlessRunGivenFpsTakesAtLeastItsFramesShare)
{
    // A steady clock cannot be set back during the run, which could otherwise make the time look
    // too short.
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = run({"--display", "headless", "--frames", "30", "--fps", "50"});
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
    // Thirty frames have 29 gaps between them, so at 50 a second the least time is 29 / 50 = 0.58
    // s. Starting the process is measured too, but that can only lengthen it.
    EXPECT_GE(taken.count(), 29.0 / 50.0);
}

TEST_F(CommandLine, HelpAndVersionExitBeforeTheDialogue)
{
    struct Case {
        std::vector<std::string> arguments;
        bool whole_help;  // the text names every option; otherwise it is one line
    };
    // The second and fourth cases put a valid option first, so help and version must win over a
    // run already asked for.
    const std::vector<Case> cases{
        {{"--help"}, true},
        {{"--frames", "1", "--help"}, true},
        {{"--version"}, false},
        {{"--display", "auto", "--version"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_line(c.arguments));

        const RunResult result = run(c.arguments);

        EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
        // Only the prompt is searched for, because the wording of the help and version texts is
        // left free.
        EXPECT_EQ(result.out.find(prompt), std::string::npos) << "the dialogue started";
        EXPECT_EQ(result.err, "");
        if (c.whole_help) {
            for (const char* word :
                 {"--display", "headless", "auto", "--frames", "--dump-frames", "--help", "--version"}) {
                EXPECT_NE(result.out.find(word), std::string::npos) << "the help does not mention " << word;
            }
        } else {
            EXPECT_TRUE(is_one_line(result.out)) << "standard output: [" << result.out << "]";
        }
    }
}

}  // namespace
}  // namespace emberglass::e2e
