// Test helpers shared by the core suites: scratch folders on the real file system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillmark::testing {

// A fresh folder under the system temporary folder, removed with everything in it on destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    // Writes bytes to a file under the folder (creating parent folders) and returns its path.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

std::string read_file_bytes(const std::filesystem::path& path);

// The permission bits of the file (through links), and the process's umask.
[[nodiscard]] unsigned mode_of(const std::filesystem::path& path);
[[nodiscard]] unsigned current_umask();

}  // namespace quillmark::testing
