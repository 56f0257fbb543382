// What the benchmarks that generate inputs share: the folder they write them to, a small fast
// generator, so the inputs are the same on every run, English words, and the run of a peer
// program (cat, iconv, rg, diff, qm-inspect, hunspell) measured as a floor in the same run.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace quillmark::bench {

// QM_BENCH_DIR, else /tmp/quillmark-bench; never the source tree.
inline std::filesystem::path bench_dir() {
    const char* text = std::getenv("QM_BENCH_DIR");
    return text ? std::filesystem::path(text) : std::filesystem::path("/tmp/quillmark-bench");
}

struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Common English words (and a few names), each known to an English dictionary.
inline const std::vector<std::string> english_words = {
    "the",   "of",      "and",     "to",      "a",         "in",      "that",    "it",      "was",    "he",
    "I",     "his",     "you",     "is",      "with",      "had",     "for",     "as",      "her",    "at",
    "which", "my",      "have",    "not",     "be",        "on",      "from",    "this",    "upon",   "said",
    "one",   "there",   "we",      "been",    "him",       "all",     "Morning", "Evening", "Holmes", "Watson",
    "door",  "room",    "street",  "London",  "Baker",     "letter",  "clue",    "window",  "matter", "question",
    "night", "singing", "walking", "Nothing", "Something", "morning", "little",  "could",   "would",  "should",
};

struct ProcessRun {
    double seconds = -1;     // -1 when the program could not be started
    double peak_mib = 0;     // the child's largest resident size
    double cpu_seconds = 0;  // the child's processor time, user and system
    int status = -1;
};

// Runs a program (looked up on PATH) with its output to /dev/null.
inline ProcessRun run_process(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    ProcessRun run;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    rusage usage{};
    wait4(pid, &run.status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// The seconds the program took, or -1 when it could not be started.
inline double process_seconds(const std::vector<std::string>& arguments) { return run_process(arguments).seconds; }

}  // namespace quillmark::bench
