/*
 * Opens an authenticated SSH session over a new TCP connection. connect_sftp_session fixes one
 * deadline for the whole attempt, connects, shakes hands, compares the server's key hash with the
 * profile's and only then logs in. State gathers the socket, session and cancellation on the way,
 * so its destructor releases whatever an early return leaves behind. State::arm runs before the
 * handshake and before each login attempt: it reports a cancellation or a passed deadline and
 * limits how long libssh2 may block. Cancelling shuts the socket down, which wakes a call blocked
 * on it.
 */
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "quillmark/base/hash.hpp"
#include "remote/sftp_session.hpp"

namespace quillmark {

namespace {

// Put into messages for failures found here rather than reported by libssh2, so they read like
// session errors.
constexpr int invalid_argument_code = -34;  // LIBSSH2_ERROR_INVAL

std::string system_text(int error) { return std::strerror(error); }

// The status is the index into the table: 2 gives "no such file", 21 gives "link loop", and 22 or
// more falls back to "unknown status". The order of the entries must therefore not change.
std::string sftp_status_text(unsigned long status) {
    static constexpr std::string_view texts[] = {
        "ok",
        "end of file",
        "no such file",
        "permission denied",
        "failure",
        "bad message",
        "no connection",
        "connection lost",
        "operation unsupported",
        "invalid handle",
        "no such path",
        "file already exists",
        "write protected",
        "no media",
        "no space on file system",
        "quota exceeded",
        "unknown principal",
        "lock conflict",
        "directory not empty",
        "not a directory",
        "invalid file name",
        "link loop",
    };
    return status < std::size(texts) ? std::string(texts[status]) : "unknown status";
}

// Negative once the deadline has passed. The cast drops fractions, so less than a millisecond left
// counts as 0, which arm() treats as expired.
std::chrono::milliseconds remaining_until(const Clock& clock, Instant deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now());
}

// Whole seconds are spelled out and anything else stays in milliseconds: 1000 gives "1 second",
// 30000 gives "30 seconds", 1500 gives "1500 ms".
std::string duration_text(std::chrono::milliseconds length) {
    if (length.count() % 1000 == 0)
        return fmt::format("{} second{}", length.count() / 1000, length.count() == 1000 ? "" : "s");
    return fmt::format("{} ms", length.count());
}

// A socket that closes itself, so every early return releases it.
class SocketHandle {
public:
    explicit SocketHandle(int fd) : fd_(fd) {}
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    ~SocketHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Leaves -1 behind, so the destructor no longer closes the descriptor and the caller must.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Resolves and connects within the connection time-out (or the deadline, when it is nearer).
// The socket is handed to the cancellation as soon as it exists, so a cancelled connection attempt
// ends at once instead of after its time-out.
std::expected<int, RemoteFileError> open_socket(const SftpProfile& profile, const SftpTransferLimits& limits,
                                                const Clock& clock, Instant deadline, SftpCancellation* cancellation) {
    // c_str() would end at an embedded nul, and a different, shorter host name would be looked up.
    if (holds_nul(profile.host)) return std::unexpected(nul_byte_error());
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(profile.port);
    if (const int rc = ::getaddrinfo(profile.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        // EAI_SYSTEM means the real reason is in errno; the other codes have their own text.
        return std::unexpected(transport_error(rc == EAI_SYSTEM ? system_text(errno) : ::gai_strerror(rc)));
    }
    if (found == nullptr) return std::unexpected(transport_error("host did not resolve"));
    // Only the first address: a host that answers with several is tried on that one alone.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    // Non-blocking, so connect() returns at once and the poll below can bound the wait.
    SocketHandle socket(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol));
    if (socket.get() < 0) return std::unexpected(transport_error(system_text(errno)));
    // Declared after the socket and so destroyed before it: on failure the cancellation forgets
    // the descriptor before it is closed, and a late cancel() cannot shut down an unrelated socket
    // that was given the same number.
    struct Attachment {
        SftpCancellation* cancellation;
        bool kept = false;
        ~Attachment() {
            if (cancellation != nullptr && !kept) cancellation->detach();
        }
    } attachment{cancellation};
    if (cancellation != nullptr) cancellation->attach(socket.get());
    if (::connect(socket.get(), found->ai_addr, found->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) return std::unexpected(transport_error(system_text(errno)));
        // The nearer limit wins: a 10 s connect time-out with 3 s left before the deadline waits
        // 3000 ms. The lower bound matters because poll takes a negative time-out as no limit, and
        // the upper one keeps the value within an int.
        const auto wait = std::clamp(std::min(limits.connect_timeout, remaining_until(clock, deadline)),
                                     std::chrono::milliseconds(0), std::chrono::milliseconds(INT32_MAX));
        pollfd entry{socket.get(), POLLOUT, 0};
        int ready = 0;
        do {
            ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) return std::unexpected(transport_error(system_text(errno)));
        // The shutdown done by cancel() also wakes the poll, so this is asked before the socket's
        // own error, which would hide the real cause.
        if (cancellation != nullptr && cancellation->cancelled()) {
            return std::unexpected(transport_error("transfer cancelled"));
        }
        if (ready == 0) return std::unexpected(transport_error(system_text(ETIMEDOUT)));
        // poll returning only says that the attempt is over; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) return std::unexpected(transport_error(system_text(error)));
    }
    // The non-blocking flag served only the connect. From here on the two socket options below
    // bound each blocking read and write.
    const int flags = ::fcntl(socket.get(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(transport_error(system_text(errno)));
    }
    const auto io = limits.io_timeout.count();
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 µs.
    const timeval timeout{static_cast<time_t>(io / 1000), static_cast<suseconds_t>((io % 1000) * 1000)};
    for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
        if (::setsockopt(socket.get(), SOL_SOCKET, option, &timeout, sizeof timeout) != 0) {
            return std::unexpected(transport_error(system_text(errno)));
        }
    }
    // Set only after the last step that can fail. The cancellation stays attached to the open
    // socket, and State's destructor detaches it later.
    attachment.kept = true;
    return socket.release();
}

// The result is static, so a failed initialisation is not tried again and each later connection
// gets the same error. call_once keeps concurrent first connections from initialising the library
// together.
std::optional<RemoteFileError> initialise_library_once() {
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] { result = ::libssh2_init(0); });
    if (result != 0) return transport_error(fmt::format("[Session({})] could not initialise libssh2", result));
    return std::nullopt;
}

// Lets a fingerprint stored in upper-case hex match the computed one: "AB12" equals "ab12". Texts
// of different length are never equal.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Every identity the agent holds, in its order, until one is accepted.
std::optional<RemoteFileError> login_with_agent(SftpConnection::State& state, const std::string& user) {
    LIBSSH2_AGENT* agent = ::libssh2_agent_init(state.session);
    if (agent == nullptr) return state.session_error(::libssh2_session_last_errno(state.session));
    // Every exit after the agent is created goes through here. The argument is evaluated before
    // the body runs, so session_error has copied the message by the time the agent is freed.
    const auto finish = [agent](std::optional<RemoteFileError> result) {
        ::libssh2_agent_disconnect(agent);
        ::libssh2_agent_free(agent);
        return result;
    };
    if (const int rc = ::libssh2_agent_connect(agent); rc != 0) return finish(state.session_error(rc));
    if (const int rc = ::libssh2_agent_list_identities(agent); rc != 0) return finish(state.session_error(rc));
    std::vector<libssh2_agent_publickey*> identities;
    libssh2_agent_publickey* previous = nullptr;
    for (;;) {
        libssh2_agent_publickey* identity = nullptr;
        const int rc = ::libssh2_agent_get_identity(agent, &identity, previous);
        // 1 marks the end of the list and a negative value an error. Passing the previous identity
        // moves on to the next; null asks for the first.
        if (rc == 1) break;
        if (rc < 0) return finish(state.session_error(rc));
        identities.push_back(identity);
        previous = identity;
    }
    if (identities.empty()) {
        return finish(
            transport_error(fmt::format("[Session({})] no identities found in the ssh agent", invalid_argument_code)));
    }
    int rc = 0;
    for (libssh2_agent_publickey* identity : identities) {
        // Armed anew for each identity, so a long row of refusals cannot outlast the deadline.
        if (auto stop = state.arm()) return finish(std::move(stop));
        rc = ::libssh2_agent_userauth(agent, user.c_str(), identity);
        if (rc == 0) return finish(std::nullopt);
    }
    // All identities were refused, so rc holds the code of the last refusal.
    return finish(state.session_error(rc));
}

std::optional<RemoteFileError> log_in(SftpConnection::State& state, const SftpProfile& profile,
                                      const SecretText& secret) {
    const std::string& user = profile.username;
    if (holds_nul(user) || holds_nul(secret.view())) return nul_byte_error();
    if (std::holds_alternative<SftpAgentLogin>(profile.authentication)) return login_with_agent(state, user);
    int rc = 0;
    if (std::holds_alternative<SftpPasswordLogin>(profile.authentication)) {
        // An empty password is reported as missing without asking the server. For a private key,
        // an empty secret means instead that there is no passphrase.
        if (secret.empty()) return RemoteFileError{RemoteFileError::CredentialsRequired{}};
        if (auto stop = state.arm()) return stop;
        rc = ::libssh2_userauth_password_ex(state.session, user.data(), static_cast<unsigned>(user.size()),
                                            secret.view().data(), static_cast<unsigned>(secret.view().size()), nullptr);
    } else {
        const std::string key = std::get<SftpPrivateKeyLogin>(profile.authentication).path.string();
        if (holds_nul(key)) return nul_byte_error();
        if (auto stop = state.arm()) return stop;
        // No public-key file: libssh2 derives the public key from the private one.
        rc = ::libssh2_userauth_publickey_fromfile_ex(state.session, user.data(), static_cast<unsigned>(user.size()),
                                                      nullptr, key.c_str(), secret.empty() ? nullptr : secret.c_str());
    }
    if (rc != 0) return state.session_error(rc);
    return std::nullopt;
}

}  // namespace

RemoteFileError transport_error(std::string message) {
    return RemoteFileError{RemoteFileError::Transport{std::move(message)}};
}

RemoteFileError nul_byte_error() {
    return transport_error(fmt::format(
        "[Session({})] provided data contained a nul byte and could not be used as as string", invalid_argument_code));
}

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The flag is permanent. It shares its mutex with attach(), so whichever comes first, the socket
// gets shut down. shutdown rather than close wakes blocked calls while the descriptor remains its
// owner's to close.
void SftpCancellation::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

bool SftpCancellation::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void SftpCancellation::attach(int socket) {
    std::lock_guard lock(mutex_);
    socket_ = socket;
    // Covers a cancel() that came before there was a socket.
    if (cancelled_) ::shutdown(socket_, SHUT_RDWR);
}

// Must run before the descriptor is closed, as its number may be reused at once. A cancellation
// already requested stays in force.
void SftpCancellation::detach() {
    std::lock_guard lock(mutex_);
    socket_ = -1;
}

SftpConnection::State::~State() {
    if (session != nullptr) {
        // A polite goodbye, bounded like every other call; a dead peer only costs the time-out.
        if (handshake_done && !arm()) ::libssh2_session_disconnect(session, "done");
        ::libssh2_session_free(session);
    }
    // The order matters: the session is freed while its socket is still open, then the
    // cancellation lets go of the descriptor, and only then is it closed.
    if (cancellation) cancellation->detach();
    if (socket >= 0) ::close(socket);
}

// Call this before a libssh2 call that may block; an error means the call should not be made. With
// a 30 s I/O time-out and 5 s left, the session gets 5000 ms. The floor of 1 is there because
// libssh2 takes 0 as no time-out at all.
std::optional<RemoteFileError> SftpConnection::State::arm() const {
    if (cancellation && cancellation->cancelled()) return transport_error("transfer cancelled");
    const auto left = remaining_until(*clock, deadline);
    if (left.count() <= 0) return transport_error("transfer did not finish within " + duration_text(deadline_length));
    if (session != nullptr)
        ::libssh2_session_set_timeout(session, std::max<long>(1, std::min(io_timeout, left).count()));
    return std::nullopt;
}

RemoteFileError SftpConnection::State::session_error(int code) const {
    // A cancellation or a passed deadline often shows up as a plain socket error, so those are
    // checked first and reported in its place.
    if (auto stopped = arm()) return *stopped;
    char* message = nullptr;
    int length = 0;
    // With the last argument 0 the text still belongs to the session; formatting copies it before
    // the session can change it.
    if (session != nullptr) ::libssh2_session_last_error(session, &message, &length, 0);
    return transport_error(fmt::format("[Session({})] {}", code,
                                       message != nullptr ? std::string_view(message, static_cast<std::size_t>(length))
                                                          : std::string_view("unknown error")));
}

// A protocol error means the server answered with an SFTP status, which is more precise than the
// session's message. Other codes, or a missing SFTP handle, go to session_error.
RemoteFileError SftpConnection::State::sftp_error(LIBSSH2_SFTP* sftp, int code) const {
    if (code == LIBSSH2_ERROR_SFTP_PROTOCOL && sftp != nullptr) {
        const unsigned long status = ::libssh2_sftp_last_error(sftp);
        return transport_error(fmt::format("[SFTP({})] {}", status, sftp_status_text(status)));
    }
    return session_error(code);
}

SftpConnection::SftpConnection(std::unique_ptr<State> state) : state_(std::move(state)) {}
SftpConnection::SftpConnection(SftpConnection&&) noexcept = default;
SftpConnection& SftpConnection::operator=(SftpConnection&&) noexcept = default;
SftpConnection::~SftpConnection() = default;

// Both accessors go through state_, which a move leaves null, so they must not be called on a
// moved-from connection.
const std::string& SftpConnection::root() const { return state_->root; }
const std::string& SftpConnection::fingerprint() const { return state_->fingerprint; }

std::expected<SftpConnection, RemoteFileError> connect_sftp_session(const SftpProfile& profile,
                                                                    const SecretText& secret,
                                                                    const SftpTransferLimits& limits,
                                                                    std::shared_ptr<SftpCancellation> cancellation) {
    if (auto invalid = check_sftp_profile(profile)) return std::unexpected(std::move(*invalid));
    auto state = std::make_unique<SftpConnection::State>();
    state->clock = limits.clock != nullptr ? limits.clock : &system_clock();
    // Fixed once, before the host is resolved, so all steps share it: if connecting uses 12 s of
    // 60, the handshake and login have 48 s left.
    state->deadline = state->clock->now() + limits.deadline;
    state->deadline_length = limits.deadline;
    state->io_timeout = limits.io_timeout;
    state->cancellation = std::move(cancellation);
    if (auto stop = state->arm()) return std::unexpected(std::move(*stop));

    auto socket = open_socket(profile, limits, *state->clock, state->deadline, state->cancellation.get());
    if (!socket) return std::unexpected(std::move(socket.error()));
    // From here State owns the descriptor, and its destructor detaches and closes it on each early
    // return below.
    state->socket = *socket;

    if (auto failed = initialise_library_once()) return std::unexpected(std::move(*failed));
    state->session = ::libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
    if (state->session == nullptr) return std::unexpected(transport_error("could not create an SSH session"));
    // Blocking mode: without the time-out libssh2 would wait in its own poll for ever.
    ::libssh2_session_set_blocking(state->session, 1);
    if (auto stop = state->arm()) return std::unexpected(std::move(*stop));
    if (const int rc = ::libssh2_session_handshake(state->session, state->socket); rc != 0) {
        return std::unexpected(state->session_error(rc));
    }
    // Lets the destructor say goodbye, which makes sense only once the peers share a working
    // transport.
    state->handshake_done = true;

    std::size_t key_length = 0;
    int key_type = 0;
    const char* key = ::libssh2_session_hostkey(state->session, &key_length, &key_type);
    if (key == nullptr || key_length == 0) return std::unexpected(transport_error("server provided no host key"));
    // The hash covers the raw host key bytes and is stored as hex, the form the profile's value is
    // compared in.
    state->fingerprint = sha256_hex(std::string_view(key, key_length));

    // Trust before any credential leaves this machine.
    if (!profile.host_key_sha256) {
        // The attempt ends here without a login. The error carries the fingerprint, and a profile
        // holding that value passes the comparison below on the next attempt.
        return std::unexpected(RemoteFileError{RemoteFileError::UntrustedHostKey{state->fingerprint}});
    }
    if (!equal_ignoring_ascii_case(*profile.host_key_sha256, state->fingerprint)) {
        // Carries the expected and the received fingerprint, in that order, so the caller can show
        // both.
        return std::unexpected(
            RemoteFileError{RemoteFileError::HostKeyChanged{*profile.host_key_sha256, state->fingerprint}});
    }

    if (auto refused = log_in(*state, profile, secret)) return std::unexpected(std::move(*refused));
    // Success is claimed only if the session itself counts as authenticated, not merely because
    // log_in returned no error.
    if (::libssh2_userauth_authenticated(state->session) == 0) {
        return std::unexpected(transport_error("authentication failed"));
    }
    state->root = normalize_sftp_root(profile.root);
    return SftpConnection(std::move(state));
}

}  // namespace quillmark
