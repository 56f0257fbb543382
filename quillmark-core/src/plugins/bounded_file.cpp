/*
 * Measures and reads files by path, refusing anything that is not a regular file. One function
 * answers from the path alone, which suits an early check; the other opens the path once and asks
 * the descriptor, so the file that was checked is the file that is read. Failures come back as
 * values, with the system's message for the error number where there is one.
 */
#include "plugins/bounded_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "quillmark/base/read_at_most.hpp"

namespace quillmark::plugin_files {

namespace {

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string not_regular_text(mode_t mode) {
    return S_ISDIR(mode) ? system_text(EISDIR) : std::string("not a regular file");
}

}  // namespace

std::expected<std::uintmax_t, std::string> regular_file_size(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(system_text(errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular_text(info.st_mode));
    return static_cast<std::uintmax_t>(info.st_size);
}

std::expected<std::string, ReadFailure> read_bounded_regular_file(const std::filesystem::path& path,
                                                                  std::size_t limit) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the type check
    // below could refuse it. O_NOCTTY keeps a terminal device from becoming the controlling
    // terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(ReadFailure{ReadFailure::Kind::system, system_text(errno)});
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(ReadFailure{ReadFailure::Kind::system, system_text(errno)});
    if (!S_ISREG(info.st_mode))
        return std::unexpected(ReadFailure{ReadFailure::Kind::system, not_regular_text(info.st_mode)});
    if (static_cast<std::uintmax_t>(info.st_size) > limit)
        return std::unexpected(ReadFailure{ReadFailure::Kind::too_large, {}});
    // With a limit of 10 this asks for at most 11 bytes, and an eleventh byte makes the check
    // below refuse the file.
    auto bytes = read_at_most(fd, limit + 1, static_cast<std::size_t>(info.st_size));
    if (!bytes) return std::unexpected(ReadFailure{ReadFailure::Kind::system, system_text(bytes.error())});
    if (bytes->size() > limit) return std::unexpected(ReadFailure{ReadFailure::Kind::too_large, {}});
    return std::move(*bytes);
}

}  // namespace quillmark::plugin_files
