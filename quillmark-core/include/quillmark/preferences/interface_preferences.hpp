// The window's persisted groups: recent files, the interface switches, instances and panels,
// the miscellaneous behaviour switches, the Document List and the workspace tree's saved state.
// Plain values with their defaults as member initialisers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/base/enum_names.hpp"

namespace quillmark {

// Holds the window's settings as value groups that can be copied, compared with == and
// default-constructed into a complete state. Panel settings are spread over several groups: dock
// sizes, panel state, visibility flags and the Document List each have their own fields, and
// nothing here keeps them in step. The enumerations are saved by the names in the tables at the
// end, whose spelling differs from one table to another; changing a string there changes the file
// format, while renaming an enumerator does not.
enum class MultiInstanceMode : std::uint8_t { mono_instance, always_multi_instance, session_in_new_instance };
// The stored default is current_file, value 1, so a value-initialised variable, which is disabled,
// does not match a default-constructed MiscPreferences.
enum class FileStatusDetection : std::uint8_t { disabled, current_file, all_open_files };
enum class UpdatePolicy : std::uint8_t { notify_only, install_on_exit, disabled };
enum class DocumentListSort : std::uint8_t { tab_order, name, extension, path };

struct RecentFilesPreferences {
    std::uint8_t max_files = 10;
    bool show_full_path = true;
    bool operator==(const RecentFilesPreferences&) const = default;
};

struct InterfacePreferences {
    bool always_on_top = false;
    bool show_toolbar = true;
    bool show_status_bar = true;
    bool show_tab_bar = true;
    bool show_tab_close_buttons = true;
    bool reduced_tab_bar = false;
    bool close_tab_on_double_click = false;
    bool derive_untitled_name_from_first_line = false;
    std::uint16_t max_tab_label_chars = 40;
    bool synchronize_vertical_scrolling = false;
    bool synchronize_horizontal_scrolling = false;
    // The dock sizes are unsigned 16-bit, so clamp a computed size before storing it: -1 would
    // become 65535 and 65536 would become 0.
    std::uint16_t left_dock_width = 320;
    std::uint16_t right_dock_width = 380;
    std::uint16_t bottom_dock_height = 260;
    bool operator==(const InterfacePreferences&) const = default;
};

// These flags start true, while workspace_visible, document_map_visible and function_list_visible
// in the group below start false, so the two sets are not interchangeable.
struct PanelStatePreferences {
    bool document_list = true;
    bool folder_as_workspace = true;
    bool project_panels = true;
    bool document_map = true;
    bool function_list = true;
    bool operator==(const PanelStatePreferences&) const = default;
};

struct MultiInstancePreferences {
    MultiInstanceMode mode = MultiInstanceMode::mono_instance;
    PanelStatePreferences panel_state;
    bool workspace_visible = false;
    bool document_map_visible = false;
    bool function_list_visible = false;
    bool operator==(const MultiInstancePreferences&) const = default;
};

struct MiscPreferences {
    FileStatusDetection file_status_detection = FileStatusDetection::current_file;
    bool update_silently = false;
    bool scroll_to_last_line_after_update = false;
    bool preserve_reload_history = true;
    bool filename_only_title_bar = false;
    bool confirm_save_all = true;
    bool document_switcher_enabled = true;
    bool document_switcher_mru = true;
    bool peek_on_tab = false;
    bool peek_on_document_map = false;
    bool minimize_to_tray = false;
    bool close_to_tray = false;
    bool operator==(const MiscPreferences&) const = default;
};

struct DocumentListPreferences {
    bool visible = false;
    bool show_extension = true;
    bool show_path = true;
    DocumentListSort sort = DocumentListSort::tab_order;
    // Kept apart from the sort key, so each key can run in either direction and changing the key
    // leaves the direction alone.
    bool descending = false;
    bool operator==(const DocumentListPreferences&) const = default;
};

// Equality is strict: the same expanded entries in another order compare unequal, and paths
// compare by their spelling, so "a/b" and "a/./b" are different roots.
struct SavedWorkspaceRootState {
    std::filesystem::path root;
    std::vector<std::string> expanded;
    bool operator==(const SavedWorkspaceRootState&) const = default;
};

// Names its root by path instead of by an index into the saved roots, so reordering those roots
// does not move the selection to another one.
struct SavedWorkspaceNode {
    std::filesystem::path root;
    std::string relative_path;
    bool operator==(const SavedWorkspaceNode&) const = default;
};

struct WorkspaceTreeState {
    std::vector<SavedWorkspaceRootState> roots;
    // Empty means no selection, which differs from a node whose relative_path is empty. Nothing
    // here requires the node's root to appear in roots.
    std::optional<SavedWorkspaceNode> selected;
    bool operator==(const WorkspaceTreeState&) const = default;
};

}  // namespace quillmark

// ---- Names of the enumerations as settings.json writes them (index = value).
QUILLMARK_ENUM_NAMES(MultiInstanceMode, "mono_instance", "always_multi_instance", "session_in_new_instance")
QUILLMARK_ENUM_NAMES(FileStatusDetection, "Disabled", "CurrentFile", "AllOpenFiles")
QUILLMARK_ENUM_NAMES(UpdatePolicy, "notify_only", "install_on_exit", "disabled")
QUILLMARK_ENUM_NAMES(DocumentListSort, "tab-order", "name", "extension", "path")
