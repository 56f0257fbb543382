/*
 * Creates chains of folders with private_folder_mode and removes surplus permission bits from open
 * files, reporting failures as error codes taken from errno.
 */
#include "quillmark/base/private_files.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace quillmark {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

bool is_folder(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::expected<void, std::error_code> create_private_folders(const std::filesystem::path& folder) {
    std::filesystem::path built;
    for (const auto& part : folder) {
        built /= part;
        if (part.empty() || part == "." || part == "..") continue;
        if (::mkdir(built.c_str(), private_folder_mode) == 0) continue;
        // Saved before is_folder, whose stat call may overwrite errno.
        const std::error_code error = last_error();
        // An existing folder is taken as it is; the error of one that could not be made is what counts.
        if (is_folder(built)) continue;
        // EEXIST without a folder at that place means something else holds the name, such as a
        // plain file.
        return std::unexpected(error.value() == EEXIST ? std::make_error_code(std::errc::not_a_directory) : error);
    }
    return {};
}

std::expected<void, std::error_code> narrow_to_private(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(last_error());
    const mode_t mode = info.st_mode & 07777;
    // Bits are only taken away, never added: for a private_file_mode of 0600, 0644 becomes 0600
    // and 0400 stays.
    if ((mode & ~private_file_mode) == 0) return {};
    if (::fchmod(fd, mode & private_file_mode) != 0) return std::unexpected(last_error());
    return {};
}

}  // namespace quillmark
