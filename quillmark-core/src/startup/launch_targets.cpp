/*
 * Decides what a launch opens: a single session, or a set of workspace roots and files. The
 * session question comes first, and a yes leaves the other files and workspaces out of the result.
 * Otherwise paths are made canonical where possible, and folders among the files are moved to the
 * roots.
 */
#include "quillmark/startup/launch_targets.hpp"

#include <algorithm>
#include <system_error>

#include "quillmark/base/paths.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_ascii_case_insensitive(std::string_view text, std::string_view suffix) {
    if (suffix.size() > text.size()) return false;
    return std::ranges::equal(text.substr(text.size() - suffix.size()), suffix,
                              [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

}  // namespace

// Extensions are given without their dot and compared ignoring ASCII case: "abc" matches "a.ABC",
// but not a path that is just ".abc". A path that is not valid UTF-8 never matches.
bool has_session_extension(const std::filesystem::path& path, std::span<const std::string> extensions) {
    const std::string& text = path.native();
    if (!is_valid_utf8(text)) return false;
    for (const std::string& extension : extensions) {
        const std::string dotted = "." + extension;
        if (text.size() > dotted.size() && ends_with_ascii_case_insensitive(text, dotted)) return true;
    }
    return false;
}

StartChoice start_choice(const LaunchOptions& options, std::span<const std::string> extensions) {
    std::optional<std::filesystem::path> candidate = options.session;
    // A lone file can stand for a session, but an explicit session is not replaced by it, even
    // when its extension fails the test below.
    if (!candidate && !options.open_folders_as_workspace && options.files.size() == 1) {
        candidate = options.files.front();
    }
    if (candidate && has_session_extension(*candidate, extensions)) {
        return canonical_path_or_original(*candidate);
    }
    return std::nullopt;
}

LaunchTargets resolve_launch_targets(const LaunchOptions& options, std::span<const std::string> extensions) {
    if (auto session = start_choice(options, extensions)) return SessionLaunchTarget{std::move(*session)};
    DocumentLaunchTargets targets;
    for (const auto& root : options.workspaces) targets.roots.push_back(canonical_path_or_original(root));
    for (const auto& file : options.files) {
        auto path = canonical_path_or_original(file);
        std::error_code error;
        // A failed lookup counts as not a folder, so a missing path stays in the list as a file
        // unless only folders are wanted.
        if (std::filesystem::is_directory(path, error)) {
            targets.roots.push_back(std::move(path));
        } else if (!options.open_folders_as_workspace) {
            targets.files.push_back(std::move(path));
        }
    }
    // Duplicates are dropped after paths are made canonical, so different spellings of one folder
    // can meet. The first occurrence keeps its place.
    std::vector<std::filesystem::path> unique_roots;
    for (auto& root : targets.roots) {
        if (std::ranges::find(unique_roots, root) == unique_roots.end()) unique_roots.push_back(std::move(root));
    }
    targets.roots = std::move(unique_roots);
    return targets;
}

}  // namespace quillmark
