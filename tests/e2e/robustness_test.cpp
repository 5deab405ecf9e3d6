// What the demo does with the files and streams around it when they are not what a happy run
// expects: a recording's destination that already holds something (a clip, the object itself, a
// link, a FIFO, a device), files to load that cannot be read, typed names and listed names that
// are not plain text, and outputs that cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "video_support.h"

namespace emberglass::e2e {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Takes the text by its length and adds no terminating NUL, so a file written from the result is
// exactly as long as the text.
Bytes bytes_of(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

bool is_gif(const fs::path& path)
{
    // The size test comes first because the next two read six bytes from the front and one from
    // the back. The final ';' is the GIF trailer, so a clip cut off before its end fails even when
    // its header is right.
    const Bytes bytes = read_bytes(path);
    return bytes.size() > 6 && std::string(bytes.begin(), bytes.begin() + 6) == "GIF89a" && bytes.back() == ';';
}

// The end of the line that says the palette is missing, DIRECTORY standing for where it was looked for.
constexpr std::string_view where_the_palette_was_looked_for =
    " (looked for in DIRECTORY; --palette FILE names another, or give the object's path on the command line to run "
    "in its directory)\n";

// `text` with DIRECTORY replaced by `directory`.
std::string in_directory(std::string text, const fs::path& directory)
{
    // Replaces the first DIRECTORY and leaves a text without one unchanged, so a table of expected
    // messages can be passed through here whether or not an entry names a directory.
    if (const std::size_t at = text.find("DIRECTORY"); at != std::string::npos) {
        text.replace(at, std::string_view("DIRECTORY").size(), directory.string());
    }
    return text;
}

bool is_one_line(std::string_view text)
{
    // The size test rejects a lone newline, and the count rejects a second line: "a\n" passes,
    // while "\n", "a" and "a\nb\n" do not.
    return text.size() > 1 && text.ends_with('\n') && std::count(text.begin(), text.end(), '\n') == 1;
}

// Gives a run the object and its palette in its own current directory, the place where a bare file
// name and the default palette are looked for. Tests that list the directory afterwards count on
// these two names being there beside the output.
void set_up_torus(const TemporaryDirectory& directory)
{
    copy_asset("torus.v10", directory.path());
    copy_asset("fire2.pal", directory.path());
}

// These bytes are no valid clip of any kind, so one value serves for each ending: a replaced file
// cannot compare equal to it, and a truncated or partly written one shows as a difference.
const Bytes old_clip = bytes_of("an older clip, kept unless a new one is complete");

// The kinds of clip this build records (and these tests can read): the GIF, and the video
// clips where the build and ffprobe have them. `whole` says whether the bytes received are a
// complete clip of a 3-frame run from the fade: 128 refreshes of fade, then the 3 frames.
struct ClipKind {
    // Used both as the extension after "clip." and as the value of --record-format, so it has to
    // be a word that the program accepts in both places.
    std::string ending;
    // The directory is there for checks that need the bytes in a file, as ffprobe does; the GIF
    // check looks at the bytes alone and ignores it.
    std::function<bool(const fs::path& directory, const std::string& bytes)> whole;
};

// Puts the received bytes in a file so that ffprobe can count the frames it decodes. The copy is
// removed before returning because callers compare the directory's listing right afterwards, and a
// leftover would look like a temporary file of the run.
bool probes_as_whole_run(const fs::path& directory, const std::string& bytes, const std::string& ending)
{
    const fs::path copy = directory / ("received." + ending);
    write_bytes(copy, bytes_of(bytes));
    const auto stream = probe_clip(copy);
    fs::remove(copy);
    // 128 refreshes of fade and 3 animated frames make 131. The count arrives as text and is
    // compared as text. A run with another number of frames would need another number here.
    return stream.at("nb_read_frames") == "131";
}

// The GIF is there in any build; the video kinds join it when the build and the tools allow. Tests
// loop over the result, so on a machine without video support they cover fewer kinds instead of
// failing.
std::vector<ClipKind> recorded_kinds()
{
    std::vector<ClipKind> kinds{{"gif", [](const fs::path&, const std::string& bytes) {
                                     return bytes.starts_with("GIF89a") && bytes.ends_with(";");
                                 }}};
    // A non-empty answer means that video clips cannot be tested here.
    if (!video_tests_unavailable().empty()) {
        return kinds;
    }
    // The index first: moved there at the end in a file, and in a stream an empty one that
    // fragments follow.
    kinds.push_back({"mp4", [](const fs::path& directory, const std::string& bytes) {
                         const std::vector<std::string> boxes = mp4_boxes(Bytes(bytes.begin(), bytes.end()));
                         // The size is tested before the boxes are indexed, and the order of the
                         // boxes before ffprobe is started, so a malformed clip is turned down
                         // without running another program.
                         return boxes.size() > 2 && boxes[0] == "ftyp" && boxes[1] == "moov" &&
                                probes_as_whole_run(directory, bytes, "mp4");
                     }});
    for (const std::string ending : {"webm", "mkv"}) {
        // The ending is captured by value: the function is called long after this loop's variable
        // has gone.
        kinds.push_back({ending, [ending](const fs::path& directory, const std::string& bytes) {
                             // These four bytes are the EBML header's ID, with which both WebM and
                             // Matroska begin. They cannot tell the two apart, so the ending is
                             // passed on to name the file that is probed.
                             return bytes.starts_with("\x1A\x45\xDF\xA3") &&
                                    probes_as_whole_run(directory, bytes, ending);
                         }});
    }
    return kinds;
}

// Runs one table of destinations through the same steps: prepare the directory, record 3 frames,
// compare the exit status and part of standard error, then let the case inspect what is left. A
// null prepare is skipped, but check is called for each case and must be set.
TEST(RecordingDestination, WhatIsThereIsKeptUnlessTheClipIsCompleteAndNoTemporaryIsLeft)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;  // in the run's directory, beside torus and fire2.pal
        std::string record;                             // --record
        std::string input;
        int status;
        // Looked for with find, so an empty text matches whatever standard error holds; such a
        // case makes no claim about the message.
        std::string error;                              // part of standard error
        std::function<void(const fs::path&)> check;
        // Has a default so that the GIF cases, which need no further option, can leave it out.
        std::vector<std::string> options{};             // besides --record
    };
    // The originals are read from the assets, not from a run's directory, so that they cannot have
    // been changed by the run they are compared with. The checks below hold them by reference, so
    // they must outlive the table.
    const Bytes torus = read_bytes(assets_directory / "torus.v10");
    const Bytes palette = read_bytes(assets_directory / "fire2.pal");
    const auto old_clip_beside = [](const fs::path& d) { write_bytes(d / "clip.gif", old_clip); };
    const auto old_clip_kept = [](const fs::path& d) {
        EXPECT_EQ(read_bytes(d / "clip.gif"), old_clip);
        // The whole listing is compared, so a temporary file fails the test whatever its name is.
        EXPECT_EQ(entry_names(d), (std::vector<std::string>{"clip.gif", "fire2.pal", "torus.v10"}));
    };
    std::vector<Case> cases{
        {"an object that fails to load", old_clip_beside, "clip.gif", "missing.v10\n", 1,
         "emberglass: cannot open 'missing.v10': No such file or directory", old_clip_kept},
        {"the end of input at the prompt", old_clip_beside, "clip.gif", "", 1, "", old_clip_kept},
        {"a complete run replaces the old clip", old_clip_beside, "clip.gif", "torus.v10\n", 0, "",
         [](const fs::path& d) {
             EXPECT_TRUE(is_gif(d / "clip.gif"));
             // Success must leave as few files as failure does: the new clip stands under the old
             // name, with nothing beside it.
             EXPECT_EQ(entry_names(d), (std::vector<std::string>{"clip.gif", "fire2.pal", "torus.v10"}));
         }},
        {"the object being loaded", nullptr, "torus.v10", "torus.v10\n", 1,
         "emberglass: cannot record to 'torus.v10': it is the object being loaded ('torus.v10')\n",
         [&](const fs::path& d) {
             // Recording here would destroy the very file that the run reads, so the object must
             // come through byte for byte.
             EXPECT_EQ(read_bytes(d / "torus.v10"), torus);
             EXPECT_EQ(entry_names(d), (std::vector<std::string>{"fire2.pal", "torus.v10"}));
         }},
        {"the palette being loaded", nullptr, "fire2.pal", "torus.v10\n", 1,
         "emberglass: cannot record to 'fire2.pal': it is the palette being loaded ('fire2.pal')\n",
         [&](const fs::path& d) { EXPECT_EQ(read_bytes(d / "fire2.pal"), palette); }},
        {"a link to the object", [](const fs::path& d) { fs::create_symlink("torus.v10", d / "link.gif"); },
         "link.gif", "torus.v10\n", 1, "it is the object being loaded",
         [&](const fs::path& d) {
             // The link has another name than the object, so comparing names would not find the
             // clash; the file it leads to has to be compared.
             EXPECT_EQ(read_bytes(d / "torus.v10"), torus);
             EXPECT_TRUE(fs::is_symlink(d / "link.gif"));
         }},
        {"a link to an older clip: the target gets the clip, the link stays",
         [](const fs::path& d) {
             fs::create_directory(d / "clips");
             write_bytes(d / "clips" / "clip.gif", old_clip);
             // A relative target is resolved from the directory that holds the link, so this one
             // leads to clips/clip.gif under the run's directory.
             fs::create_symlink("clips/clip.gif", d / "link.gif");
         },
         "link.gif", "torus.v10\n", 0, "",
         [](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "link.gif"));
             // Comparing the stored target as well as the type catches a link that was removed and
             // made anew with another path.
             EXPECT_EQ(fs::read_symlink(d / "link.gif"), "clips/clip.gif");
             EXPECT_TRUE(is_gif(d / "clips" / "clip.gif"));
             // Looks beside the target, not beside the link, because a temporary file made for the
             // replacement could have been left there.
             EXPECT_EQ(entry_names(d / "clips"), std::vector<std::string>{"clip.gif"});
         }},
        {"a link to an older clip, and the load fails",
         [](const fs::path& d) {
             write_bytes(d / "clip.gif", old_clip);
             fs::create_symlink("clip.gif", d / "link.gif");
         },
         "link.gif", "missing.v10\n", 1, "",
         [](const fs::path& d) {
             EXPECT_EQ(read_bytes(d / "clip.gif"), old_clip);
             EXPECT_TRUE(fs::is_symlink(d / "link.gif"));
         }},
        {"a device that takes everything", nullptr, "/dev/null", "torus.v10\n", 0, "",
         [](const fs::path& d) {
             // A run that replaced its destination by renaming a file over it could, as root, turn
             // the null device into a regular file. A device has to be written in place.
             EXPECT_TRUE(fs::is_character_file("/dev/null"));
             EXPECT_EQ(entry_names(d), (std::vector<std::string>{"fire2.pal", "torus.v10"}));
         }},
        {"a full device", nullptr, "/dev/full", "torus.v10\n", 1,
         "emberglass: cannot record to '/dev/full': No space left on device\n",
         [](const fs::path&) { EXPECT_TRUE(fs::is_character_file("/dev/full")); }},
        {"a directory", [](const fs::path& d) { fs::create_directory(d / "clip.gif"); }, "clip.gif", "torus.v10\n",
         1, "emberglass: cannot record to 'clip.gif': Is a directory\n",
         [](const fs::path& d) { EXPECT_TRUE(fs::is_directory(d / "clip.gif")); }},
    };
    std::vector<Case> video_cases;
    for (const ClipKind& kind : recorded_kinds()) {
        // The GIF cases are already in the table above.
        if (kind.ending == "gif") {
            continue;
        }
        const std::string name = "clip." + kind.ending;
        // The name /dev/full has no ending from which a kind could be taken, so --record-format
        // has to say which clip to write.
        video_cases.push_back({"a full device, for a video clip", nullptr, "/dev/full", "torus.v10\n", 1,
                               "emberglass: cannot record to '/dev/full': No space left on device\n",
                               [](const fs::path&) { EXPECT_TRUE(fs::is_character_file("/dev/full")); },
                               {"--record-format", kind.ending}});
        // The name and the kind are captured by value, since both belong to this loop and the
        // functions are called from the later one.
        video_cases.push_back({"a complete run replaces an old video clip",
                               [name](const fs::path& d) { write_bytes(d / name, old_clip); }, name, "torus.v10\n", 0,
                               "", [name, kind](const fs::path& d) {
                                   const Bytes clip = read_bytes(d / name);
                                   // The check writes and removes a copy in the same directory, so
                                   // it has to be finished before the listing on the next line is
                                   // taken.
                                   EXPECT_TRUE(kind.whole(d, std::string(clip.begin(), clip.end())));
                                   EXPECT_EQ(entry_names(d), (std::vector<std::string>{name, "fire2.pal", "torus.v10"}));
                               }});
        video_cases.push_back({"a video clip fails to load its object",
                               [name](const fs::path& d) { write_bytes(d / name, old_clip); }, name, "missing.v10\n",
                               1, "emberglass: cannot open 'missing.v10'", [name](const fs::path& d) {
                                   EXPECT_EQ(read_bytes(d / name), old_clip);
                                   EXPECT_EQ(entry_names(d), (std::vector<std::string>{name, "fire2.pal", "torus.v10"}));
                               }});
    }
    cases.insert(cases.end(), video_cases.begin(), video_cases.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        set_up_torus(directory);
        if (c.prepare) {
            c.prepare(directory.path());
        }
        // Three frames is the length that the whole-clip checks are written for: 131 pictures with
        // the fade.
        std::vector<std::string> arguments{"--display", "headless", "--frames", "3", "--record", c.record};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult result = run_program(directory.path(), arguments, c.input);
        // Both halves are needed, since a run ended by a signal has no exit status to compare.
        EXPECT_TRUE(result.exited && result.status == c.status) << describe(result);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << describe(result);
        if (c.status != 0) {
            // The search is for the name with its capital, as the banner has it. A run that cannot
            // record must end without having shown the banner.
            EXPECT_EQ(result.out.find("Emberglass"), std::string::npos) << "the banner was printed";
        }
        c.check(directory.path());
    }
}

// A clip ended before it is complete, by SIGTERM or SIGKILL while it is being written or by a
// file that cannot grow (the file size limit, as a full disk, whether or not the shell leaves
// the limit's signal to end the run): the old clip is kept, nothing temporary is left, and a
// failure says why.
TEST(RecordingDestination, AnInterruptedOrFailedRecordingLeavesTheOldClipAndNoTemporary)
{
    // Starts a run without --frames, so that no frame count ends it and the signal does. It waits
    // until the clip has bytes in it, lets it grow, sends the signal and requires that the process
    // died of that very signal.
    const auto interrupted = [](const fs::path& directory, const std::string& name, int signal_number) {
        RunningProgram program(directory, {"--display", "headless", "--record", name}, "torus.v10\n");
        // The clip is being written once the program writes a file in the directory with no name there.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // No unfinished file and an unfinished file of no bytes both count as not begun. The
        // deadline of 20 seconds keeps the loop from hanging when the run never starts a clip.
        while (unfinished_file_bytes(program.id(), directory).value_or(0) == 0 &&
               std::chrono::steady_clock::now() < limit) {
            program.pump(std::chrono::milliseconds(20));
        }
        // An EXPECT, not an ASSERT, so that the lines below still end the child and collect it
        // when no clip was begun.
        EXPECT_GT(unfinished_file_bytes(program.id(), directory).value_or(0), 0u) << "no clip was begun\n"
                                                                                << program.err();
        program.pump(std::chrono::milliseconds(300));  // well into the clip, its file grown
        ::kill(program.id(), signal_number);
        const RunResult result = program.wait(std::chrono::seconds(10));
        // Exiting with a status would not do: whoever started the program has to be able to see
        // that it was ended by the signal.
        EXPECT_TRUE(!result.exited && result.signal == signal_number) << describe(result);
    };
    const auto cannot_grow = [](const fs::path& directory, const std::string& name, const std::string& trap) {
        // 16 KiB a file at most; the write that goes past it fails, whatever the limit's signal does.
        const RunResult result = run_executable(
            "/bin/sh", directory,
            {"-c", trap + "ulimit -f 16 && exec \"$0\" \"$@\"", program_path.string(), "--display", "headless",
             "--frames", "30", "--record", name},
            "torus.v10\n");
        EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
        // Just the end of standard error is compared, which leaves room for other text before the
        // reason.
        EXPECT_TRUE(result.err.ends_with("emberglass: cannot record to '" + name + "': File too large\n"))
            << describe(result);
    };
    using End = std::function<void(const fs::path&, const std::string&)>;
    // Four ways to end a recording early. SIGKILL cannot be caught, so no cleanup by the program
    // can pass that case. An ignored signal stays ignored across exec, so the trap makes the write
    // fail with an error, while without it the limit's signal has its default action unless the
    // program changes that.
    const std::vector<std::pair<const char*, End>> ends{
        {"SIGTERM", [&](const fs::path& d, const std::string& n) { interrupted(d, n, SIGTERM); }},
        {"SIGKILL", [&](const fs::path& d, const std::string& n) { interrupted(d, n, SIGKILL); }},
        {"a file that cannot grow", [&](const fs::path& d, const std::string& n) { cannot_grow(d, n, "trap '' XFSZ; "); }},
        {"a file that cannot grow, its signal left as it is",
         [&](const fs::path& d, const std::string& n) { cannot_grow(d, n, ""); }},
    };
    for (const ClipKind& kind : recorded_kinds()) {
        // Each pair of kind and ending gets a directory of its own, so that what one run leaves
        // cannot be taken for the work of the next.
        for (const auto& [how, end] : ends) {
            SCOPED_TRACE(kind.ending + ", " + how);
            const std::string name = "clip." + kind.ending;
            TemporaryDirectory directory;
            set_up_torus(directory);
            write_bytes(directory / name, old_clip);
            end(directory.path(), name);
            EXPECT_EQ(read_bytes(directory / name), old_clip);
            EXPECT_EQ(entry_names(directory.path()), (std::vector<std::string>{name, "fire2.pal", "torus.v10"}));
        }
    }
}

// A FIFO takes the clip as it is made, whether its reader is there first or comes later: then
// the run says once that it waits for one, and waits.
TEST(RecordingDestination, AFifoIsWrittenInPlaceAndStaysAFifo)
{
    // Each kind is recorded with the reader there first and with the reader arriving later. The
    // bytes received must form a whole clip although a FIFO cannot be rewound to mend a header at
    // the end.
    for (const ClipKind& kind : recorded_kinds()) {
        for (const bool reader_first : {true, false}) {
            SCOPED_TRACE(kind.ending + (reader_first ? ", the reader there first" : ", the reader later"));
            TemporaryDirectory directory;
            set_up_torus(directory);
            const fs::path fifo = directory / ("clip." + kind.ending);
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            // The message names the FIFO as --record gave it, by its file name alone, since the
            // run starts in the FIFO's directory.
            const std::string waiting =
                "emberglass: '" + fifo.filename().string() + "' is a FIFO with no reader yet: the run waits until one opens it\n";
            // Opened without waiting for the writer; reads until the writer has come and gone.
            int reader = reader_first ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
            RunningProgram program(directory.path(),
                                   {"--display", "headless", "--frames", "3", "--record", fifo.filename().string()},
                                   "torus.v10\n");
            if (!reader_first) {
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                // The message is the sign that the run has reached the FIFO. Opening the reader
                // before it appears would test the other order.
                while (program.err().find(waiting) == std::string::npos && std::chrono::steady_clock::now() < limit) {
                    program.pump(std::chrono::milliseconds(20));
                }
                // Still waiting, with nothing written yet.
                program.pump(std::chrono::milliseconds(200));
                // A run that gave up, or treated the lack of a reader as an error, would have
                // ended by now.
                EXPECT_TRUE(program.running());
                // Nonblocking again, so that the test itself cannot hang here if the program has
                // gone.
                reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            }
            // Tested before the thread exists: an ASSERT returns from the test, and destroying a
            // thread that has not been joined ends the whole process.
            ASSERT_GE(reader, 0);
            std::string received;
            // The FIFO has to be emptied while the run is being waited for. It holds a limited
            // number of bytes, and once full it would block the program's write, so reading after
            // the wait could leave both sides stuck.
            std::thread reading([&] {
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (std::chrono::steady_clock::now() < limit) {
                    char bytes[65536];
                    const ssize_t count = read(reader, bytes, sizeof bytes);
                    // Three answers are possible. Bytes are kept. Zero after some bytes means the
                    // writer has closed, so the clip is over; zero before any means no writer has
                    // come yet. An error such as EAGAIN means a writer with nothing ready. The
                    // last two sleep 5 ms and try again until the deadline.
                    if (count > 0) {
                        received.append(bytes, static_cast<std::size_t>(count));
                    } else if (count == 0 && !received.empty()) {
                        return;
                    } else {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                }
            });
            const RunResult result = program.wait(std::chrono::seconds(30));
            // Joining before the descriptor is closed keeps the thread from reading a closed one,
            // and joining before `received` is looked at keeps two threads from using the string
            // at once.
            reading.join();
            close(reader);
            EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
            // With the reader there first nothing at all may be said, and with a later one the
            // waiting line must stand alone, exactly once.
            EXPECT_EQ(result.err, reader_first ? "" : waiting);
            EXPECT_TRUE(fs::is_fifo(fifo));
            EXPECT_TRUE(kind.whole(directory.path(), received)) << received.size() << " bytes";
        }
    }
}

TEST(RecordingDestination, StandardOutputCarriesTheClipAndStandardErrorTheDialogue)
{
    for (const ClipKind& kind : recorded_kinds()) {
        SCOPED_TRACE(kind.ending);
        TemporaryDirectory directory;
        set_up_torus(directory);
        // With "-" there is no file name to show the kind, so --record-format gives it.
        const RunResult result = run_program(
            directory.path(),
            {"--display", "headless", "--frames", "3", "--record", "-", "--record-format", kind.ending}, "torus.v10\n");
        EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
        EXPECT_TRUE(kind.whole(directory.path(), result.out)) << result.out.size() << " bytes";
        // Compared in full: the listing, the prompt with the echoed name, and the banner. Text
        // that strayed to standard output would instead be found inside the clip and spoil it
        // there.
        EXPECT_EQ(result.err, "torus.v10\n" + piped_prompt("torus.v10") + std::string(banner));
    }
}

// Records the same object unpaced for 3 and for 12 frames and compares how many pictures the two
// GIFs hold. The fade is the same in both, so the difference comes from the animated frames alone.
TEST(Recording, UnpacedEveryPictureIsRecordedOnceAtTheShortestDelay)
{
    struct Clip {
        std::vector<std::string> canvases;  // each canvas as its bytes, enough to compare them
        std::vector<int> delays;
    };
    std::vector<std::size_t> counts;
    for (const int frames : {3, 12}) {
        SCOPED_TRACE(frames);
        TemporaryDirectory directory;
        set_up_torus(directory);
        const RunResult result = run_program(directory.path(),
                                             {"--display", "headless", "--fps", "0", "--frames", std::to_string(frames),
                                              "--record", "clip.gif", "--dump-frames", "frames"},
                                             "torus.v10\n");
        ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
        const Bytes gif = read_bytes(directory / "clip.gif");
        // Each frame of the clip starts with a graphics control extension: 21 F9 04, its flags,
        // then the delay in 1/100 s.
        std::vector<int> delays;
        for (std::size_t i = 0; i + 6 < gif.size(); ++i) {
            if (gif[i] == 0x21 && gif[i + 1] == 0xF9 && gif[i + 2] == 0x04 && gif[i + 7] == 0x00) {
                // The delay is stored low byte first, and the shift binds tighter than the OR:
                // bytes 02 00 give 2, and 2C 01 give 300.
                delays.push_back(gif[i + 4] | gif[i + 5] << 8);
            }
        }
        // An ASSERT because the loop below subtracts the frame count from the size; with fewer
        // delays the unsigned result would wrap round to a huge index.
        ASSERT_GE(delays.size(), static_cast<std::size_t>(frames));
        // The animated frames all differ: each stands for one sample.
        for (std::size_t i = delays.size() - static_cast<std::size_t>(frames); i < delays.size(); ++i) {
            EXPECT_EQ(delays[i], 2) << "frame " << i;
        }
        // Applied to the fade as well, whose pictures may stand longer, but in whole steps of
        // 2/100 s and never for less than one step.
        for (const int delay : delays) {
            EXPECT_EQ(delay % 2, 0);
            EXPECT_GE(delay, 2);
        }
        counts.push_back(delays.size());
    }
    // The runs of 12 and 3 frames differ by 9. A picture merged, dropped or recorded twice would
    // change that difference.
    EXPECT_EQ(counts[1], counts[0] + 9) << "nine more animated frames, nine more pictures";
}

// Each case spoils one input, then checks both streams exactly: the demo's own text after the
// prompt on standard output, and the reason on standard error.
TEST(Loading, FilesThatCannotBeReadAreRefusedWithTheDemosTextAndTheReason)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;  // in a directory with torus.v10 (and fire2.pal)
        std::string input;
        std::string message;  // what follows the prompt on standard output
        std::string error;    // standard error, all of it
    };
    // Makes a prepare function for the given name. Whatever has the name is removed first, since
    // mkfifo fails on a name in use; removing a name that is not there does no harm, so it serves
    // for pipe.v10 as well as for fire2.pal.
    const auto fifo = [](const char* name) {
        return [name](const fs::path& d) {
            fs::remove(d / name);
            ASSERT_EQ(mkfifo((d / name).c_str(), 0600), 0);
        };
    };
    // The name with a NUL is built with an explicit length, because a plain literal would end at
    // the NUL: 9 characters, the NUL, 4 more and the newline make 15. Its complaint is on standard
    // output, and standard error stays empty.
    const std::vector<Case> cases{
        {"a missing object", nullptr, "missing.v10\n", "\n\nCannot open input file.\n",
         "emberglass: cannot open 'missing.v10': No such file or directory\n"},
        {"a FIFO as the object", fifo("pipe.v10"), "pipe.v10\n", "\n\nCannot open input file.\n",
         "emberglass: cannot open 'pipe.v10': it is a FIFO, not a regular file\n"},
        {"a device as the object", nullptr, "/dev/zero\n", "\n\nCannot open input file.\n",
         "emberglass: cannot open '/dev/zero': it is a character device, not a regular file\n"},
        {"a directory as the palette",
         [](const fs::path& d) {
             // The real palette has to go first, because its name is taken.
             fs::remove(d / "fire2.pal");
             fs::create_directory(d / "fire2.pal");
         },
         "torus.v10\n", "ERROR: Couldn't load palette data\n", "emberglass: cannot read 'fire2.pal': Is a directory\n"},
        {"a FIFO as the palette", fifo("fire2.pal"), "torus.v10\n", "ERROR: Couldn't load palette data\n",
         "emberglass: cannot open 'fire2.pal': it is a FIFO, not a regular file\n"},
        {"no palette", [](const fs::path& d) { fs::remove(d / "fire2.pal"); }, "torus.v10\n",
         "ERROR: Couldn't load palette data\n", "emberglass: cannot open 'fire2.pal': No such file or directory" +
         std::string(where_the_palette_was_looked_for)},
        {"a NUL byte in the typed name", nullptr, std::string("torus.v10\0.v10\n", 15),
         "\n\nThe file name contains a NUL byte, which no file name can hold.\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        set_up_torus(directory);
        if (c.prepare) {
            c.prepare(directory.path());
        }
        const RunResult result = run_program(directory.path(), {"--frames", "1", "--dump-frames", "frames"}, c.input);
        EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
        // The line read is echoed after the prompt, a NUL in it shown as '?'.
        std::string echoed = c.input.substr(0, c.input.find('\n'));
        // Done after the line has been cut at its newline, so just the name is changed: the typed
        // NUL case is expected back as "torus.v10?.v10".
        std::replace(echoed.begin(), echoed.end(), '\0', '?');
        const std::string prompted = piped_prompt(echoed);
        const std::size_t at = result.out.find(prompted);
        // The position is used to cut the output on the next line, so the test stops here if the
        // prompt is not found.
        ASSERT_NE(at, std::string::npos) << describe(result);
        // Compares everything from the prompt to the end of the output, so an extra line after the
        // message fails too.
        EXPECT_EQ(result.out.substr(at + prompted.size()), c.message);
        EXPECT_EQ(result.err, in_directory(c.error, directory.path()));
        EXPECT_FALSE(fs::exists(directory / "frames")) << "the frame directory was made before graphics began";
    }
}

// With both streams in one pipe or one file, the reason on standard error follows the demo's own
// line that it explains, and the prompt's line is ended (the name echoed) before either.
TEST(Loading, TheReasonFollowsTheDemosOwnLineInOnePipeOrFile)
{
    struct Case {
        const char* what;
        std::string input;
        std::string message;
    };
    const std::vector<Case> cases{
        {"no palette", "torus.v10\n",
         "ERROR: Couldn't load palette data\nemberglass: cannot open 'fire2.pal': No such file or directory" +
             std::string(where_the_palette_was_looked_for)},
        {"a missing object", "missing.v10\n",
         "\n\nCannot open input file.\nemberglass: cannot open 'missing.v10': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        for (const bool into_file : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (into_file ? ", into a file" : ", into a pipe"));
            TemporaryDirectory directory;
            // The palette is left out on purpose. One case needs it missing, and the other fails
            // on its object whether or not a palette is there.
            copy_asset("torus.v10", directory.path());
            // An empty path asks for the pipe, any other path for a file.
            const fs::path file = into_file ? directory / "both.txt" : fs::path();
            const RunResult result = run_program_interleaved(directory.path(), {"--frames", "1"}, c.input, file);
            EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
            // The input without its final newline is the name as the prompt echoes it. The whole
            // text is compared, because the order of the pieces from the two streams is the point
            // of this test.
            EXPECT_EQ(result.out, "torus.v10\n" + piped_prompt(c.input.substr(0, c.input.size() - 1)) +
                                      in_directory(c.message, directory.path()));
        }
    }
}

// Where the newcomer is stuck: nothing to choose from, or an object typed with a path whose
// palette is beside it rather than here. The demo's texts stay; one line says what to do.
TEST(Loading, NothingToChooseAndAPaletteElsewhereAreExplained)
{
    TemporaryDirectory empty;
    const RunResult nothing = run_program(empty.path(), {"--frames", "1"}, "torus.v10\n");
    EXPECT_TRUE(nothing.exited && nothing.status == 1) << describe(nothing);
    // With no object in the directory there is no listing line, so the output opens with the
    // prompt itself.
    EXPECT_EQ(nothing.out, piped_prompt("torus.v10") + "\n\nCannot open input file.\n");
    // Two separate lines: the hint that there is nothing to choose from, then the reason for the
    // name that was typed. The hint does not stop the run from asking.
    EXPECT_EQ(nothing.err, "emberglass: there is no .v10 object here to choose: give one's path, as in 'emberglass "
                           "path/to/torus.v10', or try 'emberglass --samples'\n"
                           "emberglass: cannot open 'torus.v10': No such file or directory\n");

    // Second half: both files are in a subdirectory and the run starts above it. The typed path
    // finds the object, but the palette is still looked for in the current directory, where there
    // is none.
    TemporaryDirectory root;
    fs::create_directory(root / "objects");
    copy_asset("torus.v10", root / "objects");
    copy_asset("fire2.pal", root / "objects");
    const RunResult elsewhere = run_program(root.path(), {"--frames", "1"}, "objects/torus.v10\n");
    EXPECT_TRUE(elsewhere.exited && elsewhere.status == 1) << describe(elsewhere);
    EXPECT_TRUE(elsewhere.out.ends_with("ERROR: Couldn't load palette data\n")) << describe(elsewhere);
    // The directory named as the place searched is the root, not objects/, which shows the reader
    // why the palette beside the object was not found.
    EXPECT_EQ(elsewhere.err, "emberglass: there is no .v10 object here to choose: give one's path, as in 'emberglass "
                             "path/to/torus.v10', or try 'emberglass --samples'\n" +
                                 in_directory("emberglass: cannot open 'fire2.pal': No such file or directory" +
                                                  std::string(where_the_palette_was_looked_for),
                                              root.path()));
}

TEST(Loading, AShortPaletteStillLeavesTheRestBlack)
{
    TemporaryDirectory directory;
    copy_asset("torus.v10", directory.path());
    // Three bytes are one colour's red, green and blue, so the file ends after the first of the
    // palette's 256 entries.
    write_bytes(directory / "fire2.pal", bytes_of("\x3f\x3f\x3f"));
    const RunResult result = run_program(directory.path(), {"--frames", "1", "--dump-frames", "frames"}, "torus.v10\n");
    ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
    const Png frame = read_png(directory / "frames" / frame_file_name(1));
    // The file's 0x3f becomes 255 in the picture, the brightest value of each scale.
    EXPECT_EQ(frame.palette[0], 255);
    // 256 colours of three bytes are 768; past the first colour there are 765, which is 255 * 3,
    // and each has to be zero.
    EXPECT_EQ(std::count(frame.palette.begin() + 3, frame.palette.end(), 0), 255 * 3);
}

TEST(Listing, ControlCharactersInNamesAreShownAsQuestionMarksAndTheRealNameStillOpens)
{
    TemporaryDirectory directory;
    copy_asset("fire2.pal", directory.path());
    // The literal is split because a hex escape takes as many hex digits as follow: unsplit, \x9b
    // would swallow the "31" after it.
    const std::string hostile = "a\x1b]0;owned\x07\xc2\x9b" "31m.v10";
    // ESC and BEL each give one mark. C2 9B is the UTF-8 form of a single control character,
    // U+009B, so its two bytes give one mark and not two.
    const std::string shown = "a?]0;owned??31m.v10";
    const std::string accented = "\xc3\xa9t\xc3\xa9.v10";  // valid UTF-8 is shown as it is
    fs::copy_file(assets_directory / "cube.v10", directory / hostile);
    fs::copy_file(assets_directory / "cube.v10", directory / accented);
    // What is typed is the real name with its control characters, not the form the listing shows.
    // A successful run proves that the marks are for display and do not change which file is
    // opened.
    const RunResult result = run_program(directory.path(), {"--frames", "1"}, hostile + "\n");
    EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
    // The listing is the first line of output. If there were no newline, npos + 1 would wrap to 0
    // and leave an empty listing, which the next checks report.
    const std::string listing = result.out.substr(0, result.out.find('\n') + 1);
    EXPECT_NE(listing.find(shown), std::string::npos) << listing;
    EXPECT_NE(listing.find(accented), std::string::npos) << listing;
    // Searches the whole output, so the echo of the typed name at the prompt is covered as well as
    // the listing.
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.out.find('\x07'), std::string::npos);
}

// The program with its standard output on `output` (a full device, a pipe nobody reads), its
// standard input from `input_file`, its standard error collected.
RunResult run_with_output(const fs::path& directory, const std::vector<std::string>& arguments, int output,
                          const fs::path& input_file)
{
    int error_pipe[2];
    if (pipe(error_pipe) != 0) {
        return {};
    }
    const std::string program = program_path.string();
    const pid_t child = fork();
    if (child == 0) {
        // Opened before the change of directory, so a relative input path would be resolved from
        // the test's own directory and not from the run's.
        const int input = open(input_file.c_str(), O_RDONLY);
        if (chdir(directory.c_str()) != 0 || input < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
            dup2(error_pipe[1], 2) < 0) {
            // _exit leaves the child without running the exit handlers and stream flushes copied
            // from the test process. 127 is what a shell gives for a command it could not run, and
            // differs from the statuses the tests expect.
            _exit(127);
        }
        // execv takes pointers to non-const characters but does not write through them. The
        // strings pointed to belong to the caller and to `program`, and stay alive until the call.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // An ignored signal stays ignored across execv, so without this the test process's own
        // setting could decide how a broken pipe ends the program.
        signal(SIGPIPE, SIG_DFL);  // as a shell starts it
        execv(program.c_str(), argv.data());
        // Reached when execv has failed, since on success it does not return.
        _exit(127);
    }
    // The parent must give up its copy of the write end: while any copy is open, the read below
    // would wait for more and never see the end.
    close(error_pipe[1]);
    RunResult result;
    char bytes[4096];
    // Reads to the end before waiting for the child. The other order could hang, with the child
    // blocked on a full pipe and the parent waiting for it to finish.
    for (ssize_t count; (count = read(error_pipe[0], bytes, sizeof bytes)) > 0;) {
        result.err.append(bytes, static_cast<std::size_t>(count));
    }
    close(error_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exited = WIFEXITED(status);
    // A run ended by a signal gets -1, which no exit status can be, and a run that exited gets
    // signal 0.
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

TEST(StandardOutput, AnOutputThatCannotBeWrittenEndsTheRunWithTheReason)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool closed_pipe;  // else /dev/full
        const char* error;
    };
    const std::vector<Case> cases{
        {"a full device", {"--frames", "1"}, false, "emberglass: cannot write standard output: No space left on device\n"},
        {"a pipe nobody reads", {"--frames", "1"}, true, "emberglass: cannot write standard output: Broken pipe\n"},
        {"--help on a full device", {"--help"}, false,
         "emberglass: cannot write standard output: No space left on device\n"},
    };
    // One directory serves the whole table, because none of these runs is given an option that
    // writes files.
    TemporaryDirectory directory;
    set_up_torus(directory);
    write_bytes(directory / "answer", bytes_of("torus.v10\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int output = -1;
        int ends[2] = {-1, -1};
        if (c.closed_pipe) {
            ASSERT_EQ(pipe(ends), 0);
            // With no reader left, a write raises SIGPIPE, or fails with a broken pipe where that
            // signal is not deadly. The child starts with the signal's default action, so the
            // expected status 1 shows that the program itself keeps the signal from ending it.
            close(ends[0]);  // nobody will read
            output = ends[1];
        } else {
            // Opening this device succeeds; it is each write to it that fails for lack of space.
            output = open("/dev/full", O_WRONLY);
            ASSERT_GE(output, 0);
        }
        const RunResult result = run_with_output(directory.path(), c.arguments, output, directory / "answer");
        // Closes the test's copy, which in the pipe case is the remaining write end.
        close(output);
        EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
        EXPECT_EQ(result.err, c.error);
    }
}

TEST(FrameDump, AFrameThatCannotBeWrittenEndsTheRunNamingItWithEveryEarlierFrameWrittenAndNoLaterOne)
{
    // The frames are made side by side: a failure late in the run must still be the one named,
    // with the files before it complete and none after it.
    for (const int failing : {0, 37}) {
        SCOPED_TRACE(failing);
        TemporaryDirectory directory;
        set_up_torus(directory);
        fs::create_directory(directory / "frames");
        // The FIFO is put at one frame's name before the run, so exactly that frame is refused
        // while its neighbours could be written.
        ASSERT_EQ(mkfifo((directory / "frames" / frame_file_name(failing)).c_str(), 0600), 0);
        const RunResult result = run_program(
            directory.path(), {"--display", "headless", "--fps", "0", "--frames", "60", "--dump-frames", "frames"},
            "torus.v10\n");
        EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
        EXPECT_EQ(result.err,
                  "emberglass: cannot write frames/" + frame_file_name(failing) + ": it is a FIFO, not a regular file\n");
        // The failing name belongs to the list because the FIFO still stands there. For 37 that
        // makes 38 names: 37 frames, 0 to 36, and the FIFO. For 0 it is the FIFO alone.
        std::vector<std::string> written;
        for (int frame = 0; frame <= failing; ++frame) {
            written.push_back(frame_file_name(frame));
        }
        EXPECT_EQ(entry_names(directory / "frames"), written);
        EXPECT_TRUE(fs::is_fifo(directory / "frames" / frame_file_name(failing)));
    }
}

// What may stand at the name of a file of a directory of outputs (a frame, an inside still): an
// old file, replaced by a new one, and anything else refused with its reason, untouched.
struct AtAnOutputsName {
    const char* what;
    // Gets the run's directory, where the object and the palette are, and the full path of the
    // output's name, where the obstacle is to be made.
    std::function<void(const fs::path& run, const fs::path& entry)> prepare;
    std::string reason;  // after "cannot write PATH: "; empty: the run succeeds
    // Set for the device node, which an ordinary user may not create; the test passes over such a
    // case when it is not run as root.
    bool needs_root = false;
};

std::vector<AtAnOutputsName> what_may_stand_at_an_outputs_name()
{
    // A relative link is resolved from its own directory, so the targets are computed from the
    // entry's parent: for an entry in out/, the object becomes ../torus.v10. The hard links come
    // last and have another reason: by type they are regular files, so they are recognised by
    // being the same file as an input.
    return {
        {"an old file, a regular file", [](const fs::path&, const fs::path& p) { write_bytes(p, bytes_of("old")); }, ""},
        {"a link to the object",
         [](const fs::path& d, const fs::path& p) { fs::create_symlink(fs::relative(d / "torus.v10", p.parent_path()), p); },
         "it is a symbolic link, not a regular file"},
        {"a link to a file elsewhere",
         [](const fs::path& d, const fs::path& p) { fs::create_symlink(fs::relative(d / "outside", p.parent_path()), p); },
         "it is a symbolic link, not a regular file"},
        {"a dangling link", [](const fs::path&, const fs::path& p) { fs::create_symlink("../nowhere", p); },
         "it is a symbolic link, not a regular file"},
        {"a FIFO", [](const fs::path&, const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "it is a FIFO, not a regular file"},
        {"a character device (the null device's numbers)",
         [](const fs::path&, const fs::path& p) { ASSERT_EQ(mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
         "it is a character device, not a regular file", true},
        {"a directory", [](const fs::path&, const fs::path& p) { fs::create_directory(p); },
         "it is a directory, not a regular file"},
        {"a hard link to the palette", [](const fs::path& d, const fs::path& p) { fs::create_hard_link(d / "fire2.pal", p); },
         "it is the palette being loaded ('fire2.pal')"},
        {"a hard link to the object", [](const fs::path& d, const fs::path& p) { fs::create_hard_link(d / "torus.v10", p); },
         "it is the object being loaded ('torus.v10')"},
    };
}

// Combines both kinds of output directory with each thing that may stand at a name. Success must
// give a new picture in the full set of files; a refusal must keep the files written before it,
// the obstacle as it was, and nothing more.
TEST(OutputDirectories, WhatStandsAtAFramesOrAStillsNameIsReplacedByANewFileOrRefusedButNeverWrittenThrough)
{
    struct Output {
        std::vector<std::string> arguments;  // the directory is "out"
        std::string entry;                   // the second file written
        // The two outputs word their messages differently: a frame's path stands bare, a still's
        // in quotes.
        std::string shown;                   // how a message names it
        // In order of name, for comparison with the directory's listing; this is not the order in
        // which the stills are written.
        std::vector<std::string> written;    // every file, when all goes well
        std::uint32_t width;                 // of the entry's picture
    };
    const std::vector<Output> outputs{
        {{"--dump-frames", "out"}, frame_file_name(2), "out/" + frame_file_name(2),
         {frame_file_name(0), frame_file_name(1), frame_file_name(2), frame_file_name(3)}, 320},
        {{"--inside-stills", "out"}, "inside-triangles.png", "'out/inside-triangles.png'",
         {"inside-dirty.png", "inside-fire.png", "inside-texture-triangles.png", "inside-triangles.png"}, 640},
    };
    const Bytes torus = read_bytes(assets_directory / "torus.v10");
    const Bytes palette = read_bytes(assets_directory / "fire2.pal");
    // Stands for a file that has nothing to do with the run and can be reached through one of the
    // links.
    const Bytes outside = bytes_of("a file of someone else's, outside the outputs");
    for (const Output& output : outputs) {
        // What comes before the entry, in the order the files are written.
        const std::vector<std::string> before =
            output.arguments[0] == "--dump-frames" ? std::vector<std::string>{frame_file_name(0), frame_file_name(1)}
                                                   : std::vector<std::string>{"inside-fire.png"};
        for (const AtAnOutputsName& c : what_may_stand_at_an_outputs_name()) {
            SCOPED_TRACE(output.arguments[0] + ": " + c.what);
            if (c.needs_root && geteuid() != 0) {
                // Passes over one case; GTEST_SKIP would end the test and lose the cases after it.
                continue;
            }
            TemporaryDirectory directory;
            set_up_torus(directory);
            write_bytes(directory / "outside", outside);
            fs::create_directory(directory / "out");
            c.prepare(directory.path(), directory / "out" / output.entry);
            // symlink_status does not follow a link, so a link is recorded as a link and not as
            // what it points to. The same call after the run shows whether the obstacle was
            // replaced.
            const fs::file_type kind = fs::symlink_status(directory / "out" / output.entry).type();
            std::vector<std::string> arguments{"--display", "headless", "--frames", "3"};
            arguments.insert(arguments.end(), output.arguments.begin(), output.arguments.end());
            // With the object on the command line no name is typed, so the input can be empty.
            arguments.push_back("torus.v10");
            const RunResult result = run_program(directory.path(), arguments, "");
            // Opening a FIFO for writing waits for a reader, so a program that opened the entry
            // without looking first would hang here instead of failing.
            EXPECT_FALSE(result.timed_out) << describe(result);
            EXPECT_TRUE(result.exited && result.status == (c.reason.empty() ? 0 : 1)) << describe(result);
            EXPECT_EQ(result.err, c.reason.empty() ? "" : "emberglass: cannot write " + output.shown + ": " + c.reason + "\n");
            // Compared in each case, since the links make these three files reachable under the
            // output's name: writing through one would leave the directory looking right and spoil
            // the file elsewhere.
            EXPECT_EQ(read_bytes(directory / "torus.v10"), torus);
            EXPECT_EQ(read_bytes(directory / "fire2.pal"), palette);
            EXPECT_EQ(read_bytes(directory / "outside"), outside);
            const std::vector<std::string> names = entry_names(directory / "out");
            if (c.reason.empty()) {
                EXPECT_EQ(names, output.written);
                // The old content was no picture, so reading one of the right width shows that the
                // entry was really replaced.
                EXPECT_EQ(read_png(directory / "out" / output.entry).width, output.width);
            } else {
                std::vector<std::string> left = before;
                left.push_back(output.entry);
                // The entry was added at the end, so the names are put in order before they are
                // compared with the listing.
                std::sort(left.begin(), left.end());
                EXPECT_EQ(names, left) << "a file after the refused one, or a temporary file, was left";
                EXPECT_EQ(fs::symlink_status(directory / "out" / output.entry).type(), kind);
            }
        }
    }
}

TEST(OutputDirectories, ALinkAsTheDirectoryIsRefusedBeforeTheDialogue)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases{
        {{"--dump-frames", "out"}, "emberglass: cannot use 'out' for frames: it is a symbolic link, not a directory\n"},
        {{"--inside-stills", "out"},
         "emberglass: cannot use 'out' for the inside stills: it is a symbolic link, not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        TemporaryDirectory directory;
        set_up_torus(directory);
        fs::create_directory(directory / "elsewhere");
        // The link leads to a directory that exists and could be written to, so the refusal can
        // come just from its being a link.
        fs::create_directory_symlink("elsewhere", directory / "out");
        std::vector<std::string> arguments{"--display", "headless", "--frames", "3"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult result = run_program(directory.path(), arguments, "torus.v10\n");
        EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
        EXPECT_EQ(result.err, c.error);
        // Nothing at all on standard output: no listing and no prompt, so the user is not asked
        // for a name in a run that cannot go on.
        EXPECT_EQ(result.out, "");
        // Would hold files if the link had been followed before the refusal.
        EXPECT_TRUE(entry_names(directory / "elsewhere").empty());
    }
}

// A file that cannot grow past the file size limit (as on a full disk) ends the run with the
// system's reason and status 1, and leaves no cut or temporary file, for every output; the
// limit's signal is left as the shell has it, so the program itself must keep it from ending the run.
TEST(OutputDirectories, AFileSizeLimitEndsTheRunInOneLineAndLeavesNoCutFile)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string directory;
        std::string error;
    };
    const std::vector<Case> cases{
        {{"--dump-frames", "out"}, "out", "emberglass: cannot write out/" + frame_file_name(0) + ": File too large\n"},
        {{"--inside-stills", "out"}, "out", "emberglass: cannot write 'out/inside-fire.png': File too large\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        TemporaryDirectory directory;
        set_up_torus(directory);
        // The words after the script become $0 and "$@", and exec hands the limit on to the
        // program. No trap is set, so a run that does nothing about the limit's signal would end
        // by it and not with status 1.
        std::vector<std::string> words{"-c", "ulimit -f 1 && exec \"$0\" \"$@\"", program_path.string(),
                                       "--display", "headless", "--frames", "3"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        words.push_back("torus.v10");
        const RunResult result = run_executable("/bin/sh", directory.path(), words);
        EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
        EXPECT_EQ(result.err, c.error);
        // The refused file must not remain under its own name either, so the directory has to be
        // empty and not just free of temporary names.
        EXPECT_TRUE(entry_names(directory / c.directory).empty()) << "a cut or temporary file was left";
    }
}

TEST(FrameDump, AnInterruptedDumpEndsAtOnceWithTheFramesWrittenInOrder)
{
    TemporaryDirectory directory;
    set_up_torus(directory);
    RunningProgram program(directory.path(), {"--display", "headless", "--fps", "0", "--dump-frames", "frames"},
                           "torus.v10\n");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The directory is listed once it exists, as the run makes it itself. Forty frames are enough
    // to interrupt a dump well under way, and the deadline ends the wait if they never come.
    while ((!fs::exists(directory / "frames") || entry_names(directory / "frames").size() < 40) &&
           std::chrono::steady_clock::now() < limit) {
        program.pump(std::chrono::milliseconds(20));
    }
    const RunResult result = program.stop(std::chrono::seconds(10));
    EXPECT_TRUE(!result.exited && result.signal == SIGTERM) << describe(result);
    // A file exists only once every earlier one does: the names run from frame 0 without a gap.
    const std::vector<std::string> names = entry_names(directory / "frames");
    ASSERT_GE(names.size(), 40u);
    // Matching each name with its position finds a gap at once: with frame 5 missing, frame 6
    // would stand at position 5.
    for (std::size_t frame = 0; frame < names.size(); ++frame) {
        ASSERT_EQ(names[frame], frame_file_name(static_cast<int>(frame)));
    }
    // No frame is cut short: the last one is a whole picture.
    const Png last = read_png(directory / "frames" / names.back());
    // The frames are 320 by 200 with one value a pixel, 64000 in all.
    EXPECT_EQ(last.pixels.size(), 320u * 200u);
}

TEST(CurrentDirectory, ARunStartedInARemovedDirectoryEndsWithOneLineWhateverTheOptions)
{
    TemporaryDirectory directory;
    // The inputs and some outputs are named from directories that still exist, because a relative
    // name has nothing to start from once the current directory is gone.
    const std::string object = (assets_directory / "torus.v10").string();
    const std::string palette = (assets_directory / "fire2.pal").string();
    const std::string frames = (directory / "frames").string();
    struct Case {
        std::vector<std::string> arguments;  // after --display headless --frames 3
        int status;
    };
    // Status 0 goes with runs whose files can all be reached without the current directory, or
    // that need none. Status 1 goes with a relative name that needs it or a file that is missing.
    // Status 2 goes with a command line that is refused before files matter.
    const std::vector<Case> cases{
        {{object}, 0},
        {{"--record", "clip.gif", object}, 1},
        {{"--record", (directory / "clip.gif").string(), "--record-from", "2", object}, 0},
        {{"--record", "-", "--record-stretch", object}, 0},
        {{"--record", "clip.gif", "--record-scale", "2", "--record-aspect", object}, 1},
        {{"--dump-frames", "frames", object}, 1},
        {{"--dump-frames", frames, "--fps", "0", object}, 0},
        {{"--palette", "fire2.pal", object}, 1},
        {{"--palette", palette, object}, 0},
        {{"--samples", "torus.v10"}, 0},
        {{"--samples", "--dump-frames", "frames", "torus.v10"}, 1},
        {{"--samples", "--record", "clip.gif", "torus.v10"}, 1},
        {{"--hold-frame", "2", object}, 2},
        {{"--fullscreen", object}, 2},
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{"--nosuch"}, 2},
        {{"missing.v10"}, 1},
    };
    for (const Case& c : cases) {
        // The shell starts in the directory, removes it from under itself and then becomes the
        // program, which thus begins with a current directory that no longer has a name. rmdir
        // needs the directory to be empty.
        std::vector<std::string> arguments{"-c", "rmdir \"$PWD\" && exec \"$0\" \"$@\"", program_path.string(),
                                           "--display", "headless", "--frames", "3"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::string shown;
        for (const std::string& argument : c.arguments) {
            shown += " " + argument;
        }
        SCOPED_TRACE(shown);
        // Made anew for each case, since the run before has removed it.
        fs::create_directory(directory / "gone");
        const RunResult result = run_executable("/bin/sh", directory / "gone", arguments);
        EXPECT_FALSE(fs::exists(directory / "gone")) << "the run was not made in a removed directory";
        EXPECT_TRUE(result.exited && result.status == c.status) << describe(result);
        if (c.status == 0) {
            // Looks for the program's message prefix and does not demand silence, because a clip
            // on standard output sends the dialogue to standard error.
            EXPECT_EQ(result.err.find("emberglass: "), std::string::npos) << describe(result);
        } else {
            EXPECT_TRUE(is_one_line(result.err)) << describe(result);
        }
        // The space in front matters: it picks the cases with the bare relative name, while an
        // absolute path has a slash before clip.gif and does not match.
        if (c.status == 1 && shown.find(" clip.gif") != std::string::npos) {
            EXPECT_NE(result.err.find("the current directory cannot be found"), std::string::npos) << result.err;
        }
        // Clears what a case may have written outside the removed directory. Neither call minds
        // when there is nothing to remove.
        fs::remove_all(directory / "frames");
        fs::remove(directory / "clip.gif");
    }
}

// A link is followed only as the system itself follows one: not a link another user has put in a
// sticky directory that everyone may write to (such as /tmp), which could otherwise turn a clip
// onto any file of the user's. The user's own link there is followed.
TEST(RecordingDestination, ALinkOfAnotherUsersInASharedDirectoryIsNotFollowed)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "making a link of another user's needs root";
    }
    for (const bool others : {true, false}) {
        SCOPED_TRACE(others ? "another user's link" : "the user's own link");
        TemporaryDirectory directory;
        set_up_torus(directory);
        fs::create_directory(directory / "shared");
        // Mode 1777, open to all and sticky, as /tmp has it. The rule on links under test applies
        // to directories of this kind.
        fs::permissions(directory / "shared", fs::perms::all | fs::perms::sticky_bit);
        write_bytes(directory / "private", old_clip);
        fs::create_symlink("../private", directory / "shared" / "link.gif");
        if (others) {
            // lchown changes the owner of the link itself; chown would follow it and give away the
            // private file instead. The directory and the file stay with the user who runs the
            // test.
            ASSERT_EQ(lchown((directory / "shared" / "link.gif").c_str(), 65534, 65534), 0);
        }
        const RunResult result = run_program(
            directory.path(), {"--display", "headless", "--frames", "3", "--record", "shared/link.gif"}, "torus.v10\n");
        EXPECT_TRUE(fs::is_symlink(directory / "shared" / "link.gif"));
        // Holds for both runs: refused or followed, no temporary file may stay in the shared
        // directory.
        EXPECT_EQ(entry_names(directory / "shared"), std::vector<std::string>{"link.gif"});
        if (others) {
            EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
            EXPECT_EQ(result.err, "emberglass: cannot record to 'shared/link.gif': it is a symbolic link of another "
                                  "user's in a directory open to all (shared/link.gif)\n");
            EXPECT_EQ(read_bytes(directory / "private"), old_clip);
        } else {
            EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
            // The contrasting case: the same directory and link with the user as the link's owner
            // must be followed, so a program that refused every link there would fail here.
            EXPECT_NE(read_bytes(directory / "private"), old_clip);
        }
    }
}

TEST(RecordingDestination, StandardOutputOnTheObjectOrThePaletteIsRefused)
{
    struct Case {
        const char* what;
        const char* file;
        int flags;  // how the shell would open it: >> or 1<>
        const char* error;
    };
    const std::vector<Case> cases{
        {">> torus.v10", "torus.v10", O_WRONLY | O_APPEND,
         "emberglass: cannot record to standard output: it is the object being loaded ('torus.v10')\n"},
        {"1<> fire2.pal", "fire2.pal", O_RDWR,
         "emberglass: cannot record to standard output: it is the palette being loaded ('fire2.pal')\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        set_up_torus(directory);
        write_bytes(directory / "answer", bytes_of("torus.v10\n"));
        const Bytes before = read_bytes(directory / c.file);
        // Neither set of flags truncates, so the input is still whole when the run starts and any
        // damage would come from the program.
        const int output = open((directory / c.file).c_str(), c.flags);
        ASSERT_GE(output, 0);
        const RunResult result = run_with_output(
            directory.path(), {"--display", "headless", "--frames", "30", "--record", "-"}, output, directory / "answer");
        close(output);
        EXPECT_TRUE(result.exited && result.status == 1) << describe(result);
        // With the clip on standard output the dialogue goes to standard error, so the reason
        // comes last there and not alone.
        EXPECT_TRUE(result.err.ends_with(c.error)) << describe(result);
        EXPECT_EQ(read_bytes(directory / c.file), before);
    }
}

// Every output that replaces a file does so as the clip does.
TEST(RecordingDestination, AReplacedClipKeepsItsPermissionsAndOwner)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string file;
    };
    const std::vector<Case> cases{
        {{"--record", "clip.gif"}, "clip.gif"},
        {{"--dump-frames", "out"}, "out/" + frame_file_name(2)},
        {{"--inside-stills", "out"}, "out/inside-dirty.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TemporaryDirectory directory;
        set_up_torus(directory);
        fs::create_directory(directory / "out");
        write_bytes(directory / c.file, old_clip);
        // This mode differs from the 0644 that a new file gets under the common umask 022, so a
        // replacement that did not carry the old mode over would be noticed.
        ASSERT_EQ(chmod((directory / c.file).c_str(), 0640), 0);
        // Run as root, the file of another user stays that user's.
        const bool root = geteuid() == 0;
        const uid_t owner = root ? 65534 : geteuid();
        const gid_t group = root ? 65534 : getegid();
        if (root) {
            // Giving a file to another user needs root; otherwise the owner stays the test's own
            // user and the comparison at the end still holds.
            ASSERT_EQ(chown((directory / c.file).c_str(), owner, group), 0);
        }
        std::vector<std::string> arguments{"--display", "headless", "--frames", "3"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back("torus.v10");
        const RunResult result = run_program(directory.path(), arguments, "");
        ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
        // Checked first because an untouched file would keep its mode and owner too and prove
        // nothing.
        EXPECT_NE(read_bytes(directory / c.file), old_clip);
        // The other outputs are pictures of another format, so this check is for the clip alone.
        if (c.file == "clip.gif") {
            EXPECT_TRUE(is_gif(directory / c.file));
        }
        struct stat status {};
        ASSERT_EQ(stat((directory / c.file).c_str(), &status), 0);
        // The mask drops the file type, which st_mode holds too: 0100640 for a regular file
        // becomes 0640.
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(status.st_uid, owner);
        EXPECT_EQ(status.st_gid, group);
    }
}

TEST(Names, EveryNameShownHasTheListingsQuestionMarksForWhatATerminalWouldActOn)
{
    const std::string hostile = "a\x1b]0;owned\x07\r.v10";
    // Three control characters, three marks: ESC after the "a", then BEL and the carriage return
    // before the extension. The printable rest of the sequence stays as it is.
    const std::string shown = "a?]0;owned??.v10";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
        std::string error;  // standard error, all of it
    };
    // The same name is passed by each way in: as the object, typed, as the palette, as a directory
    // and as a clip. In the last two the run is refused over the options, and the message has to
    // mask the name there as well.
    const std::vector<Case> cases{
        {"the object on the command line", {hostile}, "",
         "emberglass: cannot open '" + shown + "': No such file or directory\n"},
        {"the object typed", {}, hostile + "\n", "emberglass: cannot open '" + shown + "': No such file or directory\n"},
        {"the palette on the command line", {"--palette", hostile, "torus.v10"}, "",
         "emberglass: cannot open '" + shown + "': No such file or directory\n"},
        {"the frames' directory", {"--dump-frames", hostile + ".gif", "--record", hostile + ".gif"}, "",
         "emberglass: --dump-frames and --record name the same place '" + shown +
             ".gif': the frames' directory cannot be the clip (try 'emberglass --help')\n"},
        {"a clip's name", {"--record", hostile}, "",
         "emberglass: --record writes a GIF or a video clip: its file name ends in .gif, .mp4, .webm or .mkv (or is - "
         "for standard output), not '" + shown +
             "' (try 'emberglass --help')\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        set_up_torus(directory);
        std::vector<std::string> arguments{"--display", "headless", "--frames", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult result = run_program(directory.path(), arguments, c.input);
        // Any failing status will do, since a refused command line and a missing file need not end
        // with the same one.
        EXPECT_TRUE(result.exited && result.status != 0) << describe(result);
        EXPECT_EQ(result.err, c.error);
        // Standard error is compared in full above; standard output is searched here, because the
        // listing and the prompt could let a control character through as well.
        for (const char control : {'\x1b', '\x07', '\r'}) {
            EXPECT_EQ(result.out.find(control), std::string::npos) << "on standard output: " << int{control};
        }
        // Just the first case has a single argument, the object itself. Its name is shown after
        // the prompt as if it had been typed, and must be masked there too.
        if (c.arguments.size() == 1) {
            EXPECT_NE(result.out.find(std::string(prompt) + shown + "\n"), std::string::npos) << result.out;
        }
    }
}

}  // namespace
}  // namespace emberglass::e2e
