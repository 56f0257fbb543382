/*
 * Implements the dialog that edits the right-click menu of the editor. The buttons never touch the
 * widgets: they change a draft list, a selected row and a message held in the application's cells,
 * and effects bound to the widgets redraw from those. Opening the dialog fills the draft from the
 * settings, and only Apply writes it back, so closing without Apply leaves the saved menu as it
 * was. The selected row must always be a valid index into the draft or none, so code that changes
 * the draft sets the selection with it.
 */
#include "menus/context_menu_editor.hpp"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "quillmark/commands/context_menu_items.hpp"
#include "quillmark/settings/settings_normalize.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/styled_rows.hpp"
#include "widgets/tool_window.hpp"

namespace quillmark::app {

namespace {

using Item = ContextMenuItemKind;

// Stands in whenever the message cell is empty, so clearing the message brings this hint back.
constexpr const char* message_hint = "Select an item to reorder it, or choose a command to insert.";

void set_message(AppState& state, std::string text) { state.cells().popup_menu_message.set(std::move(text)); }

// A changed draft with its new selection; the message empties.
void set_draft(AppState& state, std::vector<Item> draft, std::optional<std::size_t> selected) {
    // The three cells change as one step. The table's effect reads both draft and selection, and
    // must not see a shortened draft together with a row number from the old one.
    batch([&] {
        state.cells().popup_menu_draft.set(std::move(draft));
        state.cells().popup_menu_selected_row.set(selected);
        set_message(state, "");
    });
}

// The selected row, or none after saying that one is needed.
std::optional<std::size_t> selected_row_or_say(AppState& state) {
    const auto selected = state.cells().popup_menu_selected_row.peek();
    if (!selected) set_message(state, "Select a menu item first.");
    return selected;
}

// Passes the length along because a string_view need not end in a null character.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Adds a plain "s" for every count but one: "0 items", "1 item", "2 items". It suits only words
// with a regular plural.
std::string plural(std::size_t n, std::string_view word) { return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s"); }

}  // namespace

void select_popup_menu_row(AppState& state, std::size_t row) {
    // Also catches a negative row from the table's click signal: cast to std::size_t it becomes a
    // huge number and is ignored here.
    if (row >= state.cells().popup_menu_draft.peek().size()) return;
    batch([&] {
        state.cells().popup_menu_selected_row.set(row);
        set_message(state, "");
    });
}

// Swaps the selected item with its neighbour and lets the selection follow, so repeated clicks
// carry the same item along. In a draft of 3 with row 1 selected, Move down swaps rows 1 and 2 and
// selects 2; the next click finds 2 + 1 >= 3 and only reports that the item is last.
void move_popup_menu_item(AppState& state, MoveDirection direction) {
    const auto selected = selected_row_or_say(state);
    if (!selected) return;
    std::vector<Item> draft = state.cells().popup_menu_draft.peek();
    // Must come before the subtraction below: row 0 minus 1 would wrap around, as the index is
    // unsigned.
    if (direction == MoveDirection::up && *selected == 0) {
        set_message(state, "The item is already first.");
        return;
    }
    if (direction == MoveDirection::down && *selected + 1 >= draft.size()) {
        set_message(state, "The item is already last.");
        return;
    }
    const std::size_t other = direction == MoveDirection::up ? *selected - 1 : *selected + 1;
    std::swap(draft[*selected], draft[other]);
    set_draft(state, std::move(draft), other);
}

void remove_popup_menu_item(AppState& state) {
    const auto selected = selected_row_or_say(state);
    if (!selected) return;
    std::vector<Item> draft = state.cells().popup_menu_draft.peek();
    draft.erase(draft.begin() + static_cast<std::ptrdiff_t>(*selected));
    // The selection stays at the same position, which now holds the following item, or steps back
    // if the last row went. Removing row 2 of 3 leaves 2 items and selects min(2, 1) = 1. The
    // empty case is split off first because size() - 1 would wrap.
    const std::optional<std::size_t> next =
        draft.empty() ? std::nullopt : std::optional<std::size_t>(std::min(*selected, draft.size() - 1));
    set_draft(state, std::move(draft), next);
}

void add_popup_menu_item(AppState& state) {
    AppSignals& cells = state.cells();
    // The combo box stores the label as text, so the kind is found again from that label. Text
    // that matches no label ends here with a message.
    const auto kind = context_menu_item_from_label(cells.popup_menu_choice.peek());
    if (!kind) {
        set_message(state, "Choose a command to add.");
        return;
    }
    std::vector<Item> draft = cells.popup_menu_draft.peek();
    if (draft.size() >= context_menu_item_limit) {
        set_message(state, fmt::format("The popup menu is limited to {} items.", context_menu_item_limit));
        return;
    }
    // A command may appear once, while separators may repeat, so they skip the search for
    // duplicates.
    if (*kind != Item::separator && std::ranges::find(draft, *kind) != draft.end()) {
        set_message(state, std::string(context_menu_item_label(*kind)) + " is already in the popup menu.");
        return;
    }
    const auto selected = cells.popup_menu_selected_row.peek();
    // Inserts below the selected row, or at the end without a selection: with row 1 selected in a
    // draft of 4 the new item becomes row 2. It is then selected itself, so several additions in a
    // row keep the order in which they were made.
    const std::size_t at = selected ? *selected + 1 : draft.size();
    draft.insert(draft.begin() + static_cast<std::ptrdiff_t>(at), *kind);
    set_draft(state, std::move(draft), at);
}

void restore_default_popup_menu(AppState& state) {
    // Sets the cells directly instead of calling set_draft, which would empty the message. The
    // settings are not touched until Apply.
    batch([&] {
        state.cells().popup_menu_draft.set(default_context_menu_items());
        state.cells().popup_menu_selected_row.set(std::size_t{0});
        set_message(state, "Default menu loaded; choose Apply to save it.");
    });
}

// Normalizes the draft, stores it and shows the normalized list in the dialog, so the table
// matches what the settings now hold. The settings change in memory and are published even if
// writing them fails; only the success texts depend on the write.
void apply_popup_menu(AppState& state) {
    AppSignals& cells = state.cells();
    std::vector<Item> items = cells.popup_menu_draft.peek();
    normalize_context_menu_items(items);
    state.handles.settings.settings.editor_context_menu.items = items;
    const auto previous = cells.popup_menu_selected_row.peek();
    // Normalizing may shorten the list, so the old row is limited to the new end: row 5 with 4
    // items left becomes 3. Without an earlier selection the first row is taken, and an empty list
    // has none.
    const std::optional<std::size_t> selected =
        items.empty() ? std::nullopt : std::optional<std::size_t>(previous ? std::min(*previous, items.size() - 1) : 0);
    // Taken now because `items` is moved into the draft cell just below, while the message still
    // needs the number.
    const std::size_t count = items.size();
    batch([&] {
        cells.popup_menu_draft.set(std::move(items));
        cells.popup_menu_selected_row.set(selected);
    });
    const bool saved = persist_settings(state);
    publish_settings_change(state);
    // A refusal stays visible (it is the status text) instead of the success texts.
    if (!saved) return;
    set_message(state, "Saved " + plural(count, "popup-menu item") + ".");
    set_status_text(state, "Editor popup menu saved");
}

namespace {

QLabel* sized_label(const QString& text, int size, bool bold) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(size);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// Lays out the widgets first and connects them to the cells last. Widgets are created without a
// parent; Qt gives them one when their layout joins the window, and the window then deletes them.
void build_popup_menu_editor(AppState& state, QWidget& window) {
    AppSignals& cells = state.cells();
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(sized_label(QStringLiteral("Editing-zone popup menu"), 20, true));
    layout->addWidget(sized_label(QStringLiteral("Build the menu shown when you right-click inside an editor. "
                                                 "Drag-free controls keep ordering precise and keyboard friendly."),
                                  11, false));
    auto* body = new QHBoxLayout();
    auto* list_card = new QWidget();
    list_card->setFixedWidth(448);
    auto* list_layout = new QVBoxLayout(list_card);
    list_layout->setContentsMargins(8, 8, 8, 8);
    list_layout->setSpacing(10);
    auto* list_heading = new QHBoxLayout();
    list_heading->addWidget(sized_label(QStringLiteral("Menu contents"), 11, true));
    auto* count = sized_label({}, 11, false);
    count->setObjectName(QStringLiteral("popup_menu_count"));
    list_heading->addWidget(count);
    list_layout->addLayout(list_heading);
    auto* table = new QTableWidget(0, 3);
    table->setObjectName(QStringLiteral("popup_menu_rows"));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(34);
    table->setColumnWidth(0, 38);
    table->setColumnWidth(1, 260);
    table->setColumnWidth(2, 96);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own selection is off because the selected row lives in a cell and is drawn by the row
    // delegate below; two selections could disagree.
    table->setSelectionMode(QAbstractItemView::NoSelection);
    list_layout->addWidget(table, 1);
    body->addWidget(list_card);

    auto* palette_card = new QWidget();
    palette_card->setFixedWidth(260);
    auto* side = new QVBoxLayout(palette_card);
    side->setContentsMargins(8, 8, 8, 8);
    side->setSpacing(12);
    // The window is the context object of the connection, so Qt drops the connection when the
    // window is destroyed.
    const auto button = [&window](const char* caption, std::function<void()> run) {
        auto* b = new QPushButton(QString::fromUtf8(caption));
        QObject::connect(b, &QPushButton::clicked, &window, [run = std::move(run)] { run(); });
        return b;
    };
    side->addWidget(sized_label(QStringLiteral("Command palette"), 11, true));
    side->addWidget(sized_label(QStringLiteral("Reorder or remove the selected row."), 11, false));
    side->addWidget(button("Move up", [&state] { move_popup_menu_item(state, MoveDirection::up); }));
    side->addWidget(button("Move down", [&state] { move_popup_menu_item(state, MoveDirection::down); }));
    side->addWidget(button("Remove", [&state] { remove_popup_menu_item(state); }));
    auto* rule = new QFrame();
    rule->setFrameShape(QFrame::HLine);
    side->addWidget(rule);
    side->addWidget(sized_label(QStringLiteral("Insert item"), 11, true));
    side->addWidget(sized_label(QStringLiteral("New items are placed after the selected row."), 11, false));
    auto* choice = new QComboBox();
    choice->setObjectName(QStringLiteral("popup_menu_choice"));
    // Relies on the kinds being numbered from 0 without gaps, as each number is cast straight to a
    // kind.
    for (std::size_t i = 0; i < context_menu_item_kind_count; ++i) {
        choice->addItem(qtext(context_menu_item_label(static_cast<Item>(i))));
    }
    side->addWidget(choice);
    side->addWidget(button("Add to menu", [&state] { add_popup_menu_item(state); }));
    side->addWidget(button("Restore defaults", [&state] { restore_default_popup_menu(state); }));
    side->addStretch();
    body->addWidget(palette_card);
    layout->addLayout(body, 1);

    auto* message = new QLabel();
    message->setObjectName(QStringLiteral("popup_menu_message"));
    message->setTextFormat(Qt::PlainText);
    message->setMinimumHeight(34);
    layout->addWidget(message);
    auto* footer = new QHBoxLayout();
    footer->addWidget(sized_label(QStringLiteral("Apply saves the menu and updates every open editor."), 11, false));
    footer->addStretch();
    footer->addWidget(button("Apply", [&state] { apply_popup_menu(state); }));
    footer->addWidget(button("Close", [&window] { window.close(); }));
    layout->addLayout(footer);

    // Connected after the combo box is filled: inserting the first entry makes it current, and
    // that change must not overwrite the stored choice.
    QObject::connect(choice, &QComboBox::currentTextChanged, choice,
                     [&cells](const QString& text) { cells.popup_menu_choice.set(text.toStdString()); });
    bind_effect(*choice, [&cells, choice] {
        const QString text = qtext(cells.popup_menu_choice.get());
        // The comparison ends the round trip: a pick by the user sets the cell, the effect runs,
        // finds the same text and leaves the box alone.
        if (choice->currentText() != text) choice->setCurrentText(text);
    });
    auto* rows = new ChosenRowDelegate(state, *table);
    // Rebuilds every row on each change of the draft or the selection. setItem deletes the cell
    // item it replaces, so the new items need no cleanup. Rows are numbered from 1 with two
    // digits, so index 0 shows as "01", and -1 tells the delegate that no row is chosen.
    bind_effect(*table, [&cells, table, count, rows] {
        const std::vector<Item>& draft = cells.popup_menu_draft.get();
        const auto selected = cells.popup_menu_selected_row.get();
        table->setRowCount(static_cast<int>(draft.size()));
        for (std::size_t r = 0; r < draft.size(); ++r) {
            const bool separator = draft[r] == Item::separator;
            const std::array<QString, 3> texts = {qtext(fmt::format("{:02}", r + 1)),
                                                  qtext(context_menu_item_label(draft[r])),
                                                  separator ? QString(16, QChar(0x2500)) : QStringLiteral("Command")};
            for (int c = 0; c < 3; ++c) {
                auto* cell = new QTableWidgetItem(texts[static_cast<std::size_t>(c)]);
                QFont font = cell->font();
                font.setBold(c == 0);
                cell->setFont(font);
                table->setItem(static_cast<int>(r), c, cell);
            }
        }
        rows->set_chosen_row(selected ? static_cast<int>(*selected) : -1);
        count->setText(qtext(plural(draft.size(), "item")));
    });
    bind_effect(*message, [&cells, message] {
        const std::string& text = cells.popup_menu_message.get();
        message->setText(qtext(text.empty() ? std::string(message_hint) : text));
    });
    QObject::connect(table, &QTableWidget::cellClicked, table,
                     [&state](int row, int) { select_popup_menu_row(state, static_cast<std::size_t>(row)); });
}

}  // namespace

void open_popup_menu_editor(AppState& state) {
    AppSignals& cells = state.cells();
    // The cells are filled only when no window is open, so choosing the command again keeps
    // unsaved edits. This has to happen before the window is built, since its effects read these
    // cells.
    if (cells.context_menu_window.peek() == nullptr) {
        std::vector<Item> items = state.handles.settings.settings.editor_context_menu.items;
        const std::optional<std::size_t> selected = items.empty() ? std::nullopt : std::optional<std::size_t>(0);
        batch([&] {
            cells.popup_menu_draft.set(std::move(items));
            cells.popup_menu_selected_row.set(selected);
            cells.popup_menu_message.set("");
        });
    }
    (void)open_tool_window(state, &cells.context_menu_window, ToolWindow::context_menu_editor,
                           [&state](QWidget& window) { build_popup_menu_editor(state, window); });
}

}  // namespace quillmark::app
