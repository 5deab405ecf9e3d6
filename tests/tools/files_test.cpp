// v10tool's files at their edges: inputs that are no object (a directory, a FIFO, an endless
// device, a file longer than any object) refused in one line without being read; outputs that
// cannot be written (a full device, a directory, a file size limit, a missing directory) refused
// with the system's reason, leaving whatever was at the path as it was; FIFOs, links and old
// files as outputs; and a report that cannot reach standard output, which fails the command.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "mesh/object_format.h"
#include "tool_support.h"

namespace emberglass::tool_tests {
namespace {

namespace fs = std::filesystem;

// The limit as decimal text, because the refusals of long.v10 spell it out. It comes from the
// format's own constant, so the expected messages follow a change there.
const std::string largest_object_bytes = std::to_string(mesh::max_object_file_bytes);
// 256 MiB is 268435456 bytes. huge.obj is made one byte longer than this. The refusal's "256 MiB"
// is written out as text in the case table, so a change here needs one there too.
constexpr std::uintmax_t most_model_bytes = std::uintmax_t{256} * 1024 * 1024;

// v10tool started by the shell after `prologue` (a limit, a trap, descriptors set up), its
// standard output redirected by `redirection`.
RunResult run_v10tool_in_shell(const std::string& prologue, const std::vector<std::string>& arguments,
                               const fs::path& directory, const std::string& redirection = "")
{
    // With `sh -c`, the first word after the script becomes $0 and the rest "$@", so the tool's
    // path goes first. The quotes keep an empty argument or one with spaces whole, while the
    // redirection is pasted into the script for the shell to parse. `exec` puts v10tool in the
    // shell's own process: limits, ignored signals and open descriptors carry over, and the exit
    // status is the tool's.
    std::vector<std::string> words{"-c", prologue + "\nexec \"$0\" \"$@\" " + redirection, v10tool_path.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return run_program("/bin/sh", words, directory);
}

// Lists one level only, names beginning with a dot included, so a hidden temporary file shows up
// too. The set makes two listings comparable whatever order the directory gives. A changed content
// does not show here, so tests compare the bytes separately.
std::set<std::string> names_in(const fs::path& directory)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// ASSERT_EQ returns from this function alone: after a failed mkfifo the test is marked failed but
// the caller runs on.
void make_fifo(const fs::path& path)
{
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// What `make cube` writes when nothing goes wrong.
std::vector<std::uint8_t> made_cube()
{
    // The cube is made in a directory of its own, which goes away with this function, so the file
    // does not turn up in a caller's listing of names.
    TemporaryDirectory directory;
    const RunResult made = run_v10tool({"make", "cube", "-o", "cube.v10"}, directory.path());
    // EXPECT and not ASSERT, since ASSERT's bare return does not compile in a function that
    // returns a value. A failed run gives an empty vector, and the caller's comparison of bytes
    // then fails as well.
    EXPECT_EQ(made.status, 0) << describe(made);
    return made.status == 0 ? read_bytes(directory / "cube.v10") : std::vector<std::uint8_t>{};
}

TEST(Inputs, WhatIsNoObjectIsRefusedInOneLineWithoutBeingRead)
{
    const std::string too_long_words =
        " bytes, the most a .v10 file holds ('v10tool convert' makes a .v10 file from a model)";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
        // Marks a case that needs model conversion; the loop passes over it when can_convert is
        // false. It comes last with a default, so that the other cases can leave it out.
        bool converts = false;
    };
    const std::vector<Case> cases{
        {{"info", "folder"}, "v10tool: cannot read folder: Is a directory"},
        {{"info", "pipe"}, "v10tool: cannot read pipe: not a regular file but a FIFO"},
        {{"info", "/dev/zero"}, "v10tool: cannot read /dev/zero: not a regular file but a character device"},
        {{"info", "long.v10"},
         "v10tool: cannot read long.v10: it is larger than " + largest_object_bytes + too_long_words},
        {{"info", "missing.v10"}, "v10tool: cannot open missing.v10: No such file or directory"},
        {{"export", "folder", "-o", "out.obj"}, "v10tool: cannot read folder: Is a directory"},
        {{"export", "pipe", "-o", "out.obj"}, "v10tool: cannot read pipe: not a regular file but a FIFO"},
        {{"export", "long.v10", "-o", "out.obj"},
         "v10tool: cannot read long.v10: it is larger than " + largest_object_bytes + too_long_words},
        {{"convert", "folder", "-o", "out.v10"}, "v10tool: cannot read folder: Is a directory", true},
        {{"convert", "pipe", "-o", "out.v10"}, "v10tool: cannot read pipe: not a regular file but a FIFO", true},
        {{"convert", "/dev/zero", "-o", "out.v10"},
         "v10tool: cannot read /dev/zero: not a regular file but a character device", true},
        {{"convert", "huge.obj", "-o", "out.v10"},
         "v10tool: cannot read huge.obj: it is larger than 256 MiB, the most v10tool reads of a model", true},
    };
    // The directory is built anew for each case, so nothing one run leaves behind can hide or
    // cause a failure in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(spaced_words(c.arguments));
        if (c.converts && !can_convert) {
            continue;
        }
        TemporaryDirectory directory;
        fs::create_directory(directory / "folder");
        make_fifo(directory / "pipe");
        // An object the demo would load from its first bytes, but longer than any object.
        std::vector<std::uint8_t> long_object = v10_bytes(cube(100));
        // One byte past the limit, the smallest length that must be refused; the added bytes are
        // zeros after a complete cube. AnObjectOfTheLargestSizeIsRead holds the other side of the
        // same edge.
        long_object.resize(mesh::max_object_file_bytes + 1);
        write_bytes(directory / "long.v10", long_object);
        write_text(directory / "huge.obj", obj_text(model_of(cube(100))));
        fs::resize_file(directory / "huge.obj", most_model_bytes + 1);  // sparse: nothing is stored
        // Taken after the inputs are in place and before the run, so the comparison at the end
        // catches an out.obj, an out.v10 or a temporary file left by a refused command.
        const std::set<std::string> before = names_in(directory.path());

        const RunResult result = run_v10tool(c.arguments, directory.path());
        // A hang is the failure to expect here: a plain open of a FIFO for reading waits for a
        // writer, and /dev/zero has no end. ASSERT leaves the test at the first such run, so the
        // remaining cases do not each wait for their timeout.
        ASSERT_FALSE(result.timed_out) << describe(result);
        EXPECT_EQ(result.status, 1) << describe(result);
        // The whole of standard error is compared, so a second line or an added hint fails the
        // case as much as a wrong reason does.
        EXPECT_EQ(result.err, c.message + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(names_in(directory.path()), before);
    }
}

TEST(Inputs, AnObjectOfTheLargestSizeIsRead)
{
    // 600 vertices and 300 faces of 20 corners: every byte a .v10 file can have.
    Shape largest;
    largest.vertices.assign(mesh::max_vertices, {0, 0, 0});
    // Each corner names vertex 0 and the vertices all lie at the origin. The shape is degenerate,
    // but `info` is asked only to read and count it; what matters is that the three counts stand
    // at their limits.
    largest.faces.assign(mesh::max_faces, std::vector<int>(mesh::max_corners, 0));
    const std::vector<std::uint8_t> bytes = v10_bytes(largest);
    // Checks the premise before the run: if the counts at their limits did not add up to exactly
    // the largest file size, the test would pass without touching the edge.
    ASSERT_EQ(bytes.size(), mesh::max_object_file_bytes);
    TemporaryDirectory directory;
    write_bytes(directory / "largest.v10", bytes);
    const RunResult result = run_v10tool({"info", "largest.v10"}, directory.path());
    EXPECT_EQ(result.status, 0) << describe(result);
    // Only the first line of the report is held to; what follows may change freely. The numbers
    // are written out, so a change to the format's limits needs a change here.
    EXPECT_TRUE(result.out.starts_with("largest.v10: 600 vertices, 300 faces (300 faces of 20 corners)\n"))
        << result.out;
}

TEST(Inputs, AMaterialFileThatIsAFifoDoesNotHoldTheImportUp)
{
    if (!can_convert) {
        GTEST_SKIP() << "this build's v10tool has no model conversion";
    }
    TemporaryDirectory directory;
    // The mtllib line makes the import look for model.mtl beside the model. That name is a FIFO
    // with no writer, where a plain open for reading would block until the timeout.
    write_text(directory / "model.obj", "mtllib model.mtl\n" + obj_text(model_of(cube(100))));
    make_fifo(directory / "model.mtl");
    const RunResult result = run_v10tool({"convert", "model.obj", "-o", "model.v10"}, directory.path());
    ASSERT_FALSE(result.timed_out) << describe(result);
    ASSERT_EQ(result.status, 0) << describe(result);
    // The import must succeed and not merely end: the cube's six faces arrive although its
    // material file gives nothing.
    EXPECT_EQ(read_v10(directory / "model.v10").faces.size(), 6u);
}

TEST(Outputs, WhatCannotBeWrittenIsRefusedAndWhatWasThereStays)
{
    // No file can grow past 0 bytes, and the write fails instead of ending the program: with the
    // limit's signal ignored by the shell, or left to end the program, which v10tool ignores itself.
    const std::string no_room = "ulimit -f 0\ntrap '' XFSZ";
    // Without the trap v10tool starts with the signal's default action, which would end it with no
    // message. These cases therefore fail if v10tool stops ignoring the signal itself.
    const std::string no_room_signal_kept = "ulimit -f 0";
    struct Case {
        std::vector<std::string> arguments;
        std::string prologue;
        std::string message;
        bool converts = false;
    };
    // The verb is part of what is checked: a missing directory gives "cannot create", the other
    // refusals "cannot write". old.v10 and new.v10 separate a target that exists from one that
    // does not, since the first must keep its content and the second must not appear.
    const std::vector<Case> cases{
        {{"make", "cube", "-o", "/dev/full"}, "", "v10tool: cannot write /dev/full: No space left on device"},
        {{"export", "object.v10", "-o", "/dev/full"}, "", "v10tool: cannot write /dev/full: No space left on device"},
        {{"convert", "model.obj", "-o", "/dev/full"}, "", "v10tool: cannot write /dev/full: No space left on device",
         true},
        {{"make", "cube", "-o", "folder"}, "", "v10tool: cannot write folder: Is a directory"},
        {{"export", "object.v10", "-o", "folder"}, "", "v10tool: cannot write folder: Is a directory"},
        {{"make", "cube", "-o", "old.v10"}, no_room, "v10tool: cannot write old.v10: File too large"},
        {{"export", "object.v10", "-o", "old.v10"}, no_room, "v10tool: cannot write old.v10: File too large"},
        {{"convert", "model.obj", "-o", "old.v10"}, no_room, "v10tool: cannot write old.v10: File too large", true},
        {{"make", "cube", "-o", "new.v10"}, no_room, "v10tool: cannot write new.v10: File too large"},
        {{"make", "cube", "-o", "old.v10"}, no_room_signal_kept, "v10tool: cannot write old.v10: File too large"},
        {{"make", "cube", "-o", "new.v10"}, no_room_signal_kept, "v10tool: cannot write new.v10: File too large"},
        {{"export", "object.v10", "-o", "old.v10"}, no_room_signal_kept,
         "v10tool: cannot write old.v10: File too large"},
        {{"export", "object.v10", "-o", "new.obj"}, no_room_signal_kept,
         "v10tool: cannot write new.obj: File too large"},
        {{"convert", "model.obj", "-o", "new.v10"}, no_room_signal_kept,
         "v10tool: cannot write new.v10: File too large", true},
        {{"make", "cube", "-o", "missing/new.v10"}, "",
         "v10tool: cannot create missing/new.v10: No such file or directory"},
    };
    const std::string old_content = "what was here before\n";
    for (const Case& c : cases) {
        SCOPED_TRACE((c.prologue.empty() ? "" : "(" + c.prologue + ") ") + spaced_words(c.arguments));
        if (c.converts && !can_convert) {
            continue;
        }
        TemporaryDirectory directory;
        fs::create_directory(directory / "folder");
        // The inputs exist and can be read in each case, so an error can come only from the output
        // side.
        write_bytes(directory / "object.v10", v10_bytes(cube(100)));
        write_text(directory / "model.obj", obj_text(model_of(cube(100))));
        write_text(directory / "old.v10", old_content);
        const std::set<std::string> before = names_in(directory.path());

        const RunResult result = run_v10tool_in_shell(c.prologue, c.arguments, directory.path());
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_EQ(result.err, c.message + "\n");
        // Nothing new, half-written or temporary beside the target, and the old file as it was.
        EXPECT_EQ(names_in(directory.path()), before);
        EXPECT_EQ(read_text(directory / "old.v10"), old_content);
        // names_in does not look inside folders, so a temporary file left within the refused
        // target needs a check of its own.
        EXPECT_TRUE(fs::is_empty(directory / "folder"));
        // Output put in place by renaming a finished file over the path would leave a regular file
        // where the device was, if the user running the tests may write in /dev.
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

TEST(Outputs, AnOutputThatIsTheInputUnderAnyNameIsRefusedAndTheInputStays)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
        bool converts = false;
        std::string redirection{};  // standard input and output, as the shell opens them
    };
    // The redirections are chosen so that the shell does not empty the input before v10tool
    // starts: `1<>` opens for reading and writing without truncating, and `>>` appends, whereas a
    // plain `>` would cut object.v10 to nothing. The third case takes a detour through folder and
    // a hard link, so comparing the two names as text, or even resolved, would not find them
    // equal.
    const std::vector<Case> cases{
        {{"export", "object.v10", "-o", "object.v10"},
         "v10tool: cannot write object.v10: it is the file being read (object.v10)"},
        {{"export", "object.v10", "-o", "link.v10"},
         "v10tool: cannot write link.v10: it is the file being read (object.v10)"},
        {{"export", "link.v10", "-o", "./folder/../hard.v10"},
         "v10tool: cannot write ./folder/../hard.v10: it is the file being read (link.v10)"},
        {{"convert", "model.obj", "-o", "model.obj"},
         "v10tool: cannot write model.obj: it is the file being read (model.obj)", true},
        // Standard output is the input, opened by the shell: compared by device and inode too.
        {{"export", "object.v10", "-o", "-"},
         "v10tool: cannot write standard output: it is the file being read (object.v10)", false, "1<>object.v10"},
        {{"export", "object.v10", "-o", "-"},
         "v10tool: cannot write standard output: it is the file being read (object.v10)", false, ">>hard.v10"},
        {{"export", "-", "-o", "-"},
         "v10tool: cannot write standard output: it is the file being read (standard input)", false,
         "<object.v10 >>link.v10"},
        {{"export", "-", "-o", "hard.v10"},
         "v10tool: cannot write hard.v10: it is the file being read (standard input)", false, "<object.v10"},
        {{"convert", "model.obj", "-o", "-"},
         "v10tool: cannot write standard output: it is the file being read (model.obj)", true, ">>model.obj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(spaced_words(c.arguments) + " " + c.redirection);
        if (c.converts && !can_convert) {
            continue;
        }
        TemporaryDirectory directory;
        // Needed by the name ./folder/../hard.v10, which resolves only if folder exists.
        fs::create_directory(directory / "folder");
        const std::vector<std::uint8_t> object = v10_bytes(cube(100));
        write_bytes(directory / "object.v10", object);
        // A symbolic link's target is resolved from the link's own directory, so the bare name
        // finds object.v10 beside it.
        fs::create_symlink("object.v10", directory / "link.v10");
        // A second name for the same inode. The link and the hard link both lead to object.v10's
        // bytes, so reading object.v10 after the run also shows a write made through either of
        // them.
        fs::create_hard_link(directory / "object.v10", directory / "hard.v10");
        const std::string model = obj_text(model_of(cube(100)));
        write_text(directory / "model.obj", model);
        const std::set<std::string> before = names_in(directory.path());

        const RunResult result = run_v10tool_in_shell("", c.arguments, directory.path(), c.redirection);
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_EQ(result.err, c.message + "\n");
        EXPECT_EQ(names_in(directory.path()), before);
        EXPECT_EQ(read_bytes(directory / "object.v10"), object);
        EXPECT_EQ(read_text(directory / "model.obj"), model);
    }
}

TEST(Outputs, AnEmptyOutputNameIsAMistakeOfTheCommandLine)
{
    TemporaryDirectory directory;
    write_bytes(directory / "object.v10", v10_bytes(cube(100)));
    // Both ways of giving the name are covered, as a separate empty word and as nothing after the
    // equals sign. model.obj is not created here: the empty name has to be reported before the
    // input is missed.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"make", "cube", "-o", ""}, {"export", "object.v10", "--output="}, {"convert", "model.obj", "-o", ""}}) {
        SCOPED_TRACE(spaced_words(arguments));
        if (arguments[0] == "convert" && !can_convert) {
            continue;
        }
        const RunResult result = run_v10tool(arguments, directory.path());
        // A mistake in the command line gives status 2, where a file that cannot be read or
        // written gives 1 in the tests above.
        EXPECT_EQ(result.status, 2) << describe(result);
        // The command's name appears twice, so for `make` the line reads "v10tool make: the output
        // file name is empty (-o FILE) (try 'v10tool make --help')".
        EXPECT_EQ(result.err, "v10tool " + arguments[0] + ": the output file name is empty (-o FILE) (try 'v10tool " +
                                  arguments[0] + " --help')\n");
    }
}

TEST(Outputs, AnOldFileIsReplacedWholeAndKeepsItsPermissions)
{
    const std::vector<std::uint8_t> cube_bytes = made_cube();
    TemporaryDirectory directory;
    // Longer than the cube's file: none of it may be left at the end.
    write_text(directory / "old.v10", std::string(20000, 'x'));
    // These permissions are 0640. They differ from the 0644 of a new file under the common umask
    // 022 and from the 0600 of a private temporary file, so a replacement that did not copy them
    // would show.
    fs::permissions(directory / "old.v10", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const RunResult made = run_v10tool({"make", "cube", "-o", "old.v10"}, directory.path());
    ASSERT_EQ(made.status, 0) << describe(made);
    EXPECT_EQ(read_bytes(directory / "old.v10"), cube_bytes);
    EXPECT_EQ(fs::status(directory / "old.v10").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names_in(directory.path()), std::set<std::string>{"old.v10"});
}

TEST(Outputs, ALinkStaysALinkToTheFileItNames)
{
    const std::vector<std::uint8_t> cube_bytes = made_cube();
    TemporaryDirectory directory;
    fs::create_directory(directory / "objects");
    write_text(directory / "objects" / "real.v10", "old");
    fs::create_symlink("objects/real.v10", directory / "link.v10");
    // This link's target does not exist yet. Writing through it must create objects/new.v10, not
    // put a regular file in the link's place.
    fs::create_symlink("objects/new.v10", directory / "dangling.v10");
    for (const char* link : {"link.v10", "dangling.v10"}) {
        SCOPED_TRACE(link);
        const RunResult made = run_v10tool({"make", "cube", "-o", link}, directory.path());
        ASSERT_EQ(made.status, 0) << describe(made);
        // is_symlink looks at the link itself, while read_bytes follows it, so the two checks
        // together show that the link survived and that its target got the cube.
        EXPECT_TRUE(fs::is_symlink(directory / link));
        EXPECT_EQ(read_bytes(directory / link), cube_bytes);
    }
    // Checked after both runs: the dangling link's target has come into being, and no temporary
    // file is left in the directory where the targets live.
    EXPECT_EQ(names_in(directory / "objects"), (std::set<std::string>{"new.v10", "real.v10"}));
}

TEST(Outputs, AFifoIsWrittenInPlace)
{
    const std::vector<std::uint8_t> cube_bytes = made_cube();
    TemporaryDirectory directory;
    const fs::path fifo = directory / "out.v10";
    make_fifo(fifo);
    std::vector<std::uint8_t> received;
    // Tells the loop below when the reader has finished. `received` itself is looked at only after
    // join, which orders the two threads' accesses to it.
    std::atomic<bool> read{false};
    // The reader starts first because opening a FIFO for writing waits until someone opens it for
    // reading; without the thread, v10tool would block and so would this test. It captures by
    // reference, so it must be joined before these locals go.
    std::thread reader([&] {
        received = read_bytes(fifo);
        read = true;
    });
    // The status is checked only after the join. An ASSERT here could return while the thread is
    // still joinable, and destroying such a thread ends the whole test program.
    const RunResult made = run_v10tool({"make", "cube", "-o", "out.v10"}, directory.path());
    // Had v10tool never opened the FIFO, the reader would wait for ever: a writer that opens
    // and closes it without a byte ends its read.
    while (!read) {
        // With O_NONBLOCK, opening a FIFO for writing fails at once when no one has it open for
        // reading, instead of waiting. A negative result therefore means only that the reader has
        // not reached its open or has already finished, and the loop looks again after 10 ms.
        if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader.join();
    EXPECT_EQ(made.status, 0) << describe(made);
    EXPECT_EQ(received, cube_bytes);
    // The bytes must go through the FIFO itself: a finished file renamed over it would leave a
    // regular file here.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(StandardOutput, AReportThatCannotBeWrittenFailsTheCommand)
{
    struct Way {
        const char* what;
        std::string prologue;
        std::string redirection;
        std::string reason;
    };
    // In the last way, `4<>pipe` opens the FIFO for both directions and so does not wait for a
    // partner; `5>pipe` then finds a reader and does not wait either. Closing 4 takes the only
    // reader away. The redirection makes standard output a copy of 5 and closes 5, leaving v10tool
    // a pipe whose writes fail with "Broken pipe".
    const std::vector<Way> ways{
        {"a full device", "", ">/dev/full", "No space left on device"},
        {"closed", "", ">&-", "Bad file descriptor"},
        // A pipe whose reading end is closed, with SIGPIPE ignored so that the write fails
        // instead of ending the program.
        {"a pipe no one reads", "trap '' PIPE\nmkfifo pipe && exec 4<>pipe 5>pipe 4<&-", ">&5 5>&-", "Broken pipe"},
    };
    // The object or the model itself to standard output: the one line says the write failed,
    // and no "wrote standard output" comes before it.
    const std::vector<std::vector<std::string>> commands{{"info", "object.v10"},
                                                         {"make", "cube", "-o", "made.v10"},
                                                         {"--help"},
                                                         {"make", "cube", "-o", "-"},
                                                         {"export", "object.v10", "-o", "-"}};
    const std::vector<std::uint8_t> cube_bytes = made_cube();
    for (const Way& way : ways) {
        // Each way meets each command, 3 times 5 runs, because the report, the help text and the
        // object itself must all fail alike: status 1 and the same single line.
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(std::string(way.what) + ": " + spaced_words(command));
            TemporaryDirectory directory;
            write_bytes(directory / "object.v10", v10_bytes(cube(100)));
            const RunResult result =
                run_v10tool_in_shell(way.prologue, command, directory.path(), way.redirection);
            EXPECT_EQ(result.status, 1) << describe(result);
            EXPECT_EQ(result.err, "v10tool: cannot write standard output: " + way.reason + "\n");
            // Only this command writes a file besides its report. The closed case is the delicate
            // one: an open takes the lowest free descriptor, so with standard output closed the
            // object's file could become descriptor 1 and receive the report after its own bytes.
            if (command.back() == "made.v10") {
                // The object is whole: the report went nowhere, in particular not into it.
                EXPECT_EQ(read_bytes(directory / "made.v10"), cube_bytes);
            }
        }
    }
}

}  // namespace
}  // namespace emberglass::tool_tests
