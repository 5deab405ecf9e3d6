// Still pictures of the inside view's parts, of one frame of a run, as PNG files: the fire
// texture alone, the drawn triangles over the picture, the texture with the faces' triangles,
// and the dirty rectangle. What docs/how-it-works.md shows, remade by scripts/make-how-it-works.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"

namespace emberglass::inside {

class InsideStills final : public platform::DisplayObserver {
public:
    // The four names, in `directory`.
    static constexpr const char* fire_name = "inside-fire.png";
    static constexpr const char* triangles_name = "inside-triangles.png";
    static constexpr const char* texture_triangles_name = "inside-texture-triangles.png";
    static constexpr const char* dirty_name = "inside-dirty.png";

    InsideStills(std::string directory, std::int64_t frame) : directory_(std::move(directory)), frame_(frame) {}

    // At frame `frame`: writes the stills, or says why not and ends the run with status 1.
    void frame_presented(std::int64_t frame, const platform::Vga& vga, platform::Nanoseconds time) override;

private:
    std::string directory_;
    std::int64_t frame_;
};

}  // namespace emberglass::inside
