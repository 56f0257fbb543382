// The questions, message boxes and file dialogs of the file commands, behind one small service:
// Qt's message boxes and file dialogs in the program, scripted answers in tests. Reports and
// questions are owned by the window in use and open centred on it. Window thread only.
#pragma once

#include <QPointer>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/files/file_command_host.hpp"

class QWidget;

namespace quillmark::app {

class DialogService {
public:
    virtual ~DialogService() = default;

    [[nodiscard]] virtual QuestionAnswer ask(const Question& question) = 0;
    // The same question owned by a window that is not one of the tracked tool windows (a Compare
    // and Diff window): it opens over that window.
    [[nodiscard]] virtual QuestionAnswer ask_over(const Question& question, QWidget& owner) {
        (void)owner;
        return ask(question);
    }
    virtual void show_message(const std::string& title, const std::string& text, MessageLevel level) = 0;
    // The save dialog, returning when it closes.
    // `start_folder`: none lets the system choose.
    [[nodiscard]] virtual std::optional<std::filesystem::path> ask_save_path(
        const SaveDialogRequest& request, const std::optional<std::filesystem::path>& start_folder) = 0;
    // The save dialog's answer with the filter chosen in it: 0 for the request's own filter, then
    // 1, 2, … for its further filters.
    struct SaveChoice {
        std::filesystem::path path;
        std::size_t filter = 0;
    };
    [[nodiscard]] virtual std::optional<SaveChoice> ask_save_choice(
        const SaveDialogRequest& request, const std::optional<std::filesystem::path>& start_folder) {
        auto path = ask_save_path(request, start_folder);
        if (!path) return std::nullopt;
        return SaveChoice{std::move(*path), 0};
    }
    // The save dialog shown once the current event has been handled; the answer arrives later.
    virtual void start_save_dialog(const SaveDialogRequest& request, std::optional<std::filesystem::path> start_folder,
                                   std::function<void(std::optional<std::filesystem::path>)> on_answer) = 0;
    // The Open dialog: the chosen files, none when closed.
    [[nodiscard]] virtual std::vector<std::filesystem::path> ask_open_paths(
        const std::optional<std::filesystem::path>& start_folder) = 0;
    // An Open dialog for several files of any kind, with its title: the chosen files, none when closed.
    [[nodiscard]] virtual std::vector<std::filesystem::path> ask_open_files(
        const std::string& title, const std::optional<std::filesystem::path>& start_folder) {
        (void)title;
        return ask_open_paths(start_folder);
    }
    // The system folder picker with its title: the chosen folder, none when cancelled.
    [[nodiscard]] virtual std::optional<std::filesystem::path> ask_folder(
        const std::string& title, const std::optional<std::filesystem::path>& start_folder) = 0;
    // An Open dialog for one file of one filter (a session file): none when closed.
    [[nodiscard]] virtual std::optional<std::filesystem::path> ask_open_file(
        const std::string& title, const FileDialogFilter& filter,
        const std::optional<std::filesystem::path>& start_folder) {
        (void)title, (void)filter, (void)start_folder;
        return std::nullopt;
    }
};

[[nodiscard]] std::unique_ptr<DialogService> make_qt_dialog_service(QPointer<QWidget> owner);
// As above, with the owner of each question and file dialog chosen when it opens.
[[nodiscard]] std::unique_ptr<DialogService> make_qt_dialog_service(QPointer<QWidget> owner,
                                                                    std::function<QWidget*()> dialog_parent);

}  // namespace quillmark::app
