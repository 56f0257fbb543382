#include "quillmark/base/io_error.hpp"

#include <cstring>

namespace quillmark {

std::string io_error_text(int error) {
    // The thread-safe GNU form: it returns a pointer to the message, not always into the buffer.
    char buffer[256] = {};
    const char* message = ::strerror_r(error, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(error) + ")";
}

std::string io_error_text(const std::error_code& code) {
    if (code.category() == std::system_category() || code.category() == std::generic_category()) {
        return io_error_text(code.value());
    }
    return code.message();
}

}  // namespace quillmark
