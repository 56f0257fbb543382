// Applying a core editing transform to the active editor view: the guards of a selection command,
// the view's selection as a core `Selection`, and an `EditOutcome` applied as one undo step with
// the selection it leaves. Window thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document_commands.hpp"
#include "quillmark/editing/edit_values.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

class EditorView;

// The regions of the view's selection in their order, the main one marked.
[[nodiscard]] Selection editor_selection(EditorView& view);
// Where the view continues logical lines first to last on a new display line (byte offsets).
[[nodiscard]] std::vector<std::size_t> display_wrap_points(EditorView& view, std::size_t first, std::size_t last);
// Sets the view's selection: the regions in their order and the main one.
void set_editor_selection(EditorView& view, const Selection& selection);

// The edits in one undo step of the view (and one edit step of the buffer), then the selection,
// the caret scrolled into view. Bumps the editor revision and the editor-state trigger; no status
// text.
void apply_edit_outcome(DocumentAccess documents, const ActiveEditor& active, const EditOutcome& outcome);

// Whether a command needs a writable document (commands that only move the selection do not).
enum class EditAccess : std::uint8_t { writable, selection_only };
// Whether the insert-mode refusal gives the focus back to the editor.
enum class InsertModeRefusal : std::uint8_t { keep_focus, refocus };

// The active editor when a selection command may act on it: a writable active document (unless
// the command only selects), its view in the active pane, insert mode. Otherwise the refusal is
// shown ("No active editor", the read-only text, or `insert_mode_text`) and none.
[[nodiscard]] std::optional<ActiveEditor> editor_for_selection_edit(
    EditorAccess editor, std::string_view insert_mode_text, EditAccess access = EditAccess::writable,
    InsertModeRefusal refusal = InsertModeRefusal::keep_focus);
// The same guards as a value, showing nothing: the active editor, or the refusal text.
[[nodiscard]] std::expected<ActiveEditor, std::string> selection_edit_target(DocumentAccess documents,
                                                                             std::string_view insert_mode_text,
                                                                             EditAccess access = EditAccess::writable);

using EditPlanner = std::function<EditResult(const TextSource& text, const Selection& selection)>;

// The whole command: the guards, the plan over a snapshot of the text and the view's selection,
// then the outcome applied with its status text and the focus given back. A refusal of the plan is
// shown and given focus back; the document stays unchanged. Answers the applied outcome.
std::optional<EditOutcome> run_selection_edit(EditorAccess editor, std::string_view insert_mode_text,
                                              const EditPlanner& plan, EditAccess access = EditAccess::writable);

}  // namespace quillmark::app
