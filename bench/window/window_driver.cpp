/*
 * Works on another program from outside, through its X window and through /proc. A Driver holds
 * one display connection and the loaded XTEST functions; its methods find a window, size and focus
 * it, inject input and copy pixels, which Pixels then compares. Injected keys name no window and
 * go wherever the focus is, so focus has to succeed before key, while click and wheel aim by
 * moving the pointer. The functions at the end need no display and parse the kernel's text files
 * for a process id.
 */
#include "window_driver.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace quillmark::bench::window {

namespace {

// A window may go away between listing and asking; errors then fail only that call.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

std::optional<pid_t> window_pid(Display* display, Window window) {
    // True asks for the atom only if it already exists; when it does not, no window can carry the
    // property.
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
    if (pid_atom == None) return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<pid_t> pid;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        // Xlib returns format 32 data as an array of unsigned long, eight bytes each on 64-bit
        // Linux, so it is read through that type.
        if (count == 1 && format == 32) pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// The weights sum to 1, so black gives 0 and white about 255; the top byte is ignored.
double luminance(std::uint32_t pixel) {
    return 0.299 * ((pixel >> 16) & 0xFF) + 0.587 * ((pixel >> 8) & 0xFF) + 0.114 * (pixel & 0xFF);
}

}  // namespace

std::size_t Pixels::differing(const Pixels& other) const {
    // A grab of another size counts as wholly changed, since its pixels cannot be paired.
    if (other.data.size() != data.size()) return data.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < data.size(); ++i) count += ((data[i] ^ other.data[i]) & 0xFFFFFF) != 0;
    return count;
}

double Pixels::ink_share() const {
    if (data.empty()) return 0;
    std::unordered_map<std::uint32_t, std::size_t> counts;
    for (const std::uint32_t pixel : data) ++counts[pixel & 0xFFFFFF];
    // The most frequent colour is taken as the page behind the text.
    const auto page = std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; })->first;
    const double page_light = luminance(page);
    std::size_t ink = 0;
    // On a white page (255) a pixel is ink below 159: grey 100 counts, grey 200 does not. A page
    // of luminance 96 or less yields no ink, so light text on a dark page gives 0.
    for (const std::uint32_t pixel : data) ink += luminance(pixel) < page_light - 96;
    return static_cast<double>(ink) / static_cast<double>(data.size());
}

Driver::Driver(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (display_ == nullptr) throw std::runtime_error("cannot open display " + display);
    // The handler is global to the process and replaces Xlib's default, which would end the
    // program on the first error.
    XSetErrorHandler(ignore_x_error);
    // The library carries no development link on this system; its entry points are stable.
    xtest_ = ::dlopen("libXtst.so.6", RTLD_NOW);
    if (xtest_ == nullptr) throw std::runtime_error("libXtst.so.6 is missing");
    fake_key_ = reinterpret_cast<decltype(fake_key_)>(::dlsym(xtest_, "XTestFakeKeyEvent"));
    fake_button_ = reinterpret_cast<decltype(fake_button_)>(::dlsym(xtest_, "XTestFakeButtonEvent"));
    fake_motion_ = reinterpret_cast<decltype(fake_motion_)>(::dlsym(xtest_, "XTestFakeMotionEvent"));
    if (!fake_key_ || !fake_button_ || !fake_motion_) throw std::runtime_error("libXtst lacks its entry points");
}

Driver::~Driver() {
    // The display closes first because XTEST registers a close hook with it, whose code lies in
    // the library unloaded next.
    XCloseDisplay(display_);
    if (xtest_ != nullptr) ::dlclose(xtest_);
}

// Looks only at direct children of the root, where a program's windows sit when no window manager
// wraps them in frames.
std::optional<Window> Driver::main_window(pid_t pid) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> best;
    long best_area = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Override-redirect windows are menus, tooltips and the like, which must not pass for the
        // main window.
        if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable ||
            attributes.override_redirect) {
            continue;
        }
        if (window_pid(display_, children[i]) != pid) continue;
        const long area = static_cast<long>(attributes.width) * attributes.height;
        if (area > best_area) {
            best_area = area;
            best = children[i];
        }
    }
    if (children != nullptr) XFree(children);
    return best;
}

void Driver::move_resize(Window window, int width, int height) {
    XMoveResizeWindow(display_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Waits until the server has handled the request; the program may still have to lay out and
    // redraw.
    XSync(display_, False);
}

Band Driver::size_of(Window window) {
    // Zeroed so that a failed query reports a size of 0 by 0.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    return {0, 0, attributes.width, attributes.height};
}

// Asks, then reads the focus back, every 20 ms until it holds. A request for a window not yet
// viewable fails without a sign here, because X errors are ignored, so only the read-back tells.
bool Driver::focus(Window window, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XSync(display_, False);
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display_, &focused, &revert);
        // The focus may sit on a child of the window (a toolkit's focus proxy).
        for (Window at = focused; at != 0 && at != DefaultRootWindow(display_);) {
            if (at == window) return true;
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            // Also ends the walk when the focus is PointerRoot, which is no real window, or when
            // the window has just gone.
            if (!XQueryTree(display_, at, &root, &parent, &children, &count)) break;
            if (children != nullptr) XFree(children);
            at = parent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::optional<Pixels> Driver::grab(Window window, const Band& band) {
    XImage* image = XGetImage(display_, window, band.x, band.y, static_cast<unsigned>(band.width),
                              static_cast<unsigned>(band.height), AllPlanes, ZPixmap);
    // Null when the window is gone or not viewable, or when the band reaches outside it.
    if (image == nullptr) return std::nullopt;
    Pixels pixels;
    pixels.width = band.width;
    pixels.height = band.height;
    pixels.data.resize(static_cast<std::size_t>(band.width) * static_cast<std::size_t>(band.height));
    if (image->bits_per_pixel == 32) {
        for (int y = 0; y < band.height; ++y) {
            // Rows may be padded, so each one is found by bytes_per_line and not by the width.
            const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
            std::copy(row, row + band.width, pixels.data.begin() + static_cast<std::ptrdiff_t>(y) * band.width);
        }
    } else {
        // XGetPixel unpacks other layouts, at the price of a call per pixel.
        for (int y = 0; y < band.height; ++y) {
            for (int x = 0; x < band.width; ++x) {
                pixels.data[static_cast<std::size_t>(y) * band.width + x] =
                    static_cast<std::uint32_t>(XGetPixel(image, x, y));
            }
        }
    }
    XDestroyImage(image);
    return pixels;
}

void Driver::key(unsigned long keysym, bool shift) {
    // A keycode names a key, not a symbol: small and capital letters share one, so the caller must
    // ask for Shift.
    const auto code = XKeysymToKeycode(display_, static_cast<KeySym>(keysym));
    const auto shift_code = XKeysymToKeycode(display_, 0xFFE1);  // XK_Shift_L
    if (shift) fake_key_(display_, shift_code, True, CurrentTime);
    fake_key_(display_, code, True, CurrentTime);
    fake_key_(display_, code, False, CurrentTime);
    if (shift) fake_key_(display_, shift_code, False, CurrentTime);
    XFlush(display_);
}

void Driver::click(Window window, int x, int y) {
    Window child = 0;
    int root_x = 0, root_y = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
    // XTEST takes root coordinates, and a button event lands where the pointer is, so the motion
    // goes first. Screen -1 means the one the pointer is on.
    fake_motion_(display_, -1, root_x, root_y, CurrentTime);
    fake_button_(display_, 1, True, CurrentTime);
    fake_button_(display_, 1, False, CurrentTime);
    XFlush(display_);
}

void Driver::wheel(Window window, int x, int y, bool down) {
    Window child = 0;
    int root_x = 0, root_y = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
    fake_motion_(display_, -1, root_x, root_y, CurrentTime);
    // X reports the wheel as buttons, 4 for up and 5 for down; one press and release is one notch.
    const unsigned button = down ? 5 : 4;
    fake_button_(display_, button, True, CurrentTime);
    fake_button_(display_, button, False, CurrentTime);
    XFlush(display_);
}

void Driver::close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, which may
    // still ask the user or refuse.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

namespace {

std::chrono::nanoseconds stat_cpu_time(const std::string& stat_path) {
    std::ifstream in(stat_path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which may hold blanks, start past its closing parenthesis.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // The pid and the name are fields 1 and 2, so counting resumes at 3; user time is field 14 and
    // kernel time field 15, both in clock ticks.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stoll(field);
        if (index == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // Multiplying first keeps fractions of a second: at 100 ticks per second, 25 + 5 ticks give
    // 300 ms, in steps of 10 ms.
    return std::chrono::nanoseconds((utime + stime) * 1'000'000'000LL / ticks);
}

}  // namespace

// This total also keeps the time of threads that have ended, which the map below cannot show.
std::chrono::nanoseconds process_cpu_time(pid_t pid) { return stat_cpu_time("/proc/" + std::to_string(pid) + "/stat"); }

std::map<std::string, std::chrono::nanoseconds> thread_cpu_times(pid_t pid) {
    std::map<std::string, std::chrono::nanoseconds> times;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // The thread id keeps threads of the same name apart, as in "1201 worker" and "1202
        // worker".
        times[task.path().filename().string() + " " + name] = stat_cpu_time((task.path() / "stat").string());
    }
    return times;
}

double resident_mib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
    long long size = 0, resident = 0;
    in >> size >> resident;
    // statm counts in pages: 25600 resident pages of 4096 bytes are 100 MiB. An unreadable file
    // gives 0.
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace quillmark::bench::window
