/*
 * Turns the file commands' requests into Qt dialogs and their results back into answers and paths.
 * Questions and file dialogs look up their owner through parent() at the moment they open, unless
 * ask_over() is given one. The calls block until the dialog closes, except start_save_dialog(),
 * which queues the dialog and reports through a callback.
 */
#include "window_core/dialog_service.hpp"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "quillmark/files/file_dialogs.hpp"

namespace quillmark::app {

namespace {

QString to_qt(const std::string& text) { return QString::fromStdString(text); }

// "Text files (*.txt *.md …)" as Qt's dialogs read a filter.
QString qt_filter(const FileDialogFilter& filter) {
    if (filter.extensions.empty()) return {};  // every file, with or without an extension
    QStringList patterns;
    // Extensions are expected without their dot: "txt" becomes "*.txt".
    for (const auto& extension : filter.extensions) patterns << QStringLiteral("*.") + to_qt(extension);
    return to_qt(filter.name) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Qt's file dialogs take the start folder and the proposed name as one string. Folder "/docs" and
// name "a.txt" give "/docs/a.txt"; without a folder the name goes alone, and the dialog picks the
// folder.
QString start_in(const std::optional<std::filesystem::path>& folder, const std::string& name = {}) {
    if (!folder) return to_qt(name);
    return to_qt((*folder / name).string());
}

class QtDialogService final : public DialogService {
public:
    QtDialogService(QPointer<QWidget> owner, std::function<QWidget*()> dialog_parent)
        : owner_(std::move(owner)), dialog_parent_(std::move(dialog_parent)) {}

    QuestionAnswer ask(const Question& question) override { return ask_in(question, parent()); }
    QuestionAnswer ask_over(const Question& question, QWidget& owner) override { return ask_in(question, &owner); }

    void show_message(const std::string& title, const std::string& text, MessageLevel level) override {
        // A box that only reports has no owner window: it opens centred on the screen.
        QMessageBox box(level == MessageLevel::error ? QMessageBox::Critical : QMessageBox::Warning, to_qt(title),
                        to_qt(text), QMessageBox::Ok, nullptr);
        // Without this Qt guesses the format, and a text that looks like HTML would be rendered as
        // markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    std::optional<std::filesystem::path> ask_save_path(
        const SaveDialogRequest& request, const std::optional<std::filesystem::path>& start_folder) override {
        // The same dialog as ask_save_choice(), with the chosen filter dropped.
        auto choice = ask_save_choice(request, start_folder);
        if (!choice) return std::nullopt;
        return std::move(choice->path);
    }

    std::optional<SaveChoice> ask_save_choice(const SaveDialogRequest& request,
                                              const std::optional<std::filesystem::path>& start_folder) override {
        // The request's own filter goes first, then the further ones in their order, so that a
        // position in this list is the number SaveChoice reports.
        QStringList filters{qt_filter(request.filter ? *request.filter : text_files_filter())};
        for (const FileDialogFilter& further : request.further_filters) filters << qt_filter(further);
        // Preselects the first filter; Qt overwrites the string with the filter that was selected
        // when the dialog closed.
        QString selected = filters.front();
        const QString chosen =
            QFileDialog::getSaveFileName(parent(), to_qt(request.title), start_in(start_folder, request.proposed_name),
                                         filters.join(QStringLiteral(";;")), &selected);
        // Qt reports a cancelled dialog as an empty string.
        if (chosen.isEmpty()) return std::nullopt;
        // The filter is found again by its text: the first further filter gives 1. A text that is
        // not in the list gives -1, which is answered as 0, the request's own filter. Of two
        // filters with the same text, the earlier one is reported.
        const qsizetype index = filters.indexOf(selected);
        return SaveChoice{std::filesystem::path(chosen.toStdString()), index < 0 ? 0 : static_cast<std::size_t>(index)};
    }

    // The request and folder are copied into the queued call, since the caller's may be gone when
    // it runs. The owner is the call's context: if it is destroyed first, Qt drops the call and
    // `on_answer` never runs. The call also uses this service, which must still exist then.
    void start_save_dialog(const SaveDialogRequest& request, std::optional<std::filesystem::path> start_folder,
                           std::function<void(std::optional<std::filesystem::path>)> on_answer) override {
        // Qt's dialogs belong to the window thread: the dialog opens once the command has returned.
        QTimer::singleShot(0, owner_.data(), [this, request, start_folder, on_answer = std::move(on_answer)] {
            // A cancelled dialog answers too, with no path.
            on_answer(ask_save_path(request, start_folder));
        });
    }

    std::vector<std::filesystem::path> ask_open_paths(
        const std::optional<std::filesystem::path>& start_folder) override {
        std::vector<std::filesystem::path> paths;
        const QString filters =
            qt_filter(text_files_filter()) + QStringLiteral(";;") + qt_filter(windows_shortcuts_filter());
        // A cancelled dialog returns an empty list, so the loop adds nothing.
        for (const QString& chosen : QFileDialog::getOpenFileNames(parent(), QStringLiteral("Open text files"),
                                                                   start_in(start_folder), filters)) {
            paths.emplace_back(chosen.toStdString());
        }
        return paths;
    }

    std::vector<std::filesystem::path> ask_open_files(
        const std::string& title, const std::optional<std::filesystem::path>& start_folder) override {
        std::vector<std::filesystem::path> paths;
        for (const QString& chosen :
             QFileDialog::getOpenFileNames(parent(), QString::fromStdString(title), start_in(start_folder))) {
            paths.emplace_back(chosen.toStdString());
        }
        return paths;
    }

    std::optional<std::filesystem::path> ask_folder(const std::string& title,
                                                    const std::optional<std::filesystem::path>& start_folder) override {
        const QString chosen =
            QFileDialog::getExistingDirectory(parent(), QString::fromStdString(title), start_in(start_folder));
        if (chosen.isEmpty()) return std::nullopt;
        return std::filesystem::path(chosen.toStdString());
    }

    std::optional<std::filesystem::path> ask_open_file(
        const std::string& title, const FileDialogFilter& filter,
        const std::optional<std::filesystem::path>& start_folder) override {
        const QString chosen =
            QFileDialog::getOpenFileName(parent(), to_qt(title), start_in(start_folder), qt_filter(filter));
        if (chosen.isEmpty()) return std::nullopt;
        return std::filesystem::path(chosen.toStdString());
    }

private:
    // Questions and file dialogs are owned by the window the user works in.
    QuestionAnswer ask_in(const Question& question, QWidget* owner) {
        // Starts without buttons; they are added below, where labels, default and Escape depend on
        // the question.
        QMessageBox box(question.icon == MessageLevel::information ? QMessageBox::Information : QMessageBox::Warning,
                        to_qt(question.title), to_qt(question.text), QMessageBox::NoButton, owner);
        box.setTextFormat(Qt::PlainText);
        // These stay Qt's standard buttons even when relabelled, so exec() still returns Yes or No
        // whatever their text says.
        QPushButton* yes = box.addButton(QMessageBox::Yes);
        QPushButton* no = box.addButton(QMessageBox::No);
        // The first letter of a label of our own answers it from the keyboard, as Y and N do.
        if (question.yes_label) yes->setText(QStringLiteral("&") + to_qt(*question.yes_label));
        if (question.no_label) no->setText(QStringLiteral("&") + to_qt(*question.no_label));
        // Enter then answers No; otherwise Qt chooses the default button itself.
        if (question.no_by_default) box.setDefaultButton(no);
        if (question.buttons == QuestionButtons::yes_no_cancel) {
            box.addButton(QMessageBox::Cancel);
            // Escape and closing the box count as Cancel where that button exists, and as No in a
            // plain yes/no question.
            box.setEscapeButton(QMessageBox::Cancel);
        } else {
            box.setEscapeButton(QMessageBox::No);
        }
        const int answer = box.exec();
        if (answer == QMessageBox::Yes) return QuestionAnswer::yes;
        if (answer == QMessageBox::No) return QuestionAnswer::no;
        // Whatever is neither Yes nor No counts as cancel, so an unexpected result is never taken
        // for consent.
        return QuestionAnswer::cancel;
    }

    // Asked anew for each dialog, as the window in use changes. Without a function it is the fixed
    // owner, or null once that widget is destroyed, and the dialog then opens without a parent.
    QWidget* parent() const { return dialog_parent_ ? dialog_parent_() : owner_.data(); }

    QPointer<QWidget> owner_;
    // Empty when the service was made with an owner alone.
    std::function<QWidget*()> dialog_parent_;
};

}  // namespace

std::unique_ptr<DialogService> make_qt_dialog_service(QPointer<QWidget> owner) {
    return std::make_unique<QtDialogService>(std::move(owner), nullptr);
}

// `owner` still matters here: it is the context of the queued save dialog, while `dialog_parent`
// chooses the window the dialogs open over.
std::unique_ptr<DialogService> make_qt_dialog_service(QPointer<QWidget> owner,
                                                      std::function<QWidget*()> dialog_parent) {
    return std::make_unique<QtDialogService>(std::move(owner), std::move(dialog_parent));
}

}  // namespace quillmark::app
