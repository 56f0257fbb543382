/*
 * Moves a file into a freedesktop trash by rename, without copying its contents, which is why the
 * trash has to lie on the file's own device. move_to_trash compares device numbers to choose the
 * home trash or one at the top of the file's mount, makes the folders, claims a name by creating
 * its info record, and renames the file last. In that order a failed move can be undone by
 * removing the record, while a file moved first could be left with no note of its origin.
 */
#include "platform/trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <system_error>

#include "quillmark/base/io_error.hpp"
#include "quillmark/base/private_files.hpp"

namespace quillmark::app::platform {

namespace {

using std::filesystem::path;

// lstat looks at a link itself, not at its target. After an empty result errno still holds the
// reason, which move_to_trash reports.
std::optional<dev_t> device_of(const path& where) {
    struct stat info {};
    if (::lstat(where.c_str(), &info) != 0) return std::nullopt;
    return info.st_dev;
}

// A relative or empty XDG_DATA_HOME is passed over in favour of HOME; without HOME the path starts
// at "/".
path home_trash() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data == '/') return path(data) / "Trash";
    const char* home = std::getenv("HOME");
    return path(home != nullptr ? home : "/") / ".local" / "share" / "Trash";
}

// The nearest folder that exists: the device a trash folder yet to be made would be on.
std::optional<dev_t> device_of_nearest(path where) {
    while (true) {
        // If ~/.local/share exists but its Trash does not, the climb stops at ~/.local/share. The
        // root has no relative path, so the loop ends there at the latest.
        if (auto device = device_of(where)) return device;
        if (!where.has_relative_path()) return std::nullopt;
        where = where.parent_path();
    }
}

// The top folder of the mount holding the folder: the last ancestor on the same device.
path mount_top(path folder, dev_t device) {
    while (folder.has_relative_path()) {
        const path parent = folder.parent_path();
        // Optionals are compared, so a parent that can't be examined ends the climb as well.
        if (device_of(parent) != device) break;
        folder = parent;
    }
    return folder;
}

std::expected<void, std::string> make_private_folder(const path& folder) {
    if (auto created = create_private_folders(folder); !created) {
        return std::unexpected(folder.string() + ": " + created.error().message());
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(folder.string() + ": " + io_error_text(errno));
    // lstat does not follow links, so a link in the folder's place is refused even if it leads to
    // a folder.
    if (!S_ISDIR(info.st_mode)) return std::unexpected(folder.string() + ": not a folder");
    return {};
}

// Bytes outside the unreserved set and "/" as %XX, as the trash's Path key wants them.
std::string percent_encoded(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up format as two hex digits: "é" in UTF-8 becomes
        // %C3%A9.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' || byte == '~' ||
                           byte == '/';
        out += plain ? std::string(1, c) : fmt::format("%{:02X}", byte);
    }
    return out;
}

std::string local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; a short one resumes at the first unwritten byte.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

std::expected<void, std::string> move_to_trash(const path& file) {
    const path absolute = std::filesystem::absolute(file);
    const auto file_device = device_of(absolute);
    if (!file_device) return std::unexpected(io_error_text(errno));

    path trash = home_trash();
    path origin = absolute;  // the Path key: absolute in the home trash, relative to the top elsewhere
    if (device_of_nearest(trash) != file_device) {
        const path top = mount_top(absolute.parent_path(), *file_device);
        trash = top / fmt::format(".Trash-{}", ::getuid());
        // /mnt/usb/docs/a.txt under the top /mnt/usb gives docs/a.txt, which stays right when the
        // volume is mounted elsewhere.
        origin = absolute.lexically_relative(top);
    }
    const path files = trash / "files";
    const path info = trash / "info";
    for (const path& folder : {trash, files, info}) {
        if (auto made = make_private_folder(folder); !made) return made;
        (void)::chmod(folder.c_str(), 0700);
    }

    // The info file is made first and exclusively: it reserves the name against other programs.
    const std::string stem = absolute.stem().string();
    const std::string extension = absolute.extension().string();
    for (int attempt = 1; attempt < 10'000; ++attempt) {
        // a.txt is tried under its own name, then as "a 2.txt", "a 3.txt" and so on, up to 9999.
        const std::string name =
            attempt == 1 ? absolute.filename().string() : fmt::format("{} {}{}", stem, attempt, extension);
        const path info_file = info / (name + ".trashinfo");
        const int fd = ::open(info_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(info_file.string() + ": " + io_error_text(errno));
        }
        const std::string record =
            "[Trash Info]\nPath=" + percent_encoded(origin.string()) + "\nDeletionDate=" + local_time_now() + "\n";
        const bool written = write_all(fd, record);
        // Saved at once, because close and unlink may overwrite errno.
        const int write_error = errno;
        ::close(fd);
        if (!written) {
            (void)::unlink(info_file.c_str());
            return std::unexpected(info_file.string() + ": " + io_error_text(write_error));
        }
        const path target = files / name;
        std::error_code status_error;
        // rename would silently replace a file already there, so a leftover in files/ without a
        // record sends the loop to the next name. symlink_status makes a dangling link count as
        // taken too.
        if (std::filesystem::exists(std::filesystem::symlink_status(target, status_error))) {
            (void)::unlink(info_file.c_str());
            continue;
        }
        if (::rename(absolute.c_str(), target.c_str()) != 0) {
            const int rename_error = errno;
            (void)::unlink(info_file.c_str());
            return std::unexpected(io_error_text(rename_error));
        }
        return {};
    }
    return std::unexpected("no free name in the trash for " + absolute.filename().string());
}

}  // namespace quillmark::app::platform
