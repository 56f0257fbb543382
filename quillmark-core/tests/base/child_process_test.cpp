/*
 * Starts real child processes and checks what reaches them, what comes back through their pipes
 * and how they end, besides testing the environment helpers on plain strings. Most process tests
 * follow one order: start the child, read its pipe to the end, then wait with a deadline. The
 * deadline test waits first, because its child must still be running. Linux's /proc supplies the
 * evidence on descriptors and process states.
 */
#include "quillmark/base/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace quillmark {
namespace {

// Returns only when every copy of the write end is closed, so it blocks while the child or any
// descendant still holds the pipe. An interrupted read is retried; any other error ends the text
// just as end of file does.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

using std::chrono::steady_clock;

TEST(ChildEnvironment, DropsCredentialsAndKeepsTheRest) {
    struct Case {
        const char* entry;
        bool kept;
    };
    // A dropped name needs no value: DB_PASSWORD= goes although nothing follows the '='.
    const Case cases[] = {
        {"PATH=/usr/bin", true},
        {"QUILLMARK_UPDATE_TOKEN=abc", false},
        {"APPLE_API_ISSUER=x", false},
        {"OPENAI_API_KEY=sk", false},
        {"GITHUB_TOKEN=t", false},
        {"DB_PASSWORD=", false},
        {"KEY_PASSPHRASE=p", false},
        {"CLIENT_SECRET=s", false},
        {"TOKEN=plain", true},  // only the suffix with its underscore marks a secret
        {"MY_TOKENS=x", true},
        {"QUILLMARK_VERIFY_PATH=C:\\a", true},
        {"WEIRD", true},  // an entry without '=' is passed on as it stands
    };
    // The input has the shape of environ, an array of char* closed by a null pointer. The
    // const_cast only satisfies that type; the entries are string literals and must not be written
    // to.
    std::vector<char*> environment;
    for (const auto& c : cases) environment.push_back(const_cast<char*>(c.entry));
    environment.push_back(nullptr);
    const auto kept = environment_without_secrets(environment.data());
    for (const auto& c : cases) {
        const bool found = std::ranges::find(kept, std::string(c.entry)) != kept.end();
        EXPECT_EQ(found, c.kept) << c.entry;
    }
}

// Setting A must leave AB alone, a value may itself contain '=', and a name not yet present is
// appended, with an empty value giving "C=".
TEST(ChildEnvironment, SetVariableReplacesByWholeName) {
    ChildCommand command;
    command.environment = {"A=1", "AB=2"};
    set_child_variable(command, "A", "x=y");
    set_child_variable(command, "C", "");
    EXPECT_EQ(command.environment, (std::vector<std::string>{"A=x=y", "AB=2", "C="}));
}

TEST(StartChild, PassesArgumentsLiterallyAndOnlyTheGivenEnvironment) {
    ChildCommand command;
    command.program = "/bin/sh";
    // The argument "sh" after the script becomes $0, so "$@" starts at "a b". printf repeats its
    // format for each argument: the four give a b|$(touch x)||'q'| with the empty one between two
    // bars, and $ONLY follows.
    command.arguments = {
        "-c", "printf '%s|' \"$@\"; printf '%s' \"$ONLY\"; env | wc -l >&2", "sh", "a b", "$(touch x)", "", "'q'"};
    command.environment = {"ONLY=value"};
    const auto child = start_child(command, {.output = ChildStream::pipe, .error = ChildStream::pipe});
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(read_all(child->output.get()), "a b|$(touch x)||'q'|value");
    // The shell adds PWD, SHLVL and _ of its own; nothing of ours leaks in beyond ONLY.
    EXPECT_LE(std::stoi(read_all(child->error.get())), 4);
    const auto status = wait_child_until(child->pid, steady_clock::now() + std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST(StartChild, NoDescriptorOfOursReachesTheChild) {
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0);  // deliberately without close-on-exec
    ChildCommand command;
    command.program = "/bin/sh";
    command.arguments = {"-c", "ls /proc/self/fd"};
    command.environment = {};
    // Both ends of the pair stay open until the listing has been read; closed earlier, they could
    // not show up in it.
    const auto child = start_child(command, {.output = ChildStream::pipe});
    ASSERT_TRUE(child.has_value());
    const auto listing = read_all(child->output.get());
    ::close(leaked[0]);
    ::close(leaked[1]);
    // 0, 1, 2 and the descriptor ls opens for the listing itself.
    EXPECT_EQ(std::ranges::count(listing, '\n'), 4) << listing;
    EXPECT_TRUE(wait_child_until(child->pid, steady_clock::now() + std::chrono::seconds(30)).has_value());
}

TEST(StartChild, RunsInTheWorkingDirectoryAndReportsAMissingProgram) {
    const auto folder = std::filesystem::temp_directory_path();
    ChildCommand command;
    command.program = "pwd";  // a bare name is looked up in PATH
    command.working_directory = folder.string();
    const auto child = start_child(command, {.output = ChildStream::pipe});
    ASSERT_TRUE(child.has_value());
    // No PWD is passed on, so pwd prints the resolved path; canonical resolves symbolic links in
    // the temporary folder to match.
    EXPECT_EQ(read_all(child->output.get()), std::filesystem::canonical(folder).string() + "\n");
    EXPECT_TRUE(wait_child_until(child->pid, steady_clock::now() + std::chrono::seconds(30)).has_value());

    command.program = "/nonexistent/program";
    // A failed start is reported by start_child itself as an errno value, not as an exit status to
    // be waited for.
    const auto missing = start_child(command, {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), ENOENT);
}

TEST(StartChild, AGroupLeaderCanBeEndedPastTheDeadline) {
    ChildCommand command;
    command.program = "/bin/sh";
    // The shell prints the pid of its background sleep and then waits for it, so it outlives the
    // short deadline below. The sleep inherits the output pipe too, which is why the pipe is read
    // only after the kill.
    command.arguments = {"-c", "sleep 300 & echo $!; wait"};
    const auto child = start_child(command, {.output = ChildStream::pipe, .own_process_group = true});
    ASSERT_TRUE(child.has_value());
    // The group id equals the child's pid, which lets that pid name the whole group in
    // signal_process_group.
    EXPECT_EQ(::getpgid(child->pid), child->pid);
    // Running out of time does not reap or end the child; its pid stays valid for the signal and
    // the second wait.
    EXPECT_FALSE(wait_child_until(child->pid, steady_clock::now() + std::chrono::milliseconds(50)).has_value());
    signal_process_group(child->pid, SIGKILL);
    const auto status = wait_child_until(child->pid, steady_clock::now() + std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status));
    // The background sleep was in the same group: it is gone or a zombie left to init, not running.
    const auto background = read_all(child->output.get());
    ASSERT_FALSE(background.empty());
    // The first line of output is the pid. The stat file begins with pid, name in parentheses and
    // state, and "(sleep)" has no space, so three extractions reach the state. If the process is
    // already gone the file does not open and the check is skipped.
    std::ifstream stat("/proc/" + background.substr(0, background.find('\n')) + "/stat");
    std::string pid_field, name, state;
    if (stat >> pid_field >> name >> state) {
        EXPECT_EQ(state, "Z");
    }
}

}  // namespace
}  // namespace quillmark
