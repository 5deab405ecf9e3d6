// --dump-frames: every presented frame as DIR/frame-NNNNN.png. Frame 0 is the still picture
// shown during the fade-in, written with the colours it has once the fade has finished;
// frames 1, 2, ... are the animated frames.
//
// The demo hands each frame over as a copy and goes on; a few threads of the dumper's own make
// the PNGs side by side and write the files one after another in frame order, so that a frame's
// file exists only once every earlier one does. The demo waits only while the frames handed over
// and not yet made fill every slot. The first file that cannot be written ends the run, with its
// reason, at the next frame or at the end; no later file is written.
//
// Each file is made new and put in place of the frame's name (output_file.h), so what stood
// there is replaced, never written through: a symbolic link, a FIFO, a device or a directory at a
// frame's name, or the object or palette being loaded, is refused instead. An interrupted dump
// leaves no cut frame.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "output_files/output_file.h"

namespace emberglass::platform {

class FrameDumper final : public DisplayObserver {
public:
    explicit FrameDumper(std::string directory) : path_(std::move(directory)) {}
    ~FrameDumper() override;
    FrameDumper(const FrameDumper&) = delete;
    FrameDumper& operator=(const FrameDumper&) = delete;

    // Makes the directory (and its parents) when graphics mode begins, and starts the threads.
    void graphics_entered(const Vga& vga, Nanoseconds time) override;
    void palette_loaded(const Vga& vga, Nanoseconds time) override;
    void frame_presented(std::int64_t frame, const Vga& vga, Nanoseconds time) override;
    // Waits for the frames handed over to be written.
    void graphics_left(const Vga& vga, Nanoseconds time) override;
    // Drops the frames not yet written.
    void run_abandoned() override;

    static std::string file_name(std::int64_t frame);
    // One a processor but the demo's own, at most 4, at least 1.
    static int encoding_threads();

private:
    struct Job {
        std::int64_t frame = 0;
        std::uint64_t turn = 0;  // the order of the files
        std::array<std::uint8_t, screen_bytes> pixels{};
        std::array<std::uint8_t, dac_entries * 3> dac{};
        std::vector<std::uint8_t> file;  // the PNG made of them
        std::string problem;             // why it could not be made or written
    };

    void hand_over(std::int64_t frame, const std::array<std::uint8_t, screen_bytes>& pixels,
                   const std::array<std::uint8_t, dac_entries * 3>& dac);
    void encode_frames();  // one thread's work
    void write_files(std::unique_lock<std::mutex>& lock);
    // The frame's file, in the directory; empty on success, else why not.
    std::string write_frame_file(const std::string& name, const std::vector<std::uint8_t>& bytes);
    void stop_threads(bool drop);
    // Ends the run when a file could not be written.
    void end_on_failure();

    std::string path_;
    output_files::OutputDirectory directory_;  // opened when graphics mode begins
    output_files::OutputFile file_;            // the frame being written, by one thread at a time
    // The picture as the last palette load before the first animated frame left it: the end of
    // the fade-in, before the next frame overwrites the screen.
    Vga still_{};
    bool have_still_ = false;

    std::vector<std::thread> threads_;
    std::size_t slots_ = 0;  // the jobs there may be at once: handed over and not yet written
    std::mutex mutex_;       // guards everything below
    std::condition_variable job_queued_;  // or no more will come
    std::condition_variable slot_free_;
    std::deque<std::unique_ptr<Job>> queued_;
    std::vector<std::unique_ptr<Job>> made_;  // PNGs whose files wait for their turn
    std::vector<std::unique_ptr<Job>> spare_;
    std::size_t jobs_made_ = 0;
    std::uint64_t next_turn_ = 0;  // the next job handed over
    std::uint64_t writing_turn_ = 0;  // the job whose file is written next
    bool writing_ = false;            // a thread is writing files
    bool closing_ = false;   // no more jobs: the threads finish those queued
    bool dropping_ = false;  // the threads stop at once
    std::string failure_;    // the first file that could not be written, and why
    bool failure_reported_ = false;
};

}  // namespace emberglass::platform
