// The Search Results panel's actions on a real window: the toolbar's ten buttons, Copy, Export…
// to real files in each form (by extension or by the save dialog's filter), Import… of an archive
// (and its refusals and staleness), Open and Paths on the selected groups, and the row's context
// menu from the mouse and the keyboard.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <string>

#include "commands/menu_items.hpp"
#include "files/file_commands.hpp"
#include "quillmark/search/search_results_io.hpp"
#include "scripted_dialogs.hpp"
#include "search/search_results_actions.hpp"
#include "search/search_results_panel.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "window_core/dialog_service.hpp"

namespace quillmark::app {
namespace {

namespace fs = std::filesystem;

// Drives the Search Results panel of a shown main window and reads the effect back from the status
// line, the clipboard, the panel's model and files in a scratch folder. A test shows a result set,
// runs an action by a button click, a menu row or a direct call, and takes the dialogs' answers
// from a queue it filled beforehand. Export, import and opening files finish later, so tests check
// the status set at once and then run the event loop until the outcome arrives. Actions on
// selected groups work from a snapshot, which goes stale as soon as another result set is shown.
class SearchResultsActionsTest : public ::testing::Test {
protected:
    // The initialisers follow the order of the member declarations: state is a reference into
    // window, so window has to be declared, and so built, before it.
    SearchResultsActionsTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        window.resize(1100, 700);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        auto scripted = std::make_unique<testing::ScriptedDialogs>();
        // The raw pointer is taken before the move because file_commands owns the dialogs from
        // then on. It stays valid only while that service is installed, so a test that installs
        // another one must not touch dialogs afterwards.
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        // Paths the tests expect in status lines and on the clipboard are built from root, so
        // symbolic links in the scratch folder's path are resolved first. canonical throws if the
        // folder does not exist.
        root = fs::canonical(dir.path());
    }
    // Static because it runs in the constructor's initialiser list, before window and state exist.
    static LaunchState launch() {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        return launch;
    }
    std::string status() { return state.cells().status_text.peek(); }
    SearchResultsPanelModel& model() { return search_results_model(state); }
    QListView& list() { return *window.findChild<QListView*>(QStringLiteral("search_results_list")); }
    // The name must belong to a button in the window, since the pointer from findChild is
    // dereferenced unchecked.
    QPushButton& button(const char* name) { return *window.findChild<QPushButton*>(QString::fromLatin1(name)); }
    std::string clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }
    // Runs the event loop until the status starts with prefix, or gives up after 20 seconds. A
    // matching status left by an earlier step would end the wait at once, so the action under test
    // must have changed the status first: "Exporting…" does not match the prefix "Exported", which
    // lets the export loop reuse that prefix every round.
    bool wait_for_status(std::string_view prefix) {
        return QTest::qWaitFor([&] { return status().starts_with(prefix); }, 20'000);
    }
    // Makes a hit at the start of a line: byte_end 3 is the length of the match "foo". The display
    // name is only the file name, while the target keeps the full path.
    SearchResultHit hit(const fs::path& path, std::string context, std::uint64_t line = 1) {
        return SearchResultHit{.display_path = path.filename().string(),
                               .match_text = "foo",
                               .context = std::move(context),
                               .target = FileTarget{path},
                               .byte_end = 3,
                               .line = line};
    }
    // Two files: a.txt with two hits, b.txt with one.
    void show_two_files() {
        // A second call writes the same bytes again and shows an equal result set, but as a new
        // generation. Tests rely on this to make a running import or an open menu out of date
        // without changing what the panel displays.
        a = root / "a.txt";
        b = root / "b.txt";
        dir.write("a.txt", "foo\nfoo\n");
        dir.write("b.txt", "foo\n");
        SearchResultsQuery query{.text = "foo", .scope = "directory " + root.string()};
        // The hits arrive in the order a, b, a, so grouping has to bring the two of a.txt
        // together. The rows become a.txt's header, its two hits, b.txt's header and its hit,
        // which makes row 3 the header of b.txt. The spaces around the first context show that
        // copying trims it.
        show_search_results(state, group_results_by_path("Find in Files \u2014 3 matches in 2 files", query,
                                                         {hit(a, "  foo  "), hit(b, "foo"), hit(a, "foo", 2)}));
    }
    std::size_t open_documents() { return state.handles.document_store.documents().size(); }

    // Members are destroyed in reverse order, so the window closes before the scratch folder
    // declared ahead of it is removed.
    const quillmark::testing::ScratchDir dir;
    fs::path root;
    fs::path a;
    fs::path b;
    MainWindow window;
    AppState& state;
    testing::ScriptedDialogs* dialogs = nullptr;
};

TEST_F(SearchResultsActionsTest, TheToolbarHoldsTenButtonsEnabledByTheResults) {
    struct Case {
        const char* name;
        const char* label;
        const char* tooltip;
        bool enabled_empty;
    };
    // The table is in the toolbar's order from left to right, and the loop below depends on that
    // when it compares x positions. The last column is the enabled state while the panel holds no
    // results: the buttons that need results are off, while Import, Open, Paths, Wrap and Close
    // stay on.
    const Case cases[] = {
        {"results_collapse", "\u2212", "Collapse all result groups", false},
        {"results_expand", "+", "Expand all result groups", false},
        {"results_copy", "Copy", "Copy search results", false},
        {"results_export", "Export\u2026", "Export Search Results as text, CSV, or Quillmark JSON", false},
        {"results_import", "Import\u2026", "Open a Quillmark Search Results JSON file", true},
        {"results_open", "Open", "Open selected result files", true},
        {"results_paths", "Paths", "Copy selected full paths", true},
        {"results_wrap", "Wrap", "Wrap long Search Results lines", true},
        {"results_clear", "Clear", "Clear search results", false},
        {"results_close", "\u00d7", "Close search results", true},
    };
    show_search_results(state, group_results_by_path("", {}, {}));
    // Starts below zero so that a first button at x = 0 still passes the strict comparison.
    int previous_x = -1;
    for (const Case& c : cases) {
        QPushButton& each = button(c.name);
        EXPECT_EQ(each.text().toStdString(), c.label) << c.name;
        EXPECT_EQ(each.toolTip().toStdString(), c.tooltip) << c.name;
        EXPECT_EQ(each.isEnabled(), c.enabled_empty) << c.name;
        EXPECT_GT(each.x(), previous_x) << c.name;
        previous_x = each.x();
    }
    show_two_files();
    for (const Case& c : cases) EXPECT_TRUE(button(c.name).isEnabled()) << c.name;
}

TEST_F(SearchResultsActionsTest, CopyPutsTheGroupsAndHitsOnTheClipboard) {
    show_search_results(state, group_results_by_path("", {}, {}));
    copy_search_results(state, state.clipboard.get());
    EXPECT_EQ(status(), "No search results to copy");
    show_two_files();
    // Collapsing the groups first shows that the copy takes its hits from the results and not from
    // the visible rows.
    collapse_all_result_groups(state);
    QTest::mouseClick(&button("results_copy"), Qt::LeftButton);
    EXPECT_EQ(status(), "Copied search results to clipboard");
    EXPECT_EQ(clipboard(),
              "Find in Files \u2014 3 matches in 2 files\na.txt (2 matches)\n  1:1  foo\n  2:1  foo\n"
              "b.txt (1 match)\n  1:1  foo");
    // An untitled result starts with an empty line.
    show_search_results(state, group_results_by_path("", {}, {hit(root / "c", "x")}));
    copy_search_results(state, state.clipboard.get());
    EXPECT_EQ(clipboard(), "\nc (1 match)\n  1:1  x");
}

TEST_F(SearchResultsActionsTest, ExportWritesTheFormOfTheChosenExtension) {
    show_two_files();
    // An empty optional in the queue is a dialog the user cancelled.
    dialogs->save_paths = {std::nullopt};
    export_search_results(state);
    EXPECT_EQ(status(), "Search Results export cancelled");
    ASSERT_EQ(dialogs->save_requests.size(), 1u);
    const SaveDialogRequest& request = dialogs->save_requests[0];
    EXPECT_EQ(request.title, "Export Search Results");
    EXPECT_EQ(request.proposed_name, "search-results.json");
    EXPECT_EQ(request.filter, (FileDialogFilter{"Quillmark Search Results", {"json"}}));
    EXPECT_EQ(request.further_filters, (std::vector<FileDialogFilter>{{"CSV", {"csv"}}, {"Plain text", {"txt"}}}));

    // Any other extension is refused.
    dialogs->save_paths = {root / "out.xml"};
    export_search_results(state);
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0], "Could not export Search Results");
    EXPECT_EQ(dialogs->message_texts[0], "Use a .txt, .csv, or .json filename.");
    EXPECT_FALSE(fs::exists(root / "out.xml"));
    // The extension json is added only to a name without one, so a refused name must not turn up
    // as out.xml.json either.
    EXPECT_FALSE(fs::exists(root / "out.xml.json"));

    // A bare name gets the extension json and the archive form; the extension, in any case, picks the form.
    const char* json = "{\n  \"schema\": \"quillmark.search-results\"";
    const char* text = "Find in Files \u2014 3 matches in 2 files\nQuery: \"foo\"\n";
    const char* csv = "\"query\",\"mode\",";
    struct Case {
        const char* chosen;
        const char* written;
        const char* starts_with;
    };
    // Chosen name, name on disk, and how the content begins. "plain" gains ".json"; "notes." ends
    // in a bare dot, which counts as no extension and is not doubled, giving "notes.json";
    // "LIST.TXT" keeps its capitals and is still written as plain text.
    const Case cases[] = {
        {"plain", "plain.json", json},   {"notes.", "notes.json", json},  {"LIST.TXT", "LIST.TXT", text},
        {"table.csv", "table.csv", csv}, {"Sheet.Csv", "Sheet.Csv", csv}, {"kept.json", "kept.json", json},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        dialogs->save_paths = {root / c.chosen};
        QTest::mouseClick(&button("results_export"), Qt::LeftButton);
        // This text is set before the click returns, so it has to be checked before the wait below
        // lets the reply replace it.
        EXPECT_EQ(status(), "Exporting Search Results in the background\u2026");
        ASSERT_TRUE(wait_for_status("Exported")) << status();
        EXPECT_EQ(status(), "Exported Search Results to " + (root / c.written).string());
        EXPECT_TRUE(quillmark::testing::read_file_bytes(root / c.written).starts_with(c.starts_with)) << c.chosen;
    }

    // The extension is acceptable but the folder does not exist, so the failure comes from the
    // write itself and is reported in the status line. Only the start of the message is compared,
    // and the detail after the colon is left open.
    dialogs->save_paths = {root / "missing" / "r.json"};
    export_search_results(state);
    ASSERT_TRUE(wait_for_status("Could not")) << status();
    EXPECT_TRUE(status().starts_with("Could not export Search Results: could not access the Search Results file: "))
        << status();

    clear_search_results(state);
    // No save path is queued here, so a dialog would have been answered with cancel and left
    // "Search Results export cancelled". The expected text therefore also shows that empty results
    // are refused before anyone is asked for a name.
    export_search_results(state);
    EXPECT_EQ(status(), "No search results to export");
}

// The program's own save dialog offers the three filters; a bare name is an archive whichever is chosen.
TEST_F(SearchResultsActionsTest, TheSaveDialogOffersThreeFiltersAndABareNameIsAnArchive) {
    // Replacing the service destroys the scripted dialogs, so the dialogs pointer must not be used
    // in the rest of this test.
    state.file_commands->dialogs = make_qt_dialog_service(&window);
    show_two_files();
    struct Case {
        const char* filter;
        const char* written;
        const char* starts_with;
    };
    const Case cases[] = {
        {"CSV (*.csv)", "bare.json", "{\n  \"schema\": \"quillmark.search-results\""},
        {"Plain text (*.txt)", "bare.json", "{\n  \"schema\": \"quillmark.search-results\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        QStringList offered;
        QTimer poll;
        poll.setInterval(10);
        // The export call below does not return while its dialog is open, so the dialog has to be
        // operated from a timer that fires inside the dialog's own event loop. Ticks before the
        // dialog is up find no active file dialog and simply wait for the next one.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            poll.stop();
            offered = dialog->nameFilters();
            dialog->selectNameFilter(QString::fromUtf8(c.filter));
            dialog->selectFile(QString::fromStdString((root / "bare").string()));
            // QFileDialog declares accept as protected, whereas QDialog has it public. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();  // the Save button
        });
        poll.start();
        // If the poll never accepts the dialog, this closes it after 10 seconds and the blocked
        // export call can return. With window as context object, a shot still pending when the
        // test ends is dropped along with the window.
        QTimer::singleShot(10'000, &window, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();  // bounds a failing run
        });
        export_search_results(state);
        EXPECT_EQ(offered, (QStringList{QStringLiteral("Quillmark Search Results (*.json)"),
                                        QStringLiteral("CSV (*.csv)"), QStringLiteral("Plain text (*.txt)")}));
        ASSERT_TRUE(wait_for_status("Exported")) << status();
        EXPECT_EQ(status(), "Exported Search Results to " + (root / c.written).string());
        EXPECT_TRUE(quillmark::testing::read_file_bytes(root / c.written).starts_with(c.starts_with));
    }
    EXPECT_FALSE(fs::exists(root / "bare"));
}

TEST_F(SearchResultsActionsTest, ImportShowsTheArchiveUnlessTheResultsChangedMeanwhile) {
    show_two_files();
    const fs::path archive = root / "r.json";
    dialogs->save_paths = {archive};
    export_search_results(state);
    ASSERT_TRUE(wait_for_status("Exported")) << status();
    // Changes b.txt after the archive was written, so the import finds one file that differs from
    // what was recorded. a.txt is untouched and keeps its plain label.
    dir.write("b.txt", "foo!\n");

    // With no file queued the scripted Open dialog answers cancel, though its title is still
    // recorded.
    dialogs->open_files.clear();
    import_search_results(state);
    EXPECT_EQ(status(), "Search Results import cancelled");
    EXPECT_EQ(dialogs->open_file_titles.back(), "Open Quillmark Search Results");

    const std::size_t documents_before = open_documents();
    dialogs->open_files = {archive};
    QTest::mouseClick(&button("results_import"), Qt::LeftButton);
    EXPECT_EQ(status(), "Importing Search Results in the background\u2026");
    ASSERT_TRUE(wait_for_status("Imported")) << status();
    EXPECT_EQ(status(),
              "Imported 3 Search Results: 1 changed, 0 missing, 0 unavailable; files open only when explicitly "
              "activated");
    EXPECT_EQ(model().results.title, "Imported Search Results \u2014 Find in Files \u2014 3 matches in 2 files");
    ASSERT_EQ(model().results.groups.size(), 2u);
    EXPECT_EQ(model().results.groups[1].label, "b.txt [changed]");
    // Importing compares the files on disk but must not open any of them as documents.
    EXPECT_EQ(open_documents(), documents_before);

    // Results replaced while the import runs: the reply is dropped.
    const std::uint64_t before = model().results_generation;
    dialogs->open_files = {archive};
    import_search_results(state);
    // Runs before the event loop gets a turn, so the results are replaced before the import's
    // reply can be handled. This one replacement accounts for the generation before + 1 expected
    // below; an applied import would have raised it further.
    show_two_files();
    ASSERT_TRUE(wait_for_status("Search Results changed")) << status();
    EXPECT_EQ(status(), "Search Results changed while the import was running; import was not applied");
    EXPECT_EQ(model().results_generation, before + 1);

    // A refused archive leaves the panel as it was.
    dir.write("bad.json", "{\"schema\": \"quillmark.search-results\", \"version\": 2}");
    // The schema name is right, but the version is 2 and there are no results, so the whole file
    // is rejected as malformed.
    dialogs->open_files = {root / "bad.json"};
    import_search_results(state);
    ASSERT_TRUE(wait_for_status("Could not import")) << status();
    EXPECT_TRUE(status().starts_with("Could not import Search Results: the Search Results JSON is malformed: "))
        << status();
    EXPECT_EQ(model().results.title, "Find in Files \u2014 3 matches in 2 files");
    EXPECT_FALSE(search_results_file_work_running(state));
}

TEST_F(SearchResultsActionsTest, OpenAndPathsActOnTheSelectedGroups) {
    show_two_files();
    // Without a row the snapshot covers the current selection, which is empty here. Open then
    // reports zeros, while Paths says there is nothing to copy.
    open_selected_result_files(state, snapshot_search_results_action(state, std::nullopt));
    EXPECT_EQ(status(), "Search Results Open: 0 scheduled, 0 already open, 0 already loading, 0 duplicate/limited");
    copy_selected_result_paths(state, state.clipboard.get(), snapshot_search_results_action(state, std::nullopt));
    EXPECT_EQ(status(), "No selected Search Results paths to copy");

    // The header of a.txt, b.txt's hit, and a.txt's second hit: two groups.
    select_search_result(state, {SearchResultRowKind::file_header, 0}, SelectMode::replace);
    select_search_result(state, {SearchResultRowKind::match, 1}, SelectMode::toggle);
    select_search_result(state, {SearchResultRowKind::match, 2}, SelectMode::toggle);
    QTest::mouseClick(&button("results_paths"), Qt::LeftButton);
    // Three selected rows stand for two groups. A header and a hit of the same group count once
    // and not as a duplicate, so the duplicate count stays 0.
    EXPECT_EQ(status(), "Search Results Copy: 2 completed, 0 duplicate/limited");
    EXPECT_EQ(clipboard(), a.string() + "\n" + b.string());

    // Taken before Open and used twice more: once while the same results are shown, when both
    // files count as already open, and once after they were replaced, when it is refused.
    const auto snapshot = snapshot_search_results_action(state, std::nullopt);
    QTest::mouseClick(&button("results_open"), Qt::LeftButton);
    EXPECT_EQ(status(), "Search Results Open: 2 scheduled, 0 already open, 0 already loading, 0 duplicate/limited");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& documents = state.handles.document_store;
            return documents.find_document_by_path(a) && documents.find_document_by_path(b);
        },
        10'000));
    open_selected_result_files(state, snapshot);
    EXPECT_EQ(status(), "Search Results Open: 0 scheduled, 2 already open, 0 already loading, 0 duplicate/limited");

    // Two groups of one file (a document and its file) count the second as duplicate.
    const DocumentId a_document = *state.handles.document_store.find_document_by_path(a);
    // One hit names the file by path and the other by its open document, so they form two groups
    // that lead to the same path. The first is copied and the second is counted as duplicate.
    SearchResultHit in_document = hit(a, "foo");
    in_document.target = DocumentTarget{a_document};
    show_search_results(state, group_results_by_path("t", {}, {hit(a, "foo"), in_document}));
    select_search_result(state, {SearchResultRowKind::file_header, 0}, SelectMode::replace);
    select_search_result(state, {SearchResultRowKind::file_header, 1}, SelectMode::toggle);
    copy_selected_result_paths(state, state.clipboard.get(), snapshot_search_results_action(state, std::nullopt));
    EXPECT_EQ(status(), "Search Results Copy: 1 completed, 1 duplicate/limited");

    // A snapshot of replaced results is stale.
    open_selected_result_files(state, snapshot);
    EXPECT_EQ(status(), "Search Results action is stale; select current results again");
}

TEST_F(SearchResultsActionsTest, OpenStaysWithinTheBudgetOfPendingFileOperations) {
    show_two_files();
    select_search_result(state, {SearchResultRowKind::file_header, 0}, SelectMode::replace);
    select_search_result(state, {SearchResultRowKind::file_header, 1}, SelectMode::toggle);
    FileOperations& files = file_commands(state).files;
    // Operations already in flight, none of them for these files.
    for (std::uint64_t id = 1'000'000; id < 1'000'127; ++id) {
        files.pending.emplace(id, PendingFileEntry{OpenOperation{}, root / fmt::format("other{}", id), {}});
    }
    open_selected_result_files(state, snapshot_search_results_action(state, std::nullopt));
    EXPECT_EQ(status(), "Search Results Open: 1 scheduled, 0 already open, 0 already loading, 1 duplicate/limited");
    files.pending.emplace(2'000'000, PendingFileEntry{OpenOperation{}, root / "last", {}});
    open_selected_result_files(state, snapshot_search_results_action(state, std::nullopt));
    // a.txt is loading now; b.txt is over the budget.
    EXPECT_EQ(status(), "Search Results Open: 0 scheduled, 0 already open, 1 already loading, 1 duplicate/limited");
    // No operation stands behind the planted entries, so nothing would ever take them out of
    // pending. The filter by id leaves the real entry for a.txt in place.
    std::erase_if(files.pending, [](const auto& entry) { return entry.first >= 1'000'000; });
}

// Uses no fixture because the window has to be destroyed inside the test body, with the scratch
// folder outliving it for the checks.
TEST(SearchResultsExportAtClose, AnExportRunningWhenTheWindowClosesFinishesItsFile) {
    const quillmark::testing::ScratchDir dir;
    const fs::path destination = dir.path() / "many.json";
    {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        MainWindow window(main_window_config({}, Theme::light), std::move(launch));
        AppState& state = window.state();
        auto scripted = std::make_unique<testing::ScriptedDialogs>();
        // The path is queued before the move, as no pointer to the dialogs is kept here.
        scripted->save_paths = {destination};
        state.file_commands->dialogs = std::move(scripted);
        // i / 10 puts ten hits on each name, from file0 to file399, so there are 400 groups. The
        // contexts alone come to 4,000 × 200 = 800,000 characters, which gives the background
        // thread real work when the window closes.
        std::vector<SearchResultHit> hits(4'000);
        for (std::size_t i = 0; i < hits.size(); ++i) {
            hits[i].target = UnresolvedTarget{fmt::format("file{}", i / 10)};
            hits[i].context = std::string(200, 'c');
        }
        show_search_results(state, group_results_by_path("t", {}, std::move(hits)));
        export_search_results(state);
        EXPECT_EQ(state.cells().status_text.peek(), "Exporting Search Results in the background\u2026");
    }
    // The window waited for the thread: the file is complete and nothing else is left beside it.
    EXPECT_TRUE(quillmark::testing::read_file_bytes(destination).ends_with("]\n}"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Finds the open context menu by its object name, or returns null. Only a visible one counts, so a
// test closes each menu before it opens the next, or it could get the old one back.
QMenu* shown_menu() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget);
            menu != nullptr && menu->isVisible() &&
            menu->objectName() == QStringLiteral("search_results_context_menu")) {
            return menu;
        }
    }
    return nullptr;
}

// The row's menu as a right click on the row opens it.
QMenu* right_click_row(QListView& list, int row) {
    const QPoint centre = list.visualRect(list.model()->index(row, 0)).center();
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, centre);
    // The context menu event is sent by hand after the click, with the same point in viewport and
    // in screen coordinates. The menu has to be still open when sendEvent returns, since it is
    // looked up straight afterwards.
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre, list.viewport()->mapToGlobal(centre));
    QApplication::sendEvent(list.viewport(), &event);
    return shown_menu();
}

// Lists the rows in menu order, with "-" for a separator and " (off)" after a disabled item, so
// one comparison covers text, order and state.
std::vector<std::string> item_texts(QMenu& menu) {
    std::vector<std::string> texts;
    for (QAction* action : menu.actions()) {
        texts.push_back(action->isSeparator() ? "-"
                                              : action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
    }
    return texts;
}

TEST_F(SearchResultsActionsTest, TheContextMenuActsOnItsSnapshot) {
    show_two_files();
    QMenu* menu = right_click_row(list(), 3);  // b.txt's header
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().toStdString(), "Search Results");
    EXPECT_EQ(item_texts(*menu),
              (std::vector<std::string>{"Open File", "Copy Full Path(s)", "-", "Wrap Long Result Lines"}));
    menu->actions()[1]->trigger();
    EXPECT_EQ(clipboard(), b.string());
    // The separator takes index 2, so the wrap item is at 3. Wrapping stays on for the rest of the
    // test, which is why the later menus show it with a check mark.
    menu->actions()[3]->trigger();
    EXPECT_TRUE(model().wrap);
    menu->close();

    // From the keyboard, for the focused row; chosen after new results it is stale.
    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_Down);
    QTest::keyClick(&list(), Qt::Key_F10, Qt::ShiftModifier);
    menu = shown_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(item_texts(*menu),
              (std::vector<std::string>{"Open File", "Copy Full Path(s)", "-", "\u2713 Wrap Long Result Lines"}));
    // The new results equal the old ones, yet the open menu's snapshot is refused, so staleness
    // does not depend on the content.
    show_two_files();
    menu->actions()[0]->trigger();
    EXPECT_EQ(status(), "Search Results action is stale; select current results again");
    menu->close();

    // A group without a file offers nothing to open.
    show_search_results(state, group_results_by_path("t", {}, {SearchResultHit{.target = UnresolvedTarget{"x"}}}));
    // The only hit has an unresolved target and hence no path. Both file items are disabled, and
    // the first one changes its wording as well.
    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_Down);
    QTest::keyClick(&list(), Qt::Key_Menu);
    menu = shown_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(item_texts(*menu), (std::vector<std::string>{"Open Selected Files (off)", "Copy Full Path(s) (off)", "-",
                                                           "\u2713 Wrap Long Result Lines"}));
    menu->close();
}

// The menu's rows run their entries of the command table, the two on files with the snapshot the
// menu was offered: an entry registered anew is what a row runs.
TEST_F(SearchResultsActionsTest, TheContextMenuRowsRunTheirEntriesWithItsSnapshot) {
    show_two_files();
    std::vector<fs::path> copied;
    // The replacement entry only records the paths it is handed. If copied is filled, the menu row
    // went through the command table and passed on the snapshot taken for row 3, which holds b.txt
    // alone.
    state.commands.set_for<SearchResultsOffer>(
        WindowCommand::search_results_copy_paths,
        [&copied](const SearchResultsOffer& snapshot) { copied = snapshot->paths; },
        [](const SearchResultsOffer& snapshot) { return !snapshot->paths.empty(); });
    QMenu* menu = right_click_row(list(), 3);  // b.txt's header
    ASSERT_NE(menu, nullptr);
    std::vector<std::optional<CommandId>> commands;
    for (QAction* action : menu->actions()) {
        // Separators carry no command and are skipped, so the list compared below holds just the
        // three items.
        if (!action->isSeparator()) commands.push_back(menu_item_command(*action));
    }
    EXPECT_EQ(commands, (std::vector<std::optional<CommandId>>{WindowCommand::search_results_open_files,
                                                               WindowCommand::search_results_copy_paths,
                                                               WindowCommand::search_results_wrap}));
    menu->actions()[1]->trigger();
    EXPECT_EQ(copied, std::vector<fs::path>{b});
    menu->close();
}

}  // namespace
}  // namespace quillmark::app
