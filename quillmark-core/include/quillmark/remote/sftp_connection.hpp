// Logging in to an SFTP server with a site profile: one TCP connection and one SSH session per
// operation, the server's host key checked against the profile's fingerprint before any
// credential is sent. Calls block; every one of them is bounded by the I/O time-out and by the
// operation's overall deadline, and another thread may cancel the operation at any time.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "quillmark/concurrency/clock.hpp"
#include "quillmark/preferences/remote_file_error.hpp"
#include "quillmark/preferences/sftp_profile.hpp"
#include "quillmark/remote/secret_text.hpp"

namespace quillmark {

inline constexpr std::uint64_t max_remote_file_bytes = 33'554'432;

struct SftpTransferLimits {
    std::chrono::milliseconds connect_timeout{12'000};
    // Each blocking socket or SSH call.
    std::chrono::milliseconds io_timeout{30'000};
    // The whole operation, from the connection on, so a server that trickles cannot hold it forever.
    std::chrono::milliseconds deadline{600'000};
    // The deadline's time source; the system's steady clock when none is given.
    const Clock* clock = nullptr;
};

// Shared between a transfer and the thread that may end it (the exit): cancelling shuts the
// socket down, which ends a blocked call at once, and every later step is refused.
class SftpCancellation {
public:
    void cancel();
    [[nodiscard]] bool cancelled() const;

    // The transfer's socket while it is open.
    void attach(int socket);
    void detach();

private:
    mutable std::mutex mutex_;
    int socket_ = -1;
    bool cancelled_ = false;
};

class SftpConnection {
public:
    struct State;
    explicit SftpConnection(std::unique_ptr<State> state);
    SftpConnection(SftpConnection&&) noexcept;
    SftpConnection& operator=(SftpConnection&&) noexcept;
    ~SftpConnection();

    // The profile's root without trailing "/", or "/".
    [[nodiscard]] const std::string& root() const;
    // The server's host-key fingerprint: SHA-256 of the key blob as 64 lower-case hex digits.
    [[nodiscard]] const std::string& fingerprint() const;
    [[nodiscard]] State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

// Resolves the host (first address only), connects, shakes hands, checks the host key, logs in
// by the profile's method and checks that the session is authenticated. An empty secret counts
// as none. Everything made is released before an error is returned.
[[nodiscard]] std::expected<SftpConnection, RemoteFileError> connect_sftp_session(
    const SftpProfile& profile, const SecretText& secret, const SftpTransferLimits& limits = {},
    std::shared_ptr<SftpCancellation> cancellation = nullptr);

}  // namespace quillmark
