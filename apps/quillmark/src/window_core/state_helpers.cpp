/*
 * Picks the page a dock shows when a panel opens or closes, and maps click modifiers and editor
 * facts to plain results. Both dock updaters share one path: showing a page selects it, while
 * hiding the current one asks prefer_shown_page for a replacement and writes the page cell only if
 * one is found. The other decisions depend on their arguments alone.
 */
#include "window_core/state_helpers.hpp"

#include "quillmark/reactive/graph.hpp"

namespace quillmark::app {

std::uint8_t next_visible_side_page(const std::array<bool, 6>& shown, std::uint8_t current) {
    // Starting one past the current page makes that page the last one tried. With current 4 and
    // only pages 1 and 4 shown, the search visits 5, 0, 1 and returns 1.
    const std::size_t start = current == no_page ? 0 : static_cast<std::size_t>(current) + 1;
    for (std::size_t step = 0; step < shown.size(); ++step) {
        const std::size_t page = (start + step) % shown.size();
        if (shown[page]) return static_cast<std::uint8_t>(page);
    }
    return no_page;
}

std::uint8_t prefer_shown_page(bool page0_shown, bool page1_shown, std::uint8_t preferred) {
    const bool preferred_shown = preferred == 0 ? page0_shown : page1_shown;
    if (preferred_shown) return preferred;
    const bool other_shown = preferred == 0 ? page1_shown : page0_shown;
    if (other_shown) return preferred == 0 ? 1 : 0;
    return 2;
}

void update_left_dock_page(AppSignals& cells, std::uint8_t page, bool shown) {
    const bool projects = cells.project_panel_shown[0].peek() || cells.project_panel_shown[1].peek() ||
                          cells.project_panel_shown[2].peek();
    const std::uint8_t current = cells.left_dock_project_page.peek() ? 1 : 0;
    if (shown) {
        cells.left_dock_project_page.set(page == 1);
    } else if (page == current) {
        const std::uint8_t other = page == 0 ? 1 : 0;
        const std::uint8_t chosen = prefer_shown_page(cells.workspace_panel_shown.peek(), projects, other);
        // A result of 2 leaves the page cell as it was. Hiding a page that is not current never
        // gets here.
        if (chosen != 2) cells.left_dock_project_page.set(chosen == 1);
    }
}

void update_bottom_panel_page(AppSignals& cells, BottomPanelTab page, bool shown) {
    if (shown) {
        cells.bottom_panel_page.set(page);
    } else if (page == cells.bottom_panel_page.peek()) {
        const std::uint8_t other = page == BottomPanelTab::results ? 1 : 0;
        const std::uint8_t chosen =
            prefer_shown_page(cells.search_results_shown.peek(), cells.command_output_shown.peek(), other);
        // The cast needs the search results tab to have the value 0 and the command output tab 1,
        // matching the argument order above.
        if (chosen != 2) cells.bottom_panel_page.set(static_cast<BottomPanelTab>(chosen));
    }
}

std::uint8_t click_selection_mode(Qt::KeyboardModifiers modifiers) {
    // Shift is tested first, so Shift with Control extends the range.
    if (modifiers.testFlag(Qt::ShiftModifier)) return 2;
    if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::MetaModifier)) return 1;
    return 0;
}

bool toolbar_command_enabled(ToolbarCommand command, const ActiveEditorFacts& editor, std::int8_t zoom) {
    switch (command) {
        case ToolbarCommand::save:
            return editor.has_document && editor.modified;
        case ToolbarCommand::cut:
            return editor.has_document && editor.has_selection && !editor.read_only;
        case ToolbarCommand::copy:
            return editor.has_document && editor.has_selection;
        case ToolbarCommand::zoom_out:
            // The bounds are strict: at -9 one more step out is allowed, at -10 none.
            return zoom > -10;
        case ToolbarCommand::zoom_in:
            return zoom < 60;
        case ToolbarCommand::restore_default_zoom:
            return zoom != 0;
    }
    return false;
}

void close_editor_popups(EditorFocus focus) { focus.boxes.close_popups(); }

}  // namespace quillmark::app
