// Starting the program's named threads (quillmark-file-io, quillmark-syntax, …). The name shows
// in debuggers and process listings; the system keeps at most 15 bytes of it. A worker gets a
// stop token: its owner asks it to stop and joins it (std::jthread), and the worker's blocking
// waits wake through stop callbacks, so it returns promptly when asked.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

namespace quillmark {

// The thread, or the system's reason for refusing to start it.
[[nodiscard]] std::expected<std::thread, std::string> spawn_named_thread(std::string name, std::function<void()> body);

// As above for a body that watches a stop token; destroying the thread asks it to stop and joins it.
[[nodiscard]] std::expected<std::jthread, std::string> spawn_named_worker(std::string name,
                                                                          std::function<void(std::stop_token)> body);

// A worker whose end can be seen without joining: `ended` turns true as its body returns.
struct TrackedThread {
    std::jthread thread;
    std::shared_ptr<const std::atomic<bool>> ended;
};

[[nodiscard]] std::expected<TrackedThread, std::string> spawn_tracked_thread(std::string name,
                                                                             std::function<void(std::stop_token)> body);

}  // namespace quillmark
