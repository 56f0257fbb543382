// Find and Replace in Files on a real window and real folders: the dialog's Find in Files tab
// starts a run off the window thread whose hits reach the Search Results panel, the refusals and
// cancel texts, Replace in Files with its blocker box, its question, the reload of clean tabs and
// its report, and a file saved during the run that is never overwritten.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "quillmark/base/paths.hpp"
#include "scripted_dialogs.hpp"
#include "search/file_search_commands.hpp"
#include "search/find_window_commands.hpp"
#include "search/search_results_panel.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"

namespace quillmark::app {
namespace {

namespace fs = std::filesystem;
using Sci = QsciScintillaBase;

class FileSearchWindowTest : public ::testing::Test {
protected:
    FileSearchWindowTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        window.resize(900, 700);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        auto scripted = std::make_unique<testing::ScriptedDialogs>();
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        root = fs::canonical(dir.path());
    }
    ~FileSearchWindowTest() override {
        if (QWidget* dialog = state.cells().find_window.peek().data()) dialog->close();
    }
    static LaunchState launch() {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        return launch;
    }
    FindSignals& cells() { return find_cells(state); }
    std::string status() { return state.cells().status_text.peek(); }
    QPushButton& button(const QString& name) {
        auto* found = state.cells().find_window.peek()->findChild<QPushButton*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return *found;
    }
    bool wait_idle() {
        return QTest::qWaitFor([&] { return !file_search_busy(state); }, 20'000);
    }
    DocumentId open(const fs::path& path) {
        FileCommandState& files = file_commands(state);
        request_open_file(files.host(), files.files, path, {});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return state.handles.document_store.find_document_by_path(path).has_value(); }, 10'000));
        return state.handles.document_store.find_document_by_path(path).value_or(0);
    }
    std::string text(DocumentId id) { return state.document_views().buffer(id)->rope().to_string(); }

    const quillmark::testing::ScratchDir dir;
    fs::path root;
    MainWindow window;
    AppState& state;
    testing::ScriptedDialogs* dialogs = nullptr;
};

// Opening on Find in Files fills the folder from the active file only when the preference says
// so, and fills nothing else; an untitled document leaves the folder as it was.
TEST_F(FileSearchWindowTest, TheFolderFillsFromTheActiveFileWhenThePreferenceIsOn) {
    dir.write("sub/notes.txt", "word\n");
    const DocumentId id = open(root / "sub" / "notes.txt");
    activate_document_tab(state, id);
    const struct {
        bool fill;
        std::string directory;
    } cases[] = {{false, "/elsewhere"}, {true, display_path(root / "sub")}};
    for (const auto& c : cases) {
        state.handles.settings.settings.searching.fill_find_files_from_active_document = c.fill;
        cells().search_directory.set("/elsewhere");
        cells().find_text.set("kept");
        open_find_dialog(state, FindDialogTab::find_in_files);
        EXPECT_EQ(cells().search_directory.peek(), c.directory) << c.fill;
        EXPECT_EQ(cells().find_text.peek(), "kept") << c.fill;
        close_find_dialog(state);
    }
    activate_document_tab(state, *new_untitled_document(state));
    cells().search_directory.set("/elsewhere");
    open_find_dialog(state, FindDialogTab::find_in_files);
    EXPECT_EQ(cells().search_directory.peek(), "/elsewhere");
}

TEST_F(FileSearchWindowTest, FindInFilesFromTheDialogFillsThePanel) {
    dir.write("a.txt", "foo\nbar foo\n");
    dir.write("sub/b.txt", "foo\n");
    dir.write("c.md", "foo\n");
    dir.write("d.txt", std::string("foo\0\0", 5));
    auto* editor = state.document_views().view(*state.handles.document_store.active_id(), SplitPane::primary);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(state.cells().find_window.peek());
    EXPECT_EQ(cells().tab.peek(), FindDialogTab::find_in_files);
    EXPECT_EQ(state.cells().find_window.peek()->findChild<QTabBar*>(QStringLiteral("find_dialog_tabs"))->count(), 5);

    // Refusals before a run.
    cells().find_text.set("foo");
    cells().search_directory.set("");
    button(QStringLiteral("Find in Files: Find All")).click();
    EXPECT_EQ(status(), "Search folder does not exist: ");
    button(QStringLiteral("Find in Files: Cancel search")).click();
    EXPECT_EQ(status(), "No file search or replacement is running");

    cells().search_directory.set("  " + root.string() + " ");
    cells().search_filters.set("*.txt");
    button(QStringLiteral("Find in Files: Find All")).click();
    EXPECT_EQ(status(), "Searching files\u2026");
    start_find_in_files(state);
    EXPECT_EQ(status(), "A file search is already running");
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(status(), "Find in Files finished: 3 matches; skipped: 1 binary file; 0 reported issues");
    EXPECT_EQ(cells().file_search_status.peek(), "3 files, 3 matches, 1 skipped, 0 folders pruned");
    const SearchResultsState& results = search_results_model(state).results;
    EXPECT_EQ(results.title, "Find in Files \u2014 3 matches in 3 files");
    EXPECT_EQ(results.query.scope, "directory " + root.string());
    ASSERT_EQ(results.groups.size(), 2u);
    std::set<std::string> labels = {results.groups[0].label, results.groups[1].label};
    EXPECT_EQ(labels, (std::set<std::string>{"a.txt", "sub/b.txt"}));
    EXPECT_TRUE(state.cells().search_results_shown.peek());

    // A hit opens its file, which is checked at the hit.
    const auto second_line = std::ranges::find_if(
        *results.results, [](const SearchResultHit& hit) { return hit.display_path == "a.txt" && hit.line == 2; });
    ASSERT_NE(second_line, results.results->end());
    open_search_result(state,
                       {SearchResultRowKind::match, static_cast<std::size_t>(second_line - results.results->begin())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "a.txt:2:5"; }, 10'000)) << status();

    // One hit: the title says "match", the status keeps "matches".
    cells().find_text.set("bar");
    start_find_in_files(state);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(search_results_model(state).results.title, "Find in Files \u2014 1 match in 3 files");
    EXPECT_EQ(status(), "Find in Files finished: 1 matches; skipped: 1 binary file; 0 reported issues");
}

TEST_F(FileSearchWindowTest, ReplaceInFilesIsBlockedAskedAndRefreshesCleanTabs) {
    const fs::path a = dir.write("a.txt", "foo\r\nfoo\n");
    const fs::path b = dir.write("b.txt", "x foo\n");
    cells().search_directory.set(root.string());
    cells().search_filters.set("*.txt");
    cells().find_text.set("foo");
    cells().replace_text.set("bar");

    // An unsaved tab in the folder blocks the run.
    const DocumentId tab_b = open(fs::canonical(b));
    auto* view = state.document_views().view(tab_b, SplitPane::primary);
    view->SendScintilla(Sci::SCI_APPENDTEXT, 1ul, "!");
    state.document_views().buffer(tab_b)->end_edit_step();
    replace_in_files_command(state);
    EXPECT_EQ(status(),
              "Save or close the unsaved directory search file before replacing: " + fs::canonical(b).string());
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0], "Replace in Files blocked");
    EXPECT_TRUE(dialogs->questions.empty());
    save_command(state);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !state.handles.document_store.find_document_entry(tab_b)->dirty; }, 10'000));

    // No: nothing changes.
    dialogs->answers = {QuestionAnswer::no};
    replace_in_files_command(state);
    EXPECT_EQ(status(), "Directory replacement cancelled");
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].title, "Replace in Files");
    EXPECT_EQ(dialogs->questions[0].text.rfind("Replace every match for \"foo\" with \"bar\" in " + root.string() +
                                                   " (including all subfolders, filtered by \"*.txt\"",
                                               0),
              0u)
        << dialogs->questions[0].text;
    EXPECT_EQ(quillmark::testing::read_file_bytes(a), "foo\r\nfoo\n");

    // Yes: the files change, the clean tab is reloaded, the report follows.
    dialogs->answers = {QuestionAnswer::yes};
    replace_in_files_command(state);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(quillmark::testing::read_file_bytes(a), "bar\r\nbar\n");
    EXPECT_EQ(quillmark::testing::read_file_bytes(b), "x bar\n!");
    EXPECT_EQ(text(tab_b), "x bar\n!");
    EXPECT_EQ(status(),
              "Replace in Files finished: 3 replacements in 2 files, 1 open tabs refreshed; skipped: none; 0 reported "
              "issues");
    EXPECT_EQ(cells().file_search_status.peek(), "2 files, 3 replacements in 2 changed, 0 skipped, 0 folders pruned");
    EXPECT_EQ(search_results_model(state).results.title, "Replace in Files \u2014 3 replacements in 2 files");
    EXPECT_EQ(search_results_empty_state(search_results_model(state).results), 3);
}

TEST_F(FileSearchWindowTest, AFileSavedDuringTheRunIsNeverOverwritten) {
    const fs::path a = dir.write("a.txt", "foo\n");
    cells().search_directory.set(root.string());
    cells().search_filters.set("*.txt");
    cells().find_text.set("foo");
    cells().replace_text.set("bar");
    set_before_replace_write(state, [](const fs::path& path) {
        const quillmark::testing::ScratchDir other;
        fs::copy_file(other.write("n", "saved meanwhile foo\n"), path, fs::copy_options::overwrite_existing);
    });
    dialogs->answers = {QuestionAnswer::yes};
    replace_in_files_command(state);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(quillmark::testing::read_file_bytes(a), "saved meanwhile foo\n");
    EXPECT_EQ(status(),
              "Replace in Files finished: 0 replacements in 0 files, 0 open tabs refreshed; skipped: 1 file with an "
              "I/O error; 1 reported issues");

    // An invalid escape fails the run before any file is touched.
    set_before_replace_write(state, {});
    cells().search_mode.set(SearchMode::extended);
    cells().replace_text.set("\\x4");
    dialogs->answers = {QuestionAnswer::yes};
    replace_in_files_command(state);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(cells().file_search_status.peek(), "Replace in Files failed");
    EXPECT_EQ(status().rfind("Replace in Files failed: ", 0), 0u) << status();
    EXPECT_EQ(quillmark::testing::read_file_bytes(a), "saved meanwhile foo\n");
}

}  // namespace
}  // namespace quillmark::app
