// Load-time normalisation of the Settings record: every value that is well formed but out of
// range is brought into range, silently, in a fixed order. Each group operation is also what
// the dialogs that edit the group run before they store it. Applying it twice changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/settings/settings.hpp"

namespace quillmark {

// Drops entries path-equal to an excluded entry or to an earlier entry, then cuts to `maximum`.
// Path-equal is `same_path` in its normalising mode: "/" as "\", the long-path prefixes
// removed, Unicode lower case.
void limit_recent_lists(std::vector<std::filesystem::path>& list, const std::vector<std::filesystem::path>& excluded,
                        std::size_t maximum);

void normalize_backup_preferences(BackupPreferences& backup);
[[nodiscard]] bool is_valid_plugin_id(std::string_view id);
// Appends a copy of the id to the insertion-ordered set when it is a valid plugin id not yet in
// it; answers whether it did.
bool insert_valid_plugin_id(std::vector<std::string>& ids, std::string_view id);
void normalize_disabled_plugin_ids(std::vector<std::string>& ids);
// The find list may not keep an empty text; the replace list may (once).
enum class SearchHistoryList : std::uint8_t { find, replace };
void normalize_search_history(std::vector<std::string>& list, SearchHistoryList which);
void normalize_excluded_folders(std::string& text);
void normalize_context_menu_items(std::vector<ContextMenuItemKind>& items);

// Empty, or at most 4,096 bytes in at most 256 "/"-separated parts, none empty, "." or "..",
// none holding "\", ":" or a control character.
[[nodiscard]] bool check_workspace_relative_path(std::string_view path);
// An absolute path of 1 to 16,384 bytes of UTF-8 text.
[[nodiscard]] bool is_valid_workspace_root(const std::filesystem::path& root);
void normalize_workspace_tree(WorkspaceTreeState& state);

// Every rule, in order. Expects the migrations to have run.
void normalize_settings(Settings& settings);

}  // namespace quillmark
