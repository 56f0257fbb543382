#include "editing/clipboard_history_page.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "editing/clipboard_commands.hpp"
#include "quillmark/clipboard/clipboard_history_keys.hpp"
#include "quillmark/panels/panel_texts.hpp"
#include "quillmark/ui/side_panel_styles.hpp"
#include "widgets/dock_pages.hpp"
#include "widgets/panel_parts.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tooltip_view.hpp"

namespace quillmark::app {

namespace {

constexpr int entry_id_role = Qt::UserRole + 1;

// Runs after the event in progress, on the window thread.
void later(QObject* window, std::function<void()> step) {
    QMetaObject::invokeMethod(window, std::move(step), Qt::QueuedConnection);
}

QLabel* row_label(QWidget& parent, const char* name, const std::string& text, double point_size, bool bold) {
    auto* label = new QLabel(&parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(text));
    QFont font = label->font();
    font.setPointSizeF(point_size);
    font.setBold(bold);
    label->setFont(font);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// The remove button's click. Queued: removing rebuilds the list, and with it the row, which must
// not go while its button is still reporting the click.
void remove_clipboard_history_entry_clicked(WindowAccess window, ClipboardCommands& clipboard, std::uint64_t id) {
    later(window.main_window,
          [window, &clipboard, id] { remove_clipboard_history_entry(clipboard, window.cells, id); });
}

// One entry's row, tinted while it is the selected entry or under the pointer.
class HistoryRow final : public QWidget {
public:
    explicit HistoryRow(const Settings& settings) : settings_(settings) { setAutoFillBackground(true); }

    void set_selected(bool selected) {
        selected_ = selected;
        restyle();
    }

protected:
    void enterEvent(QEnterEvent* event) override {
        hovered_ = true;
        restyle();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        hovered_ = false;
        restyle();
        QWidget::leaveEvent(event);
    }

private:
    void restyle() {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, to_qcolor(clipboard_history_row_background(
                                               make_ui_palette(settings_.editor.theme), selected_, hovered_)));
        setPalette(colours);
    }

    const Settings& settings_;
    bool selected_ = false;
    bool hovered_ = false;
};

HistoryRow* build_clipboard_history_row(AppState& state, const ClipboardHistoryEntry& entry) {
    auto* row = new HistoryRow(state.handles.settings.settings);
    row->set_selected(false);
    row->setObjectName(QStringLiteral("clipboard_history_row"));
    row->setFixedHeight(56);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(3);
    auto* texts = new QVBoxLayout;
    texts->addWidget(row_label(*row, "clipboard_history_preview", clipboard_history_preview(entry.text), 11, true));
    texts->addWidget(
        row_label(*row, "clipboard_history_statistics", clipboard_history_statistics(entry.text), 9.5, false));
    layout->addLayout(texts, 1);
    auto* remove = new QPushButton(QStringLiteral("Remove"), row);
    remove->setObjectName(QStringLiteral("clipboard_history_remove"));
    set_tooltip_text(*remove, QStringLiteral("Remove this Clipboard History entry"));
    remove->setAutoDefault(false);
    layout->addWidget(remove);
    QObject::connect(remove, &QPushButton::clicked, row,
                     [&state, id = entry.id] { remove_clipboard_history_entry_clicked(state, *state.clipboard, id); });
    return row;
}

// The list's keys follow the core's rule: Enter or Space pastes, the arrows, Home and End move the
// selection, Delete or Backspace removes the chosen entry. Keys with modifiers go to the list.
class EntryList final : public QListWidget {
public:
    explicit EntryList(AppState& state) : state_(state) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        using K = ClipboardHistoryKey;
        K key = K::other;
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                key = K::enter;
                break;
            case Qt::Key_Space:
                key = K::space;
                break;
            case Qt::Key_Down:
                key = K::down;
                break;
            case Qt::Key_Up:
                key = K::up;
                break;
            case Qt::Key_Home:
                key = K::home;
                break;
            case Qt::Key_End:
                key = K::end;
                break;
            case Qt::Key_Backspace:
                key = K::backspace;
                break;
            case Qt::Key_Delete:
                key = K::del;
                break;
            default:
                break;
        }
        const bool modified = (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier;
        const int row = currentRow();
        const auto outcome = clipboard_history_key(
            static_cast<std::size_t>(count()),
            row >= 0 && currentItem()->isSelected() ? std::optional<std::size_t>(row) : std::nullopt, key, modified);
        if (!outcome) {
            QListWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        if (!outcome->entry) return;
        QListWidgetItem* target = item(static_cast<int>(*outcome->entry));
        const auto id = target->data(entry_id_role).toULongLong();
        switch (outcome->action) {
            case ClipboardKeyAction::select:
                setCurrentItem(target);
                scrollToItem(target);
                break;
            case ClipboardKeyAction::paste:
                later(state_.main_window, [&state = state_, id] { paste_clipboard_history_entry(state, id); });
                break;
            case ClipboardKeyAction::remove:
                later(state_.main_window,
                      [&state = state_, id] { remove_clipboard_history_entry(*state.clipboard, state.cells(), id); });
                break;
            case ClipboardKeyAction::none:
                break;
        }
    }

    // A double click is one click on the entry: the first click's paste reorders the list, so
    // the second press and its release would land on another entry and paste that too.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        swallow_release_ = true;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (std::exchange(swallow_release_, false)) {
            event->accept();
            return;
        }
        QListWidget::mouseReleaseEvent(event);
    }

private:
    AppState& state_;
    bool swallow_release_ = false;
};

QPushButton* header_button(QWidget& parent, QHBoxLayout& row, const char* name, const QString& text,
                           const QString& tooltip) {
    auto* button = new QPushButton(text, &parent);
    button->setObjectName(QString::fromLatin1(name));
    set_tooltip_text(*button, tooltip);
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
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Clipboard History"), page);
    QFont title_font = title->font();
    title_font.setBold(true);
    title->setFont(title_font);
    title->setObjectName(QStringLiteral("clipboard_history_title"));
    // The dock is narrow beside the three buttons: the texts wrap rather than lose their ends.
    title->setWordWrap(true);
    titles->addWidget(title);
    auto* subtitle = new QLabel(page);
    subtitle->setObjectName(QStringLiteral("clipboard_history_subtitle"));
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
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
    // The rows draw the selection themselves.
    QPalette list_colours = list->palette();
    list_colours.setColor(QPalette::Highlight, Qt::transparent);
    list->setPalette(list_colours);
    column->addWidget(list, 1);
    auto* card = new EmptyStateCard({}, page);
    card->setObjectName(QStringLiteral("clipboard_history_card"));
    column->addWidget(card, 1);
    auto* footer = new QLabel(page);
    footer->setObjectName(QStringLiteral("clipboard_history_footer"));
    footer->setWordWrap(true);
    QFont footer_font = footer->font();
    footer_font.setPointSizeF(8);
    footer->setFont(footer_font);
    column->addWidget(footer);
    // The side panel's Clipboard page hosts it.
    install_side_panel_page(state, SidePanelTab::clipboard, *page, list);
    // The selected entry's row takes the accent; the others lose it.
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [list] {
        for (int row = 0; row < list->count(); ++row) {
            if (auto* shown = dynamic_cast<HistoryRow*>(list->itemWidget(list->item(row))))
                shown->set_selected(list->item(row)->isSelected());
        }
    });

    ClipboardCommands& clipboard = *state.clipboard;
    AppSignals& cells = state.cells();
    QObject::connect(pause, &QPushButton::clicked, page,
                     [&clipboard, &cells] { toggle_clipboard_history_capture(clipboard, cells); });
    QObject::connect(clear, &QPushButton::clicked, page,
                     [&clipboard, &cells] { clear_clipboard_history(clipboard, cells); });
    QObject::connect(close, &QPushButton::clicked, page, [&state] { toggle_clipboard_history(state, false); });
    QObject::connect(list, &QListWidget::itemClicked, page, [&state, list](QListWidgetItem* item) {
        list->setCurrentItem(item);
        list->setFocus();
        const auto id = item->data(entry_id_role).toULongLong();
        later(state.main_window, [&state, id] { paste_clipboard_history_entry(state, id); });
    });

    bind_effect(*page, [&state, page] { page->setVisible(state.cells().clipboard_history_shown.get()); });
    bind_effect(*list, [&state, list, pause, subtitle, card, footer] {
        (void)state.clipboard->revision.get();
        const ClipboardHistory& history = state.clipboard->history;
        const bool paused = history.paused();
        pause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        apply_tab_look(state, *pause, paused);
        subtitle->setText(QString::fromStdString(clipboard_history_summary(history.entries().size(), paused)));
        footer->setText(paused
                            ? QStringLiteral("Capture paused. Existing entries remain available to paste or remove.")
                            : QString::fromUtf8("Click to paste \u00b7 \u2191/\u2193 select \u00b7 Enter/Space paste "
                                                "\u00b7 Delete removes"));
        const bool empty = history.entries().empty();
        list->setVisible(!empty);
        card->show_state(empty ? panel_empty_state(EmptyStatePanel::clipboard_history, paused ? 2 : 1) : std::nullopt);
        // The selection follows its entry; a removed entry leaves nothing selected.
        QListWidgetItem* current = list->currentItem();
        const std::optional<qulonglong> selected = current != nullptr && current->isSelected()
                                                       ? std::optional(current->data(entry_id_role).toULongLong())
                                                       : std::nullopt;
        list->clear();
        for (const ClipboardHistoryEntry& entry : history.entries()) {
            auto* item = new QListWidgetItem(list);
            item->setData(entry_id_role, QVariant::fromValue<qulonglong>(entry.id));
            HistoryRow* row = build_clipboard_history_row(state, entry);
            item->setSizeHint(QSize(0, row->height()));
            list->setItemWidget(item, row);
        }
        for (int row = 0; selected && row < list->count(); ++row) {
            if (list->item(row)->data(entry_id_role).toULongLong() == *selected) {
                list->setCurrentRow(row);
                list->scrollToItem(list->item(row));
                static_cast<HistoryRow*>(list->itemWidget(list->item(row)))->set_selected(true);
            }
        }
    });
}

}  // namespace quillmark::app
