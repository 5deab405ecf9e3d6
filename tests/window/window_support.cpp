/*
 * Gives the window tests a private X server, an X client that watches and drives windows on it,
 * and the demo program running against both. A VirtualScreen starts Xvfb and learns its display
 * name, which the XClient, the WindowManager and the program's environment all take, so the screen
 * has to exist before them and outlast them. XClient finds a window by title and works on it by
 * id: it sends keys and close requests, moves it, and reads its geometry and pixels. A captured
 * Screenshot is reduced by picture_area and picture_samples to one colour per VGA pixel, which can
 * be set against a dumped PNG's palette colours. X protocol errors go into one counter shared by
 * the whole process.
 */
#include "window_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace emberglass::window {
namespace {

// Xvfb is ready in well under a second; only a broken installation takes this long.
constexpr auto server_start_limit = std::chrono::seconds(20);
// Bounds the wait for openbox as well as for Xvfb to end.
constexpr auto server_stop_limit = std::chrono::seconds(5);

// Reads errno when called, so it has to come straight after the failed call, before any cleanup
// that could overwrite the value.
std::runtime_error failure_with_errno(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// A file that cannot be opened gives an empty string, not an error.
std::string file_text(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Xlib's default handler ends the process on any protocol error; ours counts them, so that a
// request that met one can say it failed.
std::atomic<int> error_count{0};

// Xlib ignores the returned value. The handler runs while Xlib reads from the server, so an error
// shows in the count only after a round trip such as XSync or a request with a reply.
int count_error(Display* display, XErrorEvent* event)
{
    static_cast<void>(display);
    static_cast<void>(event);
    ++error_count;
    return 0;
}

// The number of zero bits below the mask's lowest set bit: 0xFF00 gives 8. For a zero mask it
// would be the full width of the type, too far to shift by, so capture() refuses such a mask
// first.
int mask_shift(unsigned long mask)
{
    return std::countr_zero(mask);
}

}  // namespace

// Returns once Xvfb has written its display number to the pipe, so a client can connect at once.
// The destructor does not run for a constructor that throws, so each failure path closes the pipe
// ends and removes the log file itself.
VirtualScreen::VirtualScreen(ScreenSize size)
{
    // mkstemp replaces the X's in this string in place; afterwards it holds the real file's name.
    std::string log_pattern = (std::filesystem::temp_directory_path() / "emberglass-xvfb-XXXXXX").string();
    const int log = mkstemp(log_pattern.data());
    if (log < 0) {
        throw failure_with_errno("mkstemp " + log_pattern);
    }
    ::close(log);
    log_path_ = log_pattern;
    std::array<int, 2> ready{-1, -1};  // Xvfb writes the display number it took here, once it accepts clients
    if (pipe2(ready.data(), O_CLOEXEC) != 0) {
        // The message is built before the log is removed, since the removal may change errno.
        const std::runtime_error failure = failure_with_errno("pipe2");
        std::filesystem::remove(log_path_);
        throw failure;
    }

    test_process::Launch launch;
    launch.program = "Xvfb";
    launch.arguments = {"-displayfd", std::to_string(ready[1]), "-screen", "0",
                        std::to_string(size.width) + "x" + std::to_string(size.height) + "x24", "-nolisten", "tcp", "-noreset",
                        "-nocursor"};
    launch.output_file = log_path_;
    // Both pipe ends are close-on-exec, so the write end has to be named here to reach Xvfb under
    // the number given to -displayfd.
    launch.inherited = {ready[1]};
    launch.ends_with_tests = true;  // rather than stay behind when the tests are killed (a ctest time-out)
    try {
        server_.emplace(launch);
    } catch (const std::runtime_error& failure) {
        ::close(ready[0]);
        ::close(ready[1]);
        std::filesystem::remove(log_path_);
        throw std::runtime_error(std::string(failure.what()) + " (apt-get install xvfb, or run scripts/setup.sh)");
    }
    ::close(ready[1]);

    // The parent's copy of the write end is closed by now. While it stayed open, the read below
    // would never report end of file when Xvfb ends early, and the loop would sit out the whole
    // limit.
    std::string number;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + server_start_limit;
    // The number may come in pieces, so it counts as complete only with its newline: after "9" the
    // loop goes on, after "99\n" it stops.
    while (number.empty() || number.back() != '\n') {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd watched{ready[0], POLLIN, 0};
        const int polled = poll(&watched, 1, static_cast<int>(left.count()));
        // A signal interrupted the wait; the next round works out the remaining time afresh, so
        // interruptions do not lengthen the limit.
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            break;
        }
        std::array<char, 32> chunk{};
        const ssize_t count = ::read(ready[0], chunk.data(), chunk.size());
        // End of file: no process holds the write end any more, and no whole number has come.
        if (count == 0) {
            ended = true;
            break;
        }
        if (count > 0) {
            number.append(chunk.data(), static_cast<std::size_t>(count));
        }
    }
    ::close(ready[0]);
    if (!number.empty() && number.back() == '\n') {
        // "99\n" becomes the display name ":99".
        number.pop_back();
        display_name_ = ":" + number;
        return;
    }

    // It closed the pipe by ending, or took too long: either way it is stopped and collected here.
    const test_process::Result stopped = ended ? server_->wait(server_stop_limit) : server_->stop(server_stop_limit);
    // Picks the message: the server counts as gone only if the pipe was closed and the process was
    // also collected within the stop limit.
    const bool gone = ended && !stopped.timed_out;
    server_.reset();
    // Read after the server was stopped, so that its last words are in the text, and before the
    // file is removed.
    const std::string log_text = file_text(log_path_);
    std::filesystem::remove(log_path_);
    throw std::runtime_error(std::string(gone ? "Xvfb ended before it took a display" :
                                                "Xvfb did not take a display within 20 s") +
                             "; it wrote:\n" + log_text);
}

// Ends the server while the object lives on, which takes the display away from its clients. The
// log file stays until the destructor, which calls stop on the same process again.
void VirtualScreen::stop()
{
    server_->stop(server_stop_limit);
}

VirtualScreen::~VirtualScreen()
{
    server_->stop(server_stop_limit);
    // With an error code the removal does not throw, which in a destructor would end the test
    // program.
    std::error_code ignored;
    std::filesystem::remove(log_path_, ignored);
}

// Looks through PATH as a shell would, without starting anything. Empty entries are skipped rather
// than taken as the current directory, and an unset PATH finds nothing.
bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// Returns once openbox has announced itself on the root window; a program started earlier could
// map its window before there is anything to frame it. The XClient is needed for this wait alone
// and disconnects at the end.
WindowManager::WindowManager(const std::string& display_name)
{
    test_process::Launch launch;
    launch.program = "openbox";
    launch.environment = {"DISPLAY=" + display_name};
    launch.ends_with_tests = true;
    process_.emplace(launch);
    XClient client(display_name);
    const auto deadline = std::chrono::steady_clock::now() + server_start_limit;
    while (!client.window_manager_running()) {
        if (!process_->running() || std::chrono::steady_clock::now() >= deadline) {
            // Stopped by hand, because the destructor does not run after a throw here; its error
            // output is read after that.
            process_->stop(server_stop_limit);
            throw std::runtime_error("openbox did not take the screen: " + process_->err());
        }
        process_->pump(std::chrono::milliseconds(50));
    }
}

WindowManager::~WindowManager()
{
    process_->stop(server_stop_limit);
}

// What an XClient keeps between calls. The atoms are numbers the server gives out, so they hold
// for this connection's server only. The state requests pile up here for as long as the client
// lives.
struct XClient::Connection {
    Display* display = nullptr;
    Window root = 0;
    Atom wm_protocols = 0;
    Atom wm_delete_window = 0;
    Atom net_wm_state = 0;
    std::vector<StateRequest> state_requests;
};

XClient::XClient(const std::string& display_name) : connection_(std::make_unique<Connection>())
{
    // The handler belongs to the process, not to a connection: every XClient shares it and its
    // counter. It is set before the display is opened, so that no request goes out under the
    // default handler.
    XSetErrorHandler(count_error);
    connection_->display = XOpenDisplay(display_name.c_str());
    if (connection_->display == nullptr) {
        throw std::runtime_error("cannot open the X display " + display_name);
    }
    Display* display = connection_->display;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (XTestQueryExtension(display, &event_base, &error_base, &major, &minor) == 0) {
        // The destructor will not run after this throw, so the connection is closed here.
        XCloseDisplay(display);
        throw std::runtime_error("the X display " + display_name + " has no XTEST extension");
    }
    connection_->root = XDefaultRootWindow(display);
    connection_->wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    connection_->wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    connection_->net_wm_state = XInternAtom(display, "_NET_WM_STATE", False);
}

XClient::~XClient()
{
    XCloseDisplay(connection_->display);
}

// Depth 2 covers the root's own children and the children of those, which is enough for a window
// with or without a frame.
std::optional<WindowId> XClient::find_window(std::string_view title)
{
    return find_window_under(connection_->root, title, 2);
}

// A window manager puts each top-level window into a frame of its own: the titled window is then
// a child of a child of the root.
std::optional<WindowId> XClient::find_window_under(WindowId parent_window, std::string_view title, int depth)
{
    Display* display = connection_->display;
    Window root_found = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent_window, &root_found, &parent, &children, &count) == 0) {
        return std::nullopt;
    }
    // All windows of this level are checked before any is searched inside, so an unframed match
    // wins over one deeper down.
    std::optional<WindowId> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        // A window may vanish between the tree query and this call; the call then returns 0 and
        // the window is passed over. Windows that are not mapped are passed over too.
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
            continue;
        }
        // The title as UTF-8 (_NET_WM_NAME), where the window gives one, else WM_NAME.
        XTextProperty name{};
        const Atom utf8_name = XInternAtom(display, "_NET_WM_NAME", False);
        if ((XGetTextProperty(display, children[i], &name, utf8_name) != 0 && name.value != nullptr) ||
            (XGetWMName(display, children[i], &name) != 0 && name.value != nullptr)) {
            const std::string_view text(reinterpret_cast<const char*>(name.value), name.nitems);
            // The item count is a length in bytes only for format 8, so text of another format is
            // no match.
            if (name.format == 8 && text == title) {
                found = children[i];
            }
            XFree(name.value);
        }
    }
    // This also looks inside windows that were skipped above. That finds nothing in an unmapped
    // one, since a window is viewable only if all its ancestors are mapped.
    for (unsigned int i = 0; i < count && !found && depth > 1; ++i) {
        found = find_window_under(children[i], title, depth - 1);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// The widths a window manager's frame adds at the left, right, top and bottom, in that order. All
// four are zero where the property is missing or has another shape, as on a screen without a
// window manager.
std::array<long, 4> XClient::frame_extents(WindowId window)
{
    std::array<long, 4> extents{};
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(connection_->display, "_NET_FRAME_EXTENTS", False);
    if (XGetWindowProperty(connection_->display, window, property, 0, 4, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr && format == 32 && items == 4) {
        // Xlib hands over format 32 items as longs even where a long has 64 bits; reading them as
        // 32-bit integers would give wrong values there.
        const auto* values = reinterpret_cast<const long*>(data);  // format 32 comes as longs
        std::copy(values, values + 4, extents.begin());
    }
    if (data != nullptr) {
        XFree(data);
    }
    return extents;
}

// Goes by the property with which a window manager announces itself on the root window. The window
// it names is not looked up.
bool XClient::window_manager_running()
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(connection_->display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool named = XGetWindowProperty(connection_->display, connection_->root, property, 0, 1, False, XA_WINDOW,
                                          &type, &format, &items, &after, &data) == Success &&
                       data != nullptr && items == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return named;
}

// The window's place on the screen, without its frame. The attributes give x and y relative to the
// parent, which is the frame under a window manager, so the window's origin is translated to root
// coordinates instead.
std::optional<Rectangle> XClient::geometry(WindowId window)
{
    Display* display = connection_->display;
    // The counter covers the whole process, so only its change during these calls matters. An
    // error of an earlier request that arrives meanwhile counts too and gives no result.
    const int errors_before = error_count.load();
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        XTranslateCoordinates(display, window, connection_->root, 0, 0, &x, &y, &child) == 0 ||
        error_count.load() != errors_before) {
        return std::nullopt;
    }
    return Rectangle{x, y, attributes.width, attributes.height};
}

// Whether the window lists WM_DELETE_WINDOW among its protocols, which is what makes the message
// of request_close() meaningful to it. A window without the property gives false.
bool XClient::takes_close_requests(WindowId window)
{
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(connection_->display, window, &protocols, &count) == 0) {
        return false;
    }
    const std::span<const Atom> listed(protocols, static_cast<std::size_t>(count));
    const bool named = std::find(listed.begin(), listed.end(), connection_->wm_delete_window) != listed.end();
    XFree(protocols);
    return named;
}

// Copies the area from the root window, so the shot shows what is visible there, including other
// windows that cover the one under test. Pixels are stored row by row from the top left, as
// 0xRRGGBB whatever the server's own layout.
Screenshot XClient::capture(const Rectangle& area)
{
    // The server answers an area reaching beyond the screen with a protocol error, so it is
    // refused here with a message that gives the numbers.
    if (area.x < 0 || area.y < 0 || area.width <= 0 || area.height <= 0 ||
        area.x + area.width > XDisplayWidth(connection_->display, XDefaultScreen(connection_->display)) ||
        area.y + area.height > XDisplayHeight(connection_->display, XDefaultScreen(connection_->display))) {
        throw std::runtime_error("the area " + std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                                 std::to_string(area.x) + "+" + std::to_string(area.y) + " is not on the screen");
    }
    XImage* image = XGetImage(connection_->display, connection_->root, area.x, area.y,
                              static_cast<unsigned int>(area.width), static_cast<unsigned int>(area.height),
                              XAllPlanes(), ZPixmap);
    if (image == nullptr) {
        throw std::runtime_error("XGetImage of the root window failed");
    }
    // 8 bits a component at depth 24; the masks say where each one lies in a pixel value.
    const std::array<unsigned long, 3> masks{image->red_mask, image->green_mask, image->blue_mask};
    for (const unsigned long mask : masks) {
        // A mask of 0xFF00 shifted by 8 is 0xFF and passes; a 5-bit one such as 0xF800 shifted by
        // 11 is 0x1F and is refused. The image is freed before the throw.
        if (mask == 0 || (mask >> mask_shift(mask)) != 0xFF) {
            XDestroyImage(image);
            throw std::runtime_error("the screen does not have 8 bits per colour component");
        }
    }
    Screenshot shot{area, {}};
    shot.pixels.reserve(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const unsigned long value = XGetPixel(image, x, y);
            std::uint32_t rgb = 0;
            for (const unsigned long mask : masks) {
                // Red, green and blue come in that order, each pushing the former up by 8 bits:
                // 0x12, then 0x1234, then 0x123456.
                rgb = rgb << 8 | static_cast<std::uint32_t>((value & mask) >> mask_shift(mask));
            }
            shot.pixels.push_back(rgb);
        }
    }
    XDestroyImage(image);
    return shot;
}

// Presses and releases the key through the XTEST extension, so it arrives as from a real keyboard
// and not marked as sent by a client. Such keys go to whichever window has the focus, so the
// window is given it first. An unknown key name throws.
void XClient::press_key(WindowId window, std::string_view key, std::span<const std::string_view> modifiers)
{
    Display* display = connection_->display;
    const auto key_code = [display](std::string_view name) {
        const KeySym symbol = XStringToKeysym(std::string(name).c_str());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (code == 0) {
            throw std::runtime_error("the X keyboard has no key " + std::string(name));
        }
        return code;
    };
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    for (const std::string_view modifier : modifiers) {
        XTestFakeKeyEvent(display, key_code(modifier), True, CurrentTime);
    }
    XTestFakeKeyEvent(display, key_code(key), True, CurrentTime);
    XTestFakeKeyEvent(display, key_code(key), False, CurrentTime);
    // Released in the reverse order of pressing, after the key itself, so that the key goes down
    // and up with all modifiers held.
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) {
        XTestFakeKeyEvent(display, key_code(*modifier), False, CurrentTime);
    }
    XSync(display, False);
}

// Sends the message a window manager sends when its close button is clicked. It is a request: the
// program decides what to do, and the call does not wait for the window to go.
void XClient::request_close(WindowId window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = connection_->wm_protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(connection_->wm_delete_window);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it has selected.
    XSendEvent(connection_->display, window, False, NoEventMask, &event);
    XSync(connection_->display, False);
}

// Makes the server cut the connection of the client that owns the window, so its program loses the
// display without having been asked.
void XClient::kill_client(WindowId window)
{
    XKillClient(connection_->display, window);
    XSync(connection_->display, False);
}

// Under a window manager the server passes this on to it as a request, so the new geometry may
// come later than the return or differ from what was asked.
void XClient::place(WindowId window, const Rectangle& where)
{
    XMoveResizeWindow(connection_->display, window, where.x, where.y, static_cast<unsigned int>(where.width),
                      static_cast<unsigned int>(where.height));
    XSync(connection_->display, False);
}

// Has to be called before the program does what is to be observed: events are not delivered for a
// time before they were selected.
void XClient::watch_state_requests()
{
    // Messages sent to the root window for its substructure reach every client that selects it.
    XSelectInput(connection_->display, connection_->root, SubstructureNotifyMask);
    XSync(connection_->display, False);
}

// Returns all requests gathered since watching began, not just those new since the last call. The
// XSync first brings in what the server has already sent.
std::vector<StateRequest> XClient::state_requests()
{
    Display* display = connection_->display;
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        // The same selection also reports windows being created, mapped, moved and the like; those
        // events are dropped here.
        if (event.type != ClientMessage || event.xclient.message_type != connection_->net_wm_state ||
            event.xclient.format != 32) {
            continue;
        }
        // The first long is the action (0 removes, 1 adds, 2 toggles). The next two are the states
        // it applies to, as atoms, where 0 stands for no second state.
        StateRequest request{event.xclient.window, event.xclient.data.l[0], {}};
        for (const long state : {event.xclient.data.l[1], event.xclient.data.l[2]}) {
            if (state == 0) {
                continue;
            }
            char* name = XGetAtomName(display, static_cast<Atom>(state));
            request.states.emplace_back(name != nullptr ? name : "?");
            if (name != nullptr) {
                XFree(name);
            }
        }
        connection_->state_requests.push_back(std::move(request));
    }
    return connection_->state_requests;
}

void write_ppm(const std::filesystem::path& path, const Screenshot& shot)
{
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << shot.area.width << ' ' << shot.area.height << "\n255\n";
    for (const std::uint32_t rgb : shot.pixels) {
        // The format wants red, green, blue: 0x123456 is written as the bytes 12 34 56. Binary
        // mode above keeps a byte equal to a newline from being translated on some platforms.
        const std::array<char, 3> bytes{static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8 & 0xFF),
                                        static_cast<char>(rgb & 0xFF)};
        file.write(bytes.data(), bytes.size());
    }
}

// The largest centred 4:3 area in the window. Width decides first: 600x600 gives 600x450 at y 75.
// If that is too high, height decides: 1000x600 would need 750 rows, so it becomes 800x600 at x
// 100. Divisions round down, so an odd remainder leaves the extra pixel at the right or bottom.
Rectangle picture_area(int window_width, int window_height)
{
    Rectangle picture{0, 0, window_width, window_width * 3 / 4};
    if (picture.height > window_height) {
        picture.height = window_height;
        picture.width = window_height * 4 / 3;
    }
    picture.x = (window_width - picture.width) / 2;
    picture.y = (window_height - picture.height) / 2;
    return picture;
}

// Takes one pixel from the middle of each scaled VGA pixel, away from the edges where neighbours
// may blend, in rows from the top. The picture's position is relative to the shot's own top left
// corner. At a height of 600 the rows read are 1, 4, 7 and so on to 598.
std::vector<std::uint32_t> picture_samples(const Screenshot& window_shot, const Rectangle& picture)
{
    std::vector<std::uint32_t> samples;
    samples.reserve(std::size_t{vga_width} * vga_height);
    for (int y = 0; y < vga_height; ++y) {
        // The pixel whose centre lies nearest the block's centre, (y + 1/2) * height / 200.
        const int row = picture.y + (2 * y + 1) * picture.height / (2 * vga_height);
        for (int x = 0; x < vga_width; ++x) {
            const int column = picture.x + (2 * x + 1) * picture.width / (2 * vga_width);
            samples.push_back(window_shot.at(column, row));
        }
    }
    return samples;
}

// The colour as 0xRRGGBB, to compare with a screenshot's pixels. Entries are three bytes each:
// index 2 uses bytes 6 to 8, so the palette needs at least 9 bytes.
std::uint32_t palette_colour(const e2e::Png& image, std::uint8_t index)
{
    const std::size_t entry = std::size_t{index} * 3;
    if (entry + 2 >= image.palette.size()) {
        throw std::runtime_error("the PNG's PLTE has no entry " + std::to_string(index));
    }
    return std::uint32_t{image.palette[entry]} << 16 | std::uint32_t{image.palette[entry + 1]} << 8 |
           image.palette[entry + 2];
}

namespace {

// Hands the directory back so that DemoInWindow's initializer list can fill it and pass it on in
// one expression, before the program starts there.
const std::filesystem::path& with_assets(const std::filesystem::path& directory)
{
    for (const char* asset : {"torus.v10", "cube.v10", "fire2.pal"}) {
        e2e::copy_asset(asset, directory);
    }
    return directory;
}

// The AddressSanitizer runtime this test program was linked with, as the program under test
// was; empty in a build without it.
std::filesystem::path sanitizer_runtime()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        // In a line of the maps the path comes last, after columns that hold no slash, so it runs
        // from the first slash to the end of the line.
        const std::size_t at = line.find('/');
        if (at != std::string::npos && line.find("/libasan.so", at) != std::string::npos) {
            return line.substr(at);
        }
    }
    return {};
}

std::vector<std::string> in_a_window(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"--display", "sdl"});
    return arguments;
}

}  // namespace

// The virtual screen, and the leak check of a program built with AddressSanitizer, which two
// things outside the program would fail: SDL's D-Bus connection, never closed (passed over by
// library, leak_suppressions.txt), and the tables of Mesa's software GL driver, which the driver
// still holds when it is unloaded at the window's end, before the check, so that nothing names
// them. The driver is preloaded, after the sanitizer's runtime (which must come first): it then
// stays loaded to the end, and its tables stay reachable. Where it is not beside the runtime,
// the window's runs go without the leak check; the headless runs check the program's own code.
e2e::EnvironmentEntries window_environment(const std::string& display_name, const e2e::EnvironmentEntries& more)
{
    e2e::EnvironmentEntries entries{"DISPLAY=" + display_name};
    const std::filesystem::path runtime = sanitizer_runtime();
    if (!runtime.empty()) {
        const std::filesystem::path driver = runtime.parent_path() / "dri" / "swrast_dri.so";
        // Keeps options already set in the tests' own environment and appends the new one after a
        // colon; an unset or empty variable gets the new one alone.
        const auto with = [](const char* name, const std::string& added) {
            const char* given = std::getenv(name);
            const std::string before = given != nullptr && *given != '\0' ? std::string(given) + ":" : "";
            return std::string(name) + "=" + before + added;
        };
        if (std::filesystem::exists(driver)) {
            entries.push_back("LD_PRELOAD=" + runtime.string() + ":" + driver.string());
            entries.push_back(with("LSAN_OPTIONS", std::string("suppressions=") + EMBERGLASS_LEAK_SUPPRESSIONS +
                                                       ":print_suppressions=0"));
        } else {
            entries.push_back(with("ASAN_OPTIONS", "detect_leaks=0"));
        }
    }
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

// The client and the program are built from the screen and the directory, and members are
// initialized in the order the class declares them, so those two have to be declared first. The
// object's name with a newline is the program's input, as if typed at its prompt.
DemoInWindow::DemoInWindow(const std::vector<std::string>& arguments, std::string_view object,
                           const e2e::EnvironmentEntries& environment)
    : client_(screen_.display_name()),
      program_(with_assets(directory_.path()), in_a_window(arguments), std::string(object) + "\n",
               window_environment(screen_.display_name(), environment))
{
}

bool DemoInWindow::wait_for_window()
{
    return wait_until([&] { return window().has_value(); }, window_limit);
}

std::optional<e2e::Png> DemoInWindow::wait_for_dump(const std::string& dump_directory, int frame)
{
    const std::filesystem::path path = directory() / dump_directory / e2e::frame_file_name(frame);
    std::optional<e2e::Png> image;
    // The program writes the file in steps: it is complete once it decodes in full.
    wait_until(
        [&] {
            if (!std::filesystem::exists(path)) {
                return false;
            }
            try {
                // A file that is still being written fails to decode; that means "not yet" here,
                // and the next round tries again.
                image = e2e::read_png(path);
            } catch (const std::runtime_error&) {
                return false;
            }
            return image->pixels.size() == std::size_t{vga_width} * vga_height;
        },
        frame_limit);
    // At the time limit the image may hold a decoded picture of the wrong size; the caller gets
    // nothing rather than that.
    if (image && image->pixels.size() != std::size_t{vga_width} * vga_height) {
        image.reset();
    }
    return image;
}

// Error output may arrive in pieces, so the text counts only once a newline follows it; a caller
// can then read the line to its end.
bool DemoInWindow::wait_for_error_line(std::string_view text)
{
    return wait_until(
        [&] {
            const std::string& err = program_.err();
            const std::size_t found = err.find(text);
            return found != std::string::npos && err.find('\n', found) != std::string::npos;
        },
        frame_limit);
}

std::string DemoInWindow::describe()
{
    const bool running = program_.running();
    return std::string(running ? "the program is running" : "the program has ended") + "\nstandard output:\n" +
           program_.out() + "\n[end]\nstandard error:\n" + program_.err() + "\n[end]";
}

}  // namespace emberglass::window
