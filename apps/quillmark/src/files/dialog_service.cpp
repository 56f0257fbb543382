/*
 * Puts the application's questions, messages and file choices into modal Qt dialogs and turns
 * their results into plain C++ types. Questions map onto Yes, No and Cancel; file dialogs return
 * paths, with a cancelled one reported as nullopt or an empty list. The delayed save dialog shares
 * the code of the immediate one and just runs it from the event loop.
 */
#include "files/dialog_service.hpp"

#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace quillmark::app {

namespace {

QString to_qt(const std::string& text) { return QString::fromStdString(text); }

constexpr const char* text_files_filter =
    "Text files (*.txt *.text *.log *.md *.markdown *.ini *.cfg *.conf *.json *.xml *.csv *.tsv *.yaml *.yml)";

class QtDialogService final : public DialogService {
public:
    explicit QtDialogService(QPointer<QWidget> owner) : owner_(std::move(owner)) {}

    QuestionAnswer ask(const Question& question) override {
        QMessageBox box(question.icon == MessageLevel::information ? QMessageBox::Information : QMessageBox::Warning,
                        to_qt(question.title), to_qt(question.text), QMessageBox::NoButton, owner_.data());
        // Qt would otherwise guess the format, and a file name that looks like markup would be
        // rendered instead of shown.
        box.setTextFormat(Qt::PlainText);
        box.addButton(QMessageBox::Yes);
        box.addButton(QMessageBox::No);
        if (question.buttons == QuestionButtons::yes_no_cancel) {
            box.addButton(QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
        } else {
            // With no Cancel button, Escape or closing the box counts as No, so such a question
            // doesn't come back as cancel through Escape.
            box.setEscapeButton(QMessageBox::No);
        }
        const int answer = box.exec();
        if (answer == QMessageBox::Yes) return QuestionAnswer::yes;
        if (answer == QMessageBox::No) return QuestionAnswer::no;
        return QuestionAnswer::cancel;
    }

    void show_message(const std::string& title, const std::string& text, MessageLevel level) override {
        QMessageBox box(level == MessageLevel::error ? QMessageBox::Critical : QMessageBox::Warning, to_qt(title),
                        to_qt(text), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    std::optional<std::filesystem::path> ask_save_path(const SaveDialogRequest& request) override {
        const QString chosen = QFileDialog::getSaveFileName(owner_.data(), to_qt(request.title),
                                                            to_qt(request.proposed_name), text_files_filter);
        // Qt returns an empty string when the user cancels.
        if (chosen.isEmpty()) return std::nullopt;
        return std::filesystem::path(chosen.toStdString());
    }

    // The request is copied and the callback moved into the timer, because both must outlive this
    // call. The owner is the timer's context: if it is destroyed first, the dialog doesn't open
    // and the callback is not run.
    void start_save_dialog(const SaveDialogRequest& request,
                           std::function<void(std::optional<std::filesystem::path>)> on_answer) override {
        // Qt's dialogs belong to the window thread: the dialog opens once the command has returned.
        QTimer::singleShot(0, owner_.data(),
                           [this, request, on_answer = std::move(on_answer)] { on_answer(ask_save_path(request)); });
    }

    // Cancelling gives an empty vector, since Qt then returns an empty list.
    std::vector<std::filesystem::path> ask_open_paths() override {
        std::vector<std::filesystem::path> paths;
        for (const QString& chosen :
             QFileDialog::getOpenFileNames(owner_.data(), QStringLiteral("Open"), QString(),
                                           QStringLiteral("All files (*);;") + text_files_filter)) {
            paths.emplace_back(chosen.toStdString());
        }
        return paths;
    }

private:
    // Becomes null when the widget is destroyed, so data() then gives a dialog no parent rather
    // than a dangling one.
    QPointer<QWidget> owner_;
};

}  // namespace

std::unique_ptr<DialogService> make_qt_dialog_service(QPointer<QWidget> owner) {
    return std::make_unique<QtDialogService>(std::move(owner));
}

}  // namespace quillmark::app
