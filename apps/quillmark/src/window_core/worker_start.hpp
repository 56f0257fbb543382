// Starting the long-lived threads of the main window: workers and result-stream forwarders, all in
// the window's one `ThreadGroup`, which stops and joins them newest first when the application state
// goes. A thread the system refuses to start ends the program with a message that names it
// ("failed to start file I/O worker: …"). Short jobs (a folder listing, a results file's read or
// write) run on threads that the window's lingering threads own instead (`start_job`).
#pragma once

#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "quillmark/concurrency/lingering_threads.hpp"
#include "quillmark/concurrency/thread_group.hpp"

namespace quillmark::app {

// `what` names the thread in the message ("file I/O worker", "syntax worker", …). The body returns
// promptly once its stop token asks.
void start_worker_or_exit(ThreadGroup& threads, std::string thread_name, std::string_view what,
                          std::function<void(std::stop_token)> body);

// Runs a short job on a named thread of its own that `owner` keeps until it has ended and is joined
// (the jobs that ended before are joined first). A job still held inside a system call at the end
// never holds the exit: the program ends the process with it. The system's reason when it refuses
// the thread.
[[nodiscard]] std::expected<void, std::string> start_job(LingeringThreads& owner, std::string thread_name,
                                                         std::function<void()> body);

}  // namespace quillmark::app
