// What the benchmarks that generate inputs share: the folder they write them to, a small fast
// generator, so the inputs are the same on every run, English words, and the timing of a peer
// program run as a process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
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

// Runs a program (looked up on PATH unless the path is given) with its output to /dev/null; the
// seconds it took, or -1 when it could not be started.
inline double process_seconds(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace quillmark::bench
