// The editing commands of the Edit menu that rewrite the selected text or lines of the active
// document with a core transform: case, Split Lines, blanks, line
// endings, redaction, date/time insertion, and the commands that change only the selection
// (multi-select, rectangular selection, one caret). Each is one undo step with its status text.
// Window thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editing/editing_access.hpp"
#include "editor/editor_access.hpp"
#include "quillmark/editing/blank_operations.hpp"
#include "quillmark/editing/case_conversion.hpp"
#include "quillmark/editing/column_editor.hpp"
#include "quillmark/editing/date_time_text.hpp"
#include "quillmark/editing/multi_selection.hpp"
#include "quillmark/editing/redaction.hpp"
#include "quillmark/text/text_encoding.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The Column / Multi-Selection Editor's values; they outlive its window and reopen with it.
struct ColumnEditorValues {
    bool number_mode = true;
    std::string text;
    std::string initial = "0";
    std::string increase = "1";
    std::string repeat = "1";
    ColumnNumberFormat format = ColumnNumberFormat::decimal;
    ColumnLeading leading = ColumnLeading::none;
    // The window's message line: what Apply reported, or the hint of the opening.
    Signal<std::string> message;
};

// What the editing commands remember between runs.
class EditCommandState {
public:
    ColumnEditorValues column_editor;
    // The naming window of a new checkpoint and the document it names one for.
    WindowSignal checkpoint_window;
    std::optional<DocumentId> checkpoint_target;
    // The options Multi-select All or Next used last; Skip Current uses them.
    MultiSelectMode multi_select_mode;
    // The rectangle Make rectangular selection made, while it still describes the selection.
    std::optional<RectangularSelection> rectangular_selection;
    // Undo and redo carry the rectangle over to the selection they leave.
    EventSubscription history_moves;
};

[[nodiscard]] EditCommandState& edit_command_state(AppState& state);
// Built by the shell before the editing commands are installed.
void build_edit_command_state(AppState& state);

// The local date and time now, with the zone's offset.
[[nodiscard]] LocalTime local_time_now();
// Nanoseconds since 1970 now (0 for a clock before it): the seed of the random commands.
[[nodiscard]] std::uint64_t clock_nanos_now();

void convert_selection_case(EditorAccess editor, TextCaseKind kind);
void split_lines_at_editor_width(EditorAccess editor);
void run_blank_operation(EditorAccess editor, BlankOperation operation);
void convert_line_endings(EditorAccess editor, LineEnding target);
void redact_selection(EditingAccess editing, RedactionMask mask);
// True when inserted; a menu item or chord asks for recording, macro playback does not.
bool insert_date_time(EditingAccess editing, DateTimeForm form, bool record);

void select_all_occurrences(EditingAccess editing, OccurrenceScope scope, MultiSelectMode mode);
void skip_to_next_occurrence(EditingAccess editing);
void undo_latest_added_selection(EditorAccess editor);
void make_rectangular_selection(EditingAccess editing);
void collapse_to_one_caret(EditorAccess editor);

// Follows the document history when undo or redo runs.
void install_text_commands(AppState& state);

}  // namespace quillmark::app
