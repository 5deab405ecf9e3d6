// The stages of one frame, as a watcher may time them, and the watcher's interface. The core
// calls it where it is given one and knows nothing of clocks; without one, nothing is called.
#pragma once

namespace emberglass {

enum class FrameStage { transform, normals, fire, sort, paint };
inline constexpr int frame_stage_count = 5;

class FrameStageObserver {
public:
    virtual void frame_begun() = 0;
    // `stage` has just ended; the next one begins now (sort: the clean, selection and sort; paint:
    // the faces and the copy to the screen).
    virtual void stage_ended(FrameStage stage) = 0;

protected:
    ~FrameStageObserver() = default;
};

}  // namespace emberglass
