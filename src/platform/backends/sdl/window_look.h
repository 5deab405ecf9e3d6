// The monitor look in the window, whichever way the window is painted: through an OpenGL
// context of its own on the window where one can be had (the renderer's path: a graphics card,
// or software OpenGL when chosen), else on the processor, into the window's surface or a
// texture of the renderer. Off until switched on; the held picture is only read.
#pragma once

#include <memory>
#include <span>

#include "platform/backends/sdl/gl_look.h"
#include "platform/backends/sdl/window_scaler.h"
#include "platform/look/crt_look.h"
#include "platform/pc/vga.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace emberglass::platform {

class WindowLook {
public:
    WindowLook();
    ~WindowLook();
    WindowLook(const WindowLook&) = delete;
    WindowLook& operator=(const WindowLook&) = delete;

    bool on() const { return on_; }
    void set_on(bool on) { on_ = on; }

    // Draws the window through OpenGL and presents it: black, the picture in `picture`, the
    // panels where given. False, having drawn nothing, where the window has no such context
    // (said once on standard error).
    bool present_through_gl(SDL_Window* window, const Vga& vga, int width, int height, const PixelRect& picture,
                            const GlPanels* panels);
    // The window was found to have no OpenGL for the look: the processor paints it.
    bool refused_gl() const { return context_refused_; }
    // Copies the look, painted on the processor, into `shown` of the renderer's target.
    void copy_onto(SDL_Renderer* renderer, const Vga& vga, const PixelRect& shown);
    // Paints a window surface of 32-bit pixels whose channels are whole bytes: the look in
    // `shown`, black around it.
    void paint(const Vga& vga, SDL_Surface* surface, const PixelRect& shown);

    // Before the window and its renderer go: the context and the texture made for them.
    void close(SDL_Window* window);

private:
    bool on_ = false;
    look::CrtLook look_;
    std::vector<std::uint32_t> pixels_;  // copy_onto's picture
    SDL_Texture* texture_ = nullptr;
    int texture_width_ = 0, texture_height_ = 0;
    void* context_ = nullptr;  // SDL_GLContext
    bool context_refused_ = false;
    GlLook gl_;
};

}  // namespace emberglass::platform
