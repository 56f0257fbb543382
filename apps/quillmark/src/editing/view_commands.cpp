/*
 * Changes how text is displayed, along two paths. Zoom writes a window signal, while the toggles
 * flip fields of the settings object in place and then share one tail that saves, reports and
 * refreshes. Both paths raise the editor revision and finish by giving the focus back to the
 * editor. A toggle has to change its field before it calls the tail, because the update function
 * the tail passes on is empty.
 */
#include "editing/view_commands.hpp"

#include <algorithm>
#include <string>

namespace quillmark::app {

namespace {

// The common tail of the display toggles: persist, tell the views, report.
void apply_editor_preferences(EditingAccess editing, std::string message) {
    // A refused or failed save stays visible: the change applies to this run only.
    update_settings_and_report(
        editing.settings, [](Settings&) {}, std::move(message));
    // Raised once the settings hold the new value, so whoever reacts to the revision reads the new
    // preference.
    editing.settings.cells.editor_revision.update([](std::uint64_t& revision) { ++revision; });
    refocus_active_editor(editing.editor);
}

// Hands out a reference into the live settings, not a copy, so a write through it takes effect
// before anything is saved.
EditorPreferences& editor_preferences(EditingAccess editing) { return editing.settings.cell.settings.editor; }

}  // namespace

void change_editor_zoom(EditorAccess editor, ZoomKind kind) {
    const std::int8_t old_step = editor.documents.cells.editor_zoom.peek();
    std::int8_t step = 0;
    switch (kind) {
        case ZoomKind::zoom_in:
            // The sum is done in int and clamped before the cast back: at step 60, 61 becomes 60,
            // which the comparison below sees as no change.
            step = static_cast<std::int8_t>(std::min<int>(old_step + 1, max_zoom_step));
            break;
        case ZoomKind::zoom_out:
            step = static_cast<std::int8_t>(std::max<int>(old_step - 1, min_zoom_step));
            break;
        case ZoomKind::restore:
            step = 0;
            break;
    }
    editor.documents.cells.editor_zoom.set(step);
    publish_settings_change(editor.documents.cells);
    editor.documents.cells.editor_revision.update([](std::uint64_t& revision) { ++revision; });
    if (step == old_step) {
        set_status_text(editor.documents.cells, "Zoom limit reached");
    } else {
        // Reaching step 0 by a single step reads the same as a restore: zooming out from 1 reports
        // the default zoom.
        set_status_text(editor.documents.cells,
                        step != 0 ? "Editor zoom synchronized" : "Default zoom restored (100%)");
    }
    refocus_active_editor(editor);
}

void toggle_word_wrap(EditingAccess editing) {
    bool& value = editor_preferences(editing).word_wrap;
    value = !value;
    apply_editor_preferences(editing, value ? "Word wrap enabled" : "Word wrap disabled");
}

void show_space_and_tab_symbols(EditingAccess editing) {
    EditorPreferences& editor = editor_preferences(editing);
    // True when blanks alone are shown. With both kinds on it is false, so the first run narrows
    // the display to spaces and tabs, and a second run hides them.
    const bool marked = editor.show_whitespace && !editor.show_end_of_line;
    editor.show_whitespace = !marked;
    editor.show_end_of_line = false;
    apply_editor_preferences(editing, marked ? "Space and tab symbols hidden" : "Space and tab symbols shown");
}

void show_end_of_line_symbols(EditingAccess editing) {
    EditorPreferences& editor = editor_preferences(editing);
    // The mirror of the blanks command: if spaces and tabs are showing, line ends take their place
    // instead of joining them.
    const bool marked = editor.show_end_of_line && !editor.show_whitespace;
    editor.show_whitespace = false;
    editor.show_end_of_line = !marked;
    apply_editor_preferences(editing, marked ? "End-of-line symbols hidden" : "End-of-line symbols shown");
}

void show_all_character_symbols(EditingAccess editing) {
    EditorPreferences& editor = editor_preferences(editing);
    // With just one kind on this is false and both are turned on; they go off together when both
    // were on.
    const bool marked = editor.show_whitespace && editor.show_end_of_line;
    editor.show_whitespace = !marked;
    editor.show_end_of_line = !marked;
    apply_editor_preferences(editing, marked ? "Character symbols hidden" : "All character symbols shown");
}

void toggle_indent_guides(EditingAccess editing) {
    bool& value = editor_preferences(editing).show_indent_guides;
    value = !value;
    apply_editor_preferences(editing, value ? "Indent guides shown" : "Indent guides hidden");
}

void toggle_wrap_symbols(EditingAccess editing) {
    bool& value = editor_preferences(editing).show_wrap_symbols;
    value = !value;
    apply_editor_preferences(editing, value ? "Wrap symbols shown" : "Wrap symbols hidden");
}

}  // namespace quillmark::app
