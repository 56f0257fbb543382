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

std::int64_t unix_seconds_now(const AppState& state) {
    const auto now = state.clock().wall_now().time_since_epoch();
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// Changes the layout through `change`; subscribers hear of it only when it really changed.
template <class F>
auto change_layout(AppState& state, F&& change) {
    SplitLayout layout = state.cells().split_layout.peek();
    auto result = change(layout);
    state.cells().split_layout.set(std::move(layout));
    return result;
}

}  // namespace

void notify_document_state(AppState& state) {
    state.cells().editor_revision.update([](std::uint64_t& revision) { ++revision; });
}

std::expected<DocumentId, std::string> add_document_entry(AppState& state, DocumentContent content, bool dirty,
                                                          std::uint8_t tab_color,
                                                          std::optional<std::string> language_override,
                                                          UntitledDocumentMetadata untitled, bool behind_active) {
    const Settings& settings = state.handles.settings.settings;
    NewDocumentOptions options;
    options.dirty = dirty;
    options.tab_color = tab_color;
    options.language_override = std::move(language_override);
    options.untitled = std::move(untitled);
    options.read_only = state.handles.read_only_policy == ReadOnlyPolicy::read_only_by_default;
    options.large_file = {settings.performance.large_file_restriction, settings.performance.large_file_size_mib};
    options.now_unix_seconds = unix_seconds_now(state);
    options.behind_active = behind_active;
    Rope text = content.text;
    auto added = state.handles.document_store.add_document_entry(std::move(content), std::move(options));
    if (!added) return added;
    const DocumentId id = *added;

    auto buffer = std::make_unique<EditorBuffer>(text);
    buffer->on_change = [&state, id](const TextChange& change) { on_document_changed(state, id, change); };
    // The views of a text loaded off the window thread show a new document: its styles, hidden
    // lines and gutter marks are put on it again.
    buffer->on_loaded = [&state, id] {
        state.ports.document_lifecycle.loaded(id);
        refresh_document_layout(state, id);
    };
    state.document_views().add(id, std::move(buffer));

    AppSignals& cells = state.cells();
    const bool in_front = state.handles.document_store.active_id() == id;
    batch([&] {
        if (in_front) {
            cells.active_document.set(id);
            touch_tab_history(state, id);
            change_layout(state, [id](SplitLayout& layout) { return open_tab_in_active_view(layout, id); });
        } else {
            // The tab history keeps the order the documents arrived in, as if each had come to the front.
            touch_tab_history(state, id);
            change_layout(state, [id](SplitLayout& layout) {
                SplitView& view = layout.view(layout.is_split() ? layout.active_view : SplitPane::primary);
                view.tabs.push_back(id);
                return true;
            });
        }
        notify_document_state(state);
    });
    state.ports.document_lifecycle.opened(id);
    return id;
}

std::expected<DocumentId, std::string> new_untitled_document(AppState& state) {
    const NewDocumentPreferences& preferences = state.handles.settings.settings.new_document;
    std::optional<std::string> language;
    if (preferences.language != LanguageId::plain_text)
        language = std::string(language_display_name(preferences.language));
    return add_document_entry(state, new_document_content(preferences.encoding, preferences.line_ending), false,
                              no_tab_color, std::move(language));
}

void new_document_command(AppState& state) {
    auto created = new_untitled_document(state);
    if (!created) {
        set_status_text(state, created.error());
        return;
    }
    set_status_text(state, "New document");
    refocus_active_editor(state);
}

void on_document_changed(AppState& state, DocumentId id, const TextChange& change) {
    DocumentWindowParts* parts = state.document_views().find(id);
    if (!parts) return;
    follow_document_change(state, id, change);
    // One revision per editing step (a key, a typing run, a paste, a command), one of the editor's
    // own undo steps; a change that goes on with the step folds into its revision.
    const std::uint64_t group = change.starts_action ? 1 : 0;
    DocumentManager& manager = state.handles.document_store;
    const DocumentChangeOutcome outcome = record_document_change(manager, id, parts->buffer->rope(), group);
    // Budgets may drop old revisions; the history then keeps only the current one and the
    // editor's own undo is emptied with it. What was dropped is reported after the change's own
    // status text.
    if (outcome.trim.dropped_anything()) {
        if (auto text = history_trim_text(trim_document_history(manager, id, outcome.trim))) {
            state.deferred().schedule(DeferredKind::history_limit_report,
                                      [&state, text = std::move(*text)] { set_status_text(state, text); });
        }
    }
    if (outcome.dirty_changed) {
        notify_document_state(state);
        set_status_text(state, outcome.dirty ? "Modified" : "Back at the saved version");
    } else if (state.handles.settings.settings.interface.derive_untitled_name_from_first_line) {
        const DocumentEntry* entry = manager.find_document_entry(id);
        if (entry && !entry->path && !entry->untitled.custom_name) notify_document_state(state);
    }
    // The areas that react, in the order of `DocumentChangeStage`: popups, syntax, spelling,
    // recovery, plugins.
    state.events.document_changed.publish(id, change);
}

std::optional<std::string> active_document_language_name(AppState& state) {
    const std::optional<DocumentId> id = state.handles.document_store.active_id();
    if (!id) return std::nullopt;
    DocumentWindowParts* parts = state.document_views().find(*id);
    if (!parts) return std::nullopt;
    if (parts->styling.requests.user_language) return parts->styling.requests.user_language->name;
    return std::string(language_display_name(parts->styling.syntax.document_language().language));
}

std::optional<ActiveEditor> active_editor(DocumentAccess documents) {
    const std::optional<DocumentId> id = documents.store.active_id();
    if (!id) return std::nullopt;
    const SplitPane pane = documents.cells.split_layout.peek().active_view;
    EditorView* view = documents.views.view(*id, pane);
    EditorBuffer* buffer = documents.views.buffer(*id);
    if (!view || !buffer) return std::nullopt;
    return ActiveEditor{*id, buffer, view};
}

std::optional<CaretAndLastLine> active_caret_line_and_last_line(AppState& state) {
    const auto active = active_editor(state);
    if (!active) return std::nullopt;
    int line = 0, index = 0;
    active->view->getCursorPosition(&line, &index);
    return CaretAndLastLine{line, std::max(active->view->lines() - 1, 0)};
}

void run_on_active_editor(DocumentAccess documents, const std::function<void(EditorView&)>& action) {
    if (auto editor = active_editor(documents)) {
        action(*editor->view);
        editor->buffer->end_edit_step();
        // Selections set by a command may not be reported by the editor until its next paint.
        documents.cells.caret_revision.update([](std::uint64_t& revision) { ++revision; });
    }
}

bool is_large_document(AppState& state, DocumentId id) {
    const PerformancePreferences& performance = state.handles.settings.settings.performance;
    const DocumentEntry* entry = state.handles.document_store.find_document_entry(id);
    if (!entry || !performance.large_file_restriction) return false;
    return entry->text.size() >= std::uint64_t{performance.large_file_size_mib} * 1'048'576;
}

bool document_is_read_only(AppState& state, DocumentId id) {
    const DocumentEntry* entry = state.handles.document_store.find_document_entry(id);
    if (entry && entry->read_only) return true;
    // Edits between the pieces of a long line would not reach the right bytes.
    const EditorBuffer* buffer = entry ? state.document_views().buffer(id) : nullptr;
    return buffer && buffer->shown_in_pieces();
}

void sync_active_document(AppState& state) {
    const SplitLayout& layout = state.cells().split_layout.peek();
    const std::optional<DocumentId> tab = layout.view(layout.active_view).active;
    if (tab) (void)state.handles.document_store.set_active_document(*tab);
    state.cells().active_document.set(tab);
}

void touch_tab_history(AppState& state, DocumentId id) {
    state.cells().tab_history.update([id](std::vector<DocumentId>& history) {
        std::erase(history, id);
        history.insert(history.begin(), id);
    });
}

bool clear_tab_peek(AppState& state, SplitPane pane, DocumentId id) {
    if (state.cells().peeked_tab.peek() != PaneDocument{id, pane}) return false;
    state.cells().peeked_tab.set(std::nullopt);
    return true;
}

void activate_document_tab(AppState& state, DocumentId id) {
    const SplitPane pane =
        change_layout(state, [id](SplitLayout& layout) { return place_document_for_activation(layout, id); });
    activate_document_in_pane(state, pane, id);
}

void activate_document_in_pane(AppState& state, SplitPane pane, DocumentId id) {
    DocumentManager& manager = state.handles.document_store;
    if (!manager.find_document_entry(id)) return;
    batch([&] {
        state.cells().peeked_tab.set(std::nullopt);
        touch_tab_history(state, id);
        const bool changed =
            change_layout(state, [&](SplitLayout& layout) { return activate_in_pane(layout, pane, id); });
        if (!changed && manager.active_id() == id) return;
        (void)manager.set_active_document(id);
        state.cells().active_document.set(id);
        set_status_text(state, "Ready");
    });
}

void activate_document_by_click(AppState& state, SplitPane pane, DocumentId id) {
    activate_document_in_pane(state, pane, id);
    if (!focus_held_by_dialog(state.cells())) focus_active_editor(state);
}

void navigate_tabs(AppState& state, SplitPane pane, TabNavigation kind, std::size_t index) {
    const auto target = navigation_target(state.cells().split_layout.peek(), pane, kind, index);
    if (!target) return;
    activate_document_in_pane(state, pane, *target);
    // The buttons and menu items that step through the tabs leave the focus with the editor.
    refocus_active_editor(state);
}

void navigate_tabs_in_active_pane(AppState& state, TabNavigation kind, std::size_t index) {
    navigate_tabs(state, state.cells().split_layout.peek().active_view, kind, index);
}

void remove_document_from_window(AppState& state, DocumentId id) {
    DocumentManager& manager = state.handles.document_store;
    if (!manager.find_document_entry(id)) return;
    batch([&] {
        AppSignals& cells = state.cells();
        if (const auto peeked = cells.peeked_tab.peek(); peeked && peeked->document == id) cells.peeked_tab.set({});
        cells.tab_history.update([id](std::vector<DocumentId>& history) { std::erase(history, id); });
        change_layout(state, [id](SplitLayout& layout) {
            remove_document_from_views(layout, id);
            return true;
        });
        (void)manager.remove_document_entry(id);
        state.document_views().remove(id);
        if (manager.documents().empty()) {
            // The window always holds one document.
            (void)new_untitled_document(state);
        } else {
            sync_active_document(state);
            notify_document_state(state);
        }
        set_status_text(state, "Document closed");
    });
}

bool remove_tab_from_pane(AppState& state, SplitPane pane, DocumentId id) {
    return change_layout(state, [&](SplitLayout& layout) { return remove_tab_from_view(layout, pane, id); });
}

}  // namespace quillmark::app
