/*
 * Dumps the demo's pictures as numbered PNG files without holding up the thread that shows them.
 * hand_over copies a picture into a Job, gives it the next turn and queues it. encode_frames takes
 * jobs off the queue on the worker threads, and a worker that finds no writer active becomes it
 * through write_files, which returns finished jobs to spare_ for reuse. One mutex guards the
 * queues, counters and flags, but is let go while a picture is copied, encoded or written.
 * graphics_entered has to come first: without threads hand_over returns and the picture is not
 * kept.
 */
#include "platform/outputs/frame_dumper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/outputs/png_image.h"
#include "platform/file_kind.h"
#include "platform/machine.h"
#include "platform/pc/pc.h"
#include "platform/report_error.h"

namespace emberglass::platform {
namespace {

// Why the entry `name` of `directory` may not be replaced by a frame; empty when it may (a
// regular file that the demo did not read, or nothing).
std::string entry_problem(int directory, const char* name)
{
    struct stat status {};
    // The entry itself is looked at, not what a link points to, so a link falls to the
    // regular-file test below. ENOENT is the good case: the name is free.
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? std::string() : std::strerror(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return std::string("it is ") + file_kind(status.st_mode) + ", not a regular file";
    }
    // Device and inode number identify the file whatever it is called, so an input is recognised
    // under a second hard link too.
    const std::optional<InputFile> which =
        input_file_at(static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino));
    return which ? std::string("it is the ") + input_file_role(*which) + " being loaded" : std::string();
}

}  // namespace

FrameDumper::~FrameDumper()
{
    // The threads write through directory_descriptor_, so they are joined before it is closed.
    stop_threads(true);
    partial_.release();
    if (directory_descriptor_ >= 0) {
        close(directory_descriptor_);
    }
}

std::string FrameDumper::file_name(std::int64_t frame)
{
    // An int64 takes at most 20 characters with its sign, so to_chars cannot run out of room and
    // its error code is not looked at.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), frame).ptr;
    std::string number(digits.data(), end);
    // Pads to five digits but never cuts: 7 gives frame-00007.png and 123456 gives
    // frame-123456.png.
    if (number.size() < 5) {
        number.insert(0, 5 - number.size(), '0');
    }
    return "frame-" + number + ".png";
}

int FrameDumper::encoding_threads()
{
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns the resulting
    // -1 into 1. With 3 processors there are 2 threads, with 8 there are 4.
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 1, 4);
}

void FrameDumper::graphics_entered(const Vga& vga, Nanoseconds time)
{
    static_cast<void>(vga);
    static_cast<void>(time);
    if (!threads_.empty()) {
        return;
    }
    std::error_code failure;
    std::filesystem::create_directories(directory_, failure);
    // The files are made relative to the directory itself, opened once: a link put in its place
    // later changes nothing, and a link there now is refused.
    if (!failure) {
        directory_descriptor_ = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (failure || directory_descriptor_ < 0) {
        // Saved before lstat, which may overwrite errno.
        const int error = errno;
        struct stat status {};
        const bool link = lstat(directory_.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
        const std::string reason = failure ? failure.message()
                                   : link  ? "it is a symbolic link, not a directory"
                                           : std::strerror(error);
        report_error("cannot use '" + directory_ + "' for frames: " + reason);
        exit_process(1);
    }
    // One frame is written at a time, under this name, then renamed into place.
    temporary_name_ = ".frame.part-" + std::to_string(getpid());
    if (!partial_.name(directory_descriptor_, temporary_name_)) {
        report_error("cannot use '" + directory_ + "' for frames: " + std::strerror(ENAMETOOLONG));
        exit_process(1);
    }
    const int threads = encoding_threads();
    slots_ = static_cast<std::size_t>(threads) * 2;  // each thread busy with one, one more waiting
    // The threads start with every signal blocked (a new thread takes its creator's mask), so the
    // program's handlers keep running on the main thread.
    sigset_t all{};
    sigset_t kept{};
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    for (int i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { encode_frames(); });
    }
    // The creating thread gets its own mask back, or it would stay deaf to the signals blocked
    // above.
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

void FrameDumper::palette_loaded(const Vga& vga, Nanoseconds time)
{
    static_cast<void>(time);
    if (machine.frames_presented == 0) {
        still_.framebuffer = vga.framebuffer;
        still_.dac = vga.dac;
        have_still_ = true;
    }
}

void FrameDumper::frame_presented(std::int64_t frame, const Vga& vga, Nanoseconds time)
{
    static_cast<void>(time);
    // The still picture is handed over only now, when no later palette load can replace it, and
    // before frame 1, so that it gets the earlier turn. With no palette load kept, frame 1's own
    // picture stands in for it.
    if (frame == 1) {
        hand_over(0, have_still_ ? still_.framebuffer : vga.framebuffer, have_still_ ? still_.dac : vga.dac);
    }
    hand_over(frame, vga.framebuffer, vga.dac);
}

void FrameDumper::graphics_left(const Vga& vga, Nanoseconds time)
{
    static_cast<void>(vga);
    static_cast<void>(time);
    if (!dropping_) {
        // The queue is drained and the threads joined before the failure check, so a failure in
        // the very last file is still reported.
        stop_threads(false);
        end_on_failure();
    }
}

void FrameDumper::run_abandoned()
{
    stop_threads(true);
    partial_.release();
}

void FrameDumper::hand_over(std::int64_t frame, const std::array<std::uint8_t, screen_bytes>& pixels,
                            const std::array<std::uint8_t, dac_entries * 3>& dac)
{
    end_on_failure();
    std::unique_ptr<Job> job;
    {
        std::unique_lock lock(mutex_);
        if (threads_.empty()) {
            return;  // stopped
        }
        // Waits only when no job is spare and all slots_ jobs exist. A failure also ends the wait,
        // so the demo is not left waiting for a dump that has already failed.
        slot_free_.wait(lock, [this] { return !spare_.empty() || jobs_made_ < slots_ || !failure_.empty(); });
        if (!failure_.empty()) {
            // end_on_failure locks the same mutex, which is not recursive.
            lock.unlock();
            end_on_failure();
        }
        if (!spare_.empty()) {
            job = std::move(spare_.back());
            spare_.pop_back();
        } else {
            job = std::make_unique<Job>();
            ++jobs_made_;
        }
        job->turn = next_turn_++;
    }
    // Until it is queued the job belongs to this thread alone, so the large copies are made
    // without holding up the workers.
    job->frame = frame;
    job->pixels = pixels;
    job->dac = dac;
    {
        const std::lock_guard lock(mutex_);
        queued_.push_back(std::move(job));
    }
    job_queued_.notify_one();
}

void FrameDumper::encode_frames()
{
    PngScratch scratch;
    std::unique_lock lock(mutex_);
    for (;;) {
        job_queued_.wait(lock, [this] { return dropping_ || closing_ || !queued_.empty(); });
        // With closing_ set, a thread leaves only once the queue is empty; with dropping_ set it
        // leaves whatever is queued.
        if (dropping_ || queued_.empty()) {
            return;
        }
        std::unique_ptr<Job> job = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        try {
            // Assigned on every pass, so a reused job does not carry the problem of an earlier
            // frame.
            job->problem = encode_indexed_png(job->pixels, job->dac, job->file, scratch);
        } catch (const std::exception& failure) {  // no memory for the file: the run ends, with the reason
            job->problem = failure.what();
        }
        lock.lock();
        made_.push_back(std::move(job));
        // If another thread is writing, the job can be left in made_: the writer searches it again
        // under the lock after each file, and clears writing_ in the same hold of the lock as its
        // last search.
        if (!writing_) {
            write_files(lock);
        }
    }
}

void FrameDumper::write_files(std::unique_lock<std::mutex>& lock)
{
    // One thread at a time writes every file whose turn has come, the others go on making PNGs.
    writing_ = true;
    for (;;) {
        // PNGs finish in no fixed order. If turn 3 is ready while writing_turn_ is 2, it stays in
        // made_ until 2 has been written.
        const auto next = std::find_if(made_.begin(), made_.end(),
                                       [this](const std::unique_ptr<Job>& job) { return job->turn == writing_turn_; });
        if (next == made_.end() || dropping_) {
            break;
        }
        std::unique_ptr<Job> job = std::move(*next);
        made_.erase(next);
        // After a failure the jobs still pass through here, so turns advance and slots come free,
        // but their files are not written.
        const bool wanted = failure_.empty();
        lock.unlock();
        const std::string name = file_name(job->frame);
        if (wanted && job->problem.empty()) {
            job->problem = write_frame_file(name, job->file);
        }
        const std::string path = directory_ + "/" + name;
        lock.lock();
        if (wanted && !job->problem.empty()) {
            failure_ = "cannot write " + path + ": " + job->problem;
        }
        ++writing_turn_;
        spare_.push_back(std::move(job));
        slot_free_.notify_one();
    }
    writing_ = false;
}

std::string FrameDumper::write_frame_file(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    // A new file under the temporary name, renamed over the frame's: whatever stands at the
    // frame's name is replaced, never written through (a link's target), and a cut frame never
    // carries the name.
    if (std::string problem = entry_problem(directory_descriptor_, name.c_str()); !problem.empty()) {
        return problem;
    }
    const char* temporary = temporary_name_.c_str();
    if (!partial_.creating()) {
        return "the run is ending";
    }
    int file = -1;
    // O_EXCL refuses an existing temporary file. The first refusal removes it and tries once more;
    // a second is reported as the error.
    for (int attempt = 0; attempt < 2 && file < 0; ++attempt) {
        file = openat(directory_descriptor_, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
        if (file < 0 && errno == EEXIST && attempt == 0) {
            unlinkat(directory_descriptor_, temporary, 0);  // left by a killed run of this number
        }
    }
    if (file < 0) {
        const int error = errno;
        partial_.gone();
        return std::strerror(error);
    }
    partial_.created();
    int error = 0;
    for (std::size_t done = 0; done < bytes.size() && error == 0;) {
        // write may take only part of the bytes, so the loop goes on from done; an interrupted
        // call is simply repeated.
        const ssize_t written = write(file, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno != EINTR) {
            error = errno;
        } else if (written > 0) {
            done += static_cast<std::size_t>(written);
        }
    }
    // close can report a write error that came late. An earlier error is kept, being the first
    // cause.
    if (close(file) != 0 && error == 0) {
        error = errno;
    }
    // Renamed only after every byte is written and the file closed, so the final name appears with
    // the whole picture.
    if (error == 0 && renameat(directory_descriptor_, temporary, directory_descriptor_, name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlinkat(directory_descriptor_, temporary, 0);
    }
    partial_.gone();
    return error == 0 ? std::string() : std::strerror(error);
}

void FrameDumper::stop_threads(bool drop)
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        // Once set, dropping_ stays set, even if a later call asks only to finish the queue.
        dropping_ = dropping_ || drop;
        if (dropping_) {
            queued_.clear();
        }
    }
    job_queued_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    // An empty list makes hand_over return early and a second stop_threads harmless.
    threads_.clear();
}

void FrameDumper::end_on_failure()
{
    std::string failure;
    {
        const std::lock_guard lock(mutex_);
        if (failure_.empty() || failure_reported_) {
            return;
        }
        // Marked before the exit, so a later call during the ending does not report the same
        // failure again. The message is copied and the lock released first, leaving the mutex free
        // for the workers.
        failure_reported_ = true;
        failure = failure_;
    }
    report_error(failure);
    exit_process(1);
}

}  // namespace emberglass::platform
