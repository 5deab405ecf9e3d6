#include "platform/backends/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/outputs/screenshot.h"
#include "platform/pc/pc.h"
#include "platform/report_error.h"
#include "platform/terminal_modes.h"

namespace emberglass::platform {
namespace {

// The window's title names the display's own keys (the demo's only key is Escape). Plain ASCII:
// SDL gives X the title as UTF-8 (_NET_WM_NAME) only under a UTF-8 locale, which the program
// does not set up, and otherwise puts the bytes in WM_NAME as Latin-1, where anything else is
// misread.
constexpr const char* window_title = "Emberglass - P pause, I inside view, C monitor look, F11 fullscreen, F12 screenshot";
// How long a window manager may take to carry out a fullscreen request before it is taken as
// refused (a virtual screen without a window manager never answers).
constexpr Nanoseconds fullscreen_answer_time = RefreshClock::second;
constexpr int shown_width = screen_width;            // the picture's 4:3 shape on a monitor,
constexpr int shown_height = screen_width * 3 / 4;   // as 320x240 square pixels would be
constexpr Uint32 renderer_flags = SDL_RENDERER_TARGETTEXTURE;

// PC scan codes of the keys that reach a DOS program as 0 followed by the code.
struct ExtendedKey {
    SDL_Keycode key;
    std::uint8_t scan_code;
};
constexpr std::array<ExtendedKey, 20> extended_keys{{
    {SDLK_F1, scan_code::f1},         {SDLK_F2, scan_code::f2},      {SDLK_F3, scan_code::f3},
    {SDLK_F4, scan_code::f4},         {SDLK_F5, scan_code::f5},      {SDLK_F6, scan_code::f6},
    {SDLK_F7, scan_code::f7},         {SDLK_F8, scan_code::f8},      {SDLK_F9, scan_code::f9},
    {SDLK_F10, scan_code::f10},       {SDLK_HOME, scan_code::home},  {SDLK_UP, scan_code::up},
    {SDLK_PAGEUP, scan_code::page_up}, {SDLK_LEFT, scan_code::left}, {SDLK_RIGHT, scan_code::right},
    {SDLK_END, scan_code::end},       {SDLK_DOWN, scan_code::down},  {SDLK_PAGEDOWN, scan_code::page_down},
    {SDLK_INSERT, scan_code::insert}, {SDLK_DELETE, scan_code::delete_key},
}};

// The window's names of the display's own keys (ViewerControls::press has the rule): P or
// Pause holds, the right arrow or the period (of either keyboard) steps. `plain`: without Ctrl,
// Alt or the system key, so that Ctrl+P stays the demo's 16.
ViewerKey window_viewer_key(SDL_Keycode key, bool plain)
{
    if (key == SDLK_PAUSE) {
        return ViewerKey::hold;
    }
    if (!plain) {
        return ViewerKey::none;
    }
    if (key == SDLK_p) {
        return ViewerKey::hold;
    }
    return key == SDLK_RIGHT || key == SDLK_PERIOD || key == SDLK_KP_PERIOD ? ViewerKey::step : ViewerKey::none;
}

// The window's names of the panels' keys: I (plain) opens and closes them, the brackets and Home
// and End choose how much of the painter's work they show.
PanelKey window_panel_key(SDL_Keycode key, bool plain)
{
    if (!plain) {
        return PanelKey::none;
    }
    switch (key) {
    case SDLK_i:
        return PanelKey::toggle;
    case SDLK_LEFTBRACKET:
        return PanelKey::fewer;
    case SDLK_RIGHTBRACKET:
        return PanelKey::more;
    case SDLK_HOME:
        return PanelKey::fewest;
    case SDLK_END:
        return PanelKey::all;
    default:
        return PanelKey::none;
    }
}

// The largest whole multiple of 320x240 that fits the desktop, or 1280x960 when it is unknown.
SDL_Point default_window_size()
{
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        return {4 * shown_width, 4 * shown_height};
    }
    // Leave room for the window's frame and title.
    const int factor = std::max(1, std::min(usable.w * 9 / 10 / shown_width, usable.h * 9 / 10 / shown_height));
    return {factor * shown_width, factor * shown_height};
}

// True where the renderer draws with the processor: SDL's own software renderer, or OpenGL
// implemented in software (Mesa's llvmpipe, softpipe and swrast, as on a virtual X screen).
// There the picture's filtering costs a core or more at 70 Hz, and painting the window's
// surface directly costs a few percent.
bool renders_in_software(SDL_Renderer* renderer)
{
    if (const char* chosen = std::getenv("EMBERGLASS_WINDOW_SCALING"); chosen != nullptr) {
        if (std::string_view(chosen) == "processor") {
            return true;
        }
        if (std::string_view(chosen) == "renderer") {
            return false;
        }
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) {
        return false;
    }
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || (info.flags & SDL_RENDERER_ACCELERATED) == 0) {
        return true;
    }
    if (std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    // The renderer's context is current once it is created; GL_RENDERER names the implementation.
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int gl_renderer = 0x1F01;
    const unsigned char* name = get_string != nullptr ? get_string(gl_renderer) : nullptr;
    if (name == nullptr) {
        return false;
    }
    const std::string_view implementation(reinterpret_cast<const char*>(name));
    for (const std::string_view software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (implementation.find(software) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// A window surface the processor path can paint: 32-bit pixels whose channels are whole bytes.
bool surface_paintable(const SDL_Surface* surface)
{
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        return false;
    }
    const auto whole_byte = [](Uint32 mask) {
        return mask == 0xFFu || mask == 0xFF00u || mask == 0xFF0000u || mask == 0xFF000000u;
    };
    const SDL_PixelFormat& format = *surface->format;
    return whole_byte(format.Rmask) && whole_byte(format.Gmask) && whole_byte(format.Bmask);
}

#if defined(EMBERGLASS_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
// Xlib ends the process itself (exit(1), a line of its own or none) when the connection to the
// display is lost, the server gone or the client killed by the window manager, and when a
// request fails. Both take the program's way out instead, so that the outputs discard what they
// have not finished and the reason is said. No Xlib call may be made from here on: the window
// is left as it is.
bool display_lost = false;

[[noreturn]] void leave_without_display(const std::string& message)
{
    display_lost = true;
    report_error(message);
    exit_process(1);
}

int on_connection_lost(Display* display)
{
    static_cast<void>(display);
    leave_without_display("the display went away");
}

int on_request_failed(Display* display, XErrorEvent* event)
{
    std::array<char, 256> text{};
    XGetErrorText(display, event->error_code, text.data(), static_cast<int>(text.size()));
    leave_without_display(std::string("the display went away: it refused a request (") + text.data() + ")");
}

void take_display_failures()
{
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
        XSetIOErrorHandler(on_connection_lost);
        XSetErrorHandler(on_request_failed);
    }
}
#else
constexpr bool display_lost = false;
void take_display_failures() {}
#endif

// Whether the environment gives `variable` a value; set but empty counts as unset.
bool set_in_environment(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool graphical_display_named()
{
    return set_in_environment("DISPLAY") || set_in_environment("WAYLAND_DISPLAY") ||
           set_in_environment("SDL_VIDEODRIVER");
}

std::unique_ptr<SdlHost> SdlHost::open(const Vga& vga, Keyboard& keyboard, int frames_per_second, std::string& error)
{
    // Ctrl-C in the terminal must still end the program, also at the prompt.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

    // Only the window systems that are named, so that SDL does not settle for a display nobody
    // sees (its off-screen driver); SDL_VIDEODRIVER, when set, still chooses as usual.
    std::vector<const char*> drivers;
    if (set_in_environment("SDL_VIDEODRIVER")) {
        drivers.push_back(nullptr);
    } else {
        if (set_in_environment("WAYLAND_DISPLAY")) {
            drivers.push_back("wayland");
        }
        if (set_in_environment("DISPLAY")) {
            drivers.push_back("x11");
        }
    }
    if (drivers.empty()) {
        error = "no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    for (const char* driver : drivers) {
        if (driver != nullptr) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            take_display_failures();  // after SDL's own handlers, which it sets as it starts
            return std::unique_ptr<SdlHost>(new SdlHost(vga, keyboard, frames_per_second));
        }
        error = std::string("no graphical display: ") + SDL_GetError();
    }
    return nullptr;
}

SdlHost::SdlHost(const Vga& vga, Keyboard& keyboard, int frames_per_second)
    : RealTimeHost(frames_per_second), vga_(vga), keyboard_(keyboard)
{
    // Keys typed into the terminal the run was started from while the window has the keyboard
    // are neither echoed there nor left for the shell. Without a terminal there is nothing to do.
    std::string no_terminal;
    take_terminal_modes(TerminalKeys::quiet, {}, no_terminal);
}

SdlHost::~SdlHost()
{
    release_terminal_modes();
    destroy_window();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlHost::enter_graphics()
{
    change_terminal_modes();  // before the window can take a key
    std::string error;
    if (!create_window(error)) {
        std::fprintf(stderr, "emberglass: cannot open the window: %s\n", error.c_str());
        exit_process(1);
    }
    shown_period_ = -1;
    shown_stale_ = true;
    service();
}

void SdlHost::leave_graphics()
{
    restore_terminal_modes();
    if (!display_lost) {
        destroy_window();
    }
}

void SdlHost::take_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handle(event);
    }
    if (fullscreen_check_at_ >= 0 && now() >= fullscreen_check_at_) {
        fullscreen_check_at_ = -1;
        check_fullscreen();
    }
}

void SdlHost::service()
{
    take_events();
    if (window_ == nullptr || current_period() == shown_period_) {
        return;
    }
    shown_period_ = current_period();
    // Open panels change with every refresh (the stages' times), even over a held picture.
    const bool panels_open = panels_ != nullptr && panels_->open();
    if (shown_stale_ || panels_open || vga_.framebuffer != shown_framebuffer_ || vga_.dac != shown_dac_) {
        shown_framebuffer_ = vga_.framebuffer;
        shown_dac_ = vga_.dac;
        shown_stale_ = false;
        if (on_processor_) {
            present_on_processor();
        } else {
            present();
        }
    }
}

bool SdlHost::create_window(std::string& error)
{
    const SDL_Point size = default_window_size();
    // Hidden until the renderer exists: a renderer that needs another kind of window makes SDL
    // replace the first one, which would flash on the screen.
    window_ = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window_ != nullptr) {
        SDL_SetWindowMinimumSize(window_, shown_width, shown_height);
        renderer_ = SDL_CreateRenderer(window_, -1, renderer_flags);
    }
    if (renderer_ != nullptr && renders_in_software(renderer_)) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        // The window's own pixels, sent to the display as they are (shared memory on X11), not
        // through a texture of yet another renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        on_processor_ = surface_paintable(SDL_GetWindowSurface(window_));
        if (!on_processor_) {
            renderer_ = SDL_CreateRenderer(window_, -1, renderer_flags);
        }
    }
    if (renderer_ != nullptr) {
        source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screen_width, screen_height);
    }
    if (source_ == nullptr && !on_processor_) {
        error = SDL_GetError();
        destroy_window();
        return false;
    }
    if (source_ != nullptr) {
        SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    }
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    SDL_StartTextInput();
    if (start_fullscreen_) {
        toggle_fullscreen();
    }
    size_before_panels_ = {};
    if (panels_ != nullptr && panels_->open()) {
        fit_window_to_panels();
    }
    return true;
}

void SdlHost::destroy_window()
{
    look_.close(window_);
    if (scaled_ != nullptr) {
        SDL_DestroyTexture(scaled_);
    }
    if (source_ != nullptr) {
        SDL_DestroyTexture(source_);
    }
    if (panel_texture_ != nullptr) {
        SDL_DestroyTexture(panel_texture_);
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    scaled_ = source_ = panel_texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    scaled_width_ = scaled_height_ = 0;
    on_processor_ = false;
}

// Sharp pixels at any window size: the picture is first enlarged by whole numbers with nearest
// neighbour (at least as large as it will be shown), then filtered smoothly down to the 4:3
// rectangle, so every VGA pixel stays a crisp block and no row or column is visibly doubled.
void SdlHost::present()
{
    if (look_.on() && present_with_look()) {
        return;
    }
    const std::array<Rgb, dac_entries> rgb = dac_colours(vga_.dac);
    std::array<std::uint32_t, dac_entries> colours{};  // ARGB8888, opaque
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = 0xFF000000u | std::uint32_t{rgb[i].red} << 16 | std::uint32_t{rgb[i].green} << 8 | rgb[i].blue;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(source_, nullptr, &pixels, &pitch) != 0) {
        return;
    }
    for (int y = 0; y < screen_height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        const std::uint8_t* indexes = vga_.framebuffer.data() + y * screen_width;
        for (int x = 0; x < screen_width; ++x) {
            row[x] = colours[indexes[x]];
        }
    }
    SDL_UnlockTexture(source_);

    int output_width = 0, output_height = 0;
    SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);  // pixels, also on high-DPI
    const WindowLayout placed = layout(output_width, output_height);
    const PixelRect area = placed.picture;
    const SDL_Rect shown{area.x, area.y, area.width, area.height};

    const int wide = std::max(1, (shown.w + screen_width - 1) / screen_width) * screen_width;
    const int tall = std::max(1, (shown.h + screen_height - 1) / screen_height) * screen_height;
    if (scaled_ == nullptr || wide != scaled_width_ || tall != scaled_height_) {
        if (scaled_ != nullptr) {
            SDL_DestroyTexture(scaled_);
        }
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, wide, tall);
        scaled_width_ = wide;
        scaled_height_ = tall;
        if (scaled_ != nullptr) {
            SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
        }
    }

    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (look_.on()) {
        SDL_RenderClear(renderer_);
        look_.copy_onto(renderer_, vga_, area);
    } else if (scaled_ != nullptr && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, scaled_, nullptr, &shown);
    } else {
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, source_, nullptr, &shown);  // no render targets: nearest only
    }
    if (placed.panels.width > 0) {
        draw_panels(rgb);
        if (panel_texture_ == nullptr) {
            panel_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                               panels_width, panels_height);
        }
        if (panel_texture_ != nullptr) {
            SDL_UpdateTexture(panel_texture_, nullptr, panel_pixels_.data(), panels_width * 4);
            const SDL_Rect beside{placed.panels.x, placed.panels.y, placed.panels.width, placed.panels.height};
            SDL_RenderCopy(renderer_, panel_texture_, nullptr, &beside);
        }
    }
    SDL_RenderPresent(renderer_);
}

// The same picture as present() gives, made by WindowScaler into the window's surface: one DAC
// lookup per VGA pixel and column of the window, and rows copied.
void SdlHost::present_on_processor()
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // made anew after a resize
    if (!surface_paintable(surface)) {
        return;
    }
    const std::array<Rgb, dac_entries> rgb = dac_colours(vga_.dac);
    std::array<std::uint32_t, dac_entries> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = SDL_MapRGB(surface->format, rgb[i].red, rgb[i].green, rgb[i].blue);
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    const auto bytes = static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h);
    const WindowLayout placed = layout(surface->w, surface->h);
    if (look_.on()) {
        look_.paint(vga_, surface, placed.picture);
    } else {
        scaler_.paint(vga_.framebuffer, colours, SDL_MapRGB(surface->format, 0, 0, 0),
                      {static_cast<std::byte*>(surface->pixels), bytes}, surface->w, surface->h, surface->pitch,
                      placed.picture);
    }
    if (placed.panels.width > 0) {
        // Nearest neighbour into the surface, each channel moved to the byte the surface keeps it in.
        draw_panels(rgb);
        const SDL_PixelFormat& format = *surface->format;
        const auto place_of = [](Uint32 mask) { return mask == 0xFFu ? 0 : mask == 0xFF00u ? 8 : mask == 0xFF0000u ? 16 : 24; };
        const int red = place_of(format.Rmask), green = place_of(format.Gmask), blue = place_of(format.Bmask);
        const PixelRect& beside = placed.panels;
        panel_columns_.resize(static_cast<std::size_t>(beside.width));
        for (int x = 0; x < beside.width; ++x) {
            panel_columns_[static_cast<std::size_t>(x)] = x * panels_width / beside.width;
        }
        const bool same_order = red == 16 && green == 8 && blue == 0;
        for (int y = 0; y < beside.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::byte*>(surface->pixels) +
                                                         static_cast<std::ptrdiff_t>(beside.y + y) * surface->pitch) +
                        beside.x;
            const std::uint32_t* from = panel_pixels_.data() + static_cast<std::size_t>(y * panels_height / beside.height) * panels_width;
            if (same_order) {
                for (const int column : panel_columns_) {
                    *row++ = from[column] & 0xFFFFFFu;
                }
                continue;
            }
            for (const int column : panel_columns_) {
                const std::uint32_t c = from[column];
                *row++ = (c >> 16 & 0xFF) << red | (c >> 8 & 0xFF) << green | (c & 0xFF) << blue;
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    SDL_UpdateWindowSurface(window_);
}

// The renderer's path with the monitor look: drawn through OpenGL, panels and all; false where
// the window has no OpenGL for it, and the renderer copies the look painted on the processor.
bool SdlHost::present_with_look()
{
    if (look_.refused_gl()) {
        return false;
    }
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);  // pixels, also on high-DPI
    const WindowLayout placed = layout(width, height);
    if (placed.panels.width > 0) {
        draw_panels(dac_colours(vga_.dac));
    }
    const GlPanels panels{panel_pixels_, panels_width, panels_height, placed.panels};
    return look_.present_through_gl(window_, vga_, width, height, placed.picture,
                                    placed.panels.width > 0 ? &panels : nullptr);
}

WindowLayout SdlHost::layout(int width, int height) const
{
    const bool open = panels_ != nullptr && panels_->open();
    return window_layout(width, height, open ? panels_width : 0, open ? panels_height : 0);
}

void SdlHost::draw_panels(const std::array<Rgb, dac_entries>& colours)
{
    panel_pixels_.resize(std::size_t{panels_width} * panels_height);
    panels_->draw(PanelShape::wide, colours, panel_pixels_);
    for (std::uint32_t& pixel : panel_pixels_) {
        pixel |= 0xFF000000u;  // opaque ARGB
    }
}

// The window grows to the right to make room for the panels as they open, within the desktop's
// work area, frame included, and goes back to its size as they close unless it was resized
// meanwhile. Fullscreen, the layout alone makes room.
void SdlHost::fit_window_to_panels()
{
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        return;
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (panels_->open()) {
        size_before_panels_ = {0, 0, width, height};
        // The frame a window manager puts around the window (0 without one) counts as the window's.
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
            top = left = bottom = right = 0;
        }
        SDL_Rect usable{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        const bool bounded = display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0;
        const int widest = bounded ? std::max(width, usable.w - left - right) : std::numeric_limits<int>::max();
        const PixelRect wanted = window_with_panels(shown_rectangle(width, height).height, panels_width, panels_height, widest);
        grown_width_ = std::max(wanted.width, width);
        SDL_SetWindowSize(window_, grown_width_, height);
        // Grown past the work area's right edge: moved left until it fits. The position asked
        // for is the frame's, as window managers place a window that asks.
        int x = 0, y = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        if (bounded && x + grown_width_ + right > usable.x + usable.w) {
            SDL_SetWindowPosition(window_, std::max(usable.x, usable.x + usable.w - grown_width_ - left - right), y - top);
        }
        return;
    }
    if (size_before_panels_.width > 0 && width == grown_width_ && height == size_before_panels_.height) {
        SDL_SetWindowSize(window_, size_before_panels_.width, size_before_panels_.height);
    }
    size_before_panels_ = {};
}

void SdlHost::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        keyboard_.request_escape();  // the close button ends the run as Escape does
        return;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            keyboard_.request_escape();
        } else {
            shown_period_ = -1;  // resized, exposed, moved between screens: show it again, at once
            shown_stale_ = true;
        }
        return;
    case SDL_TEXTINPUT:
        for (const char* c = event.text.text; *c != '\0'; ++c) {
            // The text of the window's own keys (their key press is handled below).
            if (viewer().owns(viewer_key_of_character(*c)) || *c == 'c' || *c == 'C' ||
                (panels_ != nullptr && panels_->owns(panel_key_of_character(*c)))) {
                continue;
            }
            if (*c >= ' ' && *c <= '~') {
                keyboard_.push(*c);
            }
        }
        return;
    case SDL_KEYDOWN:
        break;
    default:
        return;
    }

    const SDL_Keycode key = event.key.keysym.sym;
    const Uint16 modifiers = event.key.keysym.mod;
    // The window's own keys never reach the demo. A hold key held down holds once.
    const ViewerKey viewer_key = window_viewer_key(key, (modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0);
    if (viewer_key == ViewerKey::hold && event.key.repeat != 0) {
        return;
    }
    if (viewer().press(viewer_key)) {
        return;
    }
    const PanelKey panel_key = window_panel_key(key, (modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0);
    if (panels_ != nullptr && panel_key != PanelKey::none && panels_->owns(panel_key)) {
        if (event.key.repeat == 0 || panel_key != PanelKey::toggle) {
            panels_->press(panel_key);
            if (panel_key == PanelKey::toggle) {
                fit_window_to_panels();
            }
            shown_period_ = -1;
            shown_stale_ = true;
        }
        return;
    }
    if (key == SDLK_c && (modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0) {
        if (event.key.repeat == 0) {
            look_.set_on(!look_.on());  // the held picture is only shown anew
            shown_period_ = -1;
            shown_stale_ = true;
        }
        return;
    }
    if (key == SDLK_F11 || ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (modifiers & KMOD_ALT) != 0)) {
        if (event.key.repeat == 0) {
            toggle_fullscreen();
        }
        return;
    }
    if (key == SDLK_F12) {
        if (event.key.repeat == 0) {
            save_screenshot();
        }
        return;
    }
    switch (key) {
    case SDLK_ESCAPE:
        keyboard_.push(escape_key);
        return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        keyboard_.push('\r');
        return;
    case SDLK_BACKSPACE:
        keyboard_.push('\b');
        return;
    case SDLK_TAB:
        keyboard_.push('\t');
        return;
    default:
        break;
    }
    if ((modifiers & KMOD_CTRL) != 0 && key >= SDLK_a && key <= SDLK_z) {
        keyboard_.push(key - SDLK_a + 1);  // Ctrl+A..Z give 1..26, as from the BIOS
        return;
    }
    for (const ExtendedKey& extended : extended_keys) {
        if (extended.key == key) {
            keyboard_.push_extended(extended.scan_code);
            return;
        }
    }
}

void SdlHost::toggle_fullscreen()
{
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        std::fprintf(stderr, "emberglass: cannot switch the window %s fullscreen: %s\n", fullscreen ? "out of" : "to",
                     SDL_GetError());
        return;
    }
    // Whether the window really fills its screen is known only once the window manager has
    // carried the request out: checked a little later.
    fullscreen_check_at_ = fullscreen ? -1 : now() + fullscreen_answer_time;
    shown_period_ = -1;
    shown_stale_ = true;
}

// Fullscreen was asked for a while ago: said on standard error when the window does not fill
// its screen, instead of leaving the key to do nothing visible. SDL takes the request as done at
// once and reports the screen's size as the window's; on X11 the window itself is asked.
void SdlHost::check_fullscreen()
{
    if (window_ == nullptr || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
        return;
    }
    SDL_Rect screen{};
    SDL_Point size{};
    SDL_GetWindowSize(window_, &size.x, &size.y);
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayBounds(display, &screen) != 0) {
        return;  // no screen to compare with
    }
#if defined(EMBERGLASS_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo system{};
    SDL_VERSION(&system.version);
    if (SDL_GetWindowWMInfo(window_, &system) == SDL_TRUE && system.subsystem == SDL_SYSWM_X11) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(system.info.x11.display, system.info.x11.window, &attributes) != 0) {
            size = {attributes.width, attributes.height};
        }
    }
#endif
    if (size.x < screen.w || size.y < screen.h) {
        std::fprintf(stderr,
                     "emberglass: fullscreen is not available here: the window was not made to fill the screen "
                     "(no window manager carried the request out)\n");
    }
}

void SdlHost::save_screenshot()
{
    if (window_ == nullptr) {
        return;  // text mode: no picture to save
    }
    if (!look_.on()) {
        std::fprintf(stderr, "%s\n", platform::save_screenshot(screenshot_directory_, vga_, screenshot_shape_).c_str());
        return;
    }
    // With the look: the processor's model at the picture's size in the window, or at the least
    // size whose grille shows.
    int width = 0, height = 0;
    if (renderer_ != nullptr) {
        SDL_GetRendererOutputSize(renderer_, &width, &height);  // pixels, also on high-DPI
    } else {
        SDL_GetWindowSize(window_, &width, &height);  // the window's surface
    }
    const PixelRect shown = layout(width, height).picture;
    const LookSize size = look_screenshot_size({shown.width, shown.height});
    std::fprintf(stderr, "%s\n", platform::save_look_screenshot(screenshot_directory_, vga_, size).c_str());
}

}  // namespace emberglass::platform
