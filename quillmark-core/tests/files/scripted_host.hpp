// A window for the file commands without a window: documents, tabs and settings held in memory,
// questions and save dialogs answered from scripts, and everything shown recorded for checks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "quillmark/files/file_command_host.hpp"

namespace quillmark::testing {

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
    std::deque<std::optional<std::filesystem::path>> dialog_answers;
    // Background dialogs started and not yet answered.
    std::deque<std::function<void(std::optional<std::filesystem::path>)>> open_dialogs;
    std::vector<DocumentId> saved_documents;
    std::vector<DocumentId> activated;
    int state_changes = 0;
    int recent_changes = 0;
    std::vector<DocumentId> remote_documents;
    std::vector<std::function<void()>> remote_follow_ups;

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
        ASSERT_FALSE(open_dialogs.empty());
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
    void start_save_dialog(const SaveDialogRequest& request,
                           std::function<void(std::optional<std::filesystem::path>)> on_answer) override {
        dialogs.push_back(request);
        open_dialogs.push_back(std::move(on_answer));
    }
    std::expected<DocumentId, std::string> add_document(DocumentContent content, NewDocumentOptions options) override {
        auto id = manager.add_document_entry(std::move(content), std::move(options));
        if (id) {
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
    void activate_in_layout(DocumentId id) {
        for (auto& view : layout.views) {
            if (std::find(view.tabs.begin(), view.tabs.end(), id) != view.tabs.end()) view.active = id;
        }
    }
    void new_untitled_document() override { add(std::nullopt, ""); }
    void recent_files_changed() override { ++recent_changes; }
    void document_saved(DocumentId id) override { saved_documents.push_back(id); }
    void document_state_changed() override { ++state_changes; }
    void report_history_trim(const HistoryTrimReport&) override {}
    bool save_remote_document(DocumentId id, std::function<void()> after) override {
        const DocumentEntry* entry = manager.find_document_entry(id);
        if (entry == nullptr || !entry->remote_path) return false;
        remote_documents.push_back(id);
        remote_follow_ups.push_back(std::move(after));
        return true;
    }
    void refocus_active_editor() override {}
    void apply_reload(DocumentId id, const LoadedFile& loaded) override {
        reloads.push_back(id);
        record_document_change(manager, id, Rope(loaded.text), 0);
        manager.mark_document_reloaded(id, loaded.encoding, loaded.line_ending);
    }
    bool switch_monitoring_on(DocumentId id) override {
        DocumentEntry* entry = manager.find_document_entry(id);
        if (entry == nullptr || entry->read_only) return false;
        entry->monitoring = true;
        entry->read_only = true;
        return true;
    }
    void apply_launch_positions_later(const LaunchPositions& positions) override { launches.push_back(positions); }
    void open_shortcut(const std::filesystem::path& path, const OpenFileOptions&) override {
        shortcuts.push_back(path);
    }

    std::vector<DocumentId> reloads;
    std::vector<LaunchPositions> launches;
    std::vector<std::filesystem::path> shortcuts;
};

}  // namespace quillmark::testing
