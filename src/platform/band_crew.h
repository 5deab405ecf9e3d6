// Helper threads that paint a frame's bands beside the thread that draws it. The frame is split
// into more bands than there are threads; every thread, the caller's too, takes the next band
// not yet taken until none is left, so a band that costs more than the others does not hold
// the rest back. Between frames the helpers spin for a while (a frame follows soon when the
// demo runs flat out) and then sleep until the next one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace emberglass::platform {

class BandCrew {
public:
    using Painter = void (*)(int band);

    // `threads` threads in all, the caller's included: threads - 1 helpers, started here with
    // every signal blocked, so that signals still reach the main thread only.
    explicit BandCrew(int threads);
    ~BandCrew();
    BandCrew(const BandCrew&) = delete;
    BandCrew& operator=(const BandCrew&) = delete;

    int threads() const { return static_cast<int>(helpers_.size()) + 1; }

    // Calls paint(0) .. paint(count - 1), each once (count 1..65535), on this thread and the
    // helpers, and returns when all have returned.
    void run(int count, Painter paint);

private:
    void help();
    // Takes and paints bands of frame `frame` until none is left.
    void take_bands(std::uint32_t frame);

    std::vector<std::thread> helpers_;
    // The frame (upper 32 bits), its band count (next 16) and the next band to take (low 16):
    // one word, so a helper that comes late to a frame takes nothing of the next one.
    std::atomic<std::uint64_t> ticket_{0};
    std::atomic<std::uint32_t> frame_{0};  // the latest frame handed out
    std::atomic<Painter> paint_{nullptr};
    std::atomic<int> bands_done_{0};
    std::atomic<bool> stopping_{false};
    // Helpers that gave up spinning wait here; the count spares every frame a call into the
    // system when nobody sleeps.
    std::mutex sleep_mutex_;
    std::condition_variable wake_;
    std::atomic<int> sleepers_{0};
};

// The crew the program paints with, or null: one thread.
int default_paint_threads();

}  // namespace emberglass::platform
