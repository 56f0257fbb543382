/*
 * Checks the view commands and the controls that show their state. The zoom and symbol tests run
 * commands on an application state built without a window and read the result from settings and
 * status text. The toolbar and tooltip tests open a real window, find buttons by their numbered
 * object names, and compare enabled state, style sheets and menu marks after clicks or commands.
 * Tooltips are either opened by sending enter and leave events, which needs a wait, or built
 * directly from each button when only text and look matter.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <functional>

#include "commands/menu_items.hpp"
#include "editing/clipboard_commands.hpp"
#include "editing/view_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_commands.hpp"
#include "menu_text.hpp"
#include "menus/toolbar.hpp"
#include "search/incremental_search.hpp"
#include "shell/main_window.hpp"
#include "widgets/dock_pages.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/tooltip_view.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {
namespace {

// Returns a new value each time, so a test can change its copy, as the German one does, without
// affecting the others.
LaunchState default_launch() {
    LaunchState launch;
    launch.profile.profile.settings = default_settings();
    return launch;
}

TEST(ViewCommands, ZoomStaysInItsRangeAndReports) {
    auto state = build_app_state(default_launch());
    change_editor_zoom(*state, ZoomKind::zoom_in);
    EXPECT_EQ(state->cells().editor_zoom.peek(), 1);
    EXPECT_EQ(state->cells().status_text.peek(), "Editor zoom synchronized");
    change_editor_zoom(*state, ZoomKind::restore);
    EXPECT_EQ(state->cells().status_text.peek(), "Default zoom restored (100%)");
    // One step in gave 1, so ten steps down from the restored zoom reach -10. The remaining two
    // calls must leave the value there and report the limit.
    for (int i = 0; i < 12; ++i) change_editor_zoom(*state, ZoomKind::zoom_out);
    EXPECT_EQ(state->cells().editor_zoom.peek(), -10);
    EXPECT_EQ(state->cells().status_text.peek(), "Zoom limit reached");
}

TEST(ViewCommands, SymbolTogglesWorkAsARadioGroup) {
    auto state = build_app_state(default_launch());
    // A reference to the live settings, so each check below sees what the last command did.
    const EditorPreferences& editor = state->handles.settings.settings.editor;
    // One command with the two flags and the status text expected right after it.
    struct Step {
        void (*command)(EditingAccess);
        bool whitespace, end_of_line;
        std::string status;
    };
    // The steps share one state, so their order matters. Repeating a command switches its symbols
    // off, as in the third row. Choosing a different one replaces the selection: from "all" in the
    // fourth row, the space and tab command leaves whitespace on and turns line ends off. The last
    // row repeats "all" and clears both flags.
    const std::vector<Step> steps = {
        {show_space_and_tab_symbols, true, false, "Space and tab symbols shown"},
        {show_end_of_line_symbols, false, true, "End-of-line symbols shown"},
        {show_end_of_line_symbols, false, false, "End-of-line symbols hidden"},
        {show_all_character_symbols, true, true, "All character symbols shown"},
        {show_space_and_tab_symbols, true, false, "Space and tab symbols shown"},
        {show_all_character_symbols, true, true, "All character symbols shown"},
        {show_all_character_symbols, false, false, "Character symbols hidden"},
    };
    for (const auto& step : steps) {
        step.command(*state);
        EXPECT_EQ(editor.show_whitespace, step.whitespace) << step.status;
        EXPECT_EQ(editor.show_end_of_line, step.end_of_line) << step.status;
        EXPECT_EQ(state->cells().status_text.peek(), step.status);
    }
    toggle_word_wrap(*state);
    EXPECT_TRUE(editor.word_wrap);
    EXPECT_EQ(state->cells().status_text.peek(), "Word wrap enabled");
}

// Follows one window from its initial state through a tooltip, a zoom click and a typed character,
// checking after each which buttons are enabled. The later steps rely on the earlier ones.
TEST(Toolbar, ButtonsTooltipsAndRules) {
    MainWindow window(main_window_config({}, Theme::light), default_launch());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolBar& toolbar = *window.root_view().toolbar;
    // Finds a button by the number of its enum value, and gives null when there is none.
    const auto button = [&](ToolbarButton which) {
        return toolbar.findChild<ButtonView*>(QStringLiteral("toolbar_button_%1").arg(static_cast<int>(which)));
    };
    // Checks each number once, so the lookups further down can be dereferenced without a test of
    // their own.
    for (std::size_t i = 0; i < toolbar_button_count; ++i) ASSERT_NE(button(static_cast<ToolbarButton>(i)), nullptr);
    EXPECT_EQ(toolbar_tooltip(ToolbarButton::save), QStringLiteral("Save (Ctrl+S)"));
    EXPECT_EQ(toolbar_tooltip(ToolbarButton::open), QString::fromUtf8("Open\u2026 (Ctrl+O)"));
    // An entry without a shortcut shows its name alone, with no brackets.
    EXPECT_EQ(toolbar_tooltip(ToolbarButton::zoom_in), QStringLiteral("Zoom in"));

    // Resting on a button opens its tooltip: the text in the tooltip look, larger than the bare
    // text by its inner margin on each side; leaving closes it.
    ButtonView* find = button(ToolbarButton::find);
    // The event is sent straight to the button, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(find, &enter);
    // The tooltip appears only after a delay, so it is waited for; leaving, below, closes it at
    // once and needs no wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown_tooltip(*find) != nullptr; }, 5000));
    auto* text = shown_tooltip(*find)->findChild<PlainLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Find (Ctrl+F)"));
    EXPECT_NE(text->styleSheet().indexOf(QStringLiteral("padding")), -1);
    PlainLabel bare(text->text());
    // Both sizes are measured with the same text, so the text's own width and height cancel out
    // and only the margins remain: 14 wide is 7 on each side, 8 high is 4 above and below.
    EXPECT_EQ(make_tooltip_text_view(text->text())->sizeHint() - bare.sizeHint(), QSize(14, 8));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(find, &leave);
    EXPECT_EQ(shown_tooltip(*find), nullptr);

    // Without a document Save, Cut and Copy are off; the zoom buttons follow the zoom step.
    EXPECT_FALSE(button(ToolbarButton::save)->isEnabled());
    EXPECT_FALSE(button(ToolbarButton::copy)->isEnabled());
    EXPECT_TRUE(button(ToolbarButton::new_document)->isEnabled());
    // At the default zoom there is nothing to restore; the click on zoom in moves the step to 1
    // and enables the button.
    EXPECT_FALSE(button(ToolbarButton::zoom_restore)->isEnabled());
    QTest::mouseClick(button(ToolbarButton::zoom_in), Qt::LeftButton);
    EXPECT_EQ(window.state().cells().editor_zoom.peek(), 1);
    EXPECT_TRUE(button(ToolbarButton::zoom_restore)->isEnabled());

    // Facts from the active document reach the rules: an edit leaves it modified, with no selection.
    const std::optional<ActiveEditor> active = active_editor(window.state());
    // Ends the test before the view pointer is used if no editor is active.
    ASSERT_TRUE(active && active->view != nullptr);
    // The character comes from the event's text, not from a key code, so the input does not depend
    // on a keyboard layout.
    QTest::sendKeyEvent(QTest::Click, active->view, Qt::Key_unknown, QStringLiteral("x"), Qt::NoModifier);
    ASSERT_TRUE(window.state().handles.document_store.find_document_entry(active->id)->dirty);
    EXPECT_TRUE(button(ToolbarButton::save)->isEnabled());
    // Cut needs a selection, and typing a character leaves none, so it stays off although the
    // document is now modified.
    EXPECT_FALSE(button(ToolbarButton::cut)->isEnabled());
    QTest::mouseClick(button(ToolbarButton::word_wrap), Qt::LeftButton);
    EXPECT_TRUE(window.state().handles.settings.settings.editor.word_wrap);
}

// A toggle's button shows pressed as its entry's rule says, the rule its menu row's mark shows;
// only Show all characters is pressed by either kind of symbol while its mark needs both.
TEST(Toolbar, TogglesShowPressedAsTheirEntriesSay) {
    // Reads each toggle twice after every change, once from the button's style sheet and once from
    // the mark in its menu, so that a difference between the two is noticed.
    MainWindow window(main_window_config({}, Theme::light), default_launch());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AppState& state = window.state();
    QToolBar& toolbar = *window.root_view().toolbar;
    // The pressed look is visible only in the style sheet, so the sheet is what gets compared. The
    // button must exist, as the result of findChild is used directly.
    const auto sheet = [&](ToolbarButton which) {
        return toolbar.findChild<ButtonView*>(QStringLiteral("toolbar_button_%1").arg(static_cast<int>(which)))
            ->styleSheet();
    };
    // The row running the command in the menu bar's menu, its submenus opened in turn.
    std::function<QAction*(QMenu&, CommandId)> row = [&row](QMenu& menu, CommandId command) -> QAction* {
        // Rows are brought up to date by this signal before they are read, at each level of the
        // recursion. The lambda captures the std::function it is stored in by reference, which is
        // what lets it call itself.
        emit menu.aboutToShow();
        for (QAction* action : menu.actions()) {
            // A row with a submenu is searched and is never itself compared with the command.
            QAction* found = action->menu() != nullptr               ? row(*action->menu(), command)
                             : menu_item_command(*action) == command ? action
                                                                     : nullptr;
            if (found != nullptr) return found;
        }
        return nullptr;
    };
    struct Toggle {
        ToolbarButton button;
        CommandId command;
        const char* menu;
    };
    // The position in this array is also the position in the two arrays passed to check: word
    // wrap, read only, show all characters.
    const Toggle toggles[] = {{ToolbarButton::word_wrap, WindowCommand::word_wrap, "View"},
                              {ToolbarButton::read_only, WindowCommand::read_only, "Edit"},
                              {ToolbarButton::show_all_characters, WindowCommand::show_all_characters, "View"}};
    // Taken while all three toggles are still off. Each later check treats any difference from
    // these sheets as pressed, so nothing may be toggled before this point.
    std::vector<QString> unlit;
    for (const Toggle& toggle : toggles) unlit.push_back(sheet(toggle.button));
    const auto check = [&](std::array<bool, 3> pressed, std::array<bool, 3> marked) {
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(sheet(toggles[i].button) != unlit[i], pressed[i]);
            // The row is looked up again on each check, so its mark reflects the current settings.
            QAction* mark = row(*menu_titled(window.root_view().menus, toggles[i].menu), toggles[i].command);
            ASSERT_NE(mark, nullptr);
            EXPECT_EQ(testing::menu_item_marked(*mark), marked[i]);
        }
    };
    check({false, false, false}, {false, false, false});
    state.commands.run(WindowCommand::show_end_of_line);
    // Line ends alone are enough to light the Show all characters button, while its menu mark
    // stays off until whitespace is shown too.
    check({false, false, true}, {false, false, false});
    state.commands.run(WindowCommand::show_all_characters);
    // The remaining two toggles are switched on as well, so the last check expects all three
    // buttons pressed and all three rows marked.
    state.commands.run(WindowCommand::word_wrap);
    state.commands.run(WindowCommand::read_only);
    check({true, true, true}, {true, true, true});
}

// Tooltips are the program's fixed English texts in every interface language, and the tab bar's
// buttons show theirs in the same tooltip look as the toolbar's.
TEST(Tooltips, StayEnglishInTheTooltipLookUnderAGermanProfile) {
    // The language is set before the window is built, so the menus are created in German from the
    // start.
    LaunchState launch = default_launch();
    launch.profile.profile.settings.ui_language = UiLanguage::german;
    MainWindow window(main_window_config({}, Theme::light), std::move(launch));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Proves that the German interface is really in use; without this, English tooltips would show
    // nothing.
    ASSERT_EQ(window.root_view().menus.front()->title(), QStringLiteral("Datei"));
    QToolBar& toolbar = *window.root_view().toolbar;
    // Returns a plain QWidget pointer, so toolbar and tab bar controls fit in the same table.
    const auto toolbar_button = [&](ToolbarButton which) -> QWidget* {
        return toolbar.findChild<ButtonView*>(QStringLiteral("toolbar_button_%1").arg(static_cast<int>(which)));
    };
    // Tab bar buttons are found by the symbol they display. Hidden buttons are skipped, and null
    // is returned when none matches.
    const auto tab_bar_button = [&](const char* label) -> QWidget* {
        for (QToolButton* button : window.findChildren<QToolButton*>()) {
            if (button->isVisible() && button->text() == QString::fromUtf8(label)) return button;
        }
        return nullptr;
    };
    struct Case {
        QWidget* control;
        const char* text;
    };
    const Case cases[] = {
        {toolbar_button(ToolbarButton::new_document), "New (Ctrl+N)"},
        {toolbar_button(ToolbarButton::find), "Find (Ctrl+F)"},
        {toolbar_button(ToolbarButton::word_wrap), "Word wrap"},
        {tab_bar_button("\u2039"), "Previous tab"},
        {tab_bar_button("\u203A"), "Next tab"},
        {tab_bar_button("\u25BE"), "Show all tabs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Either lookup can give null, so this must come before events are sent to the control.
        ASSERT_NE(c.control, nullptr);
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(c.control, &enter);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown_tooltip(*c.control) != nullptr; }, 5000));
        // Searches by object name as well as type, so another label inside the tooltip would not
        // be taken for its text.
        auto* text = shown_tooltip(*c.control)->findChild<PlainLabel*>(QStringLiteral("tooltip_text"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QString::fromUtf8(c.text));
        EXPECT_NE(text->styleSheet().indexOf(QStringLiteral("padding")), -1);
        // Closes this tooltip before the next control is tried, so every round starts with none
        // open for its control.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(c.control, &leave);
        EXPECT_EQ(shown_tooltip(*c.control), nullptr);
    }
}

// Every tooltip of the toolbar, the tab bar and the panels, with the control's visible label where
// it has a fixed one: all in the tooltip text look but the incremental search bar's buttons and the
// restore-chrome button, which show the bare text.
TEST(Tooltips, EveryControlShowsItsTextInItsLook) {
    // Brings up all the panels, then compares the tooltip each button would show with a fixed
    // table. Nothing is hovered; the views are built directly, which avoids a delay for each row.
    MainWindow window(main_window_config({}, Theme::light), default_launch());
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AppState& state = window.state();
    AppSignals& cells = state.cells();
    // Pages and panels are switched on before the buttons are collected further down, because the
    // table names controls that belong to them.
    for (Flag* flag : side_page_flags(cells)) flag->set(true);
    cells.search_results_shown.set(true);
    cells.command_output_shown.set(true);
    cells.workspace_panel_shown.set(true);
    cells.project_panel_shown[0].set(true);
    open_incremental_search(state);
    // Text is entered, selected and copied to put an entry into Clipboard History; the "Remove
    // this Clipboard History entry" row needs one. A document must be active, as its id is
    // dereferenced.
    state.document_views().view(*state.handles.document_store.active_id(), SplitPane::primary)->setText("entry");
    state.document_views().view(*state.handles.document_store.active_id(), SplitPane::primary)->selectAll();
    ASSERT_TRUE(run_builtin_editor_command(state, ShortcutCommand::copy));
    // Lets updates that are still queued take effect, so the buttons they create are included in
    // the search below.
    QApplication::processEvents();

    enum class Look : std::uint8_t { styled, plain };
    // An empty label is not the same as null: "" requires the button to have no text at all, while
    // null skips the label check.
    struct Row {
        const char* tooltip;
        const char* label;  // null where the control shows an icon or a changing label
        Look look = Look::styled;
    };
    // Lets the few unstyled rows below end in a short word; the others take the styled default.
    constexpr Look plain = Look::plain;
    const Row rows[] = {
        {"New (Ctrl+N)", ""},
        {"Open\u2026 (Ctrl+O)", ""},
        {"Save (Ctrl+S)", ""},
        {"Print (Ctrl+P)", ""},
        {"Undo (Ctrl+Z)", ""},
        {"Redo (Ctrl+Y)", ""},
        {"Cut (Ctrl+X)", ""},
        {"Copy (Ctrl+C)", ""},
        {"Paste (Ctrl+V)", ""},
        {"Find (Ctrl+F)", ""},
        {"Word wrap", ""},
        {"Read-only mode", ""},
        {"Show all characters", ""},
        {"Zoom out", ""},
        {"Zoom in", ""},
        {"Restore default zoom", ""},
        {"Previous tab", "\u2039"},
        {"Next tab", "\u203A"},
        {"Show all tabs", "\u25BE"},
        {"Sort by tab order", "Tab"},
        {"Show extension column", "Ext."},
        {"Show path column", "Path"},
        {"Close Document List", "\u00D7"},
        {"Show Document List", "Documents"},
        {"Show Function List", "Functions"},
        {"Show Document Map", "Map"},
        {"Show Markdown Preview", "Preview"},
        {"Show Character Panel", "Chars"},
        {"Show Clipboard History", "Clipboard"},
        {"Close Function List", "\u00D7"},
        {"Highlight the symbol nearest the caret", "\u25CF Follow"},
        {"Clear symbol filter", "\u00D7"},
        {"Clear the symbol filter", nullptr},  // the empty-state card's button; "Clear filter" in its state
        {"Keep symbols in source order", "Line"},
        {"Sort symbols alphabetically", "A\u2013Z"},
        {"Group symbols by kind", "Kind"},
        {"Close Document Map", "\u00D7"},
        {"Close Character Panel", "\u00D7"},
        {"Clear character filter", "\u00D7"},
        {"Pause or resume Clipboard History capture", "Pause"},
        {"Clear Clipboard History", "Clear"},
        {"Close Clipboard History", "\u00D7"},
        {"Remove this Clipboard History entry", "Remove"},
        {"Show Search Results", "Results"},
        {"Show captured command output", "Output"},
        {"Collapse all result groups", "\u2212"},
        {"Expand all result groups", "+"},
        {"Copy search results", "Copy"},
        {"Export Search Results as text, CSV, or Quillmark JSON", "Export\u2026"},
        {"Open a Quillmark Search Results JSON file", "Import\u2026"},
        {"Open selected result files", "Open"},
        {"Copy selected full paths", "Paths"},
        {"Wrap long Search Results lines", "Wrap"},
        {"Clear search results", "Clear"},
        {"Close search results", "\u00D7"},
        {"Open search options", nullptr},
        {"Previous match (Shift+Enter)", "\u2191", plain},
        {"Next match (Enter)", "\u2193", plain},
        {"Close incremental search (Escape)", "\u00D7", plain},
        {"Stop all running external commands", nullptr},
        {"Clear output", "Clear"},
        {"Close output", "\u00D7"},
        {"Open saved and ad hoc commands", "Open Run\u2026"},
        {"Show Folder as Workspace", "Workspace"},
        {"Show Project Panels", "Projects"},
        {"Create a project in this panel", "New project"},
        {"Open a Riroriz++ project workspace", "Open workspace\u2026"},
        {"Recover the workspace panel", nullptr},
        {"Restore window chrome", "+", plain},
    };
    // The expected sheet comes from the tooltip builder itself, so a change of colours or margins
    // does not break the test. It must not be empty, or the styled and plain looks would compare
    // equal.
    const QString styled_sheet = make_tooltip_text_view(QStringLiteral("x"))->styleSheet();
    ASSERT_FALSE(styled_sheet.isEmpty());
    // Collected once for all rows. No events are processed in the loop, so the pointers are used
    // against an unchanged window.
    const QList<QAbstractButton*> buttons = window.findChildren<QAbstractButton*>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tooltip);
        const QString tooltip = QString::fromUtf8(row.tooltip);
        int found = 0;
        for (QAbstractButton* button : buttons) {
            // The view is owned here and deleted at the end of each round; it is never shown.
            const std::unique_ptr<QWidget> view = build_tooltip_view(*button);
            // The cast gives null both for a button without a tooltip and for a view of another
            // type, and such buttons are passed over.
            auto* text = dynamic_cast<PlainLabel*>(view.get());
            if (!text || text->text() != tooltip) continue;
            ++found;
            // Runs for each button with this tooltip, so if several share the text they must all
            // carry the same label and look.
            if (row.label) EXPECT_EQ(button->text().toStdString(), row.label);
            EXPECT_EQ(text->styleSheet(), row.look == Look::styled ? styled_sheet : QString());
            // With plain text format, characters such as "<" or "&" in a tooltip are shown as they
            // are and not read as markup.
            EXPECT_EQ(text->textFormat(), Qt::PlainText);
        }
        // At least one, not exactly one, since several buttons may share a text; zero means the
        // control is absent or its tooltip has changed.
        EXPECT_GE(found, 1);
    }
}

}  // namespace
}  // namespace quillmark::app
