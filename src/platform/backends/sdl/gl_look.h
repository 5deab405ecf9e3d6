// The monitor look drawn through OpenGL (3.3 core or ES 3.0) by the shader of crt_look.glsl, in
// a context someone else made current: the model of platform/look/crt_look.h, the processor's
// reference, computed on the graphics card. Knows nothing of SDL: the GL calls are loaded by
// name through the loader it is given.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/backends/sdl/window_scaler.h"
#include "platform/look/crt_look.h"
#include "platform/pc/vga.h"

namespace emberglass::platform {

// The panels shown beside the picture: 0xRRGGBB words, `width` x `height`, row after row, drawn
// nearest neighbour into `place`.
struct GlPanels {
    std::span<const std::uint32_t> pixels;
    int width = 0, height = 0;
    PixelRect place;
};

class GlLook {
public:
    using Loader = void* (*)(const char* name);

    GlLook();
    ~GlLook();
    GlLook(const GlLook&) = delete;
    GlLook& operator=(const GlLook&) = delete;

    // Loads the calls and builds the shaders and textures in the current context, whose shading
    // language is GLSL ES 3.00 (`embedded`) or 3.30. Empty when it can draw, else why not (one
    // line).
    std::string prepare(Loader loader, bool embedded);
    // Draws the whole window, `window_width` x `window_height`: black, the picture with the look in
    // `picture`, and the panels where given. The caller presents it.
    void draw(const std::array<std::uint8_t, screen_bytes>& framebuffer,
              const std::array<std::uint8_t, dac_entries * 3>& dac, int window_width, int window_height,
              const PixelRect& picture, const GlPanels* panels = nullptr);
    // What draw() left in the window, 0xRRGGBB, row after row from the top.
    std::vector<std::uint32_t> read_window(int window_width, int window_height);
    // Deletes what prepare() made; the context must be current. The destructor leaves it: the
    // context may be gone by then.
    void release();

private:
    struct Calls;
    std::unique_ptr<Calls> gl_;
    look::CrtSettings settings_;
    std::array<unsigned, 6> programs_{};
    unsigned frame_ = 0, palette_ = 0, panels_ = 0;
    std::array<unsigned, 2> cells_{};       // bloom cells, and the blur's half-way result
    std::array<unsigned, 2> cell_targets_{};
    unsigned beam_ = 0, beam_target_ = 0;   // 320 x the picture's height
    int beam_rows_ = 0;
    unsigned vertex_array_ = 0;
    bool prepared_ = false;
};

}  // namespace emberglass::platform
