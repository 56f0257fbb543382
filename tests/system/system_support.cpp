/*
 * Drives a built desktop program from outside and reads back what it shows. An EditorRun joins a
 * private Xvfb display, an environment and a child process; input goes in through xdotool, and
 * results come from the program's probe file, from X11 window properties or from screenshots.
 * Screenshots are searched by colour for the editor's text area and its glyphs, or read by OCR.
 * Nearly everything the program does is asynchronous, so the helpers poll through wait_until with
 * a time limit and report failure by an empty optional or false, while failures to set up a child
 * process throw.
 */
#include "system_support.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "quillmark/ui/editor_styles.hpp"

extern char** environ;

namespace quillmark::system_test {

ScratchFolder::ScratchFolder() {
    // mkdtemp writes the folder's final name over the six X's, so the pattern has to be a string
    // of our own that may be changed.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-system-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
}

// The error code overload keeps a file that cannot be removed from throwing out of a destructor,
// which would end the test process.
ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// These are overrides, which merged_environment lays over the test's own environment when the
// child starts. Without a display the child gets no DISPLAY, no platform choice and no probe file.
// The XDG folders are removed so that an outer setting cannot lead the program away from `home`.
std::map<std::string, std::string> program_environment(const std::filesystem::path& home,
                                                       const VirtualDisplay* display) {
    // An empty value removes the variable from the child's environment.
    return {{"DISPLAY", display ? display->display() : ""},
            {"WAYLAND_DISPLAY", ""},
            {"QT_QPA_PLATFORM", display ? "xcb" : ""},
            {"HOME", home.string()},
            {"XDG_CONFIG_HOME", ""},
            {"XDG_DATA_HOME", ""},
            {"QUILLMARK_PROFILE_DIR", ""},
            {"QUILLMARK_WINDOW_PROBE", display ? (home / ".quillmark-window-probe").string() : ""}};
}

// Reads lines of a name, a tab and a value. Entries with the same name are all kept, and only the
// first tab parts a line, so a value may hold tabs of its own. Nothing is returned when the
// environment names no probe file or the file cannot be opened, which callers that poll treat as
// not ready yet.
std::optional<WindowProbe> read_window_probe(const std::map<std::string, std::string>& environment) {
    const auto path = environment.find("QUILLMARK_WINDOW_PROBE");
    if (path == environment.end() || path->second.empty()) return std::nullopt;
    std::ifstream in(path->second, std::ios::binary);
    if (!in) return std::nullopt;
    WindowProbe widgets;
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) widgets.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return widgets;
}

bool probe_shows(const WindowProbe& probe, const std::string& name, const std::string& part) {
    const auto [first, last] = probe.equal_range(name);
    return std::any_of(first, last, [&](const auto& entry) { return entry.second.find(part) != std::string::npos; });
}

// Reads the entries whose key is the name after an "@": eight numbers, then a tab and the widget's
// text. For "10 20 30 40 10 20 50 40", a tab and "OK", `whole` is 30 wide, `uncut` is 50 wide and
// the text is "OK".
std::vector<ProbePlace> probe_places(const WindowProbe& probe, const std::string& name) {
    std::vector<ProbePlace> places;
    const auto [first, last] = probe.equal_range("@" + name);
    for (auto entry = first; entry != last; ++entry) {
        ProbePlace place;
        std::istringstream numbers(entry->second);
        numbers >> place.whole.left >> place.whole.top >> place.whole.width >> place.whole.height >> place.uncut.left >>
            place.uncut.top >> place.uncut.width >> place.uncut.height;
        // An entry with fewer than eight readable numbers is passed over, so a place never carries
        // half-read coordinates.
        if (!numbers) continue;
        const auto tab = entry->second.find('\t');
        if (tab != std::string::npos) place.text = entry->second.substr(tab + 1);
        places.push_back(std::move(place));
    }
    return places;
}

// Takes the first place whose name begins with `name`, whose text holds `part` and whose uncut
// area is not empty. The name is a prefix: "find" also reaches an entry "@find_next".
std::optional<ProbePlace> probe_place_of(const WindowProbe& probe, const std::string& name, const std::string& part) {
    const std::string key = "@" + name;
    // Keys are sorted, so those with the prefix stand together. probe_places already collects
    // every entry of one key, and upper_bound therefore jumps to the next different key instead of
    // visiting the same entries again.
    for (auto entry = probe.lower_bound(key); entry != probe.end() && entry->first.starts_with(key);
         entry = probe.upper_bound(entry->first)) {
        for (ProbePlace& place : probe_places(probe, entry->first.substr(1))) {
            if (place.uncut.width > 0 && place.uncut.height > 0 && place.text.find(part) != std::string::npos) {
                return place;
            }
        }
    }
    return std::nullopt;
}

// Gives the value of the first entry with exactly this name, with its escapes undone, since a
// document's line breaks could not stand in a file of one entry a line.
std::optional<std::string> probe_document_text(const WindowProbe& probe, const std::string& name) {
    const auto entry = probe.lower_bound(name);
    if (entry == probe.end() || entry->first != name) return std::nullopt;
    std::string text;
    const std::string& written = entry->second;
    for (std::size_t at = 0; at < written.size(); ++at) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (written[at] != '\\' || at + 1 == written.size()) {
            text += written[at];
            continue;
        }
        // The character after the backslash decides: n and r become line breaks, anything else
        // stands for itself. So a\nb\\c is read as "a", a line feed, then "b\c".
        const char escaped = written[++at];
        text += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped;
    }
    return text;
}

// The caret's entry has a "^" before the name and holds line and column; if either number is
// missing there is no caret to report.
std::optional<ProbeCaret> probe_caret(const WindowProbe& probe, const std::string& name) {
    const auto entry = probe.lower_bound("^" + name);
    if (entry == probe.end() || entry->first != "^" + name) return std::nullopt;
    ProbeCaret caret;
    std::istringstream numbers(entry->second);
    numbers >> caret.line >> caret.column;
    if (!numbers) return std::nullopt;
    return caret;
}

// The environment is built from the display's name, so the display has to be up before it. The
// steps in the body depend on each other too: overrides come before anything is started, and the
// program's path and its library path must be settled before start() uses them.
EditorRun::EditorRun(const std::filesystem::path& folder, const std::string& title_suffix,
                     const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& active,
                     const std::map<std::string, std::string>& overrides, LaunchOptions launch)
    : suffix(title_suffix),
      options(std::move(launch)),
      profile(folder / "profile"),
      environment(program_environment(folder / "home", &display)) {
    std::filesystem::create_directories(folder / "home");
    std::filesystem::create_directories(profile);
    // Applied last, so a test can replace any default; an empty value takes the variable away from
    // the child.
    for (const auto& [name, value] : overrides) environment[name] = value;
    if (options.window_manager) {
        manager.emplace(display);
        // Without a working window manager nothing is started and `window` stays empty, which is
        // what the caller checks.
        if (!manager->managing(std::chrono::seconds(30))) return;
    }
    if (options.user) {
        // The run's folder is handed over before the program's folder is made. The copy of the
        // program thus lives in a second folder that keeps its owner: the test user can run it but
        // is not given it.
        give_to(options.user, folder);
        program_folder.emplace();
    }
    program = reachable_program(options.user, program_folder ? program_folder->path : folder, environment);
    if (options.start) start(arguments, active);
}

// Delegates with start switched off, because the file must be on disk before the program is told
// to open it.
EditorRun::EditorRun(const std::filesystem::path& folder, const std::string& title_suffix, const StartFile& file,
                     const std::map<std::string, std::string>& overrides)
    : EditorRun(folder, title_suffix, {}, std::nullopt, overrides, LaunchOptions{.start = false}) {
    write_bytes(file.path, file.text);
    start({file.path.string()}, file.path);
    // A window that never shows the file's text counts as no window, so the caller's single check
    // of `window` covers the loading as well.
    if (window && !shows_document(file.text)) window.reset();
}

// `env -C` changes the folder in the child alone; the test process keeps its own working folder,
// which relative paths such as screenshots/ rely on.
std::vector<std::string> in_folder(const std::filesystem::path& folder, const std::vector<std::string>& argv) {
    std::vector<std::string> command = {"env", "-C", folder.string()};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// The run's own options come before the caller's arguments. The switch to another user is wrapped
// around the whole command last, so that its options stay apart from the program's.
std::vector<std::string> EditorRun::command(const std::vector<std::string>& arguments,
                                            const std::string& title_suffix) const {
    std::vector<std::string> argv = {program};
    if (options.own_instance) argv.push_back("-multiInst");
    if (options.own_profile) argv.push_back("-settingsDir=" + profile.string());
    if (!title_suffix.empty()) argv.push_back("-titleAdd=" + title_suffix);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_as(options.user, std::move(argv));
}

void EditorRun::start(const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& active) {
    // The old window's id means nothing for a new process, so it is dropped first; letting go of
    // the old Process kills that program if it is still running.
    window.reset();
    process.reset();
    process.emplace(command(arguments, suffix), environment);
    // With no document named there is no title to wait for, and the caller looks for its window
    // itself.
    if (!active) return;
    window = find_window(display.display(), title(*active), std::chrono::seconds(30));
    // Keys go to the focused window, so one that does not get the focus in time is reported as
    // missing rather than left to lose input.
    if (window && !focus_window(display.display(), *window, std::chrono::seconds(30))) window.reset();
}

// Must match the program's title to the letter, since find_window compares for equality: "new 1"
// with the suffix "System run" gives "new 1 — Quillmark — System run".
std::string EditorRun::title(const std::filesystem::path& document) const {
    const std::string title = document.string() + " \u2014 Quillmark";
    return suffix.empty() ? title : title + " \u2014 " + suffix;
}

// Asks the window to close as a user would, then waits up to 30 seconds for the process, which is
// killed after that and marked as timed out. With no window set nothing is asked, and the process
// has to end by itself.
ProcessResult EditorRun::close() {
    const bool asked = window && request_window_close(display.display(), *window);
    ProcessResult result = process->wait(std::chrono::seconds(30));
    // Added to the error text so that a timeout caused by an unsent request can be told from a
    // program that refused to close.
    if (window && !asked) result.err += "\n(the close request could not be sent to the main window)";
    return result;
}

std::optional<WindowProbe> EditorRun::probe() const { return read_window_probe(environment); }

std::optional<WindowProbe> EditorRun::wait_for_probe(std::chrono::milliseconds timeout,
                                                     const std::function<bool(const WindowProbe&)>& condition) const {
    std::optional<WindowProbe> last;
    const bool held = wait_until(timeout, [&] {
        last = probe();
        return last && condition(*last);
    });
    // After a timeout `last` may still hold a reading that did not meet the condition, and that
    // must not be passed on as a match.
    if (!held) return std::nullopt;
    return last;
}

bool EditorRun::shows_document(const std::string& text, std::chrono::milliseconds timeout) const {
    return wait_for_probe(timeout, [&](const WindowProbe& p) { return probe_document_text(p) == text; }).has_value();
}

namespace {

// Where `find` places something in the probe once three readings in a row agree: a window or menu
// just shown may still be laid out or moved, and three readings span at least one probe rewrite.
std::optional<ProbeRect> settled_place(const std::map<std::string, std::string>& environment,
                                       std::chrono::milliseconds timeout,
                                       const std::function<std::optional<ProbeRect>(const WindowProbe&)>& find) {
    std::optional<ProbeRect> last;
    int agreeing = 0;
    const bool settled = wait_until(timeout, [&] {
        const auto probe = read_window_probe(environment);
        const auto place = probe ? find(*probe) : std::nullopt;
        // The count starts at 0 with a first or changed reading, is 1 at the second equal one and
        // 2 at the third, which ends the wait. A reading without a place sets it back to 0. With
        // the pauses of wait_until the three readings span at least 100 ms.
        agreeing = place && place == last ? agreeing + 1 : 0;
        last = place;
        return agreeing >= 2;
    });
    if (!settled) return std::nullopt;
    return last;
}

// A place at 100,40 that is 60 wide and 20 high is clicked at 130,50. With a window given, the
// coordinates are taken from that window's corner, otherwise from the screen's.
bool click_middle(const std::map<std::string, std::string>& environment, const std::optional<ProbeRect>& place,
                  std::optional<unsigned long> window = std::nullopt) {
    return place && click_at(environment, place->left + place->width / 2, place->top + place->height / 2, window);
}

}  // namespace

// Waits until the widget has stopped moving and clicks the middle of its uncut area, counted from
// the corner of `in_window`. False covers both a widget that never settled and a click that could
// not be sent.
bool EditorRun::click_widget(unsigned long in_window, const std::string& name, const std::string& part,
                             std::chrono::milliseconds timeout) const {
    const auto place = settled_place(environment, timeout, [&](const WindowProbe& p) -> std::optional<ProbeRect> {
        const auto found = probe_place_of(p, name, part);
        if (!found) return std::nullopt;
        return found->uncut;
    });
    return click_middle(environment, place, in_window);
}

// The condition is tested at once, so even a zero timeout gives it one try, and once more after
// the last pause. The limit is checked only between tries: a condition that blocks, such as one
// running another program, can hold the wait beyond it.
bool wait_until(std::chrono::milliseconds timeout, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

namespace {

// Builds the child's complete environment as NAME=value strings. The map keeps each name once, so
// an override replaces the inherited value instead of standing beside it.
std::vector<std::string> merged_environment(const std::map<std::string, std::string>& overrides) {
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Split at the first equals sign, because values may contain more of them.
        const auto equals = text.find('=');
        if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : overrides) {
        if (value.empty()) {
            values.erase(name);  // an empty override removes the variable
        } else {
            values[name] = value;
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : values) result.push_back(name + "=" + value);
    return result;
}

// Follows the shell's way of putting both endings in one number: an exit code stays as it is,
// while a signal adds 128, so SIGKILL (9) gives 137.
int decode_status(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

// Starts the child with its two outputs on pipes and its input empty, and throws if it cannot be
// started. wait() must be called to collect the output, because a child that fills a pipe nobody
// reads stands still.
Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment) {
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec keeps these descriptors out of other children; a stray copy of a write end
    // would keep the reader from ever seeing the end of the output. The dup2 actions below clear
    // the flag on the child's own 1 and 2.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input meets the end at once instead of waiting on the terminal of the
    // test run.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Kept in a variable of its own because the pointers collected below lead into these strings
    // and must hold until the spawn call is done.
    const auto env_strings = merged_environment(environment);
    std::vector<char*> env;
    for (const auto& entry : env_strings) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    // The call returns its error number instead of setting errno, which is why `failed` itself
    // goes to strerror below.
    const int failed = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data());
    // Right after this the parent closes its copies of the write ends: while it held them, reading
    // would never come to an end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    // A destructor does not run for an object whose constructor throws, so the read ends have to
    // be closed here by hand.
    if (failed != 0) {
        ::close(out_fd_);
        ::close(err_fd_);
        throw std::runtime_error("could not start " + argv[0] + ": " + std::strerror(failed));
    }
}

// A child not yet waited for is killed and reaped, so no test leaves a program behind. Once
// `status_` is set the process id is no longer ours and may belong to another process, so no
// signal is sent then.
Process::~Process() {
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
    }
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
}

// Does more than ask: when the child has ended, this collects it and stores the status. The other
// methods look at `status_` first, as a process can be waited for only once.
bool Process::running() {
    if (status_) return false;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = decode_status(raw);
        return false;
    }
    return true;
}

// Reads both outputs side by side until each comes to its end, then collects the status. At the
// deadline the child is killed, but what it had already written is still read, so a timed-out
// result keeps its output for the failure message.
ProcessResult Process::wait(std::chrono::milliseconds timeout) {
    ProcessResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool killed = false;
    std::optional<std::chrono::steady_clock::time_point> ended;
    while (out_fd_ >= 0 || err_fd_ >= 0) {
        // A process the child left behind may hold its pipes open for ever: once the child itself
        // has ended, its output is read for one more second and then no longer waited for.
        if (!ended && !running()) ended = std::chrono::steady_clock::now();
        // For example, a program that exits after starting a helper with the same standard output:
        // the helper's copy of the pipe prevents the end of file, and reading stops one second
        // after the program's end.
        if (ended && std::chrono::steady_clock::now() - *ended > std::chrono::seconds(1)) {
            for (int* fd : {&out_fd_, &err_fd_}) {
                if (*fd >= 0) ::close(*fd);
                *fd = -1;
            }
            result.err += "\n(its output was still held open by a process it left behind)";
            break;
        }
        // poll ignores a negative descriptor, so a pipe that is already closed can stay in the
        // array as -1.
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        // This also bounds the poll below, which sleeps at most one second so that an ended child
        // is noticed even when its pipes stay silent; after an end or a kill the rounds last 100
        // ms.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Sent once, and not to a child that has already ended: its id has been given back by
        // then.
        if (left.count() <= 0 && !killed && !ended) {
            ::kill(pid_, SIGKILL);
            killed = true;
            result.timed_out = true;
        }
        ::poll(fds, 2, ended || killed ? 100 : static_cast<int>(std::min<long>(left.count(), 1000)));
        for (int k = 0; k < 2; ++k) {
            int& fd = k == 0 ? out_fd_ : err_fd_;
            // A hang-up or error is read as well, since only read() tells whether bytes are left;
            // its 0 or -1 then closes the descriptor and takes it out of the loop.
            if (fd < 0 || (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                (k == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fd);
                fd = -1;
            }
        }
    }
    // Both pipes can come to their end before a round of the loop has seen the child finish, so
    // the status is fetched here.
    if (!status_) {
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        status_ = decode_status(raw);
    }
    result.status = *status_;
    return result;
}

ProcessResult run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                  std::chrono::milliseconds timeout) {
    Process process(argv, environment);
    return process.wait(timeout);
}

// Has three outcomes: no user when the tests do not run as root and nothing needs switching, the
// user's ids when they do, or an error text when the user could not be made.
std::expected<std::optional<TestUser>, std::string> unprivileged_test_user() {
    if (::geteuid() != 0) return std::optional<TestUser>{};
    constexpr const char* name = "quillmark-test";
    const auto lookup = [&]() -> std::optional<TestUser> {
        // getpwnam returns a record that its next call may overwrite, so the two ids are copied
        // out at once.
        const passwd* entry = ::getpwnam(name);
        if (entry == nullptr) return std::nullopt;
        return TestUser{entry->pw_uid, entry->pw_gid};
    };
    if (auto user = lookup()) return user;
    const auto made =
        run({"useradd", "--system", "--user-group", "--no-create-home", "--shell", "/usr/sbin/nologin", name}, {},
            std::chrono::seconds(30));
    // Another test may have made the user at the same moment; the lookup decides.
    if (auto user = lookup()) return user;
    return std::unexpected("could not create the user " + std::string(name) + ": " + made.err);
}

// Wraps the command in setpriv, which changes user and group and drops the extra groups before
// running it. The "--" ends setpriv's own options, so a program argument such as "-multiInst" is
// not taken for one of them. Without a user the command is returned unchanged.
std::vector<std::string> run_as(const std::optional<TestUser>& user, std::vector<std::string> argv) {
    if (!user) return argv;
    std::vector<std::string> wrapped = {"setpriv", "--reuid=" + std::to_string(user->uid),
                                        "--regid=" + std::to_string(user->gid), "--clear-groups", "--"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

// Changes the owner of the path and of everything below it. lchown acts on a symbolic link itself
// and not on its target, so a link cannot carry the change to a file outside the folder.
void give_to(const std::optional<TestUser>& user, const std::filesystem::path& path) {
    if (!user) return;
    (void)::lchown(path.c_str(), user->uid, user->gid);
    std::error_code ignored;
    // Asks about the path itself, so a link to a folder is not walked into. An entry that cannot
    // be read ends the walk without an error, and what is left keeps its owner.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored))) return;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        (void)::lchown(it->path().c_str(), user->uid, user->gid);
    }
}

namespace {

// Links `from` as `to`, or copies it where no link can be made (another file system).
void place_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code linked;
    std::filesystem::create_hard_link(from, to, linked);
    // Linking also fails when `to` already exists, and the copy then replaces it.
    if (linked) std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// The libraries the loader finds for `executable` outside the system's own folders: those the
// build made (the grammars in a debug build), reached through the executable's run path.
std::vector<std::filesystem::path> built_libraries(const std::filesystem::path& executable) {
    const auto listed = run({"ldd", executable.string()}, {}, std::chrono::seconds(60));
    if (listed.status != 0) throw std::runtime_error("ldd " + executable.string() + " failed: " + listed.err);
    std::vector<std::filesystem::path> libraries;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        const auto arrow = line.find("=> /");
        if (arrow == std::string::npos) continue;
        // In "libx.so => /build/libx.so (0x7f)" the path begins three characters after the arrow's
        // start and ends before the " (", which gives "/build/libx.so".
        const std::string path = line.substr(arrow + 3, line.find(" (", arrow) - arrow - 3);
        if (path.starts_with("/lib/") || path.starts_with("/lib64/") || path.starts_with("/usr/")) continue;
        libraries.emplace_back(path);
    }
    return libraries;
}

}  // namespace

// Returns a path the given user can run. Without a user that is the built program itself, and the
// environment stays as it was. With one, the program, its libraries and the helper files beside it
// are placed in `folder`, and the environment is changed to match, so it has to be passed to the
// child afterwards.
std::string reachable_program(const std::optional<TestUser>& user, const std::filesystem::path& folder,
                              std::map<std::string, std::string>& environment) {
    const std::filesystem::path built = QUILLMARK_BINARY;
    if (!user) return built.string();
    // A scratch folder made by mkdtemp is open to its owner alone; the mode set next lets the
    // other user enter and read it.
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    const auto executable = folder / built.filename();
    place_file(built, executable);
    for (const auto& library : built_libraries(built)) place_file(library, folder / library.filename());
    std::error_code ignored;
    const auto beside = built.parent_path();
    // The dialog helper and the plugins folder are looked for next to the executable, so their
    // places relative to it are kept; a build without them is accepted.
    if (std::filesystem::exists(beside / "quillmark-print-dialog", ignored)) {
        place_file(beside / "quillmark-print-dialog", folder / "quillmark-print-dialog");
    }
    if (std::filesystem::is_directory(beside / "plugins", ignored)) {
        std::filesystem::copy(beside / "plugins", folder / "plugins", std::filesystem::copy_options::recursive);
    }
    // The run path names the build tree, which the user may not enter; the loader tries this first.
    environment["LD_LIBRARY_PATH"] = folder.string();
    // The leak checker's suppressions come from the checkout too: hand over a copy of the file.
    if (const char* leak_options = std::getenv("LSAN_OPTIONS"); leak_options != nullptr) {
        // Puts the colon-separated list together again with one entry changed:
        // "suppressions=/src/a.supp:verbosity=1" becomes "suppressions=" with the path of the
        // copy, then ":verbosity=1".
        std::string options;
        std::istringstream parts(leak_options);
        for (std::string part; std::getline(parts, part, ':');) {
            if (part.starts_with("suppressions=")) {
                const auto copy = folder / "lsan.supp";
                place_file(part.substr(std::string_view("suppressions=").size()), copy);
                part = "suppressions=" + copy.string();
            }
            options += (options.empty() ? "" : ":") + part;
        }
        environment["LSAN_OPTIONS"] = options;
    }
    return executable.string();
}

// Starts an Xvfb that picks a free display number itself and writes it to a pipe. Tests running
// side by side therefore do not fight over a number, and the line also tells that the server is
// ready for clients.
VirtualDisplay::VirtualDisplay() {
    int fds[2];
    // Made without close-on-exec because the server must inherit the write end under the very
    // number given on its command line; only the read end gets the flag, just below.
    if (::pipe2(fds, 0) != 0) throw std::runtime_error("pipe failed");
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd_text = std::to_string(fds[1]);
    // -noreset: a server resets when its last client leaves (a killed program), refusing connections meanwhile.
    std::vector<std::string> argv = {"Xvfb",         "-displayfd", fd_text, "-screen", "0",
                                     "1600x1000x24", "-nolisten",  "tcp",   "-noreset"};
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed != 0) {
        ::close(fds[0]);
        throw std::runtime_error("could not start Xvfb");
    }
    // The number is read one character at a time up to the line break, with at most 20 seconds for
    // each; "99" and a line break give the display ":99". Nothing read means the server ended or
    // stayed silent.
    std::string number;
    char c = 0;
    pollfd pfd{fds[0], POLLIN, 0};
    while (::poll(&pfd, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not report its display");
    display_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // A server that does not end on SIGTERM must not hold the test past its end.
    int raw = 0;
    // waitpid with WNOHANG also collects the server once it has ended, so the SIGKILL below is
    // sent only to a process that is still there.
    const bool ended = wait_until(std::chrono::seconds(5), [&] { return ::waitpid(pid_, &raw, WNOHANG) == pid_; });
    if (ended) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &raw, 0);
}

WindowManager::WindowManager(const VirtualDisplay& display) : display_(display.display()) {
    process_.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                     std::map<std::string, std::string>{{"DISPLAY", display_}});
}

// Polls until a window manager has announced itself on the display. Needed before the program
// starts, as a window mapped earlier would be shown without being managed. A window manager that
// has ended keeps the answer at false until the time is up.
bool WindowManager::managing(std::chrono::milliseconds timeout) {
    // A running window manager names its check window on the root window.
    return wait_until(timeout, [&] {
        if (!process_ || !process_->running()) return false;
        const auto answer =
            run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {{"DISPLAY", display_}}, std::chrono::seconds(10));
        // The exit status alone does not settle it, because xprop can end normally while saying
        // that the property is not there; only a set property is printed with a window id.
        return answer.status == 0 && answer.out.find("window id") != std::string::npos;
    });
}

// Reads the WIDTH= and HEIGHT= lines of xdotool's shell output. A size that is missing or not
// positive gives no result, so a caller never works with a zero width.
std::optional<WindowSize> window_size(const std::string& display, unsigned long window) {
    const auto answer = run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}, {{"DISPLAY", display}},
                            std::chrono::seconds(10));
    if (answer.status != 0) return std::nullopt;
    WindowSize size;
    std::istringstream lines(answer.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("WIDTH=")) size.width = std::stoi(line.substr(6));
        if (line.starts_with("HEIGHT=")) size.height = std::stoi(line.substr(7));
    }
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    return size;
}

namespace {

// A window may be destroyed between listing it and asking about it (a message box closing, a
// popup): Xlib's default handler would end the test process, so errors only fail the call.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Holds one Xlib connection for the length of a call and closes it on every way out. A failed
// opening leaves `display` null, which each user checks before going on. The error handler applies
// to the whole process, not just to this connection.
struct DisplayConnection {
    explicit DisplayConnection(const std::string& name) : display(XOpenDisplay(name.c_str())) {
        XSetErrorHandler(ignore_x_error);
    }
    ~DisplayConnection() {
        if (display != nullptr) XCloseDisplay(display);
    }
    Display* display;
};

// Prefers the UTF-8 title, since the older WM_NAME cannot be relied on for characters such as the
// dash in the program's title, and falls back to it for windows that set nothing else. Data
// returned by Xlib has to be given back with XFree after copying.
std::string window_name(Display* display, Window window) {
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so 4096 allows 16384 bytes of title. A missing
    // property also counts as success, which is why the pointer is tested too.
    if (XGetWindowProperty(display, window, net_wm_name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        std::string name(reinterpret_cast<char*>(data), count);
        XFree(data);
        return name;
    }
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) && plain != nullptr) {
        std::string name = plain;
        XFree(plain);
        return name;
    }
    return {};
}

// Walks the window tree depth first and returns the first viewable window whose title equals
// `name`. Viewable means mapped together with all its ancestors, so a hidden window with the right
// title is passed over. A window destroyed during the walk just yields nothing.
std::optional<Window> search(Display* display, Window window, const std::string& name) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
        window_name(display, window) == name) {
        return window;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) found = search(display, children[i], name);
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

// Returns xdotool's output as it stands, one window id on each line, so several matches are all in
// the text. The name is a pattern here, unlike in find_window, which wants the exact title.
std::optional<std::string> find_window_matching(const std::map<std::string, std::string>& environment,
                                                const std::string& pattern, std::chrono::milliseconds timeout) {
    std::optional<std::string> found;
    wait_until(timeout, [&] {
        const auto result =
            run({"xdotool", "search", "--onlyvisible", "--name", pattern}, environment, std::chrono::seconds(10));
        if (result.status == 0 && !result.out.empty()) found = result.out;
        return found.has_value();
    });
    return found;
}

std::optional<unsigned long> find_window(const std::string& display_name, const std::string& name,
                                         std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    DisplayConnection connection(display_name);
    if (connection.display == nullptr) return std::nullopt;
    // Without a window manager, new top-level windows are children of the root: wake on their
    // map events, and look again at least every 200 ms in case a title changed after mapping.
    Display* display = connection.display;
    // Asked for before the first search: a window mapped between a search and the poll then leaves
    // an event waiting, and the poll returns at once.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XFlush(display);
    while (true) {
        if (auto window = search(display, DefaultRootWindow(display), name)) return *window;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd pfd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(std::min<long>(left.count(), 200)));
        // The events are only a signal to look again, so their content is dropped. All of them
        // must be taken, or the ones left unread would keep waking the poll.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
}

// The casts keep the lowest eight bits after each shift: 0x1C2BC4 becomes 0x1C, 0x2B and 0xC4.
Rgb rgb_of(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex)};
}

// The largest difference in a single channel, not a sum: 10,20,30 and 13,10,30 are 10 apart. The
// thresholds used on screenshots are on this scale of 0 to 255.
int colour_distance(Rgb a, Rgb b) {
    return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

std::string colour_text(Rgb colour) {
    // Room for the hash sign, six digits and the closing zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
    return text;
}

// Rows follow each other without padding, three bytes a pixel. The position is not checked, so
// callers have to keep x and y inside the picture.
Rgb Screenshot::at(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
}

namespace {

// Appends one PNG chunk: length, type, data and checksum. The length counts the data alone while
// the checksum covers type and data, which is why the two are joined first; numbers are written
// highest byte first.
void png_chunk(std::string& out, const char* type, const std::string& data) {
    const auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
    };
    be32(static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    be32(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

bool write_png(const Screenshot& shot, const std::string& path) {
    std::string raw;
    for (int y = 0; y < shot.height; ++y) {
        // Every PNG row begins with a filter byte; 0 means that the pixels follow unfiltered.
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(&shot.rgb[static_cast<std::size_t>(y) * shot.width * 3]),
                   static_cast<std::size_t>(shot.width) * 3);
    }
    // compressBound gives the most the packed data can take. compress then writes the real size
    // into the same variable, and the buffer is cut to it below.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                 static_cast<uLong>(raw.size())) != Z_OK) {
        return false;
    }
    packed.resize(packed_size);
    std::string header;
    const auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xFF);
    };
    be32(static_cast<std::uint32_t>(shot.width));
    be32(static_cast<std::uint32_t>(shot.height));
    // The length is given because the literal contains zero bytes, at the first of which a plain
    // conversion to a string would stop.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    std::string out = "\x89PNG\r\n\x1a\n";
    png_chunk(out, "IHDR", header);
    png_chunk(out, "IDAT", packed);
    png_chunk(out, "IEND", "");
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

}  // namespace

// Copies the window's pixels and also writes them to `png_path`, overwriting the last picture, so
// after a polling test the file shows the final attempt. No result means the display, the window
// or the file could not be used; pollers simply try again.
std::optional<Screenshot> capture_window(const std::string& display_name, unsigned long window,
                                         const std::string& png_path) {
    DisplayConnection connection(display_name);
    if (connection.display == nullptr) return std::nullopt;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(connection.display, window, &attributes)) return std::nullopt;
    // Gives null when the window has gone or is not viewable. That counts as a failed attempt only
    // because the connection's error handler swallows the X error.
    XImage* image = XGetImage(connection.display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    Screenshot shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
    unsigned char* out = shot.rgb.data();
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x, out += 3) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // The shifts expect red, green and blue in bits 16 to 23, 8 to 15 and 0 to 7, the
            // usual layout of the 24-bit screen that VirtualDisplay asks for.
            out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
            out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
            out[2] = static_cast<unsigned char>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    if (!write_png(shot, png_path)) return std::nullopt;
    return shot;
}

// Sends the message a window manager sends when the close button is pressed, so the program goes
// through its normal shutdown. True only says that the message was sent; whether the program ends
// is for Process::wait to find out.
bool request_window_close(const std::string& display_name, unsigned long window) {
    DisplayConnection connection(display_name);
    if (connection.display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(connection.display, window, False, NoEventMask, &event) != 0;
    XFlush(connection.display);
    return sent;
}

namespace {

// Adds the direct children and, through the recursion, everything below them; the window itself is
// not counted. A window that vanishes during the walk adds nothing of its own.
std::size_t count_under(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    std::size_t total = count;
    for (unsigned int i = 0; i < count; ++i) total += count_under(display, children[i]);
    if (children != nullptr) XFree(children);
    return total;
}

}  // namespace

std::size_t descendant_count(const std::string& display_name, unsigned long window) {
    DisplayConnection connection(display_name);
    return connection.display == nullptr ? 0 : count_under(connection.display, window);
}

bool selection_owned(const std::string& display_name, const std::string& selection) {
    DisplayConnection connection(display_name);
    if (connection.display == nullptr) return false;
    return XGetSelectionOwner(connection.display, XInternAtom(connection.display, selection.c_str(), False)) != None;
}

// Returns the opacity as a fraction from 0 to 1. A window without the property is fully opaque, so
// 1.0 is the answer then; no result is kept for a request that failed.
std::optional<double> window_opacity(const std::string& display_name, unsigned long window) {
    DisplayConnection connection(display_name);
    if (connection.display == nullptr) return std::nullopt;
    const Atom opacity = XInternAtom(connection.display, "_NET_WM_WINDOW_OPACITY", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(connection.display, window, opacity, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success) {
        return std::nullopt;
    }
    double fraction = 1.0;
    // The property spreads the range over 32 bits: 0x80000000 is read as about 0.5. Another format
    // or count leaves the value at 1.0.
    if (data != nullptr && count == 1 && format == 32) {
        // Xlib hands 32-bit items back in longs.
        fraction = static_cast<double>(*reinterpret_cast<unsigned long*>(data) & 0xffffffffUL) / 0xffffffffUL;
    }
    if (data != nullptr) XFree(data);
    return fraction;
}

// A popup is taken to be a mapped direct child of the root that bypasses the window manager. Any
// such window counts, so this tells that some menu is open but not which one.
bool popup_shown(const std::string& display_name) {
    DisplayConnection connection(display_name);
    if (connection.display == nullptr) return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(connection.display, DefaultRootWindow(connection.display), &root, &parent, &children, &count)) {
        return false;
    }
    bool shown = false;
    for (unsigned int i = 0; i < count && !shown; ++i) {
        XWindowAttributes attributes;
        shown = XGetWindowAttributes(connection.display, children[i], &attributes) &&
                attributes.map_state == IsViewable && attributes.override_redirect;
    }
    if (children != nullptr) XFree(children);
    return shown;
}

std::optional<Screenshot> capture_screen(const std::string& display_name, const std::string& png_path) {
    unsigned long root = 0;
    {
        DisplayConnection connection(display_name);
        if (connection.display == nullptr) return std::nullopt;
        // The root's id belongs to the server and not to the connection, so it still holds after
        // this connection is closed and capture_window opens its own.
        root = DefaultRootWindow(connection.display);
    }
    return capture_window(display_name, root, png_path);
}

namespace {

// One word of an OCR reading; `line` names its block, paragraph and line.
struct OcrWord {
    std::string line;
    int left, top, width, height;
    std::string text;
};

// Runs tesseract in its mode for scattered text and returns the words with their boxes in the
// picture's pixels. An empty list stands both for a failed run and for a picture without text.
std::vector<OcrWord> read_words(const std::string& png_path) {
    // One thread: OpenMP's spinning threads make a reading take minutes on a loaded machine.
    const auto read =
        run({"tesseract", png_path, "-", "--psm", "11", "tsv"}, {{"OMP_THREAD_LIMIT", "1"}}, std::chrono::seconds(60));
    std::vector<OcrWord> words;
    if (read.status != 0) return words;
    // Rows: level page block paragraph line word left top width height confidence text.
    std::istringstream rows(read.out);
    for (std::string row; std::getline(rows, row);) {
        std::vector<std::string> cells;
        std::istringstream fields(row);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        // Level 5 rows are words; the others describe pages, blocks and lines. The test also drops
        // the heading row, whose first cell is no number.
        if (cells.size() < 12 || cells[0] != "5" || cells[11].empty()) continue;
        // A row whose numbers cannot be read is left out, and the rest of the reading is still
        // used.
        try {
            words.push_back({cells[2] + "/" + cells[3] + "/" + cells[4], std::stoi(cells[6]), std::stoi(cells[7]),
                             std::stoi(cells[8]), std::stoi(cells[9]), cells[11]});
        } catch (const std::exception&) {
        }
    }
    return words;
}

// The places where the phrase's words follow each other on one line of the reading: exact
// readings, or those whose last word runs on into more letters or punctuation ("files…").
std::vector<ScreenBox> match_phrase(const std::vector<OcrWord>& words, const std::string& phrase, bool exact) {
    std::vector<ScreenBox> found;
    std::vector<std::string> wanted;
    std::istringstream phrase_words(phrase);
    for (std::string word; phrase_words >> word;) wanted.push_back(word);
    if (wanted.empty()) return found;
    // Written as an addition because the sizes are unsigned: subtracting would wrap to a huge
    // number when fewer words were read than are wanted.
    for (std::size_t i = 0; i + wanted.size() <= words.size(); ++i) {
        bool match = true;
        bool runs_on = false;
        for (std::size_t k = 0; k < wanted.size() && match; ++k) {
            const std::string& read = words[i + k].text;
            const bool last = k + 1 == wanted.size();
            // Only the last word may run on. For "Save As", the reading "Save" and "As…" is a
            // match that runs on, while "Saved" and "As" is none.
            runs_on = last && read != wanted[k];
            match = (read == wanted[k] || (last && read.starts_with(wanted[k]))) && words[i + k].line == words[i].line;
        }
        // Drops the kind not asked for: with `exact` the matches that run on, without it the exact
        // ones. The two calls for a phrase therefore never return the same place.
        if (!match || runs_on == exact) continue;
        const OcrWord& first = words[i];
        const OcrWord& last = words[i + wanted.size() - 1];
        found.push_back(
            {first.left, first.top, last.left + last.width - first.left, std::max(first.height, last.height)});
    }
    return found;
}

// Adds the boxes not yet in the list; readings of one place by two passes differ by a few pixels.
void add_new_boxes(std::vector<ScreenBox>& list, const std::vector<ScreenBox>& boxes) {
    // Each box is compared with the list as it grows, so near duplicates among the new boxes are
    // dropped too; the box found first stays.
    for (const ScreenBox& box : boxes) {
        const bool seen = std::ranges::any_of(list, [&](const ScreenBox& b) {
            return std::abs(b.left - box.left) <= 3 && std::abs(b.top - box.top) <= 3;
        });
        if (!seen) list.push_back(box);
    }
}

// The screen in grey, each pixel repeated `scale` times both ways: small interface text reads far
// better enlarged. With `light_fills`, each pixel whose background is dark (a selected row on the
// accent colour) swaps dark and light, so its light text turns dark on light as OCR reads best. A
// pixel's background is the commonest shade among its neighbours on the same pixel row: text
// strokes are thin, so the fill wins, and a fill's edge stays sharp from one row to the next.
Screenshot prepared_for_ocr(const Screenshot& shot, int scale, bool light_fills) {
    constexpr int reach = 16;  // neighbours on each side
    constexpr int bins = 16;
    Screenshot out;
    out.width = shot.width * scale;
    out.height = shot.height * scale;
    // Written through plain pointers: the sanitizer build runs this unoptimised over millions of
    // pixels for every thorough reading, and iterator checks made it cost seconds.
    const std::size_t out_row = static_cast<std::size_t>(out.width) * 3;
    out.rgb.resize(out_row * static_cast<std::size_t>(out.height));
    std::vector<int> grey(static_cast<std::size_t>(shot.width));
    int* const g = grey.data();
    for (int y = 0; y < shot.height; ++y) {
        const unsigned char* in = shot.rgb.data() + static_cast<std::size_t>(y) * shot.width * 3;
        // The weights add up to 1000, so the result stays within 0 to 255, and they follow how
        // bright each channel looks to the eye.
        for (int x = 0; x < shot.width; ++x, in += 3) g[x] = (299 * in[0] + 587 * in[1] + 114 * in[2]) / 1000;
        // Counts the shades in a window that slides along the row, so each step costs one pixel in
        // and one out instead of 33 new ones. It is filled with pixels 0 to 15 here; the loop adds
        // pixel 16 at x = 0 and takes pixel 0 out at x = 17.
        std::array<int, bins> shades{};
        int* const count = shades.data();
        if (light_fills) {
            for (int x = 0; x < std::min(reach, shot.width); ++x) ++count[g[x] * bins / 256];
        }
        unsigned char* const first = out.rgb.data() + static_cast<std::size_t>(y) * scale * out_row;
        unsigned char* at = first;
        for (int x = 0; x < shot.width; ++x) {
            int value = g[x];
            if (light_fills) {
                if (x + reach < shot.width) ++count[g[x + reach] * bins / 256];
                if (x - reach - 1 >= 0) --count[g[x - reach - 1] * bins / 256];
                int background = 0;
                for (int bin = 1; bin < bins; ++bin) {
                    if (count[bin] > count[background]) background = bin;
                }
                // The lower eight of the 16 shades, grey 0 to 127, count as a dark background.
                // White text on it (255) becomes 0 and a fill of 40 becomes 215.
                if (background < bins / 2) value = 255 - value;
            }
            std::memset(at, value, static_cast<std::size_t>(scale) * 3);
            at += static_cast<std::size_t>(scale) * 3;
        }
        // The enlarged row is worked out once and then copied for the remaining rows of the same
        // source line.
        for (int k = 1; k < scale; ++k) std::memcpy(first + k * out_row, first, out_row);
    }
    return out;
}

// "screenshots/menu.png" with "-enlarged" becomes "screenshots/menu-enlarged.png", so further
// readings do not overwrite the first picture.
std::string sibling_png(const std::string& png_path, const std::string& suffix) {
    const std::string stem = png_path.ends_with(".png") ? png_path.substr(0, png_path.size() - 4) : png_path;
    return stem + suffix + ".png";
}

}  // namespace

namespace {
// A count and not a flag, so that when one ThoroughScreenReading lives inside another, the end of
// the inner one does not switch the outer one off.
int thorough_readings = 0;
}  // namespace

namespace {
std::vector<std::vector<ScreenBox>> read_phrases(const Screenshot& screen, const std::vector<std::string>& phrases,
                                                 const std::string& png_path);
}  // namespace

ThoroughScreenReading::ThoroughScreenReading() { ++thorough_readings; }
ThoroughScreenReading::~ThoroughScreenReading() { --thorough_readings; }

std::vector<std::vector<ScreenBox>> find_phrases_on_screen(const std::string& display_name,
                                                           const std::vector<std::string>& phrases,
                                                           const std::string& png_path) {
    const auto shot = capture_screen(display_name, png_path);
    // The result has one list for each phrase even on failure, so callers may index it by phrase
    // without checking its size.
    if (!shot) return std::vector<std::vector<ScreenBox>>(phrases.size());
    return read_phrases(*shot, phrases, png_path);
}

std::vector<std::vector<ScreenBox>> find_phrases_in_shot(const Screenshot& shot,
                                                         const std::vector<std::string>& phrases,
                                                         const std::string& png_path) {
    if (!write_png(shot, png_path)) return std::vector<std::vector<ScreenBox>>(phrases.size());
    return read_phrases(shot, phrases, png_path);
}

namespace {

// Reads the shot, already written to `png_path`.
std::vector<std::vector<ScreenBox>> read_phrases(const Screenshot& screen, const std::vector<std::string>& phrases,
                                                 const std::string& png_path) {
    std::vector<std::vector<ScreenBox>> all(phrases.size());
    const Screenshot* shot = &screen;
    // Per phrase, reading by reading: exact readings, then those whose last word runs on ("UTF-8"
    // before "UTF-8-BOM").
    std::vector<bool> read_exactly(phrases.size(), false);
    const auto match_all = [&](const std::vector<OcrWord>& words) {
        for (std::size_t p = 0; p < phrases.size(); ++p) {
            // A phrase already read exactly keeps the boxes it has; later readings only serve the
            // phrases still open.
            if (read_exactly[p]) continue;
            const std::vector<ScreenBox> exact = match_phrase(words, phrases[p], true);
            read_exactly[p] = !exact.empty();
            add_new_boxes(all[p], exact);
            // Added after the exact ones so that they come first in the list, and
            // find_text_on_screen, which takes the front, prefers them within a reading.
            add_new_boxes(all[p], match_phrase(words, phrases[p], false));
        }
    };
    match_all(read_words(png_path));
    if (thorough_readings == 0) return all;
    // A phrase not read exactly gets further readings of the same screen: enlarged, then also with
    // light text on dark fills (a selected row) turned dark on light; a run-on reading alone may be
    // another word ("Editable" for "Edit").
    constexpr int scale = 2;
    for (const bool light_fills : {false, true}) {
        // Each further reading is another tesseract run over an enlarged picture, so the loop ends
        // as soon as it has nothing left to gain.
        if (std::ranges::all_of(read_exactly, [](bool exact) { return exact; })) break;
        const std::string path = sibling_png(png_path, light_fills ? "-light-fills" : "-enlarged");
        if (!write_png(prepared_for_ocr(*shot, scale, light_fills), path)) break;
        std::vector<OcrWord> words = read_words(path);
        // Brings the boxes back to screen pixels, rounding down: 241 in the enlarged picture is
        // 120 on the screen. Clicks and the comparison with earlier boxes need the same scale.
        for (OcrWord& word : words) {
            word.left /= scale;
            word.top /= scale;
            word.width /= scale;
            word.height /= scale;
        }
        match_all(words);
    }
    return all;
}

}  // namespace

std::vector<ScreenBox> find_all_text_on_screen(const std::string& display_name, const std::string& phrase,
                                               const std::string& png_path) {
    return find_phrases_on_screen(display_name, {phrase}, png_path).front();
}

std::optional<ScreenBox> find_text_on_screen(const std::string& display_name, const std::string& phrase,
                                             const std::string& png_path) {
    const auto found = find_all_text_on_screen(display_name, phrase, png_path);
    if (found.empty()) return std::nullopt;
    return found.front();
}

// Clicks "File" and, with the menu open, sends the keys that lead on from there. An empty list
// leaves the menu open. True means that the keys were sent, not that the command behind them has
// run.
bool open_menu_bar(const std::string& display_name, const std::map<std::string, std::string>& environment,
                   unsigned long window, const std::vector<std::string>& keys) {
    // "File" is the first title of the menu bar, at the window's top left.
    if (!click_at(environment, 20, 10, window)) return false;
    // Keys sent before the menu is up would reach the document instead and change its text.
    if (!wait_until(std::chrono::seconds(20), [&] { return popup_shown(display_name); })) return false;
    if (keys.empty()) return true;
    if (!press_keys(environment, keys)) return false;
    // Until the program has taken the Return and closed the menus, they keep the keyboard grab: a
    // key pressed next would go to a closed menu and be lost.
    if (keys.back() == "Return") (void)wait_until(std::chrono::seconds(20), [&] { return !popup_shown(display_name); });
    return true;
}

// Clicks the row with this text once its place has settled. No window is given for the click, so
// the place is taken as screen coordinates.
bool click_menu_row(const std::map<std::string, std::string>& environment, const std::string& row,
                    std::chrono::milliseconds timeout) {
    const auto place = settled_place(environment, timeout, [&](const WindowProbe& p) -> std::optional<ProbeRect> {
        const auto rows = probe_places(p, "menu_row");
        // A row's words follow its check or radio mark, if any, and the blanks that keep rows aligned.
        const auto words = [](const ProbePlace& place) {
            const std::string& text = place.text;
            std::size_t at = 0;
            while (at < text.size() && (text[at] == ' ' || static_cast<unsigned char>(text[at]) >= 0x80)) ++at;
            return std::string_view(text).substr(at);
        };
        // An exact match goes first: asked for "Copy", a menu that lists "Copy Path" above "Copy"
        // still gives the right row. The search by beginning then finds rows that carry more text
        // after the words.
        auto found = std::ranges::find_if(rows, [&](const ProbePlace& place) { return words(place) == row; });
        if (found == rows.end()) {
            found = std::ranges::find_if(rows, [&](const ProbePlace& place) { return words(place).starts_with(row); });
        }
        if (found == rows.end()) return std::nullopt;
        return found->whole;
    });
    return click_middle(environment, place);
}

// Opens the menu and clicks the rows one after the other, each leading to the next menu. The first
// row that cannot be found ends the sequence, so no later click lands in the wrong menu.
bool choose_menu_rows(const std::string& display_name, const std::map<std::string, std::string>& environment,
                      unsigned long window, const std::vector<std::string>& keys,
                      const std::vector<std::string>& rows) {
    if (!open_menu_bar(display_name, environment, window, keys)) return false;
    return std::ranges::all_of(rows, [&](const std::string& row) { return click_menu_row(environment, row); });
}

// Sends all keys in one xdotool call, 40 ms apart, using its key names, such as "Return" or
// "ctrl+s". Success means that they were sent; what the program made of them has to be waited for
// separately.
bool press_keys(const std::map<std::string, std::string>& environment, const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "40"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return run(argv, environment, std::chrono::seconds(30)).status == 0;
}

bool type_text(const std::map<std::string, std::string>& environment, const std::string& text) {
    return run({"xdotool", "type", "--delay", "20", text}, environment, std::chrono::seconds(60)).status == 0;
}

bool click_at(const std::map<std::string, std::string>& environment, int x, int y,
              std::optional<unsigned long> window) {
    std::vector<std::string> argv = {"xdotool", "mousemove"};
    // With a window the position counts from its top left corner, so a click stays right wherever
    // the window stands; without one it counts from the screen's.
    if (window) argv.insert(argv.end(), {"--window", std::to_string(*window)});
    argv.insert(argv.end(), {std::to_string(x), std::to_string(y), "click", "1"});
    return run(argv, environment, std::chrono::seconds(30)).status == 0;
}

bool has_keyboard_focus(const std::string& display_name, unsigned long window) {
    DisplayConnection connection(display_name);
    if (connection.display == nullptr) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(connection.display, &focus, &revert);
    // The focus may rest on a child of the top-level window: walk up to the root.
    while (focus != None && focus != PointerRoot) {
        if (focus == window) return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(connection.display, focus, &root, &parent, &children, &count)) return false;
        if (children != nullptr) XFree(children);
        // The walk has come to a top-level window that is not the one asked about, so the focus is
        // elsewhere.
        if (parent == root) return false;
        focus = parent;
    }
    return false;
}

// Sets the focus directly and waits until the server reports it. The request is sent once; if the
// window cannot take it, for instance because it is not viewable yet, the X error is ignored and
// the wait ends with false.
bool focus_window(const std::string& display_name, unsigned long window, std::chrono::milliseconds timeout) {
    {
        DisplayConnection connection(display_name);
        if (connection.display == nullptr) return false;
        XSetInputFocus(connection.display, window, RevertToParent, CurrentTime);
        XFlush(connection.display);
    }
    return wait_until(timeout, [&] { return has_keyboard_focus(display_name, window); });
}

// Takes the colours from the style function of the program's own code instead of fixed numbers, so
// a changed theme needs no change in the tests. A style without a current-line colour uses the
// plain background for it.
EditorLook editor_look(Theme theme) {
    EditorLookPreferences preferences;
    preferences.theme = theme;
    const DocumentEditorStyle style = document_editor_style(preferences, LargeDocument::no, false, std::nullopt);
    const auto of = [](Rgba colour) { return Rgb{colour.r, colour.g, colour.b}; };
    return {of(style.background), of(style.current_line_background.value_or(style.background)), of(style.caret),
            of(style.text)};
}

namespace {

// How far a pixel is from every colour the editor paints of its own: far means a glyph.
int ink(Rgb pixel, const EditorLook& look) {
    // Only the exact caret colour is left out; a pixel that is merely close to it is still
    // measured against the backgrounds.
    if (colour_distance(pixel, look.caret) == 0) return 0;
    // The nearer of the two backgrounds counts, so plain background and the current line's band
    // both give 0, wherever a pixel lies.
    return std::min(colour_distance(pixel, look.background), colour_distance(pixel, look.current_line));
}

// Fainter pixels, such as the outer edge of an antialiased glyph, are not taken for ink.
constexpr int ink_threshold = 40;

}  // namespace

// Finds the text area by the coloured band behind the caret's line, whose height is taken as the
// line height and whose ends as the area's sides. The caller has to know which line the caret is
// on, and that line must be on screen; without a band, as in an unfocused or undrawn editor, there
// is no result.
std::optional<EditorText> find_editor_text(const Screenshot& shot, const EditorLook& look, int caret_line) {
    // The band is the rows holding a long run of its colour; the text on the caret's line and the
    // caret itself interrupt the run but never cover every row of its ends.
    constexpr int least_run = 200;
    int top = -1, bottom = -1, left = shot.width, right = 0;
    for (int y = 0; y < shot.height; ++y) {
        int longest = 0, run = 0;
        for (int x = 0; x < shot.width; ++x) {
            run = shot.at(x, y) == look.current_line ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest < least_run) {
            // The first row without a long run after the band ends the search, so a later stretch
            // of the same colour cannot make the band taller.
            if (top >= 0) break;
            continue;
        }
        if (top < 0) top = y;
        bottom = y + 1;
        for (int x = 0; x < shot.width; ++x) {
            // All pixels of the colour count here, not just the long run, so text interrupting the
            // band does not move its sides.
            if (shot.at(x, y) == look.current_line) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
        }
    }
    if (top < 0) return std::nullopt;
    EditorText text;
    text.line_height = bottom - top;
    text.top = top - (caret_line - 1) * text.line_height;
    text.left = left;
    text.right = right;
    return text;
}

namespace {

// For each column of the text area, whether a glyph pixel lies in the line there.
std::vector<bool> inked_columns(const Screenshot& shot, const EditorText& text, const EditorLook& look, int line) {
    // Index 0 stands for the column text.left, not for the window's edge; ink_runs adds that
    // offset again.
    std::vector<bool> inked(static_cast<std::size_t>(std::max(0, text.right - text.left)), false);
    const int top = std::max(0, text.line_top(line));
    for (int y = top; y < std::min(shot.height, text.line_top(line) + text.line_height); ++y) {
        for (int x = text.left; x < std::min(shot.width, text.right); ++x) {
            if (ink(shot.at(x, y), look) >= ink_threshold) inked[static_cast<std::size_t>(x - text.left)] = true;
        }
    }
    return inked;
}

}  // namespace

// Spans from the first glyph to the last, gaps included; a blank line has no extent.
std::optional<InkRun> ink_extent(const Screenshot& shot, const EditorText& text, const EditorLook& look, int line) {
    const auto runs = ink_runs(shot, text, look, line);
    if (runs.empty()) return std::nullopt;
    return InkRun{runs.front().left, runs.back().right};
}

std::vector<InkRun> ink_runs(const Screenshot& shot, const EditorText& text, const EditorLook& look, int line) {
    const std::vector<bool> inked = inked_columns(shot, text, look, line);
    // Half a line height tells words from letters: gaps within a word are smaller, while several
    // spaces are wider. The tests therefore part their words by several spaces, as a single one
    // may not be enough.
    const int least_gap = std::max(2, text.line_height / 2);
    std::vector<InkRun> runs;
    for (int x = 0; x < static_cast<int>(inked.size()); ++x) {
        if (!inked[static_cast<std::size_t>(x)]) continue;
        // With a line height of 20 the limit is 10: after ink in column 30, ink in column 40
        // continues the run and ink in column 41 starts a new one.
        if (!runs.empty() && x - (runs.back().right - text.left) <= least_gap) {
            runs.back().right = text.left + x;
        } else {
            runs.push_back({text.left + x, text.left + x});
        }
    }
    return runs;
}

// Finds the colour a word is drawn in although most of its pixels are blended with the background.
// A first pass finds the strongest ink, and a second averages only the pixels close to that
// strength, where the strokes show their full colour.
std::optional<Rgb> glyph_colour(const Screenshot& shot, const EditorText& text, const EditorLook& look, int line,
                                InkRun run) {
    const int top = std::max(0, text.line_top(line));
    const int bottom = std::min(shot.height, text.line_top(line) + text.line_height);
    const int left = std::max(0, run.left);
    const int right = std::min(shot.width - 1, run.right);
    int strongest = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x <= right; ++x) strongest = std::max(strongest, ink(shot.at(x, y), look));
    }
    // Also makes the division below possible: with some ink present, the strongest pixel itself
    // always passes the second test, so the count is at least 1.
    if (strongest < ink_threshold) return std::nullopt;
    long red = 0, green = 0, blue = 0, count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const Rgb pixel = shot.at(x, y);
            // Keeps pixels with at least nine tenths of the strongest ink: if that is 200, those
            // from 180 up. The whole-number form avoids rounding.
            if (ink(pixel, look) * 10 < strongest * 9) continue;
            red += pixel.red;
            green += pixel.green;
            blue += pixel.blue;
            ++count;
        }
    }
    return Rgb{static_cast<std::uint8_t>(red / count), static_cast<std::uint8_t>(green / count),
               static_cast<std::uint8_t>(blue / count)};
}

std::optional<std::string> read_clipboard(const std::string& display_name, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    DisplayConnection connection(display_name);
    Display* display = connection.display;
    if (display == nullptr) return std::nullopt;
    // The owner of the selection converts it onto a property of a window of ours, as a paste does.
    const Window requestor = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "QUILLMARK_PASTE", False);
    XConvertSelection(display, clipboard, utf8, property, requestor, CurrentTime);
    XFlush(display);
    std::optional<std::string> text;
    bool answered = false;
    while (!answered) {
        while (!answered && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != SelectionNotify) continue;
            answered = true;
            // The owner answers with no property when it cannot give the text, and an empty
            // clipboard is answered the same way; the result then stays empty without waiting for
            // the timeout.
            if (event.xselection.property == None) break;
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // The length is in 32-bit units, so up to 64 MiB are read in one piece; True has the
            // server delete the property after a complete read.
            if (XGetWindowProperty(display, requestor, property, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                                   &count, &after, &data) == Success &&
                data != nullptr) {
                text = std::string(reinterpret_cast<char*>(data), count);
                XFree(data);
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (answered || left.count() <= 0) break;
        // Sleeps until the server sends something, at most 200 ms at a time, and the loop then
        // looks at the queue and the clock again.
        pollfd pfd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(std::min<long>(left.count(), 200)));
    }
    XDestroyWindow(display, requestor);
    return text;
}

std::optional<EditorText> wait_for_editor_text(const std::string& display_name, unsigned long window,
                                               const std::string& png_path) {
    const EditorLook look = editor_look(Theme::light);
    std::optional<EditorText> shown;
    const bool held = wait_until(std::chrono::seconds(30), [&] {
        const auto shot = capture_window(display_name, window, png_path);
        shown = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
        return shown && ink_extent(*shot, *shown, look, 1);
    });
    // `shown` may be set after a timeout too, when the band was there but no glyphs, so the
    // outcome of the wait decides.
    return held ? shown : std::nullopt;
}

// Compares the whole content each time, so a file caught half written is just read again. A
// missing file reads as empty and therefore matches an empty expectation.
bool wait_for_bytes(const std::filesystem::path& path, const std::string& expected, std::chrono::milliseconds timeout) {
    return wait_until(timeout, [&] { return read_bytes(path) == expected; });
}

std::string read_bytes(const std::filesystem::path& path) {
    // Read in blocks: a character at a time costs seconds for the tests' files of many megabytes
    // in a sanitizer build.
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    // The last block is usually short: read() then reports failure, but gcount still tells how
    // much came. Of 100000 bytes the first round takes 65536 and the second 34464, and the third
    // gets none and ends the loop.
    std::array<char, 1 << 16> block;
    while (in.read(block.data(), block.size()) || in.gcount() > 0) bytes.append(block.data(), in.gcount());
    return bytes;
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    // The stream is a temporary that is closed at the end of the statement, so the bytes have been
    // handed to the file before a program is started on it. Earlier content is replaced, and no
    // line breaks are converted.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace quillmark::system_test
