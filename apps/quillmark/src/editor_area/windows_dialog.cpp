/*
 * Lists the open documents in a sortable table and runs activate, save, close and sort on them.
 * The sort column, direction, selection and Shift anchor live in the app's signals, not in the
 * table widget: clicks write them, and two effects redraw the table and the strip below it. The
 * commands work their rows out again from the same signals, so they act in the order the table
 * shows. The selection may still hold ids of closed documents, which is why commands read it
 * through `selected_windows_dialog_rows`.
 */
#include "editor_area/windows_dialog.hpp"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <memory>

#include <fmt/format.h>

#include "editor/document_commands.hpp"
#include "files/file_commands.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/files/save_all.hpp"
#include "quillmark/languages/language.hpp"
#include "quillmark/syntax/language_resolution.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "quillmark/ui/windows_dialog_styles.hpp"
#include "widgets/hovered_row.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tool_window.hpp"

namespace quillmark::app {

namespace {

// Header text and starting width in pixels of one table column.
struct ColumnShape {
    const char* title;
    int width;
};
// The order has to match the values of `WindowsDialogColumn`: the enum value indexes this array,
// and a clicked header section is cast back to the enum.
constexpr std::array<ColumnShape, 5> columns = {
    {{"Name", 190}, {"Path", 300}, {"Type", 110}, {"Size", 80}, {"Modified time", 160}}};

WindowsDialogColumn current_column(const AppSignals& cells) { return cells.windows_dialog_sort.peek(); }

// `index` is the position in the document store, not the row in the table, so sorting the table
// does not change the number handed over for the name.
std::string entry_name(const DocumentEntry& entry, std::size_t index) {
    return document_display_name(entry.remote_origin, entry.path, entry.untitled, index + 1);
}

bool contains(const std::vector<DocumentId>& ids, DocumentId id) { return std::ranges::find(ids, id) != ids.end(); }

}  // namespace

// Builds one entry per document in store order. Each row carries its store index in
// `list_position`, so entry i always has position i; the sorting below depends on that to get from
// a row back to its entry.
std::vector<WindowsDialogEntry> windows_dialog_entries(EditorAccess editor) {
    const auto& documents = editor.documents.store.documents();
    const auto& user_languages = editor.settings.user_languages;
    std::vector<WindowsDialogEntry> entries;
    entries.reserve(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const DocumentEntry& entry = documents[i];
        WindowsDialogEntry out;
        out.id = entry.id;
        out.dirty = entry.dirty;
        out.row.name = entry_name(entry, i);
        out.row.path = entry.path ? display_path(*entry.path) : std::string();
        const LanguageId language =
            resolve_document_language(entry.path, user_languages, entry.language_override).language;
        out.row.type = std::string(language_display_name(language));
        // The size of the text held in memory, with edits not yet saved, rather than the size of a
        // file on disk.
        out.row.size = entry.text.size();
        // The stamp taken when the file was last read or saved: no file system call here.
        if (entry.path && entry.disk_stamp && entry.disk_stamp->modified_unix_nanoseconds &&
            *entry.disk_stamp->modified_unix_nanoseconds >= 0) {
            // Whole seconds, with the fraction cut off: 1'500'000'000 ns becomes 1. Without a
            // path, without a stamp or with a time before 1970 the field stays empty and the cell
            // shows no text.
            out.row.modified = *entry.disk_stamp->modified_unix_nanoseconds / 1'000'000'000;
        }
        out.row.list_position = i;
        entries.push_back(std::move(out));
    }
    return entries;
}

// Sorts the plain rows and then picks the full entries in that order. Documents named b and a,
// sorted by name ascending, give the list positions 1, 0, so entry 1 comes out first.
std::vector<WindowsDialogEntry> sorted_windows_dialog_entries(EditorAccess editor, WindowsDialogColumn column,
                                                              bool descending) {
    std::vector<WindowsDialogEntry> entries = windows_dialog_entries(editor);
    std::vector<WindowsDialogRow> rows;
    rows.reserve(entries.size());
    for (const WindowsDialogEntry& entry : entries) rows.push_back(entry.row);
    order_windows_dialog_rows(rows, column, descending);
    std::vector<WindowsDialogEntry> sorted;
    sorted.reserve(entries.size());
    // Each entry is moved out once, which holds as long as the ordering only rearranges rows. A
    // repeated `list_position` would take an entry that has already been emptied.
    for (WindowsDialogRow& row : rows) sorted.push_back(std::move(entries[row.list_position]));
    return sorted;
}

std::vector<DocumentId> windows_dialog_rows(EditorAccess editor) {
    std::vector<DocumentId> ids;
    for (const auto& entry : sorted_windows_dialog_entries(editor, current_column(editor.documents.cells),
                                                           editor.documents.cells.windows_dialog_descending.peek())) {
        ids.push_back(entry.id);
    }
    return ids;
}

// Starts from the rows and filters them by the selection, not the other way round. So the result
// is in table order whatever the order of the clicks, and ids of documents closed in the meantime
// drop out.
std::vector<DocumentId> selected_windows_dialog_rows(EditorAccess editor) {
    const std::vector<DocumentId>& selection = editor.documents.cells.windows_dialog_selection.peek();
    std::vector<DocumentId> ids = windows_dialog_rows(editor);
    std::erase_if(ids, [&](DocumentId id) { return !contains(selection, id); });
    return ids;
}

// Clicking Size twice sorts ascending and then descending; going on to Name starts ascending
// again.
void set_windows_dialog_sort(DocumentAccess documents, WindowsDialogColumn column) {
    AppSignals& cells = documents.cells;
    if (cells.windows_dialog_sort.peek() == column) {
        cells.windows_dialog_descending.set(!cells.windows_dialog_descending.peek());
    } else {
        batch([&] {
            cells.windows_dialog_sort.set(column);
            cells.windows_dialog_descending.set(false);
        });
    }
}

// Follows the usual list rules: Shift selects a range, Ctrl toggles one row, a plain click selects
// just that row. The anchor is the row of the last Ctrl or plain click, from which a later
// Shift-click measures its range.
void select_windows_dialog_row(EditorAccess editor, DocumentId clicked, RowClick click) {
    AppSignals& cells = editor.documents.cells;
    if (click.shift) {
        if (const auto anchor = cells.windows_dialog_anchor.peek()) {
            const std::vector<DocumentId> rows = windows_dialog_rows(editor);
            const auto from = std::ranges::find(rows, *anchor);
            const auto to = std::ranges::find(rows, clicked);
            // Without an anchor, or when the anchor's document is no longer listed, a Shift-click
            // falls through and counts as a Ctrl or plain click.
            if (from != rows.end() && to != rows.end()) {
                // The anchor may lie below the clicked row, so the two are put in order first.
                // With rows A B C D, the anchor C and a click on A, the range is A B C. Neither
                // iterator is the end, so `high + 1` is valid.
                const auto [low, high] = std::minmax(from, to);
                // The anchor stays where it is, so a further Shift-click spans a new range from
                // the same row instead of growing this one.
                cells.windows_dialog_selection.set(std::vector<DocumentId>(low, high + 1));
                return;
            }
        }
    }
    if (click.ctrl && !click.meta) {
        std::vector<DocumentId> selection = cells.windows_dialog_selection.peek();
        if (contains(selection, clicked)) {
            std::erase(selection, clicked);
        } else {
            selection.push_back(clicked);
        }
        batch([&] {
            cells.windows_dialog_selection.set(std::move(selection));
            // The clicked row becomes the anchor even when the click has just deselected it.
            cells.windows_dialog_anchor.set(clicked);
        });
        return;
    }
    batch([&] {
        cells.windows_dialog_selection.set({clicked});
        cells.windows_dialog_anchor.set(clicked);
    });
}

void windows_dialog_activate(EditorAccess editor) {
    const std::vector<DocumentId> selected = selected_windows_dialog_rows(editor);
    if (selected.empty()) {
        set_status_text(editor.documents.cells, "Select a document to activate");
        return;
    }
    // With several rows selected, the topmost one in the current sort order is activated.
    activate_document_tab(editor, selected.front());
    set_status_text(editor.documents.cells, "Activated selected document");
}

void windows_dialog_save(EditorAccess editor, FileCommandState& commands) {
    std::vector<DocumentId> selected = selected_windows_dialog_rows(editor);
    if (selected.empty()) {
        set_status_text(editor.documents.cells, "Select documents to save");
        return;
    }
    save_selected_documents(commands.host(), std::move(selected));
}

// Asks about each document in turn and returns true only when all may be closed. "No" goes on
// without saving, "yes" goes on only if the save succeeded; any other answer or a failed save
// stops at once. Documents saved up to then stay saved.
bool ask_before_closing(FileCommandState& commands, const std::vector<std::pair<DocumentId, std::string>>& dirty) {
    for (const auto& [id, name] : dirty) {
        const QuestionAnswer answer = ask_save_changes(commands.host(), name);
        if (answer == QuestionAnswer::no) continue;
        if (answer == QuestionAnswer::yes && save_document_blocking(commands.host(), name, id)) continue;
        return false;
    }
    return true;
}

// Works in two passes: every question is asked before the first document is closed, so cancelling
// at the last question leaves all of them open.
void windows_dialog_close_documents(EditorAccess editor, FileCommandState& commands) {
    const std::vector<DocumentId> selected = selected_windows_dialog_rows(editor);
    if (selected.empty()) {
        set_status_text(editor.documents.cells, "Select documents to close");
        return;
    }
    const DocumentManager& manager = editor.documents.store;
    // Names carry their ordinals of this moment, before any question.
    std::vector<std::pair<DocumentId, std::string>> dirty;
    for (const DocumentId id : selected) {
        const auto index = manager.document_index(id);
        // The index serves for the name only; a document that the store does not know has nothing
        // to ask about.
        if (!index) continue;
        const DocumentEntry& entry = manager.documents()[*index];
        if (has_unsaved_text(entry)) dirty.emplace_back(id, entry_name(entry, *index));
    }
    if (!ask_before_closing(commands, dirty)) {
        set_status_text(editor.documents.cells, "Windows close cancelled");
        return;
    }
    for (const DocumentId id : selected) {
        // Looked up again because the questions and saves ran since the selection was read, and a
        // document may have gone by now.
        if (manager.find_document_entry(id) != nullptr) {
            (void)close_document_entry(commands.host(), commands.files, id, Remember::yes);
        }
    }
    // Both would otherwise go on pointing at closed documents.
    batch([&] {
        editor.documents.cells.windows_dialog_selection.set({});
        editor.documents.cells.windows_dialog_anchor.set(std::nullopt);
    });
    const std::size_t n = selected.size();
    set_status_text(editor.documents.cells, fmt::format("Closed {} document{} from Windows", n, n == 1 ? "" : "s"));
}

// Carries the table's order over to the document store and then to the tabs of both split views.
// The rows are read once at the start, since moving documents changes the list positions the rows
// are built from.
void windows_dialog_sort_tabs(EditorAccess editor) {
    const std::vector<DocumentId> rows = windows_dialog_rows(editor);
    if (rows.size() < 2) {
        set_status_text(editor.documents.cells, "Tab order is already sorted");
        return;
    }
    DocumentManager& manager = editor.documents.store;
    // Positions before `i` are final, so a document that is out of place can only come from
    // further back. For the order A B C and the wanted rows C A B, moving C from 2 to 0 is enough;
    // the next two rounds find their document in place.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto index = manager.document_index(rows[i]);
        if (index && *index != i) manager.move_document(*index, i);
    }
    editor.documents.cells.split_layout.update([&](SplitLayout& layout) {
        for (const SplitPane pane : {SplitPane::primary, SplitPane::secondary}) {
            const SplitView& view = layout.view(pane);
            if (view.tabs.size() < 2) continue;
            std::vector<DocumentId> wanted;
            // Pinned tabs first, then the others, each group in table order, so sorting does not
            // mix the two groups.
            for (const bool pinned : {true, false}) {
                for (const DocumentId id : rows) {
                    if (contains(view.tabs, id) && contains(view.pinned, id) == pinned) wanted.push_back(id);
                }
            }
            // Tabs without a row go to the end in their old order, so no tab is missing from
            // `wanted`.
            for (const DocumentId id : view.tabs) {
                if (!contains(rows, id)) wanted.push_back(id);
            }
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                // Fetched again in each round because the move below changes the tabs. Everything
                // left of `i` already matches `wanted`, so the tab to place lies further right and
                // goes in front of the one standing here.
                const std::vector<DocumentId>& tabs = layout.view(pane).tabs;
                if (tabs[i] != wanted[i]) (void)move_tab_relative(layout, pane, wanted[i], tabs[i], Placement::before);
            }
        }
    });
    notify_document_state(editor);
    // The order of documents and tabs has changed, so a recovery snapshot is asked for right away,
    // as after a colour change.
    editor.ports.recovery.snapshot_due(SnapshotDue::at_once);
    set_status_text(editor.documents.cells, "Sorted tabs to match the Windows grid");
}

// Formats the time in the local time zone, to the minute. A missing time or a failed conversion
// gives an empty string, so the cell stays blank.
std::string windows_dialog_time_text(std::optional<std::int64_t> seconds) {
    if (!seconds) return {};
    const std::time_t time = static_cast<std::time_t>(*seconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) return {};
    // A date with a four-digit year takes 16 characters and the closing zero. `strftime` returns 0
    // when the text does not fit, and the buffer must not be read then.
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0) return {};
    return text;
}

namespace {

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// Creates the widgets first, then the shared row list and the painter, then the effects and click
// handlers that use them. The lambdas outlive this call, so they hold copies, shared pointers or
// widgets of the window; only `commands` and `window` are held by reference and must live as long
// as the buttons.
void build_windows_dialog(EditorAccess editor, FileCommandState& commands, QWidget& window) {
    const UiPalette palette = make_ui_palette(editor.settings.editor.theme);
    auto* layout = new QVBoxLayout(&window);
    auto* heading = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Windows"));
    apply_style(*title, Style{}.set_font_size(20).set_bold());
    auto* count = new QLabel();
    count->setObjectName(QStringLiteral("windows_count"));
    apply_style(*count, Style{}.set_font_size(11));
    heading->addWidget(title);
    heading->addSpacing(8);
    heading->addWidget(count);
    heading->addStretch();
    layout->addLayout(heading);
    auto* caption =
        new QLabel(QStringLiteral("Activate, save, close, or reorder open documents from one sortable table."));
    caption->setObjectName(QStringLiteral("windows_caption"));
    apply_style(*caption, style_caption_11_muted(palette));
    layout->addWidget(caption);

    auto* body = new QHBoxLayout();
    body->setSpacing(12);
    auto* table_panel = new QWidget();
    table_panel->setObjectName(QStringLiteral("windows_table_panel"));
    auto* table_column = new QVBoxLayout(table_panel);
    table_column->setContentsMargins(1, 1, 1, 1);
    table_column->setSpacing(0);
    auto* table = new QTableWidget(0, static_cast<int>(columns.size()));
    table->setObjectName(QStringLiteral("windows_table"));
    table->setFrameShape(QFrame::NoFrame);
    // The table's own selection is off because the selected rows come from the signal and are
    // painted by `paint_rows`; otherwise there would be two selections to keep in step.
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(30);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    for (std::size_t c = 0; c < columns.size(); ++c) table->setColumnWidth(static_cast<int>(c), columns[c].width);
    table->horizontalHeader()->setSectionsClickable(true);
    table_column->addWidget(table, 1);
    auto* strip = new QWidget();
    strip->setObjectName(QStringLiteral("windows_selection_strip"));
    auto* strip_row = new QHBoxLayout(strip);
    auto* selected_count = new QLabel();
    selected_count->setObjectName(QStringLiteral("windows_selected_count"));
    apply_style(*selected_count, Style{}.set_bold());
    auto* hint = new QLabel(QStringLiteral("Ctrl/Cmd-click toggles \u00B7 Shift-click selects a range"));
    auto* sort_caption = new QLabel();
    sort_caption->setObjectName(QStringLiteral("windows_sort_caption"));
    strip_row->addWidget(selected_count);
    strip_row->addWidget(hint);
    strip_row->addStretch();
    strip_row->addWidget(sort_caption);
    apply_style(*strip, style_windows_selection_strip(palette));
    table_column->addWidget(strip);
    apply_style(*table_panel, style_windows_table_panel(palette));
    body->addWidget(table_panel);

    auto* button_column = new QWidget();
    button_column->setObjectName(QStringLiteral("windows_button_column"));
    auto* buttons = new QVBoxLayout(button_column);
    const auto add_button = [&](const char* caption_text, std::function<void()> run) {
        auto* button = new QPushButton(QString::fromUtf8(caption_text));
        // The button is also the context object of the connection, so the handler goes away
        // together with it.
        QObject::connect(button, &QPushButton::clicked, button, [run = std::move(run)] { run(); });
        buttons->addWidget(button);
        return button;
    };
    QPushButton* activate = add_button("Activate", [editor] { windows_dialog_activate(editor); });
    activate->setObjectName(QStringLiteral("windows_activate"));
    activate->setDefault(true);
    apply_style(*activate, style_accent_button_full_width(palette));
    QPushButton* save = add_button("Save", [editor, &commands] { windows_dialog_save(editor, commands); });
    QPushButton* close_documents =
        add_button("Close window(s)", [editor, &commands] { windows_dialog_close_documents(editor, commands); });
    add_button("Sort tabs", [editor] { windows_dialog_sort_tabs(editor); });
    buttons->addStretch();
    add_button("Close", [&window] { window.close(); });
    apply_style(*button_column, style_windows_button_column(palette));
    body->addWidget(button_column);
    // The body takes the spare height, while the heading and caption keep theirs.
    layout->addLayout(body, 1);

    // The ids of the drawn rows, for the clicks.
    auto drawn = std::make_shared<std::vector<DocumentId>>();
    // Selected and hovered rows take their looks: after every rebuild, selection change and move
    // of the pointer to another row.
    auto paint_rows = std::make_shared<std::function<void()>>();
    // `HoveredRow` needs the painter and the painter needs `hovered`, so the callback goes through
    // a shared function that is filled in right below. Calling it while still empty would throw,
    // so nothing may trigger a repaint between these two statements.
    auto* hovered = new HoveredRow(*table, [paint_rows] { (*paint_rows)(); });
    *paint_rows = [editor, table, drawn, palette, hovered] {
        // Only a peek: the strip's effect subscribes to the selection itself, and hovering calls
        // this outside of any effect.
        const std::vector<DocumentId>& selection = editor.documents.cells.windows_dialog_selection.peek();
        for (std::size_t r = 0; r < drawn->size(); ++r) {
            const WindowsRowLook look = windows_dialog_row_look(palette, contains(selection, (*drawn)[r]),
                                                                hovered->row() == static_cast<int>(r));
            for (int k = 0; k < table->columnCount(); ++k) {
                QTableWidgetItem* item = table->item(static_cast<int>(r), k);
                if (item == nullptr) continue;
                // An empty brush takes away the background of a row that was selected or hovered
                // before.
                item->setBackground(look.background ? QBrush(to_qcolor(*look.background)) : QBrush());
                // Changing a copy of the item's font touches the weight and keeps its other
                // settings.
                QFont font = item->font();
                font.setBold(look.bold);
                item->setFont(font);
            }
        }
    };
    // Rebuilds headers and rows and refills `drawn`. It has to run before the strip's effect,
    // which paints the new items and counts from `drawn`. The selection is not read here, so
    // selecting a row repaints the table without rebuilding it.
    bind_effect(*table, [editor, table, count, drawn] {
        AppSignals& c = editor.documents.cells;
        const WindowsDialogColumn column = c.windows_dialog_sort.get();
        const bool descending = c.windows_dialog_descending.get();
        (void)c.editor_revision.get();
        (void)c.split_layout.get();
        const auto entries = sorted_windows_dialog_entries(editor, column, descending);
        QStringList headers;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            QString label = QString::fromUtf8(columns[i].title);
            if (static_cast<std::size_t>(column) == i)
                label += descending ? QStringLiteral(" \u25BC") : QStringLiteral(" \u25B2");
            headers << label;
        }
        table->setHorizontalHeaderLabels(headers);
        table->setRowCount(static_cast<int>(entries.size()));
        drawn->clear();
        for (std::size_t r = 0; r < entries.size(); ++r) {
            const WindowsDialogEntry& entry = entries[r];
            // Keeps `drawn[r]` and table row r on the same document; the click handlers and the
            // painter rely on it.
            drawn->push_back(entry.id);
            const std::array<std::string, 5> texts = {(entry.dirty ? "* " : "  ") + entry.row.name, entry.row.path,
                                                      entry.row.type, std::to_string(entry.row.size),
                                                      windows_dialog_time_text(entry.row.modified)};
            for (std::size_t k = 0; k < texts.size(); ++k) {
                // The table takes ownership of the item and deletes the one it replaces.
                table->setItem(static_cast<int>(r), static_cast<int>(k), new QTableWidgetItem(qtext(texts[k])));
            }
        }
        const std::size_t n = entries.size();
        count->setText(qtext(fmt::format("{} open document{}", n, n == 1 ? "" : "s")));
    });
    // The highlight follows the selection at once, after every rebuild too.
    bind_effect(*strip, [editor, drawn, paint_rows, selected_count, sort_caption, activate, save, close_documents] {
        AppSignals& c = editor.documents.cells;
        const std::vector<DocumentId>& selection = c.windows_dialog_selection.get();
        const WindowsDialogColumn column = c.windows_dialog_sort.get();
        const bool descending = c.windows_dialog_descending.get();
        (void)c.editor_revision.get();
        (void)c.split_layout.get();
        (*paint_rows)();
        // Ids of documents closed meanwhile stay in the set; only shown rows count.
        const auto selected = std::ranges::count_if(*drawn, [&](DocumentId id) { return contains(selection, id); });
        selected_count->setText(qtext(fmt::format("{} selected", selected)));
        // The enum value picks the title, as with the arrow in the header.
        sort_caption->setText(qtext(fmt::format("{} \u00B7 {}", columns[static_cast<std::size_t>(column)].title,
                                                descending ? "descending" : "ascending")));
        const bool any = !selection.empty();
        activate->setEnabled(any);
        save->setEnabled(any);
        close_documents->setEnabled(any);
    });
    QObject::connect(table->horizontalHeader(), &QHeaderView::sectionClicked, table, [editor](int section) {
        // Sections 0 to 4 are the five columns; the check keeps the cast within the known values.
        if (section >= 0 && section < 5) set_windows_dialog_sort(editor, static_cast<WindowsDialogColumn>(section));
    });
    QObject::connect(table, &QTableWidget::cellClicked, table, [editor, drawn](int row, int) {
        // Checked against `drawn`, since that is the list about to be indexed.
        if (row < 0 || static_cast<std::size_t>(row) >= drawn->size()) return;
        // The signal does not say which button was used, so the current state is asked: a click
        // counts while the left button is down or when none is down any more, as after a release.
        if (!(QApplication::mouseButtons() & Qt::LeftButton) && QApplication::mouseButtons() != Qt::NoButton) return;
        const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
        select_windows_dialog_row(
            editor, (*drawn)[static_cast<std::size_t>(row)],
            RowClick{modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier),
                     modifiers.testFlag(Qt::MetaModifier)});
    });
    // Activates the row under the pointer whatever the selection holds, unlike the Activate
    // button.
    QObject::connect(table, &QTableWidget::cellDoubleClicked, table, [editor, drawn](int row, int) {
        if (row >= 0 && static_cast<std::size_t>(row) < drawn->size()) {
            activate_document_tab(editor, (*drawn)[static_cast<std::size_t>(row)]);
        }
    });
}

}  // namespace

// When no window is open yet, the active document is preselected and becomes the anchor, so a
// Shift-click can extend from it at once. With the window already open, the user's selection is
// left as it is.
void open_windows_dialog(AppState& state) {
    AppSignals& cells = state.cells();
    if (cells.windows_dialog_window.peek() == nullptr) {
        const std::optional<DocumentId> active = state.handles.document_store.active_id();
        batch([&] {
            // Set before the window is built, so the first drawing already shows the highlight.
            // Without an active document both start out empty.
            cells.windows_dialog_selection.set(active ? std::vector<DocumentId>{*active} : std::vector<DocumentId>{});
            cells.windows_dialog_anchor.set(active);
        });
    }
    (void)open_tool_window(state, &cells.windows_dialog_window, ToolWindow::windows,
                           [&state](QWidget& window) { build_windows_dialog(state, file_commands(state), window); });
}

}  // namespace quillmark::app
