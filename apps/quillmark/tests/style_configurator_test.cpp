// The Style Configurator in the main window: one window from the Settings menu, its selection
// following the active document, toggles and typing reaching the badge, counter and preview at
// once, Apply reaching every view of every open document and the settings file, the refusals
// keeping the window open with nothing stored, and the theme buttons reloading the fields. Also
// the Custom matched pairs bar the Preferences window opens and the search-engine bar of
// Edit > On Selection, both in the main window's column.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <string>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/split_commands.hpp"
#include "fit_checks.hpp"
#include "preferences_window/preferences_window.hpp"
#include "preferences_window/settings_dialog_cells.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/languages/style_palette.hpp"
#include "quillmark/preferences/editing_preferences.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "shell/main_window.hpp"
#include "style_configurator/style_configurator.hpp"
#include "syntax/syntax_styling.hpp"
#include "test_paths.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;
using quillmark::testing::read_file_bytes;
using quillmark::testing::ScratchDir;

// Fixture with a real main window over a scratch profile. The tests act through menus, mouse
// clicks and typed keys, and then read the result in three places: the shared style fields, the
// settings in memory and the settings file on disk.
class StyleConfiguratorTest : public ::testing::Test {
protected:
    StyleConfiguratorTest()
        : python_file(dir.write("a.py", "def f():\n    return 1\n")),
          text_file(dir.write("notes.txt", "plain words\n")),
          window(main_window_config({}, Theme::light), launch()),
          state(window.state()) {
        // Clicks and visibility checks need a window that is really on screen, so the constructor
        // waits for the exposure before a test body runs.
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    LaunchState launch() {
        // Just the folder is made here. The settings file does not exist until something is
        // stored, and the helpers that read it have to allow for that.
        std::filesystem::create_directories(profile);
        LaunchState launch;
        launch.launch_targets = DocumentLaunchTargets{{python_file, text_file}, {}};
        launch.profile.profile.settings = default_settings();
        launch.profile.profile.settings_path = settings_file;
        // The launch state keeps a pointer to the fixture's clock, so the clock has to be built
        // before the window and outlive it.
        launch.clock = &clock;
        return launch;
    }

    DocumentId open(const std::filesystem::path& path) {
        std::optional<DocumentId> id;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The lookup is assigned inside the condition, so the id found by the last poll is
                // the one returned. After ten seconds without a match the expectation fails and
                // the caller gets 0.
                return (id = state.handles.document_store.find_document_by_path(std::filesystem::canonical(path)))
                    .has_value();
            },
            10'000));
        return id.value_or(0);
    }
    // The launch opens both files, and each one opened becomes the active tab, so a test that
    // picks a tab waits for both first. A document's language is known once its text has loaded;
    // the window opens on that language.
    DocumentId open_python() {
        (void)open(text_file);
        const DocumentId id = open(python_file);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                DocumentWindowParts* parts = state.document_views().find(id);
                // The parts may not exist yet while the document is loading, so the pointer is
                // tested before the language is read.
                return parts && parts->styling.syntax.document_language().language == LanguageId::python;
            },
            10'000));
        return id;
    }
    void choose_menu_item() {
        // The menu is picked by its position, so adding or moving a menu ahead of it means
        // changing this index.
        QMenu* settings_menu = window.root_view().menus.at(6);
        emit settings_menu->aboutToShow();  // the menu is filled as it opens
        for (QAction* action : settings_menu->actions()) {
            if (action->text() == QString::fromUtf8("Style Configurator…")) action->trigger();
        }
    }
    // 960 by 720, wider only where this system's font needs more for the panels' contents.
    static QSize opening_size(const QWidget& window) { return {std::max(960, window.minimumSizeHint().width()), 720}; }
    // Null while no configurator is open, which is what the tests wait for after Cancel and Save &
    // Close. The helpers below use the pointer unchecked and therefore need an open window.
    QWidget* configurator() { return state.cells().style_configurator_window.peek().data(); }
    QAbstractButton* control(const QString& label) {
        for (auto* button : configurator()->findChildren<QAbstractButton*>()) {
            // Qt reads a single ampersand in a button's text as a shortcut mark, so a caption that
            // shows one holds two: "Save & Close" is also looked for as "Save && Close". The
            // replacement works on a copy, because replace changes the string it is called on.
            if (button->text() == label || button->text() == QString(label).replace('&', QStringLiteral("&&")))
                return button;
        }
        ADD_FAILURE() << "no control " << label.toStdString();
        return nullptr;
    }
    void click(const char* label) {
        // A missing button has already been recorded as a failure by control, so the click is just
        // skipped and the test goes on.
        if (QAbstractButton* button = control(QString::fromUtf8(label))) QTest::mouseClick(button, Qt::LeftButton);
    }
    void type(const char* field_name, const char* text) {
        auto* field = configurator()->findChild<QLineEdit*>(QString::fromLatin1(field_name));
        // ASSERT leaves this helper alone, not the calling test, which carries on with the failure
        // recorded.
        ASSERT_NE(field, nullptr) << field_name;
        // Selecting first makes the first key replace the old text. The keys arrive one by one, so
        // the window also sees the half-typed values, such as "#1" on the way to "#123456".
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(text));
    }
    std::string label(const char* name) {
        return configurator()->findChild<PlainLabel*>(QString::fromLatin1(name))->text().toStdString();
    }
    const StyleEditorFields& fields() { return settings_dialog_cells(state).style_editor.peek(); }
    std::string status() { return state.cells().status_text.peek(); }
    std::vector<SyntaxStyleOverride> stored_overrides() {
        // Settings are written off the window thread. Without this wait the file could still hold
        // the state before the last Apply, or be missing.
        wait_for_settings_writes(state);
        // A missing file counts as no overrides, which is how the tests prove that a refused Apply
        // wrote nothing.
        if (!std::filesystem::exists(settings_file)) return {};
        return deserialize_settings_text(read_file_bytes(settings_file))->styles.overrides;
    }
    // Selects the pair by its rows, as the user would.
    void select(const char* language, const char* group) {
        click(language);
        click(group);
    }

    // The colour (0xRRGGBB) and weight the pane's view draws the byte at `offset` with, once the
    // document's spans are current.
    std::pair<std::uint32_t, bool> look_at(DocumentId id, SplitPane pane, std::size_t offset) {
        // Returns what is really drawn. It waits until the applied generation has caught up with
        // the latest requested one, and then styles the first lines itself, so the answer does not
        // depend on the pane having been painted.
        DocumentWindowParts& parts = *state.document_views().find(id);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return parts.styling.requests.applied_generation == parts.styling.requests.generation->load(); },
            10'000));
        style_document_lines(state, id, 0, 10);
        // Scintilla keeps the style number of a byte with the document, which the views share, but
        // the colour and weight of that number with each view. The number is therefore read from
        // the buffer's owner and its look from the pane's own view.
        const auto style = static_cast<unsigned long>(
            parts.buffer->owner().SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(offset)));
        EditorView& view = *state.document_views().view(id, pane);
        const auto bgr = static_cast<std::uint32_t>(view.SendScintilla(Sci::SCI_STYLEGETFORE, style));
        // Scintilla packs a colour as blue, green, red from the high byte down. Swapping the outer
        // bytes gives the usual order: red comes back as 0x0000FF, its low byte moves up 16 bits,
        // and the result is 0xFF0000.
        return {((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF),
                view.SendScintilla(Sci::SCI_STYLEGETBOLD, style) != 0};
    }

    // The order of these members matters, since C++ builds them as declared and not as listed in
    // the constructor. The paths, files and clock are used by launch() while the window is being
    // built, and state refers into the window. Destruction runs backwards, so the window goes
    // before the clock and the folder it uses.
    ScratchDir dir;
    std::filesystem::path profile = dir / "profile";
    std::filesystem::path settings_file = profile / "settings.json";
    std::filesystem::path python_file;
    std::filesystem::path text_file;
    ManualClock clock;
    MainWindow window;
    AppState& state;
};

TEST_F(StyleConfiguratorTest, TheMenuOpensOneWindowOnTheActiveDocumentsLanguage) {
    const DocumentId python = open_python();
    const DocumentId text = open(text_file);
    // Either file may have finished opening last, so the Python tab is made active explicitly
    // before the menu item reads the active document.
    activate_document_tab(state, python);
    choose_menu_item();
    QWidget* first = configurator();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Style Configurator"));
    EXPECT_EQ(first->size(), opening_size(*first));
    EXPECT_EQ(fields().language, LanguageId::python);
    EXPECT_EQ(label("style_pair_title"), "Python / Comments");
    // These counts are fixed on purpose: a language added to the list, or a token group added for
    // Python, has to be entered here too.
    EXPECT_EQ(first->findChildren<QAbstractButton*>(QStringLiteral("style_language_row")).size(), 65);
    EXPECT_EQ(first->findChildren<QAbstractButton*>(QStringLiteral("style_token_group_row")).size(), 10);

    // Again while open: the same window, and unapplied typing stays.
    click("○ Foreground color");
    type("style_foreground", "#123456");
    choose_menu_item();
    EXPECT_EQ(configurator(), first);
    EXPECT_EQ(fields().foreground, "#123456");
    // The pointer check above would miss a second window opened beside the first, so the visible
    // top-level windows with this title are counted as well.
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        windows += top->isVisible() && top->windowTitle() == QStringLiteral("Style Configurator");
    EXPECT_EQ(windows, 1);

    // Cancel stores nothing; a plain-text document keeps the earlier language, and the next
    // opening loads the fields again.
    click("Cancel");
    // The window goes away through the event loop and not within the click, hence the wait before
    // anything is opened again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return configurator() == nullptr; }, 5'000));
    EXPECT_TRUE(stored_overrides().empty());
    activate_document_tab(state, text);
    open_style_configurator(state);
    EXPECT_EQ(fields().language, LanguageId::python);
    EXPECT_FALSE(fields().foreground_on);
    // With its toggle off, the field still shows a colour: the default of the current theme for
    // the group, not the "#123456" that was cancelled.
    EXPECT_EQ(fields().foreground, default_style_foreground(Theme::light, SyntaxCategory::comments));
}

// At its own size the window shows Apply without scrolling, every field, toggle and hint of the
// panels whole, and every token group's name whole, in the bold of a selected row.
TEST_F(StyleConfiguratorTest, ApplyIsInSightAndNoGroupNameIsCut) {
    open_style_configurator(state);
    QWidget* window = configurator();
    ASSERT_EQ(window->size(), opening_size(*window));
    // Layout changes travel as posted events. They are delivered before anything is measured, or
    // the sizes below could belong to the state before the layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    testing::expect_contents_fit(*window);
    QAbstractButton* apply = nullptr;
    for (auto* button : window->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Apply")) apply = button;
    ASSERT_NE(apply, nullptr);
    // The button's position is relative to its parent, so it is mapped into the window's
    // coordinates before the two rectangles are compared.
    const QRect at(apply->mapTo(window, QPoint(0, 0)), apply->size());
    EXPECT_TRUE(window->rect().contains(at)) << at.y() << " of " << window->height();
    // Lying inside the window is not enough, because a scroll area or another parent can still
    // clip the button. The visible region leaves clipped parts out, so it equals the full size
    // just when nothing is cut.
    EXPECT_EQ(apply->visibleRegion().boundingRect().size(), apply->size()) << "Apply is partly hidden";
    for (auto* row : window->findChildren<QAbstractButton*>(QStringLiteral("style_token_group_row"))) {
        // The width is measured in bold whether or not the row is selected now, because selecting
        // a row must not make its name too long.
        QFont bold = row->font();
        bold.setBold(true);
        // A name 77 units wide in bold needs 77 + 20 + 3 = 100, so a row of 100 just holds it and
        // one of 99 fails.
        const int text = QFontMetrics(bold).horizontalAdvance(row->text());
        // The row's inner margins of 10 and the selected row's 3-unit bar.
        EXPECT_LE(text + 2 * 10 + 3, row->width()) << row->text().toStdString();
    }
}

TEST_F(StyleConfiguratorTest, TogglesAndTypingReachBadgeCounterAndPreviewAtOnce) {
    open_style_configurator(state);
    select("Python", "Keywords");
    EXPECT_EQ(label("style_badge"), "Inherited style");
    EXPECT_EQ(label("style_counter"), "0 active overrides");
    EXPECT_EQ(label("style_message"), "Preview changes are local until Apply or Save & Close.");
    auto* preview = configurator()->findChild<PlainLabel*>(QStringLiteral("style_preview"));
    EXPECT_EQ(preview->text(), QStringLiteral("AaBbCc  0123  { syntax_preview(); }"));
    // Kept as the look without overrides, to compare with after the unreadable colour has been
    // typed.
    const QString plain_sheet = preview->styleSheet();

    // An unparsable colour counts at once but the preview keeps the theme's colour.
    click("○ Foreground color");
    type("style_foreground", "#zz");
    // The counter goes by the toggle and not by whether the text is a usable colour, so "#zz"
    // already counts as one.
    EXPECT_EQ(label("style_badge"), "1 override");
    EXPECT_EQ(label("style_counter"), "1 active override");
    EXPECT_EQ(preview->styleSheet(), plain_sheet);
    type("style_foreground", "#FF0000");
    EXPECT_TRUE(preview->styleSheet().contains(QStringLiteral("color: rgba(255, 0, 0, 255)")))
        << preview->styleSheet().toStdString();

    // Pairs a toggle's caption with a test on the preview font, so that the loop can check the
    // state before and after the click in the same way.
    struct ToggleCase {
        const char* toggle;
        std::function<bool(const QFont&)> shows;
    };
    const ToggleCase cases[] = {
        {"○ Bold", [](const QFont& font) { return font.bold(); }},
        {"○ Italic", [](const QFont& font) { return font.italic(); }},
    };
    for (const ToggleCase& c : cases) {
        SCOPED_TRACE(c.toggle);
        // The check before the click shows that the change comes from this toggle and was not
        // there already.
        EXPECT_FALSE(c.shows(preview->font()));
        click(c.toggle);
        EXPECT_TRUE(c.shows(preview->font()));
    }
    click("○ Underline");
    // Foreground, bold, italic and underline make four; the toggles in the loop stayed on.
    EXPECT_EQ(label("style_counter"), "4 active overrides");
    EXPECT_EQ(label("style_badge"), "4 overrides");

    // A size out of Apply's range still previews; Apply refuses it and stores nothing.
    click("○ Font size");
    type("style_font_size", "100");
    // The preview takes the typed number directly as a pixel size, without the limits that Apply
    // enforces.
    EXPECT_EQ(preview->font().pixelSize(), 100);
    type("style_font_size", "1e400");
    // 1e400 is too large for a double, whose range ends near 1.8e308, so it gives no usable size
    // and the preview falls back to 18.
    EXPECT_EQ(preview->font().pixelSize(), 18);
    // Brings back a readable number that is out of range, so the refusal below is about the limits
    // and not about the overflow.
    type("style_font_size", "100");
    click("Save & Close");
    // Save & Close closes the window after a successful store alone; here it stays, so the message
    // can be read.
    EXPECT_NE(configurator(), nullptr);
    EXPECT_EQ(label("style_message"), "Font size must be 6\u201372.");
    EXPECT_TRUE(stored_overrides().empty());

    // Choosing another row discards the typing and clears the message.
    click("Strings");
    EXPECT_EQ(label("style_counter"), "0 active overrides");
    EXPECT_EQ(label("style_message"), "Preview changes are local until Apply or Save & Close.");
    EXPECT_EQ(label("style_pair_title"), "Python / Strings");
}

TEST_F(StyleConfiguratorTest, RefusedFieldsStoreNothingAndNameTheFirstProblem) {
    // One refused field: the toggle that switches it on, the field's object name, the text typed
    // and the message expected.
    struct RefusalCase {
        const char* toggle;
        const char* field;
        const char* text;
        const char* message;
    };
    // The cases are near misses. "#abc" is the short colour form, "0x123456" has the right digits
    // behind the wrong prefix, and three spaces are a name with nothing in it. "12.0" lies between
    // 6 and 72 and is refused all the same, so being in range is not enough.
    const RefusalCase cases[] = {
        {"○ Foreground color", "style_foreground", "#abc", "Foreground must use #RRGGBB notation."},
        {"○ Background color", "style_background", "0x123456", "Background must use #RRGGBB notation."},
        {"○ Font name", "style_font_family", "   ", "Font name must contain 1\u201380 characters."},
        {"○ Font size", "style_font_size", "12.0", "Font size must be 6\u201372."},
    };
    open_style_configurator(state);
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Selecting the pair again has to discard the bad field of the previous round; otherwise
        // its message could appear in place of the one this case expects.
        select("JSON", "Numbers and booleans");
        click(c.toggle);
        type(c.field, c.text);
        click("Apply");
        EXPECT_EQ(label("style_message"), c.message);
        // Memory and disk are checked separately, since a refusal must leave both untouched and
        // either one could change without the other.
        EXPECT_TRUE(state.handles.settings.settings.styles.overrides.empty());
        EXPECT_TRUE(stored_overrides().empty());
    }
}

TEST_F(StyleConfiguratorTest, ApplyRepaintsEveryViewOfTheDocumentAndResetRestoresIt) {
    const DocumentId python = open_python();
    activate_document_tab(state, python);
    set_split_orientation(state, SplitOrientation::side_by_side);  // the document in both views
    ASSERT_NE(state.document_views().view(python, SplitPane::secondary), nullptr);
    // Taken before any override exists, as the look that Reset has to bring back. Offset 0 is the
    // "d" of "def", a Python keyword.
    const auto built_in = look_at(python, SplitPane::primary, 0);

    open_style_configurator(state);
    // No language is clicked here: the window opened on Python because that document is active.
    click("Keywords");
    click("○ Foreground color");
    // The spaces around the colour are intended. Apply accepts the value in spite of them.
    type("style_foreground", " #ff0000 ");
    click("○ Bold");
    click("Apply");
    EXPECT_EQ(label("style_message"), "Applied Python / Keywords.");
    EXPECT_EQ(status(), "Syntax style applied");
    // The field keeps the text as typed until the next load.
    EXPECT_EQ(fields().foreground, " #ff0000 ");
    const auto overrides = stored_overrides();
    ASSERT_EQ(overrides.size(), 1U);
    EXPECT_EQ(overrides[0].language, LanguageId::python);
    EXPECT_EQ(overrides[0].category, SyntaxCategory::keywords);
    // Each view has its own table of styles, so an override that reached one pane could still be
    // absent from the other.
    for (const SplitPane pane : {SplitPane::primary, SplitPane::secondary}) {
        SCOPED_TRACE(static_cast<int>(pane));
        EXPECT_EQ(look_at(python, pane, 0), std::make_pair(std::uint32_t{0xFF0000}, true));
    }

    click("Reset style");
    EXPECT_EQ(label("style_message"), "Restored the built-in style.");
    // Reset removes the stored entry instead of saving one with the built-in values, so the list
    // is empty again.
    EXPECT_TRUE(stored_overrides().empty());
    EXPECT_FALSE(fields().foreground_on);
    for (const SplitPane pane : {SplitPane::primary, SplitPane::secondary}) {
        SCOPED_TRACE(static_cast<int>(pane));
        EXPECT_EQ(look_at(python, pane, 0), built_in);
    }

    // Save & Close closes once the override is stored.
    click("○ Italic");
    click("Save & Close");
    EXPECT_TRUE(QTest::qWaitFor([&] { return configurator() == nullptr; }, 5'000));
    // One entry holds the whole style of a language and group, so switching on italic adds a
    // single record.
    EXPECT_EQ(stored_overrides().size(), 1U);
}

TEST_F(StyleConfiguratorTest, TheThemeButtonsSwitchTheThemeAndReloadTheFields) {
    open_style_configurator(state);
    select("Python", "Keywords");
    // Remembered for the end of the test, where the return to the light theme has to show this
    // same colour.
    const std::string light_default = fields().foreground;
    click("○ Foreground color");
    type("style_foreground", "#010203");
    click("Dark");
    EXPECT_EQ(state.handles.settings.settings.editor.theme, Theme::dark);
    EXPECT_EQ(status(), "Dark theme enabled");
    // Changing the theme throws away the unapplied "#010203" and its toggle, and the field then
    // shows the dark theme's default.
    EXPECT_FALSE(fields().foreground_on);
    EXPECT_NE(fields().foreground, light_default);
    EXPECT_EQ(fields().foreground, default_style_foreground(Theme::dark, SyntaxCategory::keywords));
    EXPECT_TRUE(configurator()
                    ->findChild<QAbstractButton*>(QStringLiteral("style_theme_dark"))
                    ->property(selected_property)
                    .toBool());

    // The chosen theme again: reported as already selected, and the fields still reload.
    click("○ Bold");
    click("Dark");
    EXPECT_EQ(status(), "Dark theme enabled (already selected)");
    EXPECT_FALSE(fields().bold);

    // A theme switched elsewhere reloads them too.
    click("○ Bold");
    state.handles.settings.settings.editor.theme = Theme::light;
    // Writing the theme straight into the settings tells nobody. Raising the revision is what
    // announces the change, and no event loop runs before the fields are checked.
    state.cells().settings_revision.update([](std::uint64_t& n) { ++n; });
    EXPECT_FALSE(fields().bold);
    EXPECT_EQ(fields().foreground, light_default);
}

TEST_F(StyleConfiguratorTest, CustomPairsOpenFromPreferencesAndStoreOnlyValidSlots) {
    // A half-filled slot is put straight into the settings to show that the bar loads it as it is.
    // The array counts from 0 and the field names from 1, so slot 0 appears in the fields ending
    // in ".1".
    state.handles.settings.settings.auto_insert.custom_pairs[0] = CustomAutoInsertPair{U'«', std::nullopt};
    open_preferences(state, PreferencePageId::auto_completion);
    QWidget* preferences = state.cells().preferences_window.peek().data();
    ASSERT_NE(preferences, nullptr);
    for (auto* button : preferences->findChildren<QAbstractButton*>()) {
        if (button->text() == QString::fromUtf8("Configure custom pairs…")) QTest::mouseClick(button, Qt::LeftButton);
    }
    // Opening the bar also closes the Preferences window, through the event loop, so the test
    // waits for it to go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.cells().preferences_window.peek() == nullptr; }, 5'000));
    SettingsBar& bar = *settings_dialog_cells(state).custom_pairs_bar;
    // This pointer is used to the end of the test. Closing the bar hides the widget and does not
    // destroy it, and the next opening shows the same one.
    QWidget* pairs = bar.view.data();
    ASSERT_NE(pairs, nullptr);
    EXPECT_TRUE(bar.open.peek());
    EXPECT_TRUE(pairs->isVisible());
    // A bar of the main window, not a window of its own: its header row is the title, the hint
    // and the three buttons.
    EXPECT_FALSE(pairs->isWindow());
    EXPECT_EQ(pairs->window(), &window);
    // Labels are filtered by how they begin, because the bar also holds others that do not belong
    // to its header.
    QStringList header;
    for (auto* label : pairs->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Custom matched")) || label->text().startsWith("Each enabled"))
            header << label->text();
    }
    EXPECT_EQ(header, (QStringList{"Custom matched pairs",
                                   "Each enabled slot needs exactly one opening and one closing character. Unicode "
                                   "punctuation is supported."}));
    QStringList buttons;
    for (auto* button : pairs->findChildren<QAbstractButton*>()) buttons << button->text();
    EXPECT_EQ(buttons, (QStringList{"Apply", "Clear slots", QString::fromUtf8("×")}));
    // Hidden in distraction-free mode, still open.
    state.cells().window_mode.set(WindowMode::distraction_free);
    EXPECT_FALSE(pairs->isVisible());
    state.cells().window_mode.set(WindowMode::normal);
    EXPECT_TRUE(pairs->isVisible());
    const auto field = [&](const char* name) { return pairs->findChild<QLineEdit*>(QString::fromLatin1(name)); };
    const auto message = [&] {
        return pairs->findChild<PlainLabel*>(QStringLiteral("custom_pairs_message"))->text().toStdString();
    };
    const auto press = [&](const QString& caption) {
        for (auto* button : pairs->findChildren<QAbstractButton*>())
            if (button->text() == caption) QTest::mouseClick(button, Qt::LeftButton);
    };
    EXPECT_EQ(field("custom_pair_open_text.1")->text(), QString::fromUtf8("«"));
    EXPECT_EQ(field("custom_pair_close_text.1")->text(), QString());
    EXPECT_EQ(message(), "");

    // One round of Apply: the six texts, the message expected, and whether the settings should
    // hold the new pairs afterwards.
    struct PairCase {
        std::array<const char*, 6> texts;  // open 1, close 1, open 2, close 2, open 3, close 3
        const char* message;
        bool stored;
    };
    // The tab case shows the order of the checks: slot 2 has no opening character, yet the
    // complaint is about its closing one, so single characters are judged before completeness. In
    // the fourth case « opens both slot 1 and slot 3. The last case passes with the same character
    // on both sides of slot 3 and with slot 2 wholly empty.
    const PairCase cases[] = {
        {{"«", "", "", "", "", ""}, "Pair 1 needs both an opening and closing character.", false},
        {{"«", "»", "ab", "", "", ""}, "Pair 2 opening value must be exactly one printable character.", false},
        {{"«", "»", "", "\t", "", ""}, "Pair 2 closing value must be exactly one printable character.", false},
        {{"«", "»", "", "", "«", "|"}, "Opening character « is used more than once.", false},
        {{"«", "»", "", "", "|", "|"}, "Custom matched pairs saved.", true},
    };
    const char* names[] = {"custom_pair_open_text.1",  "custom_pair_close_text.1", "custom_pair_open_text.2",
                           "custom_pair_close_text.2", "custom_pair_open_text.3",  "custom_pair_close_text.3"};
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.message);
        // All six fields are written in each round, empty ones too, so nothing typed for the
        // previous case is left over.
        for (std::size_t i = 0; i < 6; ++i) {
            // Typed over the selection, as a paste would (a tab key would move the focus).
            QLineEdit* edit = field(names[i]);
            edit->selectAll();
            edit->insert(QString::fromUtf8(c.texts[i]));
        }
        press(QStringLiteral("Apply"));
        EXPECT_EQ(message(), c.message);
        const auto& stored = state.handles.settings.settings.auto_insert.custom_pairs;
        // Slot 3 opening with "|" is the sign of a successful store. The fourth case has that
        // character just as a closing one, so the last case alone can produce it.
        EXPECT_EQ(stored[2].open == std::optional<char32_t>(U'|'), c.stored);
        wait_for_settings_writes(state);  // the file is renamed into place off the window thread
        // Until the first successful Apply there may be no file at all, which counts as not
        // stored.
        const bool on_disk =
            std::filesystem::exists(settings_file) &&
            deserialize_settings_text(read_file_bytes(settings_file))->auto_insert.custom_pairs[2].open ==
                std::optional<char32_t>(U'|');
        EXPECT_EQ(on_disk, c.stored);
    }
    EXPECT_EQ(status(), "Custom matched pairs saved");

    // Clear slots empties the fields and stores nothing; × closes and the next opening reloads.
    press(QStringLiteral("Clear slots"));
    EXPECT_EQ(field("custom_pair_open_text.3")->text(), QString());
    EXPECT_EQ(message(), "Custom slots cleared; choose Apply to save.");
    // Clearing changes the draft alone, so the saved pair is still in the settings until Apply is
    // pressed.
    EXPECT_TRUE(state.handles.settings.settings.auto_insert.custom_pairs[2].open.has_value());
    press(QString::fromUtf8("×"));
    EXPECT_FALSE(bar.open.peek());
    EXPECT_FALSE(pairs->isVisible());
    open_preferences(state, PreferencePageId::auto_completion);
    for (auto* button : state.cells().preferences_window.peek()->findChildren<QAbstractButton*>()) {
        if (button->text() == QString::fromUtf8("Configure custom pairs…")) QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(pairs->isVisible());
    // The cleared draft was never applied, so opening the bar again brings back the saved
    // character.
    EXPECT_EQ(field("custom_pair_open_text.3")->text(), QStringLiteral("|"));
}

TEST_F(StyleConfiguratorTest, SearchEngineBarOpensFromTheEditMenuAndStoresOnlyValidTemplates) {
    const std::string first = "https://first.example/find?q={query}";
    // Set in memory and not written out. Until an Apply succeeds, memory therefore holds this
    // template while the disk still stands for the default, and the checks below tell the two
    // apart.
    state.handles.settings.settings.selection_actions.search_url_template = first;
    // Walks the menus as a user would: Edit is found by its text and filled by the signal, and On
    // Selection can be looked up in it after that.
    const auto choose_menu_item = [&] {
        QMenu* edit = nullptr;
        for (QAction* action : window.menuBar()->actions())
            if (action->text() == QStringLiteral("Edit")) edit = action->menu();
        ASSERT_NE(edit, nullptr);
        emit edit->aboutToShow();  // the menu is filled as it opens
        QMenu* on_selection = nullptr;
        for (QAction* action : edit->actions())
            if (action->text() == QStringLiteral("On Selection")) on_selection = action->menu();
        ASSERT_NE(on_selection, nullptr);
        for (QAction* action : on_selection->actions())
            if (action->text() == QString::fromUtf8("Change Search Engine…")) action->trigger();
    };
    SettingsBar& bar = *settings_dialog_cells(state).search_engine_bar;
    // Reads the pointer anew each time, because it is null before the first opening. Comparing it
    // with the saved pointer later shows that the bar was not rebuilt.
    const auto engine = [&] { return bar.view.data(); };
    const auto field = [&] { return engine()->findChild<QLineEdit*>(QStringLiteral("search_engine_text")); };
    const auto message = [&] {
        return engine()->findChild<PlainLabel*>(QStringLiteral("search_engine_message"))->text().toStdString();
    };
    const auto type = [&](const std::string& text) {
        field()->selectAll();
        // Inserted and not typed, because one case contains a tab, which as a key press would
        // leave the field.
        field()->insert(QString::fromStdString(text));
    };
    const auto press = [&](const QString& caption) {
        for (auto* button : engine()->findChildren<QAbstractButton*>())
            if (button->text() == caption) QTest::mouseClick(button, Qt::LeftButton);
    };
    const auto stored_on_disk = [&] {
        wait_for_settings_writes(state);
        // With no file yet, the answer is the default template, just as a start without stored
        // settings would use.
        if (!std::filesystem::exists(settings_file)) return default_search_url_template();
        return deserialize_settings_text(read_file_bytes(settings_file))->selection_actions.search_url_template;
    };

    choose_menu_item();
    QWidget* opened = engine();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->window(), &window);
    QStringList buttons;
    for (auto* button : opened->findChildren<QAbstractButton*>()) buttons << button->text();
    EXPECT_EQ(buttons, (QStringList{"Apply", "Restore default", QString::fromUtf8("×")}));
    EXPECT_EQ(field()->text().toStdString(), first);
    EXPECT_EQ(field()->placeholderText().toStdString(), default_search_url_template());
    EXPECT_EQ(field()->width(), 620);
    EXPECT_EQ(message(), "");

    // Refusals keep the stored template in memory and on disk; a valid one is stored trimmed and
    // the bar stays open.
    const std::string long_prefix = "https://long.example/?q={query}&pad=";
    // A typed template, the message Apply should give, and the template the settings should hold
    // afterwards.
    struct TemplateCase {
        std::string typed;
        std::string message;
        std::string stored;
    };
    const std::string saved = "https://second.example/?q={query}";
    // Each refusal isolates one rule. The empty text fails on the scheme first, and the capital
    // "HTTPS" shows that the scheme is compared exactly. The third has a good scheme but no
    // placeholder. The fourth has both and is filled up to 2049 characters, so its length alone
    // can be the reason. The last loses its leading spaces and its trailing tab when stored.
    const TemplateCase cases[] = {
        {"", "The search URL template must start with http:// or https://", first},
        {"HTTPS://second.example/?q={query}", "The search URL template must start with http:// or https://", first},
        {"https://second.example/?q=", "The search URL template must contain {query}", first},
        {long_prefix + std::string(2049 - long_prefix.size(), 'x'), "The search URL template is too long", first},
        {"  " + saved + "\t", "Search engine template saved.", saved},
    };
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(c.message);
        type(c.typed);
        press(QStringLiteral("Apply"));
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(state.handles.settings.settings.selection_actions.search_url_template, c.stored);
        // While the first template is still expected in memory, nothing has been written, so the
        // disk answers with the default. After the valid case both hold the saved one.
        EXPECT_EQ(stored_on_disk(), c.stored == first ? default_search_url_template() : c.stored);
        EXPECT_EQ(engine(), opened);
        EXPECT_TRUE(opened->isVisible());
    }
    EXPECT_EQ(status(), "On Selection search engine saved");

    // Restore default fills the draft only.
    press(QStringLiteral("Restore default"));
    EXPECT_EQ(field()->text().toStdString(), default_search_url_template());
    EXPECT_EQ(message(), "Default restored in the draft; choose Apply to save.");
    // The settings still hold the saved template, which proves that the button did not store the
    // default.
    EXPECT_EQ(state.handles.settings.settings.selection_actions.search_url_template, saved);

    // The bar and the Preferences page edit one draft: a Preferences window opened meanwhile
    // reloads it from the settings, in the bar too.
    type("https://band-draft.example/{query}");
    open_preferences(state, PreferencePageId::search_engine);
    QWidget* preferences = state.cells().preferences_window.peek().data();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->findChild<QLineEdit*>(QStringLiteral("search_engine_text"))->text().toStdString(), saved);
    // The bar stayed open all the while, so its field has to follow the reload without being
    // opened again.
    EXPECT_EQ(field()->text().toStdString(), saved);
    preferences->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.cells().preferences_window.peek() == nullptr; }, 5'000));
    EXPECT_EQ(field()->text().toStdString(), saved);

    // Choosing the item again keeps the one bar and replaces the unapplied draft and the message.
    type("https://draft.example/{query}");
    choose_menu_item();
    EXPECT_EQ(engine(), opened);
    // Counts the bars by object name: a second one could exist even though the known pointer is
    // unchanged.
    EXPECT_EQ(window.findChildren<QWidget*>(QStringLiteral("search_engine_bar")).size(), 1);
    EXPECT_EQ(field()->text().toStdString(), saved);
    // The message about the restored default belonged to the old draft and must not stay beside
    // the reloaded text.
    EXPECT_EQ(message(), "");

    // × hides it with the draft unstored; the next opening loads the stored template.
    type("https://draft.example/{query}");
    press(QString::fromUtf8("×"));
    EXPECT_FALSE(opened->isVisible());
    EXPECT_EQ(state.handles.settings.settings.selection_actions.search_url_template, saved);
    choose_menu_item();
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(field()->text().toStdString(), saved);
}

// The date/time and link-scheme bars open from the page that holds their drafts and edit those
// very drafts: what one shows, the other shows, and either Apply stores it.
TEST_F(StyleConfiguratorTest, DateTimeAndLinkSchemeBarsOpenFromTheirPagesOverTheSameDrafts) {
    // Opens Preferences at a page, presses the button there that moves the editing to the main
    // window, and waits until Preferences has closed itself.
    const auto open_from_page = [&](PreferencePageId page) {
        open_preferences(state, page);
        QWidget* preferences = state.cells().preferences_window.peek().data();
        ASSERT_NE(preferences, nullptr);
        // The search is limited to the page's own widget, because other pages have a button with
        // the same caption and a search of the whole window would press those too.
        QWidget* shown = preferences->findChild<QWidget*>(QStringLiteral("preferences_page_%1").arg(page_index(page)));
        ASSERT_NE(shown, nullptr);
        for (auto* button : shown->findChildren<QAbstractButton*>()) {
            if (button->text() == QString::fromUtf8("Edit in the main window…"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return state.cells().preferences_window.peek() == nullptr; }, 5'000));
    };
    const auto press = [](QWidget* in, const QString& caption) {
        for (auto* button : in->findChildren<QAbstractButton*>())
            if (button->text() == caption) QTest::mouseClick(button, Qt::LeftButton);
    };
    const auto texts = [](QWidget* in) {
        QStringList shown;
        // Empty labels are left out, such as a message line that has nothing to say yet.
        for (auto* label : in->findChildren<QLabel*>())
            if (!label->text().isEmpty()) shown << label->text();
        for (auto* button : in->findChildren<QAbstractButton*>()) shown << button->text();
        return shown;
    };
    SettingsDialogCells& cells = settings_dialog_cells(state);

    // Date/time: typed on the page, the bar opened from it shows the same draft.
    open_preferences(state, PreferencePageId::multi_instance_and_date);
    QLineEdit* page_short =
        state.cells().preferences_window.peek()->findChild<QLineEdit*>(QStringLiteral("date_time_short_text"));
    page_short->selectAll();
    page_short->insert(QStringLiteral("%d/%m"));
    // This asks for Preferences while that window is still open. The typed "%d/%m" has to survive,
    // so a repeated request must not load the drafts again; a window opened afresh does.
    open_from_page(PreferencePageId::multi_instance_and_date);
    QWidget* dates = cells.date_time_bar->view.data();
    ASSERT_NE(dates, nullptr);
    EXPECT_TRUE(dates->isVisible());
    EXPECT_EQ(dates->window(), &window);
    const QStringList shown = texts(dates);
    for (const QString& text :
         {QStringLiteral("Date/time insertion formats"),
          QStringLiteral("Formats take strftime-style directives such as %Y, %m, %d, %H, %M, %S and %:z. Changes "
                         "persist across restarts."),
          QStringLiteral("Short"), QStringLiteral("Long"), QStringLiteral("Custom"), QStringLiteral("Apply"),
          QStringLiteral("Reset defaults"), QString::fromUtf8("×")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    QLineEdit* bar_short = dates->findChild<QLineEdit*>(QStringLiteral("date_time_short_text"));
    EXPECT_EQ(bar_short->text(), QStringLiteral("%d/%m"));
    EXPECT_EQ(bar_short->width(), 350);
    const auto bar_message = [&] { return dates->findChild<PlainLabel*>(QStringLiteral("date_time_message"))->text(); };

    // × keeps the draft and stores nothing; a Preferences window that opens reloads it, in the bar too.
    press(dates, QString::fromUtf8("×"));
    EXPECT_FALSE(dates->isVisible());
    // Three copies are in play here. The shared draft still has the typed text, the settings keep
    // the old format, and the hidden bar is just a view of the draft.
    EXPECT_EQ(cells.preference_drafts.drafts.date_time_short_text, "%d/%m");
    EXPECT_EQ(state.handles.settings.settings.date_time.short_format, "%Y-%m-%d %H:%M");
    // A value unlike both the draft and the default, so the next check can tell a reload from the
    // settings apart from either of them.
    state.handles.settings.settings.date_time.short_format = "%H";
    open_from_page(PreferencePageId::multi_instance_and_date);
    EXPECT_EQ(bar_short->text(), QStringLiteral("%H"));

    // Reset defaults in the bar, then Apply on the page stores the defaults: one draft.
    open_preferences(state, PreferencePageId::multi_instance_and_date);
    QWidget* page = state.cells().preferences_window.peek().data();
    // The bar is used while Preferences is open, so the page behind has to show the defaults at
    // once, with the settings still at "%H".
    press(dates, QStringLiteral("Reset defaults"));
    EXPECT_EQ(bar_message(), QStringLiteral("Default formats loaded; choose Apply to save."));
    EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("date_time_short_text"))->text(),
              QStringLiteral("%Y-%m-%d %H:%M"));
    EXPECT_EQ(state.handles.settings.settings.date_time.short_format, "%H");
    // The press is confined to this page, since "Apply" is a caption that other parts of the
    // window may also use.
    press(page->findChild<QWidget*>(
              QStringLiteral("preferences_page_%1").arg(page_index(PreferencePageId::multi_instance_and_date))),
          QStringLiteral("Apply"));
    EXPECT_EQ(state.handles.settings.settings.date_time.short_format, "%Y-%m-%d %H:%M");
    EXPECT_EQ(status(), "Date/time insertion formats saved");
    // Apply was pressed on the page, yet the bar reports it: the message is shared just as the
    // draft is.
    EXPECT_EQ(bar_message(), QStringLiteral("Date/time formats saved."));
    page->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.cells().preferences_window.peek() == nullptr; }, 5'000));

    // Link schemes: the bar's field is 420 wide; Clear empties the page's draft as well.
    state.handles.settings.settings.url.custom_schemes = {"jira:"};
    open_from_page(PreferencePageId::cloud_and_link);
    QWidget* links = cells.link_schemes_bar->view.data();
    ASSERT_NE(links, nullptr);
    EXPECT_TRUE(links->isVisible());
    QLineEdit* schemes = links->findChild<QLineEdit*>(QStringLiteral("link_schemes_text"));
    EXPECT_EQ(schemes->text(), QStringLiteral("jira"));
    EXPECT_EQ(schemes->width(), 420);
    EXPECT_EQ(schemes->placeholderText(), QStringLiteral("jira, vscode, obsidian"));
    QStringList buttons;
    for (auto* button : links->findChildren<QAbstractButton*>()) buttons << button->text();
    EXPECT_EQ(buttons, (QStringList{"Apply", "Clear", QString::fromUtf8("×")}));
    press(links, QStringLiteral("Clear"));
    EXPECT_EQ(schemes->text(), QString());
    // Checked in the shared draft as well, because an emptied field alone would not show that the
    // page sees the change.
    EXPECT_EQ(cells.preference_drafts.drafts.link_schemes_text, "");
    EXPECT_EQ(links->findChild<PlainLabel*>(QStringLiteral("link_schemes_message"))->text(),
              QStringLiteral("Custom schemes cleared; choose Apply to save."));
    schemes->selectAll();
    schemes->insert(QStringLiteral("vscode, obsidian"));
    press(links, QStringLiteral("Apply"));
    // The list is split at the comma, the space is dropped and the colon is added again: "vscode,
    // obsidian" becomes "vscode:" and "obsidian:". The earlier "jira:" is replaced, not kept
    // beside them.
    EXPECT_EQ(state.handles.settings.settings.url.custom_schemes, (std::vector<std::string>{"vscode:", "obsidian:"}));
    EXPECT_EQ(links->findChild<PlainLabel*>(QStringLiteral("link_schemes_message"))->text(),
              QStringLiteral("Saved 2 custom schemes."));
    EXPECT_TRUE(links->isVisible());  // Apply leaves the bar open
}

}  // namespace
}  // namespace quillmark::app
