// The Column / Multi-Selection Editor: a tool window that writes one text, or one number of a
// sequence, at every caret and over every selection of the active editor as one undo step,
// padding the short lines of a rectangle made by Make rectangular selection. Window thread only.
#pragma once

#include <optional>

#include "editing/editing_access.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The rectangle's left column when the rectangle record still describes the active editor's
// selection (insert mode); none otherwise.
[[nodiscard]] std::optional<std::uint64_t> active_multi_selection_info(DocumentAccess documents,
                                                                       const EditCommandState& commands);

// Opens the window, or brings the open one forward.
void open_column_editor(AppState& state);
// The window's Apply; reports in the status bar and in the window's message line.
void apply_column_editor(EditingAccess editing);

}  // namespace quillmark::app
