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
#include <string>
#include <vector>

#include "quillmark/editing/completion_lists.hpp"
#include "window_core/app_state.hpp"

class QKeyEvent;

namespace quillmark::app {

// Reads a folder's entries (at most the first 10,000); the error text on failure. Runs off the
// window thread.
using FolderLister = std::function<std::expected<std::vector<FolderEntry>, std::string>(const std::filesystem::path&)>;

// The completion area's part: built by `install_completion_commands`, owned by the state.
struct CompletionCommands {
    FolderLister list_folder;
    std::chrono::milliseconds folder_time_limit{2000};
    // A change of any document's text closes the completion list and the parameter hint.
    EventSubscription document_changes;
    // The open list's and hint's keys, and the keys automatic completion follows.
    EventSubscription popup_keys;
    EventSubscription typed_keys;
};

[[nodiscard]] CompletionCommands& completion_commands(AppState& state);

void complete_word_at_caret(AppState& state);
void complete_function_at_caret(AppState& state);
void show_function_parameters_hint(AppState& state);
void complete_path_at_caret(AppState& state);
// Replaces the typed prefix with the popup's item as one undo step and closes the popup.
void accept_completion_item(AppState& state, std::size_t index);
void move_completion_selection(AppState& state, int step);
void move_parameter_hint_overload(AppState& state, int step);
// False when the active document is large and large files do not allow automatic completion.
[[nodiscard]] bool auto_completion_allowed(AppState& state);
// The popup refreshed from the word before the caret after a typed key, Backspace or Delete
// (already applied to the text); any other key closes it.
void update_automatic_completion(AppState& state, bool typing_key);

// Builds the completion part and registers the four commands, the popup keys and automatic
// completion with the key dispatch.
void install_completion_commands(AppState& state);

}  // namespace quillmark::app
