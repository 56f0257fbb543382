// A window for the file commands without a window: documents, tabs and settings held in memory,
// questions and save dialogs answered from scripts, and everything shown recorded for checks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "quillmark/files/file_command_host.hpp"
#include "quillmark/files/shortcut_commands.hpp"

namespace quillmark::testing {

// The host keeps working state and scripted replies side by side. Commands under test change the
// manager, layout and settings through the overrides, and a test reads the same public members
// afterwards. Replies are taken from the front of their queues and calls are appended to plain
// lists, so a test fills the queues before it runs a command and looks at the lists after it.
class ScriptedHost : public FileCommandHost {
public:
    DocumentManager manager;
    SplitLayout layout;
    Settings settings_record;
    ManualClock clock_;
    ReadOnlyPolicy policy = ReadOnlyPolicy::none;

    std::vector<std::string> statuses;
    std::vector<std::pair<std::string, std::string>> error_boxes;
    std::vector<Question> questions;
    std::deque<QuestionAnswer> answers;
    std::vector<SaveDialogRequest> dialogs;
    // A nullopt in the queue cancels one dialog and leaves the later answers in place; an empty
    // queue cancels whatever is asked next.
    std::deque<std::optional<std::filesystem::path>> dialog_answers;
    // Background dialogs started and not yet answered.
    std::deque<std::function<void(std::optional<std::filesystem::path>)>> open_dialogs;
    std::vector<DocumentId> saved_documents;
    std::vector<DocumentId> activated;
    int state_changes = 0;
    int recent_changes = 0;
    std::vector<DocumentId> remote_documents;
    // Runs parallel to remote_documents: entry i belongs to the save of document i. The host
    // stores the follow-up without calling it, so a test decides when the remote save counts as
    // finished.
    std::vector<std::function<void()>> remote_follow_ups;

    // Goes through add_document, so the document also gets a tab, becomes active in its view and
    // follows the read-only policy. If the manager refuses it, value() throws, which stops the
    // test instead of handing out a bad id.
    DocumentId add(std::optional<std::filesystem::path> path, std::string text, bool dirty = false) {
        DocumentContent content;
        content.text = Rope(text);
        content.path = std::move(path);
        NewDocumentOptions options;
        options.dirty = dirty;
        return add_document(std::move(content), options).value();
    }
    [[nodiscard]] std::string last_status() const { return statuses.empty() ? "" : statuses.back(); }
    void answer_dialog(std::optional<std::filesystem::path> path) {
        // A failed ASSERT returns from this function alone; the calling test carries on.
        ASSERT_FALSE(open_dialogs.empty());
        // The oldest dialog is answered first. Its handler leaves the queue before it runs,
        // because it may start another dialog and push onto the same queue.
        auto handler = std::move(open_dialogs.front());
        open_dialogs.pop_front();
        handler(std::move(path));
    }

    DocumentManager& documents() override { return manager; }
    const SplitLayout& split_layout() override { return layout; }
    void update_split_layout(const std::function<void(SplitLayout&)>& change) override { change(layout); }
    Settings& settings() override { return settings_record; }
    const Clock& clock() override { return clock_; }
    ReadOnlyPolicy read_only_policy() override { return policy; }
    void set_status_text(std::string text) override { statuses.push_back(std::move(text)); }
    void show_error_dialog(std::string title, std::string text) override {
        error_boxes.emplace_back(std::move(title), std::move(text));
    }
    void show_warning_dialog(std::string title, std::string text) override {
        warning_boxes.emplace_back(std::move(title), std::move(text));
    }
    // The question is recorded before the script is consulted, so an unscripted question still
    // shows up in the list. Without an answer it counts as cancelled.
    QuestionAnswer ask(const Question& question) override {
        questions.push_back(question);
        if (answers.empty()) return QuestionAnswer::cancel;
        const QuestionAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::filesystem::path> ask_save_path(const SaveDialogRequest& request) override {
        dialogs.push_back(request);
        if (dialog_answers.empty()) return std::nullopt;
        auto answer = dialog_answers.front();
        dialog_answers.pop_front();
        return answer;
    }
    // Returns with the dialog still open: the handler waits in open_dialogs until answer_dialog
    // runs it. The request goes into the same list as those of ask_save_path, in call order.
    void start_save_dialog(const SaveDialogRequest& request,
                           std::function<void(std::optional<std::filesystem::path>)> on_answer) override {
        dialogs.push_back(request);
        open_dialogs.push_back(std::move(on_answer));
    }
    std::expected<DocumentId, std::string> add_document(DocumentContent content, NewDocumentOptions options) override {
        // As in the window: -fullReadOnly starts every document read-only.
        options.read_only = options.read_only || policy == ReadOnlyPolicy::read_only_by_default;
        // A refusal passes through as the error text and leaves the layout untouched.
        auto id = manager.add_document_entry(std::move(content), std::move(options));
        if (id) {
            // The tab must exist first, since activate_in_layout changes just the views that
            // already hold the id. This route does not add to the activated list, which therefore
            // shows explicit activations and not newly added documents.
            open_tab_in_active_view(layout, *id);
            activate_in_layout(*id);
        }
        return id;
    }
    void activate_document_tab(DocumentId id) override {
        activated.push_back(id);
        manager.set_active_document(id);
        activate_in_layout(id);
    }
    void remove_document_views(DocumentId id) override { remove_document_from_views(layout, id); }
    // Makes the document active in each view that has a tab for it and leaves the others alone.
    // With views holding {1, 2} and {3}, activating 2 changes the first view and keeps 3 active in
    // the second.
    void activate_in_layout(DocumentId id) {
        for (auto& view : layout.views) {
            if (std::find(view.tabs.begin(), view.tabs.end(), id) != view.tabs.end()) view.active = id;
        }
    }
    void new_untitled_document() override { add(std::nullopt, ""); }
    void recent_files_changed() override { ++recent_changes; }
    void document_saved(DocumentId id) override { saved_documents.push_back(id); }
    void document_state_changed() override { ++state_changes; }
    void snapshot_recovery_now() override {
        // Counted before the hook runs, so the hook already sees this call in the total. The hook
        // may be unset, and calling an empty std::function would throw.
        ++snapshots_now;
        if (on_snapshot_now) on_snapshot_now();
    }
    int snapshots_now = 0;
    std::function<void()> on_snapshot_now;
    void report_history_trim(const HistoryTrimReport& report) override { trims.push_back(report); }
    bool save_remote_document(DocumentId id, std::function<void()> after) override {
        const DocumentEntry* entry = manager.find_document_entry(id);
        // Nothing is recorded and the follow-up is dropped when the id is unknown or the document
        // has no remote origin; false tells the caller that no remote save was started.
        if (entry == nullptr || !entry->remote_origin) return false;
        remote_documents.push_back(id);
        remote_follow_ups.push_back(std::move(after));
        return true;
    }
    void refocus_active_editor() override {}
    // Records the reload and applies it to the manager's document. The list reload_undo holds what
    // the caller asked for, while the return value says what became of the undo: cleared when
    // editor_clears_reload_undo is set, otherwise the request unchanged.
    ReloadUndo replace_document_text(DocumentId id, const TextReplacement& edit, ReloadUndo undo) override {
        reloads.push_back(id);
        reload_undo.push_back(undo);
        // The replacement's bytes live only as long as the call.
        edit_texts.emplace_back(edit.replacement);
        // Built from the stored copy in edit_texts, not from the caller's text, so a test can
        // still read the edit after the call.
        edits.push_back(TextReplacement{edit.start, edit.end, edit_texts.back(), edit.text_after});
        // The manager takes a start and a removed length, not an end: replacing 3 to 7 removes 4.
        record_document_edit(manager, id, edit.start, edit.end - edit.start, edit.replacement, 0);
        return editor_clears_reload_undo ? ReloadUndo::cleared : undo;
    }
    // The editor forgets its undo with every reload, as it does for a large one.
    bool editor_clears_reload_undo = false;
    void redraw_document(DocumentId id) override { redrawn.push_back(id); }
    void place_active_caret(std::size_t offset) override { carets.push_back(offset); }
    void watch_document_folder(const std::filesystem::path& path) override { watched.push_back(path); }
    void close_editor_popups() override { ++popup_closes; }
    // Deletes the file outright, with no trash to restore it from. The path is recorded first, so
    // a refused attempt is listed too, and a refusal leaves the file in place. A file that is
    // already gone counts as success.
    std::expected<void, std::string> move_to_trash(const std::filesystem::path& path) override {
        trashed.push_back(path);
        if (trash_error) return std::unexpected(*trash_error);
        std::filesystem::remove(path);
        return {};
    }
    void apply_launch_positions_later(const LaunchPositions& positions) override { launches.push_back(positions); }
    void open_shortcut(const std::filesystem::path& path, const OpenFileOptions& options) override {
        shortcuts.push_back(path);
        if (shortcut_commands != nullptr) inspect_shortcut_path(*this, *shortcut_commands, path, options);
    }
    void document_renamed(DocumentId id) override { renamed.push_back(id); }
    std::vector<DocumentId> renamed;
    // When set, shortcuts go to the inspector as in the window.
    ShortcutCommands* shortcut_commands = nullptr;

    std::vector<DocumentId> reloads;
    std::vector<ReloadUndo> reload_undo;
    std::vector<TextReplacement> edits;
    // Must stay a deque: the entries in edits refer to these strings, and push_back on a deque
    // does not move existing elements. A growing vector would move them and leave the earlier
    // edits pointing at dead text.
    std::deque<std::string> edit_texts;
    std::vector<HistoryTrimReport> trims;
    std::vector<DocumentId> redrawn;
    std::vector<std::size_t> carets;
    std::vector<std::filesystem::path> watched;
    int popup_closes = 0;
    std::vector<std::filesystem::path> trashed;
    std::optional<std::string> trash_error;  // the trash refuses with this text
    std::vector<std::pair<std::string, std::string>> warning_boxes;
    std::vector<LaunchPositions> launches;
    std::vector<std::filesystem::path> shortcuts;
};

}  // namespace quillmark::testing
