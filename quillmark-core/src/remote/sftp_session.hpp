// What a logged-in connection holds, and the error forms of the SSH and SFTP layers, shared by
// the connection and the transfers.
#pragma once

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <chrono>
#include <optional>

#include "quillmark/remote/sftp_connection.hpp"

namespace quillmark {

struct SftpConnection::State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();

    int socket = -1;
    LIBSSH2_SESSION* session = nullptr;
    bool handshake_done = false;
    std::string root;
    std::string fingerprint;
    const Clock* clock = &system_clock();
    Instant deadline;
    std::chrono::milliseconds io_timeout{};
    std::chrono::milliseconds deadline_length{};
    std::shared_ptr<SftpCancellation> cancellation;

    // Sets the session's time-out for the next call to the I/O time-out or what is left of the
    // deadline, whichever is shorter; an error once the deadline has passed or the transfer was
    // cancelled.
    [[nodiscard]] std::optional<RemoteFileError> arm() const;
    // The session's last error as "[Session(code)] message" (the deadline or the cancellation
    // when one of them ended the call).
    [[nodiscard]] RemoteFileError session_error(int code) const;
    // A server status as "[SFTP(status)] text", else the session's error.
    [[nodiscard]] RemoteFileError sftp_error(LIBSSH2_SFTP* sftp, int code) const;
};

[[nodiscard]] RemoteFileError transport_error(std::string message);
// libssh2's own refusal of a value holding a NUL character (its invalid-argument number).
[[nodiscard]] RemoteFileError nul_byte_error();
[[nodiscard]] bool holds_nul(std::string_view text);

}  // namespace quillmark
