/*
 * Keeps a draft copy of the shortcut table in cells and shows it in a tool window for editing.
 * Opening loads the stored bindings into the draft; selecting, modifying, clearing and resetting
 * change cells only, and the effects bound at the end of the window builder repaint the table and
 * the side card from them. Saving checks the whole draft first, and only an accepted table reaches
 * the settings and is persisted. Event handlers read cells with peek, while the effects read them
 * with get so that they run again after a change.
 */
#include "menus/shortcut_mapper.hpp"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/commands/shortcut_drafts.hpp"
#include "quillmark/ui/shortcut_mapper_styles.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/styled_rows.hpp"
#include "widgets/tool_window.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

// Stands in whenever the message cell is empty, so setting that cell to "" brings this hint back.
constexpr const char* message_hint = "Edit the binding, then choose Modify to update this draft.";

// The length is passed along because a string_view need not end in a null byte.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Goes through selected_shortcut_command, as the window's effects do, so an index means the same
// command in the handlers and on screen.
ShortcutCommand selected(const AppSignals& cells) {
    return selected_shortcut_command(cells.selected_shortcut_index.peek());
}

std::string_view name_of(ShortcutCommand command) { return CommandTable::label(command); }

// The label starts without a parent; the layout it is added to hands it to the window, which then
// deletes it.
QLabel* sized_label(const QString& text, int size, bool bold) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSize(size);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace

// Reads with peek, so an effect that calls this does not follow the drafts by doing so. Such an
// effect must also read the draft cells with get, as the card's effect does.
ShortcutPreferences current_shortcut_drafts(const AppSignals& cells) {
    ShortcutPreferences drafts;
    for (std::size_t id = 0; id < shortcut_command_count; ++id) drafts.texts[id] = cells.shortcut_drafts[id].peek();
    return drafts;
}

// Sets all drafts in one batch, so the effects see a complete table and not a half-loaded one. The
// binding field's cell is left alone: a caller that keeps the window open must refresh it
// afterwards, as the reset does.
void load_shortcut_drafts(AppSignals& cells, const ShortcutPreferences& table) {
    batch([&] {
        for (std::size_t id = 0; id < shortcut_command_count; ++id) cells.shortcut_drafts[id].set(table.texts[id]);
    });
}

// The index is a table row, which equals the command id. Text typed into the field but not yet
// taken over with Modify is lost here, because the field is refilled from the newly selected
// draft.
void select_shortcut_row(AppSignals& cells, std::size_t index) {
    batch([&] {
        cells.selected_shortcut_index.set(index);
        // Must follow the line above: selected() reads the index cell again and relies on finding
        // the new value inside the batch.
        cells.shortcut_binding.set(cells.shortcut_drafts[static_cast<std::size_t>(selected(cells))].peek());
        cells.shortcut_mapper_message.set("");
    });
}

// This is where typed text enters the draft. The chord is not checked here, so a malformed or
// duplicate one can stay in the draft until saving checks the table.
void modify_shortcut_draft(AppSignals& cells) {
    const ShortcutCommand command = selected(cells);
    batch([&] {
        // Typing "  Ctrl+S " stores "Ctrl+S", and a field of blanks stores "", which means
        // unassigned.
        cells.shortcut_drafts[static_cast<std::size_t>(command)].set(
            std::string(trim_unicode(cells.shortcut_binding.peek())));
        cells.shortcut_mapper_message.set("Updated " + std::string(name_of(command)) + " in the draft.");
    });
}

// Empties the field together with the draft; otherwise the old chord would still stand there and
// the next Modify would put it back.
void clear_shortcut_draft(AppSignals& cells) {
    const ShortcutCommand command = selected(cells);
    batch([&] {
        cells.shortcut_drafts[static_cast<std::size_t>(command)].set("");
        cells.shortcut_binding.set("");
        cells.shortcut_mapper_message.set("Cleared " + std::string(name_of(command)) + " in the draft.");
    });
}

// Only the draft is replaced; the stored bindings stay in force until the draft is saved. The load
// opens its own batch inside this one.
void reset_shortcut_drafts(AppSignals& cells) {
    batch([&] {
        load_shortcut_drafts(cells, default_shortcuts());
        // Read after the load, so the field shows the default of the selected command and not its
        // former draft.
        cells.shortcut_binding.set(cells.shortcut_drafts[static_cast<std::size_t>(selected(cells))].peek());
        cells.shortcut_mapper_message.set("Default bindings loaded into the draft.");
    });
}

// The result tells whether the table was accepted. The outcome of persist_settings decides only
// whether the success text is shown.
bool save_shortcut_drafts(SettingsAccess settings, EditorFocus focus) {
    AppSignals& cells = settings.cells;
    const auto checked = normalize_shortcut_preferences(current_shortcut_drafts(cells));
    if (!checked) {
        // A refused table changes no setting and leaves the window open with the draft intact, so
        // the user can correct it. The reason goes to both the message box and the status text.
        const std::string text = "Shortcut settings were not saved: " + checked.error();
        cells.shortcut_mapper_message.set(text);
        set_status_text(cells, text);
        return false;
    }
    // The settings must hold the new table before they are persisted and before the change is
    // published to the code that follows it.
    settings.cell.settings.shortcuts = *checked;
    // Normalizing may rewrite a chord, so the drafts take over the stored form.
    load_shortcut_drafts(cells, *checked);
    const bool saved = persist_settings(settings);
    publish_settings_change(cells);
    // Closing the window runs the on_close callback set in open_shortcut_mapper, which clears the
    // open flag. Without a window nothing would run it, so the other branch clears the flag and
    // returns the focus itself.
    if (QWidget* window = cells.shortcut_mapper_window.peek()) {
        window->close();
    } else {
        cells.shortcut_mapper_open.set(false);
        refocus_active_editor(focus);
    }
    if (saved) set_status_text(cells, "Keyboard shortcuts saved");
    return true;
}

std::string shortcut_mapper_status(const AppSignals& cells) {
    return shortcut_status_text(current_shortcut_drafts(cells), cells.selected_shortcut_index.peek());
}

namespace {

// Creates the widgets once, with their fixed texts, and leaves whatever changes later to the
// effects at the end. The lambdas hold the state and the window by reference, so both must outlive
// the connections.
void build_shortcut_mapper(AppState& state, QWidget& window) {
    AppSignals& cells = state.cells();
    auto* layout = new QVBoxLayout(&window);

    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->addWidget(sized_label(QStringLiteral("Shortcut mapper"), 20, true));
    titles->addWidget(sized_label(
        QStringLiteral("Customize application commands while keeping platform-native shortcuts."), 11, false));
    header->addLayout(titles, 1);
    header->addWidget(sized_label(QStringLiteral("Main menu"), 10, true));
    header->addWidget(sized_label(QString::number(shortcut_command_count) + QStringLiteral(" commands"), 10, true));
    layout->addLayout(header);

    auto* body = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    left->addWidget(sized_label(QStringLiteral("Commands"), 14, true));
    left->addWidget(sized_label(QStringLiteral("Filter by command name, shortcut, or category."), 10, false));
    auto* filter_row = new QHBoxLayout();
    auto* filter = new QLineEdit();
    filter->setObjectName(QStringLiteral("shortcut_filter"));
    filter->setFixedWidth(236);
    filter->setPlaceholderText(QStringLiteral("Filter commands"));
    auto* shown = new QLabel();
    shown->setObjectName(QStringLiteral("shortcut_shown"));
    filter_row->addWidget(filter);
    filter_row->addWidget(shown);
    filter_row->addStretch();
    left->addLayout(filter_row);
    // The table keeps a row for every command at all times. Filtering hides rows instead of
    // removing them, which keeps row number and command id equal.
    auto* table = new QTableWidget(static_cast<int>(shortcut_command_count), 4);
    table->setObjectName(QStringLiteral("shortcut_table"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("#"), QStringLiteral("Name"), QStringLiteral("Shortcut"), QStringLiteral("Category")});
    const int widths[] = {42, 285, 180, 125};
    for (int c = 0; c < 4; ++c) table->setColumnWidth(c, widths[c]);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(30);
    // Chords are edited in the card's field, not in the table itself.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own selection is off because the chosen row comes from the index cell and is marked
    // through ChosenRowDelegate.
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // One row per command of the table that a settings text binds: the shortcut commands, in id order.
    for (std::size_t id = 0; id < shortcut_command_count; ++id) {
        const auto command = static_cast<ShortcutCommand>(id);
        const int row = static_cast<int>(id);
        // The displayed number starts at 1: command id 0 is shown as "1".
        table->setItem(row, 0, new QTableWidgetItem(QString::number(id + 1)));
        table->setItem(row, 1, new QTableWidgetItem(qtext(name_of(command))));
        // The text is filled in by the table's effect, but the item must exist by then, since
        // item(row, 2) would otherwise return null.
        table->setItem(row, 2, new QTableWidgetItem());
        table->setItem(row, 3, new QTableWidgetItem(qtext(shortcut_command_category(command))));
    }
    left->addWidget(table, 1);
    body->addLayout(left, 1);

    auto* card = new QWidget();
    // With margins of 10 on both sides, 272 leaves 252: room for the 250 wide field, and for two
    // buttons of 116 with 20 left for the gap between them.
    card->setFixedWidth(272);
    auto* right = new QVBoxLayout(card);
    right->setContentsMargins(10, 10, 10, 10);
    right->setSpacing(10);
    right->addWidget(sized_label(QStringLiteral("Selected command"), 10, true));
    auto* selected_name = sized_label({}, 18, true);
    selected_name->setObjectName(QStringLiteral("shortcut_selected_name"));
    selected_name->setWordWrap(true);
    right->addWidget(selected_name);
    auto* selected_category = new QLabel();
    right->addWidget(selected_category);
    right->addWidget(sized_label(QStringLiteral("Shortcut binding"), 11, true));
    auto* binding = new QLineEdit();
    binding->setObjectName(QStringLiteral("shortcut_binding"));
    binding->setFixedWidth(250);
    binding->setPlaceholderText(QStringLiteral("Blank = unassigned"));
    right->addWidget(binding);
    QLabel* primary_note =
        sized_label(QStringLiteral("Use Primary for Ctrl on Windows and Command on macOS."), 10, false);
    primary_note->setWordWrap(true);  // the column is as narrow as the chord field
    right->addWidget(primary_note);
    right->addWidget(sized_label(QStringLiteral("Assignment status"), 10, true));
    auto* status = new QLabel();
    status->setObjectName(QStringLiteral("shortcut_status"));
    // The status is built from drafts the user typed; plain text keeps QLabel from reading markup
    // in them.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    right->addWidget(status);
    auto* message = new QLabel();
    message->setObjectName(QStringLiteral("shortcut_message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    right->addWidget(message);
    right->addStretch();
    auto* pair = new QHBoxLayout();
    // A width of 0 leaves the button to the layout. The window is the context object of the
    // connection, so the action cannot run once the window is destroyed.
    const auto button = [&window](const char* caption, int width, std::function<void()> run) {
        auto* b = new QPushButton(literal_text(QString::fromUtf8(caption)));  // "Save & Close" shows its "&"
        if (width > 0) b->setFixedWidth(width);
        QObject::connect(b, &QPushButton::clicked, &window, [run = std::move(run)] { run(); });
        return b;
    };
    pair->addWidget(button("Modify", 116, [&state] { modify_shortcut_draft(state.cells()); }));
    pair->addWidget(button("Clear", 116, [&state] { clear_shortcut_draft(state.cells()); }));
    right->addLayout(pair);
    right->addWidget(button("Reset all defaults", 0, [&state] { reset_shortcut_drafts(state.cells()); }));
    body->addWidget(card);
    layout->addLayout(body, 1);

    auto* footer = new QHBoxLayout();
    footer->addWidget(sized_label(QStringLiteral("Draft changes take effect only after Save & Close."), 10, false));
    footer->addStretch();
    // The result can be dropped because a refusal is already shown in the message box. The state
    // is passed twice, once as settings access and once as editor focus.
    QPushButton* save = button("Save & Close", 126, [&state] { (void)save_shortcut_drafts(state, state); });
    save->setDefault(true);
    footer->addWidget(save);
    // Nothing has to be undone on Cancel: the drafts left in the cells are overwritten from the
    // settings the next time the window is created.
    footer->addWidget(button("Cancel", 96, [&window] { window.close(); }));
    layout->addLayout(footer);

    // Fields write their cells; cells rewrite the fields only when they differ (no cursor jumps).
    QObject::connect(filter, &QLineEdit::textChanged, filter,
                     [&cells](const QString& text) { cells.shortcut_filter.set(text.toStdString()); });
    // Typing changes only the binding cell; the draft, the table and the status line wait for
    // Modify.
    QObject::connect(binding, &QLineEdit::textChanged, binding,
                     [&cells](const QString& text) { cells.shortcut_binding.set(text.toStdString()); });
    // The comparison also ends the round trip between field and cell. After Clear the cell is "",
    // the field is emptied, textChanged writes "" back, and the next comparison finds them equal.
    bind_effect(*binding, [&cells, binding] {
        const QString text = qtext(cells.shortcut_binding.get());
        if (binding->text() != text) binding->setText(text);
    });
    bind_effect(*filter, [&cells, filter] {
        const QString text = qtext(cells.shortcut_filter.get());
        if (filter->text() != text) filter->setText(text);
    });
    auto* rows = new ChosenRowDelegate(state, *table);
    // Reading the drafts, the filter and the index with get ties all rows to them, so one change
    // to any of these refreshes the whole table.
    bind_effect(*table, [&cells, table, shown, rows] {
        ShortcutPreferences drafts;
        for (std::size_t id = 0; id < shortcut_command_count; ++id) drafts.texts[id] = cells.shortcut_drafts[id].get();
        // The filter works on the drafts, so a chord just modified can be found before it is
        // saved.
        const std::vector<std::size_t> listed = filter_shortcut_commands(cells.shortcut_filter.get(), drafts);
        const std::size_t chosen =
            static_cast<std::size_t>(selected_shortcut_command(cells.selected_shortcut_index.get()));
        for (std::size_t id = 0; id < shortcut_command_count; ++id) {
            const int row = static_cast<int>(id);
            table->item(row, 2)->setText(drafts.texts[id].empty() ? QStringLiteral("Unassigned")
                                                                  : qtext(drafts.texts[id]));
            // The list holds command ids. With ids 0 and 4 listed, rows 0 and 4 stay visible and
            // the label reads "2 shown".
            table->setRowHidden(row, std::ranges::find(listed, id) == listed.end());
        }
        rows->set_chosen_row(static_cast<int>(chosen));
        shown->setText(QString::number(listed.size()) + QStringLiteral(" shown"));
    });
    bind_effect(*card, [&state, &cells, selected_name, selected_category, status, message] {
        const auto command = selected_shortcut_command(cells.selected_shortcut_index.get());
        selected_name->setText(qtext(shortcut_command_description(command)));
        selected_category->setText(qtext(shortcut_command_category(command)));
        // The values are not used here. The reads make the effect follow every draft, because
        // shortcut_mapper_status only peeks at them.
        for (std::size_t id = 0; id < shortcut_command_count; ++id) (void)cells.shortcut_drafts[id].get();
        const std::string line = shortcut_mapper_status(state.cells());
        status->setText(qtext(line));
        const std::string& text = cells.shortcut_mapper_message.get();
        message->setText(qtext(text.empty() ? std::string(message_hint) : text));
        (void)cells.settings_revision.get();
        // The palette is made anew on each run; together with the revision read above, this lets a
        // theme change recolor both boxes while the window is open.
        const UiPalette live = make_ui_palette(state.handles.settings.settings.editor.theme);
        apply_style(*status, style_shortcut_assignment_box(live, line));
        apply_style(*message, style_shortcut_message_box(live, !text.empty()));
    });
    // The row can be used as the index even under a filter, since hidden rows keep their numbers.
    QObject::connect(table, &QTableWidget::cellClicked, table,
                     [&state](int row, int) { select_shortcut_row(state.cells(), static_cast<std::size_t>(row)); });
}

}  // namespace

// Cells are prepared only when no window exists yet. Opening the mapper again while it is shown
// keeps the draft in progress.
void open_shortcut_mapper(AppState& state) {
    AppSignals& cells = state.cells();
    if (cells.shortcut_mapper_window.peek() == nullptr) {
        load_shortcut_drafts(state.cells(), state.handles.settings.settings.shortcuts);
        batch([&] {
            cells.shortcut_filter.set("");
            cells.selected_shortcut_index.set(0);
            // Belongs to index 0 set just above and needs the drafts loaded before this batch.
            cells.shortcut_binding.set(cells.shortcut_drafts[0].peek());
            cells.shortcut_mapper_message.set("");
            cells.shortcut_mapper_open.set(true);
        });
    }
    ToolWindowOptions options;
    // Cancel and a successful save both end in window.close(), so this one callback clears the
    // flag for them.
    options.on_close = [&state] { state.cells().shortcut_mapper_open.set(false); };
    (void)open_tool_window(
        state, &cells.shortcut_mapper_window, ToolWindow::shortcut_mapper,
        [&state](QWidget& window) { build_shortcut_mapper(state, window); }, std::move(options));
}

}  // namespace quillmark::app
