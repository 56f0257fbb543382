// The Chars page on a real main window, offscreen: the Edit menu toggle, the rows of the active
// document's encoding, the query and its limit, the keys of the query field and the table, and
// insertion at every caret as one undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <string>

#include "editor/document_views.hpp"
#include "editor/editor_buffer.hpp"
#include "menu_text.hpp"
#include "panels/character_panel_page.hpp"
#include "quillmark/panels/character_panel.hpp"
#include "shell/main_window.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

class CharacterPanelTest : public ::testing::Test {
protected:
    CharacterPanelTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        window.resize(1100, 700);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
        id = *state.handles.document_store.active_id();
        field = window.findChild<QLineEdit*>(QStringLiteral("character_query"));
        table = window.findChild<QTableWidget*>(QStringLiteral("character_table"));
    }

    static LaunchState launch() {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        return launch;
    }

    EditorView& view() { return *state.document_views().view(id, SplitPane::primary); }
    std::string text() { return state.document_views().buffer(id)->rope().to_string(); }
    std::string status() { return state.cells().status_text.peek(); }
    std::string label(const char* name) {
        return window.findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString();
    }
    std::string cell(int row, int column) { return table->item(row, column)->text().toStdString(); }
    void set_text(const std::string& value) {
        view().SendScintilla(Sci::SCI_SETTEXT, 0ul, value.c_str());
        state.document_views().buffer(id)->end_edit_step();
    }
    void key(QWidget* target, Qt::Key k) { QTest::keyClick(target, k); }
    // The Edit menu's "Character Panel" item as the menu is about to open.
    QAction* menu_item() {
        QMenu* edit = window.menuBar()->actions().at(1)->menu();
        emit edit->aboutToShow();
        for (QAction* action : edit->actions()) {
            if (testing::menu_item_label(*action) == QStringLiteral("Character Panel")) return action;
        }
        return nullptr;
    }
    void show_panel() {
        QAction* item = menu_item();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QStringLiteral("   Character Panel"));
        item->trigger();
        ASSERT_TRUE(field->isVisible());
    }

    MainWindow window;
    AppState& state;
    DocumentId id = 0;
    QLineEdit* field = nullptr;
    QTableWidget* table = nullptr;
};

TEST_F(CharacterPanelTest, TheEditMenuTogglesThePageAndItShowsTheEncodingsTable) {
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isVisible());
    show_panel();
    EXPECT_EQ(status(), "Character Panel shown · search, then press Enter or double-click a cell");
    EXPECT_EQ(menu_item()->text(), QStringLiteral("\u25cf Character Panel"));
    EXPECT_EQ(label("character_encoding"), "UTF-8 · Windows-1252 table");
    EXPECT_EQ(label("character_count"), "256 shown");
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_EQ(table->currentColumn(), 2);
    EXPECT_EQ(cell(0x80, 0), "128");
    EXPECT_EQ(cell(0x80, 1), "80");
    EXPECT_EQ(cell(0x80, 2), "€");
    EXPECT_EQ(cell(9, 2), "TAB");
    EXPECT_EQ(cell(9, 4), "—");
    // Rows alternate their fill by row index (the table's alternating fills, no cell fill of its
    // own; the pixels are checked with the theme switch).
    EXPECT_TRUE(table->alternatingRowColors());
    EXPECT_EQ(table->item(0x41, 0)->background().style(), Qt::NoBrush);
    // The eight columns with their titles and widths, 602 in all; a 26-pixel header in 10-point
    // bold over 25-pixel rows in 10.5-point text.
    const std::pair<const char*, int> columns[] = {{"Value", 42}, {"Hex", 42},       {"Char", 48},    {"Unicode", 70},
                                                   {"Name", 156}, {"HTML Name", 78}, {"Decimal", 76}, {"Hex HTML", 90}};
    ASSERT_EQ(table->columnCount(), 8);
    int total = 0;
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(table->horizontalHeaderItem(c)->text().toStdString(), columns[c].first);
        EXPECT_EQ(table->columnWidth(c), columns[c].second) << c;
        total += table->columnWidth(c);
    }
    EXPECT_EQ(total, 602);
    EXPECT_EQ(table->horizontalHeader()->height(), 26);
    EXPECT_EQ(table->rowHeight(0), 25);
    EXPECT_EQ(table->horizontalHeader()->font().pointSizeF(), 10);
    EXPECT_TRUE(table->horizontalHeader()->font().bold());
    EXPECT_EQ(table->font().pointSizeF(), 10.5);

    menu_item()->trigger();
    EXPECT_EQ(status(), "Character Panel hidden");
    EXPECT_FALSE(field->isVisible());
    show_panel();
    window.findChild<QPushButton*>(QStringLiteral("character_panel_close"))->click();
    EXPECT_EQ(status(), "Character Panel hidden");
}

// The table's eight columns: header, width and the text of each column for one character row.
TEST_F(CharacterPanelTest, TheTableHasItsEightColumnsInOrderWithTheirWidthsAndTexts) {
    show_panel();
    // Ω lies outside the 8-bit table of the document, so its row is a character row alone.
    field->setText(QStringLiteral("U+03A9"));
    ASSERT_GE(table->rowCount(), 1);
    struct Column {
        const char* header;
        int width;
        const char* text;  // of the row for Ω
    };
    const Column columns[] = {
        {"Value", 42, "937"},
        {"Hex", 42, "03A9"},
        {"Char", 48, "Ω"},
        {"Unicode", 70, "U+03A9"},
        {"Name", 156, "GREEK CAPITAL LETTER OMEGA"},
        {"HTML Name", 78, "—"},  // none in the table of entity names
        {"Decimal", 76, "&#937;"},
        {"Hex HTML", 90, "&#x3A9;"},
    };
    ASSERT_EQ(table->columnCount(), static_cast<int>(std::size(columns)));
    int total = 0;
    for (int c = 0; c < table->columnCount(); ++c) {
        SCOPED_TRACE(columns[c].header);
        EXPECT_EQ(table->horizontalHeaderItem(c)->text().toStdString(), columns[c].header);
        EXPECT_EQ(table->columnWidth(c), columns[c].width);
        total += table->columnWidth(c);
    }
    EXPECT_EQ(total, 602);
    int row = -1;
    for (int r = 0; r < table->rowCount() && row < 0; ++r)
        if (cell(r, 3) == "U+03A9") row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(table->rowHeight(row), 25);
    for (int c = 0; c < table->columnCount(); ++c) EXPECT_EQ(cell(row, c), columns[c].text) << columns[c].header;
}

TEST_F(CharacterPanelTest, QueriesFindCharactersAndEnterInsertsTheFirst) {
    show_panel();
    struct Case {
        const char* query;
        const char* first_unicode;
    };
    const Case cases[] = {
        {"é", "U+00E9"},
        {"U+1F600", "U+1F600"},
        {"latin capital letter a", "U+0041"},
        {"zzzzqqq", nullptr},
    };
    for (const Case& c : cases) {
        field->setText(QString::fromUtf8(c.query));
        const auto rows = search_characters(c.query, TextEncoding::utf8);
        EXPECT_EQ(table->rowCount(), static_cast<int>(rows.size())) << c.query;
        EXPECT_EQ(label("character_count"), std::to_string(rows.size()) + " shown");
        if (c.first_unicode != nullptr) {
            EXPECT_EQ(cell(0, 3), c.first_unicode) << c.query;
        }
    }
    key(field, Qt::Key_Return);
    EXPECT_EQ(status(), "No matching character");

    field->clear();
    key(field, Qt::Key_Return);
    EXPECT_EQ(status(), "Type a character, code point, or Unicode name first");

    // A selection and a caret: the selection is replaced and stays selected, the caret follows.
    set_text("abc xyz");
    view().SendScintilla(Sci::SCI_SETSELECTION, 3ul, 0l);
    view().SendScintilla(Sci::SCI_ADDSELECTION, 7ul, 7l);
    field->setText(QStringLiteral("U+03A9"));
    key(field, Qt::Key_Return);
    EXPECT_EQ(text(), "Ω xyzΩ");
    EXPECT_EQ(status(), "Inserted \\u{3a9} at 2 carets");
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETSELECTIONNSTART, 0ul), 0);
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETSELECTIONNEND, 0ul), 2);
    view().SendScintilla(Sci::SCI_UNDO);
    state.document_views().buffer(id)->end_edit_step();
    EXPECT_EQ(text(), "abc xyz");
}

TEST_F(CharacterPanelTest, LongQueriesAreCutOnACharacterBoundary) {
    show_panel();
    std::string accented;
    for (int i = 0; i < 150; ++i) accented += "é";  // 300 bytes
    field->setText(QString::fromStdString(accented));
    EXPECT_EQ(field->text().toStdString().size(), 256u);
    EXPECT_EQ(status(), "Character search is limited to 256 UTF-8 bytes");
}

TEST_F(CharacterPanelTest, TableKeysMoveWithinTheRowsAndInsertTheSelectedForm) {
    show_panel();
    set_text("");
    // Arrow Down moves from the field into the table, at the Char column of row 0.
    field->setText(QStringLiteral("65"));
    key(field, Qt::Key_Down);
    EXPECT_TRUE(table->hasFocus());
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_EQ(table->currentColumn(), 2);
    key(table, Qt::Key_Up);
    EXPECT_EQ(table->currentRow(), 0);
    key(table, Qt::Key_End);
    key(table, Qt::Key_Right);
    EXPECT_EQ(table->currentColumn(), 7);
    key(table, Qt::Key_Return);
    EXPECT_EQ(text(), "&#x41;");
    key(table, Qt::Key_Home);
    key(table, Qt::Key_Left);
    EXPECT_EQ(table->currentColumn(), 0);

    // The Char form of TAB is a tab, of CR a line feed (the text keeps LF line breaks only).
    set_text("");
    field->clear();
    table->setFocus();
    table->setCurrentCell(9, 2);
    key(table, Qt::Key_Space);
    EXPECT_EQ(text(), "\t");
    table->setCurrentCell(13, 2);
    key(table, Qt::Key_Return);
    EXPECT_EQ(text(), "\t\n");
    // A control has no name to insert.
    table->setCurrentCell(13, 4);
    key(table, Qt::Key_Return);
    EXPECT_EQ(status(), "That representation is not available for this character");
    EXPECT_EQ(text(), "\t\n");
}

}  // namespace
}  // namespace quillmark::app
