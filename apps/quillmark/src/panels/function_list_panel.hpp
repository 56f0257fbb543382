// The Function List page: the active document's outline symbols, filtered and ordered by the
// page's cells, the symbol nearest the caret highlighted, a click jumping to a symbol. The rows
// hold outline indices only and read their symbol again whenever they are drawn, so a symbol that
// vanished with a new analysis shows as unavailable. Window thread only.
#pragma once

#include <cstddef>

#include "editor/editor_access.hpp"
#include "window_core/app_state.hpp"

class QWidget;

namespace quillmark::app {

// The page, built once; `build_side_panel` places it as page 1.
[[nodiscard]] QWidget* build_function_list_panel(AppState& state, QWidget& parent);

// A click on the row of outline index `index` of the active document: folds hiding the symbol
// open, its name is selected and shown, the editor gets the focus back, and the jump is reported.
void function_list_jump(EditorAccess editor, std::size_t index);

}  // namespace quillmark::app
