#include "quillmark/files/atomic_write.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <random>
#include <utility>

#include "quillmark/documents/utf8.hpp"

namespace quillmark {

namespace {

constexpr std::size_t buffer_capacity = 64 * 1024;
// A name clash is never an error, but a folder that clashes this often is not random chance.
constexpr int max_name_attempts = 64;
// Same limit as the kernel's for following links.
constexpr int max_link_hops = 40;
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t random_length = 6;

AtomicWriteError io_error(std::error_code code) { return {AtomicWriteError::Kind::io, code, code.message()}; }
AtomicWriteError io_error(int err) { return io_error(std::error_code(err, std::generic_category())); }
AtomicWriteError errno_error() { return io_error(errno); }

AtomicWriteError not_a_file_error() {
    return {AtomicWriteError::Kind::not_a_file, std::make_error_code(std::errc::is_a_directory), "path is a directory"};
}

AtomicWriteError symlink_error() {
    return {AtomicWriteError::Kind::symlink, std::make_error_code(std::errc::operation_not_permitted),
            "path is a symbolic link"};
}

AtomicWriteError abandoned_error() {
    return {AtomicWriteError::Kind::abandoned, std::make_error_code(std::errc::bad_file_descriptor),
            "the write was abandoned"};
}

bool names_a_file(const std::filesystem::path& path) {
    const auto name = path.filename();
    return !name.empty() && name != "." && name != "..";
}

// Random characters from the alphabet; each byte below 248 maps evenly onto 62 characters.
std::string random_suffix() {
    std::string out;
    while (out.size() < random_length) {
        std::array<unsigned char, 16> bytes{};
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
            std::random_device device;
            for (auto& b : bytes) b = static_cast<unsigned char>(device());
        }
        for (unsigned char b : bytes) {
            if (b < 248 && out.size() < random_length) out.push_back(alphabet[b % alphabet.size()]);
        }
    }
    return out;
}

// Follows the chain of links from `path` to the file it finally names (which may not exist yet).
std::expected<std::filesystem::path, AtomicWriteError> final_link_target(std::filesystem::path path) {
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return path;
            return std::unexpected(errno_error());
        }
        if (!S_ISLNK(st.st_mode)) return path;
        if (hops == max_link_hops) return std::unexpected(io_error(ELOOP));
        std::error_code ec;
        auto link = std::filesystem::read_symlink(path, ec);
        if (ec) return std::unexpected(io_error(ec));
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
}

std::expected<void, AtomicWriteError> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Makes the renamed file durable in its folder. The new contents are already in place when
// this runs, so a failure here cannot be reported as "the old file is unchanged"; it is ignored.
void sync_folder(const std::filesystem::path& folder) {
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    (void)::fsync(dir);
    ::close(dir);
}

}  // namespace

std::string temporary_file_name(std::string_view file_name) {
    // "." + name + "." + suffix must fit the file system's name limit.
    constexpr std::size_t name_max = NAME_MAX;
    const std::size_t room = name_max - 2 - random_length;
    if (file_name.size() > room) {
        // Cut on a UTF-8 character boundary so the name stays readable.
        file_name = file_name.substr(0, floor_utf8_boundary(file_name, room));
    }
    std::string name;
    name.reserve(file_name.size() + 2 + random_length);
    name += '.';
    name += file_name;
    name += '.';
    name += random_suffix();
    return name;
}

std::expected<AtomicFileWriter, AtomicWriteError> AtomicFileWriter::create(const std::filesystem::path& target,
                                                                           SymlinkPolicy policy) {
    if (!names_a_file(target)) return std::unexpected(not_a_file_error());

    std::filesystem::path destination = target;
    struct stat st {};
    bool exists = false;
    if (policy == SymlinkPolicy::follow) {
        auto resolved = final_link_target(target);
        if (!resolved) return std::unexpected(resolved.error());
        destination = std::move(*resolved);
        if (!names_a_file(destination)) return std::unexpected(not_a_file_error());
    }
    if (::lstat(destination.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return std::unexpected(symlink_error());
        // The rename would fail the same way; failing now spares writing the whole file first.
        if (S_ISDIR(st.st_mode)) return std::unexpected(io_error(EISDIR));
        exists = true;
    } else if (errno != ENOENT) {
        return std::unexpected(errno_error());
    }

    // Over an existing file the temporary file stays private until it gets the file's own mode at
    // commit; a new file gets the usual mode for new files (the umask applies).
    const mode_t mode = exists ? 0600 : 0666;
    const auto folder = destination.parent_path();
    const auto name = destination.filename().string();
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        auto temporary = folder / temporary_file_name(name);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) return AtomicFileWriter(fd, std::move(destination), std::move(temporary));
        if (errno == EINTR) continue;
        if (errno != EEXIST) return std::unexpected(errno_error());
    }
    return std::unexpected(io_error(EEXIST));
}

AtomicFileWriter::AtomicFileWriter(int fd, std::filesystem::path destination, std::filesystem::path temporary)
    : fd_(fd), destination_(std::move(destination)), temporary_(std::move(temporary)) {
    buffer_.reserve(buffer_capacity);
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)),
      buffer_(std::move(other.buffer_)) {}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
    if (this != &other) {
        abandon();
        fd_ = std::exchange(other.fd_, -1);
        destination_ = std::move(other.destination_);
        temporary_ = std::move(other.temporary_);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

AtomicFileWriter::~AtomicFileWriter() { abandon(); }

void AtomicFileWriter::abandon() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
    buffer_.clear();
}

AtomicWriteError AtomicFileWriter::fail(int err) {
    abandon();
    return io_error(err);
}

std::expected<void, AtomicWriteError> AtomicFileWriter::write_out(std::string_view bytes) {
    auto written = write_all(fd_, bytes);
    if (!written) abandon();
    return written;
}

std::expected<void, AtomicWriteError> AtomicFileWriter::write(std::string_view bytes) {
    if (fd_ < 0) return std::unexpected(abandoned_error());
    if (buffer_.size() + bytes.size() <= buffer_capacity) {
        buffer_.append(bytes);
        return {};
    }
    if (!buffer_.empty()) {
        if (auto flushed = write_out(buffer_); !flushed) return flushed;
        buffer_.clear();
    }
    if (bytes.size() >= buffer_capacity) return write_out(bytes);
    buffer_.append(bytes);
    return {};
}

std::expected<void, AtomicWriteError> AtomicFileWriter::commit() {
    if (fd_ < 0) return std::unexpected(abandoned_error());
    if (!buffer_.empty()) {
        if (auto flushed = write_out(buffer_); !flushed) return flushed;
        buffer_.clear();
    }

    // The target as it is now, not as it was when the write began.
    struct stat target {};
    if (::lstat(destination_.c_str(), &target) == 0) {
        if (S_ISLNK(target.st_mode)) {
            // A link appeared in the meantime: never replace a link under either policy.
            abandon();
            return std::unexpected(symlink_error());
        }
        if (!S_ISDIR(target.st_mode)) {
            struct stat own {};
            if (::fstat(fd_, &own) != 0) return std::unexpected(fail(errno));
            if (own.st_uid != target.st_uid || own.st_gid != target.st_gid) {
                // Only a privileged writer may give the file away; keeping the group alone is
                // often still allowed. A writer that may do neither still saves the contents.
                if (::fchown(fd_, target.st_uid, target.st_gid) != 0)
                    (void)::fchown(fd_, static_cast<uid_t>(-1), target.st_gid);
            }
            // After fchown, which clears set-id bits.
            if (::fchmod(fd_, target.st_mode & 07777) != 0) {
                return std::unexpected(fail(errno));
            }
        }
    } else if (errno != ENOENT) {
        return std::unexpected(fail(errno));
    }

    if (::fsync(fd_) != 0) return std::unexpected(fail(errno));
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temporary_.c_str());
        return std::unexpected(io_error(err));
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary_.c_str());
        return std::unexpected(io_error(err));
    }
    sync_folder(destination_.parent_path());
    return {};
}

std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::span<const std::string_view> chunks,
                                                            SymlinkPolicy policy) {
    auto writer = AtomicFileWriter::create(target, policy);
    if (!writer) return std::unexpected(writer.error());
    for (std::string_view chunk : chunks) {
        if (auto written = writer->write(chunk); !written) return written;
    }
    return writer->commit();
}

std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                            SymlinkPolicy policy) {
    return write_file_atomically(target, std::span<const std::string_view>(&bytes, 1), policy);
}

}  // namespace quillmark
