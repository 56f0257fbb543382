// A real OpenSSH server on a loopback port for the SFTP tests: host and user keys made at start by
// ssh-keygen (ed25519; one user key with a passphrase, one the server does not know), sftp served
// in-process, a log at debug level to look for login attempts in. Run as root, the server logs in
// the unprivileged user "qmsftp" (made on first use, with a password); otherwise the current user,
// without password logins. The server and any agent are stopped by their process ids.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/sftp_profile.hpp"
#include "test_paths.hpp"

namespace quillmark::testing {

// Runs a program to its end; its standard output and error go to `output` (nothing when empty),
// its standard input comes from `input` (or /dev/null). Gives the exit status, -1 when it did not
// start or was killed.
int run_program(const std::vector<std::string>& argv, const std::filesystem::path& output = {},
                const std::filesystem::path& input = {}, const std::vector<std::string>& extra_environment = {});

// A started process, stopped by its id on destruction.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& output,
                 const std::vector<std::string>& extra_environment = {});
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();
    [[nodiscard]] bool running();
    [[nodiscard]] pid_t pid() const { return pid_; }
    void stop();

private:
    pid_t pid_ = -1;
};

class SshTestServer {
public:
    // An error text (for GTEST_SKIP) when OpenSSH is missing or the test user cannot be made.
    static std::expected<std::unique_ptr<SshTestServer>, std::string> start();
    ~SshTestServer();

    [[nodiscard]] std::uint16_t port() const { return port_; }
    [[nodiscard]] const std::string& user() const { return user_; }
    [[nodiscard]] bool password_login_available() const { return password_login_; }
    static constexpr std::string_view password = "qm-sftp-test-password";
    static constexpr std::string_view passphrase = "correct horse battery";

    // The host key's fingerprint as ssh-keygen prints it ("SHA256:" and unpadded base64).
    [[nodiscard]] std::string keygen_fingerprint() const;
    [[nodiscard]] const std::filesystem::path& key() const { return key_; }
    [[nodiscard]] const std::filesystem::path& passphrase_key() const { return passphrase_key_; }
    [[nodiscard]] const std::filesystem::path& unknown_key() const { return unknown_key_; }

    // A folder the login user owns; the profiles' root.
    [[nodiscard]] const std::filesystem::path& remote() const { return remote_; }
    // Writes a file below `remote()` owned by the login user with `mode`.
    std::filesystem::path write_remote(std::string_view name, std::string_view bytes, mode_t mode = 0644) const;
    // Hands a path to the login user.
    void give_to_user(const std::filesystem::path& path) const;

    // A profile for this server, trusting its key, with `remote()` as root.
    [[nodiscard]] SftpProfile profile(SftpAuthentication authentication, bool trusted = true) const;
    [[nodiscard]] std::string fingerprint_hex() const { return fingerprint_hex_; }

    [[nodiscard]] std::string log() const;
    // Waits, bounded, until the server's log holds what `condition` looks for.
    [[nodiscard]] bool wait_for_log(const std::function<bool(const std::string&)>& condition) const;

    // Starts an agent holding `keys` in that order; gives its socket. One agent per server.
    std::expected<std::filesystem::path, std::string> start_agent(const std::vector<std::filesystem::path>& keys);

    const ScratchDir& dir() const { return dir_; }

private:
    SshTestServer() = default;
    std::expected<void, std::string> prepare();
    std::expected<void, std::string> launch();

    ScratchDir dir_;
    std::filesystem::path key_, passphrase_key_, unknown_key_, remote_;
    std::string user_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool password_login_ = false;
    std::uint16_t port_ = 0;
    std::string fingerprint_hex_;
    ChildProcess sshd_;
    ChildProcess agent_;
};

// A listening loopback socket that never accepts nor speaks: the connection is made and then
// nothing comes back.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Whether a connection has come in (and waits, never accepted) within `bound`.
    [[nodiscard]] bool wait_for_connection(std::chrono::milliseconds bound) const;

private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace quillmark::testing
