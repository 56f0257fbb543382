// Find and Replace in Files on a real window and real folders: the dialog's Find in Files tab
// starts a run off the window thread whose hits reach the Search Results panel, the refusals and
// cancel texts, Replace in Files with its blocker box, its question, the reload of clean tabs and
// its report, and a file saved during the run that is never overwritten.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/files/file_modes.hpp"
#include "scripted_dialogs.hpp"
#include "search/file_search_commands.hpp"
#include "search/find_window_commands.hpp"
#include "search/search_results_panel.hpp"
#include "sessions/project_panels.hpp"
#include "shell/main_window.hpp"
#include "status_history.hpp"
#include "test_paths.hpp"

namespace quillmark::app {
namespace {

namespace fs = std::filesystem;
using Sci = QsciScintillaBase;

// Drives file search and replacement through a real main window over a scratch folder, checking
// status texts, result groups, dialogs and the bytes on disk. A test writes files, sets the search
// cells, starts a command and then turns the event loop until the run is no longer busy. Questions
// and folder pickers are answered from scripted queues, which have to be filled before the command
// that asks. Hooks called on the worker's side let a test hold a run or change a file at a chosen
// moment. The held replacement works once per test, because its promise can be waited for and
// fulfilled a single time.
class FileSearchWindowTest : public ::testing::Test {
protected:
    // Member order matters here: window is declared before state, so the reference is bound to an
    // already constructed window. dir comes before both and therefore outlives them on
    // destruction.
    FileSearchWindowTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        window.resize(900, 700);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // Ownership moves to the file commands below, while the raw pointer stays behind so tests
        // can queue answers and read what was asked. It is valid as long as that object stays
        // installed.
        auto scripted = std::make_unique<testing::ScriptedDialogs>();
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        // The canonical form resolves symbolic links in the scratch path, so that texts built from
        // root compare equal to paths the application reports.
        root = fs::canonical(dir.path());
    }
    ~FileSearchWindowTest() override {
        // Runs before the members are destroyed, so the window and its state still exist while the
        // dialog closes. A test that never opened the dialog, or already closed it, leaves a null
        // pointer here.
        if (QWidget* dialog = state.cells().find_window.peek().data()) dialog->close();
    }
    static LaunchState launch() {
        LaunchState launch;
        // Starting from the default settings fixes what the tests leave unset, such as the
        // excluded folder ".git" that appears in the expected question text.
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
        // qWaitFor keeps processing events while it waits, which a plain sleep would not, so what
        // the worker posts to the window thread can arrive. It gives false after 20 seconds, hence
        // the assertions around the calls.
        return QTest::qWaitFor([&] { return !file_search_busy(state); }, 20'000);
    }
    DocumentId open(const fs::path& path) {
        FileCommandState& files = file_commands(state);
        // The request may return before the document exists, so the store is polled until it knows
        // the path. Callers pass canonical paths, since the lookup is by path. After a timeout the
        // expectation fails and the result is 0.
        request_open_file(files.host(), files.files, path, {});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return state.handles.document_store.find_document_by_path(path).has_value(); }, 10'000));
        return state.handles.document_store.find_document_by_path(path).value_or(0);
    }
    // Reads the text held in the editor, not the file, so a test can tell a reloaded tab from one
    // that kept its own contents.
    std::string text(DocumentId id) { return state.document_views().buffer(id)->rope().to_string(); }
    // Starts Replace in Files of "foo" by "bar" in the *.txt files of the folder, answered Yes,
    // and holds its worker at its first write; true once it is held there.
    bool start_held_replacement() {
        cells().search_directory.set(root.string());
        cells().search_filters.set("*.txt");
        cells().find_text.set("foo");
        cells().replace_text.set("bar");
        // The future is shared because the hook can be called for several files: it can be waited
        // on repeatedly, and once the promise is fulfilled later waits return at once. Taking the
        // future a second time would throw, so a test may call this helper once.
        set_before_replace_write(state, [this, go_on = released.get_future().share()](const fs::path&) {
            // Set before the wait, so the window thread learns that the worker has reached its
            // write. The wait itself is bounded, so a test that fails before releasing it does not
            // hold the worker forever.
            writing = true;
            (void)go_on.wait_for(std::chrono::seconds(20));
        });
        // The answer is queued first because the command asks its question before it returns.
        dialogs->answers = {QuestionAnswer::yes};
        replace_in_files_command(state);
        return QTest::qWaitFor([&] { return writing.load(); }, 20'000);
    }
    // Lets the held worker go on, and waits until the replacement has reported.
    bool release_replacement() {
        // A second call would throw, as a promise accepts one value. The hook is removed only
        // after the wait, when the run that used it has reported.
        released.set_value();
        const bool idle = wait_idle();
        set_before_replace_write(state, {});
        return idle;
    }

    // Declared first and so destroyed last: the folder is still there while the window and its
    // state shut down.
    const quillmark::testing::ScratchDir dir;
    fs::path root;
    MainWindow window;
    AppState& state;
    testing::ScriptedDialogs* dialogs = nullptr;
    // Atomic because the worker sets it while the window thread polls it.
    std::atomic<bool> writing{false};
    std::promise<void> released;
};

// Opening on Find in Files fills the folder from the active file only when the preference says
// so, and fills nothing else; an untitled document leaves the folder as it was.
TEST_F(FileSearchWindowTest, TheFolderFillsFromTheActiveFileWhenThePreferenceIsOn) {
    dir.write("sub/notes.txt", "word\n");
    const DocumentId id = open(root / "sub" / "notes.txt");
    activate_document_tab(state, id);
    // Each row pairs the preference with the folder expected afterwards. With it off, "/elsewhere"
    // stays; with it on, the folder of sub/notes.txt replaces it.
    const struct {
        bool fill;
        std::string directory;
    } cases[] = {{false, "/elsewhere"}, {true, display_path(root / "sub")}};
    for (const auto& c : cases) {
        state.handles.settings.settings.searching.fill_find_files_from_active_document = c.fill;
        cells().search_directory.set("/elsewhere");
        // A marker value: if opening the dialog also filled the search text from the document,
        // "kept" would be gone.
        cells().find_text.set("kept");
        open_find_dialog(state, FindDialogTab::find_in_files);
        EXPECT_EQ(cells().search_directory.peek(), c.directory) << c.fill;
        EXPECT_EQ(cells().find_text.peek(), "kept") << c.fill;
        // Closing lets the next pass open the dialog afresh, since the fill is tested on opening.
        close_find_dialog(state);
    }
    // The preference is still on from the last row, so the unchanged folder is due to the document
    // having no path.
    activate_document_tab(state, *new_untitled_document(state));
    cells().search_directory.set("/elsewhere");
    open_find_dialog(state, FindDialogTab::find_in_files);
    EXPECT_EQ(cells().search_directory.peek(), "/elsewhere");
}

TEST_F(FileSearchWindowTest, FindInFilesFromTheDialogFillsThePanel) {
    dir.write("a.txt", "foo\nbar foo\n");
    dir.write("sub/b.txt", "foo\n");
    dir.write("c.md", "foo\n");
    // The explicit length of 5 keeps the two NUL bytes, which a plain C string would cut off. They
    // make this file count as binary, although its name matches the filter and it contains "foo".
    dir.write("d.txt", std::string("foo\0\0", 5));
    auto* editor = state.document_views().view(*state.handles.document_store.active_id(), SplitPane::primary);
    editor->setFocus();
    // Goes through the real shortcut, Ctrl+Shift+F, so the key binding is tested together with the
    // dialog tab it selects.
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
    // Browse…: a chosen folder replaces the Directory text, a cancelled picker leaves it.
    dialogs->folder_paths = {root / "sub", std::nullopt};
    // The scripted picker gives its two answers in order: first a folder, then nothing, which
    // stands for a cancelled choice.
    choose_search_folder(state);
    EXPECT_EQ(cells().search_directory.peek(), (root / "sub").string());
    choose_search_folder(state);
    EXPECT_EQ(cells().search_directory.peek(), (root / "sub").string());
    EXPECT_EQ(dialogs->folder_titles, (std::vector<std::string>{"Choose folder to search", "Choose folder to search"}));

    // The blanks around the path are deliberate: the run still finds the folder, and the scope
    // checked below shows the path without them.
    cells().search_directory.set("  " + root.string() + " ");
    cells().search_filters.set("*.txt");
    button(QStringLiteral("Find in Files: Find All")).click();
    EXPECT_EQ(status(), "Searching files\u2026");
    // The event loop has not been turned by the test since the click, and the second start is
    // refused instead of being queued.
    start_find_in_files(state);
    EXPECT_EQ(status(), "A file search is already running");
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(status(), "Find in Files finished: 3 matches; skipped: 1 binary file; 0 reported issues");
    EXPECT_EQ(cells().file_search_status.peek(), "3 files, 3 matches, 1 skipped, 0 folders pruned");
    const SearchResultsState& results = search_results_model(state).results;
    EXPECT_EQ(results.title, "Find in Files \u2014 3 matches in 3 files");
    EXPECT_EQ(results.query.scope, "directory " + root.string());
    // The title counts 3 files because the binary one is included, but a file without hits gets no
    // group, which leaves 2.
    ASSERT_EQ(results.groups.size(), 2u);
    // Compared as a set, so the test does not depend on the order in which the folder is walked.
    std::set<std::string> labels = {results.groups[0].label, results.groups[1].label};
    EXPECT_EQ(labels, (std::set<std::string>{"a.txt", "sub/b.txt"}));
    EXPECT_TRUE(state.cells().search_results_shown.peek());

    // A hit opens its file, which is checked at the hit.
    const auto second_line = std::ranges::find_if(
        *results.results, [](const SearchResultHit& hit) { return hit.display_path == "a.txt" && hit.line == 2; });
    ASSERT_NE(second_line, results.results->end());
    // The row is addressed by the hit's position in the flat result list, computed as its distance
    // from the start.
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

// A new run while the previous run's thread is still held after its last event: the window thread
// starts it at once (it never joins the old thread), and the panel shows the new run's hits only.
TEST_F(FileSearchWindowTest, ANewRunNeverWaitsForThePreviousRunsThread) {
    dir.write("a.txt", "foo\n");
    dir.write("b.txt", "bar\nbar\n");
    cells().search_directory.set(root.string());
    cells().search_filters.set("*.txt");
    std::promise<void> go_on;
    std::atomic<bool> held{false};
    std::atomic<bool> released_in_time{false};
    // The hook runs at the end of a run and keeps that run's thread alive. It records whether the
    // release came or the 20 seconds ran out, which is how a blocked window thread would show
    // itself.
    set_after_file_search_run(state, [&, wait = go_on.get_future().share()] {
        held = true;
        released_in_time = wait.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    });
    cells().find_text.set("foo");
    start_find_in_files(state);
    // The run counts as idle although its thread is still held, so being busy does not depend on
    // the thread having ended.
    ASSERT_TRUE(wait_idle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 20'000));

    // Without this the second run would get the same hook, and the flags could no longer be tied
    // to the first thread.
    set_after_file_search_run(state, {});
    cells().find_text.set("bar");
    start_find_in_files(state);
    // Had the window thread joined the held thread, the hold would have run out by now.
    go_on.set_value();
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(status(), "Find in Files finished: 2 matches; skipped: none; 0 reported issues");
    const SearchResultsState& results = search_results_model(state).results;
    ASSERT_EQ(results.groups.size(), 1u);
    EXPECT_EQ(results.groups[0].label, "b.txt");
    EXPECT_EQ(results.query.text, "bar");
    // Waiting for the old threads to be joined makes sure the hook has stored its result before it
    // is read, and that it no longer uses this test's local variables.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.handles.lingering_threads->join_ended(); }, 20'000));
    EXPECT_TRUE(released_in_time.load());
}

// Every run stores the folder options; stored unchanged they are not written again (the atomic
// write would give the file a new inode), and a changed option is.
TEST_F(FileSearchWindowTest, RunsWithUnchangedOptionsLeaveTheSettingsFileAlone) {
    const quillmark::testing::ScratchDir profile;
    const fs::path settings = profile / "settings.json";
    // Gives the settings a file of their own outside the searched folder, so its writes can be
    // observed without touching the search.
    state.handles.settings.path = settings;
    dir.write("a.txt", "foo\n");
    cells().search_directory.set(root.string());
    cells().search_filters.set("*.txt");
    cells().find_text.set("foo");
    const auto run = [&] {
        start_find_in_files(state);
        EXPECT_TRUE(wait_idle());
        // The settings are written in the background, so the commit count and the inode mean
        // something only after those writes are done.
        wait_for_settings_writes(state);
    };
    const auto inode = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(settings.c_str(), &info), 0);
        return info.st_ino;
    };
    run();
    // Taken after the first run, which has to create the file; the two runs that follow must leave
    // both the count and the inode as they are.
    const std::uint64_t commits = state.handles.settings_writes->commits();
    const ino_t first = inode();
    run();
    run();
    EXPECT_EQ(state.handles.settings_writes->commits(), commits);
    EXPECT_EQ(inode(), first);
    // Flipping the current value guarantees a change whatever the default is, and the count must
    // then grow by exactly one.
    cells().respect_gitignore.set(!cells().respect_gitignore.peek());
    run();
    EXPECT_EQ(state.handles.settings_writes->commits(), commits + 1);
    EXPECT_NE(inode(), first);
}

TEST_F(FileSearchWindowTest, ReplaceInFilesIsBlockedAskedAndRefreshesCleanTabs) {
    // The mixed line endings are intended: the replacement has to keep the CRLF of the first line
    // and the LF of the second.
    const fs::path a = dir.write("a.txt", "foo\r\nfoo\n");
    const fs::path b = dir.write("b.txt", "x foo\n");
    cells().search_directory.set(root.string());
    cells().search_filters.set("*.txt");
    cells().find_text.set("foo");
    cells().replace_text.set("bar");

    // An unsaved tab in the folder blocks the run.
    const DocumentId tab_b = open(fs::canonical(b));
    auto* view = state.document_views().view(tab_b, SplitPane::primary);
    // The text is appended through Scintilla without a key press, so the edit step is ended
    // explicitly below. The tab now holds "x foo\n!" while the file still has "x foo\n".
    view->SendScintilla(Sci::SCI_APPENDTEXT, 1ul, "!");
    state.document_views().buffer(tab_b)->end_edit_step();
    replace_in_files_command(state);
    EXPECT_EQ(status(),
              "Save or close the unsaved directory search file before replacing: " + fs::canonical(b).string());
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0], "Replace in Files blocked");
    // No question may have been asked: the check for unsaved tabs comes before the confirmation.
    EXPECT_TRUE(dialogs->questions.empty());
    // Saving completes later, so the test waits for the dirty flag to clear. It also puts the "!"
    // on disk, which is why b.txt ends as "x bar\n!".
    save_command(state);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !state.handles.document_store.find_document_entry(tab_b)->dirty; }, 10'000));

    // No: nothing changes.
    dialogs->answers = {QuestionAnswer::no};
    replace_in_files_command(state);
    EXPECT_EQ(status(), "Directory replacement cancelled");
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].title, "Replace in Files");
    EXPECT_EQ(dialogs->questions[0].text,
              "Replace every match for \"foo\" with \"bar\" in " + root.string() +
                  " (including all subfolders, filtered by \"*.txt\", excluding folders \".git\", without .gitignore "
                  "rules, skipping binary files)?\n\nA +filter deliberately overrides path exclusions and default "
                  "binary classification, but never size or I/O bounds. Changed files are written atomically and this "
                  "multi-file operation cannot be undone as one step. Clean open tabs will be refreshed.");
    // The other choices, and texts with quotes, backslashes and line breaks written escaped.
    cells().search_subfolders.set(false);
    cells().respect_gitignore.set(true);
    cells().skip_binary_files.set(false);
    cells().find_text.set("say \"hi\"\\");
    cells().replace_text.set("a\tb");
    dialogs->answers = {QuestionAnswer::no};
    replace_in_files_command(state);
    ASSERT_EQ(dialogs->questions.size(), 2u);
    // Cuts off the text after the question mark, which the first question has already checked in
    // full.
    EXPECT_EQ(dialogs->questions[1].text.substr(0, dialogs->questions[1].text.find("?\n\n")),
              "Replace every match for \"say \\\"hi\\\"\\\\\" with \"a\\tb\" in " + root.string() +
                  " (without subfolders, filtered by \"*.txt\", excluding folders \".git\", respecting nested "
                  ".gitignore rules, including binary-classified files)");
    // Puts the options and texts back, so the confirmed run below covers both files again.
    cells().search_subfolders.set(true);
    cells().respect_gitignore.set(false);
    cells().skip_binary_files.set(true);
    cells().find_text.set("foo");
    cells().replace_text.set("bar");
    EXPECT_EQ(quillmark::testing::read_file_bytes(a), "foo\r\nfoo\n");

    // Yes: the files change, the clean tab is reloaded, the report follows.
    dialogs->questions.clear();
    dialogs->answers = {QuestionAnswer::yes};
    replace_in_files_command(state);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(quillmark::testing::read_file_bytes(a), "bar\r\nbar\n");
    EXPECT_EQ(quillmark::testing::read_file_bytes(b), "x bar\n!");
    EXPECT_EQ(text(tab_b), "x bar\n!");
    // Two replacements in a.txt and one in b.txt make 3. Only b.txt is open in a tab, so one tab
    // is refreshed.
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
    // Runs between the search of the file and its write, and plays another program saving it. The
    // copied text still contains "foo", so a replacement applied to the newer contents would be
    // noticed too. Its source lies in a separate scratch folder that the run does not search.
    set_before_replace_write(state, [](const fs::path& path) {
        const quillmark::testing::ScratchDir other;
        fs::copy_file(other.write("n", "saved meanwhile foo\n"), path, fs::copy_options::overwrite_existing);
    });
    dialogs->answers = {QuestionAnswer::yes};
    replace_in_files_command(state);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(quillmark::testing::read_file_bytes(a), "saved meanwhile foo\n");
    // The refused write appears both as a file skipped with an I/O error and as one reported
    // issue, and adds nothing to the replacement count.
    EXPECT_EQ(status(),
              "Replace in Files finished: 0 replacements in 0 files, 0 open tabs refreshed; skipped: 1 file with an "
              "I/O error; 1 reported issues");

    // An invalid escape fails the run before any file is touched.
    set_before_replace_write(state, {});
    // Extended mode is what makes the backslash sequence an escape; "\x4" has just one hexadecimal
    // digit and is rejected.
    cells().search_mode.set(SearchMode::extended);
    cells().replace_text.set("\\x4");
    dialogs->answers = {QuestionAnswer::yes};
    replace_in_files_command(state);
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(cells().file_search_status.peek(), "Replace in Files failed");
    // Checks the beginning only, so the wording of the reason can change without breaking the
    // test.
    EXPECT_EQ(status().rfind("Replace in Files failed: ", 0), 0u) << status();
    EXPECT_EQ(quillmark::testing::read_file_bytes(a), "saved meanwhile foo\n");
}

// Find and Replace in Projects take the files of the chosen panels: a file of two panels is
// counted twice in the start text and searched once; a read-only tab of a project file blocks the
// replacement, which asks with its own question.
TEST_F(FileSearchWindowTest, FindAndReplaceInProjectsRunOverTheChosenPanels) {
    const fs::path a = fs::canonical(dir.write("a.txt", "foo\n"));
    const fs::path b = fs::canonical(dir.write("sub/b.md", "foo foo\n"));
    ProjectPanels& panels = project_panels(state);
    // a.txt is listed in both panels and b.md in the first alone: three entries, two different
    // files. The third panel stays empty for the refusal below.
    panels.workspaces[0].projects = {Project{"p", {ProjectFile{a.string()}, ProjectFile{b.string()}}}};
    panels.workspaces[1].projects = {Project{"q", {ProjectFile{a.string()}}}};
    cells().find_text.set("foo");
    cells().replace_text.set("bar");
    cells().search_filters.set("*.txt;*.md");

    // Both commands go through the same loop, since they must refuse a missing choice and an empty
    // panel with the same texts.
    const std::function<void()> commands[] = {[&] { start_find_in_projects(state, state.projects.get()); },
                                              [&] { replace_in_projects_command(state, state.projects.get()); }};
    for (const auto& command : commands) {
        cells().project_panel_choices.set(std::array<bool, 3>{false, false, false});
        command();
        EXPECT_EQ(status(), "Select at least one project panel");
        cells().project_panel_choices.set(std::array<bool, 3>{false, false, true});
        command();
        EXPECT_EQ(status(), "The selected project panels contain no files");
    }

    cells().project_panel_choices.set(std::array<bool, 3>{true, true, false});
    start_find_in_projects(state, state.projects.get());
    EXPECT_EQ(status(), "Searching project files\u2026");
    // Counts entries before duplicates are dropped, 2 + 1 = 3, while the title below counts the 2
    // files searched.
    EXPECT_EQ(cells().file_search_status.peek(), "Starting project search across 3 files\u2026");
    ASSERT_TRUE(wait_idle());
    const SearchResultsState& results = search_results_model(state).results;
    EXPECT_EQ(results.title, "Find in Projects \u2014 3 matches in 2 files");
    EXPECT_EQ(results.query.scope, "selected project panels");
    ASSERT_EQ(results.groups.size(), 2u);
    // The label is the full display path, not a relative one as in a folder search.
    EXPECT_EQ(results.groups[0].label, display_path(a));
    EXPECT_EQ(status(), "Find in Projects finished: 3 matches; skipped: none; 0 reported issues");

    const DocumentId tab = open(a);
    toggle_read_only(file_commands(state).host(), tab);
    replace_in_projects_command(state, state.projects.get());
    EXPECT_EQ(status(), "Make this open project file tab editable or close it before replacing: " + display_path(a));
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0], "Replace in Projects blocked");
    EXPECT_TRUE(dialogs->questions.empty());
    // Makes the tab editable again, otherwise the next command would be blocked before it could
    // ask.
    toggle_read_only(file_commands(state).host(), tab);

    dialogs->answers = {QuestionAnswer::no};
    replace_in_projects_command(state, state.projects.get());
    EXPECT_EQ(status(), "Project replacement cancelled");
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].title, "Replace in Projects");
    EXPECT_EQ(dialogs->questions[0].text,
              "Replace every match for \"foo\" with \"bar\" in the selected project panels (2 project files, "
              "filtered by \"*.txt;*.md\")?\n\nChanged files are written atomically and this multi-file operation "
              "cannot be undone as one step. Clean open tabs will be refreshed.");

    dialogs->answers = {QuestionAnswer::yes};
    replace_in_projects_command(state, state.projects.get());
    EXPECT_EQ(status(), "Replacing matches in project files\u2026");
    // Unlike the search, the replacement counts a file of two panels once even in its start text,
    // so this says 2.
    EXPECT_EQ(cells().file_search_status.peek(), "Starting project replacement across 2 files\u2026");
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(quillmark::testing::read_file_bytes(b), "bar bar\n");
    // One replacement in a.txt and two in b.md give 3; a.txt is the one with an open tab.
    EXPECT_EQ(status(),
              "Replace in Projects finished: 3 replacements in 2 files, 1 open tabs refreshed; skipped: none; 0 "
              "reported issues");
    EXPECT_EQ(search_results_model(state).results.title, "Replace in Projects \u2014 3 replacements in 2 files");
}

// A tab edited while its file is being replaced keeps its text and is named in the report's box.
TEST_F(FileSearchWindowTest, ATabEditedDuringTheRunIsNotRefreshedAndIsNamed) {
    const fs::path a = fs::canonical(dir.write("a.txt", "foo\n"));
    const DocumentId tab = open(a);
    // The tab is clean when the command checks for unsaved files, so the run starts. The edit
    // below then falls between that check and the write.
    ASSERT_TRUE(start_held_replacement());
    auto* view = state.document_views().view(tab, SplitPane::primary);
    view->SendScintilla(Sci::SCI_APPENDTEXT, 1ul, "!");
    state.document_views().buffer(tab)->end_edit_step();
    // Collects statuses from here on, because the watcher's message may replace the report before
    // the test could read it.
    const testing::StatusHistory statuses(state);
    ASSERT_TRUE(release_replacement());
    EXPECT_EQ(quillmark::testing::read_file_bytes(a), "bar\n");
    // Disk and tab now differ on purpose: the file was replaced, but reloading the tab would have
    // lost the typed "!".
    EXPECT_EQ(text(tab), "foo\n!");
    // The file watcher may see the written file before or after the report: it keeps the tab's text.
    const auto finished = std::ranges::find(statuses.texts,
                                            "Replace in Files finished: 1 replacements in 1 files, 0 open tabs "
                                            "refreshed; skipped: none; 0 reported issues");
    ASSERT_NE(finished, statuses.texts.end());
    // After the report, the watcher's message is the one status allowed; the loop also passes if
    // none follows.
    for (auto later = std::next(finished); later != statuses.texts.end(); ++later)
        EXPECT_EQ(*later, "Keeping the editor version of externally changed file");
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0], "Some open tabs were not refreshed");
    EXPECT_EQ(dialogs->message_texts[0],
              "These tabs changed while replacement was running or could not be reloaded. Their in-memory contents "
              "were preserved:\n\n" +
                  display_path(a));
}

// Cancel is noticed before the next file: what was written stays, and the texts say cancelled.
TEST_F(FileSearchWindowTest, CancelStopsTheRunBeforeItsNextFile) {
    dir.write("a.txt", "foo\n");
    dir.write("b.txt", "foo\n");
    ASSERT_TRUE(start_held_replacement());
    // The worker is held at its first write, past the point where it looks for a cancel, so that
    // file is still written and the second is not.
    cancel_file_search(state);
    EXPECT_EQ(status(), "Cancelling file operation\u2026");
    EXPECT_EQ(cells().file_search_status.peek(), "Cancelling\u2026");
    ASSERT_TRUE(release_replacement());
    EXPECT_EQ(cells().file_search_status.peek(),
              "1 files, 1 replacements in 1 changed, 0 skipped, 0 folders pruned (cancelled)");
    EXPECT_EQ(status(),
              "Replace in Files finished: 1 replacements in 1 files, 0 open tabs refreshed; skipped: none; 0 reported "
              "issues (cancelled)");
    EXPECT_EQ(search_results_model(state).results.title,
              "Replace in Files \u2014 1 replacements in 1 files (cancelled)");
    // Which file comes first is not fixed, so the contents are compared as a set: one replaced,
    // one untouched.
    const std::set<std::string> contents = {quillmark::testing::read_file_bytes(root / "a.txt"),
                                            quillmark::testing::read_file_bytes(root / "b.txt")};
    EXPECT_EQ(contents, (std::set<std::string>{"foo\n", "bar\n"}));
    // A finished run leaves nothing to cancel, and the earlier request does not linger.
    cancel_file_search(state);
    EXPECT_EQ(status(), "No file search or replacement is running");
}

}  // namespace
}  // namespace quillmark::app
