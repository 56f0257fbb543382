// The file commands' dialogs answered from a script, for widget tests: questions take the next
// answer (cancel when none is left), save dialogs the next path (and filter), and every box shown
// is recorded.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "window_core/dialog_service.hpp"

namespace quillmark::app::testing {

class ScriptedDialogs final : public DialogService {
public:
    std::deque<QuestionAnswer> answers;
    std::deque<std::optional<std::filesystem::path>> save_paths;
    std::vector<Question> questions;
    std::vector<QWidget*> question_owners;   // the window of each question asked over one
    std::vector<std::string> messages;       // titles, in order
    std::vector<std::string> message_texts;  // the texts of the same boxes
    // Runs while a question is open, before it is answered: what other events could do meanwhile.
    std::function<void()> while_asking;

    QuestionAnswer ask(const Question& question) override {
        questions.push_back(question);
        if (while_asking) while_asking();
        if (answers.empty()) return QuestionAnswer::cancel;
        const QuestionAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QuestionAnswer ask_over(const Question& question, QWidget& owner) override {
        question_owners.push_back(&owner);
        return ask(question);
    }
    void show_message(const std::string& title, const std::string& text, MessageLevel) override {
        messages.push_back(title);
        message_texts.push_back(text);
    }
    std::vector<SaveDialogRequest> save_requests;
    std::optional<std::filesystem::path> ask_save_path(const SaveDialogRequest& request,
                                                       const std::optional<std::filesystem::path>&) override {
        save_requests.push_back(request);
        if (save_paths.empty()) return std::nullopt;
        auto path = save_paths.front();
        save_paths.pop_front();
        return path;
    }
    // The filter chosen in each save dialog that reports one (the first when none is left).
    std::deque<std::size_t> save_filters;
    std::optional<SaveChoice> ask_save_choice(const SaveDialogRequest& request,
                                              const std::optional<std::filesystem::path>& start_folder) override {
        auto path = ask_save_path(request, start_folder);
        std::size_t filter = 0;
        if (!save_filters.empty()) {
            filter = save_filters.front();
            save_filters.pop_front();
        }
        if (!path) return std::nullopt;
        return SaveChoice{std::move(*path), filter};
    }
    void start_save_dialog(const SaveDialogRequest& request, std::optional<std::filesystem::path> start_folder,
                           std::function<void(std::optional<std::filesystem::path>)> on_answer) override {
        on_answer(ask_save_path(request, start_folder));
    }
    std::vector<std::filesystem::path> ask_open_paths(const std::optional<std::filesystem::path>&) override {
        return {};
    }
    // Folder pickers take the next folder (cancel when none is left); their titles are recorded.
    std::deque<std::optional<std::filesystem::path>> folder_paths;
    std::vector<std::string> folder_titles;
    std::optional<std::filesystem::path> ask_folder(const std::string& title,
                                                    const std::optional<std::filesystem::path>&) override {
        folder_titles.push_back(title);
        if (folder_paths.empty()) return std::nullopt;
        auto path = folder_paths.front();
        folder_paths.pop_front();
        return path;
    }
    std::deque<std::filesystem::path> open_files;  // answers of single-file Open dialogs
    std::vector<std::string> open_file_titles;
    std::optional<std::filesystem::path> ask_open_file(const std::string& title, const FileDialogFilter&,
                                                       const std::optional<std::filesystem::path>&) override {
        open_file_titles.push_back(title);
        if (open_files.empty()) return std::nullopt;
        auto path = open_files.front();
        open_files.pop_front();
        return path;
    }
    std::deque<std::vector<std::filesystem::path>> open_file_lists;  // answers of several-file Open dialogs
    std::vector<std::string> open_files_titles;
    std::vector<std::filesystem::path> ask_open_files(const std::string& title,
                                                      const std::optional<std::filesystem::path>&) override {
        open_files_titles.push_back(title);
        if (open_file_lists.empty()) return {};
        auto paths = std::move(open_file_lists.front());
        open_file_lists.pop_front();
        return paths;
    }
};

}  // namespace quillmark::app::testing
