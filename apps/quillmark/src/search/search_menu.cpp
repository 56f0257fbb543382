// Opening and closing the Find dialog, its tab switch, and the wiring of the search commands into
// the keys, the shortcut commands, the toolbar and the Search menu's rows.
#include <QMenu>
#include <QRegularExpression>

#include <algorithm>

#include "commands/key_press.hpp"
#include "commands/menu_items.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/search/multi_edit.hpp"
#include "search/file_search_commands.hpp"
#include "search/find_dialog.hpp"
#include "search/find_window_commands.hpp"
#include "search/incremental_search.hpp"
#include "search/smart_highlighting.hpp"
#include "window_core/deferred_timer.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// The limits in the preferences are compared with this count of characters, while anchor and
// active are offsets into the UTF-8 text. An "é" stored as two bytes counts once.
std::size_t range_chars(DocumentViewStore& views, const SelectionRange& selection) {
    return document_range_char_count(views, selection.document, selection.anchor, selection.active);
}

// The selection, or the word at the caret, fills Find what before the dialog opens.
void prefill_find_dialog(FindAccess search, const SearchingPreferences& preferences, FindDialogTab tab) {
    FindSignals& cells = search.session.cells;
    // On this tab only the directory may change: with /work/notes/a.txt active it becomes
    // /work/notes. A document without a path leaves the former directory, and the find text and
    // the selection flag are not touched.
    if (tab == FindDialogTab::find_in_files) {
        const DocumentEntry* entry = search.documents.store.active_document_entry();
        if (preferences.fill_find_files_from_active_document && entry != nullptr && entry->path &&
            entry->path->has_parent_path()) {
            cells.search_directory.set(display_path(entry->path->parent_path()));
        }
        return;
    }
    const auto selection = active_selection_range(search.documents);
    // The scope records the selection together with the document's revision at this moment. With
    // no selection it is cleared, so that a scope from an earlier opening does not carry over.
    if (tab == FindDialogTab::replace) {
        cells.replace_scope.set(selection ? std::optional(ReplaceScope{selection->document, selection->anchor,
                                                                       selection->active, selection->revision})
                                          : std::nullopt);
    }
    if (selection) {
        const std::size_t chars = range_chars(search.documents.views, *selection);
        // A long selection is taken as the range to search in. With a threshold of 1000, a
        // selection of 1200 characters turns the option on.
        if (chars >= preferences.auto_check_in_selection_chars) cells.in_selection.set(true);
        EditorBuffer* buffer = search.documents.views.buffer(selection->document);
        if (chars <= preferences.max_fill_selection_chars && preferences.fill_find_with_selection && buffer) {
            const TextSource text(buffer->rope());
            // The offsets are checked against the text as it is now: the end must lie inside it
            // and both ends must fall between characters, so that Find what never receives half of
            // a multi-byte character.
            if (selection->end() <= text.size() && is_char_boundary(text, selection->start()) &&
                is_char_boundary(text, selection->end())) {
                cells.find_text.set(text.substr(selection->start(), selection->end() - selection->start()));
            }
        }
        // A selection too long to fill the field still ends here, so the word at the caret is not
        // used in its place.
        return;
    }
    // Without a selection there is no range to search in, whatever an earlier opening left in the
    // option.
    cells.in_selection.set(false);
    const auto editor = active_editor(search.documents);
    if (!preferences.select_word_under_caret || !editor) return;
    // Scintilla reports its own position, which the view converts to an offset into the rope's
    // text before the word is looked up.
    const std::size_t caret = editor->view->text_offset(editor->view->SendScintilla(Sci::SCI_GETCURRENTPOS));
    const TextSource text(editor->buffer->rope());
    // The caret is passed as both ends, an empty range, so the word is the one found around that
    // single point.
    const auto word = word_range_at(text, caret, caret);
    if (!word) return;
    std::string found = text.substr(word->start, word->end - word->start);
    // The limit counts characters here too; a longer word leaves Find what as it was.
    if (utf8_scalar_count(found) <= preferences.max_fill_selection_chars) cells.find_text.set(std::move(found));
}

// The Find field takes the keys at once, so that what is typed right after the opening lands in it
// even before the window thread gets round to the deferred step; and once more after the
// activation, which may hand the focus back to the widget that had it last.
void focus_find_field(AppSignals& cells, DeferredTimer& deferred) {
    // The window is looked up anew on each call, so the deferred call does nothing if the dialog
    // is gone by then. The lambda keeps a reference to the signals, which must therefore outlive
    // the timer's pending step.
    const auto focus = [&cells] {
        QWidget* window = cells.find_window.peek().data();
        if (window == nullptr) return;
        if (auto* field = window->findChild<QWidget*>(QStringLiteral("find_what_text"))) field->setFocus();
    };
    focus();
    deferred.schedule(DeferredKind::focus_view_later, focus);
}

}  // namespace

void switch_find_dialog_tab(FindAccess search, FindDialogTab tab) {
    FindSignals& cells = search.session.cells;
    if (QWidget* window = search.documents.cells.find_window.peek().data()) {
        // The history popups are found by object name, so a new list is hidden on a tab switch
        // only if its name ends in "_history_list".
        for (auto* list : window->findChildren<QWidget*>(QRegularExpression(QStringLiteral("_history_list$")))) {
            list->hide();
        }
    }
    // The scope is taken only when Replace is entered from another tab. Choosing Replace while it
    // is already shown keeps the scope it has, even if the editor's selection has moved since.
    if (tab == FindDialogTab::replace && cells.tab.peek() != FindDialogTab::replace) {
        const auto selection = active_selection_range(search.documents);
        if (selection) {
            cells.replace_scope.set(
                ReplaceScope{selection->document, selection->anchor, selection->active, selection->revision});
            if (range_chars(search.documents.views, *selection) >=
                search.handles.settings.settings.searching.auto_check_in_selection_chars) {
                cells.in_selection.set(true);
            }
        } else {
            cells.replace_scope.set(std::nullopt);
            cells.in_selection.set(false);
        }
    }
    // This must follow the check above, which reads the tab being left.
    cells.tab.set(tab);
    focus_find_field(search.documents.cells, search.window.focus.deferred);
}

void open_find_dialog(AppState& state, FindDialogTab tab) {
    // An unavailable tab ends the call before the prefill, so no signal is changed for it.
    if (!find_dialog_tab_available(tab)) return;
    prefill_find_dialog(state, state.handles.settings.settings.searching, tab);
    FindSignals& cells = find_cells(state);
    batch([&] {
        cells.tab.set(tab);
        cells.last_search_match.set(std::nullopt);
    });
    // A living window is reused with its fields. It is restored first if minimized, since showing
    // alone does not undo that state, and then raised and activated.
    if (QWidget* window = state.cells().find_window.peek().data()) {
        if (window->isMinimized()) window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
        focus_find_field(state.cells(), state.deferred());
    } else if (!cells.dialog_open.peek()) {
        // The open flag is set before the window is built. A second call made during the build
        // finds no window but the flag set, and so builds no second dialog.
        batch([&] {
            cells.dialog_open.set(true);
            cells.dialog_focused.set(true);
        });
        QWidget* window = build_find_dialog(state);
        state.cells().find_window.set(window);
        window->show();
        window->raise();
        window->activateWindow();
        focus_find_field(state.cells(), state.deferred());
    }
    set_status_text(state, std::string(find_dialog_tab_label(tab)) + " open");
}

void close_find_dialog(FindAccess search) {
    FindSignals& cells = search.session.cells;
    // With a living window the closing is left to the window itself, and this function returns
    // without saving or resetting flags. The steps below serve the case where there is no window.
    if (QWidget* window = search.documents.cells.find_window.peek().data()) {
        window->close();
        return;
    }
    (void)store_file_search_filters(cells, search.handles.settings.settings);
    // The file search filters were copied into the settings just before, so this one write
    // includes them.
    const bool saved = persist_settings({search.handles, search.documents.cells});
    batch([&] {
        cells.dialog_open.set(false);
        cells.dialog_focused.set(false);
    });
    refocus_active_editor(search.window.focus);
    // After a failed save this function leaves the status text alone instead of reporting a plain
    // closing.
    if (saved)
        set_status_text(search.documents.cells, std::string(find_dialog_tab_label(cells.tab.peek())) + " hidden");
}

void toggle_find_dialog(AppState& state) {
    FindSignals& cells = find_cells(state);
    // An open dialog on another tab is switched to Find and not closed: from Replace, the first
    // call shows Find and the second closes the dialog.
    if (!cells.dialog_open.peek() || cells.tab.peek() != FindDialogTab::find) {
        open_find_dialog(state, FindDialogTab::find);
    } else {
        close_find_dialog(state);
    }
}

void install_find_commands(AppState& state) {
    FindSignals& cells = find_cells(state);
    const Settings& settings = state.handles.settings.settings;
    // The saved values are put into the signals before any command that can open the dialog is
    // registered.
    batch([&] {
        cells.find_history.set(settings.search_history.find);
        cells.replace_history.set(settings.search_history.replace);
        cells.transparency.set(settings.search_transparency);
    });
    const std::pair<WindowCommand, FindDialogTab> pages[] = {
        {WindowCommand::find, FindDialogTab::find},
        {WindowCommand::replace, FindDialogTab::replace},
        {WindowCommand::find_in_files, FindDialogTab::find_in_files},
    };
    // The tab is captured by value because the array is local, and the state by reference because
    // the handlers run later; the state must outlive them.
    for (const auto& [command, tab] : pages)
        state.commands.set(command, [&state, tab] { open_find_dialog(state, tab); });
    state.commands.set(WindowCommand::incremental_search, [&state] { open_incremental_search(state); });
    const std::tuple<WindowCommand, SearchDirection, bool> selected[] = {
        {WindowCommand::select_and_find_next, SearchDirection::forward, false},
        {WindowCommand::select_and_find_previous, SearchDirection::backward, false},
        {WindowCommand::find_volatile_next, SearchDirection::forward, true},
        {WindowCommand::find_volatile_previous, SearchDirection::backward, true},
    };
    for (const auto& [command, direction, volatile_] : selected) {
        state.commands.set(
            command, [&state, direction, volatile_] { search_selected_text(state, state, direction, volatile_); });
    }
    bind_window_chord(state, ShortcutCommand::toggle_find, [&state] { open_find_dialog(state, FindDialogTab::find); });
    bind_window_chord(state, ShortcutCommand::find_next,
                      [&state] { find_in_document(state, SearchDirection::forward, false); });
    bind_window_chord(state, ShortcutCommand::find_previous,
                      [&state] { find_in_document(state, SearchDirection::backward, false); });
    state.commands.set(WindowCommand::show_or_hide_find, [&state] { toggle_find_dialog(state); });
    // The bar needs the root view and may be installed once only, so the same holds for this whole
    // function.
    install_incremental_search(state);
    install_smart_highlighting(state);
    install_search_results_panel(state);
    install_file_search_commands(state);
}

}  // namespace quillmark::app
