#include "quillmark/base/file_stamp.hpp"

#include <sys/stat.h>

namespace quillmark {

std::optional<FileStamp> read_file_stamp(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified_unix_nanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                                      static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return stamp;
}

}  // namespace quillmark
