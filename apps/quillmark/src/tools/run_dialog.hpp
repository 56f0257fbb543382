// The Run dialog ("Run…", F5): a form for one external command that steps through the saved
// commands, saves or deletes them, and runs the form's command once. The form outlives the
// window; only an opener that makes a new window resets or reloads it. Window thread only.
#pragma once

#include <cstddef>
#include <optional>

#include "tools/external_commands.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Opens the dialog, or brings the open one forward without touching its form.
void show_run_dialog(AppState& state, bool start_empty);
void open_run_dialog(AppState& state);

void reset_command_form(CommandForm& form);
void load_command_form(CommandForm& form, const Settings& settings, std::size_t index);
// The buttons' actions.
void save_command_form(ToolAccess tools);
void delete_saved_command(ToolAccess tools);
// True when the command was started (the dialog then closes).
bool run_dialog_command(AppState& state);

}  // namespace quillmark::app
