/*
 * Reads a settings file while checking that the path names the same regular file before, during
 * and after the read. `read_settings_text` compares the path's state with that of the opened
 * descriptor, reads a limited number of bytes and looks at the path once more. A missing file is
 * an empty optional and not an error, and `read_settings_hashed` passes that distinction on.
 */
#include "quillmark/settings/guarded_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "quillmark/base/hash.hpp"
#include "quillmark/base/io_error.hpp"

namespace quillmark {

namespace {

ProfileError io_error(int error) { return profile_error(ProfileErrorKind::io, io_error_text(error)); }

// ENOTDIR counts too: if a parent in the path is a plain file, the settings file cannot exist.
bool is_missing(int error) { return error == ENOENT || error == ENOTDIR; }

// Device and inode identify the file; the mode adds its type and permissions, so a change of
// permissions also counts as a different file.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode;
}

struct FileDescriptor {
    int fd = -1;
    // Closes on every return path; a failed open leaves -1, which is skipped.
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::expected<std::optional<std::string>, ProfileError> read_settings_text(const std::filesystem::path& path) {
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) {
        if (is_missing(errno)) return std::optional<std::string>{};
        return std::unexpected(io_error(errno));
    }
    if (S_ISLNK(before.st_mode)) return std::unexpected(profile_error(ProfileErrorKind::settings_symlink));
    if (static_cast<std::uint64_t>(before.st_size) > profile_settings_limit) {
        return std::unexpected(profile_error(ProfileErrorKind::settings_too_large));
    }

    // O_NONBLOCK keeps a FIFO planted at the path from blocking the open; it is refused below.
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
        // With O_NOFOLLOW, ELOOP means that a symlink took the file's place after the first check.
        if (errno == ELOOP) return std::unexpected(profile_error(ProfileErrorKind::settings_symlink));
        return std::unexpected(io_error(errno));
    }
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0) return std::unexpected(io_error(errno));
    if (!S_ISREG(opened.st_mode)) return std::unexpected(io_error(EINVAL));
    if (!same_file(before, opened)) {
        return std::unexpected(profile_error(ProfileErrorKind::settings_changed_while_reading));
    }

    // Read one byte past the limit, so a file that grew after the size check is still caught.
    auto read = read_at_most(file.fd, profile_settings_limit + 1, static_cast<std::size_t>(opened.st_size));
    if (!read) return std::unexpected(io_error(read.error()));
    std::string bytes = std::move(*read);
    if (bytes.size() > profile_settings_limit) {
        return std::unexpected(profile_error(ProfileErrorKind::settings_too_large));
    }

    // A file replaced by a rename during the read leaves the descriptor on the old one, which just
    // a new look at the path reveals.
    struct stat after {};
    if (::lstat(path.c_str(), &after) != 0) return std::unexpected(io_error(errno));
    if (S_ISLNK(after.st_mode)) return std::unexpected(profile_error(ProfileErrorKind::settings_symlink));
    if (!same_file(opened, after)) {
        return std::unexpected(profile_error(ProfileErrorKind::settings_changed_while_reading));
    }
    return std::optional<std::string>(std::move(bytes));
}

std::expected<std::optional<std::string>, ProfileError> read_settings_hashed(const std::filesystem::path& path) {
    auto text = read_settings_text(path);
    if (!text) return std::unexpected(std::move(text.error()));
    // No file gives no digest, which differs from the digest of an empty file.
    if (!*text) return std::optional<std::string>{};
    return std::optional<std::string>(sha256_hex(**text));
}

}  // namespace quillmark
