// A file's size, modification time and identity (device and inode) as read from its metadata,
// kept per document to notice changes made on disk by others. The identity makes a file replaced
// by a rename count as changed even when size and time match on a file system with a coarse
// clock. Reading follows symbolic links.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

struct stat;

namespace quillmark {

struct FileStamp {
    std::uint64_t size = 0;
    // Nanoseconds since 1970; none when the system reports no time.
    std::optional<std::int64_t> modified_unix_nanoseconds;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// None when the metadata cannot be read (missing file, no permission, not a regular file).
[[nodiscard]] std::optional<FileStamp> read_file_stamp(const std::filesystem::path& path);
// The stamp of metadata already read (of a regular file).
[[nodiscard]] FileStamp file_stamp_from_stat(const struct stat& info);

}  // namespace quillmark
