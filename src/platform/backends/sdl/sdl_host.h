// The demo in a real window: the emulated VGA shown through SDL2 at the 4:3 shape of a monitor,
// on the real clock of a 70 Hz display, with the window's keys fed to the emulated keyboard.
// The picture is enlarged on the graphics card, or on the processor into the window's own
// surface where the renderer would only do it in software (a display without a graphics card:
// the processor path costs a small part of what software OpenGL's filtering does).
// EMBERGLASS_WINDOW_SCALING=renderer or =processor makes the choice instead.
// With window_look.cpp (the monitor look's own OpenGL context), the only file of the program
// that includes SDL.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/sdl/window_look.h"
#include "platform/backends/sdl/window_scaler.h"
#include "platform/outputs/png_image.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/vga.h"
#include "platform/real_time_host.h"
#include "platform/side_panels.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace emberglass::platform {

class SdlHost final : public RealTimeHost {
public:
    // Starts SDL's video, or says in one line why it cannot. The window itself opens only when
    // the demo enters graphics mode; it shows `vga` and feeds `keyboard`.
    static std::unique_ptr<SdlHost> open(const Vga& vga, Keyboard& keyboard, int frames_per_second,
                                         std::string& error);
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    void enter_graphics() override;
    void leave_graphics() override;

    // Where F12 saves the screen (emberglass-NNNN.png); empty: the current directory.
    void set_screenshot_directory(std::string directory) { screenshot_directory_ = std::move(directory); }
    // F12's pictures at the VGA's shape or at 4:3.
    void set_screenshot_shape(PictureShape shape) { screenshot_shape_ = shape; }
    // --fullscreen: the window asks to fill the screen as soon as it opens.
    void start_fullscreen() { start_fullscreen_ = true; }
    // Panels to show beside the picture while they are open, and to take their keys; null: none.
    void set_side_panels(SidePanels* panels) { panels_ = panels; }
    // --look crt: the window starts with the monitor look (C switches it).
    void start_with_look() { look_.set_on(true); }

private:
    // Shows the picture if a refresh period has begun since it was last shown and the picture,
    // its colours or the window changed since; handles the window's events.
    void service() override;
    void take_events() override;

    SdlHost(const Vga& vga, Keyboard& keyboard, int frames_per_second);
    bool create_window(std::string& error);
    void destroy_window();
    void present();
    void present_on_processor();
    bool present_with_look();
    WindowLayout layout(int width, int height) const;
    void draw_panels(const std::array<Rgb, dac_entries>& colours);
    void fit_window_to_panels();
    void handle(const SDL_Event& event);
    void toggle_fullscreen();
    void check_fullscreen();
    void save_screenshot();

    const Vga& vga_;
    Keyboard& keyboard_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;  // 320x200, the framebuffer through the DAC
    SDL_Texture* scaled_ = nullptr;  // whole-number enlargement of source_, filtered down to the window
    int scaled_width_ = 0;
    int scaled_height_ = 0;
    bool on_processor_ = false;      // scaled_ and source_ unused: the window surface is painted
    WindowScaler scaler_;
    WindowLook look_;
    std::int64_t shown_period_ = -1;
    bool shown_stale_ = true;        // the window needs the picture again (new, exposed, resized)
    std::array<std::uint8_t, screen_bytes> shown_framebuffer_{};
    std::array<std::uint8_t, dac_entries * 3> shown_dac_{};
    std::string screenshot_directory_;
    PictureShape screenshot_shape_ = PictureShape::vga;
    bool start_fullscreen_ = false;
    Nanoseconds fullscreen_check_at_ = -1;  // when to see whether fullscreen was had; -1: not asked
    SidePanels* panels_ = nullptr;
    std::vector<std::uint32_t> panel_pixels_;  // 0xRRGGBB, panels_width x panels_height
    std::vector<int> panel_columns_;           // the panels' column each window column shows
    SDL_Texture* panel_texture_ = nullptr;
    PixelRect size_before_panels_;  // the window's size when the panels opened; width 0: not grown
    int grown_width_ = 0;           // the width it was given for them
};

// True where a graphical display may be reachable (an X11 or Wayland display is named).
bool graphical_display_named();

}  // namespace emberglass::platform
