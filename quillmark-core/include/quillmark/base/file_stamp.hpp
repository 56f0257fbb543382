// A file's identity (device and inode), size and modification time as read from its metadata,
// kept per document to notice changes made on disk by others: an edit, a truncation, a file put
// in its place or a deletion. Reading follows symbolic links.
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
    // Which file this is: another file renamed over the path has another inode.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// None when the metadata cannot be read (missing file, no permission, not a regular file).
[[nodiscard]] std::optional<FileStamp> read_file_stamp(const std::filesystem::path& path);

// The stamp of metadata already read (stat, fstat, lstat of a regular file).
[[nodiscard]] FileStamp file_stamp_from_metadata(const struct stat& info);

}  // namespace quillmark
