// Word, function and path completion, the function-parameter hint and automatic completion while
// typing, on the active editor: candidates go to the completion popup (`completion_popup`), a
// single one is inserted at once; the hint goes to `parameter_hint`. Path completion lists the
// folder on a thread of its own and gives up after a time limit, so a folder that does not answer
// never blocks the window. Window thread only.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editing/editing_access.hpp"
#include "editing/editor_popup_state.hpp"
#include "quillmark/editing/completion_lists.hpp"
#include "quillmark/reactive/signal.hpp"
#include "window_core/app_state.hpp"

class QKeyEvent;

namespace quillmark::app {

// Reads a folder's entries (at most the first 10,000); the error text on failure. Runs off the
// window thread.
using FolderLister = std::function<std::expected<std::vector<FolderEntry>, std::string>(const std::filesystem::path&)>;

// The completion area's part, owned by the state: what the boxes over the active editor show
// (each trigger is bumped with each change of its box), the folder lister of path completion and
// the subscriptions of the popups.
struct CompletionCommands {
    Signal<std::optional<CompletionPopupState>> completion_popup;
    Signal<std::uint64_t> completion_selection;
    Signal<std::optional<ParameterHintState>> parameter_hint;
    Signal<std::uint64_t> parameter_hint_trigger;
    FolderLister list_folder;
    std::chrono::milliseconds folder_time_limit{2000};
    // A change of any document's text closes the completion list and the parameter hint.
    EventSubscription document_changes;
    // The open list's and hint's keys, and the keys automatic completion follows.
    EventSubscription popup_keys;
    EventSubscription typed_keys;
};

// Builds the completion part; once, before the root view builds the panes' popups.
void build_completion_commands(AppState& state);
[[nodiscard]] CompletionCommands& completion_commands(AppState& state);

// Closes the completion list and the parameter hint (a dialog, a change of the file mode); nothing
// before the completion part is built.
void close_completion_boxes(EditingAccess editing);
// The parameter tip set to none with its trigger bumped (the tip's "×").
void close_parameter_hint(CompletionCommands& commands);

void complete_word_at_caret(EditingAccess editing);
void complete_function_at_caret(EditingAccess editing);
void show_function_parameters_hint(EditingAccess editing);
void complete_path_at_caret(AppState& state);
// Replaces the typed prefix with the popup's item as one undo step and closes the popup.
void accept_completion_item(EditingAccess editing, std::size_t index);
void move_completion_selection(CompletionCommands& commands, int step);
void move_parameter_hint_overload(CompletionCommands& commands, int step);
// False when the active document is large and large files do not allow automatic completion.
[[nodiscard]] bool auto_completion_allowed(EditorAccess editor);
// The popup refreshed from the word before the caret after a typed key, Backspace or Delete
// (already applied to the text); any other key closes it.
void update_automatic_completion(EditingAccess editing, bool typing_key);

// Registers the popup keys and automatic completion with the key dispatch.
void install_completion_commands(AppState& state);

}  // namespace quillmark::app
