/*
 * Tracks which dock pages are shown and which side page is selected. A side page counts as shown
 * only once its view is built and its flag is set. Flags, built marks and host names are all keyed
 * by the tab's numeric value.
 */
#include "widgets/dock_pages.hpp"

#include <QLayout>
#include <QWidget>

#include <algorithm>

#include "quillmark/ui/main_window_styles.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/style_binding.hpp"

namespace quillmark::app {

namespace {

// Reads with peek, for code that acts once; shown_side_pages applies the same rule with get, for
// readers that must follow changes.
SidePanelFlags peek_shown_side_pages(AppSignals& cells) {
    const auto flags = side_page_flags(cells);
    const auto built = cells.side_pages_built.peek();
    SidePanelFlags shown{};
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = built[i] && flags[i]->peek();
    return shown;
}

}  // namespace

// The order must match the numeric values of SidePanelTab, because callers pair these flags by
// index with side_pages_built.
std::array<Flag*, side_panel_tab_count> side_page_flags(AppSignals& cells) {
    return {&cells.document_list_shown,    &cells.function_list_shown,   &cells.document_map_shown,
            &cells.markdown_preview_shown, &cells.character_panel_shown, &cells.clipboard_history_shown};
}

QString side_host_name(SidePanelTab tab) { return QStringLiteral("side_page_%1").arg(static_cast<int>(tab)); }
QString bottom_host_name(BottomPanelTab tab) { return QStringLiteral("bottom_page_%1").arg(static_cast<int>(tab)); }

SidePanelFlags shown_side_pages(AppSignals& cells) {
    const auto flags = side_page_flags(cells);
    const auto built = cells.side_pages_built.get();
    SidePanelFlags shown{};
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = built[i] && flags[i]->get();
    return shown;
}

bool dock_has_visible_panel(AppSignals& cells, DockSide side) {
    if (side == DockSide::left) {
        return cells.workspace_panel_shown.get() || cells.project_panel_shown[0].get() ||
               cells.project_panel_shown[1].get() || cells.project_panel_shown[2].get();
    }
    const SidePanelFlags shown = shown_side_pages(cells);
    return std::ranges::any_of(shown, [](bool page) { return page; });
}

// The tab's flag must already hold its new value, since the shown pages are read from the flags
// here.
void update_panel_layout(AppState& state, SidePanelTab tab, bool visible) {
    AppSignals& cells = state.cells();
    cells.side_panel_page.set(
        side_panel_selection_after(peek_shown_side_pages(cells), cells.side_panel_page.peek(), tab, visible));
}

void install_side_panel_page(AppState& state, SidePanelTab tab, QWidget& view, QWidget* focus_on_select) {
    QWidget* dock = state.main_window ? state.main_window->findChild<QWidget*>(QStringLiteral("right_dock")) : nullptr;
    QWidget* host = dock ? dock->findChild<QWidget*>(side_host_name(tab)) : nullptr;
    // Without a host the view is not placed and the page is not marked as built, so it does not
    // count as shown.
    if (host == nullptr) return;
    host->layout()->addWidget(&view);
    // Focus given to the host then goes to this widget.
    if (focus_on_select != nullptr) host->setFocusProxy(focus_on_select);
    AppSignals& cells = state.cells();
    auto built = cells.side_pages_built.peek();
    built[static_cast<std::size_t>(tab)] = true;
    cells.side_pages_built.set(built);
    // The page shown at start-up or now built may be the first that counts.
    const SidePanelFlags shown = peek_shown_side_pages(cells);
    // If the selected page does not count as shown, the selection moves to the first page that
    // does; with none shown it stays as it is.
    if (!shown[static_cast<std::size_t>(cells.side_panel_page.peek())]) {
        if (const auto first = next_visible_side_tab(shown, std::nullopt)) cells.side_panel_page.set(*first);
    }
}

void bind_dock_switch_row_style(AppState& state, QWidget& row) {
    bind_style(row, [&state] {
        (void)state.cells().settings_revision.get();
        // The theme is a plain field that announces no change, so the discarded read of
        // settings_revision above is what makes the style follow it.
        return style_dock_switch_row(make_ui_palette(state.handles.settings.settings.editor.theme));
    });
}

QWidget* bottom_panel_page_host(AppState& state, BottomPanelTab tab) {
    QWidget* dock = state.main_window ? state.main_window->findChild<QWidget*>(QStringLiteral("bottom_dock")) : nullptr;
    return dock ? dock->findChild<QWidget*>(bottom_host_name(tab)) : nullptr;
}

void toggle_markdown_preview(AppState& state) {
    AppSignals& cells = state.cells();
    const bool shown = !cells.markdown_preview_shown.peek();
    cells.markdown_preview_shown.set(shown);
    // Comes after the flag is set, because the new selection is worked out from the flags.
    update_panel_layout(state, SidePanelTab::preview, shown);
    set_status_text(state, shown ? "Markdown Preview opened" : "Markdown Preview closed");
    cells.settings_trigger.update([](std::uint64_t& n) { ++n; });
}

}  // namespace quillmark::app
