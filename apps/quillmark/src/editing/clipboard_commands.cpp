/*
 * Moves text and binary data between the active editor and the clipboard, and keeps a history of
 * clipboard texts. Binary, HTML and RTF pastes each turn their payload into one string and meet in
 * `paste_text`, which plans the edit from the rope and the selection and applies it. A history
 * entry takes another route: it is written back to the clipboard and the built-in paste command
 * runs. The history is fed by the commands' own writes, by cut, copy and paste events, and by a
 * poll that runs while the panel is shown. Changes to it bump a shared revision.
 */
#include "editing/clipboard_commands.hpp"

#include <QMenu>

#include "commands/menu_items.hpp"
#include "editing/clipboard_history_page.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"
#include "editor/editor_commands.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/clipboard/binary_envelope.hpp"
#include "quillmark/clipboard/html_markup.hpp"
#include "quillmark/clipboard/rtf_text.hpp"
#include "quillmark/editing/paste_special.hpp"
#include "widgets/dock_pages.hpp"
#include "window_core/deferred_timer.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// Callers bump after the history or its paused state has changed; a refused change returns earlier
// and leaves the revision as it was.
void bump_history(ClipboardCommands& clipboard) {
    clipboard.revision.update([](std::uint64_t& revision) { ++revision; });
}

// Every clipboard failure ends in a status text, and the focus goes back to the editor.
void clipboard_error_text(EditorAccess editor, ClipboardErrorKind kind) {
    set_status_text(editor.documents.cells, std::string(clipboard_error_kind_text(kind)));
    refocus_active_editor(editor);
}

// The system's own error text is not shown.
void clipboard_limit_text(EditorAccess editor, const ClipboardReadError& error) {
    // Only an oversized read keeps its own wording; the other error kinds share the one
    // "unavailable" text.
    set_status_text(editor.documents.cells, std::string(error.kind == ClipboardReadError::Kind::too_large
                                                            ? clipboard_error_kind_text(ClipboardErrorKind::too_large)
                                                            : clipboard_unavailable_text));
    refocus_active_editor(editor);
}

// The active editor when it can take a special edit (the callers guard writing themselves); an
// insert-mode refusal gives the focus back.
std::optional<ActiveEditor> editor_for_special_edit(EditorAccess editor, std::string_view insert_mode_text) {
    return editor_for_selection_edit(editor, insert_mode_text, EditAccess::selection_only, InsertModeRefusal::refocus);
}

// The one path to the document for special pastes. False means the text was not touched, and
// callers must then not report success. `converted` is written only once the editor checks have
// passed, so callers initialise it to false.
bool paste_text(EditorAccess editor, const std::string& text, bool& converted) {
    if (!active_writable_editor(editor)) return false;
    const auto active = editor_for_special_edit(editor, "Paste Special commands require insert mode");
    if (!active) return false;
    const std::string lf_text = clipboard_text_with_lf(text, converted);
    // The plan is made from the LF text against the rope and selection as they are now; nothing is
    // edited until the plan succeeds.
    const auto outcome =
        plan_paste_special(TextSource(active->buffer->rope()), editor_selection(*active->view), lf_text);
    if (!outcome) {
        clipboard_error_text(editor, outcome.error());
        return false;
    }
    apply_edit_outcome(editor, *active, *outcome);
    refocus_active_editor(editor);
    return true;
}

// Adds a text the program itself put on the clipboard.
void add_to_history(ClipboardCommands& clipboard, std::string text) {
    // The revision moves only when `add` returns true, so a text the history does not take causes
    // no bump.
    if (clipboard.history.add(std::move(text))) bump_history(clipboard);
}

// Captures once, then schedules itself again. The chain ends by itself when a run finds the panel
// hidden, because it returns before scheduling.
void poll_clipboard(EditingAccess editing) {
    if (!editing.editor.documents.cells.clipboard_history_shown.peek()) return;
    if (editing.clipboard) capture_clipboard_into_history(*editing.clipboard);
    editing.editor.deferred.schedule(DeferredKind::clipboard_capture, [editing] { poll_clipboard(editing); });
}

}  // namespace

ClipboardCommands::ClipboardCommands(std::unique_ptr<Clipboard> backend) : clipboard(std::move(backend)) {}

// A null `clipboard` selects the system one; passing another backend replaces it. A null `dock`
// leaves out the history page but keeps the commands and the capture.
void install_clipboard_commands(AppState& state, QWidget* dock, std::unique_ptr<Clipboard> clipboard) {
    state.clipboard = std::make_unique<ClipboardCommands>(clipboard ? std::move(clipboard) : make_system_clipboard());
    // The handler dereferences `state.clipboard`, so that object is made first. It also holds the
    // subscription in `command_runs`.
    state.clipboard->command_runs = state.events.editor_command_ran.subscribe(
        EditorCommandStage::clipboard, [&state](MacroCommand command, MacroRecording) {
            if (command == MacroCommand::cut || command == MacroCommand::copy || command == MacroCommand::paste)
                capture_clipboard_into_history(*state.clipboard);
        });
    if (dock) build_clipboard_history_page(state, *dock);
}

// For callers that have no use for whether line breaks were converted.
bool paste_special_text(EditorAccess editor, const std::string& text) {
    bool converted = false;
    return paste_text(editor, text, converted);
}

// Works on exactly one non-empty region. The checks run before anything is written, and the
// clipboard is written before a cut removes text.
void copy_binary_content(EditingAccess editing, BinaryCopy kind) {
    const EditorAccess editor = editing.editor;
    const bool cut = kind == BinaryCopy::cut;
    // Copying leaves the text alone, so only a cut asks for a writable editor.
    if (cut && !active_writable_editor(editor)) return;
    const auto active = editor_for_special_edit(editor, "Binary copy and cut require insert mode");
    if (!active) return;
    const Selection selection = editor_selection(*active->view);
    // A lone caret counts as no region. Two carets without selected text pass this test and are
    // refused by the next one as several regions.
    if (selection.regions.empty() || (selection.regions.size() == 1 && selection.regions.front().empty()))
        return clipboard_error_text(editor, ClipboardErrorKind::no_continuous_region);
    if (selection.regions.size() > 1) return clipboard_error_text(editor, ClipboardErrorKind::several_regions);
    const TextSource text(active->buffer->rope());
    const SelectionRegion region = selection.regions.front();
    // The range is checked before the size test and before `substr`, so both work with offsets
    // known to lie in the document.
    if (!check_clipboard_range(text, region.lower(), region.upper()))
        return clipboard_error_text(editor, ClipboardErrorKind::selection_outside_document);
    if (region.upper() - region.lower() > clipboard_payload_cap)
        return clipboard_error_text(editor, ClipboardErrorKind::too_large);
    // The same bytes go out twice in one write: raw under the binary format, and as a text
    // envelope. `paste_binary_content` prefers the raw form and decodes the envelope when the
    // format is absent.
    const std::string bytes = text.substr(region.lower(), region.upper() - region.lower());
    std::string envelope = encode_binary_envelope(bytes);
    // A failed write returns here, before the history and the document change, so a failed cut
    // loses no text.
    if (auto written =
            editing.clipboard_commands().clipboard->write_text_and_format(envelope, binary_clipboard_format, bytes);
        !written)
        return clipboard_limit_text(editor, written.error());
    add_to_history(editing.clipboard_commands(), std::move(envelope));
    if (cut) {
        // With bytes 10 to 14 selected, the edit replaces that range with nothing and leaves an
        // empty region at 10.
        EditOutcome outcome;
        outcome.edits.push_back({region.lower(), region.upper(), {}});
        outcome.selection = single_region(region.lower(), region.lower());
        apply_edit_outcome(editor, *active, outcome);
    }
    refocus_active_editor(editor);
    // Reports the number of selected bytes, not the longer or shorter length of the envelope.
    set_status_text(editor.documents.cells, binary_copy_status_text(cut, bytes.size()));
}

// Two layers are tested on each read: the outer result fails when the clipboard could not be read,
// while an empty inner value means the format is absent and the text envelope is tried.
void paste_binary_content(EditingAccess editing) {
    const EditorAccess editor = editing.editor;
    Clipboard& clipboard = *editing.clipboard_commands().clipboard;
    auto raw = clipboard.read_format(binary_clipboard_format);
    if (!raw) return clipboard_limit_text(editor, raw.error());
    std::string bytes;
    if (*raw) {
        bytes = std::move(**raw);
    } else {
        auto text = clipboard.read_text();
        if (!text) return clipboard_limit_text(editor, text.error());
        if (!*text || (*text)->empty()) return clipboard_error_text(editor, ClipboardErrorKind::format_missing);
        auto decoded = decode_binary_envelope(**text);
        if (!decoded) return clipboard_error_text(editor, decoded.error());
        bytes = std::move(*decoded);
    }
    // Runs for both sources, so bytes decoded from an envelope meet the same check as raw ones.
    if (const auto refused = check_pasted_binary_bytes(bytes)) return clipboard_error_text(editor, *refused);
    bool converted = false;
    if (!paste_text(editor, bytes, converted)) return;
    // The count is of the bytes taken from the clipboard, before `paste_text` converts line
    // breaks.
    std::string status = binary_paste_status_text(bytes.size());
    // The document holds LF only; its line ending is applied when it is saved.
    if (converted) status += "; line breaks follow the document's line ending";
    set_status_text(editor.documents.cells, std::move(status));
}

void paste_rich_clipboard(EditingAccess editing, RichClipboardKind kind) {
    const EditorAccess editor = editing.editor;
    Clipboard& clipboard = *editing.clipboard_commands().clipboard;
    auto payload = clipboard.read_format(kind == RichClipboardKind::html ? "HTML Format" : "Rich Text Format");
    if (!payload) return clipboard_limit_text(editor, payload.error());
    // Without the rich format, the clipboard's plain text is pasted unconverted, after its own
    // size check against the payload cap.
    if (!*payload) {
        auto text = clipboard.read_text();
        if (!text) return clipboard_limit_text(editor, text.error());
        if (!*text || (*text)->empty()) return clipboard_error_text(editor, ClipboardErrorKind::format_missing);
        if ((*text)->size() > clipboard_payload_cap) return clipboard_error_text(editor, ClipboardErrorKind::too_large);
        if (paste_special_text(editor, **text))
            set_status_text(editor.documents.cells,
                            "Pasted the clipboard's bounded plain-text fallback as one undo step");
        return;
    }
    // Conversion comes before any edit, so a payload that cannot be converted leaves the document
    // as it was.
    const auto converted = kind == RichClipboardKind::html ? html_paste_text(**payload) : rtf_paste_text(**payload);
    if (!converted) return clipboard_error_text(editor, converted.error());
    if (!paste_special_text(editor, *converted)) return;
    set_status_text(editor.documents.cells,
                    kind == RichClipboardKind::html
                        ? "Pasted sanitized HTML markup as one undo step; active content was removed"
                        : "Pasted RTF as plain text in one undo step; objects and fields were ignored");
}

void capture_clipboard_into_history(ClipboardCommands& clipboard) {
    // Tested before the read, so the text is not even fetched while the history is paused or the
    // clipboard reports a secret.
    if (clipboard.history.paused() || clipboard.clipboard->holds_secret()) return;
    auto text = clipboard.clipboard->read_text();
    if (!text || !*text) return;  // capture is best effort
    add_to_history(clipboard, std::move(**text));
}

// Pastes through the clipboard, so the entry also replaces what the clipboard held.
void paste_clipboard_history_entry(AppState& state, std::uint64_t id) {
    ClipboardCommands& clipboard = *state.clipboard;
    const ClipboardHistoryEntry* entry = clipboard.history.find(id);
    if (entry == nullptr) {
        set_status_text(state, std::string(clipboard_history_texts::gone));
        return;
    }
    // Copied because `add_to_history` below may change the history that `entry` points into.
    const std::string text = entry->text;
    // Returning on failure matters: the paste command would otherwise insert whatever the
    // clipboard still held.
    if (auto written = clipboard.clipboard->write_text(text); !written) {
        set_status_text(state, std::string(clipboard_history_texts::paste_failed) + written.error().message);
        return;
    }
    add_to_history(clipboard, text);
    (void)run_builtin_editor_command(state, ShortcutCommand::paste);
}

void remove_clipboard_history_entry(ClipboardCommands& clipboard, AppSignals& cells, std::uint64_t id) {
    if (!clipboard.history.remove(id)) {
        set_status_text(cells, std::string(clipboard_history_texts::gone));
        return;
    }
    bump_history(clipboard);
    set_status_text(cells, std::string(clipboard_history_texts::removed));
}

void toggle_clipboard_history(AppState& state, bool show) {
    // Set before the poll is scheduled, since `poll_clipboard` stops at once when this cell is
    // false.
    state.cells().clipboard_history_shown.set(show);
    // The side panel selects the page it shows, or the next one when it hides.
    update_panel_layout(state, SidePanelTab::clipboard, show);
    if (!show) {
        // Drops the pending poll at once instead of leaving it to notice the hidden panel.
        state.deferred().supersede(DeferredKind::clipboard_capture);
        set_status_text(state, std::string(clipboard_history_texts::hidden));
        return;
    }
    // Captures immediately, so the current clipboard text need not wait for the first poll.
    if (state.clipboard) capture_clipboard_into_history(*state.clipboard);
    // Each schedule supersedes the pending poll of an earlier toggle.
    state.deferred().schedule(DeferredKind::clipboard_capture, [&state] { poll_clipboard(state); });
    set_status_text(state, std::string(clipboard_history_texts::shown));
}

void toggle_clipboard_history_capture(ClipboardCommands& clipboard, AppSignals& cells) {
    if (!clipboard.history.paused()) {
        clipboard.history.pause();
        bump_history(clipboard);
        set_status_text(cells, std::string(clipboard_history_texts::paused));
        return;
    }
    // Resuming needs a successful read; on failure the history stays paused and the revision is
    // not bumped.
    auto current = clipboard.clipboard->read_text();
    if (!current) {
        set_status_text(cells, clipboard_history_resume_failed_text(current.error().message));
        return;
    }
    // A clipboard without text is no failure: the history resumes with an empty string in its
    // place.
    clipboard.history.resume(current->value_or(std::string()));
    bump_history(clipboard);
    set_status_text(cells, std::string(clipboard_history_texts::resumed));
}

// A false result from `clear` is reported as an empty history, without a bump.
void clear_clipboard_history(ClipboardCommands& clipboard, AppSignals& cells) {
    if (!clipboard.history.clear()) {
        set_status_text(cells, std::string(clipboard_history_texts::empty));
        return;
    }
    bump_history(clipboard);
    set_status_text(cells, std::string(clipboard_history_texts::cleared));
}

}  // namespace quillmark::app
