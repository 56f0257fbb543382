// Syntax highlighting as a user meets it, in the built program and in Geany side by side, each on
// its own Xvfb display, on generated files of 10 MiB of C, 20 MiB of XML and 28.5 MB of JSON:
// - open to colour: from the start of the program until its screen shows syntax colours (many
//   more strongly coloured pixels than the same text shown plain, as a .txt file, shows);
// - the resident memory once the colour shows and the program is idle (and, for JSON, after two
//   keys are typed and the program is idle again), and ours again once the parse trees of the
//   untouched file have been held past their idle interval (`idle_rss_MiB`);
// - a comment opener ("/*", "<!--") typed at the start of the second line until the program is
//   idle again (its processor time stops growing), with our 180 ms edit debounce taken off as a
//   second figure;
// - Replace All of 100,000 matches in the XML file until the program is idle again, with the
//   processor time it took, and the resident memory then.
// Each figure is reported with Geany's in the same run (`x_geany`). Geany runs as a black box, with
// a fresh configuration folder; the set-up installs it when missing.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_inputs.hpp"
#include "quillmark/syntax/syntax_worker.hpp"
#include "syntax_inputs.hpp"
#include "system_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillmark::system_test::VirtualDisplay;
using Clock = std::chrono::steady_clock;

constexpr auto debounce = std::chrono::milliseconds(180);

bool geany_present() { return std::system("command -v geany > /dev/null 2>&1") == 0; }

// The set-up: Geany from the distribution when it is missing (as root, or through sudo).
bool ensure_geany() {
    if (geany_present()) return true;
    const char* install =
        "(apt-get install -y --no-install-recommends geany || sudo -n apt-get install -y --no-install-recommends geany)"
        " > /dev/null 2>&1";
    return std::system(install) == 0 && geany_present();
}

// A child with its output thrown away, killed and reaped when it goes.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment) {
        std::vector<std::string> entries;
        std::map<std::string, std::string> values;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const auto equals = text.find('=');
            if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const auto& [key, value] : environment) {
            if (value.empty()) {
                values.erase(key);
            } else {
                values[key] = value;
            }
        }
        for (const auto& [key, value] : values) entries.push_back(key + "=" + value);
        std::vector<char*> env;
        for (auto& entry : entries) env.push_back(entry.data());
        env.push_back(nullptr);
        std::vector<std::string> argv_text = arguments;
        std::vector<char*> argv;
        for (auto& argument : argv_text) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    [[nodiscard]] pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The processor time of every thread of the process, in seconds.
double cpu_seconds(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
        std::ifstream stat(task.path() / "schedstat");
        double run_ns = 0;
        if (stat >> run_ns) total += run_ns / 1e9;
    }
    return total;
}

// The processor time of the whole process, the threads that ended included (the per-thread
// figures above lose a thread's time once it ends), in clock ticks.
double process_cpu_seconds(pid_t pid) {
    std::ifstream stat(fs::path("/proc") / std::to_string(pid) / "stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command name, which is in brackets and may hold spaces.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double rss_mib(pid_t pid) {
    std::ifstream status(fs::path("/proc") / std::to_string(pid) / "status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

// The seconds from `since` until the process went idle: its last burst of work before `quiet`
// without any (a caret blink's repaint is too small to count).
double idle_after(pid_t pid, Clock::time_point since, std::chrono::milliseconds quiet = 600ms,
                  std::chrono::seconds limit = 300s) {
    constexpr auto step = 5ms;
    constexpr double busy = 0.0015;  // processor seconds within one step that count as work
    Clock::time_point last_busy = since;
    double before = cpu_seconds(pid);
    while (Clock::now() - since < limit) {
        std::this_thread::sleep_for(step);
        const double now = cpu_seconds(pid);
        const Clock::time_point at = Clock::now();
        if (now - before > busy) last_busy = at;
        before = now;
        if (at - last_busy >= quiet) break;
    }
    return std::chrono::duration<double>(last_busy - since).count();
}

// Strongly coloured pixels on the screen: syntax colours; the plain text, the paper and most of a
// window's frame are grey. Sampled every second pixel each way, one flag a sample.
using ColourMask = std::vector<bool>;

class ScreenReader {
public:
    explicit ScreenReader(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~ScreenReader() {
        if (display_) XCloseDisplay(display_);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    ColourMask coloured_pixels() {
        ColourMask mask;
        if (!display_) return mask;
        const Window root = DefaultRootWindow(display_);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, root, &attributes);
        XImage* image = XGetImage(display_, root, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (!image) return mask;
        for (int y = 0; y < image->height; y += 2) {
            for (int x = 0; x < image->width; x += 2) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const int r = static_cast<int>((pixel >> 16) & 0xFF);
                const int g = static_cast<int>((pixel >> 8) & 0xFF);
                const int b = static_cast<int>(pixel & 0xFF);
                mask.push_back(std::max({r, g, b}) - std::min({r, g, b}) >= 64);
            }
        }
        XDestroyImage(image);
        return mask;
    }

private:
    Display* display_;
};

// The samples coloured in `now` that the same program showing the same text plain left grey: the
// icons, tabs and bars a program colours are there either way, syntax colours only in `now`.
std::size_t colours_beyond(const ColourMask& now, const ColourMask& plain) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < now.size(); ++i) count += now[i] && (i >= plain.size() || !plain[i]) ? 1 : 0;
    return count;
}

enum class Peer : std::uint8_t { ours, geany };

// One program on a display of its own with one file open, from its start.
struct Session {
    Session(Peer peer, const fs::path& file, const fs::path& folder)
        : peer(peer), environment(quillmark::system_test::program_environment(folder / "home", &display)) {
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "config");
        started = Clock::now();
        if (peer == Peer::ours) {
            program.emplace(std::vector<std::string>{QUILLMARK_BINARY, "-multiInst",
                                                     "-settingsDir=" + (folder / "config").string(), file.string()},
                            environment);
        } else {
            program.emplace(std::vector<std::string>{"geany", "-c", (folder / "config").string(), "-i", "-s", "-p",
                                                     "-m", "-t", file.string()},
                            environment);
        }
    }
    // The window, focused, with the keyboard in the editor.
    bool focus() {
        const std::string pattern = peer == Peer::ours ? "Quillmark" : "Geany";
        const auto found = quillmark::system_test::find_window_matching(environment, pattern, 120s);
        if (!found) return false;
        window = std::stoul(found->substr(0, found->find('\n')));
        return quillmark::system_test::focus_window(display.display(), *window, 60s);
    }
    bool keys(const std::vector<std::string>& names) { return quillmark::system_test::press_keys(environment, names); }

    Peer peer;
    VirtualDisplay display;
    std::map<std::string, std::string> environment;
    Clock::time_point started;
    std::optional<Program> program;
    std::optional<unsigned long> window;
};

fs::path inputs() {
    const fs::path folder = quillmark::bench::bench_dir() / "syntax-window";
    fs::create_directories(folder);
    return folder;
}

fs::path input_file(const std::string& name, const std::string& text) {
    const fs::path path = inputs() / name;
    std::string held;
    if (fs::exists(path) && fs::file_size(path) == text.size()) {
        std::ifstream in(path, std::ios::binary);
        held.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (held != text) std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Records whose names all hold one word: 100,000 of them in 20 MiB.
std::string xml_records() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
    for (int i = 0; i < 100'000; ++i) {
        const std::string n = std::to_string(i);
        text += "  <item id=\"" + n + "\" kind=\"part\" status=\"" + (i % 3 != 0 ? "active" : "retired") +
                "\">\n    <name>Bracket " + n + "</name>\n    <price currency=\"EUR\">" + std::to_string(i % 997) +
                ".25</price>\n    <note>Steel &amp; zinc, batch " + std::to_string(i % 101) +
                ", stored in the north hall</note>\n  </item>\n";
    }
    return text + "</catalog>\n";
}

struct Sample {
    std::string name;
    std::string opener;  // typed at the start of the second line
    fs::path file;
    fs::path plain;  // the same text as a .txt file: no colours
};

Sample sample(const std::string& kind) {
    if (kind == "c") {
        const std::string text = quillmark::bench::c_source(10 << 20);
        return {"10 MiB C", "/*", input_file("big.c", text), input_file("big-c.txt", text)};
    }
    if (kind == "xml") {
        const std::string text = xml_records();
        // Geany takes a text that starts with an XML declaration for XML whatever its name: the
        // plain copy has it blanked, which colours nothing either way.
        std::string plain = text;
        std::fill(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(plain.find('\n')), ' ');
        return {"20 MiB XML", "<!--", input_file("big.xml", text), input_file("big-xml.txt", plain)};
    }
    const std::string text = quillmark::bench::json_source(28'500'000);
    return {"28.5 MB JSON", "", input_file("big.json", text), input_file("big-json.txt", text)};
}

// The coloured pixels of the program's screen once it shows the plain file and is idle.
ColourMask plain_colour(Peer peer, const Sample& s, int round) {
    Session session(peer, s.plain, inputs() / ("plain-" + std::to_string(round)));
    if (!session.focus()) return {};
    (void)idle_after(session.program->pid(), Clock::now());
    ScreenReader screen(session.display.display());
    return screen.coloured_pixels();
}

struct Opened {
    double colour_seconds = -1;
    double rss = 0;
};

// From the start until the screen shows colours, then idle.
Opened open_to_colour(Session& session, const ColourMask& plain) {
    Opened opened;
    ScreenReader screen(session.display.display());
    while (Clock::now() - session.started < 300s) {
        if (colours_beyond(screen.coloured_pixels(), plain) > 400) {
            opened.colour_seconds = std::chrono::duration<double>(Clock::now() - session.started).count();
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    (void)idle_after(session.program->pid(), Clock::now());
    opened.rss = rss_mib(session.program->pid());
    return opened;
}

std::vector<std::string> key_names(const std::string& text) {
    std::vector<std::string> names;
    for (const char c : text) {
        switch (c) {
            case '/':
                names.emplace_back("slash");
                break;
            case '*':
                names.emplace_back("asterisk");
                break;
            case '<':
                names.emplace_back("less");
                break;
            case '!':
                names.emplace_back("exclam");
                break;
            case '-':
                names.emplace_back("minus");
                break;
            default:
                names.emplace_back(1, c);
        }
    }
    return names;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::ranges::sort(values);
    return values[values.size() / 2];
}

constexpr int rounds = 2;

void open_to_colour_bench(benchmark::State& state, const std::string& kind) {
    if (!ensure_geany()) {
        state.SkipWithError("geany is not installed and could not be");
        return;
    }
    const Sample s = sample(kind);
    std::vector<double> ours, theirs, ours_rss, theirs_rss, ours_edited, theirs_edited, ours_idle;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (const Peer peer : {Peer::ours, Peer::geany}) {
                const ColourMask plain = plain_colour(peer, s, round);
                Session session(peer, s.file, inputs() / ("open-" + std::to_string(round)));
                const Opened opened = open_to_colour(session, plain);
                (peer == Peer::ours ? ours : theirs).push_back(opened.colour_seconds);
                (peer == Peer::ours ? ours_rss : theirs_rss).push_back(opened.rss);
                if (peer == Peer::ours && kind != "json") {
                    std::this_thread::sleep_for(quillmark::idle_trees_kept_for + 5s);
                    (void)idle_after(session.program->pid(), Clock::now());
                    ours_idle.push_back(rss_mib(session.program->pid()));
                }
                if (kind == "json" && session.focus()) {
                    // Two keys in a value near the top, then idle again.
                    session.keys({"ctrl+Home", "Down", "Down", "End", "1", "2"});
                    (void)idle_after(session.program->pid(), Clock::now(), 1000ms);
                    (peer == Peer::ours ? ours_edited : theirs_edited).push_back(rss_mib(session.program->pid()));
                }
            }
        }
        state.SetIterationTime(median(ours));
    }
    state.counters["geany_s"] = median(theirs);
    state.counters["x_geany"] = median(ours) / median(theirs);
    state.counters["rss_MiB"] = median(ours_rss);
    state.counters["geany_rss_MiB"] = median(theirs_rss);
    state.counters["x_geany_rss"] = median(ours_rss) / median(theirs_rss);
    if (!ours_idle.empty()) {
        state.counters["idle_rss_MiB"] = median(ours_idle);
        state.counters["x_geany_idle_rss"] = median(ours_idle) / median(theirs_rss);
    }
    if (!ours_edited.empty()) {
        state.counters["edited_rss_MiB"] = median(ours_edited);
        state.counters["geany_edited_rss_MiB"] = median(theirs_edited);
    }
    state.SetLabel(s.name);
}

void opener_settled_bench(benchmark::State& state, const std::string& kind) {
    if (!ensure_geany()) {
        state.SkipWithError("geany is not installed and could not be");
        return;
    }
    const Sample s = sample(kind);
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (const Peer peer : {Peer::ours, Peer::geany}) {
            const ColourMask plain = plain_colour(peer, s, 0);
            Session session(peer, s.file, inputs() / "opener");
            (void)open_to_colour(session, plain);
            if (!session.focus() || !session.keys({"ctrl+Home", "Down"})) {
                state.SkipWithError("could not reach the editor");
                return;
            }
            (void)idle_after(session.program->pid(), Clock::now());
            for (int round = 0; round < rounds; ++round) {
                const auto typed = Clock::now();
                session.keys(key_names(s.opener));
                (peer == Peer::ours ? ours : theirs).push_back(idle_after(session.program->pid(), typed));
                session.keys(std::vector<std::string>(s.opener.size(), "ctrl+z"));
                (void)idle_after(session.program->pid(), Clock::now());
            }
        }
        state.SetIterationTime(median(ours));
    }
    const double debounce_seconds = std::chrono::duration<double>(debounce).count();
    state.counters["after_debounce_s"] = median(ours) - debounce_seconds;
    state.counters["geany_s"] = median(theirs);
    state.counters["x_geany"] = median(ours) / median(theirs);
    state.SetLabel(s.opener + " atop " + s.name);
}

// Types into the field right of a label, read from the screen.
bool type_after_label(Session& session, const std::string& label, const std::string& text) {
    std::optional<quillmark::system_test::ScreenBox> box;
    const std::string png = (inputs() / "dialog.png").string();
    if (!quillmark::system_test::wait_until(60s, [&] {
            box = quillmark::system_test::find_text_on_screen(session.display.display(), label, png);
            return box.has_value();
        }))
        return false;
    return quillmark::system_test::click_at(session.environment, box->left + box->width + 80, box->centre_y()) &&
           session.keys({"ctrl+a"}) &&
           quillmark::system_test::run({"xdotool", "type", "--delay", "10", text}, session.environment, 60s).status ==
               0;
}

// Geany's Replace dialog, filled from the keyboard: its labels do not read back from the screen,
// and without a window manager the dialog takes the keyboard only when given it. The mnemonics
// open the Replace All buttons, and "In Document" is pressed when the returned key goes.
bool fill_geany_replace(Session& session) {
    const auto dialog = quillmark::system_test::find_window_matching(session.environment, "^Replace$", 60s);
    if (!dialog) return false;
    const unsigned long window = std::stoul(dialog->substr(0, dialog->find('\n')));
    const auto type = [&](const std::string& text) {
        return quillmark::system_test::run({"xdotool", "type", "--delay", "10", text}, session.environment, 60s)
                   .status == 0;
    };
    return quillmark::system_test::focus_window(session.display.display(), window, 30s) && type("Bracket") &&
           session.keys({"alt+h"}) && type("Clamp") && session.keys({"alt+a"});
}

void replace_all_bench(benchmark::State& state) {
    if (!ensure_geany()) {
        state.SkipWithError("geany is not installed and could not be");
        return;
    }
    const Sample s = sample("xml");
    std::vector<double> ours, theirs, ours_rss, theirs_rss, ours_cpu, theirs_cpu;
    for (auto _ : state) {
        for (const Peer peer : {Peer::ours, Peer::geany}) {
            const ColourMask plain = plain_colour(peer, s, 0);
            Session session(peer, s.file, inputs() / "replace");
            (void)open_to_colour(session, plain);
            if (!session.focus() || !session.keys({"ctrl+h"})) {
                state.SkipWithError("could not open the replace dialog");
                return;
            }
            std::optional<quillmark::system_test::ScreenBox> button;
            if (peer == Peer::ours) {
                const std::string png = (inputs() / "dialog.png").string();
                if (!type_after_label(session, "Find what:", "Bracket") ||
                    !type_after_label(session, "Replace with:", "Clamp") ||
                    !quillmark::system_test::wait_until(60s, [&] {
                        button =
                            quillmark::system_test::find_text_on_screen(session.display.display(), "Replace All", png);
                        return button.has_value();
                    })) {
                    state.SkipWithError("could not fill the replace dialog");
                    return;
                }
            } else if (!fill_geany_replace(session)) {
                state.SkipWithError("could not fill Geany's replace dialog");
                return;
            }
            (void)idle_after(session.program->pid(), Clock::now());
            const auto clicked = Clock::now();
            const double cpu_before = process_cpu_seconds(session.program->pid());
            if (button) {
                quillmark::system_test::click_at(session.environment, button->centre_x(), button->centre_y());
            } else {
                session.keys({"alt+i"});
            }
            (peer == Peer::ours ? ours : theirs).push_back(idle_after(session.program->pid(), clicked, 1500ms));
            (peer == Peer::ours ? ours_cpu : theirs_cpu)
                .push_back(process_cpu_seconds(session.program->pid()) - cpu_before);
            (peer == Peer::ours ? ours_rss : theirs_rss).push_back(rss_mib(session.program->pid()));
        }
        state.SetIterationTime(median(ours));
    }
    state.counters["geany_s"] = median(theirs);
    state.counters["x_geany"] = median(ours) / median(theirs);
    state.counters["cpu_s"] = median(ours_cpu);
    state.counters["geany_cpu_s"] = median(theirs_cpu);
    state.counters["x_geany_cpu"] = median(ours_cpu) / median(theirs_cpu);
    state.counters["rss_MiB"] = median(ours_rss);
    state.counters["geany_rss_MiB"] = median(theirs_rss);
    state.counters["x_geany_rss"] = median(ours_rss) / median(theirs_rss);
    state.SetLabel("100,000 matches in 20 MiB XML");
}

BENCHMARK_CAPTURE(open_to_colour_bench, c, std::string("c"))->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(open_to_colour_bench, xml, std::string("xml"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(open_to_colour_bench, json, std::string("json"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(opener_settled_bench, c, std::string("c"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(opener_settled_bench, xml, std::string("xml"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(replace_all_bench)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
