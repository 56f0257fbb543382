// A test that runs far past its steps' own time limits is stuck where no limit reaches (an X call
// waiting on a server that stopped answering, a program that stopped answering its window).
// Before the test runner kills it, and with it the output that would say where, every thread of
// the test and of the processes it started is listed with what it waits in, and with a debugger
// at hand their stacks too; then the test ends as failed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

// The runner's limit is 120 s: the report, stacks included, must be out before it.
constexpr auto stuck_after = 85s;

std::string first_line(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The fields of /proc/<pid>/stat after the command's closing parenthesis.
std::vector<std::string> stat_fields(pid_t pid) {
    const std::string line = first_line("/proc/" + std::to_string(pid) + "/stat");
    const auto close = line.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream rest(line.substr(close + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// This process and every process below it.
std::vector<pid_t> family() {
    std::vector<pid_t> found = {::getpid()};
    std::vector<std::pair<pid_t, pid_t>> parents;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        const auto fields = stat_fields(pid);
        if (fields.size() > 1) parents.emplace_back(pid, static_cast<pid_t>(std::stol(fields[1])));
    }
    for (std::size_t at = 0; at < found.size(); ++at) {
        for (const auto& [pid, parent] : parents) {
            if (parent == found[at]) found.push_back(pid);
        }
    }
    return found;
}

void list_threads(pid_t pid, std::string& out) {
    const std::filesystem::path process = "/proc/" + std::to_string(pid);
    std::string command = first_line(process / "cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    out += "process " + std::to_string(pid) + ": " + command.substr(0, 200) + "\n";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(process / "task", error)) {
        const auto fields = stat_fields(static_cast<pid_t>(std::stol(task.path().filename().string())));
        out += "  thread " + task.path().filename().string() + " " + first_line(task.path() / "comm") + " state " +
               (fields.empty() ? "?" : fields[0]) + " waits in " + first_line(task.path() / "wchan") + "\n";
    }
}

bool debugger_at_hand() { return run({"sh", "-c", "command -v gdb"}, {}, 5s).status == 0; }

// The debugger writes to a file: its output through a pipe to this process, stopped while it
// reads the stacks, could fill the pipe and wait for ever.
void add_stacks(pid_t pid, std::string& out) {
    ScratchFolder scratch;
    const auto file = scratch.path / "stacks.txt";
    const auto result = run({"sh", "-c", "exec gdb -p \"$0\" -batch -ex 'thread apply all bt 20' >\"$1\" 2>&1",
                             std::to_string(pid), file.string()},
                            {}, 12s);
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("#") || line.starts_with("Thread ")) out += "    " + line + "\n";
    }
    if (result.timed_out) out += "    (the debugger ran out of time)\n";
}

class HangReport : public ::testing::EmptyTestEventListener {
public:
    HangReport() : watcher_([this] { watch(); }) {}
    ~HangReport() override {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        watcher_.join();
    }

    void OnTestStart(const ::testing::TestInfo& test) override {
        std::lock_guard lock(mutex_);
        name_ = std::string(test.test_suite_name()) + "." + test.name();
        started_ = std::chrono::steady_clock::now();
        running_ = true;
        ++serial_;
        changed_.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard lock(mutex_);
        running_ = false;
        changed_.notify_all();
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        while (!ending_) {
            if (!running_) {
                changed_.wait(lock);
                continue;
            }
            const auto serial = serial_;
            const auto deadline = started_ + stuck_after;
            changed_.wait_until(lock, deadline, [&] { return ending_ || serial_ != serial || !running_; });
            if (ending_ || serial_ != serial || !running_) continue;
            const std::string name = name_;
            lock.unlock();
            report(name);
            std::_Exit(1);
        }
    }

    static void report(const std::string& name) {
        std::string out = "\n" + name + " has run " + std::to_string(stuck_after.count()) +
                          " s, past its steps' own limits; where its threads and those of its processes wait:\n";
        const auto pids = family();
        for (const pid_t pid : pids) list_threads(pid, out);
        std::fputs(out.c_str(), stderr);
        std::fflush(stderr);
        if (!debugger_at_hand()) return;
        out.clear();
        for (const pid_t pid : pids) {
            // The stacks of this test and of the editor; helpers (Xvfb, openbox, setpriv) only listed.
            const std::string command = first_line("/proc/" + std::to_string(pid) + "/comm");
            if (pid != ::getpid() && command != "quillmark") continue;
            out += "stacks of " + std::to_string(pid) + " (" + command + "):\n";
            add_stacks(pid, out);
        }
        std::fputs(out.c_str(), stderr);
        std::fflush(stderr);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string name_;
    std::chrono::steady_clock::time_point started_;
    std::uint64_t serial_ = 0;
    bool running_ = false;
    bool ending_ = false;
    std::thread watcher_;
};

// The listener list owns and deletes what is appended, after the last test.
[[maybe_unused]] const bool appended = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new HangReport);
    return true;
}();

}  // namespace
}  // namespace quillmark::system_test
