// What the editing commands reach beside the editor's part (which carries the events that tell a
// recording which command ran): the settings they change, the main window their windows and pages
// belong to, what the commands remember between runs, the clipboard and the completion boxes. The
// last three are reached through the state's slots, since a command may be asked for before they
// are built. An `AppState&` converts to it. Window thread only.
#pragma once

#include "editor/editor_access.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

struct EditingAccess {
    EditingAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point
    [[nodiscard]] EditCommandState& commands() const { return *edit_commands; }
    [[nodiscard]] ClipboardCommands& clipboard_commands() const { return *clipboard; }
    [[nodiscard]] CompletionCommands& completion_commands() const { return *completion; }
    [[nodiscard]] WindowAccess window() const { return {main_window, editor.documents.cells, editor}; }

    EditorAccess editor;
    SettingsAccess settings;
    QPointer<QWidget>& main_window;
    Owned<EditCommandState>& edit_commands;
    Owned<ClipboardCommands>& clipboard;
    Owned<CompletionCommands>& completion;
};

}  // namespace quillmark::app
