// Connections, logins and transfers against a real OpenSSH server on a loopback port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "environment_override.hpp"
#include "inspect_run.hpp"
#include "quillmark/base/hash.hpp"
#include "quillmark/remote/sftp_transfer.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "ssh_server.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using E = RemoteFileError;
using testing::SshTestServer;

// Returns the message without the prefix that sftp_error_text puts before it. For another kind of
// error the text begins differently, so a caller's check on the start fails and shows what came
// instead.
std::string transport_text(const E& error) {
    const auto* transport = error.get_if<E::Transport>();
    return transport != nullptr ? transport->message : "not a transport error: " + sftp_error_text(error);
}

// Directory iteration has no fixed order, so the names are sorted before tests compare them with
// exact lists. Such a comparison also catches an upload left beside the target.
std::vector<std::string> remote_listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// The stamp of the file as it is on the server's disk, its bytes' digest included.
RemoteFileStamp stamp_on_disk(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The time is cut to whole seconds, which is also what the server reports; a finer value would
    // never compare equal. Size and digest come from separate reads, so the file must not be
    // changing meanwhile.
    return RemoteFileStamp{static_cast<std::uint64_t>(info.st_mtime), static_cast<std::uint64_t>(info.st_size),
                           sha256(testing::read_file_bytes(path))};
}

// Starts a server for each test and hands out profiles that point to it. Tests change files
// directly on the server's disk and go through the client for the rest, so each side can be
// checked against the other.
class SftpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = SshTestServer::start();
        // A machine that cannot run the server skips the test instead of failing it. A skip in
        // SetUp also keeps the test body from running, so the bodies can use the server pointer
        // without checking it.
        if (!started) GTEST_SKIP() << "no test SSH server: " << started.error();
        server = std::move(*started);
    }

    // Uses the key file that needs no passphrase, so callers pass an empty secret. With trusted
    // left at true the profile gets past the host key check, and a test sees just the behaviour it
    // is about.
    SftpProfile key_profile(bool trusted = true) const {
        return server->profile(SftpPrivateKeyLogin{server->key()}, trusted);
    }

    // Waits until the server has seen the connection end, so its log is complete for it.
    void wait_for_connection_end() const {
        // The server words the end differently depending on how the connection closed, so one of
        // three phrases is enough. A failed assertion here returns from this helper only; the
        // calling test goes on.
        ASSERT_TRUE(server->wait_for_log([](const std::string& log) {
            return log.contains("Disconnected from") || log.contains("Connection closed by") ||
                   log.contains("Connection reset by");
        })) << server->log();
    }

    std::unique_ptr<SshTestServer> server;
};

TEST_F(SftpServerTest, UntrustedServerGetsTheFingerprintAndNoLoginAttempt) {
    // The password is the right one, so the refusal can only come from the unknown host key and
    // not from the login.
    const auto connection =
        connect_sftp_session(server->profile(SftpPasswordLogin{}, false), SecretText(SshTestServer::password));
    ASSERT_FALSE(connection);
    const auto* untrusted = connection.error().get_if<E::UntrustedHostKey>();
    ASSERT_NE(untrusted, nullptr) << sftp_error_text(connection.error());
    // The same digest as ssh-keygen's, which prints it in base64.
    EXPECT_EQ(untrusted->fingerprint, server->fingerprint_hex());
    // A SHA-256 digest has 32 bytes, which makes 64 hex digits.
    EXPECT_EQ(untrusted->fingerprint.size(), 64u);
    EXPECT_TRUE(std::ranges::none_of(untrusted->fingerprint, [](char c) { return c >= 'A' && c <= 'F'; }));
    wait_for_connection_end();
    const std::string log = server->log();
    // Finding nothing proves something only because the log is complete by now and because this
    // phrase does appear when a login is tried, as the end of the test shows.
    EXPECT_FALSE(log.contains("userauth-request")) << log;
    EXPECT_FALSE(log.contains("Failed password")) << log;
    // The log does show a login attempt once the key is trusted.
    ASSERT_TRUE(connect_sftp_session(key_profile(), SecretText()));
    EXPECT_TRUE(server->wait_for_log([](const std::string& log) { return log.contains("userauth-request"); }))
        << server->log();
}

// Each case stores another spelling of the fingerprint in a profile whose key the server accepts,
// so the comparison alone decides the outcome.
TEST_F(SftpServerTest, StoredFingerprintIsComparedIgnoringCaseOnly) {
    std::string upper = server->fingerprint_hex();
    std::ranges::transform(upper, upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    std::string colons;
    // Puts a colon between the byte pairs, so "AB12" would become "AB:12". The digits are right,
    // yet the form is refused.
    for (std::size_t i = 0; i < upper.size(); i += 2) colons += (i ? ":" : "") + upper.substr(i, 2);
    std::string other = server->fingerprint_hex();
    // Changes one digit and keeps the length and alphabet, so the value is well formed but belongs
    // to another key.
    other[0] = other[0] == '0' ? '1' : '0';
    struct Case {
        std::string stored;
        bool trusted;
    };
    for (const Case& c : {Case{upper, true}, Case{"SHA256:" + server->fingerprint_hex(), false}, Case{colons, false},
                          Case{other, false}}) {
        SftpProfile profile = key_profile();
        profile.host_key_sha256 = c.stored;
        const auto connection = connect_sftp_session(profile, SecretText());
        if (c.trusted) {
            EXPECT_TRUE(connection) << sftp_error_text(connection.error());
            continue;
        }
        ASSERT_FALSE(connection) << c.stored;
        // The error carries the stored text exactly as it was typed and the received one as
        // lower-case hex, so a user can compare the two.
        EXPECT_EQ(connection.error(), (E{E::HostKeyChanged{c.stored, server->fingerprint_hex()}}));
        EXPECT_EQ(sftp_error_text(connection.error()),
                  "server host key changed (expected " + c.stored + ", received " + server->fingerprint_hex() + ")");
    }
    wait_for_connection_end();
    // Only the trusted connection logged in.
    const std::string log = server->log();
    // Counts the accepted logins. The three refused cases use the same good key, so a login before
    // the host key check would raise the count above one.
    std::size_t accepted = 0;
    for (auto at = log.find("Accepted publickey"); at != std::string::npos; at = log.find("Accepted publickey", at + 1))
        ++accepted;
    EXPECT_EQ(accepted, 1u) << log;
}

// Runs each login against the same server, with the host key already trusted, so the outcome
// depends on the method and its secret.
TEST_F(SftpServerTest, LogsInByEachMethod) {
    struct Case {
        const char* what;
        SftpAuthentication authentication;
        std::string secret;
        std::vector<fs::path> agent_keys;  // an agent is started when not empty or when `agent`
        bool needs_password_login = false;
        std::string error;  // empty: logged in; else the start of the error's text
    };
    // Errors are compared by their start because the rest is the SSH library's wording. Where even
    // the code is left open, the text stops at "[Session(". The path with a NUL is built with an
    // explicit length of 4, since a plain literal would end at the NUL.
    const std::vector<Case> cases = {
        {"key file", SftpPrivateKeyLogin{server->key()}, "", {}},
        {"key file with passphrase",
         SftpPrivateKeyLogin{server->passphrase_key()},
         std::string(SshTestServer::passphrase),
         {}},
        {"wrong passphrase",
         SftpPrivateKeyLogin{server->passphrase_key()},
         "wrong",
         {},
         false,
         "SFTP transport error: [Session("},
        {"key the server does not know",
         SftpPrivateKeyLogin{server->unknown_key()},
         "",
         {},
         false,
         "SFTP transport error: [Session("},
        {"password", SftpPasswordLogin{}, std::string(SshTestServer::password), {}, true},
        {"wrong password", SftpPasswordLogin{}, "wrong", {}, true, "SFTP transport error: [Session(-18)] "},
        {"no password", SftpPasswordLogin{}, "", {}, false, "credentials are required for this authentication method"},
        {"key file path with NUL",
         SftpPrivateKeyLogin{std::string("/k\0x", 4)},
         "",
         {},
         false,
         "SFTP transport error: [Session(-34)] provided data contained a nul byte and could not be used as as string"},
    };
    for (const Case& c : cases) {
        // Not every test server can offer password login. The case without a password does not set
        // the flag: its error asks for credentials and does not depend on what the server offers.
        if (c.needs_password_login && !server->password_login_available()) continue;
        const auto connection = connect_sftp_session(server->profile(c.authentication), SecretText(c.secret));
        // An empty expected text stands for a login that must succeed.
        if (c.error.empty()) {
            EXPECT_TRUE(connection) << c.what << ": " << sftp_error_text(connection.error());
            if (connection) {
                // The session's root must be the server's folder in the same spelling, as a plain
                // string comparison is made.
                EXPECT_EQ(connection->root(), server->remote().string()) << c.what;
            }
        } else {
            ASSERT_FALSE(connection) << c.what;
            EXPECT_TRUE(sftp_error_text(connection.error()).starts_with(c.error))
                << c.what << ": " << sftp_error_text(connection.error());
        }
    }
}

TEST_F(SftpServerTest, AgentLoginTriesEveryIdentityInOrder) {
    // The key the server does not know comes first.
    const auto socket = server->start_agent({server->unknown_key(), server->key()});
    ASSERT_TRUE(socket) << socket.error();
    // SSH_AUTH_SOCK is where a client finds its agent, so it must be set before connecting and
    // stay set until the login is over.
    testing::EnvironmentOverride agent("SSH_AUTH_SOCK", socket->string());
    const auto connection = connect_sftp_session(server->profile(SftpAgentLogin{}), SecretText());
    EXPECT_TRUE(connection) << sftp_error_text(connection.error());
}

// The two cases fail at different points: an empty agent offers nothing to try and has a fixed
// message, while an unknown key is offered and refused by the server, so only the start of that
// text is checked.
TEST_F(SftpServerTest, AgentWithoutIdentitiesOrWithOnlyUnknownOnesIsRefused) {
    struct Case {
        std::vector<fs::path> keys;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{}, "SFTP transport error: [Session(-34)] no identities found in the ssh agent"},
        {{server->unknown_key()}, "SFTP transport error: [Session("},
    };
    for (const Case& c : cases) {
        const auto socket = server->start_agent(c.keys);
        ASSERT_TRUE(socket) << socket.error();
        // Declared inside the loop so that each case talks to the agent just started for it.
        testing::EnvironmentOverride agent("SSH_AUTH_SOCK", socket->string());
        const auto connection = connect_sftp_session(server->profile(SftpAgentLogin{}), SecretText());
        ASSERT_FALSE(connection);
        EXPECT_TRUE(sftp_error_text(connection.error()).starts_with(c.error)) << sftp_error_text(connection.error());
    }
}

TEST_F(SftpServerTest, FilesUpToThirtyTwoMebibytesTravelBothWays) {
    // One line is 64 bytes, 63 letters and the newline. A cap of 32 MiB is 33,554,432 bytes, which
    // is 524,288 such lines.
    const std::string line = std::string(63, 'x') + "\n";
    std::string at_cap;
    at_cap.reserve(max_remote_file_bytes + 1);
    while (at_cap.size() < max_remote_file_bytes) at_cap += line;
    // Cuts to the exact cap, should the line length ever stop dividing it evenly.
    at_cap.resize(max_remote_file_bytes);
    // One byte over is the smallest size that must be refused, so the two strings test both sides
    // of the limit.
    const std::string over_cap = at_cap + "y";

    const auto at = server->write_remote("at-cap.txt", at_cap);
    // Placed directly on the server's disk, since the client would refuse to upload it.
    server->write_remote("over-cap.txt", over_cap);
    const auto read = read_remote_file(key_profile(), SecretText(), "at-cap.txt");
    ASSERT_TRUE(read) << sftp_error_text(read.error());
    EXPECT_EQ(read->text.text.size(), max_remote_file_bytes);
    EXPECT_EQ(read->stamp, stamp_on_disk(at));
    const auto too_large = read_remote_file(key_profile(), SecretText(), "over-cap.txt");
    ASSERT_FALSE(too_large);
    EXPECT_EQ(sftp_error_text(too_large.error()), "remote file exceeds the 32 MiB safety limit");

    // Writing: the cap is written whole, one byte more is refused before anything is sent.
    const auto saved = write_remote_file(key_profile(), SecretText(), "at-cap.txt", at_cap, read->stamp);
    ASSERT_TRUE(saved) << sftp_error_text(saved.error());
    EXPECT_EQ(saved->size, max_remote_file_bytes);
    // Passes the stamp of the save just made, so the file counts as unchanged and the size alone
    // can cause the refusal.
    const auto refused = write_remote_file(key_profile(), SecretText(), "at-cap.txt", over_cap, *saved);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is<E::RemoteFileTooLarge>());
    EXPECT_EQ(fs::file_size(at), max_remote_file_bytes);
    // Both names and nothing else: neither the large save nor the refused one leaves an upload
    // behind.
    EXPECT_EQ(remote_listing(server->remote()), (std::vector<std::string>{"at-cap.txt", "over-cap.txt"}));
}

TEST_F(SftpServerTest, TextThatIsNotUtf8IsRefusedAndMissingFilesAreServerErrors) {
    // In UTF-8 the byte E9 opens a three-byte sequence, but a newline follows it, so the text is
    // invalid. In Latin-1 the same byte is an accented e.
    server->write_remote("latin1.txt", "caf\xE9\n");
    const auto latin1 = read_remote_file(key_profile(), SecretText(), "latin1.txt");
    ASSERT_FALSE(latin1);
    EXPECT_EQ(sftp_error_text(latin1.error()), "remote file is not valid UTF-8");
    const auto missing = read_remote_file(key_profile(), SecretText(), "missing.txt");
    ASSERT_FALSE(missing);
    // Status 2 is the SFTP protocol's answer for a file that does not exist. It arrives as a
    // transport error with the server's code in front.
    EXPECT_TRUE(transport_text(missing.error()).starts_with("[SFTP(2)] ")) << sftp_error_text(missing.error());
    const auto outside = read_remote_file(key_profile(), SecretText(), "../x");
    ASSERT_FALSE(outside);
    // A path that leaves the root is reported as a profile error, unlike the missing file above,
    // whose error comes from the server.
    EXPECT_EQ(sftp_error_text(outside.error()), "invalid SFTP profile: remote path must be normalized and relative");
}

TEST_F(SftpServerTest, MarkAndCrLfSurviveARoundTripByteForByte) {
    // Starts with the UTF-8 byte order mark, holds one two-byte character and ends its lines with
    // CR LF, so a loss in any of the three shows in the final comparison.
    const std::string bytes = "\xEF\xBB\xBFna\xC3\xAFve\r\nline two\r\n";
    const auto path = server->write_remote("notes/today.txt", bytes, 0640);
    const auto read = read_remote_file(key_profile(), SecretText(), "notes/today.txt");
    ASSERT_TRUE(read) << sftp_error_text(read.error());
    // The editor's text has neither mark nor CR. Both are kept beside it as encoding and line
    // ending, and without them the save could not restore the bytes.
    EXPECT_EQ(read->text, (RemoteText{"na\xC3\xAFve\nline two\n", TextEncoding::utf8_bom, LineEnding::cr_lf}));
    // Writing takes finished bytes, so the caller must encode first, using the encoding and line
    // ending that came with the read.
    const std::string out = encode_remote_text(read->text.text, read->text.encoding, read->text.line_ending);
    const auto saved = write_remote_file(key_profile(), SecretText(), "notes/today.txt", out, read->stamp);
    ASSERT_TRUE(saved) << sftp_error_text(saved.error());
    EXPECT_EQ(testing::read_file_bytes(path), bytes);
    EXPECT_EQ(*saved, stamp_on_disk(path));
}

TEST_F(SftpServerTest, SaveOverAnExistingFileKeepsItsModeAndLeavesNothingBehind) {
    // The mode 0640 differs from the usual default for new files, so a save that created a fresh
    // file without copying the mode would be noticed.
    const auto path = server->write_remote("page.html", "old\n", 0640);
    const auto read = read_remote_file(key_profile(), SecretText(), "page.html");
    ASSERT_TRUE(read) << sftp_error_text(read.error());
    const auto saved = write_remote_file(key_profile(), SecretText(), "page.html", "new text\n", read->stamp);
    ASSERT_TRUE(saved) << sftp_error_text(saved.error());
    EXPECT_EQ(testing::read_file_bytes(path), "new text\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask, fs::perms(0640));
    // The file must be alone in the folder, so no temporary upload may outlive the save.
    EXPECT_EQ(remote_listing(server->remote()), std::vector<std::string>{"page.html"});
    // The new stamp lets the next save through.
    const auto again = write_remote_file(key_profile(), SecretText(), "page.html", "newer\n", *saved);
    ASSERT_TRUE(again) << sftp_error_text(again.error());
    EXPECT_EQ(testing::read_file_bytes(path), "newer\n");
}

// Each case opens the file, lets something else change it and then tries to save with the stamp
// from the opening. The save must fail with the same message whether time, size, existence or only
// the bytes differ.
TEST_F(SftpServerTest, FileChangedSinceOpeningIsNotOverwritten) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool bytes_only = false;
    };
    const std::vector<Case> cases = {
        {"touched",
         [](const fs::path& p) {
             // Moves the modification time 100 seconds ahead and leaves the bytes alone. A newer
             // time is enough for a refusal, even with equal content.
             const utimbuf times{0, ::time(nullptr) + 100};
             ::utime(p.c_str(), &times);
         }},
        {"grown", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "more"; }},
        {"deleted", [](const fs::path& p) { fs::remove(p); }},
        // The server gives whole seconds: another program's rewrite of the same size, within the
        // second the file was opened in, leaves size and time as they were.
        {"rewritten with the same size in the same second",
         [](const fs::path& p) {
             // The times must be taken before the rewrite, which would otherwise replace them with
             // the current ones.
             struct stat before {};
             ::stat(p.c_str(), &before);
             // "FIRST" and "first" both take six bytes with the newline, so the size does not give
             // the change away.
             std::ofstream(p, std::ios::binary | std::ios::trunc) << "FIRST\n";
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, p.c_str(), times, 0);
         },
         true},
    };
    for (const Case& c : cases) {
        // Written anew for each case, because the case before it has changed or deleted the file.
        const auto path = server->write_remote("shared.txt", "first\n");
        const auto read = read_remote_file(key_profile(), SecretText(), "shared.txt");
        ASSERT_TRUE(read) << sftp_error_text(read.error());
        c.change(path);
        if (c.bytes_only) {
            // Only the bytes tell this change.
            const RemoteFileStamp now = stamp_on_disk(path);
            // If time or size differed here, the save could be refused because of them, and the
            // case would no longer show that the digest is compared.
            ASSERT_EQ(now.modified, read->stamp.modified);
            ASSERT_EQ(now.size, read->stamp.size);
        }
        // Read after the change, since it is the other program's content that the refused save
        // must leave in place.
        const std::string before = fs::exists(path) ? testing::read_file_bytes(path) : "";
        const auto saved = write_remote_file(key_profile(), SecretText(), "shared.txt", "mine\n", read->stamp);
        ASSERT_FALSE(saved) << c.what;
        EXPECT_EQ(sftp_error_text(saved.error()), "remote file changed since it was opened") << c.what;
        if (fs::exists(path)) {
            EXPECT_EQ(testing::read_file_bytes(path), before) << c.what;
        }
        // At most one name: shared.txt where it still exists, nothing where it was deleted. A
        // forgotten upload beside the file would make two.
        EXPECT_LE(remote_listing(server->remote()).size(), 1u) << c.what;
    }
}

TEST_F(SftpServerTest, LinkIsSavedThroughToItsTarget) {
    const auto target = server->write_remote("real.txt", "one\n", 0600);
    const fs::path link = server->remote() / "link.txt";
    // The link's target is relative and is resolved from the link's own folder, so it names the
    // file created above.
    fs::create_symlink("real.txt", link);
    server->give_to_user(link);
    const auto read = read_remote_file(key_profile(), SecretText(), "link.txt");
    ASSERT_TRUE(read) << sftp_error_text(read.error());
    const auto saved = write_remote_file(key_profile(), SecretText(), "link.txt", "two\n", read->stamp);
    ASSERT_TRUE(saved) << sftp_error_text(saved.error());
    // Renaming an upload onto the link's own path would replace the link with a regular file. That
    // it is still a link, while its target holds the new text, shows that the save went to the
    // target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testing::read_file_bytes(target), "two\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, fs::perms(0600));
    EXPECT_EQ(remote_listing(server->remote()), (std::vector<std::string>{"link.txt", "real.txt"}));
}

TEST_F(SftpServerTest, RefusedRenameLeavesTheTargetAndNoUpload) {
    // Only root can create a file here that belongs to someone other than the login user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file the login user may not replace";
    if (testing::read_file_bytes("/proc/sys/fs/protected_hardlinks") != "1\n") {
        GTEST_SKIP() << "the server could link the file it may not replace";
    }
    // A sticky folder: the user may add its upload but neither replace nor move a file of root's,
    // which it may read (a save reads the file first, to see that it still holds what was opened).
    const fs::path folder = server->remote() / "shared";
    // The mode given at creation is reduced by the process's umask, so the exact one is set by the
    // chmod that follows.
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 01777);
    const fs::path path = folder / "root-owned.txt";
    std::ofstream(path) << "keep\n";
    ::chmod(path.c_str(), 0644);
    // The stamp is the file's current one, so the check for changes passes and the save gets as
    // far as replacing the file.
    const auto saved =
        write_remote_file(key_profile(), SecretText(), "shared/root-owned.txt", "lost?\n", stamp_on_disk(path));
    ASSERT_FALSE(saved);
    EXPECT_TRUE(transport_text(saved.error()).starts_with("[SFTP(")) << sftp_error_text(saved.error());
    EXPECT_EQ(testing::read_file_bytes(path), "keep\n");
    // After the failed replacement the upload must be removed again, leaving root's file alone in
    // the folder.
    EXPECT_EQ(remote_listing(folder), std::vector<std::string>{"root-owned.txt"});
}

TEST_F(SftpServerTest, StalledServerEndsInATransportError) {
    // Takes connections but never sends the greeting an SSH server starts with, so a client waits
    // until one of its own limits ends the attempt.
    testing::SilentListener listener;
    ASSERT_NE(listener.port(), 0);
    SftpProfile profile = key_profile();
    profile.port = listener.port();
    struct Case {
        const char* what;
        SftpTransferLimits limits;
        std::string error;
    };
    // Each case shortens one limit and leaves the other at its default. The shortened one, 200 or
    // 300 ms, is reached long before the 30-second defaults, so the error text shows which limit
    // ended the transfer.
    const std::vector<Case> cases = {
        {"I/O time-out", {.io_timeout = std::chrono::milliseconds(200)}, "SFTP transport error: [Session(-9)] "},
        {"overall deadline",
         {.deadline = std::chrono::milliseconds(300)},
         "SFTP transport error: transfer did not finish within 300 ms"},
    };
    for (const Case& c : cases) {
        const auto read = read_remote_file(profile, SecretText(), "any.txt", c.limits);
        ASSERT_FALSE(read) << c.what;
        EXPECT_TRUE(sftp_error_text(read.error()).starts_with(c.error))
            << c.what << ": " << sftp_error_text(read.error());
    }
    // Nothing listens on a port that was free a moment ago: the socket layer's own text.
    SftpProfile closed = key_profile();
    {
        // The listener lives in its own block so that it is gone, and its port closed, before the
        // connection is tried.
        testing::SilentListener taken;
        closed.port = taken.port();
    }
    const auto refused = read_remote_file(closed, SecretText(), "any.txt");
    ASSERT_FALSE(refused);
    EXPECT_EQ(sftp_error_text(refused.error()), "SFTP transport error: Connection refused");

    const auto cancelled = std::make_shared<SftpCancellation>();
    // Cancelled before the transfer begins. The silent listener would otherwise hold it until a
    // time-out, so the message shows that an earlier cancellation is noticed.
    cancelled->cancel();
    const auto read = read_remote_file(profile, SecretText(), "any.txt", {}, cancelled);
    ASSERT_FALSE(read);
    EXPECT_EQ(sftp_error_text(read.error()), "SFTP transport error: transfer cancelled");
}

// Cancels from another thread while the transfer waits for the server, unlike the test above,
// where the cancellation came first.
TEST_F(SftpServerTest, CancellingEndsATransferBlockedOnTheServer) {
    testing::SilentListener listener;
    SftpProfile profile = key_profile();
    profile.port = listener.port();
    // Shared, because the test and the transfer thread both hold it: one cancels, the other is
    // stopped by it.
    const auto cancellation = std::make_shared<SftpCancellation>();
    std::optional<SftpOpened> opened;
    // The thread writes its result into a local of this test. That needs no lock, because the test
    // reads it only after the join.
    std::thread transfer([&] {
        sftp_read_thread(SftpReadRequest{profile, SecretText(), "any.txt", {}, cancellation},
                         [&](SftpOpened result) { opened = std::move(result); });
    });
    // Connected and waiting for the server's greeting, with the default 30-second time-outs.
    EXPECT_TRUE(listener.wait_for_connection(std::chrono::seconds(20)));
    // Reached even when the wait above failed, as that check does not end the test. Returning
    // early would destroy a thread that is still joinable, which terminates the program.
    cancellation->cancel();
    transfer.join();
    // A cancelled transfer still calls back. The result then holds the error in place of the
    // content, so a caller waiting for an answer gets one.
    ASSERT_TRUE(opened);
    ASSERT_FALSE(opened->content);
    EXPECT_EQ(sftp_error_text(opened->content.error()), "SFTP transport error: transfer cancelled");
}

TEST_F(SftpServerTest, ThreadBodiesSendOneResultEach) {
    server->write_remote("a.txt", "alpha\n");
    std::optional<SftpOpened> opened;
    // The thread bodies are called directly, without a thread, so the result is there as soon as
    // the call returns.
    sftp_read_thread(SftpReadRequest{key_profile(), SecretText("typed"), "a.txt"},
                     [&](SftpOpened result) { opened = std::move(result); });
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->content) << sftp_error_text(opened->content.error());
    EXPECT_EQ(opened->content->text.text, "alpha\n");
    // The secret comes back with the result, even though this key file needs none, so the caller
    // can use it again without asking for it.
    EXPECT_EQ(opened->secret.view(), "typed");
    EXPECT_EQ(opened->relative_name, "a.txt");

    // Stands for whatever a caller wants back with the result of a save. The write takes the type
    // as a template argument and returns the values as they were given.
    struct Bookkeeping {
        int document = 0;
        bool close_after_save = false;
    };
    std::optional<SftpSaved<Bookkeeping>> saved;
    // Uses the stamp from the read above, tying the two halves together as opening and saving a
    // document would.
    sftp_write_thread(SftpWriteRequest<Bookkeeping>{opened->content->stamp, key_profile(), "a.txt", SecretText(),
                                                    "beta\n", Bookkeeping{7, true}},
                      [&](SftpSaved<Bookkeeping> result) { saved = std::move(result); });
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->stamp) << sftp_error_text(saved->stamp.error());
    EXPECT_EQ(saved->bookkeeping.document, 7);
    EXPECT_TRUE(saved->bookkeeping.close_after_save);
    EXPECT_EQ(testing::read_file_bytes(server->remote() / "a.txt"), "beta\n");
}

TEST_F(SftpServerTest, InspectOpensAndSavesWithASecretFromAFile) {
    // On disk this is 13 bytes: 3 for the mark and 5 for each line with its CR LF.
    const auto path = server->write_remote("doc.txt", "\xEF\xBB\xBFone\r\ntwo\r\n");
    const testing::ScratchDir& dir = server->dir();
    const std::string profile =
        dir.write("profile.json",
                  sftp_profile_to_json(server->profile(SftpPrivateKeyLogin{server->passphrase_key()})).value())
            .string();
    // The file ends with a newline that is not part of the passphrase. The login works only if the
    // tool removes it.
    const std::string secret = dir.write("secret.txt", std::string(SshTestServer::passphrase) + "\n").string();
    const std::string out = (dir / "out.txt").string();
    const auto opened = testing::run_inspect(
        QM_INSPECT_BINARY, dir, {"sftp", "open", profile, "doc.txt", "--secret-file", secret, "--out", out});
    // Taken between opening and saving. It supplies the numbers for the expected output and,
    // later, those passed to the save.
    const auto stamp = stamp_on_disk(path);
    // Size counts the 13 bytes on the server, text_bytes the 8 of the decoded text, which has no
    // mark and ends its lines with a single LF.
    EXPECT_EQ(opened.out, R"({"ok":true,"encoding":"utf8_bom","line_ending":"cr_lf","size":)" +
                              std::to_string(stamp.size) + R"(,"mtime":)" + std::to_string(*stamp.modified) +
                              R"(,"text_bytes":8})"
                              "\n")
        << opened.err;
    EXPECT_EQ(testing::read_file_bytes(out), "one\ntwo\n");

    dir.write("edited.txt", "one\ntwo\nthree\n");
    // The edited file holds plain LF text, so the encoding and line ending must be given for the
    // tool to restore the mark and CR LF. Each run is a separate process, so the state of the
    // opened file travels in the size and time options.
    const auto saved =
        testing::run_inspect(QM_INSPECT_BINARY, dir,
                             {"sftp", "save", profile, "doc.txt", "--text", (dir / "edited.txt").string(), "--encoding",
                              "utf8_bom", "--eol", "cr_lf", "--size", std::to_string(stamp.size), "--mtime",
                              std::to_string(*stamp.modified), "--secret-file", secret});
    const auto after = stamp_on_disk(path);
    EXPECT_EQ(saved.out, R"({"ok":true,"size":)" + std::to_string(after.size) + R"(,"mtime":)" +
                             std::to_string(*after.modified) + "}\n")
        << saved.err;
    // The third line adds 7 bytes, which brings the file from 13 to 20.
    EXPECT_EQ(testing::read_file_bytes(path), "\xEF\xBB\xBFone\r\ntwo\r\nthree\r\n");

    // The stamp it held is no longer the file's.
    const auto stale = testing::run_inspect(
        QM_INSPECT_BINARY, dir,
        {"sftp",       "save", profile,         "doc.txt", "--text",       (dir / "edited.txt").string(),
         "--encoding", "utf8", "--eol",         "lf",      "--size",       std::to_string(stamp.size),
         "--mtime",    "none", "--secret-file", secret,    "--io-timeout", "5",
         "--deadline", "60"});
    EXPECT_EQ(stale.out, "{\"error\":\"remote file changed since it was opened\"}\n");
    // A refusal is printed as JSON on the same stream as a success, and the exit status tells the
    // two apart.
    EXPECT_EQ(stale.status, 1);
}

}  // namespace
}  // namespace quillmark
