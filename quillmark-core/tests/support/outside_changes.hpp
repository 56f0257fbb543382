// What another program may do to a file between its load and its save, for the tests of the
// check that stops a save from overwriting it unasked.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmark::testing {

struct OutsideChange {
    const char* name;
    // Applied to a file that holds "original" (8 bytes).
    std::function<void(const std::filesystem::path&)> apply;
    std::optional<std::string> left;  // what the file holds afterwards; none: it is gone
};

inline void set_modified_time(const std::filesystem::path& path, timespec when) {
    const timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline timespec modified_time(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mtim;
}

// Each change leaves something a size-and-time check alone could miss or a plain one catches.
inline std::vector<OutsideChange> outside_changes() {
    return {
        {"rewritten with the same size",
         [](const std::filesystem::path& path) {
             const timespec before = modified_time(path);
             std::ofstream(path, std::ios::binary | std::ios::trunc) << "ORIGINAL";
             set_modified_time(path, timespec{before.tv_sec + 1, before.tv_nsec});
         },
         "ORIGINAL"},
        {"truncated", [](const std::filesystem::path& path) { std::filesystem::resize_file(path, 0); }, ""},
        {"replaced by a file of the same size and time",
         [](const std::filesystem::path& path) {
             const auto other = path.parent_path() / "other";
             std::ofstream(other, std::ios::binary) << "REPLACED";
             set_modified_time(other, modified_time(path));
             std::filesystem::rename(other, path);
         },
         "REPLACED"},
        {"deleted", [](const std::filesystem::path& path) { std::filesystem::remove(path); }, std::nullopt},
    };
}

}  // namespace quillmark::testing
