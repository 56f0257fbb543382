/*
 * Keeps the document store, the view registry and the window's layout signals in step. Adding a
 * document fills the store first, then the registry, then the layout; removing one takes it out of
 * the signals before the store and the registry. Text changes arrive through the buffer's
 * callback, are recorded in the history and are then published to the other areas. Activation
 * moves the tab, the store's active document and the active-document signal together. Batches
 * group the signal writes so that subscribers meet the finished state.
 */
#include "editor/document_commands.hpp"

#include <algorithm>
#include <chrono>

#include "editor/document_layout.hpp"
#include "editor/document_views.hpp"
#include "quillmark/files/encoding_conversion.hpp"
#include "quillmark/languages/language.hpp"
#include "window_core/deferred_timer.hpp"

namespace quillmark::app {

namespace {

std::int64_t unix_seconds_now(const Clock& clock) {
    const auto now = clock.wall_now().time_since_epoch();
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// Changes the layout through `change`; subscribers hear of it only when it really changed.
template <class F>
auto change_layout(AppSignals& cells, F&& change) {
    // `change` edits a copy, so the signal holds the old layout until the new one is complete.
    SplitLayout layout = cells.split_layout.peek();
    // The result is passed through and does not decide whether the copy is stored. A callback must
    // return something, as `result` cannot be void; some therefore return a bare true.
    auto result = change(layout);
    cells.split_layout.set(std::move(layout));
    return result;
}

}  // namespace

void notify_document_state(DocumentAccess documents) {
    // A counter gives a new value on each call, so two notifications in a row both register as
    // changes.
    documents.cells.editor_revision.update([](std::uint64_t& revision) { ++revision; });
}

std::expected<DocumentId, std::string> add_document_entry(EditorAccess editor, DocumentContent content, bool dirty,
                                                          std::uint8_t tab_color,
                                                          std::optional<std::string> language_override,
                                                          UntitledDocumentMetadata untitled, bool behind_active) {
    const Settings& settings = editor.settings;
    DocumentAccess documents = editor.documents;
    NewDocumentOptions options;
    options.dirty = dirty;
    options.tab_color = tab_color;
    options.language_override = std::move(language_override);
    options.untitled = std::move(untitled);
    options.read_only = editor.read_only_policy == ReadOnlyPolicy::read_only_by_default;
    options.large_file = {settings.performance.large_file_restriction, settings.performance.large_file_size_mib};
    options.now_unix_seconds = unix_seconds_now(editor.clock);
    options.behind_active = behind_active;
    // Taken before `content` is moved into the store, because the buffer below is built from the
    // same text.
    Rope text = content.text;
    auto added = documents.store.add_document_entry(std::move(content), std::move(options));
    // On a refusal nothing has reached the views or signals yet, so the error can be returned
    // without undoing anything.
    if (!added) return added;
    const DocumentId id = *added;

    auto buffer = std::make_unique<EditorBuffer>(text);
    // The callback carries the id and not a pointer to the document's parts, so
    // `on_document_changed` looks them up afresh and can stop if they are gone.
    buffer->on_change = [editor, id](const TextChange& change) { on_document_changed(editor, id, change); };
    // The views of a text loaded off the window thread show a new document: its styles, hidden
    // lines and gutter marks are put on it again.
    buffer->on_loaded = [editor, id] {
        editor.ports.document_lifecycle.loaded(id);
        refresh_document_layout(editor, id);
    };
    // Registered before the signals below change, so that a subscriber looking up the new id finds
    // its buffer.
    documents.views.add(id, std::move(buffer));

    AppSignals& cells = documents.cells;
    // Asked of the store and not taken from `behind_active`, so the layout and signals follow what
    // the store actually did.
    const bool in_front = documents.store.active_id() == id;
    batch([&] {
        if (in_front) {
            cells.active_document.set(id);
            touch_tab_history(documents, id);
            change_layout(cells, [id](SplitLayout& layout) { return open_tab_in_active_view(layout, id); });
        } else {
            // The tab history keeps the order the documents arrived in, as if each had come to the front.
            touch_tab_history(documents, id);
            change_layout(cells, [id](SplitLayout& layout) {
                // Without a split, the primary view takes the tab whatever `active_view` says. The
                // view's active tab is left as it is, so the document in front stays there.
                SplitView& view = layout.view(layout.is_split() ? layout.active_view : SplitPane::primary);
                view.tabs.push_back(id);
                return true;
            });
        }
        notify_document_state(documents);
    });
    // Announced after the batch, when the entry, the buffer and the tab are in place.
    editor.ports.document_lifecycle.opened(id);
    return id;
}

std::expected<DocumentId, std::string> new_untitled_document(EditorAccess editor) {
    const NewDocumentPreferences& preferences = editor.settings.new_document;
    std::optional<std::string> language;
    // Plain text is expressed as no override at all, not as an override that names it.
    if (preferences.language != LanguageId::plain_text)
        language = std::string(language_display_name(preferences.language));
    return add_document_entry(editor, new_document_content(preferences.encoding, preferences.line_ending), false,
                              no_tab_color, std::move(language));
}

void new_document_command(EditorAccess editor) {
    auto created = new_untitled_document(editor);
    if (!created) {
        set_status_text(editor.documents.cells, created.error());
        return;
    }
    set_status_text(editor.documents.cells, "New document");
    refocus_active_editor(editor);
}

void on_document_changed(EditorAccess editor, DocumentId id, const TextChange& change) {
    DocumentAccess documents = editor.documents;
    DocumentWindowParts* parts = documents.views.find(id);
    if (!parts) return;
    follow_document_change(documents, id, change);
    // One revision per editing step (a key, a typing run, a paste, a command), one of the editor's
    // own undo steps; a change that goes on with the step folds into its revision.
    const std::uint64_t group = change.starts_action ? 1 : 0;
    DocumentManager& manager = documents.store;
    const DocumentChangeOutcome outcome = record_document_change(manager, id, parts->buffer->rope(), group);
    // Budgets may drop old revisions; the history then keeps only the current one and the
    // editor's own undo is emptied with it. What was dropped is reported after the change's own
    // status text.
    if (outcome.trim.dropped_anything()) {
        if (auto text = history_trim_text(trim_document_history(manager, id, outcome.trim))) {
            editor.deferred.schedule(
                DeferredKind::history_limit_report,
                [&cells = documents.cells, text = std::move(*text)] { set_status_text(cells, text); });
        }
    }
    // True when the change crosses the saved state: the first edit of a saved document reports
    // "Modified", further typing reports nothing, and undoing to the saved text reports again.
    if (outcome.dirty_changed) {
        notify_document_state(documents);
        set_status_text(documents.cells, outcome.dirty ? "Modified" : "Back at the saved version");
    } else if (editor.settings.interface.derive_untitled_name_from_first_line) {
        const DocumentEntry* entry = manager.find_document_entry(id);
        // The shown name may follow the first line, so an untitled document without a custom name
        // is announced even though its dirty state stayed the same.
        if (entry && !entry->path && !entry->untitled.custom_name) notify_document_state(documents);
    }
    // The areas that react, in the order of `DocumentChangeStage`: popups, syntax, spelling,
    // recovery, plugins.
    editor.events.document_changed.publish(id, change);
}

std::optional<std::string> active_document_language_name(DocumentAccess documents) {
    const std::optional<DocumentId> id = documents.store.active_id();
    if (!id) return std::nullopt;
    DocumentWindowParts* parts = documents.views.find(*id);
    if (!parts) return std::nullopt;
    // A user-defined language takes precedence over the built-in one held by the syntax styling.
    if (parts->styling.requests.user_language) return parts->styling.requests.user_language->name;
    return std::string(language_display_name(parts->styling.syntax.document_language().language));
}

std::optional<ActiveEditor> active_editor(DocumentAccess documents) {
    const std::optional<DocumentId> id = documents.store.active_id();
    if (!id) return std::nullopt;
    // The id comes from the store and the pane from the layout. If that document has no view in
    // the active pane, there is no active editor.
    const SplitPane pane = documents.cells.split_layout.peek().active_view;
    EditorView* view = documents.views.view(*id, pane);
    EditorBuffer* buffer = documents.views.buffer(*id);
    if (!view || !buffer) return std::nullopt;
    return ActiveEditor{*id, buffer, view};
}

std::optional<CaretAndLastLine> active_caret_line_and_last_line(DocumentAccess documents) {
    const auto active = active_editor(documents);
    if (!active) return std::nullopt;
    int line = 0, index = 0;
    active->view->getCursorPosition(&line, &index);
    // Lines are zero-based, so a view of 10 lines gives 9 as the last; the floor of 0 covers a
    // view that reports no lines. The column is dropped.
    return CaretAndLastLine{line, std::max(active->view->lines() - 1, 0)};
}

void run_on_active_editor(DocumentAccess documents, const std::function<void(EditorView&)>& action) {
    if (auto editor = active_editor(documents)) {
        action(*editor->view);
        // Ends the step here so that typing after the command does not join it.
        editor->buffer->end_edit_step();
        // Selections set by a command may not be reported by the editor until its next paint.
        documents.cells.caret_revision.update([](std::uint64_t& revision) { ++revision; });
    }
}

bool is_large_document(EditorAccess editor, DocumentId id) {
    const PerformancePreferences& performance = editor.settings.performance;
    const DocumentEntry* entry = editor.documents.store.find_document_entry(id);
    if (!entry || !performance.large_file_restriction) return false;
    // The limit itself already counts as large: at 200 MiB it is 209,715,200. The setting is
    // widened to 64 bits before multiplying, because 4096 MiB would no longer fit in 32.
    return entry->text.size() >= std::uint64_t{performance.large_file_size_mib} * 1'048'576;
}

bool document_is_read_only(DocumentAccess documents, DocumentId id) {
    // An id unknown to the store gives false, since the buffer is not looked up without an entry.
    const DocumentEntry* entry = documents.store.find_document_entry(id);
    if (entry && entry->read_only) return true;
    // Edits between the pieces of a long line would not reach the right bytes.
    const EditorBuffer* buffer = entry ? documents.views.buffer(id) : nullptr;
    return buffer && buffer->shown_in_pieces();
}

void sync_active_document(DocumentAccess documents) {
    const SplitLayout& layout = documents.cells.split_layout.peek();
    // The layout leads here: the tab in its active view becomes the store's active document and
    // then the signal's value. A view without a tab clears the signal.
    const std::optional<DocumentId> tab = layout.view(layout.active_view).active;
    if (tab) (void)documents.store.set_active_document(*tab);
    documents.cells.active_document.set(tab);
}

void touch_tab_history(DocumentAccess documents, DocumentId id) {
    documents.cells.tab_history.update([id](std::vector<DocumentId>& history) {
        // Erasing first keeps an id from appearing twice. Touching 3 in [1, 2, 3] gives [3, 1, 2],
        // most recent first.
        std::erase(history, id);
        history.insert(history.begin(), id);
    });
}

bool clear_tab_peek(DocumentAccess documents, SplitPane pane, DocumentId id) {
    // Document and pane must both match, so a peek of the same document in the other pane stays;
    // false means nothing was cleared.
    if (documents.cells.peeked_tab.peek() != PaneDocument{id, pane}) return false;
    documents.cells.peeked_tab.set(std::nullopt);
    return true;
}

void activate_document_tab(DocumentAccess documents, DocumentId id) {
    // The layout settles which pane the document belongs in, and the activation below then uses
    // that pane.
    const SplitPane pane =
        change_layout(documents.cells, [id](SplitLayout& layout) { return place_document_for_activation(layout, id); });
    activate_document_in_pane(documents, pane, id);
}

void activate_document_in_pane(DocumentAccess documents, SplitPane pane, DocumentId id) {
    DocumentManager& manager = documents.store;
    if (!manager.find_document_entry(id)) return;
    batch([&] {
        documents.cells.peeked_tab.set(std::nullopt);
        touch_tab_history(documents, id);
        const bool changed =
            change_layout(documents.cells, [&](SplitLayout& layout) { return activate_in_pane(layout, pane, id); });
        // Leaves the lambda when the tab was already in front and the store agrees, so the status
        // text is not replaced by "Ready". The peek has been cleared and the history touched by
        // then.
        if (!changed && manager.active_id() == id) return;
        (void)manager.set_active_document(id);
        documents.cells.active_document.set(id);
        set_status_text(documents.cells, "Ready");
    });
}

void activate_document_by_click(EditorAccess editor, SplitPane pane, DocumentId id) {
    activate_document_in_pane(editor.documents, pane, id);
    // A dialog that holds the focus keeps it, even though the tab behind it changes.
    if (!focus_held_by_dialog(editor.documents.cells)) focus_active_editor(editor);
}

void navigate_tabs(EditorAccess editor, SplitPane pane, TabNavigation kind, std::size_t index) {
    const auto target = navigation_target(editor.documents.cells.split_layout.peek(), pane, kind, index);
    // Without a target the command ends here, leaving layout and focus alone.
    if (!target) return;
    activate_document_in_pane(editor.documents, pane, *target);
    // The buttons and menu items that step through the tabs leave the focus with the editor.
    refocus_active_editor(editor);
}

void navigate_tabs_in_active_pane(EditorAccess editor, TabNavigation kind, std::size_t index) {
    navigate_tabs(editor, editor.documents.cells.split_layout.peek().active_view, kind, index);
}

void remove_document_from_window(EditorAccess editor, DocumentId id) {
    DocumentAccess documents = editor.documents;
    DocumentManager& manager = documents.store;
    if (!manager.find_document_entry(id)) return;
    // The batch also covers the replacement document, so subscribers do not meet a window without
    // one.
    batch([&] {
        AppSignals& cells = documents.cells;
        // The peek and the tab history give up the id first, so neither still names the document
        // once its entry is gone.
        if (const auto peeked = cells.peeked_tab.peek(); peeked && peeked->document == id) cells.peeked_tab.set({});
        cells.tab_history.update([id](std::vector<DocumentId>& history) { std::erase(history, id); });
        change_layout(cells, [id](SplitLayout& layout) {
            remove_document_from_views(layout, id);
            return true;
        });
        (void)manager.remove_document_entry(id);
        documents.views.remove(id);
        if (manager.documents().empty()) {
            // The window always holds one document.
            (void)new_untitled_document(editor);
        } else {
            // Removing the tab may have put another one in front, so the store and the signal are
            // set from the layout. The other branch needs no such step, as adding a document sets
            // them itself.
            sync_active_document(documents);
            notify_document_state(documents);
        }
        set_status_text(cells, "Document closed");
    });
}

bool remove_tab_from_pane(DocumentAccess documents, SplitPane pane, DocumentId id) {
    // Changes the layout alone: the document keeps its entry and buffer, and bringing the active
    // document in line is left to the caller. The result is whatever `remove_tab_from_view`
    // reports.
    return change_layout(documents.cells, [&](SplitLayout& layout) { return remove_tab_from_view(layout, pane, id); });
}

}  // namespace quillmark::app
