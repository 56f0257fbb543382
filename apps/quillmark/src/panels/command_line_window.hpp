// The "Command Line Arguments" tool window: the launch syntax, the twenty option rows (the option
// in a 210-pixel column beside its one-line description, odd rows striped), an example and OK.
// Window thread only.
#pragma once

#include <QWidget>

#include <memory>
#include <string_view>

#include "editor/editor_access.hpp"
#include "panels/panel_access.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// One row: the option (bold, 210 wide) and its description; `index` decides the stripe.
[[nodiscard]] std::unique_ptr<QWidget> command_line_option_row(EditorAccess editor, std::string_view option,
                                                               std::string_view description, std::size_t index);

// Opens the window, or restores and focuses the open one.
void open_command_line_arguments(PanelAccess panels);

}  // namespace quillmark::app
