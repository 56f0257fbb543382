// Starting the program's named threads (quillmark-file-io, quillmark-syntax, …). The name shows
// in debuggers and process listings; the system keeps at most 15 bytes of it.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <thread>

namespace quillmark {

// The thread, or the system's reason for refusing to start it.
[[nodiscard]] std::expected<std::thread, std::string> spawn_named_thread(std::string name, std::function<void()> body);

}  // namespace quillmark
