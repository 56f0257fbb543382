// The Macro menu's three dialogs: Save Current Recorded Macro, Run a Macro Multiple Times and
// Modify Shortcut/Delete Macro. Each opens once as a tool window; choosing its item while it is
// open brings it forward without touching its fields. A refused settings write keeps the dialog
// open with the refusal instead of a success text. Window thread only.
#pragma once

#include <string>
#include <string_view>

#include "macros/macro_commands.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

void open_save_macro_dialog(AppState& state);
void open_run_macro_times_dialog(AppState& state);
void open_manage_macros_dialog(AppState& state);

// The Run button of the repeat dialog: the message for the dialog's box (empty when playback was
// asked for; its outcome goes to the status text).
[[nodiscard]] std::string run_macro_times(MacroAccess macros, std::string_view name, bool until_end_of_file,
                                          std::string_view count_text);

}  // namespace quillmark::app
