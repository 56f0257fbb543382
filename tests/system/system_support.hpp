// Runs the built program as a user would: child processes with captured output, a private
// Xvfb display, window lookups, focus and close requests as a window manager would send them,
// and a reading of the editor's text area in screenshots by the colours the core styles define.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "quillmark/base/theme.hpp"

namespace quillmark::system_test {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    bool timed_out = false;
};

// A child process with its standard output and error captured; killed on destruction.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Waits for the end, reading the output; kills the child when the time runs out.
    ProcessResult wait(std::chrono::milliseconds timeout);
    [[nodiscard]] bool running();
    [[nodiscard]] pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::optional<int> status_;
};

ProcessResult run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A fresh folder under the system temporary folder, removed with everything in it.
struct ScratchFolder {
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path path;
};

// An ordinary user for tests that root would pass by ignoring permissions: "quillmark-test",
// created with useradd when missing. Running as another user already, none is needed (the
// value is empty); the error says why the user could not be made.
struct TestUser {
    uid_t uid = 0;
    gid_t gid = 0;
};
std::expected<std::optional<TestUser>, std::string> unprivileged_test_user();
// The command line that runs `argv` as the user (through setpriv), or `argv` itself without one.
std::vector<std::string> run_as(const std::optional<TestUser>& user, std::vector<std::string> argv);
// The command line that runs `argv` with `folder` as its working folder.
std::vector<std::string> in_folder(const std::filesystem::path& folder, const std::vector<std::string>& argv);
// Gives the path and everything under it to the user.
void give_to(const std::optional<TestUser>& user, const std::filesystem::path& path);
// The built program as the user can start it, whatever the modes of the folders above the build
// tree: with a user, the executable, the libraries it loads from the build tree and what it finds
// beside itself (bundled plugins, the print dialog) are placed in `folder` (made enterable by all,
// linked where the file system allows, copied otherwise) and `environment` is told where the
// libraries are; without one, the program where it was built.
std::string reachable_program(const std::optional<TestUser>& user, const std::filesystem::path& folder,
                              std::map<std::string, std::string>& environment);

// A private X server for one test; DISPLAY for the children comes from display().
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A window manager (openbox) on a display, as a desktop has one: it frames the windows and holds
// them to their size hints, growing a window whose minimum size rises. Stopped with the object.
class WindowManager {
public:
    explicit WindowManager(const VirtualDisplay& display);
    // Whether it manages the display's windows, waiting up to the timeout for it to start.
    [[nodiscard]] bool managing(std::chrono::milliseconds timeout);

private:
    std::string display_;
    std::optional<Process> process_;
};

// The size of a window's own area (without the frame a window manager adds), from xdotool.
struct WindowSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
std::optional<WindowSize> window_size(const std::string& display, unsigned long window);

// The environment of every program a test starts: its own home folder and no display, profile
// redirections or platform choice inherited from the test's environment; on the display when
// one is given.
std::map<std::string, std::string> program_environment(const std::filesystem::path& home,
                                                       const VirtualDisplay* display = nullptr);

// The program's window probe (QUILLMARK_WINDOW_PROBE, set by program_environment on a display):
// the text of each named widget on screen and of each open menu ("menu"), by name, as the program
// last wrote them (see apps/quillmark/src/app/window_probe.hpp); none while it has written none.
using WindowProbe = std::multimap<std::string, std::string>;
std::optional<WindowProbe> read_window_probe(const std::map<std::string, std::string>& environment);
// Whether some widget of that name on screen shows a text holding `part`.
bool probe_shows(const WindowProbe& probe, const std::string& name, const std::string& part);

// Where a widget lies in its window (window coordinates, as a window capture has them).
struct ProbeRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    [[nodiscard]] int right() const { return left + width; }
    [[nodiscard]] int bottom() const { return top + height; }
    [[nodiscard]] bool contains(const ProbeRect& other) const {
        return other.left >= left && other.top >= top && other.right() <= right() && other.bottom() <= bottom();
    }
    friend bool operator==(const ProbeRect&, const ProbeRect&) = default;
};
struct ProbePlace {
    ProbeRect whole;
    ProbeRect uncut;  // the part its parents leave: all of it when nothing scrolls or cuts it away
    std::string text;
    [[nodiscard]] bool shown_whole() const { return whole == uncut; }
};
// The places of the named widgets on screen, in the probe's order.
std::vector<ProbePlace> probe_places(const WindowProbe& probe, const std::string& name);

// The first widget on screen whose name starts with `name` and whose text holds `part`, and some of
// which its parents leave uncut.
std::optional<ProbePlace> probe_place_of(const WindowProbe& probe, const std::string& name,
                                         const std::string& part = "");

// The text a document view (by default the editor, "editor_view") shows, as the probe read it:
// its start, with its line ends. Where several show, the first in the probe's order; none when none shows.
std::optional<std::string> probe_document_text(const WindowProbe& probe, const std::string& name = "editor_view");
// Where the caret of that document view is: line and column, both from 1.
struct ProbeCaret {
    int line = 0;
    int column = 0;
    friend bool operator==(const ProbeCaret&, const ProbeCaret&) = default;
};
std::optional<ProbeCaret> probe_caret(const WindowProbe& probe, const std::string& name = "editor_view");

// What a run puts on the program's command line and around it beyond the arguments.
struct LaunchOptions {
    // "-multiInst": the program is an instance of its own, that no other launch hands files to.
    bool own_instance = true;
    // "-settingsDir=" the run's profile folder; without it the test names the profile in the
    // arguments, or the program takes its default places under the home folder.
    bool own_profile = true;
    // A window manager on the display before the program starts, for what a desktop does to windows.
    bool window_manager = false;
    // The user the program runs as, from a copy it can reach (see reachable_program); without one,
    // the program as it was built, as the test's own user.
    std::optional<TestUser> user;
    // Whether the constructor starts the program; without, the test calls start() once what must
    // come first (a tray host) runs on the display.
    bool start = true;
};

// The built program started on a display of its own as the tests start it, the one launch of every
// end-to-end test: home and profile folders under `folder` (kept when they exist, so a test may
// write settings first), the launch options (by default its own instance and profile), the title
// suffix (none when empty) and the arguments, with `overrides` over the program environment. With `active` given (a
// file, or the name of an untitled document), `window` is the main window titled by that document and holds the
// keyboard focus.
struct EditorRun {
    EditorRun(const std::filesystem::path& folder, const std::string& title_suffix,
              const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& active,
              const std::map<std::string, std::string>& overrides = {}, LaunchOptions launch = {});
    // A run on one UTF-8 file written first: the constructor above with the file as the argument and
    // the active document, and `window` set only once the view holds the file's text (its read runs
    // in the background), so keys go to a loaded document.
    struct StartFile {
        std::filesystem::path path;
        std::string text;
    };
    EditorRun(const std::filesystem::path& folder, const std::string& title_suffix, const StartFile& file,
              const std::map<std::string, std::string>& overrides = {});
    // The command line of a launch with this run's program and options: the run's own, or a further
    // one on its display (a launch that hands its files over, another profile's window).
    [[nodiscard]] std::vector<std::string> command(const std::vector<std::string>& arguments,
                                                   const std::string& title_suffix) const;
    // Starts the program again with the run's title suffix, once the last one has ended or was
    // killed (process.reset()), and finds its window as the constructor does.
    void start(const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& active);
    // The main window's title while `document` is active and unchanged.
    [[nodiscard]] std::string title(const std::filesystem::path& document) const;
    // Asks the main window to close as a window manager does and waits for the program's end; the
    // error output says so when the request could not be sent.
    ProcessResult close();
    // The window probe as the program last wrote it.
    [[nodiscard]] std::optional<WindowProbe> probe() const;
    // Waits up to the timeout for a probe that satisfies the condition; answers the last one read
    // when it did, none when it did not.
    std::optional<WindowProbe> wait_for_probe(std::chrono::milliseconds timeout,
                                              const std::function<bool(const WindowProbe&)>& condition) const;
    // Waits up to the timeout for the editor's view to hold exactly `text` (a file read in the
    // background has arrived, an edit has reached the document); answers whether it did.
    bool shows_document(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Waits up to the timeout for the probe to show such a widget (see probe_place_of) in the
    // window at a settled place, then clicks the middle of its uncut part; answers whether it did.
    bool click_widget(unsigned long in_window, const std::string& name, const std::string& part = "",
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    std::string suffix;
    LaunchOptions options;
    std::filesystem::path profile;
    VirtualDisplay display;
    std::optional<WindowManager> manager;
    std::map<std::string, std::string> environment;
    std::optional<ScratchFolder> program_folder;  // the copy of the program a user runs
    std::string program;
    std::optional<Process> process;
    std::optional<unsigned long> window;
};

// Looks at the condition every 50 ms until it holds or the timeout has passed; answers whether it held.
bool wait_until(std::chrono::milliseconds timeout, const std::function<bool()>& condition);

// The ids (xdotool's output) of visible windows whose names match the regular expression, waiting
// up to the timeout. xdotool's own --sync wait gives up at the first X error, which a window that
// closes during its search causes; this asks again until the deadline instead.
std::optional<std::string> find_window_matching(const std::map<std::string, std::string>& environment,
                                                const std::string& pattern, std::chrono::milliseconds timeout);

// The id of a visible window whose name matches exactly, waiting up to the timeout.
std::optional<unsigned long> find_window(const std::string& display, const std::string& name,
                                         std::chrono::milliseconds timeout);

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

Rgb rgb_of(std::uint32_t hex);  // from 0xRRGGBB
// The largest difference of one channel.
int colour_distance(Rgb a, Rgb b);
std::string colour_text(Rgb colour);  // "#RRGGBB"

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // rows top to bottom, 3 bytes a pixel

    [[nodiscard]] Rgb at(int x, int y) const;
};

// Grabs the window's pixels and writes them as a PNG file.
std::optional<Screenshot> capture_window(const std::string& display, unsigned long window, const std::string& png_path);

// Sends WM_DELETE_WINDOW, as a window manager's close button does.
bool request_window_close(const std::string& display, unsigned long window);

// Whether the keyboard focus is on the window or inside it.
bool has_keyboard_focus(const std::string& display, unsigned long window);

// Gives the window the keyboard focus, as a click on it would, and waits until it has it.
bool focus_window(const std::string& display, unsigned long window, std::chrono::milliseconds timeout);

// How many windows lie under the window, at any depth.
std::size_t descendant_count(const std::string& display, unsigned long window);

// Whether some client owns the named selection (a tray owns "_NET_SYSTEM_TRAY_S0").
bool selection_owned(const std::string& display, const std::string& selection);

// The window's _NET_WM_WINDOW_OPACITY as a fraction of fully opaque; 1 when the property is unset.
std::optional<double> window_opacity(const std::string& display, unsigned long window);

// Whether a popup (a menu, a tooltip: an override-redirect window) is shown on the display.
bool popup_shown(const std::string& display);

// The whole screen's pixels, written as a PNG file.
std::optional<Screenshot> capture_screen(const std::string& display, const std::string& png_path);

// Where a phrase (words on one line, compared exactly; the last may be followed by punctuation) shows on the screen,
// read by OCR from a screenshot written to png_path; screen coordinates of the phrase's box.
struct ScreenBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    [[nodiscard]] int centre_x() const { return left + width / 2; }
    [[nodiscard]] int centre_y() const { return top + height / 2; }
};
std::optional<ScreenBox> find_text_on_screen(const std::string& display, const std::string& phrase,
                                             const std::string& png_path);
// Every place the phrase shows, in reading order (exact readings first).
std::vector<ScreenBox> find_all_text_on_screen(const std::string& display, const std::string& phrase,
                                               const std::string& png_path);
// While one exists, a phrase not read exactly gets two more readings of the same screen: enlarged,
// then with light text on dark fills (a selected row) turned dark on light. Each costs several
// times a plain reading, so only the steps that read tinted rows ask for them.
class ThoroughScreenReading {
public:
    ThoroughScreenReading();
    ~ThoroughScreenReading();
    ThoroughScreenReading(const ThoroughScreenReading&) = delete;
    ThoroughScreenReading& operator=(const ThoroughScreenReading&) = delete;
};
// Every place each phrase shows, from one reading of the screen: one list per phrase, in order.
std::vector<std::vector<ScreenBox>> find_phrases_on_screen(const std::string& display,
                                                           const std::vector<std::string>& phrases,
                                                           const std::string& png_path);
// The same reading of a screen captured earlier; `png_path` holds the picture read.
std::vector<std::vector<ScreenBox>> find_phrases_in_shot(const Screenshot& shot,
                                                         const std::vector<std::string>& phrases,
                                                         const std::string& png_path);

// Opens the window's File menu with a click on its title, waits until it shows, then presses the
// keys in order (arrow keys move to other menus and rows); answers whether all of it happened. Keys
// that end in Return wait until the menus have closed, so the next key reaches the window.
bool open_menu_bar(const std::string& display, const std::map<std::string, std::string>& environment,
                   unsigned long window, const std::vector<std::string>& keys = {});

// Clicks the row of an open menu that reads `row` after its mark (or, when none does, the first that
// starts with it), where the window probe places it on the screen, once it shows within the timeout; answers
// whether it did.
bool click_menu_row(const std::map<std::string, std::string>& environment, const std::string& row,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Opens the menu bar as open_menu_bar does, then clicks each row in turn once it shows (a row,
// then a row of the submenu it opened); answers whether every click happened.
bool choose_menu_rows(const std::string& display, const std::map<std::string, std::string>& environment,
                      unsigned long window, const std::vector<std::string>& keys, const std::vector<std::string>& rows);

// Runs `xdotool key` with the keys in order; answers whether it ran.
bool press_keys(const std::map<std::string, std::string>& environment, const std::vector<std::string>& keys);

// Types the text with `xdotool type`, a key at a time as a person types; answers whether it ran.
bool type_text(const std::map<std::string, std::string>& environment, const std::string& text);

// A left click at a point of the screen, or of the window when one is given.
bool click_at(const std::map<std::string, std::string>& environment, int x, int y,
              std::optional<unsigned long> window = std::nullopt);

// The colours a document editor paints apart from its text, from the core's editor style.
struct EditorLook {
    Rgb background;
    Rgb current_line;  // the band behind the caret's line, shown while the editor has the focus
    Rgb caret;
    Rgb text;  // text without a syntax colour
};
EditorLook editor_look(Theme theme);

// The text area of the focused document editor in a screenshot, found by the current-line band on
// the caret's line. Lines are 1-based.
struct EditorText {
    int left = 0;   // where the text area begins
    int right = 0;  // past its right end
    int top = 0;    // top of line 1
    int line_height = 0;

    [[nodiscard]] int line_top(int line) const { return top + (line - 1) * line_height; }
};
std::optional<EditorText> find_editor_text(const Screenshot& shot, const EditorLook& look, int caret_line);

// A horizontal stretch [left, right] of a line.
struct InkRun {
    int left = 0;
    int right = 0;
};

// The leftmost and rightmost x of glyph pixels (colours other than the editor's own) in a line.
std::optional<InkRun> ink_extent(const Screenshot& shot, const EditorText& text, const EditorLook& look, int line);

// The stretches of glyphs on a line, left to right, split where at least half a line height lies
// free between them: words parted by a few spaces in a file whose layout the test chose.
std::vector<InkRun> ink_runs(const Screenshot& shot, const EditorText& text, const EditorLook& look, int line);

// The colour of the glyphs on a stretch of a line: the mean of its most strongly inked pixels,
// where anti-aliasing has not mixed in the background. None when no glyph shows there.
std::optional<Rgb> glyph_colour(const Screenshot& shot, const EditorText& text, const EditorLook& look, int line,
                                InkRun run);

// Waits until the window's focused editor shows glyphs on its first line (a file read in the
// background has arrived); its text area in window coordinates, none when that did not happen.
std::optional<EditorText> wait_for_editor_text(const std::string& display, unsigned long window,
                                               const std::string& png_path);

// Waits up to the timeout for the file to hold `expected`; answers whether it did.
bool wait_for_bytes(const std::filesystem::path& path, const std::string& expected,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The file's bytes; empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& path);
// Writes the file with exactly these bytes, replacing what it held.
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// The clipboard's text as a paste would get it (UTF-8), waiting up to the timeout for its owner.
std::optional<std::string> read_clipboard(const std::string& display, std::chrono::milliseconds timeout);

}  // namespace quillmark::system_test
