// The Windows dialog: every open document in one table sorted by one of five columns, a
// selection with a Shift-click anchor, and commands that activate, save, close or re-sort the
// documents of the selection. Rows are computed from the document entries whenever the table
// is drawn; modified times come from the stamp each document already holds, so the window
// thread never asks the file system. Window thread only.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor_access.hpp"
#include "quillmark/editing/list_orderings.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

struct WindowsDialogEntry {
    DocumentId id = 0;
    WindowsDialogRow row;
    bool dirty = false;
};

// One entry per open document in document-list order, unsorted.
[[nodiscard]] std::vector<WindowsDialogEntry> windows_dialog_entries(EditorAccess editor);
// The entries in table order for the key and direction.
[[nodiscard]] std::vector<WindowsDialogEntry> sorted_windows_dialog_entries(EditorAccess editor,
                                                                            WindowsDialogColumn column,
                                                                            bool descending);
// The ids of all open documents in the order of the current sort.
[[nodiscard]] std::vector<DocumentId> windows_dialog_rows(EditorAccess editor);
// The current rows that are selected, in table order; ids of closed documents drop out.
[[nodiscard]] std::vector<DocumentId> selected_windows_dialog_rows(EditorAccess editor);

// A header click: the same column flips the direction, another sorts ascending by it.
void set_windows_dialog_sort(DocumentAccess documents, WindowsDialogColumn column);

struct RowClick {
    bool shift = false;
    bool ctrl = false;
    bool meta = false;
};
void select_windows_dialog_row(EditorAccess editor, DocumentId clicked, RowClick click);

void windows_dialog_activate(EditorAccess editor);
void windows_dialog_save(EditorAccess editor, FileCommandState& commands);
void windows_dialog_close_documents(EditorAccess editor, FileCommandState& commands);
void windows_dialog_sort_tabs(EditorAccess editor);

// Asks about each unsaved document before a close, in order: true when every answer let the close
// go on (Save saved it, or Don't Save); false at Cancel or a save that did not happen.
[[nodiscard]] bool ask_before_closing(FileCommandState& commands,
                                      const std::vector<std::pair<DocumentId, std::string>>& dirty);

// "2024-05-17 09:41" in local time; empty for none.
[[nodiscard]] std::string windows_dialog_time_text(std::optional<std::int64_t> seconds);

// Opens the dialog with the active document selected, or brings the open one forward.
void open_windows_dialog(AppState& state);

}  // namespace quillmark::app
