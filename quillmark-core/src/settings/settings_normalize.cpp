/*
 * Repairs a settings record in place and reports no errors: numbers are clamped, lists are
 * filtered, freed of repeats and capped, and unusable values give way to a default or are removed.
 * normalize_settings drives the pass, calling the helpers here and those of other subsystems. Some
 * steps rely on earlier ones, as when the recent files are cut against the pinned files and the
 * history length settled just before. The list helpers build a second list and move it back, so
 * rejected entries do not disturb the iteration.
 */
#include "quillmark/settings/settings_normalize.hpp"

#include <algorithm>
#include <set>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/preferences/session_extensions.hpp"

namespace quillmark {

namespace {

// The key under which two paths are equal exactly when `same_path` (normalising) says so; one
// key per entry keeps the cut linear however long the stored lists are.
std::string comparable_path(const std::filesystem::path& path) {
    // A path that is not valid UTF-8 cannot be lower-cased as text, so it is compared byte for
    // byte under a marked key.
    if (!is_valid_utf8(path.native())) return "\x01" + path.native();
    std::string text = path.native();
    std::replace(text.begin(), text.end(), '/', '\\');
    // Verbatim prefixes are dropped so that both spellings share one key: \\?\UNC\srv\a becomes
    // \\srv\a, and \\?\C:\a becomes C:\a before lower-casing. The UNC form must be tested first,
    // because the shorter prefix matches it too.
    if (text.starts_with("\\\\?\\UNC\\")) {
        text = "\\\\" + text.substr(8);
    } else if (text.starts_with("\\\\?\\")) {
        text = text.substr(4);
    }
    return unicode_lower(text);
}

template <class T>
void clamp_to(T& value, T low, T high) {
    value = std::clamp(value, low, high);
}

}  // namespace

// The first of several equal paths wins. Excluded paths enter the set first, so they are dropped
// without using up a place: excluding a from a, b, B, c with a maximum of 2 leaves b, c. A maximum
// of 0 empties the list.
void limit_recent_lists(std::vector<std::filesystem::path>& list, const std::vector<std::filesystem::path>& excluded,
                        std::size_t maximum) {
    std::set<std::string> seen;
    for (const auto& path : excluded) seen.insert(comparable_path(path));
    std::vector<std::filesystem::path> kept;
    for (auto& path : list) {
        if (kept.size() == maximum) break;
        if (seen.insert(comparable_path(path)).second) kept.push_back(std::move(path));
    }
    list = std::move(kept);
}

void normalize_backup_preferences(BackupPreferences& backup) {
    clamp_to<std::uint16_t>(backup.snapshot_interval_seconds, 1, 60);
    // An empty path would count as a set directory that names nothing, so it is turned into no
    // custom directory.
    if (backup.custom_backup_directory && backup.custom_backup_directory->empty())
        backup.custom_backup_directory.reset();
}

// Accepts 1 to 64 characters, the first a lower-case ASCII letter. The explicit ranges keep the
// result independent of the locale.
bool is_valid_plugin_id(std::string_view id) {
    if (id.empty() || id.size() > 64 || id.front() < 'a' || id.front() > 'z') return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

// False covers both an invalid and an already listed id; true means the list has grown. The list
// length is not limited here, so callers must do that.
bool insert_valid_plugin_id(std::vector<std::string>& ids, std::string_view id) {
    if (!is_valid_plugin_id(id) || std::find(ids.begin(), ids.end(), id) != ids.end()) return false;
    ids.emplace_back(id);
    return true;
}

void normalize_disabled_plugin_ids(std::vector<std::string>& ids) {
    std::vector<std::string> kept;
    for (const auto& id : ids) {
        // Counts accepted ids only, so invalid or repeated ones do not use up the 128 places.
        if (kept.size() == 128) break;
        insert_valid_plugin_id(kept, id);
    }
    ids = std::move(kept);
}

void normalize_search_history(std::vector<std::string>& list, SearchHistoryList which) {
    std::vector<std::string> kept;
    for (auto& entry : list) {
        if (kept.size() == 10) break;
        // Length is counted in Unicode scalars, so 2047 pass whatever their byte length. An empty
        // text is dropped from the find list only, since replacing with nothing is a valid choice.
        if (utf8_scalar_count(entry) > 2047 || (which == SearchHistoryList::find && entry.empty())) continue;
        if (std::find(kept.begin(), kept.end(), entry) != kept.end()) continue;
        kept.push_back(std::move(entry));
    }
    list = std::move(kept);
}

void normalize_excluded_folders(std::string& text) {
    // A text that is too long is replaced as a whole instead of being cut; 2047 scalars still
    // pass.
    if (utf8_scalar_count(text) >= 2048) text = ".git";
}

// Separators may repeat but never lead, trail or touch each other, while other items stay at their
// first place. For example separator, A, separator, separator, A, B, separator becomes A,
// separator, B.
void normalize_context_menu_items(std::vector<ContextMenuItemKind>& items) {
    std::vector<ContextMenuItemKind> taken;
    // The limit of 32 applies to the items looked at, including those that are then dropped.
    for (std::size_t i = 0; i < items.size() && i < 32; ++i) {
        const ContextMenuItemKind item = items[i];
        if (item == ContextMenuItemKind::separator) {
            if (taken.empty() || taken.back() == ContextMenuItemKind::separator) continue;
        } else if (std::find(taken.begin(), taken.end(), item) != taken.end()) {
            continue;
        }
        taken.push_back(item);
    }
    if (!taken.empty() && taken.back() == ContextMenuItemKind::separator) taken.pop_back();
    items = std::move(taken);
}

// Accepts the empty path and otherwise slash-separated parts without a leading or trailing slash.
// For example a/b passes, while a//b fails on its empty part and a/../b on its second part.
bool check_workspace_relative_path(std::string_view path) {
    if (path.empty()) return true;
    if (path.size() > 4096 || path.front() == '/' || path.back() == '/') return false;
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // The count is raised before the test, so 256 parts pass and the 257th fails.
        if (++parts > 256 || part.empty() || part == "." || part == "..") return false;
        for (const char32_t c : utf8_scalars(part)) {
            // Backslash and colon act as separator and drive mark on Windows, so a part holding
            // them could mean another place there.
            if (c == '\\' || c == ':' || is_control_character(c)) return false;
        }
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// Judges the text alone and never looks at the disk, so a root that does not exist at the moment
// is kept.
bool is_valid_workspace_root(const std::filesystem::path& root) {
    const std::string& text = root.native();
    if (text.empty() || text.size() > 16384 || !is_valid_utf8(text)) return false;
    // Absolute here or on the platform the files come from: "/…", "C:\…", "C:/…" or "\\server\…".
    const bool drive = text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
                       text[1] == ':' && (text[2] == '\\' || text[2] == '/');
    return text.front() == '/' || drive || text.starts_with("\\\\");
}

// Walks from the back so that the last entry of a repeated root wins and, beyond 64 roots, the
// later ones stay; the final reverse restores the order. For example A1, B, A2 with A1 and A2
// sharing a root becomes B, A2.
void normalize_workspace_tree(WorkspaceTreeState& state) {
    std::vector<SavedWorkspaceRootState> kept;  // last first
    for (auto it = state.roots.rbegin(); it != state.roots.rend() && kept.size() < 64; ++it) {
        if (!is_valid_workspace_root(it->root)) continue;
        if (std::any_of(kept.begin(), kept.end(), [&](const auto& other) { return other.root == it->root; })) continue;
        SavedWorkspaceRootState root = std::move(*it);
        std::erase_if(root.expanded, [](const std::string& path) { return !check_workspace_relative_path(path); });
        // std::unique removes only neighbouring repeats, so the paths are sorted first. The cut
        // below therefore keeps the first 4096 in sort order.
        std::sort(root.expanded.begin(), root.expanded.end());
        root.expanded.erase(std::unique(root.expanded.begin(), root.expanded.end()), root.expanded.end());
        if (root.expanded.size() > 4096) root.expanded.resize(4096);
        kept.push_back(std::move(root));
    }
    std::reverse(kept.begin(), kept.end());
    state.roots = std::move(kept);
    // A selection with one bad half is dropped whole.
    if (state.selected && !(is_valid_workspace_root(state.selected->root) &&
                            check_workspace_relative_path(state.selected->relative_path))) {
        state.selected.reset();
    }
}

void normalize_settings(Settings& s) {
    clamp_to<std::uint16_t>(s.interface.max_tab_label_chars, 8, 128);
    clamp_to<std::uint16_t>(s.interface.left_dock_width, 240, 520);
    clamp_to<std::uint16_t>(s.interface.right_dock_width, 260, 600);
    clamp_to<std::uint16_t>(s.interface.bottom_dock_height, 150, 520);
    // There is no lower bound: 0 stays and empties the recent list below.
    s.recent_file_history.max_files = std::min<std::uint8_t>(s.recent_file_history.max_files, 30);
    limit_recent_lists(s.pinned_recent_files, {}, 128);
    // Must follow the two steps above, since it uses the final pinned list and the capped maximum.
    limit_recent_lists(s.recent_files, s.pinned_recent_files, s.recent_file_history.max_files);
    clamp_to<std::uint8_t>(s.editor.font_size, 10, 32);
    // Any other width becomes 4, not the nearest allowed one: 7 gives 4.
    if (s.editor.tab_width != 2 && s.editor.tab_width != 4 && s.editor.tab_width != 8) s.editor.tab_width = 4;
    s.language.disabled_languages.erase(LanguageId::plain_text);
    s.language.disabled_languages.erase(LanguageId::user_defined);
    s.indentation.overrides.erase(LanguageId::user_defined);
    for (auto& [language, profile] : s.indentation.overrides) {
        if (profile.tab_width != 2 && profile.tab_width != 4 && profile.tab_width != 8) profile.tab_width = 4;
    }
    clamp_to<std::uint16_t>(s.searching.auto_check_in_selection_chars, 1, 2047);
    clamp_to<std::uint16_t>(s.searching.max_fill_selection_chars, 1, 2047);
    normalize_backup_preferences(s.backup);
    // The flag merely mirrors the mode, so a flag that disagrees with it is overwritten.
    s.editor.auto_indent = s.indentation.auto_indent_mode != AutoIndentMode::none;
    if (s.new_document.language == LanguageId::user_defined) s.new_document.language = LanguageId::plain_text;
    if (s.default_directory.directory && s.default_directory.directory->empty()) s.default_directory.directory.reset();
    // Runs after empty directories are removed, because that may have just left the fixed mode
    // without its directory.
    if (!s.default_directory.directory && s.default_directory.mode == DefaultDirectoryMode::fixed) {
        s.default_directory.mode = DefaultDirectoryMode::follow_current_document;
    }
    // One unusable or repeated chord makes the whole table the defaults again.
    auto shortcuts = normalize_shortcut_preferences(s.shortcuts);
    s.shortcuts = shortcuts ? std::move(*shortcuts) : default_shortcuts();
    normalize_macro_steps(s.last_macro.steps);
    normalize_saved_macros(s.saved_macros);
    normalize_saved_external_commands(s.external_commands);
    normalize_user_languages(s.user_languages);
    normalize_completion_apis(s.completion_apis);
    clamp_to<std::uint8_t>(s.automatic_completion.minimum_prefix_length, 1, 9);
    auto& pairs = s.auto_insert.custom_pairs;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Bad pairs are blanked in place so that the other slots keep their index. A half-filled
        // pair goes first, then one whose opening text an earlier slot already uses.
        if (pairs[i].open.has_value() != pairs[i].close.has_value()) pairs[i] = {};
        for (std::size_t earlier = 0; earlier < i && pairs[i].open; ++earlier) {
            if (pairs[earlier].open && pairs[earlier].close && pairs[earlier].open == pairs[i].open) pairs[i] = {};
        }
    }
    normalize_print_preferences(s.print);
    normalize_disabled_plugin_ids(s.disabled_plugin_ids);
    s.url.custom_schemes = normalize_custom_link_schemes(s.url.custom_schemes);
    const DateTimePreferences date_defaults = default_date_time_preferences();
    normalize_date_time_format(s.date_time.short_format, date_defaults.short_format);
    normalize_date_time_format(s.date_time.long_format, date_defaults.long_format);
    normalize_date_time_format(s.date_time.custom_format, date_defaults.custom_format);
    normalize_delimiter_preferences(s.delimiter);
    clamp_to<std::uint16_t>(s.performance.large_file_size_mib, 1, 2046);
    // A true result stands for a rejected template, which is why it leads to the default.
    if (validate_search_url_template(s.selection_actions.search_url_template)) {
        s.selection_actions.search_url_template = default_search_url_template();
    }
    clamp_to<std::uint8_t>(s.search_transparency.alpha, 20, 200);
    normalize_search_history(s.search_history.find, SearchHistoryList::find);
    normalize_search_history(s.search_history.replace, SearchHistoryList::replace);
    normalize_excluded_folders(s.file_search.excluded_folders);
    normalize_context_menu_items(s.editor_context_menu.items);
    normalize_style_overrides(s.styles.overrides);
    // Invalid profiles go before the cut, so they cannot push out valid ones.
    std::erase_if(s.remote_sftp_profiles, [](const SftpProfile& profile) { return !sftp_profile_is_valid(profile); });
    if (s.remote_sftp_profiles.size() > max_sftp_profiles) s.remote_sftp_profiles.resize(max_sftp_profiles);
    normalize_workspace_tree(s.workspace_tree);
    normalize_extension_preferences(s.session_extensions);
    if (s.active_project_panel > 2) s.active_project_panel = 0;
}

}  // namespace quillmark
