/*
 * Shows the clipboard history as a list of rows and turns clicks and keys on it into paste and
 * remove commands. One effect rebuilds the whole list from the history when `clipboard_revision`
 * changes, and each item carries the id of its entry. Commands started from inside the list go
 * through `later`, because they can lead to that rebuild, which destroys the rows and items still
 * handling the event. The queued step therefore takes the id, never an item pointer or a row
 * number.
 */
#include "panels/clipboard_history_page.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "editing/clipboard_commands.hpp"
#include "panels/side_panel.hpp"
#include "ui/style_binding.hpp"

namespace quillmark::app {

namespace {

// The item data role that holds the entry id. The id still names the same entry after a rebuild
// has moved the rows.
constexpr int entry_id_role = Qt::UserRole + 1;

// Runs after the event in progress, on the window thread.
void later(AppState& state, std::function<void()> step) {
    // The main window is the context object, so the step runs on its thread from the event loop,
    // and Qt drops a step still queued when that window is destroyed.
    QMetaObject::invokeMethod(state.main_window, std::move(step), Qt::QueuedConnection);
}

QLabel* row_label(QWidget& parent, const std::string& text, double point_size, bool bold) {
    auto* label = new QLabel(&parent);
    // Copied text may look like markup, which a QLabel would otherwise detect and render.
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(text));
    QFont font = label->font();
    font.setPointSizeF(point_size);
    font.setBold(bold);
    label->setFont(font);
    label->setMinimumWidth(0);
    // The width hint is ignored, so a long preview is cut at the row's edge instead of widening
    // the row and pushing the button out.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QWidget* build_clipboard_history_row(AppState& state, const ClipboardHistoryEntry& entry) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("clipboard_history_row"));
    // Fixing the height also resizes the row at once, so the list can read 56 from `height()`
    // before the row has been shown or laid out.
    row->setFixedHeight(56);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(3);
    auto* texts = new QVBoxLayout;
    texts->addWidget(row_label(*row, clipboard_history_preview(entry.text), 11, true));
    texts->addWidget(row_label(*row, clipboard_history_statistics(entry.text), 9.5, false));
    layout->addLayout(texts, 1);
    auto* remove = new QPushButton(QStringLiteral("Remove"), row);
    remove->setObjectName(QStringLiteral("clipboard_history_remove"));
    remove->setToolTip(QStringLiteral("Remove this Clipboard History entry"));
    remove->setAutoDefault(false);
    layout->addWidget(remove);
    // Queued: removing rebuilds the list, and with it this row, which must not go while its
    // button is still reporting the click.
    QObject::connect(remove, &QPushButton::clicked, row, [&state, id = entry.id] {
        // The id is copied through both lambdas, since `entry` is a reference that serves only
        // while the row is built.
        later(state, [&state, id] { remove_clipboard_history_entry(state, id); });
    });
    return row;
}

// Enter pastes the selected entry, Delete removes it; the arrows move as in any list.
class EntryList final : public QListWidget {
public:
    explicit EntryList(AppState& state) : state_(state) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QListWidgetItem* item = currentItem();
        // Enter on the number pad arrives with the keypad modifier, so that one counts as plain
        // too. With Ctrl, Shift or Alt held, the key goes to the base class.
        const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
        if (item != nullptr && plain) {
            // Read now, because the item may be deleted before the queued step runs.
            const auto id = item->data(entry_id_role).toULongLong();
            if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
                later(state_, [&state = state_, id] { paste_clipboard_history_entry(state, id); });
                return;
            }
            if (event->key() == Qt::Key_Delete) {
                later(state_, [&state = state_, id] { remove_clipboard_history_entry(state, id); });
                return;
            }
        }
        QListWidget::keyPressEvent(event);
    }

private:
    AppState& state_;
};

QPushButton* header_button(QWidget& parent, QHBoxLayout& row, const char* name, const QString& text,
                           const QString& tooltip) {
    auto* button = new QPushButton(text, &parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tooltip);
    button->setAutoDefault(false);
    row.addWidget(button);
    return button;
}

}  // namespace

void build_clipboard_history_page(AppState& state, QWidget& dock) {
    auto* page = new QWidget(&dock);
    page->setObjectName(QStringLiteral("clipboard_history_page"));
    auto* column = new QVBoxLayout(page);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Clipboard"), page);
    header->addWidget(title, 1);
    auto* pause = header_button(*page, *header, "clipboard_history_pause", {},
                                QStringLiteral("Pause or resume Clipboard History capture"));
    auto* clear = header_button(*page, *header, "clipboard_history_clear", QStringLiteral("Clear"),
                                QStringLiteral("Clear Clipboard History"));
    auto* close = header_button(*page, *header, "clipboard_history_close", QStringLiteral("×"),
                                QStringLiteral("Close Clipboard History"));
    column->addLayout(header);
    auto* list = new EntryList(state);
    list->setObjectName(QStringLiteral("clipboard_history_list"));
    list->setParent(page);
    column->addWidget(list, 1);
    // The side panel's Clipboard page hosts it.
    install_side_panel_page(state, SidePanelTab::clipboard, *page, list);

    // These three buttons sit in the header, outside the list, so a rebuild does not touch them
    // and they can call their commands directly.
    QObject::connect(pause, &QPushButton::clicked, page, [&state] { toggle_clipboard_history_capture(state); });
    QObject::connect(clear, &QPushButton::clicked, page, [&state] { clear_clipboard_history(state); });
    QObject::connect(close, &QPushButton::clicked, page, [&state] { toggle_clipboard_history(state, false); });
    QObject::connect(list, &QListWidget::itemClicked, page, [&state, list](QListWidgetItem* item) {
        list->setCurrentItem(item);
        list->setFocus();
        // The click is still being reported for this item, so only its id goes into the queued
        // paste.
        const auto id = item->data(entry_id_role).toULongLong();
        later(state, [&state, id] { paste_clipboard_history_entry(state, id); });
    });

    bind_effect(*page, [&state, page] { page->setVisible(state.cells().clipboard_history_shown.get()); });
    // The history is reached through an ordinary reference, so reading `clipboard_revision`,
    // though its value is dropped, is what makes this effect run again after a change.
    bind_effect(*list, [&state, list, pause] {
        (void)state.cells().clipboard_revision.get();
        const ClipboardHistory& history = state.clipboard->history;
        pause->setText(history.paused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        // Taken before `clear`, which destroys the items and leaves no current row.
        const int selected = list->currentRow();
        list->clear();
        for (const ClipboardHistoryEntry& entry : history.entries()) {
            auto* item = new QListWidgetItem(list);
            item->setData(entry_id_role, QVariant::fromValue<qulonglong>(entry.id));
            QWidget* row = build_clipboard_history_row(state, entry);
            // Only the height matters here; the row gets its width from the list.
            item->setSizeHint(QSize(0, row->height()));
            // The list owns the row from here on and deletes it with its item at the next `clear`.
            list->setItemWidget(item, row);
        }
        // Keeps the selection at the same position, or at the new last row. With five entries and
        // row 4 selected, removing that entry gives min(4, 3) = 3, so Delete can be pressed again
        // at once. With nothing selected, `selected` is -1 and stays so.
        if (selected >= 0 && list->count() > 0) list->setCurrentRow(std::min(selected, list->count() - 1));
    });
}

}  // namespace quillmark::app
