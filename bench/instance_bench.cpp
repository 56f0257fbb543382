// A second launch of the built program handing one file to a running listener of its profile,
// from the process's start to its exit, against a bare start of `qm-inspect parse-args` with the
// same command line, both run in the same loop; `x_parse_args` is the ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quillmark/instance/instance_transport.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quillmark;

// Seconds from the spawn to the reaped exit; negative when it did not end with status 0.
double run_seconds(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void handoff_vs_parse_args(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("quillmark-instance-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "profile");
    fs::create_directories(folder / "run");
    ::chmod((folder / "run").c_str(), 0700);
    std::ofstream(folder / "handed.txt") << "text\n";
    // The launches find the listener through the same runtime folder; none opens a display.
    ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path profile = fs::canonical(folder / "profile");
    auto outcome = run_instance_handoff({profile / "settings.json", {}, runtime_folder_inputs_from_environment(), {}});
    auto* listening = std::get_if<InstanceListening>(&outcome);
    if (listening == nullptr) {
        state.SkipWithError("could not listen for second launches");
        fs::remove_all(folder);
        return;
    }
    const std::vector<std::string> command_line = {"-settingsDir=" + profile.string(),
                                                   (folder / "handed.txt").string()};
    std::vector<std::string> launch = {QUILLMARK_BINARY};
    launch.insert(launch.end(), command_line.begin(), command_line.end());
    std::vector<std::string> peer = {QM_INSPECT_BINARY, "parse-args"};
    peer.insert(peer.end(), command_line.begin(), command_line.end());

    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const double handed = run_seconds(launch);
        if (handed < 0 || !listening->second_launches.try_recv()) {
            state.SkipWithError("the second launch did not hand its file over");
            break;
        }
        ours += handed;
        state.PauseTiming();
        const double parsed = run_seconds(peer);
        state.ResumeTiming();
        if (parsed < 0) {
            state.SkipWithError("qm-inspect parse-args failed");
            break;
        }
        theirs += parsed;
    }
    if (theirs > 0) {
        state.counters["handoff_ms"] = ours * 1000 / static_cast<double>(state.iterations());
        state.counters["parse_args_ms"] = theirs * 1000 / static_cast<double>(state.iterations());
        state.counters["x_parse_args"] = ours / theirs;
    }
    listening->listener.reset();
    fs::remove_all(folder);
}
BENCHMARK(handoff_vs_parse_args)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

}  // namespace
