// The recent and pinned file lists of the settings: recent files newest first and cut to the
// `max_files` preference, pinned files in pinning order (at most 128) that never age out. A path is
// never in both lists nor twice in one, compared with `same_path` in its normalising mode. These are
// the pure list changes; the window side persists the settings and refreshes the probe after each.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/files/file_io_worker.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {

inline constexpr std::size_t max_pinned_recent_files = 128;
// The probe checks at most this many paths: all pins and the newest recent files.
inline constexpr std::size_t max_probed_recent_files = 158;

void add_recent_file(Settings& settings, const std::filesystem::path& path);
void forget_recent_file(Settings& settings, const std::filesystem::path& path);
// The caller guarantees the index is valid.
[[nodiscard]] std::filesystem::path take_recent_entry(std::vector<std::filesystem::path>& list, std::size_t index);

// Each returns the status text; `changed` says whether the lists must be persisted and refreshed.
struct RecentListChange {
    bool changed = false;
    std::string status;
};
[[nodiscard]] RecentListChange pin_recent_file(Settings& settings, const std::filesystem::path& path);
[[nodiscard]] RecentListChange unpin_recent_file(Settings& settings, const std::filesystem::path& path);
[[nodiscard]] RecentListChange clear_unpinned_recent_files(Settings& settings);

// The pinned files then the recent ones, each path once, at most 158.
[[nodiscard]] std::vector<std::filesystem::path> recent_probe_paths(const Settings& settings);

}  // namespace quillmark
