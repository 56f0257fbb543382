// The Preferences window in the main window: one instance opened from the Settings menu, its page
// list, and controls that change the settings at once, on disk, in the labels, the status bar, the
// footer and every open editor; a write the profile refuses is reported as such.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "commands/menu_items.hpp"
#include "editing/completion_commands.hpp"
#include "editing/editor_popup_state.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/split_commands.hpp"
#include "editor_area/editor_area.hpp"
#include "files/file_commands.hpp"
#include "preferences_window/preferences_window.hpp"
#include "preferences_window/profile_switch_runner.hpp"
#include "preferences_window/settings_dialog_cells.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "unprivileged.hpp"
#include "widgets/editor_paint_layer.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/status_bar_view.hpp"
#include "widgets/window_theme.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::read_file_bytes;
using quillmark::testing::ScratchDir;

// Runs a real main window over a profile in a scratch directory and drives its Preferences window
// with simulated mouse clicks and key strokes. A click goes from the control into the shared
// AppState, and the tests then read the outcome in four places: the status text, the footer, the
// editor views and the settings file. Controls are looked up by their full visible text, state
// mark included, so finding one also checks its state. Settings writes have to be waited for
// before the file is read, which file_text() and stored() do.
class PreferencesWindowTest : public ::testing::Test {
protected:
    // The window is built from launch(), which already reads the path members, and `state` is only
    // a reference into that window. The dialogs are replaced before any test body runs, so no test
    // opens a real folder picker or message box.
    PreferencesWindowTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        auto scripted = std::make_unique<testing::ScriptedDialogs>();
        dialogs = scripted.get();
        // Ownership moves to the file commands here; `dialogs` stays a plain pointer for queueing
        // answers and reading what was asked, valid as long as that object is kept there.
        state.file_commands->dialogs = std::move(scripted);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Creates the profile folder but no settings file, so settings.json is absent until a first
    // change is written. It is called during member initialization and may only use members
    // declared before `window`.
    LaunchState launch() {
        std::filesystem::create_directories(profile);
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        launch.profile.profile.settings_path = settings_file;
        return launch;
    }

    void choose_preferences_item() {
        QMenu* settings_menu = menu_titled(window.root_view().menus, "Settings");
        ASSERT_NE(settings_menu, nullptr);
        // The menu is never popped up here, so the signal is emitted by hand to let it prepare its
        // rows as it would for a user.
        emit settings_menu->aboutToShow();
        for (QAction* action : settings_menu->actions()) {
            if (action->text() == QString::fromUtf8("Preferences…")) action->trigger();
        }
    }
    // Null once the window has been closed and destroyed, which is what tests wait for after
    // "Close". The helpers below use the result without a check, so they need an open window.
    QWidget* preferences() { return state.cells().preferences_window.peek().data(); }
    // The match is on the whole text, mark included: "☑ Word wrap" is not found while the label
    // reads "☐ Word wrap". Pages that are not shown keep their buttons as children, so the
    // visibility check is what limits the search to the current page.
    QAbstractButton* control(const QString& label) {
        for (auto* button : preferences()->findChildren<QAbstractButton*>()) {
            if (button->text() == label && button->isVisibleTo(preferences())) return button;
        }
        // Records the failure without ending the test; callers have to cope with the null that
        // follows.
        ADD_FAILURE() << "no visible control " << label.toStdString();
        return nullptr;
    }
    // Because the label carries the mark, each click also asserts the state the control was in
    // before it. With no match nothing is clicked and the failure is already recorded.
    void click(const char* label) {
        if (QAbstractButton* button = control(QString::fromUtf8(label))) QTest::mouseClick(button, Qt::LeftButton);
    }
    // The index is the number in the navigation button's object name, 0 to 23, and it must exist
    // because the lookup is not checked.
    void show_page(int index) {
        QTest::mouseClick(preferences()->findChild<QAbstractButton*>(QStringLiteral("preferences_nav_%1").arg(index)),
                          Qt::LeftButton);
    }
    std::string status() { return state.cells().status_text.peek(); }
    // Adds the document without activating its tab and writes no file under `dir`; only the path
    // is given. The extension in `name` matters to callers: "script.py" gets the Python
    // indentation profile, "notes.txt" does not.
    DocumentId add_file_document(const std::string& name) {
        const auto id = add_document_entry(state, DocumentContent{Rope("text\n"), dir / name});
        EXPECT_TRUE(id.has_value());
        return *id;
    }
    // Takes the document's first view, so it needs a document that already has one. Where a
    // document is open in both panes, ask for the view by pane instead.
    EditorView& view_of(DocumentId id) { return *state.document_views().find(id)->views[0]; }
    // A counter that grows with the requests sent for this document, so callers compare it with an
    // earlier reading instead of expecting a fixed number.
    std::uint64_t syntax_requests(DocumentId id) {
        return state.document_views().find(id)->styling.requests.generation->load();
    }
    std::string footer() {
        return preferences()->findChild<PlainLabel*>(QStringLiteral("preferences_status"))->text().toStdString();
    }
    // Waits for outstanding writes first, otherwise a comparison could see the bytes from before
    // the last click. A file that was never written reads as an empty string.
    std::string file_text() {
        wait_for_settings_writes(state);
        return std::filesystem::exists(settings_file) ? read_file_bytes(settings_file) : "";
    }
    // Parses what is really on disk, not the settings in memory, so it proves a change was saved.
    // The file must exist and parse, since the result is dereferenced unchecked.
    Settings stored() {
        wait_for_settings_writes(state);
        return *deserialize_settings_text(read_file_bytes(settings_file));
    }

    // The order of these members matters. `dir`, `profile` and `settings_file` must come before
    // `window`, whose construction calls launch() and reads them, and `state` must come after it.
    // Destruction runs backwards, so the window is gone before its scratch directory.
    ScratchDir dir;
    std::filesystem::path profile = dir / "profile";
    std::filesystem::path settings_file = profile / "settings.json";
    MainWindow window;
    AppState& state;
    testing::ScriptedDialogs* dialogs = nullptr;
};

TEST_F(PreferencesWindowTest, SettingsMenuOpensOneWindowWithTheBuiltPagesListed) {
    choose_preferences_item();
    QWidget* first = preferences();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(first->size(), QSize(920, 680));
    // Leaves the "General" page, so that the second opening below has a page to come back from.
    show_page(2);
    EXPECT_EQ(settings_dialog_cells(state).preferences_page.peek(), PreferencePageId::tab_bar);
    EXPECT_TRUE(first->findChild<QWidget*>(QStringLiteral("preferences_page_2"))->isVisibleTo(first));
    EXPECT_FALSE(first->findChild<QWidget*>(QStringLiteral("preferences_page_0"))->isVisibleTo(first));

    // Again: the same window, back on "General".
    choose_preferences_item();
    EXPECT_EQ(preferences(), first);
    EXPECT_EQ(settings_dialog_cells(state).preferences_page.peek(), PreferencePageId::general);
    EXPECT_TRUE(first->findChild<QWidget*>(QStringLiteral("preferences_page_0"))->isVisibleTo(first));
    int windows = 0;
    // Counts visible top-level windows by title, each match adding 1, which would also catch a
    // second window that the state no longer points to.
    for (QWidget* top : QApplication::topLevelWidgets())
        windows += top->isVisible() && top->windowTitle() == QStringLiteral("Preferences");
    EXPECT_EQ(windows, 1);

    // All 24 pages are listed, each with its page.
    for (int index = 0; index < 24; ++index) {
        EXPECT_NE(first->findChild<QWidget*>(QStringLiteral("preferences_nav_%1").arg(index)), nullptr) << index;
        EXPECT_NE(first->findChild<QWidget*>(QStringLiteral("preferences_page_%1").arg(index)), nullptr) << index;
    }

    click("Close");
    // The window goes away through the event loop, so its pointer turns null some time after the
    // click and has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return preferences() == nullptr; }, 5'000));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(PreferencesWindowTest, ControlsPersistAtOnceAndEveryViewFollows) {
    open_preferences(state, PreferencePageId::toolbar);
    click("☑ Show toolbar");
    EXPECT_EQ(status(), "Toolbar visibility toggled");
    EXPECT_EQ(footer(), "Toolbar visibility toggled");
    EXPECT_FALSE(stored().interface.show_toolbar);
    // The same control under its new mark: the label has been redrawn from the changed setting.
    EXPECT_NE(control(QString::fromUtf8("☐ Show toolbar")), nullptr);
    // Exactly one change so far, so the trigger stands at 1; a click that announced itself twice
    // would give 2.
    EXPECT_EQ(state.cells().settings_trigger.peek(), 1u);
    // The status cell holds the text at once, but the bar that displays it catches up through the
    // event loop, hence the wait below.
    auto* bar = window.findChild<StatusBarView*>();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return bar->summary_cell()->text().toStdString().find("Toolbar visibility toggled") != std::string::npos;
        },
        5'000));

    // The restore compares: the bars are already shown after a second toggle.
    click("☐ Show toolbar");
    // Taken after the second toggle, when the toolbar settings equal the defaults again; restoring
    // them must leave these bytes as they are.
    const std::string before = file_text();
    click("Restore toolbar defaults");
    EXPECT_EQ(status(), "Toolbar defaults restored (already selected)");
    EXPECT_EQ(file_text(), before);

    // A label changed elsewhere (the View menu's command writes the same field) follows.
    open_preferences(state, PreferencePageId::editing_2);
    // Writes the field directly and then raises the revision, as a change from outside this window
    // would. No control is clicked, so the label can only follow through the revision.
    state.handles.settings.settings.editor.word_wrap = true;
    state.cells().settings_revision.update([](std::uint64_t& n) { ++n; });
    EXPECT_NE(control(QString::fromUtf8("☑ Word wrap")), nullptr);

    // The theme reaches the main window, the Preferences window and the file.
    open_preferences(state, PreferencePageId::dark_mode);
    click("○ Dark mode");
    EXPECT_EQ(status(), "Dark theme enabled");
    EXPECT_EQ(window.property(theme_property).toString(), QStringLiteral("dark"));
    EXPECT_EQ(preferences()->property(theme_property).toString(), QStringLiteral("dark"));
    EXPECT_EQ(stored().editor.theme, Theme::dark);
    // The mark is now filled, and choosing the selected theme again is answered with the "already
    // selected" text.
    click("● Dark mode");
    EXPECT_EQ(status(), "Dark theme enabled (already selected)");
}

// What a window shows of its preferences: an untitled tab with a first line and an active file.
void prepare_probe_documents(MainWindow& window, const std::filesystem::path& file) {
    // The untitled tab gets a first line so that the tab name option has something to show, and
    // the file becomes active so that the title bar and editor probes have a document with a path.
    // Both the first window and the restarted one need this same setup for their probes to be
    // comparable.
    AppState& state = window.state();
    const DocumentId untitled = *state.handles.document_store.active_id();
    EditorView& view = *state.document_views().view(untitled, SplitPane::primary);
    view.SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0ul, "alpha beta\n");
    state.document_views().buffer(untitled)->end_edit_step();
    const auto id = add_document_entry(state, DocumentContent{Rope("text\n"), file});
    // Inside a helper this assertion only leaves the helper; the calling test goes on with the
    // failure recorded.
    ASSERT_TRUE(id.has_value());
    activate_document_tab(state, *id);
}

// Every control the table names changes what the window shows at once, and a window started
// afterwards from the stored settings shows the same: nothing is only written to the file.
TEST_F(PreferencesWindowTest, EveryControlTakesEffectAtOnceAndAfterARestart) {
    using Sci = QsciScintillaBase;
    using Probe = std::function<std::string(MainWindow&)>;
    // isHidden() tells whether the widget itself was hidden, whatever its parents do, so a button
    // inside a hidden bar is still judged by its own state. A missing widget gives its own text
    // instead of a crash.
    const auto shown = [](const char* name) -> Probe {
        return [name](MainWindow& w) {
            auto* widget = w.findChild<QWidget*>(QString::fromLatin1(name));
            return widget == nullptr ? std::string("missing") : std::string(widget->isHidden() ? "hidden" : "shown");
        };
    };
    // Asks the component of the active document's primary view for the value in force, so a
    // setting that was stored but not passed on shows up as unchanged.
    const auto editor = [](int message, std::uintptr_t argument = 0) -> Probe {
        return [message, argument](MainWindow& w) {
            AppState& s = w.state();
            EditorView* view = s.document_views().view(*s.handles.document_store.active_id(), SplitPane::primary);
            return std::to_string(view->SendScintilla(message, argument));
        };
    };
    // What the editor's own paint layer draws over the text (end-of-line marks, wrap symbols and
    // the current line's frame are ours, not the component's).
    const auto painted = [](std::function<std::string(const EditorPaintOptions&)> read) -> Probe {
        // The view is looked up on each call, not captured, because the same probe is run on the
        // first window and later on the restarted one.
        return [read](MainWindow& w) {
            AppState& s = w.state();
            EditorView* view = s.document_views().view(*s.handles.document_store.active_id(), SplitPane::primary);
            auto* layer = view->findChild<EditorPaintLayer*>();
            return layer == nullptr ? std::string("missing") : read(layer->options());
        };
    };
    // Joins the tab labels with "|", so a change in one name changes the whole string.
    const Probe tab_texts = [](MainWindow& w) {
        std::string texts;
        for (auto* label : w.findChildren<QLabel*>(QStringLiteral("tab_text")))
            texts += label->text().toStdString() + "|";
        return texts;
    };
    const Probe tab_bar_height = [](MainWindow& w) {
        return std::to_string(w.findChild<QWidget*>(QStringLiteral("tab_bar"))->maximumHeight());
    };
    // Emits aboutToShow before reading, so the rows reflect the current settings without the menu
    // being opened.
    const Probe language_menu = [](MainWindow& w) {
        for (QAction* item : w.menuBar()->actions()) {
            if (item->text() != QStringLiteral("Language") || item->menu() == nullptr) continue;
            emit item->menu()->aboutToShow();
            std::string rows;
            for (QAction* row : item->menu()->actions()) rows += row->text().toStdString() + "|";
            return rows;
        }
        return std::string("missing");
    };
    struct Row {
        const char* label;  // without its mark
        Probe probe;
    };
    // The clicks add up: each row starts from what the rows before it left behind. A new row
    // therefore has to change its own probe in that accumulated state, not only from the defaults.
    const Row rows[] = {
        {"Show toolbar", shown("toolbar")},
        {"Show status bar", shown("qm_status_bar")},
        {"Show close button on each tab", shown("tab_close")},
        {"Reduce tab bar height", tab_bar_height},
        {"Use first line for untitled tab names", tab_texts},
        {"Show tab bar", shown("tab_bar")},
        {"Use spaces", editor(Sci::SCI_GETUSETABS)},
        {"8", editor(Sci::SCI_GETTABWIDTH)},
        {"Word wrap", editor(Sci::SCI_GETWRAPMODE)},
        {"Space and tab symbols", editor(Sci::SCI_GETVIEWWS)},
        {"End-of-line symbols",
         painted([](const EditorPaintOptions& o) { return std::to_string(o.show_end_of_line); })},
        {"Show wrap continuation symbols",
         painted([](const EditorPaintOptions& o) { return std::to_string(o.show_wrap_symbols); })},
        {"Show indent guides", editor(Sci::SCI_GETINDENTATIONGUIDES)},
        {"Display line numbers", editor(Sci::SCI_GETMARGINWIDTHN, 0)},
        {"Frame",
         painted([](const EditorPaintOptions& o) { return std::to_string(o.current_line_frame.has_value()); })},
        {"Dark mode", [](MainWindow& w) { return w.property(theme_property).toString().toStdString(); }},
        {"Show only filename in title bar", [](MainWindow& w) { return w.windowTitle().toStdString(); }},
        {"Flat language list", language_menu},
    };
    prepare_probe_documents(window, dir / "probe.txt");
    open_preferences(state, PreferencePageId::general);
    // The control whose label, after its mark and a blank, is `label`, on whichever page holds it.
    const auto find_control = [&](const QString& label) -> QAbstractButton* {
        // Goes through the pages by clicking the navigation and stops on the page that holds the
        // control, leaving it shown so that the caller can click it.
        for (int page = 0; page < 24; ++page) {
            show_page(page);
            for (auto* button : preferences()->findChildren<QAbstractButton*>()) {
                const QString text = button->text();
                // The length test makes the match exact: "8" needs a text of 3 characters such as
                // "○ 8", so a longer label that merely ends in 8 is passed over. It also comes
                // before text[1], which guarantees that this index exists.
                if (button->isVisibleTo(preferences()) && text.size() == label.size() + 2 && text.endsWith(label) &&
                    text[1] == QLatin1Char(' '))
                    return button;
            }
        }
        return nullptr;
    };
    for (const Row& row : rows) {
        QAbstractButton* button = find_control(QString::fromUtf8(row.label));
        ASSERT_NE(button, nullptr) << row.label;
        // Read after the control was found, so turning the pages cannot be mistaken for an effect
        // of the click.
        const std::string before = row.probe(window);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_NE(row.probe(window), before) << row.label << " changed nothing the window shows";
    }
    std::vector<std::string> now;
    // Collected again after the last click, because a later control may also alter what an earlier
    // probe reads.
    for (const Row& row : rows) now.push_back(row.probe(window));

    LaunchState again;
    // Comes from the file after its writes are done, so a choice that only lived in memory is lost
    // here and fails the comparison.
    again.profile.profile.settings = stored();
    again.profile.profile.settings_path = settings_file;
    // Built with Theme::light just like the first window, so the dark theme expected below has to
    // come from the stored settings.
    MainWindow restarted(main_window_config({}, Theme::light), std::move(again));
    restarted.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&restarted));
    prepare_probe_documents(restarted, dir / "probe.txt");
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(rows[i].probe(restarted), now[i]) << rows[i].label << " after a restart";
}

// At the window's own size every page fits the page area's width: no field is cut off behind a
// horizontal scroll bar.
TEST_F(PreferencesWindowTest, EveryPageFitsTheWindowWidth) {
    open_preferences(state, PreferencePageId::general);
    ASSERT_EQ(preferences()->size(), QSize(920, 680));
    auto* area = preferences()->findChild<QScrollArea*>(QStringLiteral("preferences_page_area"));
    ASSERT_NE(area, nullptr);
    for (int index = 0; index < 24; ++index) {
        show_page(index);
        // Lets the newly shown page be laid out before its widths are measured.
        QCoreApplication::processEvents();
        auto* page = preferences()->findChild<QWidget*>(QStringLiteral("preferences_page_%1").arg(index));
        // The minimum hint is the width below which the page cannot shrink, and the size hint is
        // the width it would like. Holding both within the viewport, 0 to 23, keeps the horizontal
        // scroll bar away.
        EXPECT_LE(page->minimumSizeHint().width(), area->viewport()->width()) << "page " << index;
        EXPECT_LE(page->sizeHint().width(), area->viewport()->width()) << "page " << index;
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "page " << index;
    }
}

TEST_F(PreferencesWindowTest, TheFooterFollowsTheStatusText) {
    // Set before the window exists: the footer has to pick up the current text on opening, not
    // only later changes.
    set_status_text(state, "Modified");
    open_preferences(state, PreferencePageId::toolbar);
    EXPECT_EQ(footer(), "Modified");
    click("☑ Show status bar");
    EXPECT_EQ(footer(), "Status bar visibility toggled");
}

TEST_F(PreferencesWindowTest, FontSizeStepsReachTheEditorWithinTheZoomLimits) {
    // A fresh window already has an active document, which is why the value can be dereferenced
    // directly.
    const DocumentId id = *state.cells().active_document.peek();
    EditorView* view = state.document_views().view(id, SplitPane::primary);
    ASSERT_NE(view, nullptr);
    // Reads the zoom the component really uses. The displayed size is the stored font size plus
    // this zoom, which the sums below rely on.
    const auto zoom = [&] { return static_cast<int>(view->SendScintilla(QsciScintillaBase::SCI_GETZOOM)); };
    open_preferences(state, PreferencePageId::general);
    // Font 11 at zoom step -10: "−" stores 10 and the editor shows size 1, not 0.
    state.handles.settings.settings.editor.font_size = 11;
    // With size 10 after the click, a step of -10 would display 10 - 10 = 0. The editor has to
    // hold its zoom at -9, so that 10 + -9 gives 1.
    state.cells().editor_zoom.set(-10);
    click("−");
    EXPECT_EQ(state.handles.settings.settings.editor.font_size, 10);
    EXPECT_EQ(10 + zoom(), 1);
    bool label_shown = false;
    for (auto* label : preferences()->findChildren<PlainLabel*>())
        label_shown |= label->text() == QStringLiteral("Editor font size: 10 pt");
    EXPECT_TRUE(label_shown);  // the stored size, not the displayed one
    // 10 is the smallest size this control stores, so a further step down changes nothing and says
    // so.
    click("−");
    EXPECT_EQ(status(), "Editor font size decreased (already selected)");
    // Font 31 at zoom step 60: "+" stores 32 and the editor shows 92.
    state.handles.settings.settings.editor.font_size = 31;
    // 32 + 60 = 92, so at this end the zoom step is applied in full.
    state.cells().editor_zoom.set(60);
    click("+");
    EXPECT_EQ(stored().editor.font_size, 32);
    EXPECT_EQ(32 + zoom(), 92);
}

TEST_F(PreferencesWindowTest, RefusedWriteIsReportedAndNeverShownAsSaved) {
    open_preferences(state, PreferencePageId::editing_2);
    click("☐ Word wrap");
    ASSERT_EQ(status(), "Word wrap toggled");
    // The last good state of the file: every refused write below must leave exactly these bytes.
    const std::string saved = file_text();

    // A profile folder the program may not write into.
    ASSERT_EQ(::chmod(profile.c_str(), 0555), 0);
    // Root ignores the folder's mode, so the refusal only happens for an ordinary user. The
    // scratch directory is handed over first so that this user can still reach it.
    quillmark::testing::hand_over_to_unprivileged(dir.path());
    {
        // Lasts for the braces only: the click and its write attempt run without privileges, the
        // checks after it with the original ones.
        quillmark::testing::UnprivilegedScope user;
        click("☐ End-of-line symbols");
    }
    EXPECT_TRUE(status().starts_with("Settings could not be saved: ")) << status();
    EXPECT_EQ(footer(), status());
    EXPECT_EQ(file_text(), saved);
    // The change holds for this run, and the label shows it.
    EXPECT_TRUE(state.handles.settings.settings.editor.show_end_of_line);
    EXPECT_NE(control(QString::fromUtf8("☑ End-of-line symbols")), nullptr);

    // The page with a message line shows the refusal there too, not "… saved.".
    open_preferences(state, PreferencePageId::file_association);
    auto* session = preferences()->findChild<QLineEdit*>(QStringLiteral("extension_session_text"));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->text(), QStringLiteral("qmsession"));
    // Typed behind the existing text, giving "qmsession, notes", a list that differs from the
    // stored one and so leads to a write.
    QTest::keyClicks(session, ", notes");
    {
        quillmark::testing::UnprivilegedScope user;
        click("Apply extension lists");
    }
    auto* message = preferences()->findChild<PlainLabel*>(QStringLiteral("extension_message"));
    EXPECT_EQ(message->text().toStdString(), status());
    EXPECT_TRUE(status().starts_with("Settings could not be saved: ")) << status();
    EXPECT_EQ(file_text(), saved);

    // While a profile change runs, nothing is written either.
    ::chmod(profile.c_str(), 0755);
    // The folder is writable again by now, so the flag alone accounts for the refusal that
    // follows.
    state.handles.profile.change_in_progress = true;
    open_preferences(state, PreferencePageId::language);
    click("☑ Python");
    EXPECT_EQ(status(), "A profile change is in progress; this settings change was not saved");
    EXPECT_EQ(file_text(), saved);
    state.handles.profile.change_in_progress = false;
    // The refused click had already cleared the mark in memory, so this one sets it again. The
    // write that follows also carries the end-of-line choice refused earlier.
    click("☐ Python");
    EXPECT_EQ(status(), "Language menu availability updated");
    EXPECT_TRUE(stored().editor.show_end_of_line);  // the whole record, earlier changes included
}

TEST_F(PreferencesWindowTest, FolderPickerAndFileAssociationThroughTheWindow) {
    open_preferences(state, PreferencePageId::default_directory);
    const std::string before = status();
    // No folder has been queued, so the scripted picker answers as if cancelled, though its title
    // is still recorded.
    click("Choose folder…");
    EXPECT_EQ(dialogs->folder_titles, std::vector<std::string>{"Select a default Open and Save directory"});
    EXPECT_EQ(status(), before);  // cancelled: nothing reported
    // One answer for the next picker. Choosing the fixed directory below asks for a folder, since
    // the cancelled attempt left none.
    dialogs->folder_paths.push_back(dir.path());
    click("○ Always use this directory");
    EXPECT_EQ(status(), "Fixed file-dialog directory selected");
    EXPECT_EQ(stored().default_directory.directory, dir.path());
    EXPECT_NE(control(QString::fromUtf8("● Always use this directory")), nullptr);

    open_preferences(state, PreferencePageId::file_association);
    auto* session = preferences()->findChild<QLineEdit*>(QStringLiteral("extension_session_text"));
    session->clear();
    // "xml" is also in the workspace list, and the two lists may not share an extension, so Apply
    // answers with an error in the message line.
    QTest::keyClicks(session, "xml");
    click("Apply extension lists");
    auto* message = preferences()->findChild<PlainLabel*>(QStringLiteral("extension_message"));
    EXPECT_EQ(message->text(), QStringLiteral("session and project-workspace extension lists must not overlap"));
    session->clear();
    // Shows the clean-up of typed lists: the leading dot is dropped, capitals become small and a
    // semicolon separates as well as a comma. ".BAK;qmsession" is therefore stored as "bak" and
    // "qmsession", and the field is rewritten as "bak, qmsession".
    QTest::keyClicks(session, ".BAK;qmsession");
    click("Apply extension lists");
    EXPECT_EQ(session->text(), QStringLiteral("bak, qmsession"));
    EXPECT_EQ(message->text(), QStringLiteral("Session and Project Panel workspace extensions saved."));
    EXPECT_EQ(stored().session_extensions.session, (std::vector<std::string>{"bak", "qmsession"}));

    click("Open Windows Default Apps…");
    ASSERT_FALSE(dialogs->messages.empty());
    EXPECT_EQ(dialogs->messages.back(), "Could not open application settings");
}

}  // namespace
}  // namespace quillmark::app

namespace quillmark::app {
namespace {

TEST_F(PreferencesWindowTest, LanguageOverridesReachNewIndentationAndAutoIndentReachesOpenEditors) {
    const DocumentId text_document = add_file_document("notes.txt");
    open_preferences(state, PreferencePageId::indentation);
    // Picks the language that the size and space controls below apply to; this is a choice in the
    // window, not yet a changed setting.
    click("○ Python");
    click("○ 2");
    EXPECT_EQ(status(), "Indent size set to 2");
    click("○ Space character(s)");
    EXPECT_EQ(stored().indentation.overrides.at(LanguageId::python), (IndentationProfile{2, true}));
    // The override belongs to Python alone, so the open text document keeps its width of 4.
    EXPECT_EQ(view_of(text_document).tabWidth(), 4);
    // Opened after the override was stored, so its view must start with 2 columns and spaces.
    const DocumentId python = add_file_document("script.py");
    EXPECT_EQ(view_of(python).tabWidth(), 2);
    EXPECT_FALSE(view_of(python).indentationsUseTabs());
    EXPECT_EQ(view_of(text_document).tabWidth(), 4);
    EXPECT_TRUE(view_of(text_document).indentationsUseTabs());
    click("○ 8");  // an open Python editor follows its profile at once
    EXPECT_EQ(view_of(python).tabWidth(), 8);
    EXPECT_EQ(view_of(text_document).tabWidth(), 4);

    // The choice outlives the window; auto-indent reaches the editors already open.
    click("Close");
    EXPECT_TRUE(QTest::qWaitFor([&] { return preferences() == nullptr; }, 5'000));
    open_preferences(state, PreferencePageId::indentation);
    // The window was destroyed and built again, yet Python is still the chosen language, so that
    // choice lives outside the window's widgets.
    EXPECT_NE(control(QString::fromUtf8("● Python")), nullptr);
    click("○ None");
    EXPECT_EQ(status(), "No auto-indent selected");
    EXPECT_FALSE(view_of(python).autoIndent());
    click("● None");
    EXPECT_EQ(status(), "No auto-indent already selected");
    // Undoes both kinds of change at once: auto-indent comes back, and Python goes from its
    // override of 8 to the default 4.
    click("Restore all indentation defaults");
    EXPECT_TRUE(view_of(text_document).autoIndent());
    EXPECT_EQ(view_of(python).tabWidth(), 4);
}

TEST_F(PreferencesWindowTest, CompletionChoicesCloseThePopupAndOneControlTurnsBothQuotes) {
    open_preferences(state, PreferencePageId::auto_completion);
    // The popup state is set by hand, without typing in an editor, so only the clicks below can
    // clear it.
    completion_commands(state).completion_popup.set(CompletionPopupState{{"alpha", "beta"}});
    // An auto-insert option has no bearing on the word list, so the popup must survive it;
    // changing the completion source below closes it.
    click("○ Parentheses ( )");
    EXPECT_TRUE(completion_commands(state).completion_popup.peek().has_value());
    click("○ Words");
    EXPECT_EQ(status(), "Automatic completion uses document words");
    EXPECT_FALSE(completion_commands(state).completion_popup.peek().has_value());
    // One label stands for two stored fields, which have to be switched on and off together.
    click("○ Single and double quotes");
    EXPECT_TRUE(stored().auto_insert.single_quotes && stored().auto_insert.double_quotes);
    click("● Single and double quotes");
    EXPECT_FALSE(stored().auto_insert.single_quotes || stored().auto_insert.double_quotes);
}

TEST_F(PreferencesWindowTest, ALinkOptionSendsOneSyntaxRequestPerDocument) {
    std::vector<DocumentId> ids;
    for (const char* name : {"a.txt", "b.md", "c.py"}) ids.push_back(add_file_document(name));
    open_preferences(state, PreferencePageId::cloud_and_link);
    std::vector<std::uint64_t> before;
    // Opening the documents and the window may have sent requests already, so the counts start
    // from here.
    for (const DocumentId id : ids) before.push_back(syntax_requests(id));
    click("○ No underline");
    EXPECT_EQ(status(), "Clickable links use a background highlight");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Exactly one more: a document without a request would keep its old link look, and two
        // would mean its styling was asked for twice.
        EXPECT_EQ(syntax_requests(ids[i]), before[i] + 1) << i;
        EXPECT_EQ(state.document_views().find(ids[i])->styling.syntax.clone_link_options().indicator,
                  LinkIndicator::background);
    }
    click("● No underline");
    EXPECT_EQ(status(), "Clickable links use a background highlight (already selected)");
    // Still one above the start, so choosing the selected option again sends no request.
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(syntax_requests(ids[i]), before[i] + 1) << i;
}

TEST_F(PreferencesWindowTest, TextFieldsTakeTheirOwnWidths) {
    struct WidthCase {
        int page;
        const char* draft;
        int width;
    };
    const WidthCase cases[] = {
        {18, "date_time_short_text", 350}, {19, "delimiter_chars_text", 420}, {19, "delimiter_open_text", 60},
        {20, "large_file_size_text", 90},  {21, "link_schemes_text", 500},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.draft);
        // The page number is cast straight to the page id, so these numbers must follow the
        // enumeration's values if pages are ever moved.
        open_preferences(state, PreferencePageId{static_cast<std::uint8_t>(c.page)});
        auto* field = preferences()->findChild<QLineEdit*>(QString::fromLatin1(c.draft));
        ASSERT_NE(field, nullptr);
        (void)QTest::qWaitFor([&] { return field->isVisible() && field->width() == c.width; }, 2'000);
        // The outcome of the wait is ignored on purpose: after a timeout this comparison reports
        // the width that was actually reached.
        EXPECT_EQ(field->width(), c.width);
    }
}

TEST_F(PreferencesWindowTest, AClickRestylesOnlyTheShownEditorViewsWhoseLookItChanges) {
    // Three views: a in the first pane, b in both (hidden behind a in the first).
    const DocumentId a = add_file_document("a.txt");
    const DocumentId b = add_file_document("b.txt");
    activate_document_tab(state, b);
    // The split is made while b is active, which puts b in the second pane too. Activating a in
    // the first pane afterwards hides b's view there.
    set_split_orientation(state, SplitOrientation::side_by_side);
    set_active_view(state, SplitPane::primary);
    activate_document_tab(state, a);
    std::vector<EditorView*> views;
    for (const auto& [id, pane] :
         {std::pair{a, SplitPane::primary}, std::pair{b, SplitPane::primary}, std::pair{b, SplitPane::secondary}}) {
        // The views are kept in the order a first pane, b first pane, b second pane; views[1], the
        // hidden one, is singled out further down.
        views.push_back(state.document_views().ensure_view(id, pane));
        ASSERT_NE(views.back(), nullptr);
    }
    const auto counts = [&] {
        std::vector<std::uint64_t> out;
        for (EditorView* view : views) out.push_back(editor_view_restyle_count(*view));
        return out;
    };
    struct ClickCase {
        int page;
        const char* label;
        bool changes_look;
    };
    const ClickCase cases[] = {
        {21, "○ No underline", false},
        {1, "☑ Show status bar", false},
        {4, "☐ Word wrap", true},
        {4, "☑ Word wrap", true},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.label);
        open_preferences(state, PreferencePageId{static_cast<std::uint8_t>(c.page)});
        // Read after the page has opened, so only the click itself can account for a difference.
        std::vector<std::uint64_t> expected = counts();
        // Adds 1 only where the option changes the look and the view is visible. For "☐ Word wrap"
        // the first and third counts rise by one and the second stays; for the status bar none
        // does.
        for (std::size_t i = 0; i < views.size(); ++i) expected[i] += c.changes_look && views[i]->isVisible();
        click(c.label);
        EXPECT_EQ(counts(), expected);
        for (EditorView* view : views) {
            if (view->isVisible()) {
                EXPECT_EQ(view->wrapMode() != QsciScintilla::WrapNone, stored().editor.word_wrap);
            }
        }
    }
    // The hidden view took neither change; it takes the look in force when it shows.
    EXPECT_FALSE(views[1]->isVisible());
    // Turns word wrap on for the second time, the third change in a row that the hidden view does
    // not take.
    click("☐ Word wrap");
    const std::uint64_t hidden = editor_view_restyle_count(*views[1]);
    // The first pane is still the active one, so this brings b's hidden view forward there. Three
    // missed changes cost it one restyle, straight to the current look.
    activate_document_tab(state, b);
    EXPECT_TRUE(views[1]->isVisible());
    EXPECT_EQ(editor_view_restyle_count(*views[1]), hidden + 1);
    EXPECT_NE(views[1]->wrapMode(), QsciScintilla::WrapNone);
}

TEST_F(PreferencesWindowTest, ProfileSwitchesRunOnTheirThreadAndRefuseASecondOne) {
    const std::filesystem::path local = dir / "local";
    std::filesystem::create_directories(local);
    state.handles.profile.local_folder = local;
    // Holds the replaced work back until the test lets it go, so the state during a running switch
    // can be checked without depending on timing.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const ProfileSwitchWork real = profile_switch_work();
    profile_switch_work() = [real, released](const ProfileSwitchRequest& request) {
        released.wait();
        return real(request);
    };
    open_preferences(state, PreferencePageId::cloud_and_link);
    // Replaces the queue with a single answer, so exactly one picker call is served.
    dialogs->folder_paths = {local};  // the local folder itself cannot be the custom profile
    click("Select custom profile…");
    EXPECT_EQ(dialogs->folder_titles, std::vector<std::string>{"Select a synchronized profile directory"});
    EXPECT_EQ(status(), "Validating the selected custom profile…");
    EXPECT_TRUE(state.handles.profile.change_in_progress);
    // Refused because the first switch is still held back; its own result is not disturbed, as the
    // status after the release shows.
    click("Use local profile");
    EXPECT_EQ(status(), "A profile change is already in progress");
    // Preference writes wait for the switch.
    click("○ Enable fullbox mode");
    EXPECT_TRUE(status().find("not saved") != std::string::npos) << status();
    // Has to come before the wait below, since the switch cannot finish while the work is blocked.
    release.set_value();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.handles.profile.change_in_progress; }, 10'000));
    // The hook is shared by the whole program, so the real work is put back for the rest of this
    // test and for later ones, once no switch is running.
    profile_switch_work() = real;
    EXPECT_EQ(status(), "Custom profile was not enabled: the custom profile root resolves to the local profile");

    click("Use local profile");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.handles.profile.change_in_progress; }, 10'000));
    EXPECT_EQ(status(), "Local profile selected; restart Quillmark to activate it");
    // An empty answer stands for a cancelled picker: no switch starts and the earlier status text
    // stays.
    dialogs->folder_paths = {std::nullopt};
    click("Select custom profile…");
    EXPECT_EQ(status(), "Local profile selected; restart Quillmark to activate it");  // cancelled: nothing
    EXPECT_FALSE(state.handles.profile.change_in_progress);
}

TEST_F(PreferencesWindowTest, DatePreviewsFollowTheTypedFormats) {
    const char* saved_tz = std::getenv("TZ");
    // Copied because the pointer from getenv may no longer hold the old value once setenv has run.
    const std::string previous = saved_tz ? saved_tz : "";
    // The preview shows the local offset, so the zone is fixed to make "%:z" come out as "+00:00"
    // on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    open_preferences(state, PreferencePageId::multi_instance_and_date);
    auto* field = preferences()->findChild<QLineEdit*>(QStringLiteral("date_time_short_text"));
    ASSERT_NE(field, nullptr);
    // Selects the old format so that the typed text replaces it instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("%:z %%"));
    const auto shown = [&](const QString& text) {
        for (auto* label : preferences()->findChildren<PlainLabel*>())
            if (label->text() == text && label->isVisibleTo(preferences())) return true;
        return false;
    };
    // "%:z %%" gives the offset, a blank and one percent sign. The preview follows the typing;
    // nothing has been applied yet.
    EXPECT_TRUE(shown(QStringLiteral("Preview: +00:00 %")));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("%Q"));
    EXPECT_TRUE(shown(QStringLiteral("Invalid: The date/time format contains an invalid or incomplete directive")));
    // Checks the format again and names the field in its answer, while the preview's own message
    // does not.
    click("Apply");
    EXPECT_TRUE(shown(
        QStringLiteral("Short format is invalid: The date/time format contains an invalid or incomplete directive.")));
    click("Reset defaults");
    EXPECT_EQ(field->text(), QStringLiteral("%Y-%m-%d %H:%M"));
    // Neither the refused Apply nor a reset to the defaults already in force leaves a settings
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(settings_file));
    // A variable that was not set has to be removed, not set to an empty text, because an empty TZ
    // means UTC and not the system's zone. The tzset() at the end makes the restored value take
    // effect.
    if (saved_tz) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
}  // namespace quillmark::app
