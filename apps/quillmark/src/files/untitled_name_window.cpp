/*
 * Shows a small tool window that edits the display name of one untitled document.
 * open_untitled_name_window checks that the document may be renamed, then creates the window or
 * points the open one at the new document. The buttons run a naming operation on the document
 * store, and finish turns its outcome into notifications, a status text and possibly a close.
 * FileCommandState holds the pointer through which the next call finds the open window.
 */
#include "files/untitled_name_window.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/document_commands.hpp"
#include "files/file_commands.hpp"
#include "quillmark/documents/untitled_naming.hpp"
#include "widgets/report_window_parts.hpp"
#include "widgets/tool_window.hpp"

namespace quillmark::app {

namespace {

class UntitledNameWindow final : public QWidget {
public:
    UntitledNameWindow(FileCommandAccess files, WindowAccess owner, DocumentId target)
        : QWidget(owner.main_window, Qt::Tool), files_(files), owner_(owner) {
        // Closing deletes the window, after which the stored pointer reads null and the next call
        // builds a fresh window.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Rename untitled tab"));
        setFixedSize(500, 220);
        auto* layout = new QVBoxLayout(this);
        auto* heading = new QLabel(QStringLiteral("Rename untitled tab"), this);
        QFont heading_font = heading->font();
        heading_font.setPixelSize(20);
        heading_font.setBold(true);
        heading->setFont(heading_font);
        auto* label = new QLabel(QStringLiteral("Display name (up to %1 characters; this is not a filename)")
                                     .arg(untitled_name_max_characters),
                                 this);
        QFont label_font = label->font();
        label_font.setPixelSize(12);
        label->setFont(label_font);
        input_ = new QLineEdit(this);
        input_->setObjectName(QStringLiteral("untitled_name_input"));
        input_->setFixedWidth(460);
        input_->setPlaceholderText(QStringLiteral("Scratch notes"));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto* apply = new QPushButton(QStringLiteral("Apply"), this);
        auto* automatic = new QPushButton(QStringLiteral("Use automatic name"), this);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        for (QPushButton* button : {apply, automatic, cancel}) {
            button->setAutoDefault(false);
            buttons->addWidget(button);
        }
        layout->addWidget(heading);
        layout->addWidget(label);
        layout->addWidget(input_);
        layout->addStretch(1);
        layout->addLayout(buttons);
        // The target is read when the button is clicked, not when the connection is made, so after
        // a retarget the name goes to the new document.
        connect(apply, &QPushButton::clicked, this,
                [this] { finish(apply_untitled_name(files_.store, target_, input_->text().toStdString())); });
        connect(automatic, &QPushButton::clicked, this,
                [this] { finish(use_automatic_untitled_name(files_.store, target_)); });
        connect(cancel, &QPushButton::clicked, this, &QWidget::close);
        // Enter in the field applies the name, as Apply does; Escape anywhere in the window cancels.
        connect(input_, &QLineEdit::returnPressed, apply, &QPushButton::click);
        close_on_escape(*this);
        retarget(target);
    }

    // Switches the window to another document and refills the field from the store, which drops
    // text typed but not applied. The field is empty when the entry is gone or has no custom name,
    // so the placeholder shows.
    void retarget(DocumentId target) {
        target_ = target;
        const DocumentEntry* entry = files_.store.find_document_entry(target);
        input_->setText(entry && entry->untitled.custom_name ? QString::fromStdString(*entry->untitled.custom_name)
                                                             : QString());
    }

protected:
    // Closed in any way by the user: the keyboard goes back to the editor. (Not when the main window
    // takes it down with itself.)
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        on_tool_window_closed(owner_, nullptr, this);
    }

private:
    // Reports what a naming operation did. The notification and the recovery snapshot follow only
    // a real change, the status text is set in both cases, and the close comes last because it
    // puts the window up for deletion.
    void finish(const UntitledNameOutcome& outcome) {
        if (outcome.changed) {
            notify_document_state(files_);
            files_.commands.host().snapshot_recovery_now();
        }
        set_status_text(files_.settings.cells, outcome.status);
        if (outcome.close_window) close();
    }

    FileCommandAccess files_;
    WindowAccess owner_;
    std::optional<DocumentId> target_;
    QLineEdit* input_ = nullptr;
};

}  // namespace

void open_untitled_name_window(FileCommandAccess files, WindowAccess window, DocumentId id) {
    // A refusal returns before an open window is touched, so that window keeps its document and
    // its typed text.
    if (auto refusal = untitled_name_refusal(files.store.find_document_entry(id))) {
        set_status_text(files.settings.cells, *refusal);
        return;
    }
    FileCommandState& commands = files.commands;
    // UntitledNameWindow is local to this file, so the cast holds only as long as nothing but this
    // function fills the pointer.
    auto* open = static_cast<UntitledNameWindow*>(commands.untitled_name_window.data());
    if (open == nullptr) {
        open = new UntitledNameWindow(files, window, id);
        commands.untitled_name_window = open;
    } else {
        open->retarget(id);
    }
    open->show();
    open->raise();
    open->activateWindow();
}

}  // namespace quillmark::app
