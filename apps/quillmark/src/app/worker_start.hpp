// Starting the long-lived threads of the main window: workers and result-stream forwarders, all in
// the window's one `ThreadGroup`, which stops and joins them newest first when the application state
// goes. A thread the system refuses to start ends the program with a message that names it
// ("failed to start file I/O worker: …").
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "quillmark/concurrency/thread_group.hpp"

namespace quillmark::app {

// `what` names the thread in the message ("file I/O worker", "syntax worker", …). The body returns
// promptly once its stop token asks.
void start_worker_or_exit(ThreadGroup& threads, std::string thread_name, std::string_view what,
                          std::function<void(std::stop_token)> body);

}  // namespace quillmark::app
