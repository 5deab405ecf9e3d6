/*
 * Draws the monitor look by one of three routes, each reading the VGA's framebuffer and DAC.
 * present_through_gl makes its OpenGL context on first use, keeps it for later pictures and swaps
 * the window itself; false leaves the drawing to the processor. There copy_onto renders into a
 * texture and copies that to the renderer without presenting it, while paint writes straight into
 * a surface. Context and texture outlive the single picture, until close, which has to run while
 * their window and renderer still exist.
 */
#include "platform/backends/sdl/window_look.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace emberglass::platform {
namespace {

// Where a whole-byte channel mask puts its byte.
int shift_of(Uint32 mask)
{
    // A mask of 0xFF0000 gives 16; whatever is none of the three lower bytes counts as the top
    // one, 24.
    return mask == 0xFFu ? 0 : mask == 0xFF00u ? 8 : mask == 0xFF0000u ? 16 : 24;
}

}  // namespace

WindowLook::WindowLook() = default;

// Frees neither context_ nor texture_: close must have done so.
WindowLook::~WindowLook() = default;

bool WindowLook::present_through_gl(SDL_Window* window, const Vga& vga, int width, int height,
                                    const PixelRect& picture, const GlPanels* panels)
{
    if (context_refused_) {
        return false;
    }
    if (context_ == nullptr) {
        // A context of the look's own beside the renderer's, which SDL makes current again
        // whenever the renderer draws: OpenGL 3.3, or OpenGL ES 3.0 where that is what there is.
        std::string reason = "the window was not made for OpenGL";
        if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) != 0) {
            // Desktop OpenGL first, then ES; the attributes only count for contexts created after
            // they are set.
            for (const bool embedded : {false, true}) {
                SDL_GL_ResetAttributes();
                SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                                    embedded ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
                SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
                SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, embedded ? 0 : 3);
                context_ = SDL_GL_CreateContext(window);
                if (context_ == nullptr) {
                    reason = SDL_GetError();
                    continue;
                }
                // An empty reason means success. A context that cannot be prepared is deleted, so
                // that the next kind starts from none; after two failures the message gives the
                // second one's reason.
                reason = gl_.prepare(SDL_GL_GetProcAddress, embedded);
                if (reason.empty()) {
                    break;
                }
                SDL_GL_DeleteContext(context_);
                context_ = nullptr;
            }
            SDL_GL_ResetAttributes();  // the renderer, made anew with the next window, asks its own
        }
        if (context_ == nullptr) {
            // Remembered until close, so that later pictures neither try again nor repeat the
            // message.
            context_refused_ = true;
            std::fprintf(stderr, "emberglass: the monitor look is drawn on the processor: no OpenGL 3.3 or ES 3.0 "
                                 "for it here (%s)\n",
                         reason.c_str());
            return false;
        }
        SDL_GL_SetSwapInterval(0);  // the refresh clock paces the window, not the swap
    }
    SDL_GL_MakeCurrent(window, context_);
    gl_.draw(vga.framebuffer, vga.dac, width, height, picture, panels);
    SDL_GL_SwapWindow(window);
    return true;
}

void WindowLook::copy_onto(SDL_Renderer* renderer, const Vga& vga, const PixelRect& shown)
{
    if (shown.width <= 0 || shown.height <= 0) {
        return;
    }
    // Remade only when the size changes. After a failed creation the null pointer makes the next
    // call try again, though the size is already recorded.
    if (texture_ == nullptr || texture_width_ != shown.width || texture_height_ != shown.height) {
        if (texture_ != nullptr) {
            SDL_DestroyTexture(texture_);
        }
        texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, shown.width,
                                     shown.height);
        texture_width_ = shown.width;
        texture_height_ = shown.height;
        if (texture_ == nullptr) {
            return;
        }
    }
    pixels_.resize(static_cast<std::size_t>(shown.width) * static_cast<std::size_t>(shown.height));
    look_.render(vga.framebuffer, vga.dac, shown.width, shown.height, pixels_, static_cast<std::size_t>(shown.width));
    // SDL takes the row length in bytes, the look's render above in pixels.
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), shown.width * 4);
    const SDL_Rect place{shown.x, shown.y, shown.width, shown.height};
    SDL_RenderCopy(renderer, texture_, nullptr, &place);
}

void WindowLook::paint(const Vga& vga, SDL_Surface* surface, const PixelRect& shown)
{
    const SDL_PixelFormat& format = *surface->format;
    const Uint32 black = SDL_MapRGB(&format, 0, 0, 0);
    // Rows may be padded, so steps between them use the pitch, here turned from bytes to pixels.
    const auto pitch = static_cast<std::size_t>(surface->pitch) / sizeof(std::uint32_t);
    auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
    // Kept within the surface: 600 pixels wide at x 100 in a surface of 640 become 540. The look
    // is then rendered at this reduced size, not cropped.
    const PixelRect inside{std::max(shown.x, 0), std::max(shown.y, 0),
                           std::min(shown.width, surface->w - std::max(shown.x, 0)),
                           std::min(shown.height, surface->h - std::max(shown.y, 0))};
    for (int y = 0; y < surface->h; ++y) {
        std::uint32_t* row = pixels + static_cast<std::size_t>(y) * pitch;
        if (y < inside.y || y >= inside.y + inside.height || inside.width <= 0) {
            std::fill(row, row + surface->w, black);
            continue;
        }
        std::fill(row, row + inside.x, black);
        std::fill(row + inside.x + inside.width, row + surface->w, black);
    }
    // Everything is black by now; going on with a height of 0 would wrap the unsigned count below.
    if (inside.width <= 0 || inside.height <= 0) {
        return;
    }
    const std::size_t first = static_cast<std::size_t>(inside.y) * pitch + static_cast<std::size_t>(inside.x);
    // The last row counts only up to the picture's right edge: 320x240 at a pitch of 640 spans 239
    // * 640 + 320 = 153280 pixels.
    const std::size_t count = (static_cast<std::size_t>(inside.height) - 1) * pitch + static_cast<std::size_t>(inside.width);
    look_.render(vga.framebuffer, vga.dac, inside.width, inside.height, {pixels + first, count}, pitch,
                 {shift_of(format.Rmask), shift_of(format.Gmask), shift_of(format.Bmask)});
}

void WindowLook::close(SDL_Window* window)
{
    if (context_ != nullptr && window != nullptr) {
        // OpenGL objects are released in whichever context is current, and the renderer may have
        // left its own there.
        SDL_GL_MakeCurrent(window, context_);
        gl_.release();
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    // The next window gets a fresh try at OpenGL.
    context_refused_ = false;
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
}

}  // namespace emberglass::platform
