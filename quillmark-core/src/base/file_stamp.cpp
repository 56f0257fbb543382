/*
 * Condenses stat metadata into a stamp of size, modification time, device and inode, without
 * reading the file's content.
 */
#include "quillmark/base/file_stamp.hpp"

#include <sys/stat.h>

namespace quillmark {

FileStamp file_stamp_from_metadata(const struct stat& info) {
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    // Seconds and nanoseconds merge into one count: 2 s and 5 ns give 2'000'000'005.
    stamp.modified_unix_nanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                                      static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    return stamp;
}

std::optional<FileStamp> read_file_stamp(const std::filesystem::path& path) {
    struct stat info {};
    // stat follows symbolic links, so the stamp describes the target.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return file_stamp_from_metadata(info);
}

}  // namespace quillmark
