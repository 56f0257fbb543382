// The one text of an operating-system error, wherever the program shows one: the system's
// message followed by " (os error N)", so that users and bug reports can tell errors apart even
// when two codes share a message.
#pragma once

#include <string>
#include <system_error>

namespace quillmark {

// `error` is an errno value. Codes the system does not know read as "Unknown error N (os error N)".
[[nodiscard]] std::string io_error_text(int error);
// A code of the system or generic category reads as above; a code of the program's own
// categories reads as its own message.
[[nodiscard]] std::string io_error_text(const std::error_code& code);

}  // namespace quillmark
