// Reading a plugin's own files (its manifest, its module): opened once, without blocking,
// checked to be a regular file on the open descriptor, and read with a bound of limit + 1 so
// that a file that grew after its size was looked at is still caught.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace quillmark::plugin_files {

struct ReadFailure {
    enum class Kind : std::uint8_t { system, too_large } kind;
    std::string system_text;  // for `system`
};

// The file's size without opening it; a folder or other non-regular file is a failure.
[[nodiscard]] std::expected<std::uintmax_t, std::string> regular_file_size(const std::filesystem::path& path);

[[nodiscard]] std::expected<std::string, ReadFailure> read_bounded_regular_file(const std::filesystem::path& path,
                                                                                std::size_t limit);

}  // namespace quillmark::plugin_files
