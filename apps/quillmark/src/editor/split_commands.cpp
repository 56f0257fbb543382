/*
 * Opens, closes and reshapes the split by editing a copy of the SplitLayout held in the
 * split_layout cell. The commands that move tabs or the active view store the copy first and then
 * call sync_active_document, which is handed no layout and so depends on the cell being up to
 * date. Focus is moved after that, because the pane stacks pick their editor in an effect on the
 * same cell. Scroll synchronisation stands apart: it runs on the display updates of a view and
 * passes on distances, not positions.
 */
#include "editor/split_commands.hpp"

#include <algorithm>
#include <utility>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"

namespace quillmark::app {

namespace {

const char* view_name(SplitPane pane) { return pane == SplitPane::primary ? "Primary view" : "Secondary view"; }

}  // namespace

void set_split_orientation(EditorAccess editor, SplitOrientation orientation) {
    batch([&] {
        SplitLayout layout = editor.documents.cells.split_layout.peek();
        const bool was_split = layout.is_split();
        layout.orientation = orientation;
        // Just the step from one view to two fills the secondary and makes it active. Going from
        // side by side to stacked changes the orientation alone and leaves both tab lists and the
        // active view as they were.
        if (!was_split) {
            if (const auto tab = layout.view(SplitPane::primary).active) {
                open_tab_in_view(layout.view(SplitPane::secondary), *tab);
            }
            layout.active_view = SplitPane::secondary;
        }
        editor.documents.cells.split_layout.set(std::move(layout));
        sync_active_document(editor);
        notify_document_state(editor);
    });
    set_status_text(editor.documents.cells, orientation == SplitOrientation::side_by_side ? "Opened side-by-side split"
                                                                                          : "Opened stacked split");
    refocus_active_editor(editor);
}

void close_split_view(EditorAccess editor) {
    SplitLayout layout = editor.documents.cells.split_layout.peek();
    if (!layout.is_split()) return;
    // Takes the secondary's tabs out and leaves a default view behind, so the stored layout lists
    // no tabs in the pane that goes away.
    const SplitView secondary = std::exchange(layout.view(SplitPane::secondary), SplitView{});
    SplitView& primary = layout.view(SplitPane::primary);
    // Kept from before the merge and put back after it, so the primary goes on showing its own
    // document whatever opening the tabs does to `active`.
    const std::optional<DocumentId> primary_active = primary.active;
    // Pinned tabs are merged first. A tab the primary already held unpinned ends up pinned if the
    // secondary had it pinned.
    for (DocumentId id : secondary.pinned) {
        open_tab_in_view(primary, id);
        set_tab_pinned(primary, id, true);
    }
    for (DocumentId id : secondary.tabs) open_tab_in_view(primary, id);
    primary.active = primary_active;
    // Reached with a primary that showed nothing. If the secondary held documents 4 and 7 with 7
    // active, the primary now shows 7; without an active one it falls back to its first merged
    // tab, and with no tabs to none.
    if (!primary.active) {
        primary.active = secondary.active       ? secondary.active
                         : primary.tabs.empty() ? std::nullopt
                                                : std::optional<DocumentId>(primary.tabs.front());
    }
    // The orientation is what makes the layout split, so clearing it ends the split.
    layout.orientation.reset();
    layout.active_view = SplitPane::primary;
    batch([&] {
        editor.documents.cells.split_layout.set(std::move(layout));
        sync_active_document(editor);
        notify_document_state(editor);
        set_status_text(editor.documents.cells, "Closed split view");
    });
    refocus_active_editor(editor);
}

void set_active_view(DocumentAccess documents, SplitPane pane) {
    SplitLayout layout = documents.cells.split_layout.peek();
    if (pane == SplitPane::secondary && !layout.is_split()) return;
    // Views call this whenever they gain focus, and the refocus after a command can bring that
    // about too. Stopping here keeps such calls from writing the cell again or replacing the
    // status text.
    if (layout.active_view == pane) return;
    layout.active_view = pane;
    batch([&] {
        documents.cells.split_layout.set(std::move(layout));
        sync_active_document(documents);
        set_status_text(documents.cells, std::string(view_name(pane)) + " active");
    });
}

void switch_editor_focus(EditorAccess editor) {
    const SplitLayout& layout = editor.documents.cells.split_layout.peek();
    if (!layout.is_split()) {
        set_status_text(editor.documents.cells, "Open a split view before switching editor focus");
        return;
    }
    // Worked out before set_active_view, which rewrites the cell that `layout` was read from.
    const SplitPane other = other_pane(layout.active_view);
    set_active_view(editor, other);
    refocus_active_editor(editor);
    // Comes last so that it replaces the "... active" text set_active_view has just reported.
    set_status_text(editor.documents.cells,
                    other == SplitPane::primary ? "Focused the primary view" : "Focused the secondary view");
}

void move_tab_to_other_view(EditorAccess editor, SplitPane source, DocumentId id) {
    SplitLayout layout = editor.documents.cells.split_layout.peek();
    if (!layout.is_split() || !view_has_tab(layout, source, id)) return;
    const SplitPane target = other_pane(source);
    const bool pinned = is_tab_pinned(layout, source, id);
    open_tab_in_view(layout.view(target), id);
    // The source's pin state wins: a tab the target already held is pinned or unpinned to match.
    set_tab_pinned(layout.view(target), id, pinned);
    layout.view(target).active = id;
    remove_tab(layout.view(source), id);
    layout.active_view = target;
    batch([&] {
        editor.documents.cells.split_layout.set(std::move(layout));
        sync_active_document(editor);
        notify_document_state(editor);
        set_status_text(editor.documents.cells, "Moved tab to other view");
    });
    refocus_active_editor(editor);
}

void clone_tab_to_other_view(EditorAccess editor, SplitPane source, DocumentId id) {
    SplitLayout layout = editor.documents.cells.split_layout.peek();
    if (!layout.is_split() || !view_has_tab(layout, source, id)) return;
    const SplitPane target = other_pane(source);
    const bool pinned = is_tab_pinned(layout, source, id);
    // Has to be asked before the tab is opened in the target, since afterwards the target holds it
    // in either case.
    const bool appended = !view_has_tab(layout, target, id);
    open_tab_in_view(layout.view(target), id);
    const bool pin_changed = set_tab_pinned(layout.view(target), id, pinned);
    layout.view(target).active = id;
    if (!appended && !pin_changed && layout.active_view == target) {
        editor.documents.cells.split_layout.set(std::move(layout));
        return;
    }
    layout.active_view = target;
    batch([&] {
        editor.documents.cells.split_layout.set(std::move(layout));
        sync_active_document(editor);
        notify_document_state(editor);
        set_status_text(editor.documents.cells, "Cloned tab to other view");
    });
    refocus_active_editor(editor);
}

void toggle_synchronized_scrolling(SettingsAccess settings, ScrollAxis axis) {
    const bool vertical = axis == ScrollAxis::vertical;
    Flag& flag =
        vertical ? settings.cells.synchronize_vertical_scrolling : settings.cells.synchronize_horizontal_scrolling;
    // The live cell decides the direction. The same value goes into the settings before they are
    // persisted, so the running window and the saved preference agree.
    const bool on = !flag.peek();
    flag.set(on);
    auto& interface = settings.cell.settings.interface;
    (vertical ? interface.synchronize_vertical_scrolling : interface.synchronize_horizontal_scrolling) = on;
    // The toggle's own text replaces whatever the settings write reported.
    (void)persist_settings(settings);
    set_status_text(settings.cells, std::string(vertical ? "Vertical" : "Horizontal") + " synchronized scrolling " +
                                        (on ? "enabled" : "disabled"));
}

void finish_divider_drag(DocumentAccess documents, double position, double size) {
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones, before the division.
    if (!documents.cells.split_layout.peek().is_split() || !(size > 0)) return;
    // Released at 300 of 1000 the ratio is 0.3; at 900 it would be 0.9 and is held at 0.8, and a
    // position left of the area gives 0.2.
    documents.cells.split_ratio.set(std::clamp(position / size, 0.2, 0.8));
    set_status_text(documents.cells, "Adjusted split divider");
}

void synchronize_pane_scroll(DocumentAccess documents, EditorView& view) {
    const long line = view.SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const long x = view.SendScintilla(QsciScintillaBase::SCI_GETXOFFSET);
    // Remembered before the checks below, so scrolling while unsplit, inactive or unsynchronised
    // still moves the starting point. Otherwise the first synchronised scroll would carry all that
    // distance over at once.
    const auto remembered = std::exchange(view.remembered_scroll, std::pair{line, x});
    const SplitLayout& layout = documents.cells.split_layout.peek();
    // Scrolling the target below makes it report an update of its own. That call ends here because
    // its pane is not the active one, so the two views do not drive each other in circles.
    if (!layout.is_split() || layout.active_view != view.pane() || !remembered) return;
    const bool vertical = documents.cells.synchronize_vertical_scrolling.peek() && line != remembered->first;
    const bool horizontal = documents.cells.synchronize_horizontal_scrolling.peek() && x != remembered->second;
    if (!vertical && !horizontal) return;
    const SplitPane other = other_pane(view.pane());
    const auto other_document = layout.view(other).active;
    EditorView* target = other_document ? documents.views.view(*other_document, other) : nullptr;
    if (!target) return;
    if (vertical) {
        const long current = target->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        const long wanted = std::max(0L, current + (line - remembered->first));
        if (wanted != current) target->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, wanted);
    }
    if (horizontal) {
        const long current = target->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET);
        const long wanted = std::max(0L, current + (x - remembered->second));
        if (wanted != current) target->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, wanted);
    }
}

}  // namespace quillmark::app
