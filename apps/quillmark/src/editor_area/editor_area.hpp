// The editor area's two views: each is a header (while split), its tab bar and the content
// that shows the view's active document in that document's editor view for this pane, or
// "No document in this view". The contents follow the split layout and the document state;
// editor views are built on first show and dropped when their pane no longer holds the tab.
// Window thread only.
#pragma once

#include <array>

#include "editor/editor_access.hpp"
#include "window_core/app_state.hpp"
#include "window_core/toolbar_bindings.hpp"

class QWidget;

namespace quillmark::app {
class EditorView;
}

namespace quillmark::app {

// What the toolbar's enabled and pressed rules read of the active document and its editor; inside
// an effect it subscribes to the cells that say when these facts change.
[[nodiscard]] ToolbarFacts active_editor_facts(DocumentAccess documents);

// Gives every open editor view the display options of the settings and zoom step in force; a
// view whose look would not change is left as it is, and one not on screen takes its look when
// it is next shown.
void restyle_editor_views(EditorAccess editor);
// How many times the view's look was set.
[[nodiscard]] std::uint64_t editor_view_restyle_count(EditorView& view);

// Fills the two (empty) pane widgets and installs the editor views' wiring in the state.
void build_editor_area(AppState& state, const std::array<QWidget*, 2>& panes);
// The active editor takes the keyboard focus, if there is one.
void focus_active_editor_view(DocumentAccess documents);

}  // namespace quillmark::app
