/*
 * Runs the text and selection commands of the active editor. Most of them hand a planning function
 * to `run_selection_edit`; those that need more, such as wrap points from the view or a record to
 * update, fetch the editor, plan on a rope snapshot and apply the outcome themselves. Changing the
 * line ending goes through the document's history instead, because the text stays the same. The
 * state shared between commands is the last multi-select mode and the rectangular selection, which
 * carries the value of the editor state trigger as a stamp. Whatever moves the selection on
 * purpose has to renew that stamp afterwards for the rectangle to stay usable.
 */
#include "editing/text_commands.hpp"

#include <chrono>
#include <ctime>
#include <string_view>

#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"
#include "editor/editor_buffer.hpp"
#include "editor/editor_commands.hpp"
#include "editor/fold_commands.hpp"
#include "quillmark/editing/split_lines.hpp"
#include "quillmark/files/encoding_conversion.hpp"
#include "quillmark/text/line_ending_label.hpp"

namespace quillmark::app {

namespace {

// Also advances the number that rectangular selections are stamped with, so a stamp read before
// this call no longer matches.
void bump_editor_state(AppSignals& cells) {
    cells.editor_state_trigger.update([](std::uint64_t& value) { ++value; });
}

}  // namespace

// A system clock set before 1970 gives 0, since a negative count would wrap to a huge unsigned
// value.
std::uint64_t clock_nanos_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

EditCommandState& edit_command_state(AppState& state) { return *state.edit_commands; }

// Has to run before `edit_command_state` or `install_text_commands`, which dereference the pointer
// set here.
void build_edit_command_state(AppState& state) { state.edit_commands = std::make_unique<EditCommandState>(); }

LocalTime local_time_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    constexpr std::int64_t per_second = 1'000'000'000;
    std::int64_t seconds = nanos / per_second;
    std::int64_t fraction = nanos % per_second;
    // Division rounds towards zero, so a time before 1970 leaves a negative remainder. For -1.5
    // seconds the quotient is -1 and the remainder -500000000; moving one second over gives -2 and
    // 500000000, the same instant with a fraction that fits the unsigned field.
    if (fraction < 0) {
        fraction += per_second;
        --seconds;
    }
    const auto when = static_cast<std::time_t>(seconds);
    std::tm parts{};
    localtime_r(&when, &parts);
    LocalTime time;
    // `tm_year` counts from 1900 and `tm_mon` from 0, hence the two corrections.
    time.year = static_cast<std::int64_t>(parts.tm_year) + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    time.nanosecond = static_cast<std::uint32_t>(fraction);
    time.utc_offset_seconds = static_cast<std::int32_t>(parts.tm_gmtoff);
    return time;
}

void convert_selection_case(EditorAccess editor, TextCaseKind kind) {
    const std::uint64_t clock = clock_nanos_now();
    (void)run_selection_edit(editor, "Case conversion requires insert mode",
                             [kind, clock](const TextSource& text, const Selection& selection) {
                                 return plan_case_conversion(text, selection, kind, clock);
                             });
}

// Breaks lines where the view wraps them, so the wrap points come from the view and not from the
// text alone. The order matters: check that the editor is writable, open the folds, then fetch the
// editor and measure.
void split_lines_at_editor_width(EditorAccess editor) {
    // Tested before the folds are opened, so that a read-only document does not lose its folding
    // to a command that cannot run.
    if (!active_writable_editor(editor)) return;
    // Folded lines would hide their wrap points; the folds stay open even when the command refuses.
    (void)expand_all_folds(editor);
    const auto active = editor_for_selection_edit(editor, "Split Lines requires insert mode");
    if (!active) return;
    const Selection selection = editor_selection(*active->view);
    if (selection.regions.size() != 1) {
        set_status_text(editor.documents.cells, "Split Lines requires one caret or continuous selection");
        return;
    }
    const Rope snapshot = active->buffer->rope();
    const TextSource text(snapshot);
    // Limits the measuring to the lines the plan needs for this region; the points found there are
    // then handed to the plan.
    const WrapLineRange lines = split_lines_wrap_range(text, selection.regions.front());
    const auto points = display_wrap_points(*active->view, lines.first, lines.last);
    const auto outcome = plan_split_lines(text, selection, points);
    if (!outcome) {
        set_status_text(editor.documents.cells, outcome.error());
        // When the lines already fit there is nothing to correct, so the focus returns to the
        // editor; other errors leave the focus alone.
        if (outcome.error() == split_lines_fit_text) refocus_active_editor(editor);
        return;
    }
    apply_edit_outcome(editor, *active, *outcome);
    refocus_active_editor(editor);
    set_status_text(editor.documents.cells, outcome->status);
}

// The tab width is copied into the plan's closure, so the plan depends on nothing but its
// arguments and captured values.
void run_blank_operation(EditorAccess editor, BlankOperation operation) {
    const std::size_t tab_width = editor.settings.editor.tab_width;
    (void)run_selection_edit(editor, "Blank operations require insert mode",
                             [operation, tab_width](const TextSource& text, const Selection& selection) {
                                 return plan_blank_operation(text, selection, operation, tab_width);
                             });
}

namespace {

// Sets the document's line ending as an edit of its own: a history revision (the text stays),
// the modified flag from the history, the views and the recovery snapshot told. None when the
// document is gone or already uses the ending.
std::optional<HistoryTrimReport> set_document_line_ending(EditorAccess editor, DocumentId id, LineEnding ending) {
    DocumentManager& documents = editor.documents.store;
    DocumentEntry* entry = documents.find_document_entry(id);
    if (entry == nullptr || entry->line_ending == ending) return std::nullopt;
    // Set before the revision is recorded, so that the snapshot holds the new ending; the revision
    // before it still holds the old one, which is what undo goes back to.
    entry->line_ending = ending;
    HistoryTrimReport report = entry->history.record_history_revision(
        HistorySnapshot{entry->text, entry->encoding, entry->line_ending}, RevisionKind::edit, 0);
    (void)documents.set_document_dirty(id, entry->history.history_has_unsaved_changes());
    report = trim_document_history(documents, id, report);
    // The next typed character starts a revision and an undo step of its own.
    if (EditorBuffer* buffer = editor.documents.views.buffer(id)) buffer->break_editing_step();
    notify_document_state(editor);
    bump_editor_state(editor.documents.cells);
    editor.ports.recovery.snapshot_due(SnapshotDue::after_interval);
    return report;
}

}  // namespace

// An ending that is already in use is reported and adds no revision, so repeating the command does
// not fill the history with equal entries.
void convert_line_endings(EditorAccess editor, LineEnding target) {
    if (!active_writable_editor(editor)) return;
    DocumentManager& documents = editor.documents.store;
    DocumentEntry* entry = documents.active_document_entry();
    if (entry == nullptr) {
        set_status_text(editor.documents.cells, "No active editor");
        return;
    }
    const std::string label(line_ending_label(target));
    if (entry->line_ending == target) {
        set_status_text(editor.documents.cells, "Document already uses " + label + " line endings");
        refocus_active_editor(editor);
        return;
    }
    // A revision of its own, without an editor undo step: Undo restores the ending before it.
    const std::optional<HistoryTrimReport> report = set_document_line_ending(editor, entry->id, target);
    refocus_active_editor(editor);
    // The ending differs from the document's, so the report is there.
    set_status_text(editor.documents.cells, history_trim_text(*report).value_or("Converted line endings to " + label));
}

// The rectangle is checked against the selection and stamp as they are before the edit, because
// afterwards both may have changed and a good record would look outdated. If the redaction fails,
// the stored record is left untouched.
void redact_selection(EditingAccess editing, RedactionMask mask) {
    const EditorAccess editor = editing.editor;
    const auto active = editor_for_selection_edit(editor, "Redaction requires insert mode");
    if (!active) return;
    EditCommandState& commands = editing.commands();
    const Selection before = editor_selection(*active->view);
    const auto rectangle =
        valid_rectangular_selection(commands.rectangular_selection, editor.documents.store.active_id(),
                                    editor.documents.cells.editor_state_trigger.peek(), before);
    const auto outcome = run_selection_edit(
        editor, "Redaction requires insert mode",
        [mask](const TextSource& text, const Selection& selection) { return plan_redaction(text, selection, mask); });
    if (!outcome) return;
    // The rectangle follows the redacted regions, so the Column Editor still finds it.
    commands.rectangular_selection =
        rectangle ? std::optional(rewritten_rectangular_selection(*rectangle, before, outcome->selection,
                                                                  editor.documents.cells.editor_state_trigger.peek()))
                  : std::nullopt;
}

// Returns true once the text has been inserted. The date text is made first and may fail by
// itself, before the document is looked at; a failure at either step shows its reason and
// publishes no macro event.
bool insert_date_time(EditingAccess editing, DateTimeForm form, bool record) {
    const EditorAccess editor = editing.editor;
    const auto active = editor_for_selection_edit(editor, "Date/time insertion requires insert mode");
    if (!active) return false;
    const auto inserted = date_time_form_text(form, editor.settings.date_time, local_time_now());
    if (!inserted) {
        set_status_text(editor.documents.cells, inserted.error());
        return false;
    }
    const Rope snapshot = active->buffer->rope();
    const auto outcome =
        plan_date_time_insertion(TextSource(snapshot), editor_selection(*active->view), *inserted, form);
    if (!outcome) {
        set_status_text(editor.documents.cells, outcome.error());
        return false;
    }
    apply_edit_outcome(editor, *active, *outcome);
    refocus_active_editor(editor);
    set_status_text(editor.documents.cells, outcome->status);
    if (record) {
        // The command is `insert_date_time_short` plus the number of the form, so the
        // `MacroCommand` values from there on must follow the order of `DateTimeForm`.
        editing.editor.events.editor_command_ran.publish(
            static_cast<MacroCommand>(static_cast<int>(MacroCommand::insert_date_time_short) + static_cast<int>(form)),
            MacroRecording::record);
    }
    return true;
}

// The mode is stored before the edit runs, so `skip_to_next_occurrence` matches by the same rule
// later, even if this command is refused.
void select_all_occurrences(EditingAccess editing, OccurrenceScope scope, MultiSelectMode mode) {
    editing.commands().multi_select_mode = mode;
    (void)run_selection_edit(
        editing.editor, "Multi-select requires insert mode",
        [scope, mode](const TextSource& text, const Selection& selection) {
            return quillmark::select_all_occurrences(text, selection, scope, mode);
        },
        EditAccess::selection_only);
}

void skip_to_next_occurrence(EditingAccess editing) {
    const MultiSelectMode mode = editing.commands().multi_select_mode;
    (void)run_selection_edit(
        editing.editor, "Multi-select requires insert mode",
        [mode](const TextSource& text, const Selection& selection) {
            return quillmark::skip_to_next_occurrence(text, selection, mode);
        },
        EditAccess::selection_only);
}

// The text is not needed: the plan works from the list of regions alone.
void undo_latest_added_selection(EditorAccess editor) {
    (void)run_selection_edit(
        editor, "Multi-select requires insert mode",
        [](const TextSource&, const Selection& selection) { return quillmark::undo_latest_added_selection(selection); },
        EditAccess::selection_only);
}

// Changes the selection but not the text, and keeps a record of the rectangle for later commands.
// A refused plan leaves an earlier record in place.
void make_rectangular_selection(EditingAccess editing) {
    const EditorAccess editor = editing.editor;
    const auto active =
        editor_for_selection_edit(editor, "Rectangular selection requires insert mode", EditAccess::selection_only);
    if (!active) return;
    const Rope snapshot = active->buffer->rope();
    const auto plan = quillmark::make_rectangular_selection(TextSource(snapshot), editor_selection(*active->view));
    if (!plan) {
        set_status_text(editor.documents.cells, plan.error());
        refocus_active_editor(editor);
        return;
    }
    set_editor_selection(*active->view, plan->selection);
    // Must come before the stamp is read below. In the other order the record would hold the
    // previous number and count as outdated at once.
    bump_editor_state(editor.documents.cells);
    RectangularSelection record;
    record.regions = plan->ranges;
    record.document = active->id;
    record.stamp = editor.documents.cells.editor_state_trigger.peek();
    record.left_column = plan->left_column;
    editing.commands().rectangular_selection = std::move(record);
    refocus_active_editor(editor);
    set_status_text(editor.documents.cells, plan->status);
}

// Fetches the editor without the insert-mode check the other selection commands make, so it also
// works in overtype mode.
void collapse_to_one_caret(EditorAccess editor) {
    const auto active = active_editor(editor);
    if (!active || active->view == nullptr) {
        set_status_text(editor.documents.cells, "No active editor");
        return;
    }
    const EditOutcome outcome = quillmark::collapse_to_one_caret(editor_selection(*active->view));
    apply_edit_outcome(editor, *active, outcome);
    refocus_active_editor(editor);
    set_status_text(editor.documents.cells, outcome.status);
}

namespace {

// After a successful undo or redo the rectangle follows the selection they left.
void follow_history_move(DocumentAccess documents, EditCommandState& commands) {
    std::optional<RectangularSelection>& record = commands.rectangular_selection;
    if (!record || record->document != documents.store.active_id()) return;
    const auto active = active_editor(documents);
    if (!active || active->view == nullptr || active->view->SendScintilla(QsciScintillaBase::SCI_GETOVERTYPE) != 0)
        return;
    // The undo or redo has already set the selection by now, so the record takes its regions from
    // the view and the stamp current at this point.
    quillmark::follow_history_move(*record, editor_selection(*active->view),
                                   documents.cells.editor_state_trigger.peek());
}

}  // namespace

// The edit command state must exist already, since the subscription is stored in it. The handler
// acts on undo and redo and ignores other commands; it runs in the `rectangles` stage of the
// event.
void install_text_commands(AppState& state) {
    edit_command_state(state).history_moves = state.events.editor_command_ran.subscribe(
        EditorCommandStage::rectangles, [&state](MacroCommand command, MacroRecording) {
            if (command == MacroCommand::undo || command == MacroCommand::redo)
                follow_history_move(state, edit_command_state(state));
        });
}

}  // namespace quillmark::app
