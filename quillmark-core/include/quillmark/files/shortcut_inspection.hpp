// Resolving a Windows shortcut (.lnk) to the local file or folder it names, without running
// anything: chains of shortcuts are followed up to 8 links, and targets with arguments, on network
// shares or network file systems, behind symbolic links or missing are refused. Reads only file
// metadata and shortcut files; safe on any thread (the shortcut worker runs it on its own threads).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quillmark {

inline constexpr std::uint64_t max_shortcut_hops = 8;
// Longer path texts are refused as `target_path_invalid`.
inline constexpr std::size_t max_shortcut_path_bytes = 65536;

enum class ShortcutTargetKind : std::uint8_t { file = 0, folder = 1 };
[[nodiscard]] std::string_view shortcut_target_kind_name(ShortcutTargetKind kind);

struct ShortcutInspection {
    std::filesystem::path shortcut_path;  // canonical
    std::filesystem::path target_path;    // canonical
    std::uint64_t hops = 0;               // shortcut files read, 1 to 8
    ShortcutTargetKind target_kind = ShortcutTargetKind::file;
};

struct ShortcutInspectionError {
    enum class Kind : std::uint8_t {
        unreadable,
        target_path_invalid,
        has_arguments,
        network_target,
        target_missing,
        cycle,
        too_many_hops,
        cancelled,
        timed_out,
        busy,
        confirmed_folder_gone,
    };
    Kind kind = Kind::unreadable;
    std::uint64_t argument_count = 0;  // of `has_arguments`: Unicode scalar values

    friend bool operator==(const ShortcutInspectionError&, const ShortcutInspectionError&) = default;
};

// The lower-case message that callers put after a colon.
[[nodiscard]] std::string shortcut_inspection_error_text(const ShortcutInspectionError& error);

// Whether a path names a network share: it starts with two backslashes or two slashes, unless it
// is a verbatim drive path (`\\?\C:\…`). Verbatim UNC paths and device paths count as shares.
[[nodiscard]] bool is_unc_path(const std::filesystem::path& path);

// Whether an existing path lies on a network file system (NFS, SMB/CIFS, AFS, Coda, NCP, 9P, FUSE);
// false when the file system cannot be asked.
[[nodiscard]] bool on_network_file_system(const std::filesystem::path& path);
// Whether a statfs file-system type is one of those.
[[nodiscard]] bool is_network_file_system_type(std::uint64_t type);

// Tests pass their own notion of which paths are remote.
using NetworkFileSystemProbe = std::function<bool(const std::filesystem::path&)>;

// Reads the shortcut and every shortcut it leads to. Windows separators in a stored target become
// "/"; a relative target is taken from the shortcut's folder, while a drive-letter target names no
// local file here and is `target_missing`.
[[nodiscard]] std::expected<ShortcutInspection, ShortcutInspectionError> inspect_shortcut(
    const std::filesystem::path& path, const NetworkFileSystemProbe& on_network = on_network_file_system);

}  // namespace quillmark
