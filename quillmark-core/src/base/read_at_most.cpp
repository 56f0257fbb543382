#include "quillmark/base/read_at_most.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillmark {

std::expected<std::string, int> read_at_most(int fd, std::size_t cap, std::size_t size_hint) {
    std::string bytes;
    bytes.resize(std::min(cap, size_hint + 4096));
    std::size_t filled = 0;
    while (filled < cap) {
        if (filled == bytes.size()) bytes.resize(std::min(cap, bytes.size() * 2));
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace quillmark
