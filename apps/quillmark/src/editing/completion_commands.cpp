/*
 * Offers words, API functions and file paths at the caret, and shows parameter hints. A request
 * checks the editor, collects candidates from the live text and stores them in the popup signal
 * together with the byte range they replace. Accepting an item reads that stored popup, edits the
 * range and closes the list. The same popup is refilled after typed keys when automatic completion
 * is on. build_completion_commands has to run before anything here uses the completion state, and
 * install_completion_commands then hooks up the keys and the closing on text changes.
 */
#include "editing/completion_commands.hpp"

#include <QKeyEvent>
#include <QTimer>

#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include "commands/key_press.hpp"
#include "editing/editor_popups.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"
#include "editor/editor_commands.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/languages/completion_query.hpp"
#include "quillmark/reactive/graph.hpp"
#include "sessions/workspace_commands.hpp"
#include "window_core/worker_start.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

// Stops at the entry limit without an error, so a huge folder gives a shortened list in whatever
// order the file system delivers it. A folder that cannot be opened or read to the end gives the
// error text instead of a partial list.
std::expected<std::vector<FolderEntry>, std::string> list_folder_entries(const std::filesystem::path& folder) {
    std::vector<FolderEntry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return std::unexpected(error.message());
    // A failed increment turns the iterator into the end iterator, so the loop simply stops. That
    // is why the error is tested again after the loop; without it a broken listing would pass for
    // a complete one.
    for (; it != std::filesystem::directory_iterator() && entries.size() < path_completion_entry_limit;
         it.increment(error)) {
        if (error) return std::unexpected(error.message());
        // Kept apart from the listing's own error: an entry whose type cannot be read is still
        // offered as a plain name and does not fail the whole folder.
        std::error_code kind_error;
        // A link to a folder is offered as a name, not as a folder.
        const bool folder_entry = it->is_directory(kind_error) && !it->is_symlink(kind_error);
        entries.push_back({it->path().filename().string(), folder_entry});
    }
    if (error) return std::unexpected(error.message());
    return entries;
}

// Sets the signal only when a popup is there, so closing twice does not notify anyone a second
// time.
void close_completion_popup(CompletionCommands& commands) {
    if (commands.completion_popup.peek().has_value()) commands.completion_popup.set(std::nullopt);
}

// The view points into Scintilla's own buffer and holds only until the text changes. Callers use
// it at once and store copied strings, not pieces of it. A null pointer gives an empty text.
std::string_view view_text(EditorView& view) {
    const auto length = static_cast<std::size_t>(view.SendScintilla(Sci::SCI_GETLENGTH));
    const auto* bytes = reinterpret_cast<const char*>(view.SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
    return bytes ? std::string_view(bytes, length) : std::string_view();
}

// A byte offset, like all Scintilla positions, so it can index view_text directly.
std::size_t caret_of(EditorView& view) { return static_cast<std::size_t>(view.SendScintilla(Sci::SCI_GETCURRENTPOS)); }

// Counts selections, so one selection that spans text passes as well as one bare caret.
bool single_caret(EditorView& view) { return view.SendScintilla(Sci::SCI_GETSELECTIONS) == 1; }

// The active editor a completion may work in, after the large-file and caret checks; the refusal
// is shown and the popup closed otherwise.
std::optional<ActiveEditor> completion_editor(EditingAccess editing, std::string_view single_caret_text) {
    const EditorAccess editor = editing.editor;
    CompletionCommands& completion = editing.completion_commands();
    // With no active document this check passes, so that case falls through to the "No active
    // editor" refusal below.
    if (!auto_completion_allowed(editor)) {
        close_completion_popup(completion);
        set_status_text(editor.documents.cells, "Auto-completion is restricted for this large file");
        return std::nullopt;
    }
    const auto active = active_editor(editor);
    if (!active || active->view == nullptr) {
        close_completion_popup(completion);
        set_status_text(editor.documents.cells, "No active editor");
        return std::nullopt;
    }
    if (!single_caret(*active->view)) {
        close_completion_popup(completion);
        set_status_text(editor.documents.cells, std::string(single_caret_text));
        return std::nullopt;
    }
    return active;
}

// Gives none both when the active document has no language and when no API is stored for its
// language; callers report the two cases with the same text.
std::optional<CompletionApi> active_completion_api(EditorAccess editor) {
    const std::optional<std::string> language = active_document_language_name(editor);
    if (!language) return std::nullopt;
    return language_completion_keywords(editor.settings.completion_apis, *language);
}

// Opens the popup over the candidates, or inserts a single one at once.
void offer(EditingAccess editing, const ActiveEditor& active, std::vector<std::string> items, std::size_t start,
           std::size_t caret, bool truncated, const std::string& several_text) {
    const EditorAccess editor = editing.editor;
    CompletionCommands& completion = editing.completion_commands();
    // Taken before the list is moved into the popup, after which items must not be read.
    const std::size_t count = items.size();
    completion.completion_popup.set(CompletionPopupState{std::move(items), active.id, start, caret, 0, truncated});
    // The popup is set even for a single candidate, because accept_completion_item takes the item
    // and its range from there.
    if (count == 1) {
        accept_completion_item(editing, 0);
        return;
    }
    // The counter rises for each newly offered list, and not when the user merely moves within
    // one.
    completion.completion_selection.update([](std::uint64_t& n) { ++n; });
    set_status_text(editor.documents.cells, std::to_string(count) + several_text);
}

// An unset HOME and an empty one are treated alike: no home folder.
std::optional<std::filesystem::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
    return std::nullopt;
}

// The folder of the document's file, else the first workspace root, else the current folder.
std::filesystem::path completion_base_folder(AppState& state, DocumentId id) {
    const DocumentEntry* entry = state.handles.document_store.find_document_entry(id);
    // A document without a file has no path and goes on to the workspace roots.
    if (entry && entry->path) return entry->path->parent_path();
    if (const auto& roots = workspace_roots(state); !roots.empty()) return roots.front();
    // The overload with an error code does not throw when the current folder is unavailable; it
    // returns an empty path.
    std::error_code error;
    return std::filesystem::current_path(error);
}

// Cuts by byte offsets: with the line starting at 20 and the caret at 25, the five bytes from 20
// are returned. The text must come from the same view and the same moment as the caret, or the
// offsets do not fit. The result is a copy, so it outlives the view of the buffer.
std::string line_before_caret(EditorView& view, std::string_view text, std::size_t caret) {
    const long line = view.SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const auto start = static_cast<std::size_t>(view.SendScintilla(Sci::SCI_POSITIONFROMLINE, line));
    return std::string(text.substr(start, caret - start));
}

}  // namespace

// The folder listing is stored as a function, so it can be swapped for another one; the remaining
// members keep their defaults. Calling this again replaces the whole object, and with it the key
// hooks and the subscription stored there.
void build_completion_commands(AppState& state) {
    state.completion = std::make_unique<CompletionCommands>(CompletionCommands{.list_folder = list_folder_entries});
}

// Callable before the completion state is built, in which case there is nothing to close. The
// batch lets both boxes disappear in one update.
void close_completion_boxes(EditingAccess editing) {
    if (!editing.completion) return;
    batch([&] {
        close_completion_popup(*editing.completion);
        close_parameter_hint(*editing.completion);
    });
}

// Dereferences without a check, so the state must have been built first.
CompletionCommands& completion_commands(AppState& state) { return *state.completion; }

// Returns early when no hint is shown, so the trigger counts real changes only. Value and trigger
// change in one batch, so a listener does not see one without the other.
void close_parameter_hint(CompletionCommands& commands) {
    if (!commands.parameter_hint.peek().has_value()) return;
    batch([&] {
        commands.parameter_hint.set(std::nullopt);
        commands.parameter_hint_trigger.update([](std::uint64_t& n) { ++n; });
    });
}

// Only a large document is subject to the preference. No active document counts as allowed, which
// leaves the refusal to the callers that need an editor.
bool auto_completion_allowed(EditorAccess editor) {
    const std::optional<DocumentId> id = editor.documents.store.active_id();
    if (!id || !is_large_document(editor, *id)) return true;
    return editor.settings.performance.allow_auto_completion;
}

// An empty prefix and an empty result are told apart, so the user learns whether to type more or
// that nothing matches. Both close a list left over from an earlier request.
void complete_word_at_caret(EditingAccess editing) {
    const EditorAccess editor = editing.editor;
    CompletionCommands& completion = editing.completion_commands();
    const auto active = completion_editor(editing, "Word completion requires a single caret");
    if (!active) return;
    const WordCompletions words = collect_word_completions(view_text(*active->view), caret_of(*active->view));
    if (words.prefix.empty()) {
        close_completion_popup(completion);
        set_status_text(editor.documents.cells, "Type a word prefix before requesting completion");
        return;
    }
    if (words.candidates.empty()) {
        close_completion_popup(completion);
        set_status_text(editor.documents.cells, "No word completions for \u2018" + words.prefix + "\u2019");
        return;
    }
    // The range to replace runs from the start of the prefix to the caret. Nothing has edited the
    // view since the words were collected, so the caret read here is the same one.
    offer(editing, *active, words.candidates, words.start, caret_of(*active->view), words.truncated,
          " word completions — use arrow keys and Enter or Tab");
}

void complete_function_at_caret(EditingAccess editing) {
    const EditorAccess editor = editing.editor;
    CompletionCommands& completion = editing.completion_commands();
    // Tested first so that a large file is reported before a missing API. The call below is made
    // for its side effects, closing the popup and showing the refusal; it stops at the same test,
    // so the empty text passed to it is not shown.
    if (!auto_completion_allowed(editor)) {
        (void)completion_editor(editing, {});
        return;
    }
    // Looked up before the editor is checked for a single caret, so a missing API is the message
    // shown when both fail.
    const std::optional<CompletionApi> api = active_completion_api(editor);
    if (!api) {
        close_completion_popup(completion);
        set_status_text(editor.documents.cells, "No completion API is imported for the active language");
        return;
    }
    const auto active = completion_editor(editing, "Function completion requires a single caret");
    if (!active) return;
    const CompletionCandidates found = completion_candidates(*api, view_text(*active->view), caret_of(*active->view));
    if (found.candidates.empty()) {
        close_completion_popup(completion);
        set_status_text(editor.documents.cells, "No API functions match the current prefix");
        return;
    }
    offer(editing, *active, found.candidates, found.start, found.caret, found.more, " API function completions");
}

// List and hint are not offered together: the completion list is closed before the hint is looked
// for.
void show_function_parameters_hint(EditingAccess editing) {
    const EditorAccess editor = editing.editor;
    CompletionCommands& completion = editing.completion_commands();
    close_completion_popup(completion);
    const std::optional<CompletionApi> api = active_completion_api(editor);
    if (!api) {
        set_status_text(editor.documents.cells, "No completion API is imported for the active language");
        return;
    }
    const auto active = active_editor(editor);
    if (!active || active->view == nullptr) {
        set_status_text(editor.documents.cells, "No active editor");
        return;
    }
    const auto hint = parameter_hint_at_caret(*api, view_text(*active->view), caret_of(*active->view));
    if (!hint) {
        close_parameter_hint(completion);
        set_status_text(editor.documents.cells, "No parameter hint is available at the caret");
        return;
    }
    const std::size_t count = hint->signatures.size();
    // Starts at the first signature, index 0. The trigger rises even if the new hint equals the
    // one shown, so asking again still counts as a change.
    batch([&] {
        completion.parameter_hint.set(ParameterHintState{hint->name, hint->signatures, 0, hint->active_parameter});
        completion.parameter_hint_trigger.update([](std::uint64_t& n) { ++n; });
    });
    set_status_text(editor.documents.cells,
                    std::to_string(count) + " parameter hint" + (count == 1 ? "" : "s") + " for " + hint->name);
}

void complete_path_at_caret(AppState& state) {
    const auto active = completion_editor(state, "Path completion requires a single caret");
    if (!active) return;
    const std::size_t caret = caret_of(*active->view);
    // Only the text left of the caret on its own line is searched for a path, so a path never
    // reaches across a line break.
    const std::string line = line_before_caret(*active->view, view_text(*active->view), caret);
    const std::optional<PathToken> token = path_completion_token(line);
    std::vector<std::string> candidates;
    // Without a token the candidates stay empty, and the branch below reports that nothing matches
    // without looking at the disk.
    if (token) {
        const std::filesystem::path folder = path_completion_folder(*token, completion_base_folder(state, active->id),
                                                                    home_folder().value_or(std::filesystem::path("/")));
        CompletionCommands& commands = completion_commands(state);
        // The folder is looked at and listed on a job thread that is left to the window's lingering
        // threads when it does not answer in time: a hung network folder must not hold the window
        // or its exit.
        auto promise = std::make_shared<std::promise<std::expected<std::vector<FolderEntry>, std::string>>>();
        // The future is taken before the job starts. The promise is shared, and the listing
        // function and folder are copied into the job, so a job that finishes after the wait is
        // over still writes to something that exists and needs nothing from this call.
        auto listed = promise->get_future();
        const auto started =
            start_job(*state.handles.lingering_threads, "qm-path-list", [promise, list = commands.list_folder, folder] {
                std::error_code error;
                // A missing folder or a path that is no folder offers nothing.
                if (!std::filesystem::is_directory(folder, error)) {
                    promise->set_value(std::vector<FolderEntry>{});
                    return;
                }
                promise->set_value(list(folder));
            });
        // No thread means no answer will ever come, so this returns before the wait.
        if (!started) {
            close_completion_popup(completion_commands(state));
            set_status_text(state, "Path completion failed: " + started.error());
            return;
        }
        // The window thread blocks here, for the time limit at most. Giving up just drops the
        // future, which does not wait when it comes from a promise, and a late result is
        // discarded.
        if (listed.wait_for(commands.folder_time_limit) != std::future_status::ready) {
            close_completion_popup(completion_commands(state));
            set_status_text(state, "Path completion failed: the folder did not answer in time");
            return;
        }
        // The result can be taken from the future only once, hence the local.
        auto entries = listed.get();
        if (!entries) {
            close_completion_popup(completion_commands(state));
            set_status_text(state, "Path completion failed: " + entries.error());
            return;
        }
        candidates = path_completion_candidates(*token, *entries);
    }
    if (candidates.empty()) {
        close_completion_popup(completion_commands(state));
        set_status_text(state, "No filesystem paths match the current prefix");
        return;
    }
    // Candidates exist only if there was a token, so it can be read here. The replaced range is
    // the token itself: with the caret at 30 and the token "src/ma" of 6 bytes it runs from 24 to
    // 30.
    offer(state, *active, std::move(candidates), caret - token->token.size(), caret, false,
          " filesystem path completions");
}

void accept_completion_item(EditingAccess editing, std::size_t index) {
    const EditorAccess editor = editing.editor;
    CompletionCommands& completion = editing.completion_commands();
    // A copy, not a reference: applying the edit changes the document, which closes the popups,
    // and the item text is still needed for the status line after that.
    const std::optional<CompletionPopupState> popup = completion.completion_popup.peek();
    if (!popup) return;
    // The index is tested first, so a stale index does not reach the read-only guard. Either
    // failure closes the list, which could not be accepted anyway.
    if (index >= popup->items.size() || !guard_read_only_edit(editor, popup->document_id)) {
        close_completion_popup(completion);
        return;
    }
    const auto active = active_editor(editor);
    // The offsets belong to the document the list was made for, so the list is dropped if another
    // one is active now.
    if (!active || active->view == nullptr || active->id != popup->document_id) {
        close_completion_popup(completion);
        return;
    }
    const std::string& item = popup->items[index];
    const std::size_t length = static_cast<std::size_t>(active->view->SendScintilla(Sci::SCI_GETLENGTH));
    // Keeps the range inside the text as it is now. With a recorded range of 8 to 12 and a length
    // of 10, the end becomes 10 and the start stays 8; start never passes end.
    const std::size_t end = std::min(popup->replace_end, length);
    const std::size_t start = std::min(popup->replace_start, end);
    EditOutcome outcome;
    outcome.edits.push_back({start, end, item});
    // Puts a bare caret behind the inserted item. Sizes and positions are both in bytes: an item
    // of 6 bytes inserted at 8 leaves the caret at 14.
    outcome.selection = single_region(start + item.size(), start + item.size());
    apply_edit_outcome(editor, *active, outcome);
    close_completion_popup(completion);
    set_status_text(editor.documents.cells, "Completed word: " + item);
    refocus_active_editor(editor);
}

// Stops at both ends and does not wrap around. The empty list returns early, because its last
// index would be -1 and clamp needs a lower bound no greater than the upper one.
void move_completion_selection(CompletionCommands& commands, int step) {
    std::optional<CompletionPopupState> popup = commands.completion_popup.peek();
    if (!popup || popup->items.empty()) return;
    const auto last = static_cast<long>(popup->items.size()) - 1;
    // Computed in signed numbers, as 0 minus 1 would wrap in size_t. With 8 items and item 3
    // selected, a step of 10 gives 13 and is cut to 7.
    popup->selected = static_cast<std::size_t>(std::clamp(static_cast<long>(popup->selected) + step, 0L, last));
    commands.completion_popup.set(std::move(popup));
}

// Steps through the signatures with the same limits as the list above. The trigger rises even at
// an end, where the index stays the same.
void move_parameter_hint_overload(CompletionCommands& commands, int step) {
    std::optional<ParameterHintState> hint = commands.parameter_hint.peek();
    if (!hint || hint->signatures.empty()) return;
    const auto last = static_cast<long>(hint->signatures.size()) - 1;
    hint->shown = static_cast<std::size_t>(std::clamp(static_cast<long>(hint->shown) + step, 0L, last));
    batch([&] {
        commands.parameter_hint.set(std::move(hint));
        commands.parameter_hint_trigger.update([](std::uint64_t& n) { ++n; });
    });
}

// Refuses quietly: unlike the requested completions, it closes the list without a status text,
// since the user did not ask for anything. It must run after the key has changed the text, because
// it reads prefix and caret from the view.
void update_automatic_completion(EditingAccess editing, bool typing_key) {
    const EditorAccess editor = editing.editor;
    CompletionCommands& completion = editing.completion_commands();
    const AutomaticCompletionPreferences& preferences = editor.settings.automatic_completion;
    if (!typing_key || !preferences.enabled || !auto_completion_allowed(editor)) {
        close_completion_popup(completion);
        return;
    }
    const auto active = active_editor(editor);
    if (!active || active->view == nullptr || !single_caret(*active->view)) {
        close_completion_popup(completion);
        return;
    }
    const std::string_view text = view_text(*active->view);
    const std::size_t caret = caret_of(*active->view);
    const WordCompletions words = collect_word_completions(text, caret);
    // The prefix length is counted in Unicode characters, not bytes, so a typed "é" counts as one
    // towards the minimum length although it takes two bytes.
    const CompletionSourceResult word_result{utf8_scalar_count(words.prefix), words.start, words.candidates,
                                             words.truncated};
    // Stays empty when the language has no API, which is different from an API that found nothing.
    std::optional<CompletionSourceResult> function_result;
    if (const std::optional<CompletionApi> api = active_completion_api(editor)) {
        const CompletionCandidates found = completion_candidates(*api, text, caret);
        function_result =
            CompletionSourceResult{utf8_scalar_count(found.prefix), found.start, found.candidates, found.more};
    }
    const auto items =
        automatic_completion_items(preferences.source, preferences.minimum_prefix_length, word_result, function_result);
    if (!items) {
        close_completion_popup(completion);
        return;
    }
    const std::size_t count = items->items.size();
    // Sets the popup directly and does not go through offer(): a single candidate is shown but not
    // inserted, as text must not change under someone who is still typing.
    completion.completion_popup.set(
        CompletionPopupState{items->items, active->id, items->start, caret, 0, items->truncated});
    completion.completion_selection.update([](std::uint64_t& n) { ++n; });
    set_status_text(editor.documents.cells, std::to_string(count) + " automatic completion" + (count == 1 ? "" : "s"));
}

// Needs the completion state to exist already. The handles returned by the subscriptions are
// stored in it, so replacing that state releases them too.
void install_completion_commands(AppState& state) {
    // Any text change closes the popups, because their stored offsets no longer fit. With
    // automatic completion on, the delayed update then opens a fresh list.
    completion_commands(state).document_changes = state.events.document_changed.subscribe(
        DocumentChangeStage::popups, [&state](DocumentId, const TextChange&) { close_editor_popups(state); });

    CompletionCommands& commands = completion_commands(state);
    // Returning true consumes the key, false passes it on. Order matters: with a hint and a list
    // both open, the first Escape closes the hint and the second the list, and Alt with an arrow
    // goes to the hint while a bare arrow moves in the list.
    commands.popup_keys = state.editor_keys.take(EditorKeyStep::popups, [&state](const EditorKey& key) {
        const KeyPress& press = *key.press;
        // The hint's keys come first: Escape closes the hint before the list.
        if (completion_commands(state).parameter_hint.peek().has_value()) {
            if (press.key == "Escape" && !press.ctrl && !press.alt && !press.shift && !press.meta) {
                close_parameter_hint(completion_commands(state));
                return true;
            }
            if (press.alt && !press.ctrl && !press.meta && (press.key == "ArrowDown" || press.key == "ArrowUp")) {
                move_parameter_hint_overload(completion_commands(state), press.key == "ArrowDown" ? 1 : -1);
                return true;
            }
        }
        const std::optional<CompletionPopupState>& popup = completion_commands(state).completion_popup.peek();
        if (!popup || press.ctrl || press.alt || press.meta) return false;
        // A list made for another document does not take keys from the editor that is active now.
        if (popup->document_id != state.handles.document_store.active_id()) return false;
        if (press.key == "Enter" || press.key == "Tab") {
            accept_completion_item(state, popup->selected);
            return true;
        }
        // The page keys move by ten items, cut off at the ends of the list by
        // move_completion_selection.
        const std::pair<const char*, int> moves[] = {
            {"ArrowDown", 1}, {"ArrowUp", -1}, {"PageDown", 10}, {"PageUp", -10}};
        for (const auto& [name, step] : moves) {
            if (press.key != name) continue;
            move_completion_selection(completion_commands(state), step);
            return true;
        }
        if (press.key == "Escape") {
            close_completion_popup(completion_commands(state));
            set_status_text(state, "Word completion dismissed");
            return true;
        }
        return false;
    });
    // Automatic completion follows the keys the editor types itself, after the typing aids.
    commands.typed_keys = state.editor_keys.take(EditorKeyStep::automatic_completion, [&state](const EditorKey& key) {
        // Pressing a modifier alone neither types nor navigates. Without this exit, holding Shift
        // for a capital letter would close the list.
        const int code = key.event.key();
        if (code == Qt::Key_Shift || code == Qt::Key_Control || code == Qt::Key_Alt || code == Qt::Key_Meta ||
            code == Qt::Key_AltGr) {
            return false;
        }
        // Backspace and Delete produce no text but change the prefix, so they count as typing.
        // Other keys without text, such as arrows that reach this step, close the list.
        const bool typing = !key.typed.empty() || code == Qt::Key_Backspace || code == Qt::Key_Delete;
        if (!typing || !state.handles.settings.settings.automatic_completion.enabled) {
            close_completion_popup(completion_commands(state));
            return false;
        }
        // The editor applies the key right after this; the popup follows the changed text.
        QTimer::singleShot(0, state.main_window.data(), [&state] { update_automatic_completion(state, true); });
        return false;
    });
}

}  // namespace quillmark::app
