// Starting the long-lived workers of the main window. A worker the system refuses to start
// ends the program with a message that names it ("failed to start file I/O worker: …").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace quillmark::app {

// `what` names the worker in the message ("file I/O worker", "syntax worker", …).
[[nodiscard]] std::thread start_worker_or_exit(std::string thread_name, std::string_view what,
                                               std::function<void()> body);

}  // namespace quillmark::app
