/*
 * Lets one launch own the endpoint of a settings file and lets later launches pass it their
 * arguments over a Unix socket. run_instance_handoff gets the token, folder and endpoint, then
 * tries the file lock: the launch that gets it listens, one that finds it held connects instead,
 * and other failures leave the launch independent. The exchange is hello, proof, request and
 * acceptance, one JSON line each, and both sides show that they hold the token before arguments
 * are queued. The listener's thread owns its connections and meets the rest of the program through
 * the argument queue and the stop pipe.
 */
#include "quillmark/instance/instance_transport.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Setting -1 makes a second call harmless and, in the serving loop, marks the connection for
// removal.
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
    // 0750 leaves 050 under this mask and is refused; 0700 leaves 0 and passes.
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
    // The path needs room for its closing zero byte, so one that just fills sun_path is already
    // too long.
    if (text.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Asks the kernel who is at the other end, so the answer does not depend on anything the peer
// sends.
bool peer_is_user(int fd, uid_t uid) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == uid;
}

// The client's lines under the connection's one deadline.
class LineConnection {
public:
    // The deadline is a point in time, so a peer that sends a byte now and then can't stretch the
    // exchange. The descriptor stays the caller's to close.
    LineConnection(int fd, SteadyClock::time_point deadline) : fd_(fd), deadline_(deadline) {}

    // The next line without its line feed; none on a line over `limit` bytes, an early end, an
    // error or the deadline.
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
            // MSG_NOSIGNAL turns a closed peer into an EPIPE error; without it the send would
            // raise SIGPIPE, which by default ends the process.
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
            // Rounded up, because 0.4 ms cut to 0 would count as expired.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - SteadyClock::now());
            if (left.count() <= 0) return false;
            pollfd fd{fd_, events, 0};
            const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            return fd.revents != 0;
        }
    }

    int fd_;
    SteadyClock::time_point deadline_;
    std::string pending_;
};

// The listener's half of one exchange, driven by the listener's loop as bytes come: the hello,
// the proof, then the arguments, which go to the queue only once they are proven.
struct ServedConnection {
    int fd = -1;
    SteadyClock::time_point deadline;
    // Bytes received but not yet handled; a partial line waits here between wakes of the loop.
    std::string pending;
    std::string outgoing;
    // The nonce the proof carried, once sent: the arguments line is awaited.
    std::optional<std::string> proof_nonce;
    // Nothing more is read; the connection closes once `outgoing` is sent.
    bool finished = false;
};

// Holds references, so the token and queue must outlive the serving loop; the listener's thread
// keeps both in its own closure.
struct ListenerContext {
    uid_t uid;
    const std::string& token;
    Sender<InstanceArguments>& queue;
};

// Handles one whole line; false ends the connection without an answer.
bool serve_line(ServedConnection& connection, std::string_view line, const ListenerContext& context) {
    // The nonce's presence is the state of the exchange: without it the line must be a hello, with
    // it the arguments request.
    if (!connection.proof_nonce) {
        const auto hello = read_instance_hello(line);
        if (!hello || !is_instance_nonce(hello->nonce)) return false;
        auto nonce = new_instance_nonce();
        if (!nonce) return false;
        // The new nonce goes into the hash as if it were the only argument, so the proof covers
        // both nonces.
        const InstanceArguments proven_nonce{*nonce};
        connection.outgoing += instance_line(
            InstanceProof{*nonce, instance_message_mac(context.token, hello->nonce, "server", proven_nonce)});
        connection.proof_nonce = std::move(nonce);
        return true;
    }
    auto request = read_instance_request(line);
    if (!request || !instance_arguments_within_limits(request->arguments)) return false;
    const std::string expected =
        instance_message_mac(context.token, *connection.proof_nonce, "client", request->arguments);
    // Only a matching hash lets the arguments reach the queue. They are queued before the answer
    // is written, so a full queue ends the connection without an acceptance and the client does
    // not believe its arguments arrived.
    if (!constant_time_eq(expected, request->authentication)) return false;
    if (context.queue.try_send(std::move(request->arguments)) != TrySend::ok) return false;
    connection.outgoing += instance_line(InstanceAccepted{true});
    connection.finished = true;
    return true;
}

// Reads what has come and answers each whole line; false when the connection is done with.
bool serve_readable(ServedConnection& connection, const ListenerContext& context) {
    char buffer[4096];
    while (!connection.finished) {
        const ssize_t got = ::recv(connection.fd, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (got <= 0) return false;
        connection.pending.append(buffer, static_cast<std::size_t>(got));
        while (!connection.finished) {
            // Chosen anew for each line, because a hello can switch the state while the next line
            // is already in the buffer.
            const std::size_t limit = connection.proof_nonce ? instance_arguments_line_limit : instance_line_limit;
            const std::size_t end = connection.pending.find('\n');
            if (end == std::string::npos) {
                // Without a line feed, more than the limit can no longer become an acceptable
                // line, so memory per connection stays bounded.
                if (connection.pending.size() > limit) return false;
                break;
            }
            if (end > limit) return false;
            const std::string line = connection.pending.substr(0, end);
            connection.pending.erase(0, end + 1);
            if (!serve_line(connection, line, context)) return false;
        }
    }
    return true;
}

// Sends what it can of the answer; false on a failed send or once the last answer is out.
bool serve_writable(ServedConnection& connection) {
    while (!connection.outgoing.empty()) {
        const ssize_t put = ::send(connection.fd, connection.outgoing.data(), connection.outgoing.size(), MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (put <= 0) return false;
        connection.outgoing.erase(0, static_cast<std::size_t>(put));
    }
    // All is sent here. After the proof the connection stays open for the request; after the
    // acceptance it is over.
    return !connection.finished;
}

// Connections served at once; past this, later ones wait in the socket's backlog until one ends,
// which the connection deadline bounds.
constexpr std::size_t max_served_connections = 256;

// Serves every connection side by side, each under its own deadline, so a peer that connects and
// says nothing holds up only itself; returns when the stop pipe is written.
void serve_instance_connections(int listen_fd, int stop_fd, const ListenerContext& context, InstanceTiming timing) {
    // The poll list is rebuilt each round: entry 0 is the stop pipe, entry 1 the listener, and
    // entry i + 2 belongs to connections[i]. The vector of connections must therefore not change
    // order or size between the poll and the end of the loop over revents.
    std::vector<ServedConnection> connections;
    std::vector<pollfd> fds;
    while (true) {
        fds.clear();
        fds.push_back({stop_fd, POLLIN, 0});
        const bool accepting = connections.size() < max_served_connections;
        // poll skips a negative descriptor, so a full table stops accepting without moving the
        // other entries.
        fds.push_back({accepting ? listen_fd : -1, POLLIN, 0});
        auto wake = SteadyClock::time_point::max();
        for (const ServedConnection& connection : connections) {
            const short events =
                static_cast<short>((connection.finished ? 0 : POLLIN) | (connection.outgoing.empty() ? 0 : POLLOUT));
            fds.push_back({connection.fd, events, 0});
            wake = std::min(wake, connection.deadline);
        }
        int wait_ms = -1;
        if (!connections.empty()) {
            // Sleeps until the nearest deadline, rounded up so the loop does not spin in the last
            // fraction of a millisecond. A deadline already past gives 0; with no connections the
            // wait stays -1, without limit.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - SteadyClock::now());
            wait_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        const int ready = ::poll(fds.data(), fds.size(), wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[0].revents != 0) break;
        if (fds[1].revents & (POLLERR | POLLNVAL)) break;

        const auto now = SteadyClock::now();
        for (std::size_t i = 0; i < connections.size(); ++i) {
            ServedConnection& connection = connections[i];
            const short revents = fds[i + 2].revents;
            bool keep = now < connection.deadline;
            if (keep && (revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !connection.finished) {
                keep = serve_readable(connection, context);
            }
            // Tried straight after reading, without waiting for POLLOUT; what does not fit stays
            // in outgoing and makes the next poll ask for it.
            if (keep && !connection.outgoing.empty()) keep = serve_writable(connection);
            if (!keep) close_fd(connection.fd);
        }
        std::erase_if(connections, [](const ServedConnection& connection) { return connection.fd < 0; });

        if ((fds[1].revents & POLLIN) == 0) continue;
        // Takes in waiting connections up to the cap; accept4 fails once none is left. They are
        // first polled in the next round.
        while (connections.size() < max_served_connections) {
            const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) break;
            if (!peer_is_user(fd, context.uid)) {
                ::close(fd);
                continue;
            }
            connections.push_back({fd, SteadyClock::now() + timing.connection_deadline});
        }
    }
    for (ServedConnection& connection : connections) close_fd(connection.fd);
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
    // The runtime folder is used only if it is the user's own real folder with exactly mode 0700;
    // otherwise the fallback under temp_root is taken, such as quillmark-1000 for user 1000.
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

// The lock file decides who listens and the socket carries the exchange: 23456 gives
// instance-23456.sock and instance-23456.lock.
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

// Takes ownership of the lock and listening descriptors; the destructor closes them after the
// thread has ended.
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
        // The context refers to the closure's token and queue, which live as long as the thread's
        // function; the closure is mutable because the context takes the sender as non-const.
        serve_instance_connections(listen_fd, stop_fd, ListenerContext{uid, token, queue}, timing);
    });
}

// The order matters: wake the loop, join the thread, then close what it was using. The socket file
// goes while the lock is still held; once the lock is released another launch may bind the same
// path, and a late unlink would remove its socket.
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
    // Tested first so that an unusable path leaves no lock file behind.
    if (!fill_address(address, endpoint.socket)) return std::unexpected(ClaimError::failed);
    int lock_fd = ::open(endpoint.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (lock_fd < 0) return std::unexpected(ClaimError::failed);
    // The lock belongs to the open file and goes away when its holder exits, even by a crash. The
    // lock file itself is not removed, since a launch that made a new one could hold a second lock
    // beside the first.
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
    // The listener applies the same limits, so connecting would be in vain.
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
        // ENOENT means the socket is not bound yet, ECONNREFUSED that nobody listens on it yet,
        // and EAGAIN that the backlog is full; each can pass within moments. Other errors end the
        // attempt.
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
    // The listener has to prove it knows the token for this launch's own nonce before any argument
    // leaves the process.
    if (!constant_time_eq(instance_message_mac(token, *nonce, "server", server_nonce), proof->proof)) return false;
    // Authenticated with the listener's nonce, so the hash fits this connection and not an earlier
    // one.
    const InstanceRequest request{arguments, instance_message_mac(token, proof->nonce, "client", arguments)};
    if (!connection.write_all(instance_line(request))) return false;
    const auto accepted_line = connection.read_line(instance_line_limit);
    if (!accepted_line) return false;
    const auto accepted = read_instance_accepted(*accepted_line);
    return accepted && accepted->accepted;
}

// The claim's result picks the role: a gained lock makes this launch the listener, a held one
// makes it try the hand-off, and anything else leaves it independent. A failed hand-off also ends
// as independent, so the launch goes on by itself.
InstanceHandoffOutcome run_instance_handoff(const InstanceHandoffInputs& inputs) {
    auto token = load_or_create_instance_token(inputs.settings_path);
    if (!token) return InstanceIndependent{};
    const auto folder = instance_runtime_folder(inputs.runtime);
    // Someone else's folder in the way would make every launch its own window without a word.
    if (!folder) return InstanceIndependent{"Single-instance hand-off is unavailable: " + folder.error()};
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
