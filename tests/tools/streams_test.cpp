// v10tool's standard streams: `-o -` puts the data on standard output and the report on standard
// error, `info -` and `export -` read the object from standard input, so that commands chain in a
// pipe; binary objects are not written to a terminal; and a new object's name ends in .v10.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "tool_support.h"

namespace emberglass::tool_tests {
namespace {

namespace fs = std::filesystem;

// Gives the tool `input` as its standard input, where run_v10tool leaves run_program's default, an
// empty view. The view carries its own length, so a binary object with zero bytes in it arrives
// whole.
RunResult run_v10tool_fed(const std::vector<std::string>& arguments, const fs::path& directory, std::string_view input)
{
    return run_program(v10tool_path, arguments, directory, input);
}

// Each command runs twice in one directory, first to a file and then to `-`, and the file's bytes
// are what the stream must equal. That way no expected object is spelled out here, and a report
// line that strayed onto standard output would break the equality.
TEST(StandardStreams, DataGoesToStandardOutputAndTheReportToStandardError)
{
    struct Case {
        std::vector<std::string> to_file;  // the command writing out.EXT, whose bytes are the ones expected
        std::string extension;
        std::string report_start;
        // Marks a command that needs the importer; such a case is skipped in a build where
        // can_convert is false.
        bool converts = false;
    };
    // The report of convert opens with the model it read, so its start differs from the other two;
    // the "wrote standard output: " line is therefore also searched for anywhere in the report.
    const std::vector<Case> cases{
        {{"make", "torus"}, "v10", "wrote standard output: 300 vertices, 300 faces"},
        {{"export", "object.v10"}, "obj", "wrote standard output: 8 vertices, 6 faces"},
        {{"convert", "model.obj"}, "v10", "read model.obj: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(spaced_words(c.to_file));
        if (c.converts && !can_convert) {
            continue;
        }
        TemporaryDirectory directory;
        // Both inputs are there for every case, though make reads neither. cube(100) is where the
        // 8 vertices and 6 faces of the export case come from.
        write_bytes(directory / "object.v10", v10_bytes(cube(100)));
        write_text(directory / "model.obj", obj_text(model_of(cube(100))));
        // The case is const, so each run extends its own copy: the second case becomes `export
        // object.v10 -o out.obj` and then `export object.v10 -o -`.
        std::vector<std::string> to_file = c.to_file, to_stream = c.to_file;
        to_file.insert(to_file.end(), {"-o", "out." + c.extension});
        to_stream.insert(to_stream.end(), {"-o", "-"});
        const RunResult written = run_v10tool(to_file, directory.path());
        ASSERT_EQ(written.status, 0) << describe(written);
        const RunResult streamed = run_v10tool(to_stream, directory.path());
        ASSERT_EQ(streamed.status, 0) << describe(streamed);

        EXPECT_EQ(streamed.out, read_text(directory / ("out." + c.extension)));
        EXPECT_TRUE(streamed.err.starts_with(c.report_start)) << streamed.err;
        EXPECT_NE(streamed.err.find("wrote standard output: "), std::string::npos) << streamed.err;
        // Had `-` been taken for a file name, a file called that would now stand in the working
        // directory.
        EXPECT_FALSE(fs::exists(directory / "-"));
    }
}

// Chains the commands as a pipe would: the object that make writes to standard output is held in
// made.out and fed to info and export. The inputs that must fail follow, each with its own status
// and stream.
TEST(StandardStreams, InfoAndExportReadTheObjectFromStandardInput)
{
    TemporaryDirectory directory;
    const RunResult made = run_v10tool({"make", "cube", "-o", "-"}, directory.path());
    ASSERT_EQ(made.status, 0) << describe(made);

    const RunResult info = run_v10tool_fed({"info", "-"}, directory.path(), made.out);
    EXPECT_EQ(info.status, 0) << describe(info);
    EXPECT_TRUE(info.out.starts_with("standard input: 8 vertices, 6 faces (6 quadrilaterals)\n")) << info.out;
    EXPECT_TRUE(info.out.ends_with("\nno warnings\n")) << info.out;

    const RunResult exported = run_v10tool_fed({"export", "-", "-o", "cube.obj"}, directory.path(), made.out);
    EXPECT_EQ(exported.status, 0) << describe(exported);
    EXPECT_TRUE(read_text(directory / "cube.obj").starts_with("# standard input from v10tool: 8 vertices"));

    // What is no object, or too long to be one, is refused as a file would be.
    const RunResult refused = run_v10tool_fed({"info", "-"}, directory.path(), std::string(3, '\0'));
    // Both bad inputs end with status 1 but on different streams: three zero bytes are read and
    // then judged, so the verdict is info's output, while an input over the size limit fails in
    // the reading and is reported on standard error.
    EXPECT_EQ(refused.status, 1) << describe(refused);
    EXPECT_TRUE(refused.out.starts_with("standard input\nerror: the demo refuses this file: ")) << refused.out;
    const RunResult too_long = run_v10tool_fed({"info", "-"}, directory.path(), std::string(100000, ' '));
    EXPECT_EQ(too_long.status, 1) << describe(too_long);
    EXPECT_TRUE(too_long.err.starts_with("v10tool: cannot read standard input: it is larger than ")) << too_long.err;

    // Standard input closed is refused in the words of every input that cannot be read.
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"info", "-"}, {"export", "-", "-o", "closed.obj"}}) {
        SCOPED_TRACE(spaced_words(command));
        // `<&-` closes descriptor 0 before exec replaces the shell with the tool. The first word
        // after the script becomes $0 and the rest "$@", so the tool's path and arguments need no
        // quoting inside the script.
        std::vector<std::string> words{"-c", "exec \"$0\" \"$@\" <&-", v10tool_path.string()};
        words.insert(words.end(), command.begin(), command.end());
        const RunResult closed = run_program("/bin/sh", words, directory.path());
        EXPECT_EQ(closed.status, 1) << describe(closed);
        EXPECT_EQ(closed.err, "v10tool: cannot read standard input: Bad file descriptor\n");
        EXPECT_EQ(closed.out, "");
        // This matters for the export command: input that cannot be read must leave no output file
        // behind.
        EXPECT_FALSE(std::filesystem::exists(directory / "closed.obj"));
    }

    // A model is read from a file only: the importer needs its name and directory.
    if (can_convert) {
        const RunResult converted = run_v10tool_fed({"convert", "-", "-o", "cube.v10"}, directory.path(), "v 0 0 0\n");
        // Status 2 goes with a command line the tool will not take, whose message points to
        // --help; input that fails to read or parse gives 1.
        EXPECT_EQ(converted.status, 2) << describe(converted);
        EXPECT_EQ(converted.err, "v10tool convert: the model is read from a file, not from standard input (-): the "
                                 "importer needs its name and its directory (try 'v10tool convert --help')\n");
    }
}

// Uses a pseudo-terminal, so that the refusal can be tested where the tests themselves have no
// terminal. This process holds the master side open through all the commands, and the shell opens
// the other side by name.
TEST(StandardStreams, AnObjectIsNotWrittenToATerminal)
{
    // O_NOCTTY keeps the device from becoming this process's controlling terminal, and O_CLOEXEC
    // keeps the master out of the programs started below. The other side can be opened only after
    // grantpt and unlockpt.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0) << "no pseudo-terminal";
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    // ptsname may return a static buffer that a later call overwrites, hence the copy into a
    // string.
    const std::string terminal_name = ::ptsname(terminal);
    std::vector<std::vector<std::string>> commands{{"make", "cube"}};
    if (can_convert) {
        commands.push_back({"convert", "model.obj"});
    }
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        TemporaryDirectory directory;
        write_text(directory / "model.obj", obj_text(model_of(cube(100))));
        // Only standard output is redirected to the terminal; standard error stays with the run,
        // so the message can still be compared.
        std::vector<std::string> words{"-c", "exec \"$0\" \"$@\" >" + terminal_name, v10tool_path.string()};
        words.insert(words.end(), command.begin(), command.end());
        words.insert(words.end(), {"-o", "-"});
        const RunResult result = run_program("/bin/sh", words, directory.path());
        EXPECT_EQ(result.status, 2) << describe(result);
        EXPECT_EQ(result.err, "v10tool " + command[0] +
                                  ": -o - writes the .v10 object to standard output, which is a terminal here "
                                  "(try 'v10tool " + command[0] + " --help')\n");
    }
    ::close(terminal);
}

// The output name is taken from the last argument, so every case must end with it.
TEST(Outputs, ANewObjectsNameEndsInV10)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        bool converts = false;
    };
    // The ending is matched with its case, so cube.V10 is refused, and .v10 alone is refused too,
    // having nothing before the ending.
    const std::vector<Case> cases{
        {{"make", "cube", "-o", "cube.stl"}, 2},
        {{"make", "cube", "-o", ".v10"}, 2},
        {{"make", "cube", "-o", "cube.V10"}, 2},
        {{"convert", "model.obj", "-o", "model.stl"}, 2, true},
        {{"make", "cube", "-o", "cube.v10"}, 0},
        {{"make", "cube", "-o", "old.dat"}, 0},  // an existing file is replaced, whatever its name
        {{"convert", "model.obj", "-o", "old.dat"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(spaced_words(c.arguments));
        if (c.converts && !can_convert) {
            continue;
        }
        TemporaryDirectory directory;
        write_text(directory / "model.obj", obj_text(model_of(cube(100))));
        // Not an object, so read_v10 can accept old.dat afterwards only if the command really
        // replaced it.
        write_text(directory / "old.dat", "old\n");
        const RunResult result = run_v10tool(c.arguments, directory.path());
        EXPECT_EQ(result.status, c.status) << describe(result);
        const fs::path output = directory / c.arguments.back();
        if (c.status == 2) {
            EXPECT_EQ(result.err, "v10tool " + c.arguments[0] +
                                      ": -o writes a .v10 object: its file name ends in .v10 (or is - for standard "
                                      "output), not '" + c.arguments.back() + "' (try 'v10tool " + c.arguments[0] +
                                      " --help')\n");
            EXPECT_FALSE(fs::exists(output));
        } else {
            // read_v10 throws when the demo's parser refuses the file, so this asks for a valid
            // object and not merely for a file that exists.
            EXPECT_NO_THROW(read_v10(output));
        }
    }
}

}  // namespace
}  // namespace emberglass::tool_tests
