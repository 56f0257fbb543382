// Tab commands: pin, reorder (also by dragging), move within the pinned group, colour, and the
// Ctrl+Tab document switcher with its window-level key routing. Refused moves and pins are
// silent. Window thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editing/editing_access.hpp"
#include "editor/editor_access.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "window_core/app_state.hpp"

class QKeyEvent;

namespace quillmark::app {

void toggle_tab_pin(DocumentAccess documents, SplitPane pane, DocumentId id);
void reorder_tab(DocumentAccess documents, SplitPane pane, DocumentId id, DocumentId target, Placement placement);

enum class TabMove : std::uint8_t { to_start = 0, to_end = 1, forward = 2, backward = 3 };
void move_active_tab(DocumentAccess documents, TabMove direction);

// 0 to 4, or `no_tab_color`.
void set_tab_color(EditorAccess editor, DocumentId id, std::uint8_t color);

// Copy to Clipboard of the tab menu: the document's full path, file name or folder as plain text.
void copy_document_path(EditingAccess editing, DocumentId id, PathCopyKind kind);

// The tab index nearest to where a dragged tab was dropped: tab centres from the widths (1 px
// between tabs), the dragged tab's centre moved by `offset`; earlier tabs win ties.
[[nodiscard]] std::size_t drop_target_index(std::span<const double> widths, std::size_t dragged, double offset);
// A dragged tab released `offset` pixels from where it was pressed: reorders by the rule above.
void drop_dragged_tab(EditorAccess editor, SplitPane pane, DocumentId id, double offset);

// The switcher's entries for a view: with `most_recent_first`, the history's documents that are
// tabs of the view in history order, then the other tabs in tab order; else the tabs.
[[nodiscard]] std::vector<DocumentId> document_switcher_entries(const SplitView& view,
                                                                std::span<const DocumentId> history,
                                                                bool most_recent_first);

// Window-level key routing of the switcher: true when the key was consumed.
bool handle_main_window_key_down(EditorAccess editor, const QKeyEvent& event);
bool handle_main_window_key_up(EditorAccess editor, const QKeyEvent& event);
// Completes a switch: hides the switcher and brings the selected document to the front.
void commit_document_switch(EditorAccess editor);

}  // namespace quillmark::app
