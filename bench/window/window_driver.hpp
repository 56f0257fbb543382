// Drives a desktop program on a private X display as a user would, and watches it from outside:
// its main window found by process id, keys and clicks sent through the XTEST extension (the
// path real input takes), a band of the window's pixels read back to see when a change shows,
// and the CPU time of all the program's threads. Nothing here knows the program: the editor and
// its peer are measured the same way.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmark::bench::window {

using Clock = std::chrono::steady_clock;

// A rectangle in window coordinates.
struct Band {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The pixels of a band, 32 bits each, rows top to bottom.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> data;

    // How many pixels differ from `other` (of the same band).
    [[nodiscard]] std::size_t differing(const Pixels& other) const;
    // The share of pixels much darker than the band's most common colour: glyphs on a light page.
    [[nodiscard]] double ink_share() const;
};

// One connection to the display, with the XTEST entry points loaded from the system's library.
class Driver {
public:
    explicit Driver(const std::string& display);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // The largest viewable top-level window whose _NET_WM_PID is `pid`, if one is mapped.
    [[nodiscard]] std::optional<Window> main_window(pid_t pid);
    void move_resize(Window window, int width, int height);
    [[nodiscard]] Band size_of(Window window);
    bool focus(Window window, std::chrono::milliseconds timeout);

    [[nodiscard]] std::optional<Pixels> grab(Window window, const Band& band);

    // A key press and release of the key symbol (XK_… value), with Shift held when asked.
    void key(unsigned long keysym, bool shift = false);
    // A left click at a point of the window.
    void click(Window window, int x, int y);
    // A wheel notch down (or up) with the pointer at a point of the window.
    void wheel(Window window, int x, int y, bool down);
    void close(Window window);  // WM_DELETE_WINDOW, as a window manager's close button sends it

private:
    Display* display_ = nullptr;
    void* xtest_ = nullptr;
    int (*fake_key_)(Display*, unsigned int, int, unsigned long) = nullptr;
    int (*fake_button_)(Display*, unsigned int, int, unsigned long) = nullptr;
    int (*fake_motion_)(Display*, int, int, int, unsigned long) = nullptr;
};

// The CPU time used so far by all threads of the process.
[[nodiscard]] std::chrono::nanoseconds process_cpu_time(pid_t pid);
// The CPU time used so far by each live thread of the process, by thread id and name.
[[nodiscard]] std::map<std::string, std::chrono::nanoseconds> thread_cpu_times(pid_t pid);
// The process's resident memory in MiB.
[[nodiscard]] double resident_mib(pid_t pid);

}  // namespace quillmark::bench::window
