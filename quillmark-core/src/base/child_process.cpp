/*
 * Starts child processes with credentials stripped from their environment, then waits for, polls
 * or signals them. A command begins with a filtered copy of the parent's variables, may have
 * single variables set, and is then spawned with its streams tied to pipes or /dev/null. The
 * caller gets back a pid plus the read ends of the pipes, and must reap that pid through one of
 * the two wait functions. Both collect the exit status, so once either has returned one, the pid
 * must no longer be waited on or signalled.
 */
#include "quillmark/base/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

extern char** environ;

namespace quillmark {

namespace {

// The update and signing credentials named one by one; the suffix rule below covers the rest.
constexpr std::array<std::string_view, 13> secret_names{
    "QUILLMARK_UPDATE_TOKEN",
    "QUILLMARK_UPDATE_SIGNING_KEY",
    "WINDOWS_CODESIGN_PASSWORD",
    "WINDOWS_CODESIGN_PFX_BASE64",
    "WINDOWS_CODESIGN_PFX",
    "APPLE_APP_PASSWORD",
    "MACOS_CODESIGN_P12_BASE64",
    "MACOS_CODESIGN_P12_PASSWORD",
    "APPLE_API_KEY_P8_BASE64",
    "APPLE_API_KEY_ID",
    "APPLE_API_ISSUER",
    "OPENAI_API_KEY",
    "QUILLMARK_POSTHOG_PROJECT_TOKEN",
};

// Matches only at the end of a name: GITHUB_TOKEN is dropped by "_TOKEN", while
// QUILLMARK_UPDATE_SIGNING_KEY fits no suffix and so has to be listed above.
constexpr std::array<std::string_view, 5> secret_suffixes{"_TOKEN", "_API_KEY", "_SECRET", "_PASSWORD", "_PASSPHRASE"};

// An entry without '=' counts as a name in full.
std::string_view variable_name(std::string_view entry) {
    const auto equals = entry.find('=');
    return equals == std::string_view::npos ? entry : entry.substr(0, equals);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

// Closes the held descriptor first, so the new one must be a different descriptor; a negative
// value leaves the object empty.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

bool is_secret_variable(std::string_view name) {
    for (const auto secret : secret_names)
        if (name == secret) return true;
    for (const auto suffix : secret_suffixes)
        if (name.ends_with(suffix)) return true;
    return false;
}

// A null argument means this process's own environment. The kept entries are copies, so later
// changes to the environment do not affect them.
std::vector<std::string> environment_without_secrets(char** environment) {
    if (environment == nullptr) environment = environ;
    std::vector<std::string> kept;
    for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!is_secret_variable(variable_name(text))) kept.emplace_back(text);
    }
    return kept;
}

ChildCommand child_command_without_secrets(std::string program) {
    ChildCommand command;
    command.program = std::move(program);
    command.environment = environment_without_secrets();
    return command;
}

// Replaces the first entry with the same name in place, or appends one. The whole name is
// compared, so setting PATH leaves PATH_INFO alone. The secret filter is not applied here, so a
// variable it dropped can be passed on purpose.
void set_child_variable(ChildCommand& command, std::string_view name, std::string_view value) {
    std::string entry;
    entry.reserve(name.size() + 1 + value.size());
    entry.append(name).push_back('=');
    entry.append(value);
    for (auto& existing : command.environment) {
        if (variable_name(existing) == name) {
            existing = std::move(entry);
            return;
        }
    }
    command.environment.push_back(std::move(entry));
}

std::expected<StartedChild, int> start_child(const ChildCommand& command, const ChildStart& start) {
    // -1 marks an end that was never opened; the cleanup and the stream choices below rely on it.
    std::array<int, 2> output_pipe{-1, -1};
    std::array<int, 2> error_pipe{-1, -1};
    auto close_pipes = [&] {
        for (int fd : {output_pipe[0], output_pipe[1], error_pipe[0], error_pipe[1]})
            if (fd >= 0) ::close(fd);
    };
    if (start.output == ChildStream::pipe && ::pipe2(output_pipe.data(), O_CLOEXEC) != 0) return std::unexpected(errno);
    if (start.error == ChildStream::pipe && ::pipe2(error_pipe.data(), O_CLOEXEC) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        close_pipes();
        return std::unexpected(error);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 does not inherit close-on-exec, so it survives exec while the original
    // pipe ends do not.
    if (output_pipe[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, output_pipe[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (error_pipe[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, error_pipe[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Descriptors opened without close-on-exec by libraries must not reach the child either.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Runs in the child before exec, so a relative program path containing a slash is resolved
    // against the new directory.
    if (command.working_directory) posix_spawn_file_actions_addchdir_np(&actions, command.working_directory->c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals are inherited across exec. Clearing the mask and restoring the
    // defaults keeps the parent's choices, such as an ignored SIGPIPE, out of the child.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t no_signals;
    sigemptyset(&no_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (start.own_process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 makes the child leader of a new group whose id equals its pid, which is what
        // signal_process_group expects.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);

    // These arrays borrow the strings in command, which must stay unchanged until the spawn
    // returns. Two extra slots hold the program name and the closing null.
    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(command.environment.size() + 1);
    for (const auto& entry : command.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    // A bare name is searched for in the parent's PATH, not in the one from command.environment.
    const bool bare_name = command.program.find('/') == std::string::npos;
    const int spawned = bare_name ? ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data())
                                  : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn functions return the error number directly instead of setting errno.
    if (spawned != 0) {
        close_pipes();
        return std::unexpected(spawned);
    }
    StartedChild child;
    child.pid = pid;
    // The parent must drop its write end, or reading the pipe would never reach end of file after
    // the child exits.
    if (output_pipe[0] >= 0) {
        ::close(output_pipe[1]);
        child.output.reset(output_pipe[0]);
    }
    if (error_pipe[0] >= 0) {
        ::close(error_pipe[1]);
        child.error.reset(error_pipe[0]);
    }
    return child;
}

// Returns the raw wait status, to be decoded with WIFEXITED and its relatives. An empty result
// means the deadline passed or waitpid failed. The child is checked before the clock, so one that
// has already ended is reported even with a past deadline.
std::optional<int> wait_child_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    // A pidfd becomes readable when the child ends, so the wait needs no polling loop.
    const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) return status;
        if (reaped < 0 && errno != EINTR) return std::nullopt;
        // Rounded up so that 0.4 ms left still waits 1 ms instead of counting as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        if (!process.valid()) {
            // Without pidfd (old kernels) fall back to a short bounded look.
            pollfd none{};
            ::poll(&none, 0, static_cast<int>(std::min<long long>(left.count(), 10)));
            continue;
        }
        pollfd ready{process.get(), POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    }
}

// The guard matters because kill with 0 would signal the caller's own group.
void signal_process_group(pid_t leader, int signal_number) {
    if (leader > 0) ::kill(-leader, signal_number);
}

// Never blocks: a status means the child ended and was reaped, an empty optional means it is still
// running, and an error carries errno.
std::expected<std::optional<int>, int> poll_child(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) return status;
        if (reaped == 0) return std::nullopt;
        if (errno != EINTR) return std::unexpected(errno);
    }
}

// A name with a slash is returned unchecked. Otherwise the first absolute folder holding an
// executable regular file wins; with "/usr/bin::bin" only /usr/bin is tried.
std::optional<std::string> resolve_program(std::string_view program, std::string_view search_path) {
    if (program.find('/') != std::string_view::npos) return std::string(program);
    if (program.empty()) return std::nullopt;
    while (!search_path.empty()) {
        const auto colon = search_path.find(':');
        const std::string_view folder = search_path.substr(0, colon);
        search_path = colon == std::string_view::npos ? std::string_view() : search_path.substr(colon + 1);
        if (!folder.starts_with('/')) continue;
        std::string candidate(folder);
        if (!candidate.ends_with('/')) candidate += '/';
        candidate.append(program);
        struct stat info {};
        // Directories can pass the X_OK test too, hence the regular file check.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

}  // namespace quillmark
