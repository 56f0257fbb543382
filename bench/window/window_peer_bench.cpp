// The editor and its peer (Geany) side by side on a private Xvfb display, driven and watched from
// outside as a user would: real key and click events through XTEST, the time until the change
// shows in the window's pixels, and the CPU time of the whole process. Each benchmark runs both
// programs on the same input, alternating, and reports each program's median and the ratio
// `x_geany` (the editor's figure over the peer's). Inputs are made under the temporary folder and
// removed afterwards, one large file at a time. bench/window/run installs the peer when missing.
//
//   open_ms       launch to the first frame that shows the file's text
//   key_ms        a typed character to the frame that shows it (median of the keys); also at the
//                 start of one long line of 256 KiB to 16 MiB, and of a minified JSON file, where
//                 the editor's figure is missing for a line it shows in read-only pieces
//   idle_cpu_pct  CPU of the focused, untouched window over five seconds
//   page_down_cpu_ms  CPU spent on 100 Page Downs at 25 per second
//   exit_ms       close request to the end of the process
// The long-line benchmarks time the editor alone (the figure is absolute: no freeze over 1 s):
// the worst answer to opening, a click, a typed key, Page Down, End and a wheel notch.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "system_support.hpp"
#include "window_driver.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillmark::bench::window::Band;
using quillmark::bench::window::Clock;
using quillmark::bench::window::Driver;
using quillmark::bench::window::Pixels;
using quillmark::bench::window::process_cpu_time;
using quillmark::system_test::Process;
using quillmark::system_test::VirtualDisplay;

constexpr int window_width = 1280;
constexpr int window_height = 900;
// X key symbols (X11/keysymdef.h).
constexpr unsigned long key_x = 0x78;
constexpr unsigned long key_page_down = 0xFF56;
constexpr unsigned long key_end = 0xFF57;
constexpr unsigned long key_home = 0xFF50;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// QM_WINDOW_BENCH_TRACE=1 prints each step on standard error.
void trace(const std::string& text) {
    static const bool on = std::getenv("QM_WINDOW_BENCH_TRACE") != nullptr;
    if (on) std::fprintf(stderr, "[window bench] %s\n", text.c_str());
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---- inputs ----

const std::string sentence = "The quick brown fox jumps over the lazy dog, 0123456789. ";

// The inputs live in a folder of their own: both programs watch the folder of an open file, and
// the system's temporary folder sees other programs' writes all the time.
const fs::path& input_folder() {
    static const fs::path folder = [] {
        const fs::path made = fs::temp_directory_path() / ("quillmark-window-bench-" + std::to_string(::getpid()));
        fs::create_directories(made);
        return made;
    }();
    return folder;
}

fs::path input_path(const std::string& name) { return input_folder() / name; }

// `total` bytes of text in lines of `line_bytes` (the line break included); 0 makes one line.
fs::path make_input(const std::string& name, std::size_t total, std::size_t line_bytes) {
    const fs::path path = input_path(name);
    if (fs::exists(path)) return path;
    std::ofstream out(path, std::ios::binary);
    std::string line;
    if (line_bytes == 0) {
        std::string block;
        while (block.size() < (std::size_t{1} << 20)) block += sentence;
        block.resize(std::size_t{1} << 20);
        for (std::size_t written = 0; written < total; written += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), total - written)));
        }
        return path;
    }
    while (line.size() + 1 < line_bytes) line += sentence;
    line.resize(line_bytes - 1);
    line += '\n';
    std::string block;
    while (block.size() < (std::size_t{4} << 20)) block += line;
    for (std::size_t written = 0; written < total; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), total - written)));
    }
    return path;
}

// One line of `line_bytes` (sentences, or minified JSON under a .json name), then a screenful of
// short lines, so that the text area shows glyphs where the driver looks for them; a key typed at
// the start of the text makes the editor lay the long line out again.
fs::path make_long_line_input(const std::string& name, std::size_t line_bytes) {
    const fs::path path = input_path(name);
    if (fs::exists(path)) return path;
    std::ofstream out(path, std::ios::binary);
    std::string line;
    if (path.extension() == ".json") {
        line = R"({"items":[)";
        for (int item = 0; line.size() + 2 < line_bytes; ++item) {
            line += R"({"id":)" + std::to_string(item) + R"(,"label":"item )" + std::to_string(item) +
                    R"(","tags":["a","b"],"score":1.5,"on":true},)";
        }
        line.back() = ']';
        out << line << ",\n\"more\":[\n";
        for (int row = 0; row < 200; ++row) out << '"' << sentence << "\",\n";
        out << "\"end\"]}\n";
        return path;
    }
    while (line.size() < line_bytes) line += sentence;
    line.resize(line_bytes);
    out << line << '\n';
    for (int row = 0; row < 200; ++row) out << sentence << '\n';
    return path;
}

void drop_input(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// ---- the two programs ----

struct Peer {
    std::string name;
    std::function<std::vector<std::string>(const fs::path& home, const fs::path& file)> command;
};

// QM_WINDOW_BENCH_EDITOR names another build of the editor to measure (an older one, for a before
// and after).
std::string editor_binary() {
    const char* other = std::getenv("QM_WINDOW_BENCH_EDITOR");
    return other != nullptr && *other != '\0' ? other : QUILLMARK_BINARY;
}

const Peer editor{"quillmark", [](const fs::path& home, const fs::path& file) {
                      return std::vector<std::string>{editor_binary(), "-multiInst",
                                                      "-settingsDir=" + (home / "profile").string(), file.string()};
                  }};
const Peer geany{"geany", [](const fs::path& home, const fs::path& file) {
                     return std::vector<std::string>{
                         "geany", "-i", "-s", "-p", "-n", "-t", "-c", (home / "geany").string(), file.string()};
                 }};

// QM_WINDOW_BENCH_PEER=0 leaves the peer out (a quicker look at the editor's own figures).
bool peer_installed() {
    const char* wanted = std::getenv("QM_WINDOW_BENCH_PEER");
    if (wanted != nullptr && std::string_view(wanted) == "0") return false;
    return std::system("command -v geany > /dev/null 2>&1") == 0;
}

// One running program with its window, on the benchmark's display.
class Run {
public:
    Run(const VirtualDisplay& display, const Peer& peer, const fs::path& file)
        : driver_(display.display()), display_name_(display.display()), started_(Clock::now()) {
        std::string pattern = (fs::temp_directory_path() / "quillmark-window-bench-home-XXXXXX").string();
        home_ = ::mkdtemp(pattern.data());
        fs::create_directories(home_ / "profile");
        fs::create_directories(home_ / "geany");
        // The peer keeps its window size in its configuration; without a window manager it
        // holds to it against outside resizing.
        std::ofstream(home_ / "geany" / "geany.conf")
            << "[geany]\npref_main_save_winpos=true\npref_main_save_wingeom=true\ngeometry=0;0;" << window_width << ";"
            << window_height << ";0;\n";
        auto environment = quillmark::system_test::program_environment(home_, &display);
        // GTK's accessibility bridge looks for a session bus that this display does not have.
        environment["NO_AT_BRIDGE"] = "1";
        process_.emplace(peer.command(home_, file), environment);
    }
    ~Run() {
        process_.reset();
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Driver& driver() { return driver_; }
    const std::string& display_name() const { return display_name_; }
    pid_t pid() const { return pid_; }
    Window window() const { return window_; }
    Clock::time_point started() const { return started_; }

    // Waits for the main window and gives it the benchmark's size; false when none came.
    bool wait_for_window(std::chrono::seconds timeout) {
        pid_ = process_->pid();
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (auto found = driver_.main_window(pid_)) {
                window_ = *found;
                driver_.move_resize(window_, window_width, window_height);
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // The middle of the text area in both programs' default layouts (their side and bottom
    // panels and bars lie outside it).
    static Band text_band() {
        return {window_width * 20 / 100, window_height * 25 / 100, window_width * 13 / 100, window_height * 30 / 100};
    }

    // Waits until the text area shows glyphs; the time since launch, or none.
    std::optional<double> wait_for_text(std::chrono::seconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            // A toolkit may set its own size once more as it maps the window.
            if (const Band size = driver_.size_of(window_);
                size.width != window_width || size.height != window_height) {
                driver_.move_resize(window_, window_width, window_height);
            }
            if (auto pixels = driver_.grab(window_, text_band()); pixels && pixels->ink_share() > 0.02) {
                return ms(Clock::now() - started_);
            }
            std::this_thread::sleep_for(2ms);
        }
        return std::nullopt;
    }

    // Waits until the process has used under 2 % of a core for 300 ms, at most `timeout`.
    void wait_until_quiet(std::chrono::seconds timeout) {
        const auto deadline = Clock::now() + timeout;
        auto before = process_cpu_time(pid_);
        while (Clock::now() < deadline) {
            std::this_thread::sleep_for(300ms);
            const auto now = process_cpu_time(pid_);
            if (now - before < 6ms) return;
            before = now;
        }
    }

    // Waits for the process to end; the time it took, or none after the timeout (it is killed).
    std::optional<double> wait_for_exit(std::chrono::seconds timeout) {
        const auto start = Clock::now();
        const auto result = process_->wait(timeout);
        if (result.timed_out) return std::nullopt;
        return ms(Clock::now() - start);
    }

private:
    Driver driver_;
    std::string display_name_;
    Clock::time_point started_;
    fs::path home_;
    std::optional<Process> process_;
    pid_t pid_ = 0;
    Window window_ = 0;
};

// ---- measuring a change on screen ----

// The rows of the window that changed between two full grabs, as the band of the longest run.
std::optional<Band> changed_row_band(const Pixels& before, const Pixels& after) {
    std::vector<std::size_t> changed(static_cast<std::size_t>(before.height), 0);
    for (int y = 0; y < before.height; ++y) {
        for (int x = 0; x < before.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * before.width + x;
            changed[static_cast<std::size_t>(y)] += ((before.data[i] ^ after.data[i]) & 0xFFFFFF) != 0;
        }
    }
    // The typed line: the run of changed rows holding the most changed pixels.
    std::size_t best = 0;
    int best_top = -1, best_bottom = -1;
    for (int y = 0; y < before.height;) {
        if (changed[static_cast<std::size_t>(y)] == 0) {
            ++y;
            continue;
        }
        const int top = y;
        std::size_t sum = 0;
        while (y < before.height && changed[static_cast<std::size_t>(y)] > 0)
            sum += changed[static_cast<std::size_t>(y++)];
        if (sum > best) {
            best = sum;
            best_top = top;
            best_bottom = y;
        }
    }
    if (best_top < 0) return std::nullopt;
    return Band{0, best_top, before.width, best_bottom - best_top};
}

// Sends an input and waits until at least `least` pixels of the band differ from before it; the
// time that took, or none after the timeout.
std::optional<double> input_to_frame(Driver& driver, Window window, const Band& band, std::size_t least,
                                     const std::function<void()>& input, std::chrono::milliseconds timeout) {
    const auto before = driver.grab(window, band);
    if (!before) return std::nullopt;
    const auto start = Clock::now();
    input();
    while (Clock::now() - start < timeout) {
        if (auto now = driver.grab(window, band); now && now->differing(*before) >= least) {
            return ms(Clock::now() - start);
        }
        std::this_thread::sleep_for(500us);
    }
    return std::nullopt;
}

// Waits until two grabs of the band 100 ms apart differ in fewer than `least` pixels.
void wait_for_still_band(Driver& driver, Window window, const Band& band, std::size_t least,
                         std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    auto last = driver.grab(window, band);
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        auto now = driver.grab(window, band);
        if (now && last && now->differing(*last) < least) return;
        last = std::move(now);
    }
}

// A key typed at the caret (the start of the text after opening), the band it changed found by
// comparing the whole window before and after; none when nothing changed.
struct TypedLine {
    Band band;
    std::size_t least = 0;  // changed pixels that count as the typed character showing
};

std::optional<TypedLine> find_typed_line(Run& run) {
    Driver& driver = run.driver();
    // The status bar at the bottom changes with every key too; the typed line lies above it.
    Band whole = driver.size_of(run.window());
    whole.height = whole.height * 90 / 100;
    // Focus repaints (the current-line band) come first.
    std::this_thread::sleep_for(300ms);
    wait_for_still_band(driver, run.window(), whole, 1, 10s);
    const auto before = driver.grab(run.window(), whole);
    if (!before) return std::nullopt;
    driver.key(key_x);
    // The frame after the key, once nothing changes for 300 ms.
    std::optional<Pixels> after;
    const auto deadline = Clock::now() + 120s;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(300ms);
        auto now = driver.grab(run.window(), whole);
        if (!now) return std::nullopt;
        const bool changed = now->differing(*before) >= 200;
        if (changed && after && now->differing(*after) == 0) break;
        after = changed ? std::move(now) : std::nullopt;
    }
    if (!after) return std::nullopt;
    const auto band = changed_row_band(*before, *after);
    if (!band) return std::nullopt;
    std::size_t changed = 0;
    for (int y = band->y; y < band->y + band->height; ++y) {
        for (int x = 0; x < before->width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * before->width + x;
            changed += ((before->data[i] ^ after->data[i]) & 0xFFFFFF) != 0;
        }
    }
    // Caret blinks change a caret's few pixels; a character typed at the start of a full line
    // moves every glyph of the line.
    if (changed < 200) return std::nullopt;
    return TypedLine{*band, std::max<std::size_t>(100, changed / 3)};
}

// Starts the program on the file and waits until its text shows and it is quiet.
std::optional<double> open_and_settle(Run& run, std::chrono::seconds timeout) {
    if (!run.wait_for_window(timeout)) {
        trace("no window");
        return std::nullopt;
    }
    trace("window " + std::to_string(run.window()));
    auto shown = run.wait_for_text(timeout);
    trace(shown ? "text shown after " + std::to_string(*shown) + " ms" : "no text shown");
    if (std::getenv("QM_WINDOW_BENCH_TRACE") != nullptr) {
        quillmark::system_test::capture_window(
            run.display_name(), run.window(),
            "/tmp/quillmark-window-bench-trace-" + std::to_string(run.pid()) + ".png");
    }
    if (shown) run.wait_until_quiet(30s);
    return shown;
}

void report(benchmark::State& state, const std::string& figure, const std::map<std::string, std::vector<double>>& by) {
    double ours = -1, theirs = -1;
    for (const auto& [name, values] : by) {
        const double value = median(values);
        state.counters[name + "_" + figure] = value;
        (name == editor.name ? ours : theirs) = value;
    }
    if (ours > 0 && theirs > 0) state.counters["x_geany"] = ours / theirs;
}

std::vector<const Peer*> peers(bool with_peer = true) {
    std::vector<const Peer*> list{&editor};
    if (with_peer && peer_installed()) list.push_back(&geany);
    return list;
}

// ---- the benchmarks ----

struct Input {
    const char* name;
    std::size_t total;
    std::size_t line_bytes;
};

const Input one_kib{"1KiB", 1 << 10, 58};
const Input hundred_mib{"100MB", std::size_t{100} << 20, 58};
const Input hundred_kib_lines{"100MB_100KB_lines", std::size_t{100} << 20, 100 << 10};

void open_to_text(benchmark::State& state, const Input& input, int rounds) {
    VirtualDisplay display;
    const fs::path file = make_input(input.name, input.total, input.line_bytes);
    std::map<std::string, std::vector<double>> opened;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (const Peer* peer : peers()) {
                Run run(display, *peer, file);
                if (auto shown = open_and_settle(run, 180s)) opened[peer->name].push_back(*shown);
                run.driver().close(run.window());
                run.wait_for_exit(60s);
            }
        }
    }
    drop_input(file);
    report(state, "open_ms", opened);
}

void key_to_repaint_in(benchmark::State& state, const fs::path& file, int keys) {
    VirtualDisplay display;
    std::map<std::string, std::vector<double>> typed;
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            for (const Peer* peer : peers()) {
                Run run(display, *peer, file);
                if (!open_and_settle(run, 180s)) continue;
                if (!run.driver().focus(run.window(), 10s)) {
                    trace("no focus");
                    continue;
                }
                const auto line = find_typed_line(run);
                if (!line) {
                    trace("the typed key changed nothing");
                    continue;
                }
                trace("typed line at y " + std::to_string(line->band.y) + " height " +
                      std::to_string(line->band.height) + ", " + std::to_string(line->least) + " pixels");
                for (int k = 0; k < keys; ++k) {
                    const auto shown = input_to_frame(
                        run.driver(), run.window(), line->band, line->least, [&] { run.driver().key(key_x); }, 60s);
                    if (!shown) break;
                    typed[peer->name].push_back(*shown);
                    wait_for_still_band(run.driver(), run.window(), line->band, line->least, 60s);
                    std::this_thread::sleep_for(50ms);
                }
                // The typed text is thrown away: the window is killed, not asked to save.
            }
        }
    }
    drop_input(file);
    report(state, "key_ms", typed);
}

void key_to_repaint(benchmark::State& state, const Input& input, int keys) {
    key_to_repaint_in(state, make_input(input.name, input.total, input.line_bytes), keys);
}

void idle_cpu(benchmark::State& state, const Input& input) {
    VirtualDisplay display;
    const fs::path file = make_input(input.name, input.total, input.line_bytes);
    std::map<std::string, std::vector<double>> busy;
    for (auto _ : state) {
        for (const Peer* peer : peers()) {
            Run run(display, *peer, file);
            if (!open_and_settle(run, 180s) || !run.driver().focus(run.window(), 10s)) continue;
            std::this_thread::sleep_for(1s);
            const auto before = process_cpu_time(run.pid());
            const auto threads_before = quillmark::bench::window::thread_cpu_times(run.pid());
            const auto start = Clock::now();
            std::this_thread::sleep_for(5s);
            const double used = ms(process_cpu_time(run.pid()) - before);
            for (const auto& [name, spent] : quillmark::bench::window::thread_cpu_times(run.pid())) {
                const auto earlier = threads_before.find(name);
                const auto delta =
                    spent - (earlier == threads_before.end() ? std::chrono::nanoseconds{} : earlier->second);
                if (delta.count() > 0) trace("  thread " + name + ": " + std::to_string(ms(delta)) + " ms");
            }
            busy[peer->name].push_back(100.0 * used / ms(Clock::now() - start));
            run.driver().close(run.window());
            run.wait_for_exit(60s);
        }
    }
    drop_input(file);
    report(state, "idle_cpu_pct", busy);
}

void page_down_cpu(benchmark::State& state, const Input& input) {
    VirtualDisplay display;
    const fs::path file = make_input(input.name, input.total, input.line_bytes);
    std::map<std::string, std::vector<double>> used;
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            for (const Peer* peer : peers()) {
                Run run(display, *peer, file);
                if (!open_and_settle(run, 180s) || !run.driver().focus(run.window(), 10s)) continue;
                std::this_thread::sleep_for(500ms);
                const auto before = process_cpu_time(run.pid());
                auto next = Clock::now();
                for (int press = 0; press < 100; ++press) {
                    std::this_thread::sleep_until(next);
                    run.driver().key(key_page_down);
                    next += 40ms;
                }
                std::this_thread::sleep_for(500ms);
                used[peer->name].push_back(ms(process_cpu_time(run.pid()) - before));
                run.driver().close(run.window());
                run.wait_for_exit(60s);
            }
        }
    }
    drop_input(file);
    report(state, "page_down_cpu_ms", used);
}

void exit_with_file(benchmark::State& state, const Input& input) {
    VirtualDisplay display;
    const fs::path file = make_input(input.name, input.total, input.line_bytes);
    std::map<std::string, std::vector<double>> exited;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            for (const Peer* peer : peers()) {
                Run run(display, *peer, file);
                if (!open_and_settle(run, 300s)) continue;
                run.driver().close(run.window());
                if (auto took = run.wait_for_exit(120s)) exited[peer->name].push_back(*took);
            }
        }
    }
    drop_input(file);
    report(state, "exit_ms", exited);
}

// The largest resident size the process has had (VmHWM), in MiB.
double peak_resident_mib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

// What each editor holds resident once a large log is open and shown (and its open has settled),
// and the most it held while opening it: `x_geany` is ours over the peer's, both from the same run
// (for the resident figure; the peaks stand beside each other).
void resident_with_file(benchmark::State& state, const Input& input) {
    VirtualDisplay display;
    const fs::path file = make_input(input.name, input.total, input.line_bytes);
    std::map<std::string, std::vector<double>> resident;
    for (auto _ : state) {
        for (const Peer* peer : peers()) {
            Run run(display, *peer, file);
            if (!open_and_settle(run, 300s)) continue;
            resident[peer->name].push_back(quillmark::bench::window::resident_mib(run.pid()));
            state.counters[std::string(peer->name) + "_peak_mib"] = peak_resident_mib(run.pid());
            ::kill(run.pid(), SIGKILL);
        }
    }
    drop_input(file);
    report(state, "resident_mib", resident);
}

// The editor alone on a file of very long lines: the worst wait for each kind of input.
void long_line_answers(benchmark::State& state, const Input& input) {
    VirtualDisplay display;
    const fs::path file = make_input(input.name, input.total, input.line_bytes);
    std::map<std::string, double> worst;
    const auto note = [&](const std::string& what, std::optional<double> took) {
        worst[what] = std::max(worst[what], took.value_or(1e9));
    };
    for (auto _ : state) {
        Run run(display, editor, file);
        const auto shown = open_and_settle(run, 300s);
        note("open_ms", shown);
        if (!shown || !run.driver().focus(run.window(), 10s)) continue;
        const Band band = Run::text_band();
        Driver& driver = run.driver();
        const Window window = run.window();
        constexpr std::size_t least = 100;
        // Each input must change the text area: a click moves the caret and its line's band, keys
        // move the view.
        const auto answer = [&](const std::string& what, const std::function<void()>& input) {
            note(what, input_to_frame(driver, window, band, least, input, 120s));
            wait_for_still_band(driver, window, band, least, 120s);
        };
        for (int k = 0; k < 3; ++k) {
            answer("click_ms", [&] { driver.click(window, band.x + 40 * k + 20, band.y + 10 + 60 * k); });
            answer("key_ms", [&] { driver.key(key_x); });
        }
        answer("page_down_ms", [&] { driver.key(key_page_down); });
        answer("end_ms", [&] { driver.key(key_end); });
        answer("home_ms", [&] { driver.key(key_home); });
        answer("wheel_ms", [&] { driver.wheel(window, band.x + 50, band.y + 50, true); });
        state.counters["resident_mib"] = quillmark::bench::window::resident_mib(run.pid());
        ::kill(run.pid(), SIGKILL);
    }
    drop_input(file);
    for (const auto& [what, value] : worst) state.counters[what] = value;
}

void BM_OpenToText(benchmark::State& state) { open_to_text(state, hundred_kib_lines, 3); }
void BM_KeyToRepaint1KiB(benchmark::State& state) { key_to_repaint(state, one_kib, 15); }
void BM_KeyToRepaint100MB(benchmark::State& state) { key_to_repaint(state, hundred_mib, 15); }
void BM_KeyToRepaintLongLines(benchmark::State& state) { key_to_repaint(state, hundred_kib_lines, 6); }
// A line of range(0) KiB; the editor shows lines over `long_line_bytes` in read-only pieces, so
// its figure is missing there.
void BM_KeyToRepaintLongLine(benchmark::State& state) {
    const auto kib = static_cast<std::size_t>(state.range(0));
    key_to_repaint_in(state, make_long_line_input(std::to_string(kib) + "KiB_line.txt", kib << 10), 6);
}
// A minified JSON file of 457 KB: one coloured line.
void BM_KeyToRepaintMinifiedJson(benchmark::State& state) {
    key_to_repaint_in(state, make_long_line_input("457KB_minified.json", 457'000), 6);
}
void BM_IdleCpuLongLines(benchmark::State& state) { idle_cpu(state, hundred_kib_lines); }
void BM_PageDownCpu100MB(benchmark::State& state) { page_down_cpu(state, hundred_mib); }
void BM_ExitWith1GB(benchmark::State& state) { exit_with_file(state, {"1GB", std::size_t{1} << 30, 58}); }
void BM_Resident1GB(benchmark::State& state) { resident_with_file(state, {"1GB", std::size_t{1} << 30, 58}); }
void BM_Resident200MiB(benchmark::State& state) { resident_with_file(state, {"200MiB", std::size_t{200} << 20, 58}); }
void BM_LongLineAnswers1GBOneLine(benchmark::State& state) {
    long_line_answers(state, {"1GB_one_line", std::size_t{1} << 30, 0});
}
void BM_LongLineAnswers10MBLines(benchmark::State& state) {
    long_line_answers(state, {"100MB_10MB_lines", std::size_t{100} << 20, std::size_t{10} << 20});
}

BENCHMARK(BM_OpenToText)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToRepaint1KiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToRepaint100MB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToRepaintLongLines)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToRepaintLongLine)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToRepaintMinifiedJson)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCpuLongLines)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDownCpu100MB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExitWith1GB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resident1GB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resident200MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLineAnswers1GBOneLine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLineAnswers10MBLines)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(input_folder(), ignored);
    return 0;
}
