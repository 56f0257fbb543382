/*
 * Creates, lists, restores and removes named checkpoints in a document's history, with results
 * shown in the status bar. Creating goes through a small window that keeps its target document in
 * shared command state; its button calls the function that checks the name and adds the
 * checkpoint. Restoring and removing look the name up afresh in the active document. Creating and
 * restoring both end the editor's undo step first and trim the history after that.
 */
#include "editing/checkpoint_commands.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>

#include "editing/text_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_commands.hpp"
#include "quillmark/files/encoding_conversion.hpp"
#include "widgets/tool_window.hpp"

namespace quillmark::app {

namespace {

// The first match wins. The index holds only until the checkpoint list changes, so callers use it
// at once.
std::optional<std::size_t> checkpoint_index(const DocumentEntry& entry, const std::string& name) {
    const auto& checkpoints = entry.history.checkpoints();
    const auto found = std::ranges::find_if(checkpoints, [&](const auto& c) { return c.name == name; });
    if (found == checkpoints.end()) return std::nullopt;
    return static_cast<std::size_t>(found - checkpoints.begin());
}

// The status after a command that may have trimmed the history: the trim's own text wins.
void report_with_trim(DocumentAccess documents, std::string text, DocumentId id, HistoryTrimReport report) {
    // The report from the preceding history call goes into the trim, and the returned one decides
    // the message.
    report = trim_document_history(documents.store, id, report);
    set_status_text(documents.cells, history_trim_text(report).value_or(std::move(text)));
}

void end_undo_group(DocumentViewStore& views, DocumentId id) {
    if (EditorBuffer* buffer = views.buffer(id)) buffer->end_edit_step();
}

}  // namespace

// Returns true only once the checkpoint is in the history. Each refusal sets its own status and
// returns false, which lets the naming window stay open for another try.
bool create_named_checkpoint(DocumentAccess documents, std::optional<DocumentId> target, const std::string& typed) {
    if (!target) {
        set_status_text(documents.cells, "No document selected");
        return false;
    }
    DocumentEntry* entry = documents.store.find_document_entry(*target);
    if (entry == nullptr) {
        set_status_text(documents.cells, "The selected document is no longer available");
        return false;
    }
    // Outer whitespace is dropped before both checks, so blanks alone count as empty. The limit is
    // in bytes, not characters: "é" uses two.
    const std::string name = QString::fromStdString(typed).trimmed().toStdString();
    if (name.empty()) {
        set_status_text(documents.cells, "Checkpoint name cannot be empty");
        return false;
    }
    if (name.size() > checkpoint_name_max_bytes) {
        set_status_text(documents.cells, "Checkpoint name must be at most " +
                                             std::to_string(checkpoint_name_max_bytes) + " UTF-8 bytes");
        return false;
    }
    auto added = entry->history.add_checkpoint(name);
    if (!added) {
        set_status_text(documents.cells, added.error());
        return false;
    }
    // Ended only after the history took the checkpoint, so a refused name leaves the running undo
    // step alone. Edits after the checkpoint then start a step of their own.
    end_undo_group(documents.views, *target);
    report_with_trim(documents, "Created checkpoint '" + name + "'", *target, *added);
    return true;
}

void create_checkpoint_command(EditingAccess editing) {
    const std::optional<DocumentId> target = editing.editor.documents.store.active_id();
    if (!target) {
        set_status_text(editing.editor.documents.cells, "No active editor");
        return;
    }
    EditCommandState& commands = editing.commands();
    // Kept in shared state, not captured by the button: running the command again points an open
    // window at the document active now, while merely switching documents leaves the target as it
    // is.
    commands.checkpoint_target = target;
    // A window still open may hold a name typed for the earlier target.
    if (QWidget* open = commands.checkpoint_window.peek().data()) {
        if (auto* field = open->findChild<QLineEdit*>(QStringLiteral("checkpoint_name"))) field->clear();
    }
    open_tool_window(
        {editing.window(), editing.settings}, &commands.checkpoint_window, ToolWindow::checkpoint_name,
        [editing](QWidget& window) {
            auto* layout = new QVBoxLayout(&window);
            const auto text_label = [&window](const QString& text, int pixels, bool bold, const char* name) {
                auto* label = new QLabel(text, &window);
                label->setObjectName(QString::fromLatin1(name));
                QFont font = label->font();
                font.setPixelSize(pixels);
                font.setBold(bold);
                label->setFont(font);
                return label;
            };
            layout->addWidget(text_label(QStringLiteral("Create named checkpoint"), 20, true, "checkpoint_heading"));
            layout->addWidget(text_label(QStringLiteral("Name (up to %1 UTF-8 bytes)").arg(checkpoint_name_max_bytes),
                                         12, false, "checkpoint_limit"));
            auto* name = new QLineEdit(&window);
            name->setObjectName(QStringLiteral("checkpoint_name"));
            name->setFixedWidth(420);
            name->setPlaceholderText(QStringLiteral("Known good"));
            layout->addWidget(name);
            layout->addStretch(1);
            // The buttons and the close box are the ways out: Enter and Escape do nothing of their own.
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(8);
            buttons->addStretch(1);
            auto* create = new QPushButton(QStringLiteral("Create"), &window);
            auto* cancel = new QPushButton(QStringLiteral("Cancel"), &window);
            for (QPushButton* button : {create, cancel}) {
                button->setAutoDefault(false);
                buttons->addWidget(button);
            }
            layout->addLayout(buttons);
            // The target is read at click time; if that document has been closed meanwhile,
            // create_named_checkpoint refuses it. The window is also the connection's context, so
            // the handler can't run after the window it refers to is gone.
            const auto run = [editing, &window, name] {
                // A refusal keeps the window open with the name as typed.
                if (create_named_checkpoint(editing.editor, editing.commands().checkpoint_target,
                                            name->text().toStdString())) {
                    window.close();
                }
            };
            QObject::connect(create, &QPushButton::clicked, &window, run);
            QObject::connect(cancel, &QPushButton::clicked, &window, &QWidget::close);
            name->setFocus();
        });
}

void list_checkpoints_command(DocumentAccess documents) {
    const DocumentEntry* entry = documents.store.active_document_entry();
    // No active document and a document without checkpoints give the same empty list, and so the
    // same message.
    const std::vector<std::string> names = entry ? entry->history.checkpoint_names() : std::vector<std::string>();
    if (names.empty()) {
        set_status_text(documents.cells, "This document has no checkpoints");
        return;
    }
    std::string text = "Checkpoints: ";
    for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : ", ") + names[i];
    set_status_text(documents.cells, std::move(text));
}

void restore_checkpoint_command(EditorAccess editor, const std::string& name) {
    if (!active_writable_editor(editor)) return;
    const std::optional<DocumentId> id = editor.documents.store.active_id();
    DocumentEntry* entry = id ? editor.documents.store.find_document_entry(*id) : nullptr;
    const auto index = entry ? checkpoint_index(*entry, name) : std::nullopt;
    if (!index) {
        set_status_text(editor.documents.cells, "The selected checkpoint is no longer available");
        return;
    }
    // Copied, because recording and trimming below may change the list this element sits in.
    const HistorySnapshot snapshot = entry->history.checkpoints()[*index].snapshot;
    // The restore goes into the editor as one undo step of its own when it changes the text.
    const HistoryRevision* current = entry->history.current_revision();
    // Differing sizes settle it without comparing content: 100 against 120 bytes is a change at
    // once. Without a current revision the result is false.
    const bool text_changes = current != nullptr && (current->snapshot.text.size() != snapshot.text.size() ||
                                                     !(current->snapshot.text == snapshot.text));
    // The last argument is 1 for a changed text and 0 otherwise, matching the undo step the editor
    // gets. The current pointer leads into this history, so it must not be read after this call.
    const HistoryTrimReport report =
        entry->history.record_history_revision(snapshot, RevisionKind::checkpoint_restore, text_changes ? 1 : 0);
    replace_document_text(editor, *id, snapshot);
    // Comes after the replacement, so that typing which follows isn't undone together with the
    // restore.
    end_undo_group(editor.documents.views, *id);
    report_with_trim(editor, "Restored checkpoint '" + name + "'", *id, report);
}

void remove_checkpoint_command(DocumentAccess documents, const std::string& name) {
    DocumentEntry* entry = documents.store.active_document_entry();
    // With no active document the index stays empty too, so entry is not null past the check.
    const auto index = entry ? checkpoint_index(*entry, name) : std::nullopt;
    if (!index) {
        set_status_text(documents.cells, "The selected checkpoint is no longer available");
        return;
    }
    (void)entry->history.remove_checkpoint(*index);
    set_status_text(documents.cells, "Removed checkpoint '" + name + "'");
}

}  // namespace quillmark::app
