// Opening a web address or file with the system's default handler: the desktop's opener
// (xdg-open here) started detached, without a shell, the address as its one argument.
#pragma once

#include <expected>
#include <string>

namespace quillmark::app {

// The system's reason when the opener cannot be started, in words a user can act on.
[[nodiscard]] std::expected<void, std::string> open_with_default_handler(const std::string& address);

// The same with a named opener program, looked up on PATH unless it is a path.
[[nodiscard]] std::expected<void, std::string> open_with_opener(const std::string& opener, const std::string& address);

}  // namespace quillmark::app
