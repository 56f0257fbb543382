/*
 * Builds the Character Panel, a searchable table of characters whose cells can be inserted into
 * the active editor in several forms. Typing in the query field sets the query signal, one effect
 * turns query and encoding into rows, and others redraw the table and its counter from those rows.
 * A chosen cell goes through insert_representation to insert_panel_text, which edits the selected
 * regions. The field, the table and the closures share one CharacterPage, whose widget pointers
 * must be set before the handlers run. The column number doubles as the CharacterForm throughout,
 * so the two orders have to agree.
 */
#include "panels/character_panel_page.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"
#include "editor/editor_access.hpp"
#include "editor/editor_buffer.hpp"
#include "editor/editor_commands.hpp"
#include "panels/side_panel.hpp"
#include "quillmark/editing/edit_values.hpp"
#include "quillmark/panels/character_panel.hpp"
#include "quillmark/panels/panel_texts.hpp"
#include "quillmark/reactive/signal.hpp"
#include "quillmark/ui/side_panel_styles.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tooltip_view.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

constexpr std::string_view shown_text = "Character Panel shown · search, then press Enter or double-click a cell";
constexpr std::string_view hidden_text = "Character Panel hidden";
constexpr std::string_view unavailable_text = "That representation is not available for this character";

// A header title and a fixed width in pixels for one column of the table.
struct Column {
    const char* title;
    int width;
};
// The order must be that of CharacterForm, because cell text, key handling and double clicks cast
// the column number to that type. A form added to the enumeration without an entry here would
// still compile, but with a null title and a width of 0.
constexpr std::array<Column, character_form_count> columns = {{{"Value", 42},
                                                               {"Hex", 42},
                                                               {"Char", 48},
                                                               {"Unicode", 70},
                                                               {"Name", 156},
                                                               {"HTML Name", 78},
                                                               {"Decimal", 76},
                                                               {"Hex HTML", 90}}};
constexpr int char_column = static_cast<int>(CharacterForm::character);

// Reads the active document through get, so an effect that calls this runs again when another
// document becomes active. Without an active document, or without an entry for its id, the answer
// is UTF-8.
TextEncoding active_encoding(DocumentAccess documents) {
    const std::optional<DocumentId> id = documents.cells.active_document.get();
    const DocumentEntry* entry = id ? documents.store.find_document_entry(*id) : nullptr;
    return entry != nullptr ? entry->encoding : TextEncoding::utf8;
}

// The text replaces every region (a caret ends after it, a selection selects it in its old
// direction), all in one undo step.
void insert_panel_text(EditorAccess editor, const std::string& text) {
    // The insertion is its own edit step, apart from typing just before it.
    if (const auto active = active_editor(editor); active && active->buffer) active->buffer->end_edit_step();
    // The plan describes the edits in offsets of the old text and the resulting selection in
    // offsets of the new text. It changes nothing itself; run_selection_edit receives it.
    const auto plan = [&text](const TextSource& source, const Selection& selection) -> EditResult {
        // Missing regions, or regions that do not fit the text, end the plan with an error before
        // an offset is used.
        if (selection.regions.empty() || !regions_are_valid(source, selection.regions)) {
            return std::unexpected(std::string("No active editor"));
        }
        EditOutcome outcome{{}, selection, character_insertion_status(text, selection.regions.size())};
        // The shift is how far earlier replacements have moved the text that follows. Take "abc"
        // over a selection from 2 to 4 and a caret at 10: the first region becomes 2 to 5 and the
        // shift grows by 3 - 2 = 1, so the second insertion starts at 11 and its caret ends at 14.
        std::ptrdiff_t shift = 0;
        // The regions are visited from the start of the text onwards, since the shift is right
        // only when everything before a region has been counted. Results are written back under
        // the original index, so the order of the regions in the selection is kept.
        for (const std::size_t i : regions_by_lower_end(selection.regions)) {
            const SelectionRegion& region = selection.regions[i];
            outcome.edits.push_back({region.lower(), region.upper(), text});
            const std::size_t start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(region.lower()) + shift);
            const std::size_t end = start + text.size();
            // A backward region gets its two ends in reverse order, so it still points backward
            // around the new text.
            outcome.selection.regions[i] = region.empty()      ? SelectionRegion{end, end}
                                           : region.backward() ? SelectionRegion{end, start}
                                                               : SelectionRegion{start, end};
            // Both lengths are made signed before the subtraction, because a shorter text moves
            // the rest back: 2 bytes in place of 5 add -3.
            shift +=
                static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(region.upper() - region.lower());
        }
        return outcome;
    };
    // If the edit is not carried out, neither the caret's column nor the recovery snapshot is
    // touched.
    if (!run_selection_edit(editor, "Character insertion requires insert mode", plan)) return;
    if (const auto active = active_editor(editor); active && active->view) {
        // Makes the caret's present horizontal place the one that Up and Down try to keep.
        // Otherwise the next vertical move could return to the column from before the insertion.
        active->view->SendScintilla(Sci::SCI_CHOOSECARETX);
    }
    editor.ports.recovery.snapshot_due(SnapshotDue::after_interval);
}

// The common way in for Enter, Space and double clicks. Some rows have no text for some forms, and
// such a cell changes nothing in the document but reports why.
void insert_representation(EditorAccess editor, const CharacterRow& row, CharacterForm form) {
    const std::optional<std::string> text = character_insertion_text(row, form);
    if (!text) {
        set_status_text(editor.documents.cells, std::string(unavailable_text));
        return;
    }
    insert_panel_text(editor, *text);
}

// Where each page's widgets and state live; the page's children read it.
struct CharacterPage {
    explicit CharacterPage(AppState& owner) : state(owner) {}
    AppState& state;
    // Holds the text of the field after it has been cut to the byte limit.
    Signal<std::string> query;
    // Holds the result of the latest search; the table and the counter are drawn from it.
    Signal<std::vector<CharacterRow>> rows;
    QLineEdit* field = nullptr;
    // The class is named here before its definition, which needs CharacterPage in turn. Both
    // pointers stay null until build_character_panel has made the widgets.
    class CharacterTable* table = nullptr;

    // Gives null for an index outside the rows, including the -1 that Qt uses for no current row.
    // The pointer leads into the vector held by the signal, so it must not be kept beyond the next
    // change of the rows.
    [[nodiscard]] const CharacterRow* row(int index) const {
        const auto& all = rows.peek();
        return index >= 0 && static_cast<std::size_t>(index) < all.size() ? &all[static_cast<std::size_t>(index)]
                                                                          : nullptr;
    }
};

// Enter or Space inserts the selected cell's form; the arrows, Home and End move the selection.
class CharacterTable final : public QTableWidget {
public:
    explicit CharacterTable(CharacterPage& page) : page_(page) {}

    // An empty table has no item at the cell, and then nothing is scrolled.
    void select_cell(int row, int column) {
        setCurrentCell(row, column);
        if (QTableWidgetItem* item = this->item(row, column)) scrollToItem(item);
    }

protected:
    // Works in two steps: the keys that insert come first and are handled even without rows, then
    // the keys that move, which need at least one row. Key presses with Ctrl, Shift or another
    // modifier go to the base class.
    void keyPressEvent(QKeyEvent* event) override {
        // The keypad flag is removed so that Enter and the arrows of the numeric keypad count as
        // plain keys.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier) {
            QTableWidget::keyPressEvent(event);
            return;
        }
        const int rows = rowCount();
        // No current cell is reported as -1 and becomes 0 here. The inner max keeps the upper
        // bound from falling below the lower one, which std::clamp does not allow: with no rows
        // the call is clamp(-1, 0, 0), and the result 0 then finds no row to insert.
        const int row = std::clamp(currentRow(), 0, std::max(rows - 1, 0));
        const int column = std::clamp(currentColumn(), 0, static_cast<int>(character_form_count) - 1);
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                if (const CharacterRow* selected = page_.row(row)) {
                    insert_representation(page_.state, *selected, static_cast<CharacterForm>(column));
                }
                // The key counts as handled even when there was nothing to insert, so it does not
                // travel on to the parent widget.
                event->accept();
                return;
            default:
                break;
        }
        // Past this point rows - 1 is a valid index; with no rows, Down would ask for row -1.
        if (rows == 0) {
            QTableWidget::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
            case Qt::Key_Down:
                // Movement stops at the edges and does not wrap: on row 9 of 10, min(10, 9) stays
                // on row 9.
                select_cell(std::min(row + 1, rows - 1), column);
                break;
            case Qt::Key_Up:
                select_cell(std::max(row - 1, 0), column);
                break;
            case Qt::Key_Left:
                select_cell(row, std::max(column - 1, 0));
                break;
            case Qt::Key_Right:
                select_cell(row, std::min(column + 1, static_cast<int>(character_form_count) - 1));
                break;
            // Home and End move within the current row, from the first form to the last.
            case Qt::Key_Home:
                select_cell(row, 0);
                break;
            case Qt::Key_End:
                select_cell(row, static_cast<int>(character_form_count) - 1);
                break;
            default:
                QTableWidget::keyPressEvent(event);
                return;
        }
        event->accept();
    }

private:
    CharacterPage& page_;
};

// Enter inserts the first row's character; Arrow Down moves into the table.
class QueryField final : public QLineEdit {
public:
    explicit QueryField(CharacterPage& page) : page_(page) {}

protected:
    // Takes plain Enter and, when there are rows, plain Down; other keys keep their usual meaning
    // in a line edit.
    void keyPressEvent(QKeyEvent* event) override {
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            event->accept();
            find_character();
            return;
        }
        // With no rows there is no cell to move to, so the key falls through to the line edit.
        if (modifiers == Qt::NoModifier && event->key() == Qt::Key_Down && !page_.rows.peek().empty()) {
            event->accept();
            // Starts in the column that holds the character itself, so Enter pressed straight
            // afterwards inserts it and not one of its codes.
            page_.table->select_cell(0, char_column);
            page_.table->setFocus();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    // Runs its own search with the encoding of this moment instead of taking the rows already in
    // the table. An empty query inserts nothing, whatever the table shows.
    void find_character() {
        AppState& state = page_.state;
        if (page_.query.peek().empty()) {
            set_status_text(state, "Type a character, code point, or Unicode name first");
            return;
        }
        const std::vector<CharacterRow> found = search_characters(page_.query.peek(), active_encoding(state));
        if (found.empty()) {
            set_status_text(state, "No matching character");
            return;
        }
        // A row can stand for a byte that is no character on its own in the encoding, and so have
        // no code point. Just the first match is considered; later ones are not tried in its
        // place.
        if (!found.front().code_point) {
            set_status_text(state, "The first matching byte has no standalone character");
            return;
        }
        insert_representation(state, found.front(), CharacterForm::character);
    }

    CharacterPage& page_;
};

// Plain text format stops Qt from guessing at rich text, so markup characters appear as written.
QLabel* small_label(QWidget& parent, const QString& text, const Style& look) {
    auto* label = new QLabel(text, &parent);
    label->setTextFormat(Qt::PlainText);
    apply_style(*label, look);
    return label;
}

// The name becomes the object name under which the button can be found and styled. The tooltip is
// read as UTF-8, the name as Latin-1.
QPushButton* close_button(QWidget& parent, const char* name, const char* tooltip) {
    auto* button = new QPushButton(QStringLiteral("×"), &parent);
    button->setObjectName(QString::fromLatin1(name));
    set_tooltip_text(*button, QString::fromUtf8(tooltip));
    button->setFixedSize(24, 24);
    button->setAutoDefault(false);
    return button;
}

// The table's own rules: header sections, the cells with their hover and selected looks.
QString character_table_sheet(const UiPalette& palette) {
    // The styles asked for here must carry the colours used below, and the cell style its hover
    // state, since these values are dereferenced without a test. Row and column 0 stand for the
    // whole table, apart from the fill of the odd rows.
    const Style header_row = style_character_header_row(palette);
    const Style header_cell = style_character_header_cell(palette, 0);
    const Style row = style_character_table_row(palette, 0);
    const Style cell = style_character_cell(palette, 0, false);
    const Style selected = style_character_cell(palette, 0, true);
    // Writes the alpha value first, the form that Qt style sheets read: opaque red becomes
    // #ffff0000.
    const auto colour = [](Rgba c) { return to_qcolor(c).name(QColor::HexArgb); };
    // A style sheet can address the items of a table but not its rows, so the line under a row is
    // drawn as the bottom border of its cells.
    const QString row_rule = QStringLiteral("border-bottom: 1px solid %1; ").arg(colour(*row.border_colour));
    QString sheet;
    // Rows alternate by their index: even rows on the table's fill, odd rows on the alternate one.
    sheet += QStringLiteral(
                 "QTableWidget#character_table { background-color: %1; alternate-background-color: %2; border: 0px; "
                 "}\n")
                 .arg(colour(*style_character_table_row(palette, 0).background),
                      colour(*style_character_table_row(palette, 1).background));
    sheet += QStringLiteral("QTableWidget#character_table QHeaderView { background-color: %1; }\n")
                 .arg(colour(*header_row.background));
    sheet += QStringLiteral("QTableWidget#character_table QHeaderView::section { %1background-color: %2; %3}\n")
                 .arg(style_declarations(header_cell), colour(*header_row.background),
                      QStringLiteral("border-bottom: 1px solid %1; ").arg(colour(*header_row.border_colour)));
    // Both texts go into one arg call, which fills the places in a single pass. With chained
    // calls, a percent sign and digit inside the first text could be taken for a place.
    sheet += QStringLiteral("QTableWidget#character_table::item { %1%2}\n").arg(style_declarations(cell), row_rule);
    sheet += QStringLiteral("QTableWidget#character_table::item:hover { %1}\n")
                 .arg(style_declarations(*cell.state(StyleState::hover)));
    sheet += QStringLiteral("QTableWidget#character_table::item:selected { background-color: %1; color: %2; }\n")
                 .arg(colour(*selected.background), colour(*selected.text_colour));
    return sheet;
}

// Replaces the whole content of the table. The cells are made from the rows in order, so a table
// row has the same index as its CharacterRow, which the key and click handlers count on.
void fill_table(CharacterTable& table, const std::vector<CharacterRow>& rows) {
    // Every row has the same height; the table's alternating fills stripe them by index.
    const int height = static_cast<int>(style_character_table_row(make_ui_palette(Theme::light), 0).height->value);
    // The row count comes first, because setItem ignores a cell outside the table; lowering it
    // deletes the items of the surplus rows.
    table.setRowCount(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const CharacterRow& row = rows[r];
        for (std::size_t c = 0; c < character_form_count; ++c) {
            auto* item =
                new QTableWidgetItem(QString::fromStdString(character_cell_text(row, static_cast<CharacterForm>(c))));
            item->setTextAlignment(Qt::AlignCenter);
            // Leaving out the editable flag keeps the cells read-only. The table owns the items it
            // is given and deletes the ones they replace.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            table.setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
        table.setRowHeight(static_cast<int>(r), height);
    }
}

// Reads the settings revision for the sake of the dependency, so the bound styles of the page
// follow a change of theme.
UiPalette page_palette(EditorAccess editor) {
    (void)editor.documents.cells.settings_revision.get();
    return make_ui_palette(editor.settings.editor.theme);
}

// Goes in a fixed order: create the widgets, store the field and the table in the model, install
// the page in the side panel, then connect the signals and bind the effects that use that model.
void build_character_panel(AppState& state, QWidget& dock) {
    auto* page = new QWidget(&dock);
    page->setObjectName(QStringLiteral("character_panel_page"));
    // Every closure that reads the page's state shares it, so it lasts as long as the last of them.
    const auto shared = std::make_shared<CharacterPage>(state);
    CharacterPage& model = *shared;

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title_bar = new QWidget(page);
    auto* title_row = new QHBoxLayout(title_bar);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(small_label(*title_bar, QStringLiteral("Character Panel"), Style{}.set_bold()));
    // The label starts empty; an effect near the end of this function writes the caption into it.
    QLabel* encoding = small_label(*title_bar, {}, Style{}.set_font_size(10));
    encoding->setObjectName(QStringLiteral("character_encoding"));
    titles->addWidget(encoding);
    title_row->addLayout(titles, 1);
    QPushButton* close = close_button(*title_bar, "character_panel_close", "Close Character Panel");
    title_row->addWidget(close);
    column->addWidget(title_bar);

    auto* search = new QWidget(page);
    auto* search_row = new QHBoxLayout(search);
    // The constructor takes just the model, so the parent is set on the next line, which also
    // gives the page ownership of the field.
    auto* field = new QueryField(model);
    field->setParent(page);
    field->setObjectName(QStringLiteral("character_query"));
    field->setPlaceholderText(QStringLiteral("Character, U+ code point, decimal, or Unicode name"));
    // 300 wide where the panel has room; narrower rather than under the counter where it has not.
    field->setMaximumWidth(300);
    field->setMinimumWidth(120);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    field->setFixedHeight(28);
    field->setToolTip(field->placeholderText());
    search_row->addWidget(field, 1);
    QLabel* count = small_label(*page, {}, Style{}.set_font_size(10).set_bold());
    count->setObjectName(QStringLiteral("character_count"));
    count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    search_row->addWidget(count);
    search_row->addStretch(1);
    QPushButton* clear = close_button(*page, "character_query_clear", "Clear character filter");
    search_row->addWidget(clear);
    column->addWidget(search);

    auto* table = new CharacterTable(model);
    table->setParent(page);
    table->setObjectName(QStringLiteral("character_table"));
    // The columns must exist before their titles and widths are set, since widths for missing
    // columns have no effect.
    table->setColumnCount(static_cast<int>(character_form_count));
    QStringList headers;
    for (const Column& c : columns) headers << QString::fromUtf8(c.title);
    table->setHorizontalHeaderLabels(headers);
    for (std::size_t c = 0; c < columns.size(); ++c) table->setColumnWidth(static_cast<int>(c), columns[c].width);
    table->horizontalHeader()->setFixedHeight(
        static_cast<int>(style_character_header_row(make_ui_palette(Theme::light)).height->value));
    QFont header_font = table->horizontalHeader()->font();
    header_font.setPointSizeF(10);
    header_font.setBold(true);
    table->horizontalHeader()->setFont(header_font);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    QFont cell_font = table->font();
    cell_font.setPointSizeF(10.5);
    table->setFont(cell_font);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    // Fixed sections keep the widths from the column list; the user cannot drag them.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setVisible(false);
    // One cell is selected at a time, not a row, because the column decides which form is
    // inserted.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    column->addWidget(table, 1);
    // Set before the handlers below are connected, as they use both pointers without testing them.
    model.field = field;
    model.table = table;

    QLabel* hint = small_label(*page,
                               QStringLiteral("Search exact Unicode names or codes. Enter inserts the first character; "
                                              "use arrows in the table and Enter/Space for a selected form."),
                               Style{});
    hint->setWordWrap(true);
    column->addWidget(hint);
    hint->setObjectName(QStringLiteral("character_hint"));
    title_bar->setObjectName(QStringLiteral("character_title_bar"));
    search->setObjectName(QStringLiteral("character_search_row"));

    install_side_panel_page(state, SidePanelTab::chars, *page, field);

    // Closing goes through the same function as the command, so the shown flag, the layout and the
    // status text change together.
    QObject::connect(close, &QPushButton::clicked, page, [&state] { toggle_character_panel(state, false); });
    // Clearing the field fires textChanged, which resets the query; nothing more is needed here.
    QObject::connect(clear, &QPushButton::clicked, page, [shared] {
        shared->field->clear();
        shared->field->setFocus();
    });
    QObject::connect(field, &QLineEdit::textChanged, page, [shared, &state](const QString& text) {
        std::string query = text.toStdString();
        // The limit counts UTF-8 bytes, not characters, so a query made of two-byte letters such
        // as é reaches it with half as many of them.
        if (query.size() > character_query_limit_bytes) {
            query = std::string(truncate_character_query(query));
            // Writing the shortened text back would fire textChanged and enter this handler again.
            // The blocker ends with this block, so later typing is reported as usual.
            const QSignalBlocker block(shared->field);
            shared->field->setText(QString::fromStdString(query));
            set_status_text(state,
                            fmt::format("Character search is limited to {} UTF-8 bytes", character_query_limit_bytes));
        }
        // Each new query starts at the first row, in the same column.
        const int kept_column = shared->table->currentColumn() < 0 ? char_column : shared->table->currentColumn();
        // The order matters: a new query can refill the table, so the column is read beforehand
        // and the cell is selected afterwards, on the new rows.
        shared->query.set(std::move(query));
        shared->table->select_cell(0, kept_column);
    });
    // With the focus in the table, Enter and the arrows act on the clicked cell.
    QObject::connect(table, &QTableWidget::cellClicked, page, [table](int, int) { table->setFocus(); });
    // The row is looked up again and may be gone. The column needs no check, because the table has
    // exactly one column for each form.
    QObject::connect(table, &QTableWidget::cellDoubleClicked, page, [shared, &state](int row, int column) {
        if (const CharacterRow* selected = shared->row(row))
            insert_representation(state, *selected, static_cast<CharacterForm>(column));
    });

    // The shown flag is read inside the bound style, so setting it is enough to show or hide the
    // page.
    bind_style(*page, [&state] {
        return style_character_panel_page(page_palette(state)).hide_when(!state.cells().character_panel_shown.get());
    });
    bind_style(*title_bar, [&state] { return style_character_title_bar(page_palette(state)); });
    bind_style(*search, [&state] { return style_character_search_row(page_palette(state)); });
    bind_style(*hint, [&state] { return style_footer_hint(page_palette(state)); });
    // Rows follow the query and the active document's encoding; an equal result keeps the table.
    // The triggers move at every edit and every opened file; the search runs again only when the
    // query or the encoding did change.
    bind_effect(*table, [&state, shared, searched = std::optional<std::pair<std::string, TextEncoding>>()]() mutable {
        (void)state.cells().settings_trigger.get();
        (void)state.cells().editor_state_trigger.get();
        // Both inputs are read before the early return, so even a run that does nothing stays
        // dependent on them. The remembered pair lives in the closure and is empty at first, which
        // equals no pair, so the first run does search.
        std::pair<std::string, TextEncoding> inputs{shared->query.get(), active_encoding(state)};
        if (searched == inputs) return;
        std::vector<CharacterRow> rows = search_characters(inputs.first, inputs.second);
        searched = std::move(inputs);
        // Setting the signal redraws the table, so an equal result is dropped and the cells are
        // not built again.
        if (rows != shared->rows.peek()) shared->rows.set(std::move(rows));
    });
    bind_effect(*encoding, [&state, encoding] {
        (void)state.cells().settings_trigger.get();
        (void)state.cells().editor_state_trigger.get();
        // The caption depends on the encoding alone, so this effect has no need of the query or
        // the rows.
        encoding->setText(QString::fromStdString(character_table_caption(active_encoding(state))));
    });
    bind_effect(*count, [shared, count] {
        count->setText(QString::fromStdString(character_rows_shown_text(shared->rows.get().size())));
    });
    // Runs when the rows or the palette change, and renews both the style sheet and the cells.
    bind_effect(*table, [&state, shared, table] {
        const std::vector<CharacterRow>& rows = shared->rows.get();
        // The current cell is read before the refill, which can remove its row. Going from row 40
        // to a result of three rows ends on row 2, and no current row (-1) ends on row 0.
        const int row = table->currentRow();
        const int column = table->currentColumn() < 0 ? char_column : table->currentColumn();
        table->setStyleSheet(character_table_sheet(page_palette(state)));
        fill_table(*table, rows);
        // The selection stays within the rows.
        if (!rows.empty()) table->select_cell(std::clamp(row, 0, static_cast<int>(rows.size()) - 1), column);
    });
}

}  // namespace

// Sets the panel to a given state instead of flipping it, so asking twice for the same state
// leaves the flag unchanged. The flag is set before the layout is updated, and the status text
// comes last.
void toggle_character_panel(WindowAccess window, bool shown) {
    window.cells.character_panel_shown.set(shown);
    update_panel_layout(window, SidePanelTab::chars, shown);
    set_status_text(window.cells, std::string(shown ? shown_text : hidden_text));
}

// Flips the panel from its present state and, when it opens, puts the focus in the query field.
void toggle_character_panel_command(WindowAccess window) {
    const bool shown = !window.cells.character_panel_shown.peek();
    toggle_character_panel(window, shown);
    // Raising the two counters makes the effects that read them run again. The search effect of
    // this panel then finds its query and encoding unchanged and stops early.
    window.cells.settings_trigger.update([](std::uint64_t& n) { ++n; });
    window.cells.editor_state_trigger.update([](std::uint64_t& n) { ++n; });
    // A hidden panel has no field to focus, and without a main window there is nowhere to look for
    // one.
    if (!shown || window.main_window == nullptr) return;
    // The field is found by the object name given in build_character_panel, so the two strings
    // must be changed together. If the panel has not been built, nothing is found and the focus
    // stays where it is.
    if (auto* field = window.main_window->findChild<QLineEdit*>(QStringLiteral("character_query"))) field->setFocus();
}

// The public way to the builder, which is private to this source file.
void install_character_panel(AppState& state, QWidget& dock) { build_character_panel(state, dock); }

}  // namespace quillmark::app
