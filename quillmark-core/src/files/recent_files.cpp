/*
 * Maintains the pinned and unpinned lists of recent files in the settings, with each change
 * keeping a path out of one list while it is in the other. New files enter the unpinned list at
 * the front and the oldest fall off its end; pins are appended and are not trimmed. Paths are
 * compared after normalisation, so two spellings of one path count as the same entry.
 */
#include "quillmark/files/recent_files.hpp"

#include <algorithm>

#include "quillmark/documents/document_names.hpp"

namespace quillmark {

namespace {

bool same(const std::filesystem::path& a, const std::filesystem::path& b) {
    return same_path(PathNormalisation::normalise, a, b);
}

void remove_equal(std::vector<std::filesystem::path>& list, const std::filesystem::path& path) {
    std::erase_if(list, [&](const std::filesystem::path& entry) { return same(entry, path); });
}

std::optional<std::size_t> index_of(const std::vector<std::filesystem::path>& list, const std::filesystem::path& path) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (same(list[i], path)) return i;
    }
    return std::nullopt;
}

}  // namespace

void add_recent_file(Settings& settings, const std::filesystem::path& path) {
    // Opening a pinned file again changes neither list.
    if (index_of(settings.pinned_recent_files, path)) return;
    // Removing first moves a known file to the front instead of doubling it: adding c to [a, b, c]
    // gives [c, a, b].
    remove_equal(settings.recent_files, path);
    settings.recent_files.insert(settings.recent_files.begin(), path);
    // The guard keeps resize from growing the list with empty paths. With a limit of 0 the new
    // entry is dropped again at once.
    if (settings.recent_files.size() > settings.recent_file_history.max_files) {
        settings.recent_files.resize(settings.recent_file_history.max_files);
    }
}

void forget_recent_file(Settings& settings, const std::filesystem::path& path) {
    remove_equal(settings.recent_files, path);
}

// The index must be within the list, as it is not checked here. The moved-from slot is erased, and
// later entries shift down by one.
std::filesystem::path take_recent_entry(std::vector<std::filesystem::path>& list, std::size_t index) {
    std::filesystem::path taken = std::move(list[index]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    return taken;
}

RecentListChange pin_recent_file(Settings& settings, const std::filesystem::path& path) {
    // Both refusals come before any change, so a failed pin leaves the two lists as they were.
    if (index_of(settings.pinned_recent_files, path) ||
        settings.pinned_recent_files.size() >= max_pinned_recent_files) {
        return {false, "Recent file is already pinned or the pin limit was reached"};
    }
    std::filesystem::path pinned = path;
    // The spelling already stored in the history is kept in preference to the one passed in.
    if (auto index = index_of(settings.recent_files, path)) pinned = take_recent_entry(settings.recent_files, *index);
    // Clears further equal entries, since only the first match was taken out above.
    remove_equal(settings.recent_files, pinned);
    settings.pinned_recent_files.push_back(std::move(pinned));
    return {true, "Recent file pinned"};
}

RecentListChange unpin_recent_file(Settings& settings, const std::filesystem::path& path) {
    const auto index = index_of(settings.pinned_recent_files, path);
    if (!index) return {false, "Recent file is not pinned"};
    // The entry leaves the pins before add_recent_file runs; otherwise that call would find it
    // pinned and do nothing. It returns at the front and may push out the oldest entry.
    add_recent_file(settings, take_recent_entry(settings.pinned_recent_files, *index));
    return {true, "Recent file unpinned"};
}

RecentListChange clear_unpinned_recent_files(Settings& settings) {
    if (settings.recent_files.empty()) return {false, "Unpinned recent-file history is already empty; pins were kept"};
    settings.recent_files.clear();
    return {true, "Unpinned recent-file history cleared; pins were kept"};
}

std::vector<std::filesystem::path> recent_probe_paths(const Settings& settings) {
    std::vector<std::filesystem::path> paths;
    // Pins come first, so they keep their places when the limit cuts the list short.
    for (const auto* list : {&settings.pinned_recent_files, &settings.recent_files}) {
        for (const auto& path : *list) {
            if (paths.size() >= max_probed_recent_files) return paths;
            if (!index_of(paths, path)) paths.push_back(path);
        }
    }
    return paths;
}

}  // namespace quillmark
