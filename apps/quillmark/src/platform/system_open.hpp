// Opening a web address or file with the system's default handler: the desktop's opener
// (xdg-open here) started detached, without a shell, the address as its one argument.
#pragma once

#include <expected>
#include <string>

namespace quillmark::app {

// The system's reason when the opener cannot be started.
[[nodiscard]] std::expected<void, std::string> open_with_default_handler(const std::string& address);

}  // namespace quillmark::app
