// Our own reader of the Windows Shell Link (.lnk) binary format: it takes out the stored target
// text and the command-line arguments and nothing else, and never runs anything. Every offset,
// size and count in the file is checked against the block that holds it; any inconsistency makes
// the whole file unreadable, with no detail. Pure over bytes, safe on any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// Larger shortcut files are refused unread.
inline constexpr std::size_t max_shell_link_bytes = 1024 * 1024;
// UTF-16 units, as the Windows shell reads them.
inline constexpr std::size_t max_shell_link_target_units = 259;
inline constexpr std::size_t max_shell_link_argument_units = 1024;

struct ShellLinkContents {
    // UTF-8, exactly as stored (Windows separators kept).
    std::string target;
    // UTF-8 as stored; empty when the link has none.
    std::string arguments;
};

// The target is LinkInfo's local base path and common path suffix, else its network name and
// suffix, else the relative path; a link with none of them is unreadable.
[[nodiscard]] std::optional<ShellLinkContents> parse_shell_link(std::string_view bytes);

// Reads a regular file of at most `max_shell_link_bytes` without blocking on FIFOs or devices.
[[nodiscard]] std::optional<std::string> read_shell_link_file(const std::filesystem::path& path);
// The same for a file already opened read-only and non-blocking; the descriptor stays open.
[[nodiscard]] std::optional<std::string> read_shell_link_fd(int fd);

}  // namespace quillmark
