/*
 * Changes the order, pinning and colour of tabs, copies document paths and runs the Ctrl+Tab
 * switcher. Layout commands work on a copy of the split layout and publish it, with the
 * notification and status text, in one batch; a refused change drops the copy. Moving and dropping
 * only pick a target tab and a side, then hand over to `reorder_tab`. The switcher lives in three
 * signals (open flag, order, index): the first chord fills them, further chords step the index,
 * releasing Ctrl commits and Escape cancels.
 */
#include "editor_area/tab_commands.hpp"

#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "editing/document_edit_commands.hpp"
#include "editor/document_commands.hpp"
#include "quillmark/documents/tab_labels.hpp"
#include "sessions/session_commands.hpp"

namespace quillmark::app {

namespace {

std::vector<DocumentId>::const_iterator find_id(const std::vector<DocumentId>& ids, DocumentId id) {
    return std::ranges::find(ids, id);
}

}  // namespace

void toggle_tab_pin(DocumentAccess documents, SplitPane pane, DocumentId id) {
    SplitLayout layout = documents.cells.split_layout.peek();
    // Read before the change, because the status text below tells what the tab was, not what it
    // has become.
    const bool pinned = is_tab_pinned(layout, pane, id);
    if (!set_tab_pinned(layout.view(pane), id, !pinned)) return;
    batch([&] {
        documents.cells.split_layout.set(std::move(layout));
        notify_document_state(documents);
        set_status_text(documents.cells, pinned ? "Unpinned tab" : "Pinned tab");
    });
}

void reorder_tab(DocumentAccess documents, SplitPane pane, DocumentId id, DocumentId target, Placement placement) {
    SplitLayout layout = documents.cells.split_layout.peek();
    // On refusal only the local copy is thrown away; the signal keeps its value and nobody is
    // notified.
    if (!move_tab_relative(layout, pane, id, target, placement)) return;
    batch([&] {
        documents.cells.split_layout.set(std::move(layout));
        notify_document_state(documents);
        set_status_text(documents.cells, "Reordered tabs");
    });
}

// Moves within the active tab's own group, pinned or unpinned. `group` holds the tab indexes of
// that group and `place` is the active tab's position in it. With tabs A B C D, A and B pinned and
// C active, the group is {2, 3} and the place 0: forward targets D, backward has no target and
// does nothing, so C never goes in front of B.
void move_active_tab(DocumentAccess documents, TabMove direction) {
    const SplitLayout& layout = documents.cells.split_layout.peek();
    const SplitView& view = layout.view(layout.active_view);
    if (!view.active) return;
    const auto at = find_id(view.tabs, *view.active);
    if (at == view.tabs.end()) return;
    const std::size_t i = static_cast<std::size_t>(at - view.tabs.begin());
    const bool pinned = is_tab_pinned(layout, layout.active_view, *view.active);
    std::vector<std::size_t> group;
    for (std::size_t k = 0; k < view.tabs.size(); ++k) {
        if (is_tab_pinned(layout, layout.active_view, view.tabs[k]) == pinned) group.push_back(k);
    }
    const auto place = static_cast<std::size_t>(std::ranges::find(group, i) - group.begin());
    std::optional<std::size_t> target;
    switch (direction) {
        case TabMove::to_start:
            target = group.front();
            break;
        case TabMove::to_end:
            target = group.back();
            break;
        case TabMove::forward:
            if (place + 1 < group.size()) target = group[place + 1];
            break;
        case TabMove::backward:
            if (place > 0) target = group[place - 1];
            break;
    }
    if (!target || *target == i) return;
    // Moving right has to land behind the target and moving left in front of it; the other side
    // would leave a tab next to its neighbour where it was.
    const bool after = direction == TabMove::to_end || direction == TabMove::forward;
    reorder_tab(documents, layout.active_view, *view.active, view.tabs[*target],
                after ? Placement::after : Placement::before);
}

void set_tab_color(EditorAccess editor, DocumentId id, std::uint8_t color) {
    DocumentEntry* entry = editor.documents.store.find_document_entry(id);
    // An unknown document or an unchanged colour skips the notification and the snapshot, but the
    // focus still goes back to the editor below.
    if (entry && entry->tab_color != color) {
        entry->tab_color = color;
        notify_document_state(editor);
        editor.ports.recovery.snapshot_due(SnapshotDue::at_once);
        set_status_text(editor.documents.cells, color == no_tab_color
                                                    ? std::string("Removed tab color")
                                                    : fmt::format("Applied apply color {}", int{color} + 1));
    }
    refocus_active_editor(editor);
}

std::size_t drop_target_index(std::span<const double> widths, std::size_t dragged, double offset) {
    std::vector<double> centres;
    double sum = 0;
    for (const double width : widths) {
        centres.push_back(sum + width * 0.5);
        sum += width + 1;
    }
    // Also covers empty `widths`, so `centres[0]` below exists. The caller gets its own index back
    // and sees no move.
    if (dragged >= centres.size()) return dragged;
    // Widths 100, 50 and 80 give the centres 50, 126 and 192. Dragging tab 0 by 60 puts its centre
    // at 110, which is 60, 16 and 82 away from them, so the result is 1.
    const double position = offset + centres[dragged];
    std::size_t best = 0;
    for (std::size_t j = 1; j < centres.size(); ++j) {
        // The strict comparison is what lets the earlier tab win a tie.
        if (std::abs(centres[j] - position) < std::abs(centres[best] - position)) best = j;
    }
    return best;
}

void drop_dragged_tab(EditorAccess editor, SplitPane pane, DocumentId id, double offset) {
    const SplitLayout& layout = editor.documents.cells.split_layout.peek();
    const SplitView& view = layout.view(pane);
    const auto at = find_id(view.tabs, id);
    if (at == view.tabs.end()) return;
    const std::size_t i = static_cast<std::size_t>(at - view.tabs.begin());
    const Settings& settings = editor.settings;
    const auto first_line =
        settings.interface.derive_untitled_name_from_first_line ? FirstLineNames::on : FirstLineNames::off;
    // One width per tab in the order of `view.tabs`, so the index that comes back can be used on
    // `view.tabs` directly.
    std::vector<double> widths;
    for (DocumentId tab : view.tabs) {
        widths.push_back(document_tab_width(editor.documents.store.documents(), tab, is_tab_pinned(layout, pane, tab),
                                            settings.interface.max_tab_label_chars, first_line));
    }
    const std::size_t j = drop_target_index(widths, i, offset);
    if (j == i) return;
    // A tab dragged to the right takes the place behind the target, one dragged to the left the
    // place in front of it.
    reorder_tab(editor, pane, id, view.tabs[j], i < j ? Placement::after : Placement::before);
}

std::vector<DocumentId> document_switcher_entries(const SplitView& view, std::span<const DocumentId> history,
                                                  bool most_recent_first) {
    if (!most_recent_first) return view.tabs;
    std::vector<DocumentId> entries;
    for (DocumentId id : history) {
        // The history may name documents of other views or repeat one, so both are filtered. Tabs
        // A B C with the history C X A C give C A here, and the loop below adds B.
        if (find_id(view.tabs, id) != view.tabs.end() && std::ranges::find(entries, id) == entries.end()) {
            entries.push_back(id);
        }
    }
    for (DocumentId id : view.tabs) {
        if (std::ranges::find(entries, id) == entries.end()) entries.push_back(id);
    }
    return entries;
}

bool handle_main_window_key_down(EditorAccess editor, const QKeyEvent& event) {
    AppSignals& cells = editor.documents.cells;
    if (event.key() == Qt::Key_Escape && cells.document_switcher_open.peek()) {
        batch([&] {
            cells.document_switcher_open.set(false);
            cells.document_switch_order.set({});
            set_status_text(editor.documents.cells, "Document switch cancelled");
        });
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool tab_key = event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab;
    // Auto-repeat does not count as a chord, so holding Tab down does not race through the
    // entries; such an event is returned as not consumed.
    const bool chord = tab_key && modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier) &&
                       !modifiers.testFlag(Qt::MetaModifier) && !event.isAutoRepeat();
    const MiscPreferences& misc = editor.settings.misc;
    if (!chord || !misc.document_switcher_enabled) return false;
    const bool backward = modifiers.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab;
    // Steps around the ends. Adding `count - 1` instead of subtracting 1 keeps the unsigned index
    // from wrapping: index 0 of 3 goes back to (0 + 2) % 3 = 2. `count` must not be zero.
    auto step = [backward](std::uint64_t index, std::size_t count) {
        return backward ? (index + count - 1) % count : (index + 1) % count;
    };
    if (cells.document_switcher_open.peek()) {
        const std::size_t count = cells.document_switch_order.peek().size();
        // The order kept since opening decides, not the tabs of the view now. Fewer than two
        // entries leave the index alone, which also keeps zero out of the modulo.
        if (count >= 2) cells.document_switch_index.set(step(cells.document_switch_index.peek(), count));
        return true;
    }
    const SplitLayout& layout = cells.split_layout.peek();
    const SplitView& view = layout.view(layout.active_view);
    // Nothing to switch to, yet the chord is consumed so that it does not reach the editor as a
    // Tab.
    if (view.tabs.size() < 2) return true;
    std::vector<DocumentId> entries =
        document_switcher_entries(view, cells.tab_history.peek(), misc.document_switcher_mru);
    std::uint64_t start = 0;
    if (view.active) {
        if (const auto at = std::ranges::find(entries, *view.active); at != entries.end()) {
            start = static_cast<std::uint64_t>(at - entries.begin());
        }
    }
    // Taken before `entries` is moved into the signal, which leaves the local vector without a
    // dependable size.
    const std::size_t count = entries.size();
    batch([&] {
        cells.document_switch_order.set(std::move(entries));
        // The first chord already steps away from the active tab, so one press and release
        // switches documents.
        cells.document_switch_index.set(step(start, count));
        cells.document_switcher_open.set(true);
    });
    return true;
}

bool handle_main_window_key_up(EditorAccess editor, const QKeyEvent& event) {
    if (event.key() != Qt::Key_Control || !editor.documents.cells.document_switcher_open.peek()) return false;
    commit_document_switch(editor);
    return true;
}

void commit_document_switch(EditorAccess editor) {
    AppSignals& cells = editor.documents.cells;
    // A copy, since the batch below empties the signal before the entry is looked up.
    const std::vector<DocumentId> entries = cells.document_switch_order.peek();
    const std::uint64_t index = cells.document_switch_index.peek();
    batch([&] {
        cells.document_switcher_open.set(false);
        cells.document_switch_order.set({});
    });
    // Catches an empty order too; the switcher is closed by then in either case.
    if (index >= entries.size()) return;
    activate_document_tab(editor, entries[index]);
    set_status_text(editor.documents.cells, "Document switched");
    refocus_active_editor(editor);
}

void copy_document_path(EditingAccess editing, DocumentId id, PathCopyKind kind) {
    AppSignals& cells = editing.editor.documents.cells;
    const DocumentEntry* entry = editing.editor.documents.store.find_document_entry(id);
    // An unknown document, one without a path, a remote one and a path that yields no text for
    // `kind` all end in the same message.
    const auto text = entry && entry->path && !entry->remote_origin ? path_copy_text(*entry->path, kind) : std::nullopt;
    if (!text) {
        set_status_text(cells, "Save this document before copying its path");
        return;
    }
    if (auto error = put_path_on_clipboard(editing, *text)) {
        set_status_text(cells, "Could not copy path: " + *error);
        return;
    }
    set_status_text(cells, "Copied " + *text);
}

}  // namespace quillmark::app
