/*
 * Sets up an OpenSSH server for one test and runs the helper programs around it. Starting has two
 * steps: the first makes the login user, keys, fingerprint and remote folder, the second writes a
 * configuration and launches sshd until its log says it listens. Everything is started through one
 * spawn helper, whose process id is either waited for at once or kept by an owner that later stops
 * the whole process group. Logs, keys and the agent's socket share one scratch folder, and
 * readiness is found by watching it.
 */
#include "ssh_server.hpp"

#include "folder_wait.hpp"
#include "quillmark/base/child_process.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>

#include "quillmark/base/hash.hpp"

extern char** environ;

namespace quillmark::testing {

namespace {

namespace fs = std::filesystem;

// The agent's socket file appears at bind(), a moment before the agent listens on it.
bool accepts_connections(const fs::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address and the bound of one byte less than the array keep the path
    // null-terminated.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

constexpr std::string_view test_user = "qmsftp";

// Builds the null-terminated array that posix_spawn expects. The pointers lead into `texts`, which
// must outlive them and stay unchanged while they are used.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// The current environment with `extra` ("NAME=value") set over it.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The name keeps its "=", so only a whole name matches: with "SSH_AUTH_SOCK=/new" in
        // `extra`, an inherited "SSH_AUTH_SOCK=/old" is dropped, but "SSH_AUTH_SOCK_X=1" stays.
        const auto name = text.substr(0, text.find('=') + 1);
        const bool replaced = std::ranges::any_of(extra, [&](const std::string& e) { return e.starts_with(name); });
        if (!replaced) result.emplace_back(text);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

// Starts a program, looked up in PATH, without waiting for it. Gives its process id, which the
// caller must reap, or -1 when it could not be started.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& output, const fs::path& input,
            const std::vector<std::string>& extra_environment, bool own_group) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string in = input.empty() ? "/dev/null" : input.string();
    const std::string out = output.empty() ? "/dev/null" : output.string();
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    // Opened for appending, so several runs may share one log, as the ssh-keygen calls do; a
    // caller that needs only the newest output removes the file first.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in the order they were added: standard error copies descriptor 1 only after
    // that has been pointed at the output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (own_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own process id. ChildProcess::stop()
        // relies on this when it signals the negative id.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = environment_with(extra_environment);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, pointers(args).data(),
                                  pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // After a failure the value left in `pid` is not specified, so -1 is returned in its place.
    return rc == 0 ? pid : -1;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back; 0 is
// returned when either call fails. The port is released again before the return, so another
// process may take it first, and launch() has to allow for that.
std::uint16_t free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Decodes up to the first character outside the alphabet, such as "=" padding or a line end;
// unpadded text works as well.
std::string decode_base64(std::string_view text) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const auto value = alphabet.find(c);
        if (value == std::string_view::npos) break;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        // A byte is taken as soon as eight bits are there, and the rest is carried on. For "TWFu",
        // T and W give 12 bits: the upper 8 are 0x4d ("M") and 4 remain for the next byte. Fewer
        // than eight bits left at the end are dropped.
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    return bytes;
}

// The unprivileged login user, made once for all test processes (they may run at once).
std::expected<void, std::string> ensure_test_user(const fs::path& scratch) {
    const int lock = ::open("/tmp/quillmark-sftp-test-user.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return std::unexpected("cannot lock the test user's creation");
    // Closing the descriptor releases the lock on every way out. The lock file itself stays, so
    // that all processes lock the same one.
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    if (::getpwnam(std::string(test_user).c_str()) == nullptr) {
        const int status = run_program({"useradd", "-M", "-d", "/nonexistent", "-s", "/bin/sh", std::string(test_user)},
                                       scratch / "useradd.log");
        if (status != 0) return std::unexpected("useradd failed: " + read_text(scratch / "useradd.log"));
    }
    // Without a password the account counts as locked, and sshd refuses every method.
    const fs::path input = scratch / "chpasswd.in";
    // The password is set on each call, also for a user that already exists. chpasswd reads
    // "name:password" lines from its standard input.
    std::ofstream(input) << test_user << ':' << SshTestServer::password << '\n';
    const int status = run_program({"chpasswd"}, scratch / "chpasswd.log", input);
    // Removed before the status is looked at, so the password file goes away after a failure too.
    fs::remove(input);
    if (status != 0) return std::unexpected("chpasswd failed: " + read_text(scratch / "chpasswd.log"));
    return {};
}

}  // namespace

int run_program(const std::vector<std::string>& argv, const fs::path& output, const fs::path& input,
                const std::vector<std::string>& extra_environment) {
    const pid_t pid = spawn(argv, output, input, extra_environment, false);
    if (pid < 0) return -1;
    int status = 0;
    // A signal may interrupt the wait before the child has ended; it is then taken up again, or
    // the child would stay unreaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const fs::path& output,
                           const std::vector<std::string>& extra_environment)
    : pid_(spawn(argv, output, {}, extra_environment, true)) {}

// The source is left with -1, so its destructor does not stop the process that has moved here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The process held so far must end before its id is overwritten, since nothing else could
        // stop it afterwards.
        stop();
        pid_ = std::exchange(other.pid_, -1);
    }
    return *this;
}

ChildProcess::~ChildProcess() { stop(); }

// Reaps the process if it has ended and forgets its id, so pid() then gives -1 and stop() does
// nothing. The system may reuse a reaped id, and a later signal to it could hit a stranger.
bool ChildProcess::running() {
    if (pid_ < 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::stop() {
    if (pid_ < 0) return;
    // The process group: the server's per-connection children go with it.
    ::kill(-pid_, SIGTERM);
    // The group has five seconds to end after SIGTERM. SIGKILL cannot be caught or ignored, so the
    // unbounded wait after it comes to an end.
    if (!wait_child_until(pid_, std::chrono::steady_clock::now() + std::chrono::seconds(5))) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

std::expected<std::unique_ptr<SshTestServer>, std::string> SshTestServer::start() {
    for (const char* program : {"/usr/sbin/sshd", "/usr/bin/ssh-keygen"}) {
        if (::access(program, X_OK) != 0) return std::unexpected(std::string(program) + " is not installed");
    }
    // The constructor is private, so std::make_unique cannot call it. On the early returns below,
    // the destructor stops whatever was started.
    std::unique_ptr<SshTestServer> server(new SshTestServer());
    if (auto prepared = server->prepare(); !prepared) return std::unexpected(prepared.error());
    if (auto launched = server->launch(); !launched) return std::unexpected(launched.error());
    return server;
}

SshTestServer::~SshTestServer() {
    agent_.stop();
    sshd_.stop();
}

std::expected<void, std::string> SshTestServer::prepare() {
    const fs::path& d = dir_.path();
    // The login user reads the authorized keys from here.
    fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
    if (::geteuid() == 0) {
        if (auto made = ensure_test_user(d); !made) return made;
        user_ = test_user;
        password_login_ = true;
    } else {
        // Without root, sshd cannot switch to another account, so the current user logs in, and by
        // key only, as `password_login_` stays false.
        user_ = ::getpwuid(::geteuid())->pw_name;
    }
    const passwd* entry = ::getpwnam(user_.c_str());
    if (entry == nullptr) return std::unexpected("no passwd entry for " + user_);
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;

    key_ = d / "user_key";
    passphrase_key_ = d / "user_key_passphrase";
    unknown_key_ = d / "unknown_key";
    // An empty phrase makes an unencrypted key. The host key needs that, as nobody is there to
    // type a passphrase when sshd loads it.
    const std::vector<std::pair<fs::path, std::string>> keys = {
        {d / "host_key", ""}, {key_, ""}, {passphrase_key_, std::string(passphrase)}, {unknown_key_, ""}};
    for (const auto& [path, phrase] : keys) {
        if (run_program({"ssh-keygen", "-q", "-t", "ed25519", "-N", phrase, "-C", path.filename().string(), "-f",
                         path.string()},
                        d / "keygen.log") != 0) {
            return std::unexpected("ssh-keygen failed: " + read_text(d / "keygen.log"));
        }
    }
    // `unknown_key_` is not listed here, and that alone makes the server refuse it.
    std::ofstream(d / "authorized_keys") << read_text(key_.string() + ".pub")
                                         << read_text(passphrase_key_.string() + ".pub");

    // ssh-keygen prints the digest in base64; profiles hold it in hexadecimal.
    const std::string printed = keygen_fingerprint();
    if (!printed.starts_with("SHA256:")) return std::unexpected("ssh-keygen -l printed " + printed);
    // Skips the seven characters of "SHA256:". The 43 base64 characters after them carry 258 bits,
    // which give the digest's 32 bytes and 2 bits that are dropped.
    fingerprint_hex_ = hex_lower(decode_base64(std::string_view(printed).substr(7)));

    remote_ = d / "remote";
    fs::create_directory(remote_);
    give_to_user(remote_);
    // An sshd started as root may refuse to run when its privilege separation folder is not there.
    if (::geteuid() == 0 && !fs::exists("/run/sshd")) fs::create_directories("/run/sshd");
    return {};
}

// Tries up to five times, each with a new port, because the chosen port may be taken before sshd
// binds it. The last try's log becomes the error text.
std::expected<void, std::string> SshTestServer::launch() {
    const fs::path& d = dir_.path();
    std::string failure;
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = free_loopback_port();
        const fs::path config = d / "sshd_config";
        std::ofstream(config) << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << (d / "host_key").string()
                              << "\nPidFile none\nStrictModes no\nUsePAM no\nPasswordAuthentication "
                              << (password_login_ ? "yes" : "no")
                              << "\nKbdInteractiveAuthentication no\nPubkeyAuthentication yes\nAuthorizedKeysFile "
                              << (d / "authorized_keys").string() << "\nSubsystem sftp internal-sftp\nAllowUsers "
                              << user_ << "\nMaxAuthTries 10\nLogLevel DEBUG1\n";
        const fs::path log = d / "sshd.log";
        // The log is appended to, so without this the text of a failed try would be read as the
        // new server's.
        fs::remove(log);
        // sshd wants to be called by its absolute path, as it executes itself again for
        // connections. With -D it stays in the foreground, so the id kept here remains the
        // server's; -e sends its log to standard error and so into the file.
        sshd_ = ChildProcess({"/usr/sbin/sshd", "-D", "-e", "-f", config.string()}, log);
        const std::string ready = "Server listening on 127.0.0.1 port " + std::to_string(port_);
        const bool up = wait_for_folder(
            d, [&] { return read_text(log).contains(ready) || !sshd_.running(); }, std::chrono::seconds(20),
            sshd_.pid());
        // The wait also ends when sshd exits, so a true result alone does not mean that the server
        // is up.
        if (up && sshd_.running()) return {};
        failure = read_text(log);
        sshd_.stop();
    }
    return std::unexpected("sshd did not start: " + failure);
}

std::string SshTestServer::keygen_fingerprint() const {
    const fs::path out = dir_ / "fingerprint.txt";
    fs::remove(out);
    (void)run_program({"ssh-keygen", "-l", "-E", "sha256", "-f", (dir_ / "host_key.pub").string()}, out);
    const std::string line = read_text(out);
    // Takes the second field: "256 SHA256:abc host_key (ED25519)" gives "SHA256:abc". An empty
    // output gives an empty string, which prepare() turns into an error by its check of the
    // prefix.
    const auto first = line.find(' ');
    const auto second = line.find(' ', first + 1);
    return line.substr(first + 1, second - first - 1);
}

std::filesystem::path SshTestServer::write_remote(std::string_view name, std::string_view bytes, mode_t mode) const {
    const fs::path path = remote_ / name;
    // Makes the parent folders one by one: "a/b/c.txt" makes "a", then "a/b". create_directory is
    // true only for a folder it has just made, so one that was there before keeps its owner.
    for (fs::path folder = remote_; const auto& piece : fs::path(name).parent_path()) {
        folder /= piece;
        if (fs::create_directory(folder)) give_to_user(folder);
    }
    // The mode is set after the write, since the umask limits the mode a file is created with. The
    // stream is a temporary, so it is flushed and closed before the chmod.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ::chmod(path.c_str(), mode);
    give_to_user(path);
    return path;
}

// lchown changes a symbolic link itself and not its target. Without root the files already belong
// to the login user.
void SshTestServer::give_to_user(const std::filesystem::path& path) const { (void)::lchown(path.c_str(), uid_, gid_); }

SftpProfile SshTestServer::profile(SftpAuthentication authentication, bool trusted) const {
    SftpProfile profile;
    profile.name = "test server";
    profile.host = "127.0.0.1";
    profile.port = port_;
    profile.username = user_;
    profile.root = remote_.string();
    if (trusted) profile.host_key_sha256 = fingerprint_hex_;
    profile.authentication = std::move(authentication);
    return profile;
}

std::string SshTestServer::log() const { return read_text(dir_ / "sshd.log"); }

// Each look reads the whole log again, and the wait gives up after the default bound of
// wait_for_folder, 20 seconds.
bool SshTestServer::wait_for_log(const std::function<bool(const std::string&)>& condition) const {
    return wait_for_folder(dir_.path(), [&] { return condition(log()); });
}

std::expected<std::filesystem::path, std::string> SshTestServer::start_agent(const std::vector<fs::path>& keys) {
    const fs::path socket = dir_ / "agent.sock";
    // The previous agent goes first: a new one started while it still holds the socket's name
    // fails to bind it and exits.
    agent_.stop();
    // ssh-agent does not bind to a path that exists, and a killed agent may leave its socket file
    // behind. That there is usually none to remove is no error.
    std::error_code ignored;
    fs::remove(socket, ignored);
    agent_ = ChildProcess({"ssh-agent", "-D", "-a", socket.string()}, dir_ / "agent.log");
    if (!wait_for_folder(
            dir_.path(), [&] { return fs::exists(socket) || !agent_.running(); }, std::chrono::seconds(20),
            agent_.pid()) ||
        !agent_.running()) {
        return std::unexpected("ssh-agent did not start: " + read_text(dir_ / "agent.log"));
    }
    // No change in the folder marks the moment the agent starts to listen, so connections are
    // tried until one is accepted, the agent ends or the time is up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!accepts_connections(socket)) {
        if (!agent_.running() || std::chrono::steady_clock::now() > deadline) {
            return std::unexpected("ssh-agent does not listen: " + read_text(dir_ / "agent.log"));
        }
        std::this_thread::yield();
    }
    for (const fs::path& key : keys) {
        // The socket is passed in the environment of this one child, where it replaces an
        // inherited agent; the test process's own environment stays as it is.
        if (run_program({"ssh-add", key.string()}, dir_ / "ssh-add.log", {}, {"SSH_AUTH_SOCK=" + socket.string()}) !=
            0) {
            return std::unexpected("ssh-add failed: " + read_text(dir_ / "ssh-add.log"));
        }
    }
    return socket;
}

// The kernel completes connections to a listening socket by itself, so clients connect although
// accept is never called. `port_` stays 0 when any of the steps fails.
SilentListener::SilentListener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(socket_, 4) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
}

// A listening socket becomes readable when a connection is queued. As it is never taken from the
// queue, later calls usually return true at once.
bool SilentListener::wait_for_connection(std::chrono::milliseconds bound) const {
    pollfd entry{socket_, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(bound.count())) == 1;
}

SilentListener::~SilentListener() {
    if (socket_ >= 0) ::close(socket_);
}

}  // namespace quillmark::testing
