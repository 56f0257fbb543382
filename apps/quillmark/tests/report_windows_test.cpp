// The report windows on a real main window, offscreen: Go To (keys, refusals, the jump), Summary
// (the snapshot and its times), About and the documentation, Debug Info (rows and copy), and the
// Markdown preview page (debounce on a manual clock, hiding, the export through scripted dialogs).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <chrono>
#include <string>

#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "menu_text.hpp"
#include "panels/about_window.hpp"
#include "panels/go_to_window.hpp"
#include "panels/markdown_preview_page.hpp"
#include "panels/summary_window.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "widgets/plain_label.hpp"
#include "window_core/deferred_timer.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;
using namespace std::chrono_literals;
using quillmark::testing::read_file_bytes;
using quillmark::testing::ScratchDir;

// Each test gets a fresh main window driven by a clock that moves only when the test says so. The
// tests act through keys, clicks or the app's command functions, then read the outcome from the
// signals in the app state and from child widgets found by object name.
class ReportWindowsTest : public ::testing::Test {
protected:
    // launch() runs while the members are still being built, which is sound because it touches
    // nothing but the clock, declared ahead of the window. The state reference is bound last, from
    // the finished window.
    ReportWindowsTest()
        : window(main_window_config(std::get<LaunchOptions>(parse_command_line({})), Theme::light), launch()),
          state(window.state()) {
        // The raw pointer is taken before the move. Ownership passes to the file commands, so the
        // pointer is good only while they keep these dialogs; tests use it to queue answers.
        auto scripted = std::make_unique<testing::ScriptedDialogs>();
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        window.resize(1000, 700);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // Qt matches window shortcuts against the active window, so the chords sent by the tests
        // depend on this call.
        QApplication::setActiveWindow(&window);
        // The optional is read without a check: the window must already have an active document
        // once it is built.
        id = *state.handles.document_store.active_id();
    }

    // Passes the address of the fixture's clock, not a copy, so a later advance() is seen by
    // whatever the window times with it.
    LaunchState launch() {
        LaunchState launch;
        launch.clock = &clock;
        return launch;
    }

    // Looks up the document the window started with, by its stored id. It does not follow the
    // active document, so it still means the first one after a test opens another file.
    EditorView& view() { return *state.document_views().view(id, SplitPane::primary); }
    // Scintilla reads the text up to its terminating zero, so a string with a zero byte inside
    // would be cut there. The replacement also leaves the selection empty.
    void set_text(const std::string& text) {
        view().SendScintilla(Sci::SCI_SETTEXT, 0ul, text.c_str());
        state.document_views().buffer(id)->end_edit_step();
    }
    std::string status() { return state.cells().status_text.peek(); }
    // Gives null both when the window is not open and when it has no such child of type W. Callers
    // that dereference the result rely on the window being open.
    template <class W = QWidget>
    W* in(WindowSignal& cell, const char* name) {
        QWidget* open = cell.peek().data();
        return open ? open->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }
    // A missing label yields a marker text, so a comparison fails with a readable message instead
    // of crashing on a null pointer.
    std::string label(WindowSignal& cell, const char* name) {
        auto* found = in<QLabel>(cell, name);
        return found ? found->text().toStdString() : std::string("<missing>");
    }
    // Closing may finish later than the key or click that asked for it. The wait runs the event
    // loop until the cell's pointer is null, and gives up with false after 5 seconds.
    bool closed(WindowSignal& cell) {
        return QTest::qWaitFor([&] { return cell.peek().isNull(); }, 5000);
    }
    // The clock has to move first: run_due() compares against the current time, so the other order
    // would leave timers that fall due in this step waiting. No real time passes.
    void pass(std::chrono::milliseconds time) {
        clock.advance(time);
        state.deferred().run_due();
    }

    // Must stay above the window: members are built in order and destroyed in reverse, so the
    // clock exists before the window receives its address and outlives it.
    ManualClock clock;
    MainWindow window;
    AppState& state;
    testing::ScriptedDialogs* dialogs = nullptr;
    DocumentId id = 0;
};

TEST_F(ReportWindowsTest, GoToRefusesKeepsTheWindowAndJumpsToOneCaret) {
    set_text("12345678\n\nthird line\n");
    AppSignals& cells = state.cells();
    QTest::keyClick(&view(), Qt::Key_G, Qt::ControlModifier);
    QWidget* go_to = cells.go_to_window.peek().data();
    ASSERT_NE(go_to, nullptr);
    EXPECT_EQ(go_to->windowTitle(), QString::fromUtf8("Go To\u2026"));
    EXPECT_EQ(go_to->size(), QSize(460, 320));
    // The final line break opens an empty line after it, so the limit is 4 rather than 3.
    EXPECT_EQ(label(cells.go_to_window, "go_to_limit"), "4");
    EXPECT_EQ(label(cells.go_to_window, "go_to_message"), "Line numbers start at 1.");

    auto* input = in<QLineEdit>(cells.go_to_window, "go_to_input");
    ASSERT_NE(input, nullptr);
    struct Refusal {
        const char* typed;
        const char* text;
    };
    // Zero is a whole number and fails on range, while a sign of minus or a fraction fails as a
    // number. The twenty nines exceed what 64 bits can hold and get the number message too, not
    // the range one.
    for (const Refusal& r :
         {Refusal{"0", "Line must be between 1 and 4"}, Refusal{"-2", "Enter a positive whole-number line"},
          Refusal{"1.5", "Enter a positive whole-number line"},
          Refusal{"99999999999999999999", "Enter a positive whole-number line"}}) {
        // Typed keys are added to what the field holds, and a refusal leaves the text in place, so
        // each case has to start from an empty field.
        input->clear();
        QTest::keyClicks(input, QString::fromLatin1(r.typed));
        QTest::keyClick(input, Qt::Key_Return);
        EXPECT_EQ(label(cells.go_to_window, "go_to_message"), r.text);
        EXPECT_EQ(status(), r.text);
        // The same pointer shows that a refusal neither closes the window nor replaces it with a
        // new one.
        EXPECT_EQ(cells.go_to_window.peek().data(), go_to);
    }
    // Running the command again keeps the window and what was typed.
    open_go_to_dialog(state);
    EXPECT_EQ(cells.go_to_window.peek().data(), go_to);
    EXPECT_EQ(input->text(), QStringLiteral("99999999999999999999"));

    // A mode change empties the input and the message.
    QTest::mouseClick(in<QPushButton>(cells.go_to_window, "go_to_offset_mode"), Qt::LeftButton);
    EXPECT_TRUE(input->text().isEmpty());
    EXPECT_EQ(label(cells.go_to_window, "go_to_message"),
              "Offsets start at 0 and are clamped to UTF-8 character boundaries.");
    EXPECT_EQ(label(cells.go_to_window, "go_to_mode_caption"), "Offset mode");
    QTest::mouseClick(in<QPushButton>(cells.go_to_window, "go_to_line_mode"), Qt::LeftButton);

    // Several carets become one at the start of line 3.
    view().SendScintilla(Sci::SCI_SETSELECTION, 1ul, 2l);
    view().SendScintilla(Sci::SCI_ADDSELECTION, 5ul, 6l);
    QTest::keyClicks(input, QStringLiteral(" +3 "));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(status(), "Go To \u2014 line 3, column 1, offset 10");
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETSELECTIONS), 1);
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETCURRENTPOS), 10);
    // Anchor and caret on the same offset mean that the jump leaves a bare caret with nothing
    // selected.
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETANCHOR), 10);
    EXPECT_TRUE(closed(cells.go_to_window));
    EXPECT_FALSE(cells.go_to_dialog_open.peek());

    // The offset mode outlives the window; Escape closes without a jump.
    cells.go_to_offset_mode.set(true);
    open_go_to_dialog(state);
    EXPECT_EQ(label(cells.go_to_window, "go_to_mode_caption"), "Offset mode");
    EXPECT_EQ(label(cells.go_to_window, "go_to_here"), "10");
    EXPECT_EQ(label(cells.go_to_window, "go_to_limit"), "20");
    QTest::keyClick(in<QLineEdit>(cells.go_to_window, "go_to_input"), Qt::Key_Escape);
    EXPECT_TRUE(closed(cells.go_to_window));
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETCURRENTPOS), 10);
}

TEST_F(ReportWindowsTest, SummaryIsASnapshotOfTextSelectionAndFile) {
    ScratchDir dir;
    // The file on disk stays empty and the entry is merely pointed at it, so the counts below can
    // come only from the editor's text, while the times come from the file.
    const auto path = dir.write("notes.txt", "");
    DocumentEntry* entry = state.handles.document_store.find_document_entry(id);
    entry->path = path;
    entry->line_ending = LineEnding::cr_lf;
    set_text("a\nb");
    view().SendScintilla(Sci::SCI_SELECTALL);
    QTest::keyClick(&view(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    AppSignals& cells = state.cells();
    QWidget* summary = cells.summary_window.peek().data();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->size(), QSize(720, 470));
    EXPECT_EQ(status(), "Summary \u2014 2 words, 2 lines");
    // The buffer holds three bytes, but the entry's line ending is CRLF, so the size is 4: a, CR,
    // LF, b. The character count of 2 leaves the line break out, whereas the selected characters
    // include it as two.
    const std::pair<const char*, const char*> shown[] = {
        {"summary_name", "notes.txt"},
        {"summary_line_endings", "CRLF"},
        {"summary_characters", "2"},
        {"summary_words", "2"},
        {"summary_lines", "2"},
        {"summary_bytes", "4"},
        {"summary_selected_characters", "4"},
        {"summary_selected_bytes", "4"},
        {"summary_ranges", "1"},
        {"summary_selection", "\u2022 Active selection"},
    };
    for (const auto& [name, text] : shown) EXPECT_EQ(label(cells.summary_window, name), text) << name;
    EXPECT_NE(label(cells.summary_window, "summary_modified"), "Unavailable");
    // The file name under the title at 70 % of the text colour (alpha 0xb3).
    EXPECT_TRUE(in<PlainLabel>(cells.summary_window, "summary_name")->styleSheet().contains(QStringLiteral("#b3")));

    // Asked again while open: the same window with its old values.
    set_text("one two three");
    open_summary_window(state);
    EXPECT_EQ(cells.summary_window.peek().data(), summary);
    // The text now has three words, yet the open window still shows 2, because asking again does
    // not take a new snapshot.
    EXPECT_EQ(label(cells.summary_window, "summary_words"), "2");
    QTest::mouseClick(in<QPushButton>(cells.summary_window, "summary_ok"), Qt::LeftButton);
    // The old window has to be gone before the next open, which would otherwise bring back the
    // same window with its old values. That is why this is an assertion that stops the test.
    ASSERT_TRUE(closed(cells.summary_window));

    // A file gone from the disk has no times.
    std::filesystem::remove(path);
    open_summary_window(state);
    EXPECT_EQ(label(cells.summary_window, "summary_words"), "3");
    EXPECT_EQ(label(cells.summary_window, "summary_created"), "Unavailable");
    EXPECT_EQ(label(cells.summary_window, "summary_modified"), "Unavailable");
    // Replacing the text after the select-all dropped the selection, and this new snapshot shows
    // it.
    EXPECT_EQ(label(cells.summary_window, "summary_selection"), "\u2022 No active selection");
}

TEST_F(ReportWindowsTest, AboutOpensOnceClosesOnEscapeAndFindsTheDocumentation) {
    AppSignals& cells = state.cells();
    QTest::keyClick(&view(), Qt::Key_F1);
    QWidget* about = cells.about_window.peek().data();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Quillmark"));
    EXPECT_EQ(about->size(), QSize(620, 300));
    EXPECT_EQ(label(cells.about_window, "about_version"), "Version 0.1.0-alpha.218");
    QTest::keyClick(&view(), Qt::Key_F1);
    EXPECT_EQ(cells.about_window.peek().data(), about);
    // A second F1 must not build the contents again inside the window, which would leave two
    // badges.
    EXPECT_EQ(window.findChildren<QWidget*>(QStringLiteral("about_badge")).size(), 1);

    // The project page goes through the launcher; its failure is reported.
    open_project_page(state, [](const std::string& address) -> std::expected<void, std::string> {
        // This launcher checks the address it is given and then fails on purpose, so no browser is
        // started and the error text has to reach the status line.
        EXPECT_EQ(address, project_page_address);
        return std::unexpected(std::string("no handler"));
    });
    EXPECT_EQ(status(), "Could not open Riroriz++ project page: no handler");

    ScratchDir dir;
    std::filesystem::create_directories(dir / "bin");
    // A lookup that asked only whether the name exists would accept this folder. The not-found
    // status below requires a regular file.
    std::filesystem::create_directories(dir / "cwd" / "README.md");  // a folder of that name
    const DocumentationPlaces places{dir / "bin", std::nullopt, dir / "cwd"};
    open_documentation(state, places);
    EXPECT_EQ(status(), "README.md was not found beside Quillmark or in the source workspace");
    EXPECT_EQ(cells.about_window.peek().data(), about);

    const auto readme = dir.write("bin/README.md", "# Quillmark\n");
    open_documentation(state, places);
    // The document may become active after the call returns, so the active entry is fetched anew
    // on each poll. It can be null or have no path, and both are checked before the name is
    // compared.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const DocumentEntry* active = state.handles.document_store.active_document_entry();
            return active != nullptr && active->path && active->path->filename() == "README.md";
        },
        10'000));

    // The key goes to the button rather than to the window, so Escape has to work while a child
    // has the focus.
    QTest::keyClick(in<QPushButton>(cells.about_window, "about_ok"), Qt::Key_Escape);
    EXPECT_TRUE(closed(cells.about_window));

    // Whatever the build's configuration, the source workspace it was built from is looked in.
    const DocumentationPlaces built = documentation_places();
    ASSERT_TRUE(built.source_folder.has_value());
    // With no program folder, and a working folder whose README.md is a directory, the source
    // folder is the one place that can supply a result.
    const auto workspace_readme = find_documentation({std::nullopt, built.source_folder, dir / "cwd"});
    ASSERT_TRUE(workspace_readme.has_value());
    // canonical() resolves links and the two parent steps, so different spellings of the same
    // folder compare equal. It needs existing paths and throws otherwise.
    EXPECT_EQ(std::filesystem::canonical(*workspace_readme).parent_path(),
              std::filesystem::canonical(*built.source_folder / ".." / ".."));
}

TEST_F(ReportWindowsTest, DebugInfoRowsAndCopy) {
    open_debug_info_window(state);
    AppSignals& cells = state.cells();
    QWidget* debug = cells.debug_info_window.peek().data();
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->windowTitle(), QStringLiteral("Debug Info"));
    const std::vector<std::string> lines = debug_info_lines(state);
    // An assertion rather than an expectation, because the checks below index the lines up to 13.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[7], "Open documents: 1");
    EXPECT_EQ(lines[8], "Active encoding: UTF-8");
    EXPECT_TRUE(lines[13].starts_with("Renderer: Qt 6.")) << lines[13];
    // The platform name is part of the line, so the test passes only under Qt's offscreen
    // platform.
    EXPECT_NE(lines[13].find(" \u00b7 offscreen \u00b7 "), std::string::npos) << lines[13];
    auto* list = in<QListWidget>(cells.debug_info_window, "debug_info_list");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 14);
    // Rows count from 0 and their labels from 1: item 9 shows the number 10 beside the text of
    // lines[9].
    auto* tenth = list->itemWidget(list->item(9));
    const auto row_labels = tenth->findChildren<PlainLabel*>();
    ASSERT_EQ(row_labels.size(), 2);
    EXPECT_EQ(row_labels[0]->text(), QStringLiteral("10"));
    EXPECT_EQ(row_labels[1]->text().toStdString(), lines[9]);

    QTest::mouseClick(in<QPushButton>(cells.debug_info_window, "debug_info_copy"), Qt::LeftButton);
    EXPECT_EQ(status(), "Copied debug info to clipboard");
    std::string expected;
    // A line break goes before each line but the first, so the copied text has none at its end.
    // The row numbers shown in the list are not copied.
    for (std::size_t i = 0; i < lines.size(); ++i) expected += (i ? "\n" : "") + lines[i];
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);

    // The theme line follows a change of theme.
    state.handles.settings.settings.editor.theme = Theme::dark;
    // The field is changed without notifying anyone, so the lines must be read from the settings
    // on each call.
    EXPECT_EQ(debug_info_lines(state)[6], "Theme: Dark");
    open_debug_info_window(state);
    EXPECT_EQ(cells.debug_info_window.peek().data(), debug);
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(closed(cells.debug_info_window));
}

TEST_F(ReportWindowsTest, MarkdownPreviewRendersAfterTheQuietDelayOffTheWindowThread) {
    // The body is found before the preview is first toggled: the page is built with the window,
    // and the pointer stays usable through hiding and showing.
    auto* body = window.findChild<QTextEdit*>(QStringLiteral("markdown_preview_body"));
    ASSERT_NE(body, nullptr);
    set_text("- [x] done");
    toggle_markdown_preview(state);
    EXPECT_EQ(status(), "Markdown Preview opened");
    pass(179ms);
    EXPECT_TRUE(body->toPlainText().isEmpty());
    // This completes exactly 180 ms, and the render must be due at that moment, not one step
    // later.
    pass(1ms);
    // The manual clock only starts the render. The result comes from another thread, so it takes
    // real time and a running event loop to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return markdown_preview_status(state) == "Rendered 10 bytes"; }, 10'000));
    EXPECT_EQ(body->toPlainText().toStdString(), "\u2022 \u2611 done\n");

    // Edits 100 ms apart: one render, 180 ms after the last.
    set_text("a");
    pass(100ms);
    set_text("b");
    pass(100ms);
    // 200 ms have passed since the first edit but only 100 ms since the second, which restarted
    // the delay. The next 80 ms complete its 180.
    EXPECT_EQ(body->toPlainText().toStdString(), "\u2022 \u2611 done\n");
    pass(80ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return markdown_preview_status(state) == "Rendered 1 byte"; }, 10'000));
    // Both edits are one byte long, so the status alone cannot tell them apart. The body shows
    // that the later text was rendered.
    EXPECT_EQ(body->toPlainText().toStdString(), "b\n");

    // Hiding before the delay ends cancels the render.
    set_text("# changed");
    toggle_markdown_preview(state);
    EXPECT_EQ(status(), "Markdown Preview closed");
    pass(500ms);
    // Gives a render that had been started by mistake a chance to deliver its result before the
    // body is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(body->toPlainText().toStdString(), "b\n");

    toggle_markdown_preview(state);
    set_text("");
    pass(180ms);
    // Read without waiting: an empty text must get its status as soon as the delay ends, with no
    // result from the other thread needed.
    EXPECT_EQ(markdown_preview_status(state), "Empty document");
    auto* export_button = window.findChild<QPushButton*>(QStringLiteral("markdown_export"));
    EXPECT_FALSE(export_button->isEnabled());
    auto* dimmed = qobject_cast<QGraphicsOpacityEffect*>(export_button->graphicsEffect());
    ASSERT_NE(dimmed, nullptr);
    EXPECT_DOUBLE_EQ(dimmed->opacity(), 0.42);
}

// The ink rows of an image, as runs of rows that hold a pixel other than the background: the text
// lines of a rendered page, each with its first row and its height.
std::vector<std::pair<int, int>> ink_runs(const QImage& image, QRgb background) {
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        // The scan of a row stops at its first pixel that differs from the background, since one
        // is enough to mark the row.
        for (int x = 0; x < image.width() && !ink; ++x) ink = image.pixel(x, y) != background;
        // A run covers the rows from its first up to first + height, so the sum is the next row
        // that can extend it. With (20, 3) covering 20 to 22, row 23 makes it (20, 4), while row
        // 25 would start a new run (25, 1).
        if (ink && !runs.empty() && runs.back().first + runs.back().second == y) {
            ++runs.back().second;
        } else if (ink) {
            runs.emplace_back(y, 1);
        }
    }
    return runs;
}

// The preview is a plain reading text: a heading and a paragraph's soft break as lines of their
// own, in the theme's colours, 14 px type 15 px in from the edges, lines 1.55 apart.
TEST_F(ReportWindowsTest, MarkdownPreviewIsAPlainReadingText) {
    auto* body = window.findChild<QTextEdit*>(QStringLiteral("markdown_preview_body"));
    ASSERT_NE(body, nullptr);
    set_text("# Quillmark\n\nA tabbed\neditor.\n\n---\n\nSecond part.\n");
    toggle_markdown_preview(state);
    pass(180ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return markdown_preview_status(state) == "Rendered 49 bytes"; }, 10'000));
    // Blank lines between the blocks vanish, the soft break stays a line break, and the rule
    // becomes a line of eight box-drawing characters.
    EXPECT_EQ(body->toPlainText().toStdString(),
              "Quillmark\nA tabbed\neditor.\n\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\nSecond part.\n");
    // Qt writes a heading tag for a block with a heading level, so its absence shows that the
    // title is an ordinary block.
    EXPECT_FALSE(body->document()->toHtml().contains(QStringLiteral("<h1")));
    EXPECT_TRUE(body->isReadOnly());
    EXPECT_EQ(body->document()->documentMargin(), 15);
    EXPECT_EQ(body->font().pixelSize(), 14);
    for (QTextBlock block = body->document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.blockFormat().lineHeightType(), QTextBlockFormat::ProportionalHeight);
        // For proportional height Qt stores a percentage, so 155 means 1.55 times the line's
        // natural height.
        EXPECT_EQ(block.blockFormat().lineHeight(), 155);
    }
    // The layout must have given the page its width before it is grabbed: in a very narrow view
    // the lines would wrap and the runs below would no longer match the text lines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return body->viewport()->width() > 200; }, 5'000));

    for (const Theme theme : {Theme::light, Theme::dark}) {
        state.handles.settings.settings.editor.theme = theme;
        // Writing the theme into the settings notifies nobody. Raising this counter tells those
        // who follow the settings to apply it before the grab.
        state.cells().settings_trigger.update([](std::uint64_t& n) { ++n; });
        const QImage image = body->viewport()->grab().toImage();
        // This point lies inside the 15 px margin, where no text is drawn, so it gives the
        // background colour.
        const QRgb background = image.pixel(2, 2);
        EXPECT_EQ(QColor(background), QColor(theme == Theme::dark ? "#282c34" : "#ffffff"));
        const auto runs = ink_runs(image, background);
        // The page has five lines: the title, two of the paragraph, the rule and the last one. The
        // assertion also guards the indexing of runs below.
        ASSERT_GE(runs.size(), 5u) << static_cast<int>(theme);
        EXPECT_GE(runs[0].first, 14) << "the text starts inside the padding";
        const int pitch = runs[2].first - runs[1].first;
        // The bound is 1.4 times the font height, a little under 1.55, because the first ink row
        // depends on the letters in a line. Multiplying first keeps the integer division useful: a
        // height of 16 gives 22, whereas 7 / 5 alone would be 1.
        EXPECT_GE(pitch, body->fontMetrics().height() * 7 / 5) << "lines are not spaced 1.55 apart";
    }
}

TEST_F(ReportWindowsTest, MarkdownExportWritesOnlyWhatIsAllowed) {
    ScratchDir dir;
    set_text("# Title\n\nText <script>alert(1)</script><img src=\"http://e/x.png\"> [x](javascript:y)");
    // The upper-case spelling checks that the ban on external URLs ignores case.
    set_markdown_custom_css(state, "p{background:URL(http://e)}");
    export_markdown_html(state, file_commands(state));
    EXPECT_EQ(markdown_preview_status(state), "custom CSS contains a disallowed construct: external URLs");
    EXPECT_TRUE(dialogs->save_paths.empty());

    set_markdown_custom_css(state, "p{color:red}");
    // An empty answer plays the user cancelling the save dialog, and the path queued further down
    // plays a choice.
    dialogs->save_paths.push_back(std::nullopt);
    export_markdown_html(state, file_commands(state));
    EXPECT_EQ(markdown_preview_status(state), "HTML export cancelled");

    const auto target = dir / "out.html";
    dialogs->save_paths.push_back(target);
    export_markdown_html(state, file_commands(state));
    EXPECT_EQ(markdown_preview_status(state), "Exported " + target.string());
    const std::string html = read_file_bytes(target);
    EXPECT_TRUE(html.starts_with("<!doctype html>"));
    // The custom rules stand last in the style element, so they win over earlier rules of equal
    // weight.
    EXPECT_NE(html.find("p{color:red}</style>"), std::string::npos);
    // Looking for the script's own text as well shows that its content is dropped, not merely its
    // tags escaped.
    for (const char* gone : {"<script", "alert", "<img", "javascript:"}) {
        EXPECT_EQ(html.find(gone), std::string::npos) << gone;
    }
}

}  // namespace
}  // namespace quillmark::app

namespace quillmark::app {
namespace {

// The labels of a menu as it opens, separators as "—", without marks and chords.
QStringList opened_menu(QMainWindow& window, int index) {
    QMenu* menu = window.menuBar()->actions().at(index)->menu();
    // Sending the signal by hand lets rows that are filled in on opening appear without popping up
    // a real menu, which would need closing again.
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("\u2014") : testing::menu_item_label(*action));
    }
    return texts;
}

TEST_F(ReportWindowsTest, MenuRowsStandWhereTheMenusPlaceThem) {
    const QStringList search = opened_menu(window, 2);
    const auto replace = search.indexOf(QStringLiteral("Replace\u2026"));
    ASSERT_GE(replace, 0) << search.join(u'|').toStdString();
    // value() gives an empty string past the end of the list, so a missing following row fails the
    // comparison instead of reading out of bounds.
    EXPECT_EQ(search.value(replace + 1), QString::fromUtf8("Go To\u2026"));
    // The menu is opened twice because rows added on opening could pile up; the count must still
    // be 1 the second time.
    for (int twice = 0; twice < 2; ++twice) {
        const QStringList view_menu = opened_menu(window, 3);
        EXPECT_EQ(view_menu.count(QString::fromUtf8("Summary\u2026")), 1) << view_menu.join(u'|').toStdString();
        EXPECT_EQ(view_menu.indexOf(QString::fromUtf8("Summary\u2026")) + 1,
                  view_menu.indexOf(QStringLiteral("Project Panels")));
    }
    const QStringList help = opened_menu(window, 12);
    // The comparison runs from this row to the end of the menu, so a row added, removed or moved
    // anywhere after it fails the test.
    const QStringList tail = help.mid(help.indexOf(QStringLiteral("Quillmark Documentation")));
    EXPECT_EQ(tail, (QStringList{"Quillmark Documentation", "Riroriz++ Project Page", "\u2014",
                                 QString::fromUtf8("Check for Updates\u2026"), "\u2014",
                                 QString::fromUtf8("Debug Info\u2026"), "About Quillmark"}))
        << help.join(u'|').toStdString();
}

}  // namespace
}  // namespace quillmark::app
