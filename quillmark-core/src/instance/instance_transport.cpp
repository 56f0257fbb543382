#include "quillmark/instance/instance_transport.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

namespace quillmark {

namespace {

using SteadyClock = std::chrono::steady_clock;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A real folder (not a link) of the user, without group or other permissions.
std::expected<void, std::string> check_private_folder(const std::filesystem::path& folder, unsigned uid) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(folder.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return std::unexpected(folder.string() + " is not a folder");
    if (info.st_uid != uid) return std::unexpected(folder.string() + " belongs to another user");
    if ((info.st_mode & 077) != 0) return std::unexpected(folder.string() + " is open to other users");
    return {};
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder, unsigned uid) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(folder.string() + ": " + std::strerror(errno));
    }
    return check_private_folder(folder, uid);
}

bool fill_address(sockaddr_un& address, const std::filesystem::path& path) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool peer_is_user(int fd, uid_t uid) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == uid;
}

// One connection's lines under one deadline; a stop pipe, when given, ends every wait.
class LineConnection {
public:
    LineConnection(int fd, SteadyClock::time_point deadline, int stop_fd = -1)
        : fd_(fd), deadline_(deadline), stop_fd_(stop_fd) {}

    // The next line without its line feed; none on a line over `limit` bytes, an early end, an
    // error, the deadline or a stop.
    std::optional<std::string> read_line(std::size_t limit) {
        while (true) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                if (end > limit) return std::nullopt;
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            if (pending_.size() > limit) return std::nullopt;
            if (!wait(POLLIN)) return std::nullopt;
            char buffer[4096];
            const ssize_t got = ::recv(fd_, buffer, sizeof(buffer), 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (got <= 0) return std::nullopt;
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    bool write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t put = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (put < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!wait(POLLOUT)) return false;
                continue;
            }
            if (put <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(put));
        }
        return true;
    }

private:
    bool wait(short events) {
        while (true) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - SteadyClock::now());
            if (left.count() <= 0) return false;
            pollfd fds[2] = {{fd_, events, 0}, {stop_fd_, POLLIN, 0}};
            const int ready = ::poll(fds, stop_fd_ >= 0 ? 2 : 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            if (stop_fd_ >= 0 && fds[1].revents != 0) return false;
            return fds[0].revents != 0;
        }
    }

    int fd_;
    SteadyClock::time_point deadline_;
    int stop_fd_;
    std::string pending_;
};

// The listener's half of one exchange; the list goes to the queue only once it is proven.
void serve_connection(int fd, uid_t uid, const std::string& token, Sender<InstanceArguments>& queue,
                      InstanceTiming timing, int stop_fd) {
    if (!peer_is_user(fd, uid)) return;
    LineConnection connection(fd, SteadyClock::now() + timing.connection_deadline, stop_fd);
    const auto hello_line = connection.read_line(instance_line_limit);
    if (!hello_line) return;
    const auto hello = read_instance_hello(*hello_line);
    if (!hello || !is_instance_nonce(hello->nonce)) return;
    const auto nonce = new_instance_nonce();
    if (!nonce) return;
    const InstanceArguments proven_nonce{*nonce};
    if (!connection.write_all(
            instance_line(InstanceProof{*nonce, instance_message_mac(token, hello->nonce, "server", proven_nonce)}))) {
        return;
    }
    const auto request_line = connection.read_line(instance_arguments_line_limit);
    if (!request_line) return;
    auto request = read_instance_request(*request_line);
    if (!request || !instance_arguments_within_limits(request->arguments)) return;
    const std::string expected = instance_message_mac(token, *nonce, "client", request->arguments);
    if (!constant_time_eq(expected, request->authentication)) return;
    if (queue.try_send(std::move(request->arguments)) != TrySend::ok) return;
    (void)connection.write_all(instance_line(InstanceAccepted{true}));
}

}  // namespace

RuntimeFolderInputs runtime_folder_inputs_from_environment() {
    RuntimeFolderInputs inputs;
    if (const char* folder = std::getenv("XDG_RUNTIME_DIR")) inputs.runtime_dir = folder;
    inputs.uid = ::geteuid();
    return inputs;
}

std::expected<std::filesystem::path, std::string> instance_runtime_folder(const RuntimeFolderInputs& inputs) {
    std::filesystem::path runtime;
    if (inputs.runtime_dir && std::filesystem::path(*inputs.runtime_dir).is_absolute()) {
        struct stat info {};
        if (::lstat(inputs.runtime_dir->c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == inputs.uid &&
            (info.st_mode & 0777) == 0700) {
            runtime = *inputs.runtime_dir;
        }
    }
    if (runtime.empty()) {
        runtime = inputs.temp_root / ("quillmark-" + std::to_string(inputs.uid));
        if (auto made = make_private_folder(runtime, inputs.uid); !made) return std::unexpected(made.error());
    }
    const std::filesystem::path folder = runtime / "quillmark";
    if (auto made = make_private_folder(folder, inputs.uid); !made) return std::unexpected(made.error());
    return folder;
}

InstanceEndpoint instance_endpoint(const std::filesystem::path& folder, std::uint16_t port) {
    const std::string stem = "instance-" + std::to_string(port);
    return InstanceEndpoint{folder / (stem + ".sock"), folder / (stem + ".lock")};
}

struct InstanceListener::Parts {
    int lock_fd = -1;
    int listen_fd = -1;
    int stop_read = -1;
    int stop_write = -1;
    InstanceEndpoint endpoint;
    std::thread thread;
};

InstanceListener::InstanceListener(int lock_fd, int listen_fd, InstanceEndpoint endpoint, std::string token,
                                   Sender<InstanceArguments> queue, InstanceTiming timing)
    : parts_(std::make_unique<Parts>()) {
    parts_->lock_fd = lock_fd;
    parts_->listen_fd = listen_fd;
    parts_->endpoint = std::move(endpoint);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        parts_->stop_read = pipe_fds[0];
        parts_->stop_write = pipe_fds[1];
    }
    // The user who claimed the endpoint, fixed now: only that user's launches are served.
    parts_->thread = std::thread([listen_fd, uid = ::geteuid(), stop_fd = parts_->stop_read, token = std::move(token),
                                  queue = std::move(queue), timing]() mutable {
        while (true) {
            pollfd fds[2] = {{listen_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || fds[1].revents != 0) return;
            if (fds[0].revents & (POLLERR | POLLNVAL)) return;
            const int connection = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (connection < 0) continue;
            serve_connection(connection, uid, token, queue, timing, stop_fd);
            ::close(connection);
        }
    });
}

InstanceListener::~InstanceListener() {
    if (parts_->stop_write >= 0) {
        const char byte = 1;
        (void)!::write(parts_->stop_write, &byte, 1);
    }
    if (parts_->thread.joinable()) parts_->thread.join();
    close_fd(parts_->listen_fd);
    ::unlink(parts_->endpoint.socket.c_str());
    close_fd(parts_->lock_fd);
    close_fd(parts_->stop_read);
    close_fd(parts_->stop_write);
}

const InstanceEndpoint& InstanceListener::endpoint() const { return parts_->endpoint; }

std::expected<std::unique_ptr<InstanceListener>, ClaimError> claim_instance_endpoint(const InstanceEndpoint& endpoint,
                                                                                     std::string token,
                                                                                     Sender<InstanceArguments> queue,
                                                                                     InstanceTiming timing) {
    sockaddr_un address{};
    if (!fill_address(address, endpoint.socket)) return std::unexpected(ClaimError::failed);
    int lock_fd = ::open(endpoint.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (lock_fd < 0) return std::unexpected(ClaimError::failed);
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close_fd(lock_fd);
        return std::unexpected(held ? ClaimError::held : ClaimError::failed);
    }
    // Whoever held the lock before is gone; its socket file, if left, is stale.
    ::unlink(endpoint.socket.c_str());
    int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listen_fd, 128) != 0) {
        close_fd(listen_fd);
        ::unlink(endpoint.socket.c_str());
        close_fd(lock_fd);
        return std::unexpected(ClaimError::failed);
    }
    return std::make_unique<InstanceListener>(lock_fd, listen_fd, endpoint, std::move(token), std::move(queue), timing);
}

bool hand_off_to_instance(const InstanceEndpoint& endpoint, std::string_view token, const InstanceArguments& arguments,
                          InstanceTiming timing) {
    if (!instance_arguments_within_limits(arguments)) return false;
    const uid_t uid = ::geteuid();
    sockaddr_un address{};
    if (!fill_address(address, endpoint.socket)) return false;
    const auto deadline = SteadyClock::now() + timing.connection_deadline;
    int fd = -1;
    // The lock holder binds right after taking the lock; a launch that comes in between waits
    // for the socket within its deadline.
    while (true) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) break;
        const int error = errno;
        close_fd(fd);
        if ((error != ENOENT && error != ECONNREFUSED && error != EAGAIN) || SteadyClock::now() >= deadline) {
            return false;
        }
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
    struct Closer {
        int& fd;
        ~Closer() { close_fd(fd); }
    } closer{fd};
    if (!peer_is_user(fd, uid)) return false;
    LineConnection connection(fd, deadline);
    const auto nonce = new_instance_nonce();
    if (!nonce || !connection.write_all(instance_line(InstanceHello{*nonce}))) return false;
    const auto proof_line = connection.read_line(instance_line_limit);
    if (!proof_line) return false;
    const auto proof = read_instance_proof(*proof_line);
    if (!proof || !is_instance_nonce(proof->nonce)) return false;
    const InstanceArguments server_nonce{proof->nonce};
    if (!constant_time_eq(instance_message_mac(token, *nonce, "server", server_nonce), proof->proof)) return false;
    const InstanceRequest request{arguments, instance_message_mac(token, proof->nonce, "client", arguments)};
    if (!connection.write_all(instance_line(request))) return false;
    const auto accepted_line = connection.read_line(instance_line_limit);
    if (!accepted_line) return false;
    const auto accepted = read_instance_accepted(*accepted_line);
    return accepted && accepted->accepted;
}

InstanceHandoffOutcome run_instance_handoff(const InstanceHandoffInputs& inputs) {
    auto token = load_or_create_instance_token(inputs.settings_path);
    if (!token) return InstanceIndependent{};
    const auto folder = instance_runtime_folder(inputs.runtime);
    if (!folder) return InstanceIndependent{};
    const InstanceEndpoint endpoint = instance_endpoint(*folder, instance_port(inputs.settings_path.string()));
    auto [sender, receiver] = make_channel<InstanceArguments>(second_launch_queue_capacity);
    auto claimed = claim_instance_endpoint(endpoint, *token, std::move(sender), inputs.timing);
    if (claimed) return InstanceListening{std::move(*claimed), std::move(receiver)};
    if (claimed.error() == ClaimError::held &&
        hand_off_to_instance(endpoint, *token, inputs.arguments, inputs.timing)) {
        return InstanceHandedOff{};
    }
    return InstanceIndependent{};
}

}  // namespace quillmark
