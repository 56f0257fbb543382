// The Command Output page of the bottom dock: a toolbar (title, Stop (n), Clear, ×) over the
// output's lines, or a placeholder that offers the Run dialog while there are none. It keeps no
// state of its own; it follows the output revision and the count of running commands.
// Window thread only.
#pragma once

#include "window_core/app_state.hpp"

class QWidget;

namespace quillmark::app {

[[nodiscard]] QWidget* build_command_output_panel(AppState& state, QWidget& parent);

}  // namespace quillmark::app
