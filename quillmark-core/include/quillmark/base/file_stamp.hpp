// A file's size and modification time as read from its metadata, kept per document to notice
// changes made on disk by others. Reading follows symbolic links.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quillmark {

struct FileStamp {
    std::uint64_t size = 0;
    // Nanoseconds since 1970; none when the system reports no time.
    std::optional<std::int64_t> modified_unix_nanoseconds;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// None when the metadata cannot be read (missing file, no permission, not a regular file).
[[nodiscard]] std::optional<FileStamp> read_file_stamp(const std::filesystem::path& path);

}  // namespace quillmark
