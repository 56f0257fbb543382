/*
 * Checks the application state and the main window built on it: starting values, window modes,
 * panes and docks, refused saves, a language switch, threads and plugin start-up. A test describes
 * its start as a LaunchState, then builds either the bare state or a whole window from it. The
 * widget tests write to the state's cells and then read the widgets, often with no event
 * processing in between, so they also demand that the view follows a cell at once. The thread test
 * reads the kernel's own list, so it needs a process in which no other window is alive.
 */
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>
#include <QToolBar>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quillmark/ui/pane_arrangement.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "widgets/status_bar_view.hpp"
#include "widgets/style_adapter.hpp"
#include "window_core/window_modes.hpp"

namespace quillmark::app {
namespace {

// Sends the arguments through the real command-line parser, so a test names options as a user
// types them. They must parse: std::get throws when the result holds anything but LaunchOptions.
// The settings are cloned, and a caller goes on changing its own object for the next launch.
LaunchState launch_with(std::initializer_list<std::string> arguments, const Settings& settings) {
    std::vector<RawArgument> raw;
    for (const auto& argument : arguments) raw.push_back(raw_argument_from_native(argument));
    LaunchState launch;
    launch.options = std::get<LaunchOptions>(parse_command_line(raw));
    launch.profile.profile.settings = clone_settings(settings);
    return launch;
}

// No window is needed here: the cells hold their starting values as soon as build_app_state
// returns.
TEST(AppSignalsStart, LaunchOptionsAndPreferences) {
    Settings settings = default_settings();
    auto state = build_app_state(launch_with({"-notabbar", "-alwaysOnTop"}, settings));
    EXPECT_TRUE(state->cells().tab_bar_hidden.peek());
    EXPECT_TRUE(state->cells().always_on_top.peek());
    EXPECT_EQ(state->cells().status_text.peek(), "Ready");

    // The same settings without the two options give false twice, so the values above came from
    // the command line alone.
    state = build_app_state(launch_with({}, settings));
    EXPECT_FALSE(state->cells().tab_bar_hidden.peek());
    EXPECT_FALSE(state->cells().always_on_top.peek());
    // The preference keeps the window on top without the launch option.
    Settings on_top = default_settings();
    on_top.interface.always_on_top = true;
    EXPECT_TRUE(build_app_state(launch_with({}, on_top))->cells().always_on_top.peek());

    // A remembered panel comes back only with its carry-over preference.
    settings.document_list.visible = true;
    settings.multi_instance.function_list_visible = true;
    // The document list was visible, but its carry-over flag is off, so it must stay hidden. No
    // such flag is set here for the function list or the project panels, so their coming back
    // rests on the default settings.
    settings.multi_instance.panel_state.document_list = false;
    // One visible project panel out of three is enough to make left_dock_project_page true.
    settings.project_panel_visible = {false, true, false};
    state = build_app_state(launch_with({}, settings));
    EXPECT_FALSE(state->cells().document_list_shown.peek());
    EXPECT_TRUE(state->cells().function_list_shown.peek());
    EXPECT_TRUE(state->cells().left_dock_project_page.peek());

    // A start-up notice replaces "Ready"; "Ready" itself greets in the interface language.
    LaunchState noticed = launch_with({}, default_settings());
    noticed.profile.profile.status_text = "Custom profile root is unavailable: x";
    EXPECT_EQ(build_app_state(noticed)->cells().status_text.peek(), "Custom profile root is unavailable: x");
    Settings german = default_settings();
    german.ui_language = UiLanguage::german;
    // Only the difference from the English text is checked here; the German word itself is checked
    // in InterfaceLanguageChangesWithoutARestart.
    EXPECT_NE(build_app_state(launch_with({}, german))->cells().status_text.peek(), "Ready");
}

// Gives each test a fresh window that is already on screen, since GoogleTest builds a new fixture
// object per test and no mode or dock carries over. The window has to be shown first because
// isVisible() is false for any child of a hidden window. The constructor uses EXPECT_TRUE because
// ASSERT_TRUE returns from the function, which a constructor doesn't allow; a window that never
// gets exposed is therefore reported, and the test body still runs.
class RootViewTest : public ::testing::Test {
protected:
    RootViewTest() : window(main_window_config({}, Theme::light), launch_with({}, default_settings())) {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    MainWindow window;
};

TEST_F(RootViewTest, MenuBarStatusBarAndPanes) {
    const RootView& view = window.root_view();
    // Asserted, not just expected: front() and back() below need a vector that isn't empty.
    ASSERT_EQ(view.menus.size(), 13u);
    EXPECT_EQ(view.menus.front()->title(), QStringLiteral("File"));
    EXPECT_EQ(view.menus.back()->title(), QStringLiteral("?"));
    // The blank document's summary, then the status text.
    EXPECT_TRUE(
        view.status_bar->summary_cell()->text().startsWith(QStringLiteral("Len 0  |  Lines 1  |  Ln 1, Col 1  |")));
    EXPECT_TRUE(view.status_bar->summary_cell()->text().endsWith(QStringLiteral("  |  Ready")));
    EXPECT_EQ(view.status_bar->path_cell()->text(), QStringLiteral("Untitled"));
    EXPECT_TRUE(view.panes[0]->isVisible());
    EXPECT_FALSE(view.panes[1]->isVisible());
    EXPECT_FALSE(view.left_dock->isVisible());
    EXPECT_FALSE(view.right_dock->isVisible());
    EXPECT_FALSE(view.bottom_dock->isVisible());

    // The status text is the last part of the summary cell. Nothing processes events before the
    // check, so the label has to be up to date when set_status_text returns.
    set_status_text(window.state(), "Saved");
    EXPECT_TRUE(view.status_bar->summary_cell()->text().endsWith(QStringLiteral("  |  Saved")));

    window.state().cells().function_list_shown.set(true);
    EXPECT_TRUE(view.right_dock->isVisible());
    // 380 is the width the right dock takes when nothing has set right_dock_width.
    EXPECT_EQ(view.right_dock->width(), 380);
}

TEST_F(RootViewTest, WindowModesHideChrome) {
    AppState& state = window.state();
    const RootView& view = window.root_view();
    struct Case {
        WindowMode requested;
        WindowMode expected;
        bool menu_bar, status_bar;
        std::string status;
    };
    // The cases run in order in one window, each starting from the mode the one before it left.
    // Requested and expected differ only in the third: Post-It asked for while already in Post-It
    // goes back to normal. The second case also goes from full screen straight to Post-It, without
    // passing through normal.
    const std::vector<Case> cases = {
        {WindowMode::full_screen, WindowMode::full_screen, false, true,
         "Full screen mode \u00b7 Press F11 or use + to exit"},
        {WindowMode::post_it, WindowMode::post_it, false, false, "Post-It mode \u00b7 Press F12 or use + to exit"},
        {WindowMode::post_it, WindowMode::normal, true, true, "Normal window mode restored"},
        {WindowMode::distraction_free, WindowMode::distraction_free, false, false,
         "Distraction Free Mode \u00b7 Use + to restore the workspace"},
    };
    for (const auto& c : cases) {
        set_window_mode(state, c.requested);
        EXPECT_EQ(state.cells().window_mode.peek(), c.expected);
        EXPECT_EQ(window.menuBar()->isVisible(), c.menu_bar) << c.status;
        EXPECT_EQ(view.status_bar->isVisible(), c.status_bar) << c.status;
        EXPECT_EQ(state.cells().status_text.peek(), c.status);
    }
    // Post-It raises the window above others; leaving it drops the level unless always-on-top is set.
    set_window_mode(state, WindowMode::post_it);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Post-It is left for another special mode here, so the window level has to drop on that path
    // too and not only on the way back to normal. Always-on-top is off in this fixture, which
    // starts with default settings and no options.
    set_window_mode(state, WindowMode::full_screen);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Distraction free with the secondary pane active shows only that pane.
    SplitLayout layout;
    layout.orientation = SplitOrientation::side_by_side;
    layout.active_view = SplitPane::secondary;
    state.cells().split_layout.set(layout);
    apply_window_mode(state, WindowMode::distraction_free);
    EXPECT_FALSE(view.panes[0]->isVisible());
    EXPECT_TRUE(view.panes[1]->isVisible());
    // Both panes come back without the layout being set again: distraction free mode hid the
    // primary pane but did not undo the split.
    apply_window_mode(state, WindowMode::normal);
    EXPECT_TRUE(view.panes[0]->isVisible());
    EXPECT_TRUE(view.panes[1]->isVisible());
}

// The split divider is 7 px across in the palette's sunken colour, in both orientations and themes.
TEST_F(RootViewTest, SplitDividerIsSevenPixelsInTheSunkenColour) {
    AppState& state = window.state();
    const RootView& view = window.root_view();
    for (const Theme theme : {Theme::light, Theme::dark}) {
        // The theme is assigned straight into the settings, past the path that saves and reports a
        // change. Raising settings_revision is what tells the views to read the settings again, so
        // the two lines belong together.
        state.handles.settings.settings.editor.theme = theme;
        state.cells().settings_revision.update([](std::uint64_t& n) { ++n; });
        for (const SplitOrientation orientation : {SplitOrientation::side_by_side, SplitOrientation::stacked}) {
            SplitLayout layout;
            layout.orientation = orientation;
            state.cells().split_layout.set(layout);
            // QSplitter hides a divider next to a hidden pane, so its size and colour mean
            // something only once the second pane is up.
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.panes[1]->isVisible(); }, 5000));
            // QSplitter counts a handle for every widget and keeps handle 0 hidden, so the divider
            // between the two panes is handle 1.
            QSplitterHandle* handle = view.editor_area->handle(1);
            const QSize size = handle->size();
            // The thickness is measured across the split: the width when the panes lie side by
            // side, the height when they are stacked.
            EXPECT_EQ(orientation == SplitOrientation::side_by_side ? size.width() : size.height(), 7);
            const QImage image = handle->grab().toImage();
            EXPECT_EQ(image.pixelColor(0, 0), to_qcolor(make_ui_palette(theme).sunken)) << static_cast<int>(theme);
        }
    }
}

// The root view shows panes and docks exactly as the pane-arrangement rules say, in every mode.
TEST_F(RootViewTest, PanesAndDocksFollowThePaneArrangementRules) {
    AppSignals& cells = window.state().cells();
    const RootView& view = window.root_view();
    // The first layout stays as constructed. The last one makes the secondary pane active, which
    // matters in distraction free mode, where only the active pane is shown.
    std::vector<SplitLayout> layouts(3);
    layouts[1].orientation = SplitOrientation::side_by_side;
    layouts[2].orientation = SplitOrientation::stacked;
    layouts[2].active_view = SplitPane::secondary;
    for (const WindowMode mode :
         {WindowMode::normal, WindowMode::full_screen, WindowMode::post_it, WindowMode::distraction_free}) {
        // The cell is set directly instead of through set_window_mode, which would also toggle on
        // a repeated request and change the status text. What is tested is only how the view
        // answers the cell.
        cells.window_mode.set(mode);
        for (const SplitLayout& layout : layouts) {
            cells.split_layout.set(layout);
            // The expected values come from the program's own rule functions. The test therefore
            // ties the widgets to the rules but does not check the rules themselves; a changed
            // rule passes as long as the view follows it.
            const PaneVisibility shown = visible_panes(pane_arrangement(layout), layout.active_view, mode);
            EXPECT_EQ(view.panes[0]->isVisible(), shown.primary) << static_cast<int>(mode);
            EXPECT_EQ(view.panes[1]->isVisible(), shown.secondary) << static_cast<int>(mode);
        }
        // The three panels are switched together, so one flag gives the expected state of all
        // three docks. The loop ends with the panels on, so the next mode's pane checks run with
        // them open.
        for (const bool panel : {false, true}) {
            cells.workspace_panel_shown.set(panel);
            cells.function_list_shown.set(panel);
            cells.command_output_shown.set(panel);
            for (QWidget* dock : {view.left_dock, view.right_dock, view.bottom_dock}) {
                EXPECT_EQ(dock->isVisible(), dock_shown(panel, mode)) << static_cast<int>(mode);
            }
        }
        cells.project_panel_shown[2].set(true);
        EXPECT_EQ(view.left_dock->isVisible(), dock_shown(true, mode));
        cells.project_panel_shown[2].set(false);
    }
}

// Each dock takes its stored size, and its row of switch buttons is 32 high in the sunken colour,
// following a theme switch.
TEST_F(RootViewTest, DocksTakeTheirSizesAndTheirSwitchRowsTheSunkenFill) {
    AppState& state = window.state();
    AppSignals& cells = state.cells();
    const RootView& view = window.root_view();
    cells.left_dock_width.set(300);
    // 410 is chosen apart from the usual 380, so a dock that ignored its stored width would fail
    // the check below.
    cells.right_dock_width.set(410);
    cells.bottom_dock_height.set(230);
    cells.workspace_panel_shown.set(true);
    cells.function_list_shown.set(true);
    cells.search_results_shown.set(true);
    // The sizes were stored while the docks were still hidden; they are measured only after all
    // three are on screen.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.left_dock->isVisible() && view.right_dock->isVisible() && view.bottom_dock->isVisible(); },
        5000));
    EXPECT_EQ(view.left_dock->width(), 300);
    EXPECT_EQ(view.right_dock->width(), 410);
    EXPECT_EQ(view.bottom_dock->height(), 230);
    struct Row {
        QWidget* dock;
        const char* name;
    };
    const Row rows[] = {{view.left_dock, "left_dock_strip"},
                        {view.right_dock, "side_panel_strip"},
                        {view.bottom_dock, "bottom_panel_strip"}};
    // Dark comes first because the window was made with the light theme: light is then reached by
    // a switch too, and is not just the look the window started with.
    for (const Theme theme : {Theme::dark, Theme::light}) {
        state.handles.settings.settings.editor.theme = theme;
        cells.settings_revision.update([](std::uint64_t& n) { ++n; });
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // The strips are found by their Qt object names, so renaming one in the view breaks
            // this lookup. The assertion after it stops the test before a null pointer is used.
            auto* strip = row.dock->findChild<QWidget*>(QString::fromLatin1(row.name));
            ASSERT_NE(strip, nullptr);
            EXPECT_EQ(strip->height(), 32);
            // Inside the left padding, below the top border: the row's own fill.
            const QImage image = strip->grab().toImage();
            EXPECT_EQ(image.pixelColor(2, 16), to_qcolor(make_ui_palette(theme).sunken)) << static_cast<int>(theme);
        }
    }
}

// With the source set to read_only_fallback the save is refused, but the change still takes hold
// for the run: the theme is dark in the settings in memory. Only the message differs, as the
// refusal takes the place of "Theme changed".
TEST(PersistSettingsOnAppState, RefusalStaysVisible) {
    LaunchState launch = launch_with({}, default_settings());
    launch.profile.profile.source = SettingsSource::read_only_fallback;
    auto state = build_app_state(launch);
    update_settings_and_report(
        *state, [](Settings& s) { s.editor.theme = Theme::dark; }, "Theme changed");
    EXPECT_EQ(state->cells().status_text.peek(),
              "Settings are read-only while the custom profile is unavailable; this change was not saved");
    // A refused save raises the revision like any other change, from 0 to 1, so the views still
    // pick up the new theme.
    EXPECT_EQ(state->cells().settings_revision.peek(), 1u);
    EXPECT_EQ(state->handles.settings.settings.editor.theme, Theme::dark);
}

}  // namespace
}  // namespace quillmark::app

#include "preferences_window/preference_ports.hpp"
#include "quillmark/preference_pages/preference_engine.hpp"

namespace quillmark::app {
namespace {

// The General page's language entry, as the page runs it.
void set_ui_language(AppState& state, UiLanguage language) {
    // The drafts are declared before the engine that is given them, so they are destroyed after
    // it. The engine lasts for this one call; its effects stay behind in the state's settings and
    // cells, which is where the tests look.
    PreferenceDrafts drafts;
    PreferenceEngine engine(state.handles.settings.settings, drafts, make_preference_ports(state, {}));
    (void)engine.set_ui_language(language);
}

TEST_F(RootViewTest, InterfaceLanguageChangesWithoutARestart) {
    set_ui_language(window.state(), UiLanguage::german);
    // The menus are fetched from the root view after the switch, not kept from before it, so the
    // checks hold whether a switch retitles the menus or builds new ones.
    EXPECT_EQ(window.root_view().menus.front()->title(), QStringLiteral("Datei"));
    EXPECT_EQ(window.root_view().menus[1]->title(), QStringLiteral("Bearbeiten"));
    EXPECT_EQ(window.root_view().menus.back()->title(), QStringLiteral("?"));
    EXPECT_EQ(window.state().cells().status_text.peek(), "Bereit");
}

// A refused save is not covered by "Ready": its text stays, while the language applies for the run.
TEST(SetUiLanguage, RefusedSaveKeepsItsTextButTheLanguageApplies) {
    LaunchState launch = launch_with({}, default_settings());
    launch.profile.profile.source = SettingsSource::read_only_fallback;
    auto state = build_app_state(launch);
    set_ui_language(*state, UiLanguage::spanish);
    EXPECT_EQ(state->handles.settings.settings.ui_language, UiLanguage::spanish);
    EXPECT_EQ(state->cells().status_text.peek(),
              "Settings are read-only while the custom profile is unavailable; this change was not saved");
}

// The kernel's names of this process's threads that belong to the program ("quillmark-…", cut to 15
// bytes).
std::multiset<std::string> program_threads() {
    // A multiset, because names repeat: two folder watchers run threads of the same names, and
    // cutting to 15 bytes makes more names alike. A plain set would miss one of several equal
    // threads left running.
    std::multiset<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread can end between the listing and this read. Its file then fails to open or read,
        // getline reports false, and the thread is left out.
        if (std::getline(comm, name) && name.starts_with("quillmark-")) names.insert(name);
    }
    return names;
}

// Every worker and forwarder runs as a named thread (the window's group, or the folder watcher's
// own), and tearing down the application state stops and joins each one: none of the program's threads is left running.
TEST(AppStateTeardown, JoinsEveryWorkerAndForwarder) {
    // A thread left over from an earlier test in this process would be counted as one of this
    // window's, so the test starts only from an empty list.
    ASSERT_TRUE(program_threads().empty());
    quillmark::testing::ScratchDir dir;
    const auto file = dir.write("opened.txt", "text\n");
    LaunchState launch = launch_with({}, default_settings());
    launch.launch_targets = DocumentLaunchTargets{{file}, {}};
    launch.lingering_threads = std::make_shared<LingeringThreads>();
    // The launch is moved into the window below, so this second shared pointer is what lets the
    // test look at the lingering threads after the window is gone.
    const auto lingering = launch.lingering_threads;

    auto window = std::make_unique<MainWindow>(main_window_config({}, Theme::light), std::move(launch));
    // This reference is good only while the window lives; nothing may use it after window.reset().
    AppState& state = window->state();
    // The names are copied and compared in order, so adding, dropping or moving a thread means
    // changing this list. Order matters in the group because it stops its threads newest first.
    const std::vector<std::string> started = state.handles.threads.names();
    EXPECT_EQ(started, (std::vector<std::string>{"quillmark-results-settings",
                                                 "quillmark-syntax",
                                                 "quillmark-spans",
                                                 "quillmark-results-syntax",
                                                 "quillmark-spell",
                                                 "quillmark-results-spell",
                                                 "quillmark-file-io",
                                                 "quillmark-results-file-io",
                                                 "quillmark-recent-file-probe",
                                                 "quillmark-results-recent-file-probe",
                                                 "quillmark-shortcut-coordinator",
                                                 "quillmark-results-shortcut",
                                                 "quillmark-recovery",
                                                 "quillmark-results-recovery",
                                                 "quillmark-results-session",
                                                 "quillmark-results-watch",
                                                 "quillmark-results-workspace",
                                                 "quillmark-results-reveal",
                                                 "quillmark-results-workspace-watch",
                                                 "quillmark-results-plugin",
                                                 "quillmark-results-events",
                                                 "quillmark-incremental-search",
                                                 "quillmark-results-search",
                                                 "quillmark-results-file-search",
                                                 "quillmark-results-update",
                                                 "quillmark-markdown",
                                                 "quillmark-results-markdown",
                                                 "quillmark-results-tray"}));
    // The folder watchers (documents, workspace roots) own their inotify readers and batching
    // forwarders and join them themselves; the settings writer owns its thread likewise.
    std::multiset<std::string> expected{"quillmark-watch", "quillmark-batch", "quillmark-watch", "quillmark-batch",
                                        "quillmark-setti"};
    // Names are cut as the kernel cuts them: "quillmark-results-spell" becomes "quillmark-resul",
    // as do the other results forwarders, 19 in all, while "quillmark-spans" has exactly 15 bytes
    // and stays whole. The multiset then compares how many threads share each short name.
    for (const std::string& name : started) expected.insert(name.substr(0, 15));
    // The launch file is read on its own thread, which is joined once it has answered.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return state.handles.document_store.find_document_by_path(file).has_value(); }, 5000));
    // The wait's own result is not needed: the assertion after it makes the same comparison and
    // prints both sets when they differ.
    QTest::qWaitFor([&] { return program_threads() == expected; }, 5000);
    ASSERT_EQ(program_threads(), expected);

    // Destroying the window takes the application state and its thread group with it, so the joins
    // happen inside this call.
    window.reset();
    // The documents' texts, syntax trees and spans are freed on a thread that the program joins at
    // its end; it is handed over once the state is gone.
    EXPECT_EQ(lingering->size(), 1U);
    // join_ended takes only threads that have already ended, so it is called again and again until
    // the freeing thread is done and joined.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lingering->join_ended(); }, 5000));
    EXPECT_EQ(program_threads(), std::multiset<std::string>{});
    EXPECT_EQ(lingering->size(), 0U);
}

// The plugin log's lines, in order; none when the file was never written.
std::vector<std::string> log_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    // A stream opened on a missing file starts out failed, so the loop below never runs and the
    // result is empty.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A profile given on the command line keeps the plugin log and the user's plugins in its own
// folder; -noPlugin writes one entry and runs no discovery; the read-only fallback writes nothing.
TEST(PluginStart, LogAndDiscoveryFollowTheProfileAndTheCommandLine) {
    quillmark::testing::ScratchDir dir;
    // Every launch here has the scratch folder as its profile root; only the arguments and the
    // settings source vary, so any difference in the log comes from those two.
    const auto launch_on = [&](std::initializer_list<std::string> arguments, SettingsSource source) {
        LaunchState launch = launch_with(arguments, default_settings());
        launch.profile.profile.source = source;
        launch.profile.profile.root = dir.path();
        return launch;
    };
    const auto log = dir / "logs" / "plugins.jsonl";

    PluginStartup started = start_plugins_for(launch_on({}, SettingsSource::launch_override));
    ASSERT_TRUE(started.log.has_value());
    // The profile's own folder wins, although the test program's main points QUILLMARK_PLUGIN_LOG
    // and QUILLMARK_PLUGIN_DIR at another scratch folder.
    EXPECT_EQ(started.log->path(), log);
    EXPECT_EQ(started.discovery.user_plugin_folder, dir / "plugins");
    auto lines = log_lines(log);
    ASSERT_FALSE(lines.empty());
    // Only the first entry is checked; how many follow it is left open.
    EXPECT_NE(lines.front().find("\"discovery_started\""), std::string::npos) << lines.front();

    // The next check counts the lines of the whole file, so the entries of the first start must
    // not be in it.
    std::filesystem::remove(log);
    started = start_plugins_for(launch_on({"-noPlugin"}, SettingsSource::launch_override));
    lines = log_lines(log);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines.front().find("\"discovery_skipped\""), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find("plugins disabled by command line"), std::string::npos) << lines.front();
    EXPECT_TRUE(started.discovery.plugins.empty());

    // The folder itself goes, not just the log, so the last check can tell whether either of the
    // next two starts made it again.
    std::filesystem::remove_all(dir / "logs");
    // The fallback outranks -noPlugin: with the option or without it there is no log, so even the
    // single "discovery_skipped" entry is not written.
    for (auto arguments : {std::initializer_list<std::string>{}, {"-noPlugin"}}) {
        started = start_plugins_for(launch_on(arguments, SettingsSource::read_only_fallback));
        EXPECT_FALSE(started.log.has_value());
        EXPECT_TRUE(started.discovery.plugins.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "logs"));
}

}  // namespace
}  // namespace quillmark::app
