// The commands that open and shape the split: orientation, active view, focus switch, moving
// and cloning a tab to the other view, scrolling synchronisation and the divider. A command
// whose precondition does not hold changes nothing and reports nothing (the focus switch
// excepted). Window thread only.
#pragma once

#include "editor/editor_access.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

void set_split_orientation(EditorAccess editor, SplitOrientation orientation);
void close_split_view(EditorAccess editor);
void set_active_view(DocumentAccess documents, SplitPane pane);
void switch_editor_focus(EditorAccess editor);
void move_tab_to_other_view(EditorAccess editor, SplitPane source, DocumentId id);
void clone_tab_to_other_view(EditorAccess editor, SplitPane source, DocumentId id);

enum class ScrollAxis : std::uint8_t { vertical = 0, horizontal = 1 };
void toggle_synchronized_scrolling(SettingsAccess settings, ScrollAxis axis);

// The divider released at `position` of an area `size` long (width side by side, height
// stacked): the divider becomes position / size within 0.2 to 0.8.
void finish_divider_drag(DocumentAccess documents, double position, double size);

class EditorView;

// Carries a scroll of the active view's editor over to the other view's active editor, by the
// same number of lines and pixels, for the axes whose synchronisation is on.
void synchronize_pane_scroll(DocumentAccess documents, EditorView& view);

}  // namespace quillmark::app
