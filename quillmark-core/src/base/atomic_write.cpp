#include "quillmark/base/atomic_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "quillmark/base/io_error.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

constexpr std::size_t buffer_capacity = 64 * 1024;
// A name clash is never an error, but a folder that clashes this often is not random chance.
constexpr int max_name_attempts = 64;
// Same limit as the kernel's for following links.
constexpr int max_link_hops = 40;
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t random_length = 6;
constexpr std::size_t copy_block = 64 * 1024;

// Temporaries last written before this moment belong to runs that ended; later ones may be
// another instance's save in progress.
const std::int64_t process_start_nanoseconds =
    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();

AtomicWriteError io_error(std::error_code code) { return {AtomicWriteError::Kind::io, code, io_error_text(code)}; }
AtomicWriteError io_error(int err) { return io_error(std::error_code(err, std::generic_category())); }
AtomicWriteError errno_error() { return io_error(errno); }

AtomicWriteError not_a_file_error() {
    return {AtomicWriteError::Kind::not_a_file, std::make_error_code(std::errc::is_a_directory), "path is a directory"};
}

AtomicWriteError not_regular_error() {
    return {AtomicWriteError::Kind::not_a_file, std::make_error_code(std::errc::invalid_argument),
            "not a regular file"};
}

AtomicWriteError read_only_error(int err) {
    return {AtomicWriteError::Kind::read_only, std::error_code(err, std::generic_category()), "the file is read-only"};
}

AtomicWriteError folder_read_only_error(int err) {
    return {AtomicWriteError::Kind::folder_read_only, std::error_code(err, std::generic_category()),
            "the folder is read-only"};
}

AtomicWriteError changed_error() {
    return {AtomicWriteError::Kind::changed, std::make_error_code(std::errc::operation_canceled),
            "the file changed on disk"};
}

bool is_permission_error(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Whether this process may write the file (its effective ids, as the open for writing would
// be judged); the folder's permission to rename over it does not count.
std::expected<void, AtomicWriteError> check_writable(const std::filesystem::path& path) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return {};
    const int err = errno;
    if (is_permission_error(err)) return std::unexpected(read_only_error(err));
    if (err == ENOENT) return {};
    return std::unexpected(io_error(err));
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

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

// Makes `to` hold exactly the bytes of `from` (both from their start), synced to the disk.
// `first_block_written` runs once, after the first bytes went into `to`.
std::expected<void, int> copy_contents(int from, int to, const std::function<void()>& first_block_written = {}) {
    std::vector<char> block(copy_block);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(from, block.data(), block.size(), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (got == 0) break;
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(got)) {
            const ssize_t put = ::pwrite(to, block.data() + done, static_cast<std::size_t>(got) - done,
                                         offset + static_cast<off_t>(done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(errno);
            }
            done += static_cast<std::size_t>(put);
        }
        if (offset == 0 && first_block_written) first_block_written();
        offset += got;
    }
    if (::ftruncate(to, offset) != 0 || ::fsync(to) != 0) return std::unexpected(errno);
    return {};
}

// Creates a file of `mode` under a fresh temporary name for `name` in `folder`, locked for as long
// as it is open, so that no clean-up of another run takes it for a leftover meanwhile.
std::expected<std::pair<int, std::filesystem::path>, AtomicWriteError> create_temporary(
    const std::filesystem::path& folder, const std::string& name, mode_t mode) {
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        auto temporary = folder / temporary_file_name(name);
        const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            (void)::flock(fd, LOCK_EX | LOCK_NB);  // a fresh file: nobody else can hold it
            return std::pair{fd, std::move(temporary)};
        }
        if (errno == EINTR || errno == EEXIST) continue;
        if (is_permission_error(errno)) return std::unexpected(folder_read_only_error(errno));
        return std::unexpected(errno_error());
    }
    return std::unexpected(io_error(EEXIST));
}

constexpr std::string_view rescue_infix = ".rescue-";

// The file name cut so that "." + name + `infix` + the random suffix fits the file system's limit.
std::string_view shortened_name(std::string_view file_name, std::string_view infix = ".") {
    constexpr std::size_t name_max = NAME_MAX;
    const std::size_t room = name_max - 1 - infix.size() - random_length;
    if (file_name.size() > room) {
        // Cut on a UTF-8 character boundary so the name stays readable.
        file_name = file_name.substr(0, floor_utf8_boundary(file_name, room));
    }
    return file_name;
}

// Looked at for every entry of a folder on every open (thousands of files in one folder), so
// it compares in place instead of building the expected name.
bool has_name_form(std::string_view candidate, std::string_view file_name, std::string_view infix) {
    const std::string_view name = shortened_name(file_name, infix);
    if (candidate.size() != 1 + name.size() + infix.size() + random_length || !candidate.starts_with('.')) return false;
    candidate.remove_prefix(1);
    if (!candidate.starts_with(name)) return false;
    candidate.remove_prefix(name.size());
    if (!candidate.starts_with(infix)) return false;
    candidate.remove_prefix(infix.size());
    return candidate.find_first_not_of(alphabet) == std::string_view::npos;
}

bool is_temporary_file_name(std::string_view candidate, std::string_view file_name) {
    return has_name_form(candidate, file_name, ".");
}

// Whether a writer still holds the file open (its lock); the lock stays taken when it was free.
enum class Holder : std::uint8_t { none, writer, unknown };
Holder lock_holder(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Holder::none;
    return errno == EWOULDBLOCK ? Holder::writer : Holder::unknown;
}

std::int64_t modified_nanoseconds(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

void remove_leftover_temporaries(const std::filesystem::path& target) {
    const auto folder = target.parent_path();
    const std::string name = target.filename().string();
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return;
    const int folder_fd = ::dirfd(listing);
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(listing)) {
        // Rescue copies have a form of their own and are never taken for leftovers.
        if (!is_temporary_file_name(entry->d_name, name)) continue;
        struct stat info {};
        if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Whatever its mode: a run killed after giving a temporary the file's mode leaves it so.
        if (!S_ISREG(info.st_mode) || info.st_uid != user) continue;
        if (modified_nanoseconds(info) >= process_start_nanoseconds) continue;
        Descriptor open_leftover(::openat(folder_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // A save of another run still writing it holds its lock.
        if (open_leftover.get() >= 0 && lock_holder(open_leftover.get()) == Holder::writer) continue;
        (void)::unlinkat(folder_fd, entry->d_name, 0);
    }
    ::closedir(listing);
}

// Stops the save at a named step while a test asks for it, so that the test can end the
// process right there. Only builds made for tests have it; QUILLMARK_TEST_PAUSE_SAVE_AT holds
// "step:marker file", and the marker is written when the save stops.
void save_step(std::string_view step) {
#ifdef QUILLMARK_TEST_HOOKS
    const char* wanted = std::getenv("QUILLMARK_TEST_PAUSE_SAVE_AT");
    if (wanted == nullptr) return;
    const std::string_view request(wanted);
    const std::size_t colon = request.find(':');
    if (colon == std::string_view::npos || request.substr(0, colon) != step) return;
    const std::string marker(request.substr(colon + 1));
    if (std::FILE* file = std::fopen(marker.c_str(), "w")) {
        std::fputs(std::string(step).c_str(), file);
        std::fclose(file);
    }
    for (;;) ::pause();
#else
    (void)step;
#endif
}

// Gives the complete file `from` the name of a rescue copy of `destination` beside it, without
// replacing anything there; false when that name is taken.
std::expected<bool, int> link_as_rescue(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    return std::unexpected(errno);
}

// The rescue copy of `destination` (open as `original`, with `info`): the caller's backup when it
// is whole and can take a second name, else a copy made now. Either way it is complete and synced
// before it gets its name, so a file named as a rescue copy never holds half of the old bytes.
// The returned descriptor holds the copy's lock.
std::expected<std::pair<int, std::filesystem::path>, AtomicWriteError> make_rescue_copy(
    const std::filesystem::path& destination, int original, const struct stat& info,
    const std::optional<std::filesystem::path>& existing_copy) {
    const std::filesystem::path folder = destination.parent_path();
    const std::string name = destination.filename().string();
    const auto name_it = [&](const std::filesystem::path& whole) -> std::expected<std::filesystem::path, int> {
        for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
            const std::filesystem::path candidate = folder / rescue_copy_file_name(name);
            auto linked = link_as_rescue(whole, candidate);
            if (!linked) return std::unexpected(linked.error());
            if (*linked) return candidate;
        }
        return std::unexpected(EEXIST);
    };
    if (existing_copy) {
        Descriptor backup(::open(existing_copy->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat copy_info {};
        if (backup.get() >= 0 && ::fstat(backup.get(), &copy_info) == 0 && S_ISREG(copy_info.st_mode) &&
            copy_info.st_size == info.st_size && copy_info.st_dev == info.st_dev &&
            ::flock(backup.get(), LOCK_EX | LOCK_NB) == 0) {
            if (auto named = name_it(*existing_copy)) {
                sync_folder_to_disk(folder);
                const int fd = ::dup(backup.get());
                if (fd >= 0) return std::pair{fd, std::move(*named)};
                ::unlink(named->c_str());
            }
        }
    }
    auto created = create_temporary(folder, name, 0600);
    if (!created) return std::unexpected(created.error());
    Descriptor copy(created->first);
    const std::filesystem::path temporary = created->second;
    if (auto copied = copy_contents(original, copy.get()); !copied) {
        ::unlink(temporary.c_str());
        return std::unexpected(io_error(copied.error()));
    }
    auto named = name_it(temporary);
    ::unlink(temporary.c_str());
    if (!named) return std::unexpected(io_error(named.error()));
    sync_folder_to_disk(folder);
    const int fd = ::dup(copy.get());
    if (fd < 0) {
        const int err = errno;
        ::unlink(named->c_str());
        return std::unexpected(io_error(err));
    }
    return std::pair{fd, std::move(*named)};
}

}  // namespace

// Makes the renamed file durable in its folder. The new contents are already in place when
// this runs, so a failure here cannot be reported as "the old file is unchanged"; it is ignored.
void sync_folder_to_disk(const std::filesystem::path& folder) {
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    (void)::fsync(dir);
    ::close(dir);
}

std::string temporary_file_name(std::string_view file_name) {
    return "." + std::string(shortened_name(file_name)) + "." + random_suffix();
}

std::string rescue_copy_file_name(std::string_view file_name) {
    return "." + std::string(shortened_name(file_name, rescue_infix)) + std::string(rescue_infix) + random_suffix();
}

bool is_rescue_copy_name(std::string_view candidate, std::string_view file_name) {
    return has_name_form(candidate, file_name, rescue_infix);
}

namespace {

// Whether the open file holds exactly `bytes`.
bool holds_bytes(int fd, std::string_view bytes) {
    std::vector<char> block(copy_block);
    std::size_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return offset == bytes.size();
        const auto count = static_cast<std::size_t>(got);
        if (offset + count > bytes.size() || std::memcmp(block.data(), bytes.data() + offset, count) != 0) return false;
        offset += count;
    }
}

}  // namespace

std::vector<RescueCopy> interrupted_save_copies(const std::filesystem::path& target,
                                                std::optional<std::string_view> current_bytes) {
    std::vector<RescueCopy> found;
    const auto folder = target.parent_path();
    const std::string name = target.filename().string();
    if (name.empty()) return found;
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return found;
    const int folder_fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (!is_rescue_copy_name(entry->d_name, name)) continue;
        Descriptor copy(::openat(folder_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (copy.get() < 0 || ::fstat(copy.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // A save still running holds its copy's lock: that save was not interrupted.
        if (lock_holder(copy.get()) != Holder::none) continue;
        // A save stopped before it touched the file leaves a copy of what the file still holds:
        // it protects nothing.
        if (current_bytes && static_cast<std::uint64_t>(info.st_size) == current_bytes->size() &&
            holds_bytes(copy.get(), *current_bytes)) {
            (void)::unlinkat(folder_fd, entry->d_name, 0);
            continue;
        }
        found.push_back(
            RescueCopy{folder / entry->d_name, static_cast<std::uint64_t>(info.st_size), modified_nanoseconds(info)});
    }
    ::closedir(listing);
    std::sort(found.begin(), found.end(), [](const RescueCopy& a, const RescueCopy& b) {
        return a.modified_unix_nanoseconds > b.modified_unix_nanoseconds;
    });
    return found;
}

std::expected<void, AtomicWriteError> restore_rescue_copy(const std::filesystem::path& target,
                                                          const std::filesystem::path& rescue) {
    Descriptor copy(::open(rescue.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (copy.get() < 0) return std::unexpected(errno_error());
    struct stat info {};
    if (::fstat(copy.get(), &info) != 0) return std::unexpected(errno_error());
    if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular_error());
    // A rescue copy of the torn file would be the newest one, taken at the next open for the
    // bytes from before the interrupted save; until the old bytes are back their copy stays.
    auto writer = AtomicFileWriter::create(
        target, AtomicWriteOptions{.symlinks = SymlinkPolicy::follow, .without_rescue_copy = true});
    if (!writer) return std::unexpected(writer.error());
    std::vector<char> block(copy_block);
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(copy.get(), block.data(), block.size(), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno_error());
        }
        if (got == 0) break;
        if (auto written = writer->write(std::string_view(block.data(), static_cast<std::size_t>(got))); !written) {
            return written;
        }
        offset += got;
    }
    if (auto committed = writer->commit(); !committed) return std::unexpected(committed.error());
    save_step("restore_committed");
    // Only once the old bytes are back in the file does their copy go.
    if (::unlink(rescue.c_str()) != 0) return std::unexpected(errno_error());
    sync_folder_to_disk(rescue.parent_path());
    return {};
}

std::expected<AtomicFileWriter, AtomicWriteError> AtomicFileWriter::create(const std::filesystem::path& target,
                                                                           SymlinkPolicy policy) {
    return create(target, AtomicWriteOptions{policy, std::nullopt, std::nullopt});
}

std::expected<AtomicFileWriter, AtomicWriteError> AtomicFileWriter::create(const std::filesystem::path& target,
                                                                           const AtomicWriteOptions& options) {
    if (!names_a_file(target)) return std::unexpected(not_a_file_error());

    std::filesystem::path destination = target;
    struct stat st {};
    bool exists = false;
    if (options.symlinks == SymlinkPolicy::follow) {
        auto resolved = final_link_target(target);
        if (!resolved) return std::unexpected(resolved.error());
        destination = std::move(*resolved);
        if (!names_a_file(destination)) return std::unexpected(not_a_file_error());
    }
    if (::lstat(destination.c_str(), &st) == 0) {
        // The rename would fail the same way; failing now spares writing the whole file first.
        if (S_ISDIR(st.st_mode)) return std::unexpected(io_error(EISDIR));
        // Whatever else holds the name only loses it.
        if (options.symlinks != SymlinkPolicy::replace) {
            if (S_ISLNK(st.st_mode)) return std::unexpected(symlink_error());
            if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular_error());
            if (auto writable = check_writable(destination); !writable) return std::unexpected(writable.error());
            exists = true;
        }
    } else if (errno != ENOENT) {
        return std::unexpected(errno_error());
    }

    remove_leftover_temporaries(destination);
    // Over an existing file the temporary file stays private until it gets the file's own mode at
    // commit; a new file gets the usual mode for new files (the umask applies) or the limit.
    const mode_t limit = options.mode_limit.value_or(options.symlinks == SymlinkPolicy::replace ? 0600 : 0666);
    auto created =
        create_temporary(destination.parent_path(), destination.filename().string(), exists ? 0600 & limit : limit);
    if (!created) return std::unexpected(created.error());
    return AtomicFileWriter(created->first, std::move(destination), std::move(created->second), options);
}

AtomicFileWriter::AtomicFileWriter(int fd, std::filesystem::path destination, std::filesystem::path temporary,
                                   AtomicWriteOptions options)
    : fd_(fd), destination_(std::move(destination)), temporary_(std::move(temporary)), options_(std::move(options)) {
    buffer_.reserve(buffer_capacity);
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)),
      options_(std::move(other.options_)),
      buffer_(std::move(other.buffer_)) {}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
    if (this != &other) {
        abandon();
        fd_ = std::exchange(other.fd_, -1);
        destination_ = std::move(other.destination_);
        temporary_ = std::move(other.temporary_);
        options_ = std::move(other.options_);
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

AtomicWriteError AtomicFileWriter::fail(AtomicWriteError error) {
    abandon();
    return error;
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

std::expected<FileStamp, AtomicWriteError> AtomicFileWriter::commit() {
    if (fd_ < 0) return std::unexpected(abandoned_error());
    if (!buffer_.empty()) {
        if (auto flushed = write_out(buffer_); !flushed) return std::unexpected(flushed.error());
        buffer_.clear();
    }

    // A new file of ours takes the name, whatever is there now.
    if (options_.symlinks == SymlinkPolicy::replace) return commit_by_rename();

    // The target as it is now, not as it was when the write began.
    struct stat target {};
    bool existed = false;
    if (::lstat(destination_.c_str(), &target) == 0) {
        existed = true;
        // A link that appeared in the meantime is never replaced, under either policy.
        if (S_ISLNK(target.st_mode)) return std::unexpected(fail(symlink_error()));
        if (S_ISDIR(target.st_mode)) return std::unexpected(fail(EISDIR));
        if (!S_ISREG(target.st_mode)) return std::unexpected(fail(not_regular_error()));
    } else if (errno != ENOENT) {
        return std::unexpected(fail(errno));
    }

    if (existed) {
        // Renaming would give the other names of the file the old text, and a file we cannot give
        // its owner and group back would become ours: such files are written in place.
        bool in_place = target.st_nlink > 1;
        struct stat own {};
        if (::fstat(fd_, &own) != 0) return std::unexpected(fail(errno));
        if (!in_place && (own.st_uid != target.st_uid || own.st_gid != target.st_gid)) {
            in_place = ::fchown(fd_, target.st_uid, target.st_gid) != 0;
        }
        if (in_place) return commit_in_place(target);
        // After fchown, which clears set-id bits.
        if (::fchmod(fd_, target.st_mode & 07777 & options_.mode_limit.value_or(07777)) != 0)
            return std::unexpected(fail(errno));
    }
    return commit_by_rename();
}

std::expected<void, AtomicWriteError> AtomicFileWriter::check_target() {
    if (options_.symlinks == SymlinkPolicy::replace) return {};
    struct stat now {};
    const bool exists = ::lstat(destination_.c_str(), &now) == 0;
    if (!exists && errno != ENOENT) return std::unexpected(errno_error());
    if (exists && S_ISLNK(now.st_mode)) return std::unexpected(symlink_error());
    if (exists && !S_ISREG(now.st_mode))
        return std::unexpected(S_ISDIR(now.st_mode) ? io_error(EISDIR) : not_regular_error());
    if (exists) {
        if (auto writable = check_writable(destination_); !writable) return writable;
    }
    if (options_.expected_stamp) {
        const std::optional<FileStamp> current = exists ? std::optional(file_stamp_from_metadata(now)) : std::nullopt;
        if (current != options_.expected_stamp) return std::unexpected(changed_error());
    }
    return {};
}

std::expected<FileStamp, AtomicWriteError> AtomicFileWriter::commit_by_rename() {
    if (::fsync(fd_) != 0) return std::unexpected(fail(errno));
    struct stat written {};
    if (::fstat(fd_, &written) != 0) return std::unexpected(fail(errno));
    // As late as possible: right before the rename.
    if (auto checked = check_target(); !checked) return std::unexpected(fail(checked.error()));
    save_step("temporary_ready");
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
    if (!options_.defer_folder_sync) sync_folder_to_disk(destination_.parent_path());
    return file_stamp_from_metadata(written);
}

std::expected<FileStamp, AtomicWriteError> AtomicFileWriter::commit_in_place(const struct stat& target) {
    Descriptor original(::open(destination_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (original.get() < 0) {
        const int err = errno;
        return std::unexpected(fail(is_permission_error(err) ? read_only_error(err) : io_error(err)));
    }
    struct stat opened {};
    if (::fstat(original.get(), &opened) != 0) return std::unexpected(fail(errno));
    if (opened.st_dev != target.st_dev || opened.st_ino != target.st_ino) {
        return std::unexpected(fail(changed_error()));
    }

    if (options_.mode_limit && (opened.st_mode & 07777 & ~*options_.mode_limit) != 0 &&
        ::fchmod(original.get(), opened.st_mode & 07777 & *options_.mode_limit) != 0) {
        return std::unexpected(fail(errno));
    }

    // First the rescue copy: every byte of the old file on disk, under its own name, before a
    // byte of the file is touched. It stays locked while this save runs and until the new bytes
    // are on disk, so a crash in between leaves it for the next open to offer.
    std::optional<std::filesystem::path> rescue_path;
    std::optional<Descriptor> rescue_lock;
    if (!options_.without_rescue_copy) {
        auto rescue = make_rescue_copy(destination_, original.get(), opened, options_.existing_copy);
        if (!rescue) return std::unexpected(fail(rescue.error()));
        rescue_path = std::move(rescue->second);
        rescue_lock.emplace(rescue->first);
        save_step("rescue_copied");
    }
    const auto drop_rescue = [&] {
        if (!rescue_path) return;
        ::unlink(rescue_path->c_str());
        sync_folder_to_disk(destination_.parent_path());
    };

    // As late as possible: right before the old bytes are overwritten.
    if (auto checked = check_target(); !checked) {
        drop_rescue();
        return std::unexpected(fail(checked.error()));
    }
    if (auto copied = copy_contents(fd_, original.get(), [] { save_step("original_touched"); }); !copied) {
        AtomicWriteError error = fail(copied.error());
        if (!rescue_path) return std::unexpected(std::move(error));
        // Put the old bytes back; when even that fails the rescue copy stays for the user.
        Descriptor copy(::open(rescue_path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (copy.get() >= 0 && copy_contents(copy.get(), original.get()).has_value()) {
            drop_rescue();
        } else {
            error.message += "; the old contents are kept in " + rescue_path->string();
        }
        return std::unexpected(std::move(error));
    }
    save_step("new_bytes_synced");
    struct stat written {};
    const bool stamped = ::fstat(original.get(), &written) == 0;
    const int err = errno;
    drop_rescue();
    abandon();  // the temporary file has served its purpose
    if (!stamped) return std::unexpected(io_error(err));
    return file_stamp_from_metadata(written);
}

std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::span<const std::string_view> chunks,
                                                            SymlinkPolicy policy) {
    return write_file_atomically(target, chunks, AtomicWriteOptions{.symlinks = policy});
}

std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::span<const std::string_view> chunks,
                                                            const AtomicWriteOptions& options) {
    auto writer = AtomicFileWriter::create(target, options);
    if (!writer) return std::unexpected(writer.error());
    for (std::string_view chunk : chunks) {
        if (auto written = writer->write(chunk); !written) return written;
    }
    if (auto committed = writer->commit(); !committed) return std::unexpected(committed.error());
    return {};
}

std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                            SymlinkPolicy policy) {
    return write_file_atomically(target, std::span<const std::string_view>(&bytes, 1), policy);
}

std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                            const AtomicWriteOptions& options) {
    return write_file_atomically(target, std::span<const std::string_view>(&bytes, 1), options);
}

}  // namespace quillmark
