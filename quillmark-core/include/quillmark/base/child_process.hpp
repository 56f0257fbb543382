// Starting other programs: always from an argument list, never through a shell, with an explicit
// environment from which credentials are removed, and with no descriptor of ours leaking into them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark {

// An owned file descriptor, closed when dropped.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// What a child is started with. `program` is a path, or a bare name looked up in PATH.
struct ChildCommand {
    std::string program;
    std::vector<std::string> arguments;    // after argv[0], each passed as one argument
    std::vector<std::string> environment;  // "NAME=value", the child's whole environment
    std::optional<std::string> working_directory;
};

// True for variables that hold credentials: the update token and signing credentials, the model
// service key, and any name ending in _TOKEN, _API_KEY, _SECRET, _PASSWORD or _PASSPHRASE.
[[nodiscard]] bool is_secret_variable(std::string_view name);

// `environment` ("NAME=value" entries, the process's own when null) minus every secret variable.
[[nodiscard]] std::vector<std::string> environment_without_secrets(char** environment = nullptr);

// A command for `program` whose environment is ours minus the secrets; it starts nothing.
[[nodiscard]] ChildCommand child_command_without_secrets(std::string program);

// Sets (or replaces) one variable of the child's environment.
void set_child_variable(ChildCommand& command, std::string_view name, std::string_view value);

enum class ChildStream { null_device, pipe };

struct ChildStart {
    ChildStream output = ChildStream::null_device;
    ChildStream error = ChildStream::null_device;
    bool own_process_group = false;  // the child leads a new group, so the group can be ended
};

struct StartedChild {
    pid_t pid = -1;
    UniqueFd output;  // read ends when asked for pipes; close-on-exec in this process
    UniqueFd error;
};

// Starts the child with standard input from the null device and only descriptors 0–2 open.
// An errno when it cannot start (a missing program gives ENOENT).
[[nodiscard]] std::expected<StartedChild, int> start_child(const ChildCommand& command, const ChildStart& start);

// Waits for the child to end until `deadline`; its wait status, or nothing when the deadline
// passed first (the child is then still running and still ours to reap).
[[nodiscard]] std::optional<int> wait_child_until(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Sends `signal_number` to the group the child leads (started with `own_process_group`).
void signal_process_group(pid_t leader, int signal_number);

// Looks in without waiting: the wait status once the child has ended (it is then reaped),
// nothing while it runs, or the errno of a failed look.
[[nodiscard]] std::expected<std::optional<int>, int> poll_child(pid_t pid);

// The program a bare name starts: the first executable regular file of that name in the
// absolute entries of `search_path` (PATH's value); empty and relative entries are skipped, so
// nothing is started from whatever folder is current. A text with a slash is returned as it is.
[[nodiscard]] std::optional<std::string> resolve_program(std::string_view program, std::string_view search_path);

}  // namespace quillmark
