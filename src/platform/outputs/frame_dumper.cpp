/*
 * Copies presented VGA pictures into jobs, which worker threads turn into PNGs side by side and
 * write out one file at a time. A job moves from queued_ to made_ to spare_, from where a later
 * frame takes it again. The turn it got under mutex_ decides when its file may be written, so PNGs
 * can be finished in any order. A worker only stores the first failure; hand_over() and
 * graphics_left() report it and end the run. graphics_entered() has to come first, since
 * hand_over() ignores frames while there are no threads.
 */
#include "platform/outputs/frame_dumper.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/outputs/png_image.h"
#include "platform/machine.h"
#include "platform/pc/pc.h"
#include "platform/report_error.h"

namespace emberglass::platform {

FrameDumper::~FrameDumper()
{
    // Destroying a std::thread that is still joinable terminates the program, and the workers use
    // this object's members, so they are joined first.
    stop_threads(true);
}

// Pads to five digits: 7 gives frame-00007.png, while 123456 keeps its six. A 64-bit number takes
// at most 20 characters with its sign, so the 24 are enough.
std::string FrameDumper::file_name(std::int64_t frame)
{
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), frame).ptr;
    std::string number(digits.data(), end);
    if (number.size() < 5) {
        number.insert(0, 5 - number.size(), '0');
    }
    return "frame-" + number + ".png";
}

int FrameDumper::encoding_threads()
{
    // hardware_concurrency() may return 0 when the count is not known; the -1 this gives is
    // clamped to 1. 8 processors give 7, clamped to 4.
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
    // The files are made relative to the directory itself, opened once: a link put in its place
    // later changes nothing, and a link there now is refused.
    if (const std::string problem = directory_.open(path_); !problem.empty()) {
        report_error("cannot use '" + path_ + "' for frames: " + problem);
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
    // The still goes first, so it gets the lower turn and its file comes before frame 1's. If no
    // palette load was seen, frame 0 is the same picture as frame 1.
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
        // The workers empty the queue before they return; a failure among these last files is
        // reported here, as no further hand_over() would find it.
        stop_threads(false);
        end_on_failure();
    }
}

void FrameDumper::run_abandoned()
{
    // Joined before the discard, so no worker is still using file_.
    stop_threads(true);
    file_.discard();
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
        // With 4 workers at most 8 jobs are ever made, which bounds the memory. A failure also
        // ends the wait.
        slot_free_.wait(lock, [this] { return !spare_.empty() || jobs_made_ < slots_ || !failure_.empty(); });
        if (!failure_.empty()) {
            // end_on_failure() takes mutex_ itself, and a std::mutex cannot be locked twice by one
            // thread.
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
    // Until it is queued the job belongs to this thread alone, so the copies are made without
    // holding up the workers.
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
        // Closing alone does not end a worker while jobs are queued; dropping does.
        if (dropping_ || queued_.empty()) {
            return;
        }
        std::unique_ptr<Job> job = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        try {
            job->problem = encode_indexed_png(job->pixels, job->dac, job->file, scratch);
        } catch (const std::exception& failure) {  // no memory for the file: the run ends, with the reason
            job->problem = failure.what();
        }
        lock.lock();
        made_.push_back(std::move(job));
        // A job left to the thread already writing is not stranded: that thread searches made_
        // again under the lock, and clears writing_ before letting go of it.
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
        // If turns 3 and 4 are made while 2 is still being encoded, nothing matches and the writer
        // leaves; the worker that finishes 2 then writes all three.
        const auto next = std::find_if(made_.begin(), made_.end(),
                                       [this](const std::unique_ptr<Job>& job) { return job->turn == writing_turn_; });
        if (next == made_.end() || dropping_) {
            break;
        }
        std::unique_ptr<Job> job = std::move(*next);
        made_.erase(next);
        // After a failure, later jobs pass through unwritten but still advance the turn and go
        // back to spare_, so the queue keeps moving.
        const bool wanted = failure_.empty();
        lock.unlock();
        const std::string name = file_name(job->frame);
        if (wanted && job->problem.empty()) {
            job->problem = write_frame_file(name, job->file);
        }
        const std::string path = path_ + "/" + name;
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
    // A new file, put in place of whatever regular file has the frame's name: a link's target
    // is never written through, and a cut frame never carries the name.
    std::string problem = file_.begin(directory_.descriptor(), name, output_files::AtTheName::replace, files_being_read());
    if (problem.empty()) {
        if (const int error = file_.write(bytes.data(), bytes.size()); error != 0) {
            problem = std::strerror(error);
        }
    }
    if (problem.empty()) {
        problem = file_.finish();
    }
    file_.discard();
    return problem;
}

void FrameDumper::stop_threads(bool drop)
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        dropping_ = dropping_ || drop;
        if (dropping_) {
            queued_.clear();
        }
    }
    job_queued_.notify_all();
    // Joined without holding mutex_, which the workers must take again before they can return. A
    // second call finds no threads and joins nothing.
    for (std::thread& thread : threads_) {
        thread.join();
    }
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
        failure_reported_ = true;
        failure = failure_;
    }
    report_error(failure);
    exit_process(1);
}

}  // namespace emberglass::platform
