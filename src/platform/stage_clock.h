// Times the stages of the demo's frames on the process's steady clock, for the inside view: the
// last frames' durations of each stage, oldest first. The core only calls it.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

#include "basics/frame_stages.h"

namespace emberglass::platform {

class StageClock final : public FrameStageObserver {
public:
    static constexpr int frames_kept = 280;  // four seconds at 70 frames a second

    using Durations = std::array<std::int64_t, frame_stage_count>;  // nanoseconds, by FrameStage

    StageClock() : step_(smallest_step()) {}

    void frame_begun() override
    {
        newest_ = (newest_ + 1) % frames_kept;
        kept_ = kept_ < frames_kept ? kept_ + 1 : frames_kept;
        frames_[static_cast<std::size_t>(newest_)] = {};
        mark_ = std::chrono::steady_clock::now();
    }
    void stage_ended(FrameStage stage) override
    {
        const auto now = std::chrono::steady_clock::now();
        frames_[static_cast<std::size_t>(newest_)][static_cast<std::size_t>(stage)] =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - mark_).count();
        mark_ = now;
    }

    int kept() const { return kept_; }
    // The smallest step the clock was seen to take, in nanoseconds: a stage shorter than it reads
    // as 0 or one step. Tens of nanoseconds natively; a browser coarsens its clock to 5 µs in a
    // cross-origin isolated page and to 100 µs or more in any other.
    std::int64_t step() const { return step_; }
    // Frame `age` back from the newest (0), age < kept().
    const Durations& frame(int age) const
    {
        return frames_[static_cast<std::size_t>((newest_ - age + frames_kept) % frames_kept)];
    }

private:
    // The least of a few whole steps of the clock: each from one change of its reading to the next.
    static std::int64_t smallest_step()
    {
        const auto next_reading = [](std::chrono::steady_clock::time_point from) {
            auto reading = std::chrono::steady_clock::now();
            while (reading == from) {
                reading = std::chrono::steady_clock::now();
            }
            return reading;
        };
        std::int64_t least = 0;
        auto edge = next_reading(std::chrono::steady_clock::now());
        for (int step = 0; step < 3; ++step) {
            const auto next = next_reading(edge);
            const std::int64_t length = std::chrono::duration_cast<std::chrono::nanoseconds>(next - edge).count();
            least = step == 0 ? length : std::min(least, length);
            edge = next;
        }
        return least;
    }

    std::int64_t step_;
    std::array<Durations, frames_kept> frames_{};
    int newest_ = frames_kept - 1;
    int kept_ = 0;
    std::chrono::steady_clock::time_point mark_{};
};

}  // namespace emberglass::platform
