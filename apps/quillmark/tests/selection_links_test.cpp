// Brace matching, the editor's double click on links and delimiters, the On Selection commands,
// the editor context menu's own commands, "Open into" > "New Window" and macro replay of the
// date/time and path-copy steps, on a shown window. A fake xdg-open first on PATH records what
// the system's handler would have been given.
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "editing/brace_commands.hpp"
#include "editing/clipboard_commands.hpp"
#include "editing/selection_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"
#include "editor/editor_buffer.hpp"
#include "environment_override.hpp"
#include "files/new_window_command.hpp"
#include "macros/macro_commands.hpp"
#include "menu_text.hpp"
#include "menus/editor_context_menu.hpp"
#include "quillmark/editing/selection_markup.hpp"
#include "scripted_window.hpp"
#include "window_core/dialog_service.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

class SelectionLinksTest : public testing::ScriptedWindowTest {
protected:
    SelectionLinksTest()
        : opener_log(dir / "opened.txt"),
          path_override({{"PATH", (dir.path() / "bin").string() + ":" + std::getenv("PATH")}}) {
        // Writes each argument on a line of its own, then renames, so the log appears whole.
        const auto script =
            dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opener_log.string() + ".part'\nmv '" +
                                          opener_log.string() + ".part' '" + opener_log.string() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    DocumentId active() { return *state.handles.document_store.active_id(); }
    EditorView& view() { return *state.document_views().view(active(), SplitPane::primary); }
    std::string text() { return state.document_views().buffer(active())->rope().to_string(); }
    void set_marked(std::string_view marked) {
        const auto parsed = parse_selection_markup(marked);
        ASSERT_TRUE(parsed) << marked;
        view().SendScintilla(Sci::SCI_SETTEXT, 0ul, parsed->text.c_str());
        state.document_views().buffer(active())->end_edit_step();
        set_editor_selection(view(), parsed->selection);
    }
    std::string marked() { return print_selection_markup(text(), editor_selection(view())); }
    // What the fake opener was given, once it has run; empty when it did not run in time.
    std::string opened(int timeout = 5000) {
        if (!QTest::qWaitFor([&] { return std::filesystem::exists(opener_log); }, timeout)) return {};
        std::stringstream read;
        read << std::ifstream(opener_log).rdbuf();
        std::filesystem::remove(opener_log);
        return read.str();
    }
    bool double_click(std::string_view line_text, std::string_view at, bool ctrl = false) {
        set_marked(std::string(line_text) + "‸");
        const std::size_t offset = std::string_view(text()).find(at);
        DelimiterClick click;
        click.ctrl = ctrl;
        return handle_editor_double_click(state, active(), SplitPane::primary, offset, click);
    }

    std::filesystem::path opener_log;
    quillmark::testing::EnvironmentOverride path_override;
};

TEST_F(SelectionLinksTest, BraceMatchingGoesOrSelectsAndRefuses) {
    struct Case {
        const char* before;
        BraceMode mode;
        const char* after;
        const char* status;
    };
    const Case cases[] = {
        {"f(‸a[1], b)", BraceMode::go, "f(a[1], b‸)", "Matching brace — line 1, column 10"},
        {"f‸(a[1], b)", BraceMode::go, "f(a[1], b‸)", "Matching brace — line 1, column 10"},
        {"x\n‸{ a }", BraceMode::select, "x\n«{ a }»", "Selected matched braces on line 2"},
        {"( [ ) ]‸", BraceMode::go, "( ‸[ ) ]", "Matching brace — line 1, column 3"},
        {"(‸", BraceMode::go, "(‸", "No matching brace at the caret"},
    };
    for (const Case& c : cases) {
        set_marked(c.before);
        match_brace_at_caret(state, c.mode);
        EXPECT_EQ(marked(), c.after) << c.before;
        EXPECT_EQ(status(), c.status) << c.before;
    }
    // The chords: Ctrl+B goes, Ctrl+Alt+B selects.
    set_marked("‸(ab)");
    QTest::keyClick(&view(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(marked(), "(ab‸)");
    QTest::keyClick(&view(), Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(marked(), "«(ab)»");
    // The Search menu's rows follow "Go To…".
    QMenu* search = menu_titled(QStringLiteral("Search"));
    emit search->aboutToShow();
    QStringList labels;
    for (QAction* action : search->actions()) labels << testing::menu_item_label(*action);
    const auto go_to = labels.indexOf(QStringLiteral("Go To…"));
    ASSERT_GE(go_to, 0);
    EXPECT_EQ(labels.mid(go_to + 1, 2), (QStringList{"Go to Matching Brace", "Select Matched Brace Pair"}));
    // A large document is refused unless brace matching is allowed for large files.
    settings().performance.large_file_size_mib = 0;
    set_marked("‸(ab)");
    match_brace_at_caret(state, BraceMode::go);
    EXPECT_EQ(status(), "Brace matching is restricted for this large file");
    settings().performance.allow_brace_match = true;
    match_brace_at_caret(state, BraceMode::go);
    EXPECT_EQ(marked(), "(ab‸)");
}

TEST_F(SelectionLinksTest, APlainDoubleClickOpensLinksAndCtrlSelectsBetweenDelimiters) {
    // A double click on a web address opens it, through the real mouse event.
    set_marked("see https://example.org/a. now‸");
    const long position = static_cast<long>(std::string_view("see https://exa").size());
    const QPoint point(static_cast<int>(view().SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0ul, position)),
                       static_cast<int>(view().SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0ul, position)) + 2);
    QTest::mouseDClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(opened(), "https://example.org/a\n");
    EXPECT_EQ(status(), "Opened https://example.org/a");

    // Another scheme and a file: URL of another host go to the handler as they stand.
    for (const std::string link : {"git://example.org/share.git", "file://server/share/a.txt"}) {
        EXPECT_TRUE(double_click("clone " + link, "share"));
        EXPECT_EQ(opened(), link + "\n");
        EXPECT_EQ(status(), "Opened " + link);
    }
    EXPECT_TRUE(dialogs->questions.empty());

    // A file: URL of a script opens it as a document; the handler is never given it.
    const auto script = dir.write("run me.sh", "#!/bin/sh\ntouch ran\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::size_t before = state.handles.document_store.documents().size();
    EXPECT_TRUE(double_click("file://" + (dir.path() / "run%20me.sh").string(), "me.sh"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.handles.document_store.documents().size() == before + 1; }, 5000));
    EXPECT_EQ(text(), "#!/bin/sh\ntouch ran\n");
    // A FIFO: refused with its text.
    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(double_click("file://" + fifo.string(), "file"));
    EXPECT_EQ(status(), "Could not open file://" + fifo.string() + ": not a regular file");
    EXPECT_EQ(opened(0), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));

    // Ctrl+double click selects between the delimiters, also on a link, and opens nothing.
    EXPECT_TRUE(double_click("call(alpha, beta) x", "beta", true));
    EXPECT_EQ(marked(), "call(«alpha, beta») x");
    EXPECT_EQ(status(), "Selected 11 characters");
    EXPECT_TRUE(double_click("(see https://example.org/a)", "example", true));
    EXPECT_EQ(marked(), "(«see https://example.org/a»)");
    EXPECT_FALSE(double_click("see https://example.org/a now", "example", true));
    EXPECT_EQ(opened(0), "");

    // Clickable links off: a plain double click on a URL is the word selection, here the view's own.
    settings().url.enabled = false;
    EXPECT_FALSE(double_click("see https://example.org/a now", "example"));
    settings().delimiter.additional_word_characters = ".";
    EXPECT_TRUE(double_click("see https://example.org/a now", "example"));
    EXPECT_EQ(marked(), "see https://«example.org»/a now");
    EXPECT_EQ(opened(0), "");
}

// A file: link takes its road by what the file is: text in the editor, a shortcut through the
// inspector, anything else to the system's handler, and what could run code only after a question.
TEST_F(SelectionLinksTest, LinkedFilesOpenInTheEditorOrWithTheirApplicationByKind) {
    using std::filesystem::perms;
    const auto makefile = dir.write("MAKEFILE", "all:\n");
    const auto pdf = dir.write("report.pdf", "%PDF-1.4\n");
    const auto folder = dir / "folder";
    std::filesystem::create_directory(folder);
    const auto tool = dir.write("tool",
                                "\x7f"
                                "ELF");
    std::filesystem::permissions(tool, perms::owner_read | perms::owner_write | perms::owner_exec);
    const auto desktop = dir.write("start.desktop", "[Desktop Entry]\n");
    const auto shortcut = dir.write("broken.lnk", "not a shortcut");
    const auto link = [](const std::filesystem::path& path) { return "file://" + path.string(); };

    // Text named like a build file opens as a document; following it again only activates its tab.
    const std::size_t before = state.handles.document_store.documents().size();
    EXPECT_TRUE(double_click(link(makefile), "MAKEFILE"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.handles.document_store.documents().size() == before + 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text() == "all:\n"; }, 5000));
    EXPECT_TRUE(double_click(link(makefile), "MAKEFILE"));
    EXPECT_EQ(status(), "Opened linked file in Quillmark");
    EXPECT_EQ(state.handles.document_store.documents().size(), before + 1);

    // The handler's road: what it was given and the status, with no question asked.
    struct Case {
        std::filesystem::path path;
        std::string opened;  // empty: the handler must not run
        std::string status;
    };
    const Case cases[] = {
        {pdf, pdf.string() + "\n", "Opened linked file"},
        {folder, folder.string() + "\n", "Opened linked file"},
        {dir / "gone.txt", "", "Could not open linked file: the file does not exist"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(double_click(link(c.path), c.path.filename().string()));
        EXPECT_EQ(opened(c.opened.empty() ? 0 : 5000), c.opened) << c.path;
        EXPECT_EQ(status(), c.status) << c.path;
    }
    EXPECT_TRUE(dialogs->questions.empty());

    // An execute bit or a runnable extension asks first, No by default; No hands nothing over.
    for (const auto& runnable : {tool, desktop}) {
        dialogs->questions.clear();
        dialogs->answers = {QuestionAnswer::no, QuestionAnswer::yes};
        EXPECT_TRUE(double_click(link(runnable), runnable.filename().string()));
        ASSERT_EQ(dialogs->questions.size(), 1u) << runnable;
        EXPECT_EQ(dialogs->questions[0].text, "Open " + runnable.string() + " with its default application?");
        EXPECT_TRUE(dialogs->questions[0].no_by_default);
        EXPECT_EQ(opened(0), "") << runnable;
        EXPECT_TRUE(double_click(link(runnable), runnable.filename().string()));
        EXPECT_EQ(opened(), runnable.string() + "\n");
        EXPECT_EQ(status(), "Opened linked file");
    }

    // A Windows shortcut goes to the inspector, which reports the damaged file; nothing is run.
    dialogs->messages.clear();
    EXPECT_TRUE(double_click(link(shortcut), "broken"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->messages.empty(); }, 5000));
    EXPECT_EQ(dialogs->messages[0], "Could not open Windows shortcut");
    EXPECT_TRUE(status().starts_with("Shortcut not opened: ")) << status();
    EXPECT_EQ(opened(0), "");
}

// The real question box of a linked file that could run code answers No to Enter.
TEST_F(SelectionLinksTest, RunnableLinkedFileQuestionDefaultsToNo) {
    state.file_commands->dialogs = make_qt_dialog_service(&window);
    const auto tool = dir.write("tool",
                                "\x7f"
                                "ELF");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    QString text;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        poll.stop();
        text = box->text();
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start();
    QTimer::singleShot(10'000, &window, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();  // bounds a failing run
    });
    EXPECT_TRUE(double_click("file://" + tool.string(), "tool"));
    EXPECT_EQ(text.toStdString(), "Open " + tool.string() + " with its default application?");
    EXPECT_EQ(opened(0), "");
}

TEST_F(SelectionLinksTest, OnSelectionCommandsTakeOneTrimmedTarget) {
    const auto file = dir.write("notes.txt", "hello\n");
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::string marked;
        void (*run)(AppState&);
        std::string status;
    };
    const Case cases[] = {
        {"‸", open_selection_as_file, "Select one file path or search phrase first"},
        {"«a» «b»", open_selection_as_file, "On Selection commands require one continuous selection"},
        {"«  \"\"  »", [](AppState& s) { launch_web_search(s); }, "Select one file path or search phrase first"},
        {"«" + std::string(16385, 'a') + "»", open_selection_as_file,
         "The selected text is too long for an On Selection command"},
        {"«" + std::string(16384, 'a') + "»", open_selection_as_file,
         "No existing file or folder matches '" + std::string(16384, 'a') + "'"},
        {"«" + (dir / "folder").string() + "»", open_selection_as_file,
         "The selected target is not a file: " + (dir / "folder").string()},
        {"«a\nb»", open_containing_folder, "The selected text contains a line break"},
    };
    for (const Case& c : cases) {
        set_marked(c.marked);
        c.run(state);
        EXPECT_EQ(status(), c.status) << c.marked.substr(0, 40);
    }

    // A quoted path with blanks around it opens the file.
    set_marked("«  \"" + file.string() + "\"  »");
    open_selection_as_file(state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return text() == "hello\n"; }, 5000));

    // The containing folder and the web search go to the system's handler.
    set_marked("«" + file.string() + "»");
    open_containing_folder(state);
    EXPECT_EQ(opened(), dir.path().string() + "\n");
    EXPECT_EQ(status(), "Opened containing folder: " + dir.path().string());
    settings().selection_actions.search_url_template = "https://search.example/?q={query}&again={query}";
    set_marked("«a+b c»");
    launch_web_search(state);
    EXPECT_EQ(opened(), "https://search.example/?q=a%2Bb%20c&again=a%2Bb%20c\n");
    EXPECT_EQ(status(), "Searched the internet for: a+b c");
    settings().selection_actions.search_url_template = "HTTPS://search.example/?q={query}";
    launch_web_search(state);
    EXPECT_EQ(status(), "The search URL template must start with http:// or https://");

    // The Edit menu's On Selection submenu runs the same commands.
    QMenu* edit = menu_titled(QStringLiteral("Edit"));
    emit edit->aboutToShow();
    QMenu* on_selection = nullptr;
    for (QAction* action : edit->actions())
        if (action->text() == QStringLiteral("On Selection")) on_selection = action->menu();
    ASSERT_NE(on_selection, nullptr);
    QStringList labels;
    for (QAction* action : on_selection->actions()) labels << (action->isSeparator() ? "—" : action->text());
    EXPECT_EQ(labels, (QStringList{"Open File", "Open Containing Folder in Explorer", "—", "Search on Internet",
                                   QString::fromUtf8("Change Search Engine…")}));
}

TEST_F(SelectionLinksTest, ContextMenuItemsRunTheirCommands) {
    settings().editor_context_menu.items = {ContextMenuItemKind::open_file, ContextMenuItemKind::search_internet,
                                            ContextMenuItemKind::toggle_line_comment,
                                            ContextMenuItemKind::block_comment, ContextMenuItemKind::block_uncomment};
    auto menu = build_editor_context_menu(state, state, active(), SplitPane::primary);
    for (QAction* action : menu->actions()) EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    set_marked("«" + (dir / "missing.txt").string() + "»");
    menu->actions()[0]->trigger();
    EXPECT_EQ(status(), "No existing file or folder matches '" + (dir / "missing.txt").string() + "'");
    set_marked("«lookup»");
    menu->actions()[1]->trigger();
    EXPECT_NE(opened().find("lookup"), std::string::npos);
}

TEST_F(SelectionLinksTest, NewWindowStartsAnIndependentInstanceWithThePath) {
    std::vector<std::string> given;
    const ProcessStarter recorder = [&given](const std::string&, const std::vector<std::string>& arguments) {
        given = arguments;
        return std::optional<std::string>();
    };
    open_in_new_window(state, std::nullopt, recorder);
    EXPECT_TRUE(given.empty());
    open_in_new_window(state, std::filesystem::path("/tmp/-odd name.txt"), recorder);
    EXPECT_EQ(given, (std::vector<std::string>{"-multiInst", "--", "/tmp/-odd name.txt"}));
    EXPECT_EQ(status(), "Opened document in a new Quillmark window");
    open_in_new_window(state, std::filesystem::path("/tmp/a.txt"),
                       [](const std::string&, const std::vector<std::string>&) {
                           return std::optional<std::string>("no such program");
                       });
    EXPECT_EQ(status(), "Could not open a new window: no such program");
}

TEST_F(SelectionLinksTest, MacroReplayInsertsTheDateAndCopiesThePath) {
    const auto file = dir.write("doc.txt", "");
    FileCommandState& commands = file_commands(state);
    open_path(commands.host(), commands.files, file, {});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return state.handles.document_store.find_document_by_path(file).has_value(); }, 5000));
    settings().date_time.custom_format = "[%Y]";
    start_macro_playback(state, MacroPlayRequest{"steps",
                                                 {MacroCommandStep{MacroCommand::insert_date_time_custom},
                                                  MacroCommandStep{MacroCommand::copy_file_name}},
                                                 1,
                                                 false});
    ASSERT_TRUE(QTest::qWaitFor([&] { return macro_session(state).player == nullptr; }, 5000));
    EXPECT_EQ(text().size(), 6u) << text();
    EXPECT_TRUE(text().starts_with("[2") || text().starts_with("[1")) << text();
    EXPECT_EQ(state.clipboard->clipboard->read_text().value(), std::optional<std::string>("doc.txt"));
}

}  // namespace
}  // namespace quillmark::app
