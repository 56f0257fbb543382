// Saving the recording as a named macro and saving or removing a command of the Run dialog: the
// checks in their order, one name comparison (full lower case) throughout, and no success text
// after a refused write. A refused write leaves the settings as they were, so what the menus
// show is what the file holds.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/tools/macro_recorder.hpp"

namespace quillmark {

// The status text ("Saved macro: …"), or the text for the dialog's message box.
[[nodiscard]] std::expected<std::string, std::string> save_recorded_macro(Settings& settings,
                                                                          std::string_view name_text,
                                                                          std::string_view shortcut_text,
                                                                          const std::vector<MacroStep>& steps,
                                                                          const PersistSettings& persist);

// The Modify Shortcut/Delete Macro dialog's Apply: stores the checked shortcut of the macro named
// `name` (byte for byte); "Assigned … to …" or "Cleared shortcut for …", else the refusal text.
[[nodiscard]] std::expected<std::string, std::string> apply_saved_macro_shortcut(Settings& settings,
                                                                                 std::string_view name,
                                                                                 std::string_view shortcut_text,
                                                                                 const PersistSettings& persist);
// Its Delete, after the user confirmed: removes every macro named `name` (byte for byte);
// "Deleted saved macro: …", else the refusal text.
[[nodiscard]] std::expected<std::string, std::string> delete_saved_macro(Settings& settings, std::string_view name,
                                                                         const PersistSettings& persist);

struct SavedCommandOutcome {
    std::size_t index = 0;    // where the command now stands
    std::string line_status;  // "Saved '…'"
    std::string bar_status;   // "External command '…' saved"
};

// The Run dialog's Save…: the form's command replaces the selected entry or is appended. The
// refusal text goes to the status line and the status bar.
[[nodiscard]] std::expected<SavedCommandOutcome, std::string> save_command_form(Settings& settings,
                                                                                const ExternalCommand& form,
                                                                                std::optional<std::size_t> selected,
                                                                                const PersistSettings& persist);

// Removes the entry at `index` after the user confirmed `confirmed_name`; the status text, or the
// refusal for the status line.
[[nodiscard]] std::expected<std::string, std::string> remove_saved_command(Settings& settings, std::size_t index,
                                                                           std::string_view confirmed_name,
                                                                           const PersistSettings& persist);

}  // namespace quillmark
