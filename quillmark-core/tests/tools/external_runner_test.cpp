// The external-command runner with real processes: the test child and /bin/sh. Nothing here
// measures time; every wait has a bound, and the limits are short so a fault shows as a
// wrong result rather than a slow test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "quillmark/base/child_process.hpp"
#include "quillmark/concurrency/channel.hpp"
#include "quillmark/tools/command_output.hpp"
#include "quillmark/tools/external_runner.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// Runs real processes through the runner's layers: the pipe reader alone, then single captured or
// monitored runs on the test's own thread, then an ExternalCommandRunner whose workers report
// through a channel. The helpers build a plan for the test child, run it and hand back its one
// result, turning an unexpected error into a test failure. The short limits below apply unless a
// test changes them, which the time-limit and shutdown tests do to prove which limit a run ended
// by. Checks cover the events as well as the processes left behind, since a run may report
// properly while something it started lives on.
RunnerLimits short_limits() {
    RunnerLimits limits;
    limits.time_limit = 30s;
    limits.kill_grace = 300ms;
    limits.reader_grace = 300ms;
    return limits;
}

// The first argument picks the child's behaviour. Without a working folder in the plan, the
// process is not sent to a particular one.
ExternalCommandPlan child(std::vector<std::string> arguments, bool capture = true) {
    return {"child", QM_COMMAND_CHILD, std::move(arguments), std::nullopt, capture};
}

// Returns once the run has ended, so the event list needs no lock. The count is only expected, not
// asserted, because an assertion cannot leave a function that returns a value; at(0) then throws
// when there is no event.
std::variant<CapturedRun, std::string> capture(const ExternalCommandPlan& plan, RunnerLimits limits = short_limits()) {
    std::vector<ExternalCommandEvent> events;
    const std::atomic<bool> stop{false};
    run_captured_command(
        plan, [&](ExternalCommandEvent event) { events.push_back(std::move(event)); }, stop, limits);
    EXPECT_EQ(events.size(), 1u);  // one result at the end, nothing while it runs
    const auto& captured = std::get<ExternalCommandCaptured>(events.at(0));
    EXPECT_EQ(captured.label, plan.name);
    return captured.result;
}

// Gone, or a zombie that its new parent has not reaped yet.
bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // No line to read means that the process has no entry under /proc any more.
    if (!std::getline(stat, line)) return true;
    // Searches from the end because the name may itself hold a closing parenthesis. In "123
    // (sleep) Z 1" the state is the letter after the last one, and Z marks a zombie.
    const auto close = line.rfind(')');  // the command name may hold blanks
    return close != std::string::npos && line.compare(close + 1, 2, " Z") == 0;
}

// Records an error text as a failure and goes on with an empty run, so the caller's checks still
// execute and report.
CapturedRun captured_run(const ExternalCommandPlan& plan, RunnerLimits limits = short_limits()) {
    auto result = capture(plan, limits);
    if (auto* error = std::get_if<std::string>(&result)) ADD_FAILURE() << *error;
    return std::holds_alternative<CapturedRun>(result) ? std::get<CapturedRun>(result) : CapturedRun{};
}

TEST(ExternalRunner, CapturesBothStreamsWithinTheirLimit) {
    struct Case {
        std::vector<std::string> arguments;
        std::size_t stdout_size;
        bool stdout_truncated;
        std::size_t stderr_size;
        bool stderr_truncated;
    };
    // The second row is exactly the limit and must not count as truncated, while the fourth is one
    // byte over it. The 100 MiB row shows that the runner goes on reading after the limit: the
    // child exits with 0 only once it has written everything, and a closed or full pipe would
    // prevent that.
    const Case cases[] = {
        {{"flood", "3145728"}, captured_stream_limit, true, 0, false},
        {{"flood", "1048576"}, captured_stream_limit, false, 0, false},
        {{"flood", "104857600"}, captured_stream_limit, true, 0, false},
        {{"flood", "1048577", "err"}, 0, false, captured_stream_limit, true},
        {{"flood", "0"}, 0, false, 0, false},
    };
    for (const auto& c : cases) {
        const auto run = captured_run(child(c.arguments));
        EXPECT_EQ(run.stdout_text.size(), c.stdout_size) << c.arguments[1];
        EXPECT_EQ(run.stdout_truncated, c.stdout_truncated) << c.arguments[1];
        EXPECT_EQ(run.stderr_text.size(), c.stderr_size) << c.arguments[1];
        EXPECT_EQ(run.stderr_truncated, c.stderr_truncated) << c.arguments[1];
        EXPECT_TRUE(run.success);
        EXPECT_FALSE(run.timed_out);
    }
    // The child prints "a", 0xFF, "b" and 0xC3. The stray byte and the lead byte cut off by the
    // end each become one U+FFFD.
    EXPECT_EQ(captured_run(child({"invalid-utf8"})).stdout_text, "a\ufffdb\ufffd");
    // The empty OUT argument makes the child print nothing there, so the text on standard error is
    // its whole output.
    const auto failed = captured_run(child({"exit", "2", "", "bad input"}));
    EXPECT_EQ(failed.exit_code, 2);
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.stderr_text, "bad input\n");
    // A shell runs only when the program is one.
    const auto shell = captured_run({"sh", "/bin/sh", {"-c", "echo \"$0:$1\"; exit 5", "zero", "one two"}, {}, true});
    // After -c and its script, sh takes the next argument as $0 and the one after as $1. Getting
    // "one two" in $1 shows that the blank did not split it.
    EXPECT_EQ(shell.stdout_text, "zero:one two\n");
    EXPECT_EQ(shell.exit_code, 5);
}

// The reader keeps its bytes from 8 KiB reads and drains the rest after the limit; a character
// split between two writes, between two reads or by the limit must come out as the bytes dictate.
TEST(ExternalRunner, PipeReaderKeepsBytesAcrossReadsAndTheLimit) {
    const std::string euro = "\xE2\x82\xAC";
    const std::string bad = "\xEF\xBF\xBD";
    // One byte short of a full read, so a character put after it has its first byte in one read
    // and the rest in the next.
    const std::string before_read_edge(output_read_size - 1, 'a');
    // Each round is 1 + 2 + 3 + 4 = 10 bytes. With full reads of 8192 bytes the first edge falls 2
    // bytes into a round, inside the two-byte character, and the second, at 16384, falls 4 bytes
    // in, after the first byte of the euro sign.
    std::string pattern;  // mixed widths, so every edge lands somewhere different in a character
    while (pattern.size() < 3 * output_read_size) pattern += "x\xC3\xA9" + euro + "\xF0\x9F\x98\x80";
    struct Case {
        const char* name;
        std::vector<std::string> writes;
        std::size_t keep;
        std::string text;
        bool truncated;
    };
    // With a limit of 4, "ab" and two of the euro sign's three bytes are kept, and that unfinished
    // pair turns into a single U+FFFD. The limit counts bytes as read, so the resulting text may
    // be longer than the limit: here 5 bytes.
    const Case cases[] = {
        {"a character across a read edge",
         {before_read_edge + euro + "b"},
         captured_stream_limit,
         before_read_edge + euro + "b",
         false},
        {"a character split between writes",
         {before_read_edge + "\xE2", "\x82\xAC", "b"},
         captured_stream_limit,
         before_read_edge + euro + "b",
         false},
        {"a bad byte at a read edge",
         {before_read_edge + "\xFF" + "c"},
         captured_stream_limit,
         before_read_edge + bad + "c",
         false},
        {"mixed characters over several reads", {pattern}, captured_stream_limit, pattern, false},
        {"a character cut by the limit", {"ab" + euro + "c"}, 4, "ab" + bad, true},
        {"exactly the limit", {"ab" + euro}, 5, "ab" + euro, false},
        {"one byte past the limit", {"ab" + euro, "!"}, 5, "ab" + euro, true},
        // The limit keeps the first byte of the four-byte character that starts at 8196.
        {"a limit inside a read, then megabytes drained",
         {pattern, std::string(3 << 20, 'z'), pattern},
         output_read_size + 5,
         pattern.substr(0, output_read_size + 4) + bad,
         true},
    };
    for (const auto& c : cases) {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        // The writing needs its own thread: a pipe holds far less than the megabytes of the last
        // case, so a writer on the reading thread would block for good. The descriptor is copied
        // into the lambda, the case is used by reference.
        std::thread writer([&, write_end = ends[1]] {
            for (const auto& bytes : c.writes) {
                // A write to a pipe may take only part of the data, so the loop goes on from where
                // the last one ended.
                for (std::size_t at = 0; at < bytes.size();) {
                    const ssize_t put = ::write(write_end, bytes.data() + at, bytes.size() - at);
                    if (put <= 0) break;
                    at += static_cast<std::size_t>(put);
                }
            }
            ::close(write_end);
        });
        // Comes back at end of file, which the writer brings about by closing its end after the
        // last write.
        const auto captured = read_output_pipe(ends[0], -1, c.keep);
        // Must come before the assertions: leaving the loop body with a thread still joinable
        // would end the whole test program.
        writer.join();
        ::close(ends[0]);
        ASSERT_TRUE(captured.has_value()) << c.name;
        EXPECT_EQ(captured->text, c.text) << c.name;
        EXPECT_EQ(captured->truncated, c.truncated) << c.name;
    }
}

TEST(ExternalRunner, RefusalsStartNothing) {
    testing::ScratchDir dir;
    const auto file = dir.write("file.txt", "x");
    struct Case {
        ExternalCommandPlan plan;
        std::string error;
    };
    // A path and a bare name get the same wording. The last two plans name a program that does
    // exist, so only the working folder can be the reason: one is a regular file, the other is
    // missing.
    const Case cases[] = {
        {{"n", "/no/such/program", {}, std::nullopt, true},
         "could not start /no/such/program: No such file or directory"},
        {{"n", "qm-no-such-program-anywhere", {}, std::nullopt, true},
         "could not start qm-no-such-program-anywhere: No such file or directory"},
        {{"n", QM_COMMAND_CHILD, {"args"}, file, true},
         "working directory does not exist or is not a folder: " + file.string()},
        {{"n", QM_COMMAND_CHILD, {"args"}, dir / "missing", true},
         "working directory does not exist or is not a folder: " + (dir / "missing").string()},
    };
    for (const auto& c : cases) {
        const auto result = capture(c.plan);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.error;
        EXPECT_EQ(std::get<std::string>(result), c.error);
    }
    // Monitor mode: no Started event before the failed Finished.
    std::vector<ExternalCommandEvent> events;
    const std::atomic<bool> stop{false};
    // Shows that the completion callback runs even when no process was started.
    bool completed = false;
    run_monitored_command(
        cases[0].plan, [&](ExternalCommandEvent event) { events.push_back(std::move(event)); }, 4, stop,
        [&] { completed = true; }, short_limits());
    ASSERT_EQ(events.size(), 1u);
    const auto& finished = std::get<ExternalCommandFinished>(events[0]);
    EXPECT_EQ(finished.operation_id, 4u);
    // The text is the same as in capture mode, so both ways of running word a refusal alike.
    EXPECT_EQ(std::get<std::string>(finished.result), cases[0].error);
    EXPECT_TRUE(completed);
}

TEST(ExternalRunner, TimeLimitEndsTheWholeGroup) {
    RunnerLimits limits = short_limits();
    // Short enough for the hanging children below to reach it; the orphan cases further down keep
    // the 30 seconds instead.
    limits.time_limit = 200ms;
    // A child that never ends, one that ignores SIGTERM, and one that leaves a grandchild
    // holding the pipes after it exits: each run reports.
    const auto plain = captured_run(child({"hang"}), limits);
    EXPECT_TRUE(plain.timed_out);
    EXPECT_FALSE(plain.success);
    // Ignoring SIGTERM must only delay the end by the 300 ms grace, after which the child is
    // killed.
    const auto stubborn = captured_run(child({"hang", "ignore-term"}), limits);
    EXPECT_TRUE(stubborn.timed_out);
    EXPECT_EQ(stubborn.exit_code, std::nullopt);  // ended by SIGKILL

    // Any word other than "flood" gives a dot every 100 ms, so "slow" names the paced variant.
    for (const char* writes : {"slow", "flood"}) {
        // The child exits at once while the grandchild keeps both pipes open, so waiting for end
        // of file would run into the time limit. A run that is not timed out shows that the exit
        // of the child itself decides. The dots on standard output are not compared, as their
        // number varies.
        const auto orphaned = captured_run(child({"grandchild", writes}), short_limits());
        EXPECT_FALSE(orphaned.timed_out) << writes;
        EXPECT_TRUE(orphaned.success) << writes;
        EXPECT_EQ(orphaned.stderr_text, "parent done\n") << writes;
    }
}

TEST(ExternalRunner, ChildrenGetAnEnvironmentWithoutSecrets) {
    // Set in the test's own process, since that is where a child's environment comes from.
    ASSERT_EQ(::setenv("QUILLMARK_UPDATE_TOKEN", "secret", 1), 0);
    ASSERT_EQ(::setenv("DEPLOY_API_KEY", "secret", 1), 0);
    ASSERT_EQ(::setenv("QM_PLAIN_VALUE", "kept", 1), 0);
    EXPECT_EQ(captured_run(child({"env", "QUILLMARK_UPDATE_TOKEN"})).stdout_text, "(unset)\n");
    EXPECT_EQ(captured_run(child({"env", "DEPLOY_API_KEY"})).stdout_text, "(unset)\n");
    // The counterpart to the two checks above: an ordinary variable passes, so the environment is
    // filtered and not simply emptied.
    EXPECT_EQ(captured_run(child({"env", "QM_PLAIN_VALUE"})).stdout_text, "kept\n");
    testing::ScratchDir dir;
    auto in_folder = child({"cwd"});
    in_folder.working_directory = dir.path();
    // The child reports its folder with symbolic links resolved, so the expected path has to be
    // resolved too, in case the temporary folder lies behind a link.
    EXPECT_EQ(captured_run(in_folder).stdout_text, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(ExternalRunner, BareNamesComeOnlyFromAbsolutePathEntries) {
    testing::ScratchDir dir;
    // The same tool exists in a relative folder, an absolute one and, further down, the working
    // folder itself, all executable. A wrong lookup therefore finds something and shows up in the
    // result.
    for (const char* folder : {"rel", "abs"}) {
        std::filesystem::create_directories(dir / folder);
        const auto tool = dir.write(std::string(folder) + "/qm-tool", "#!/bin/sh\n");
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    }
    dir.write("qm-tool", "#!/bin/sh\n");
    std::filesystem::permissions(dir / "qm-tool", std::filesystem::perms::owner_all);
    const std::string abs = (dir / "abs").string();
    const std::filesystem::path before = std::filesystem::current_path();
    // Makes "rel", "." and an empty entry point at real tools. The working folder belongs to the
    // whole process, so it is put back at the end; the checks in between do not abort the test,
    // which lets it get there.
    std::filesystem::current_path(dir.path());
    // An empty PATH entry traditionally means the working folder. It is passed over here like
    // "rel" and ".", and the search goes on to the absolute entry behind them.
    EXPECT_EQ(resolve_program("qm-tool", "::rel:.:" + abs), abs + "/qm-tool");
    EXPECT_EQ(resolve_program("qm-tool", ":rel:."), std::nullopt);
    // The trailing slash of the entry must not be doubled in the result.
    EXPECT_EQ(resolve_program("qm-tool", abs + "/:/bin"), abs + "/qm-tool");
    // A name with a slash is a path already: it is not searched for and comes back unchanged, even
    // with an empty PATH.
    EXPECT_EQ(resolve_program("./qm-tool", ""), "./qm-tool");
    std::filesystem::current_path(before);
}

// The window's hand-off: events from the workers, taken in order with a bounded wait.
class EventLog {
public:
    // The channel's two ends come as a pair and are moved into the members, which start out empty.
    EventLog() {
        auto [sender, receiver] = make_channel<ExternalCommandEvent>(0);
        sender_ = std::move(sender);
        receiver_ = std::move(receiver);
    }
    // Each sink owns a copy of the sender, so a worker can send without touching the log object
    // itself.
    ExternalCommandEventSink sink() {
        return [sender = sender_](ExternalCommandEvent event) mutable { sender.send(std::move(event)); };
    }
    // Throws after 60 seconds without an event, so a lost one fails the test instead of hanging
    // it. The std::get around most calls throws as well when the event is of another kind.
    ExternalCommandEvent next() {
        auto event = receiver_.recv_for(60s);
        if (!event) throw std::runtime_error("no event within the bound");
        return std::move(*event);
    }

private:
    Sender<ExternalCommandEvent> sender_;
    Receiver<ExternalCommandEvent> receiver_;
};

TEST(ExternalRunner, MonitoredRunsStopOnRequest) {
    // Declared before the runner and so destroyed after it.
    EventLog log;
    ExternalCommandRunner runner(log.sink(), short_limits());
    runner.start(child({"hang"}, false), 1);
    runner.start(child({"hang", "ignore-term"}, false), 2);
    std::set<std::uint32_t> started;
    // Both runs must have started before the stop, or there would be no process to end. Which one
    // reports first is open, hence the sets here and below.
    for (int i = 0; i < 2; ++i) started.insert(std::get<ExternalCommandStarted>(log.next()).process_id);
    EXPECT_EQ(runner.running(), 2u);
    // The return value counts the runs that were asked to stop, both of them monitored.
    EXPECT_EQ(runner.stop_monitored(), 2u);
    std::set<std::uint64_t> finished;
    for (int i = 0; i < 2; ++i) {
        const auto event = std::get<ExternalCommandFinished>(log.next());
        const auto& run = std::get<MonitoredRun>(event.result);
        EXPECT_TRUE(run.stopped);
        EXPECT_FALSE(run.success);
        // Ties each end to a start: the process id in the result must be one announced earlier.
        EXPECT_TRUE(started.contains(run.process_id));
        finished.insert(event.operation_id);
        // The whole group is gone.
        EXPECT_NE(::kill(-static_cast<pid_t>(run.process_id), 0), 0);
    }
    EXPECT_EQ(finished, (std::set<std::uint64_t>{1, 2}));

    // The runner takes new work after a stop, and the earlier request must not mark this run as
    // stopped. The two empty arguments make the child print nothing.
    runner.start(child({"exit", "3", "", ""}, false), 3);
    (void)std::get<ExternalCommandStarted>(log.next());
    const auto ended = std::get<ExternalCommandFinished>(log.next());
    EXPECT_EQ(std::get<MonitoredRun>(ended.result).exit_code, 3);
    EXPECT_FALSE(std::get<MonitoredRun>(ended.result).stopped);
}

// Stop covers monitor-mode runs only: a capture-mode run goes on to its result. The exit ends it
// at once, a leader that ignores SIGTERM and its group too, long before its time limit.
TEST(ExternalRunner, StopLeavesCaptureRunsAndShutdownEndsThem) {
    EventLog log;
    RunnerLimits limits = short_limits();
    // With both limits at an hour, a run that ends within the test can only have been ended by the
    // shutdown.
    limits.time_limit = std::chrono::hours(1);
    limits.kill_grace = std::chrono::hours(1);  // the exit must not wait for the time limit's grace
    // The process id in the name keeps test programs that run at the same time from sharing the
    // file.
    const std::filesystem::path pid_file =
        std::filesystem::temp_directory_path() / ("qm-runner-" + std::to_string(::getpid()) + ".pid");
    // A file left over from an earlier run would end the wait below at once and name the wrong
    // process.
    std::filesystem::remove(pid_file);
    {
        ExternalCommandRunner runner(log.sink(), limits);
        // The shell puts sleep in the background, writes its process id to the file and waits for
        // it. That gives the run a second process whose end can be checked separately from the
        // shell's.
        runner.start(
            {"sh", "/bin/sh", {"-c", "sleep 600 & echo $! > '" + pid_file.string() + "'; wait"}, std::nullopt, true},
            0);
        runner.start(child({"hang", "ignore-term"}), 0);
        // Neither run is monitored, so none is asked to stop, and the next check finds both still
        // running.
        EXPECT_EQ(runner.stop_monitored(), 0u);
        EXPECT_EQ(runner.running(), 2u);
        const auto bound = std::chrono::steady_clock::now() + 20s;
        std::error_code error;
        // While the file is missing, file_size sets the error; between the shell's creating and
        // writing it, the size is 0. Both mean that the id is not there yet. Shutting down earlier
        // could end the shell before it has started sleep, and the check at the end would have no
        // process to look for.
        while (std::filesystem::file_size(pid_file, error) == 0 || error) {
            if (std::chrono::steady_clock::now() > bound) break;
            std::this_thread::yield();
        }
        runner.shutdown();
    }
    // The events were sent while the runner existed and are read after it is gone. A run cut short
    // by the shutdown reports like one that reached its time limit, with timed_out set.
    for (int i = 0; i < 2; ++i) {
        const auto captured = std::get<ExternalCommandCaptured>(log.next());
        const auto& run = std::get<CapturedRun>(captured.result);
        EXPECT_TRUE(run.timed_out);
        EXPECT_FALSE(run.success);
    }
    std::ifstream pid_text(pid_file);
    pid_t sleeper = 0;
    pid_text >> sleeper;
    // Removed ahead of the assertion, so a failure there does not leave the file behind.
    std::filesystem::remove(pid_file);
    // Without a number in the file the id would stay 0, and /proc has no such entry, so the last
    // check would pass without having looked at a process.
    ASSERT_GT(sleeper, 0);
    // A killed process disappears a little after the signal, so its end is polled for up to 20
    // seconds rather than checked once.
    const auto bound = std::chrono::steady_clock::now() + 20s;
    while (!process_gone(sleeper) && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    EXPECT_TRUE(process_gone(sleeper)) << "the shell's child outlived the exit";
}

}  // namespace
}  // namespace quillmark
