// The monitor look's shader against the processor's look, the model's reference: the same frames
// drawn through OpenGL (Mesa's software rasterizer on a virtual X screen) and on the processor,
// at the sizes that show each part of the model, within a stated tolerance.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/sdl/gl_look.h"
#include "platform/look/crt_look.h"
#include "window_support.h"

namespace emberglass::platform {
namespace {

using Frame = std::array<std::uint8_t, screen_bytes>;
using Dac = std::array<std::uint8_t, dac_entries * 3>;

// In 8-bit levels, per channel: the shader keeps its stages' results in 8-bit textures and
// rounds in other places than the processor does.
constexpr double mean_tolerance = 0.25;
constexpr int largest_tolerance = 3;

constexpr int window_width = 1280;
constexpr int window_height = 960;

// Bands of every index across, a new set of them every row, through ramps of each channel: edges
// in every direction and every level.
std::pair<Frame, Dac> bands()
{
    Frame frame{};
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<std::uint8_t>((i % screen_width) / 3 + (i / screen_width) * 7);
    }
    Dac dac{};
    for (std::size_t i = 0; i < dac_entries; ++i) {
        dac[i * 3] = static_cast<std::uint8_t>(i % 64);
        dac[i * 3 + 1] = static_cast<std::uint8_t>((i * 5) % 64);
        dac[i * 3 + 2] = static_cast<std::uint8_t>(63 - i % 64);
    }
    return {frame, dac};
}

// Full white rows between black ones, and a white square on black: the beam's and the glow's
// tails over black, where the encoding for the screen magnifies the least difference.
std::pair<Frame, Dac> white_on_black()
{
    Frame frame{};
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const bool rows = x < screen_width / 2 && y % 4 == 0;
            const bool square = x >= 200 && x < 260 && y >= 70 && y < 130;
            frame[static_cast<std::size_t>(y * screen_width + x)] = rows || square ? 1 : 0;
        }
    }
    Dac dac{};
    std::fill(dac.begin() + 3, dac.begin() + 6, std::uint8_t{63});
    return {frame, dac};
}

struct Placement {
    const char* name;
    PixelRect picture;
};

// The picture's place in the window: all of it (lines and grille), the grille over the soft beam,
// the soft beam alone, a picture barely larger than the VGA's and one smaller.
constexpr std::array<Placement, 5> placements{{
    {"1280x960", {0, 0, 1280, 960}},
    {"960x720", {101, 57, 960, 720}},
    {"533x400", {7, 3, 533, 400}},
    {"321x201", {640, 500, 321, 201}},
    {"100x75", {3, 800, 100, 75}},
}};

struct OpenGl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::string problem;

    OpenGl()
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            problem = std::string("no video: ") + SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        window = SDL_CreateWindow("look", 0, 0, window_width, window_height, SDL_WINDOW_OPENGL);
        context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
        if (context == nullptr) {
            problem = std::string("no OpenGL 3.3: ") + SDL_GetError();
        }
    }
    ~OpenGl()
    {
        if (context != nullptr) {
            SDL_GL_DeleteContext(context);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

TEST(GlLook, DrawsTheProcessorsPictureAtEverySizeWithinTheTolerance)
{
    window::VirtualScreen screen;
    ASSERT_EQ(setenv("DISPLAY", screen.display_name().c_str(), 1), 0);
    OpenGl gl;
    ASSERT_EQ(gl.problem, "");
    GlLook shader;
    ASSERT_EQ(shader.prepare(SDL_GL_GetProcAddress, false), "");
    look::CrtLook processor;

    for (const auto& [frame_name, made] : {std::pair{"bands", bands()}, std::pair{"white on black", white_on_black()}}) {
        const auto& [frame, dac] = made;
        for (const Placement& placement : placements) {
            SCOPED_TRACE(std::string(frame_name) + " at " + placement.name);
            const PixelRect& picture = placement.picture;
            shader.draw(frame, dac, window_width, window_height, picture);
            const std::vector<std::uint32_t> drawn = shader.read_window(window_width, window_height);
            std::vector<std::uint32_t> expected(static_cast<std::size_t>(picture.width) *
                                                static_cast<std::size_t>(picture.height));
            processor.render(frame, dac, picture.width, picture.height, expected, static_cast<std::size_t>(picture.width));

            std::array<double, 3> mean{};
            std::array<int, 3> largest{};
            int lit_outside = 0;
            for (int y = 0; y < window_height; ++y) {
                for (int x = 0; x < window_width; ++x) {
                    const std::uint32_t pixel = drawn[static_cast<std::size_t>(y * window_width + x)];
                    const bool inside = x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                                        y < picture.y + picture.height;
                    if (!inside) {
                        lit_outside += pixel != 0 ? 1 : 0;
                        continue;
                    }
                    const std::uint32_t reference =
                        expected[static_cast<std::size_t>((y - picture.y) * picture.width + (x - picture.x))];
                    for (std::size_t c = 0; c < 3; ++c) {
                        const int shift = 16 - 8 * static_cast<int>(c);
                        const int difference = std::abs(static_cast<int>(pixel >> shift & 0xFF) -
                                                        static_cast<int>(reference >> shift & 0xFF));
                        mean[c] += difference;
                        largest[c] = std::max(largest[c], difference);
                    }
                }
            }
            EXPECT_EQ(lit_outside, 0);
            for (std::size_t c = 0; c < 3; ++c) {
                mean[c] /= static_cast<double>(expected.size());
                EXPECT_LE(mean[c], mean_tolerance) << "channel " << c;
                EXPECT_LE(largest[c], largest_tolerance) << "channel " << c;
            }
        }
    }
    shader.release();
}

}  // namespace
}  // namespace emberglass::platform
