// Times the stages of the demo's frames on the process's steady clock, for the inside view: the
// last frames' durations of each stage, oldest first. The core only calls it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "basics/frame_stages.h"

namespace emberglass::platform {

class StageClock final : public FrameStageObserver {
public:
    static constexpr int frames_kept = 280;  // four seconds at 70 frames a second

    using Durations = std::array<std::int64_t, frame_stage_count>;  // nanoseconds, by FrameStage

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
    // Frame `age` back from the newest (0), age < kept().
    const Durations& frame(int age) const
    {
        return frames_[static_cast<std::size_t>((newest_ - age + frames_kept) % frames_kept)];
    }

private:
    std::array<Durations, frames_kept> frames_{};
    int newest_ = frames_kept - 1;
    int kept_ = 0;
    std::chrono::steady_clock::time_point mark_{};
};

}  // namespace emberglass::platform
