// One object's frames as the demo makes them, outside a run: the core's own start-up steps, frame
// function and painter on a frame state of their own, for the tools that show an object before it
// is run and measure how it will read. Knows nothing of files, palettes or pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "basics/screen.h"

namespace emberglass::preview {

// The frames of a run of the demo with one object, from frame 0 on, numbered as --dump-frames
// numbers them: 0 is the still shown while the palette fades in, n the frame after n turn steps.
// The core's lookup tables and the emulated screen are the process's own, so one run at a time.
class ObjectRun {
public:
    // `object`: the bytes of a .v10 file. Frame 0 is made at once, unless the demo would refuse
    // the file (problem() says why, in the loader's words).
    explicit ObjectRun(std::span<const std::uint8_t> object);
    ~ObjectRun();
    ObjectRun(const ObjectRun&) = delete;
    ObjectRun& operator=(const ObjectRun&) = delete;

    const std::string& problem() const { return problem_; }
    int frame() const { return frame_; }
    // Makes the frames up to `frame` (never back).
    void advance_to(int frame);

    // The frame as the demo presents it: the emulated screen's bytes.
    const Screen& picture() const;
    // The same frame's faces painted by the core's painter with colour 1 in place of the fire,
    // over colour 0: every pixel the object covers is 1.
    Screen outline() const;

private:
    struct Frames;
    std::unique_ptr<Frames> frames_;
    std::string problem_;
    int frame_ = 0;
};

}  // namespace emberglass::preview
