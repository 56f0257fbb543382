// The window following its documents: the title, the status bar cells of the active pane's
// editor, the fold reveal of the caret and the empty document's placeholder.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QImage>
#include <QTest>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/fold_commands.hpp"
#include "editor/split_commands.hpp"
#include "editor_area/tab_bar_view.hpp"
#include "files/file_commands.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "widgets/editor_paint_layer.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/status_bar_view.hpp"
#include "widgets/tooltip_view.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::ScratchDir;
using Sci = QsciScintillaBase;

// std::get throws std::bad_variant_access when the parser returns anything but LaunchOptions, so a
// mistyped argument ends the test instead of opening a window with defaults.
MainWindowConfig config_for(std::initializer_list<std::string> arguments) {
    std::vector<RawArgument> raw;
    for (const auto& argument : arguments) raw.push_back(raw_argument_from_native(argument));
    return main_window_config(std::get<LaunchOptions>(parse_command_line(raw)), Theme::light);
}

// The window takes its options through both the config and the launch state, so the same arguments
// are parsed here a second time. The files skip the command line and go straight into the launch
// targets; the empty second list means no workspace roots.
LaunchState launch_for(std::initializer_list<std::string> arguments, std::vector<std::filesystem::path> files) {
    std::vector<RawArgument> raw;
    for (const auto& argument : arguments) raw.push_back(raw_argument_from_native(argument));
    LaunchState launch;
    launch.options = std::get<LaunchOptions>(parse_command_line(raw));
    launch.launch_targets = DocumentLaunchTargets{std::move(files), {}};
    return launch;
}

// A window with the given files open (the blank start-up document replaced).
struct OpenWindow {
    OpenWindow(std::initializer_list<std::string> arguments, std::vector<std::filesystem::path> files)
        : expected(files.size()),
          window(config_for(arguments), launch_for(arguments, std::move(files))),
          state(window.state()) {
        // Replaced before the window is shown or a command runs, so a command that would ask the
        // user gets a scripted answer instead of blocking on a real dialog. Tests may cast
        // `dialogs` back to ScriptedDialogs because of this line.
        state.file_commands->dialogs = std::make_unique<testing::ScriptedDialogs>();
        window.show();
        // EXPECT rather than ASSERT: the fatal macros return from the enclosing function in a way
        // a constructor does not allow, so a test carries on after a failure here.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Files load after the window is up, so the wait counts the documents that have a
                // path until all requested ones are there. The blank start-up document has none
                // and never counts; with no files requested the wait ends at once.
                return expected == 0 || std::ranges::count_if(state.handles.document_store.documents(),
                                                              [](const auto& e) { return e.path.has_value(); }) ==
                                            static_cast<long>(expected);
            },
            10'000));
    }
    std::string title() { return window.windowTitle().toStdString(); }
    std::string main_cell() { return window.root_view().status_bar->summary_cell()->text().toStdString(); }
    std::string path_cell() { return window.root_view().status_bar->path_cell()->text().toStdString(); }
    // Dereferenced unchecked, so it needs an open, active document.
    DocumentId active() { return *state.handles.document_store.active_id(); }
    // The secondary pane has no view until the window is split and the view has been created. Wait
    // for a non-null view before asking for it, since the pointer is dereferenced unchecked.
    EditorView& editor(SplitPane pane = SplitPane::primary) { return *state.document_views().view(active(), pane); }
    // Goes to the primary pane's editor whichever pane is active, and replaces the selection if
    // there is one. Scintilla reads up to a NUL, which a string_view does not promise, hence the
    // copy into a std::string.
    void type(std::string_view text) {
        editor().SendScintilla(Sci::SCI_REPLACESEL, 0ul, std::string(text).c_str());
        // The edit step is ended by hand. Tests that send SCI_UNDO themselves must do the same
        // before they read anything derived from the text.
        state.document_views().buffer(active())->end_edit_step();
    }

    // Members are initialised in declaration order, so this must stay ahead of `window`: the size
    // is read before the file list is moved into the window's launch state. `state` comes last
    // because it refers into the window.
    std::size_t expected;
    MainWindow window;
    AppState& state;
};

// The tab's tooltip is read as it opens, so a Save As through the real command shows the new name
// and path at once, and the untitled document's creation line is gone.
TEST(TabTooltip, FollowsASaveAs) {
    ScratchDir dir;
    OpenWindow w({}, {});
    const DocumentId id = w.active();
    const auto tooltip = [&] {
        TabView* tab = nullptr;
        // Several tab bars can exist; the first one that holds the document supplies the tab, and
        // later bars are not asked.
        for (TabBarView* bar : w.window.findChildren<TabBarView*>()) tab = tab ? tab : bar->tab(id);
        if (tab == nullptr) return std::string("no tab");
        const std::unique_ptr<QWidget> view = build_tooltip_view(*tab);
        auto* text = dynamic_cast<PlainLabel*>(view.get());
        return text ? text->text().toStdString() : std::string("no tooltip");
    };
    EXPECT_NE(tooltip().find("Title: new 1\nPath: Untitled\nCreated: "), std::string::npos) << tooltip();

    const auto target = dir / "saved.txt";
    auto* dialogs = static_cast<testing::ScriptedDialogs*>(w.state.file_commands->dialogs.get());
    dialogs->save_paths = {target};
    save_as_command(w.state);
    // Fatal, because the tooltip checks below would mean nothing if the save had not taken place.
    ASSERT_TRUE(std::filesystem::exists(target));
    const std::string saved = tooltip();
    EXPECT_NE(saved.find("Title: saved.txt\nPath: " + target.string()), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Created"), std::string::npos) << saved;
}

TEST(WindowTitle, FollowsTheActiveDocumentItsNameAndItsModifiedState) {
    ScratchDir dir;
    // The expected titles are built from this path, so it is made canonical: a scratch directory
    // reached through a symbolic link would otherwise be spelled in another way than the opened
    // document.
    const auto path = std::filesystem::canonical(dir.write("notes.txt", "text\n"));
    {
        OpenWindow w({"-titleAdd=Build 7"}, {});
        EXPECT_EQ(w.title(), "new 1 \u2014 Quillmark \u2014 Build 7");
        w.type("x");
        // Read straight after the edit with no wait: the title has to be up to date by the time
        // the edit step has ended.
        EXPECT_EQ(w.title(), "*new 1 \u2014 Quillmark \u2014 Build 7");
        // Undoing the only edit returns the document to its unmodified state, so the star must go
        // again.
        w.editor().SendScintilla(Sci::SCI_UNDO);
        w.state.document_views().buffer(w.active())->end_edit_step();
        EXPECT_EQ(w.title(), "new 1 \u2014 Quillmark \u2014 Build 7");
        w.type("x");
        // The new document is unmodified and shows no star, while "new 1" keeps its own; going
        // back one tab brings the star back with the name.
        new_document_command(w.state);
        EXPECT_EQ(w.title(), "new 2 \u2014 Quillmark \u2014 Build 7");
        navigate_tabs_in_active_pane(w.state, TabNavigation::previous);
        EXPECT_EQ(w.title(), "*new 1 \u2014 Quillmark \u2014 Build 7");
    }
    OpenWindow w({}, {path});
    EXPECT_EQ(w.title(), display_path(path) + " \u2014 Quillmark");
    w.type("y");
    EXPECT_EQ(w.title(), "*" + display_path(path) + " \u2014 Quillmark");
    // Changing the setting must redo the title without any change to the document, and the star
    // has to survive the shorter name.
    update_settings_and_report(
        w.state, [](Settings& settings) { settings.misc.filename_only_title_bar = true; }, "Saved");
    EXPECT_EQ(w.title(), "*notes.txt \u2014 Quillmark");
    w.editor().SendScintilla(Sci::SCI_UNDO);
    w.state.document_views().buffer(w.active())->end_edit_step();
    EXPECT_EQ(w.title(), "notes.txt \u2014 Quillmark");
}

TEST(StatusCells, FollowTheCaretTheSelectionAndTheActivePane) {
    ScratchDir dir;
    const auto path = std::filesystem::canonical(dir.write("lines.txt",
                                                           "one\ntwo\nab\xC3\xA9"
                                                           "cd\n"));
    OpenWindow w({}, {path});
    EXPECT_EQ(w.path_cell(), display_path(path));
    // Line 3, after "abé": 4 bytes but 3 characters into the line.
    w.editor().SendScintilla(Sci::SCI_GOTOPOS, 12ul);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.main_cell().find("Ln 3, Col 4") != std::string::npos; }, 5'000))
        << w.main_cell();
    EXPECT_TRUE(w.main_cell().starts_with(
        "Len 15  |  Lines 4  |  Ln 3, Col 4  |  Pos 12  |  Sel 0c/0b  |  Plain text  |  1 caret  |  0 bookmarks  |  "
        "UTF-8  |  LF  |  Editable  |  1 documents  |  "))
        << w.main_cell();
    EXPECT_TRUE(w.main_cell().ends_with(w.state.cells().status_text.peek()));
    // Bytes 8 to 12 hold "abé": three characters in four bytes, which is what "3c/4b" tells apart.
    w.editor().SendScintilla(Sci::SCI_SETSEL, 8ul, 12l);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.main_cell().find("Sel 3c/4b") != std::string::npos; }, 5'000))
        << w.main_cell();
    w.type("Z");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.main_cell().starts_with("Len 12  |"); }, 5'000)) << w.main_cell();

    // The secondary view has its own caret; the cell follows the view that is active.
    set_split_orientation(w.state, SplitOrientation::side_by_side);
    // The secondary view may not exist as soon as the split is set, and editor() would dereference
    // null without this wait.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.state.document_views().view(w.active(), SplitPane::secondary) != nullptr; }, 5'000));
    EditorView& second = w.editor(SplitPane::secondary);
    second.SendScintilla(Sci::SCI_GOTOPOS, 5ul);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.main_cell().find("Ln 2, Col 2") != std::string::npos; }, 5'000))
        << w.main_cell();
    EXPECT_NE(w.main_cell().find("  |  Secondary view  |  "), std::string::npos);
    set_active_view(w.state, SplitPane::primary);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.main_cell().find("Ln 3, Col 2") != std::string::npos; }, 5'000))
        << w.main_cell();
    EXPECT_NE(w.main_cell().find("  |  Primary view  |  "), std::string::npos);
}

TEST(StatusCells, ModeAndLanguageFollowTheDocument) {
    ScratchDir dir;
    const auto path = std::filesystem::canonical(dir.write("app.log", "start\n"));
    OpenWindow w({"-monitor"}, {path});
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.main_cell().find("  |  Monitoring  |  ") != std::string::npos; }, 5'000))
        << w.main_cell();
    // A second window beside the first, which stays open until the test ends. It has no file, so
    // its options must apply to the blank start-up document.
    OpenWindow untitled({"-ljs", "-ro"}, {});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return untitled.main_cell().find("  |  JavaScript") != std::string::npos; }, 5'000))
        << untitled.main_cell();
    EXPECT_NE(untitled.main_cell().find("  |  Read-only  |  "), std::string::npos);
    EXPECT_EQ(untitled.path_cell(), "Untitled");
}

TEST(FoldReveal, ACaretMovedIntoACollapsedFoldOpensItUnlessTheProgramPutItThere) {
    ScratchDir dir;
    const auto path = std::filesystem::canonical(dir.write("data.json", "{\n  \"a\": [\n    1,\n    2\n  ]\n}\n"));
    OpenWindow w({}, {path});
    DocumentWindowParts* parts = w.state.document_views().find(w.active());
    ASSERT_NE(parts, nullptr);
    // Fold regions arrive some time after the document opens. Without them collapse_all_folds
    // would have nothing to collapse.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !parts->styling.syntax.fold_regions().empty(); }, 10'000));
    DocumentSyntaxState& syntax = parts->styling.syntax;

    w.editor().SendScintilla(Sci::SCI_GOTOPOS, 0ul);
    collapse_all_folds(w.state);
    ASSERT_FALSE(syntax.collapsed_folds().empty());
    // A caret move the program made itself keeps the fold closed, once.
    parts->styling.fold_reveal_suppressed = true;
    w.editor().SendScintilla(Sci::SCI_GOTOPOS, 17ul);  // line 3, inside every fold
    // The flag being cleared is the sign that the caret move has been handled. Checking the folds
    // before that would pass simply because nothing had reacted yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !parts->styling.fold_reveal_suppressed; }, 5'000));
    EXPECT_FALSE(syntax.collapsed_folds().empty());

    w.editor().SendScintilla(Sci::SCI_GOTOPOS, 20ul);
    ASSERT_TRUE(QTest::qWaitFor([&] { return syntax.collapsed_folds().empty(); }, 5'000));
    EXPECT_EQ(w.state.cells().status_text.peek(), "Expanded fold to reveal the caret");
}

// A Python function folds from its `def` line: Toggle fold there hides the body and keeps the
// header in sight.
TEST(FoldToggle, APythonDefLineFoldsItsBody) {
    ScratchDir dir;
    const auto path =
        std::filesystem::canonical(dir.write("tool.py", "def main():\n    x = 1\n    return x\n\nprint(main())\n"));
    OpenWindow w({}, {path});
    DocumentWindowParts* parts = w.state.document_views().find(w.active());
    ASSERT_NE(parts, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !parts->styling.syntax.fold_regions().empty(); }, 10'000));

    w.editor().SendScintilla(Sci::SCI_GOTOPOS, 4ul);  // on "main"
    toggle_fold_at_caret(w.state);
    EXPECT_EQ(w.state.cells().status_text.peek(), "Collapsed lines 1\u20133");
    // Takes the 1-based line numbers the status text uses; Scintilla counts lines from 0.
    const auto visible = [&](long line) { return w.editor().SendScintilla(Sci::SCI_GETLINEVISIBLE, line - 1) != 0; };
    EXPECT_TRUE(visible(1));
    EXPECT_FALSE(visible(2));
    EXPECT_FALSE(visible(3));
    // The blank line after the function is not part of its fold and stays visible.
    EXPECT_TRUE(visible(4));
    EXPECT_TRUE(visible(5));
}

// Whether the editor draws anything but its background where the placeholder would stand.
bool draws_at_placeholder(EditorView& view) {
    // The editor with its paint layer, which lies over the viewport.
    const QImage image = view.grab().toImage();
    const QPoint origin = view.viewport()->geometry().topLeft();
    // The sampled strip starts 60 pixels past the margins and is 80 wide, so a caret at the line
    // start or a single typed "x" falls to its left and is not taken for the placeholder.
    const int left = origin.x() + editor_margins_width(view) + 60;
    const int height = static_cast<int>(view.SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul));
    // Only the first text row is scanned, and each pixel row is compared with a background sample
    // from that same row.
    for (int y = origin.y(); y < origin.y() + height; ++y) {
        // The row's own background, the current-line band included, far right of any text.
        const QRgb background = image.pixel(image.width() - 8, y);
        for (int x = left; x < left + 80 && x < image.width(); ++x) {
            if (image.pixel(x, y) != background) return true;
        }
    }
    return false;
}

TEST(Placeholder, ShowsInAnEmptyDocumentOnlyAndNeverEntersItsText) {
    ScratchDir dir;
    OpenWindow w({}, {});
    EditorView& view = w.editor();
    // Painting follows the event loop, so the editor is grabbed again on each poll until the
    // placeholder appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return draws_at_placeholder(view); }, 5'000));
    EXPECT_EQ(editor_text(view), "");
    // The view's text and the stored document are checked apart, so a placeholder that had leaked
    // into either one would show.
    EXPECT_EQ(w.state.handles.document_store.active_document_entry()->text.size(), 0U);
    w.type("x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !draws_at_placeholder(view); }, 5'000));
    view.SendScintilla(Sci::SCI_UNDO);
    w.state.document_views().buffer(w.active())->end_edit_step();
    ASSERT_TRUE(QTest::qWaitFor([&] { return draws_at_placeholder(view); }, 5'000));

    // Saved, the empty document is an empty file.
    const auto target = dir / "empty.txt";
    auto* dialogs = static_cast<testing::ScriptedDialogs*>(w.state.file_commands->dialogs.get());
    dialogs->save_paths = {target};
    save_as_command(w.state);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(std::filesystem::file_size(target), 0U);
}

}  // namespace
}  // namespace quillmark::app
