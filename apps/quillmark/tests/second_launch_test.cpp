// Later launches applied to the running window, the notification-area icon with a fake area,
// the close and minimise rules, and a real second process handing its files over.
#include <Qsci/qsciscintillabase.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <fstream>

#include "editor/document_views.hpp"
#include "environment_override.hpp"
#include "files/file_commands.hpp"
#include "instance/second_launch.hpp"
#include "instance/tray.hpp"
#include "plain_window_config.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/instance/instance_transport.hpp"
#include "scripted_dialogs.hpp"
#include "sessions/workspace_commands.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"

namespace quillmark::app {
namespace {

using namespace std::chrono_literals;
using quillmark::testing::ScratchDir;

// A notification area that records what it shows; it can also be missing.
struct FakeTray {
    // Goes up when an icon is shown and down when its object is destroyed, so 0 means the area is
    // empty. The count below only grows, which exposes an icon made twice.
    int icons_alive = 0;
    int icons_made = 0;
    QString tooltip;
    // Borrowed from the caller of show_icon, not owned. The tests trigger its actions by index.
    QMenu* menu = nullptr;
    // The callback given with the icon; calling it stands in for the user clicking the icon.
    std::function<void()> click;
    // When false, show_icon returns its error before it touches any other field, so the counters
    // stay as they were.
    bool available = true;
};

// Keeps nothing itself: what it is given goes into the FakeTray, which the tests read after the
// host has been handed to the application state. That FakeTray has to outlive both the host and
// its icons.
class FakeTrayHost final : public TrayHost {
public:
    explicit FakeTrayHost(FakeTray& tray) : tray_(tray) {}
    // The returned object stands for the icon: whoever owns it takes the icon away by destroying
    // it, and there is no separate hide call.
    std::expected<std::unique_ptr<QObject>, std::string> show_icon(const QIcon& image, const QString& tooltip,
                                                                   QMenu& menu, std::function<void()> click) override {
        if (!tray_.available) return std::unexpected(std::string("could not install the tray icon: no area"));
        EXPECT_FALSE(image.isNull());
        tray_.tooltip = tooltip;
        tray_.menu = &menu;
        tray_.click = std::move(click);
        ++tray_.icons_made;
        ++tray_.icons_alive;
        // The icon leaves the area when its object goes.
        auto icon = std::make_unique<QObject>();
        // Captures the FakeTray itself instead of this, so the count stays right even if the icon
        // outlives the host. QObject emits destroyed from its destructor.
        QObject::connect(icon.get(), &QObject::destroyed, [&tray = tray_] { --tray.icons_alive; });
        return icon;
    }

private:
    FakeTray& tray_;
};

class SecondLaunchTest : public ::testing::Test {
protected:
    SecondLaunchTest() : window(plain_config(), launch_with_clock()), state(window.state()) {
        // Replaced before any test can move the window to the tray, so the desktop's real
        // notification area is not used.
        tray_state(state).host = std::make_unique<FakeTrayHost>(tray);
        auto scripted = std::make_unique<testing::ScriptedDialogs>();
        // The raw pointer has to be taken before the move below, which hands ownership to the file
        // commands.
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        window.show();
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return from the function
        // and do not compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Runs while the window member is being initialised, before state is bound, so it may only
    // touch members declared above the window, such as the clock.
    LaunchState launch_with_clock() {
        LaunchState launch;
        launch.clock = &clock;
        return launch;
    }

    std::string status() { return state.cells().status_text.peek(); }
    const std::vector<DocumentEntry>& documents() { return state.handles.document_store.documents(); }
    // Returns null while the path is not open. Tests pass canonical paths, and the entry is looked
    // up afresh at each call instead of being kept across event processing.
    const DocumentEntry* document(const std::filesystem::path& path) {
        const auto id = state.handles.document_store.find_document_by_path(path);
        return id ? state.handles.document_store.find_document_entry(*id) : nullptr;
    }
    // Runs the event loop until all the paths have an entry, or gives up after ten seconds. It
    // proves neither the order of opening nor that later steps, such as monitoring, are done.
    bool opened(std::initializer_list<std::filesystem::path> paths) {
        return QTest::qWaitFor(
            [&] {
                for (const auto& path : paths) {
                    if (document(path) == nullptr) return false;
                }
                return true;
            },
            10'000);
    }

    // The order of these members matters. The window gets the clock's address and its tray host
    // refers to the FakeTray, so both are declared before the window and thus destroyed after it.
    ManualClock clock;
    ScratchDir dir;
    FakeTray tray;
    MainWindow window;
    AppState& state;
    // Owned by state.file_commands; valid as long as that keeps this dialog service.
    testing::ScriptedDialogs* dialogs = nullptr;
};

TEST_F(SecondLaunchTest, RefusalsAndActivationAreStatusTextsOnly) {
    const auto x = std::filesystem::canonical(dir.write("x.txt", "x"));
    // Shared tail of the two launch policy messages; the cases put the name of the policy in
    // front.
    const std::string applies =
        " applies only when starting a process; add -multiInst to start an independent instance";
    struct Case {
        std::vector<std::string> arguments;
        std::string status;
    };
    // Help is recognised both before and after a path. In each case that names x.txt the file must
    // stay closed, so a refused launch is not carried out in part.
    const Case cases[] = {
        {{}, "Activated existing Quillmark window"},
        {{"-?", x.string()}, "Command-line help is available from ? → Command Line Arguments…"},
        {{x.string(), "--help"}, "Command-line help is available from ? → Command Line Arguments…"},
        {{"-bogus", x.string()}, "Routed command line was rejected: unsupported command-line option: -bogus"},
        {{"-fullReadOnly", "-fullReadOnlySavingForbidden"},
         "Routed command line was rejected: -fullReadOnlySavingForbidden conflicts with -fullReadOnly; choose one "
         "launch policy"},
        {{"-fullReadOnly", x.string()}, "full read-only launch policy" + applies},
        {{"-fullReadOnlySavingForbidden", x.string()}, "saving-forbidden launch policy" + applies},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        apply_second_launch(state, c.arguments);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(document(x), nullptr);
    }
}

TEST_F(SecondLaunchTest, FilesOpenInOrderWithMonitoringAndRangeOnTheLast) {
    const auto a = std::filesystem::canonical(dir.write("a.txt", "aaaa"));
    const auto b = std::filesystem::canonical(dir.write("b.txt", "bbbb"));
    const auto c = std::filesystem::canonical(dir.write("c.txt", "0123456789"));
    // The launch names three files, and only c.txt, the last, may end up monitored.
    apply_second_launch(state, {a.string(), b.string(), "-monitor", "--select-bytes", "0:4", c.string()});
    ASSERT_TRUE(opened({a, b, c}));
    // An entry in the store does not yet mean monitoring has begun, so the flag gets a wait of its
    // own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return document(c)->monitoring; }, 10'000));
    EXPECT_FALSE(document(a)->monitoring);
    EXPECT_FALSE(document(b)->monitoring);
    EXPECT_TRUE(document(c)->monitoring);
    const auto d = std::filesystem::canonical(dir.write("d.txt", "d"));
    // Read-only belongs to the launch that asks for it: d.txt gets it, while a.txt from the
    // earlier launch stays writable.
    apply_second_launch(state, {"-ro", d.string()});
    ASSERT_TRUE(opened({d}));
    EXPECT_TRUE(document(d)->read_only);
    EXPECT_FALSE(document(a)->read_only);
    // The byte range goes to the last file of a launch.
    const auto e = std::filesystem::canonical(dir.write("e.txt", "0123456789"));
    // The range is start and end, with the end left out: 2:6 selects the four bytes 2345, so
    // Scintilla reports a selection start of 2 and an end of 6.
    apply_second_launch(state, {"--select-bytes", "2:6", e.string()});
    ASSERT_TRUE(opened({e}));
    const DocumentId id = document(e)->id;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The manual clock stands still unless a test moves it, so each poll pushes it on by
            // 200 ms to let delayed work fall due. The view is checked for null because it may not
            // exist yet.
            clock.advance(200ms);
            auto* view = state.document_views().view(id, SplitPane::primary);
            return view && view->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART) == 2 &&
                   view->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND) == 6;
        },
        10'000));
}

TEST_F(SecondLaunchTest, LineWithoutFilesMovesTheActiveCaretLater) {
    std::string lines;
    for (int i = 1; i <= 50; ++i) lines += "line " + std::to_string(i) + "\n";
    const auto path = std::filesystem::canonical(dir.write("lines.txt", lines));
    apply_second_launch(state, {path.string()});
    ASSERT_TRUE(opened({path}));
    const DocumentId id = document(path)->id;
    apply_second_launch(state, {"-n42"});
    // The status is that of a launch without arguments, and it is set at once; the caret follows
    // only after the clock has moved.
    EXPECT_EQ(status(), "Activated existing Quillmark window");
    clock.advance(120ms);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* view = state.document_views().view(id, SplitPane::primary);
            const auto caret = view->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
            return view->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, caret) == 41;
        },
        10'000));
}

TEST_F(SecondLaunchTest, FolderBecomesAWorkspaceRoot) {
    std::filesystem::create_directory(dir / "project");
    apply_second_launch(state, {(dir / "project").string()});
    EXPECT_EQ(status(), "Workspace launch routed to this window");
    // The launch was given the path as the scratch folder spells it, while the root is expected in
    // canonical form. The two differ when a symbolic link is on the way.
    EXPECT_EQ(workspace_roots(state), std::vector<std::filesystem::path>{std::filesystem::canonical(dir / "project")});
}

TEST_F(SecondLaunchTest, WindowOptionsOnlyEverAddTheirEffect) {
    // Hidden by hand first, so that a launch which copied its missing option as "off" would be
    // caught showing the bar again.
    state.cells().tab_bar_hidden.set(true);
    apply_second_launch(state, {"-titleAdd=Second"});
    EXPECT_TRUE(state.cells().tab_bar_hidden.peek()) << "an absent -notabbar never shows the tab bar";
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(state.cells().title_suffix.peek(), std::optional<std::string>("Second"));
    // The cell changes at once, but the window's own title is allowed to follow later through the
    // event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowTitle().endsWith(QStringLiteral("Second")); }, 10'000));
    apply_second_launch(state, {"-alwaysOnTop", "-notabbar"});
    EXPECT_TRUE(state.cells().always_on_top.peek());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a window when setWindowFlags changes its flags, so staying on top must not cost the
    // window its visibility.
    EXPECT_TRUE(window.isVisible());
}

TEST_F(SecondLaunchTest, TrayHidesOnceAndASecondLaunchBringsTheWindowBack) {
    EXPECT_TRUE(move_to_system_tray(state));
    // A repeated move also succeeds but must reuse the icon, which is why icons_made is still 1
    // below.
    EXPECT_TRUE(move_to_system_tray(state));
    EXPECT_EQ(status(), "Quillmark is running in the system tray");
    EXPECT_EQ(tray.icons_made, 1);
    EXPECT_EQ(tray.icons_alive, 1);
    EXPECT_EQ(tray.tooltip, QStringLiteral("Quillmark"));
    EXPECT_FALSE(window.isVisible());
    ASSERT_NE(tray.menu, nullptr);
    QStringList labels, ids;
    for (QAction* action : tray.menu->actions()) {
        // Separators are kept as "-" so that their place is compared too; the next test picks
        // actions by these positions.
        labels << (action->isSeparator() ? QStringLiteral("-") : action->text());
        ids << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        EXPECT_TRUE(action->isEnabled());
    }
    EXPECT_EQ(labels, (QStringList{"Open Quillmark", "New Document", "Open File…", "-", "Exit Quillmark"}));
    EXPECT_EQ(ids, (QStringList{"quillmark.tray.restore", "quillmark.tray.new-document", "quillmark.tray.open-file",
                                "-", "quillmark.tray.exit"}));

    const auto x = std::filesystem::canonical(dir.write("x.txt", "x"));
    apply_second_launch(state, {x.string()});
    EXPECT_TRUE(window.isVisible());
    // Checked before opened() runs the event loop, so the restore has to happen within
    // apply_second_launch itself.
    EXPECT_EQ(tray.icons_alive, 0) << "the icon is gone before the files open";
    ASSERT_TRUE(opened({x}));

    apply_second_launch(state, {"-systemtray"});
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(tray.icons_alive, 1);
    apply_second_launch(state, {});
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(status(), "Activated existing Quillmark window");
}

TEST_F(SecondLaunchTest, TrayMenuAndClicksGoThroughTheActionStream) {
    const std::size_t before = documents().size();
    ASSERT_TRUE(move_to_system_tray(state));
    tray.menu->actions()[1]->trigger();  // New Document
    // Triggering the action only queues the work, so the restore is waited for instead of being
    // expected right after the call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 10'000));
    EXPECT_EQ(tray.icons_alive, 0);
    // New Document reports its own status after the restore.
    ASSERT_TRUE(QTest::qWaitFor([&] { return documents().size() == before + 1; }, 10'000));

    ASSERT_TRUE(move_to_system_tray(state));
    tray.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 10'000));
    EXPECT_EQ(status(), "Restored Quillmark from the system tray");

    // Exit with an unsaved document: cancelling the prompt leaves the window in the tray.
    ASSERT_TRUE(move_to_system_tray(state));
    const DocumentEntry* active = state.handles.document_store.active_document_entry();
    auto* view = state.document_views().view(active->id, SplitPane::primary);
    // The edit makes the document unsaved; without it Exit would have nothing to ask about.
    view->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, "unsaved");
    state.document_views().buffer(active->id)->end_edit_step();
    // Scripted before Exit is triggered, because the answer has to be ready when the question
    // comes.
    dialogs->answers = {QuestionAnswer::cancel};
    // Index 4 is Exit: the separator at index 3 counts as an action.
    tray.menu->actions()[4]->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->questions.empty(); }, 10'000));
    EXPECT_EQ(status(), "Exit cancelled");
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(tray.icons_alive, 1);
}

TEST_F(SecondLaunchTest, NoNotificationAreaKeepsTheWindowVisible) {
    tray.available = false;
    EXPECT_FALSE(move_to_system_tray(state));
    EXPECT_EQ(status(), "System tray is unavailable: could not install the tray icon: no area");
    EXPECT_TRUE(window.isVisible());
    // With close_to_tray on, a failed tray falls through to the Exit sequence.
    state.handles.settings.settings.misc.close_to_tray = true;
    // QWidget::close returns true when the close event is accepted, so here the window really
    // closes instead of being kept for the tray.
    EXPECT_TRUE(window.close());
}

TEST_F(SecondLaunchTest, CloseAndMinimiseHideIntoTheTrayWhenAsked) {
    EXPECT_FALSE(close_to_tray_or_exit(state)) << "off by default: the Exit sequence";
    state.handles.settings.settings.misc.close_to_tray = true;
    // False means the close event was refused: the window lives on and is hidden, which the wait
    // below confirms.
    EXPECT_FALSE(window.close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10'000));
    EXPECT_EQ(tray.icons_alive, 1);
    restore_from_tray(state, state.tray.get());
    EXPECT_TRUE(window.isVisible());

    window.showMinimized();
    EXPECT_EQ(tray.icons_alive, 0) << "minimize_to_tray is off";
    // Back to normal first, so that the next showMinimized is a real change of state and is
    // noticed with the setting now on.
    window.showNormal();
    state.handles.settings.settings.misc.minimize_to_tray = true;
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.icons_alive == 1 && !window.isVisible(); }, 10'000));
    restore_from_tray(state, state.tray.get());
    EXPECT_TRUE(window.isVisible());
    // The window was minimised when it was hidden, so the restore has to undo that as well as show
    // it.
    EXPECT_FALSE(window.isMinimized());
}

// A real second process of the same profile hands its file, named relative to its own folder,
// to this window and exits 0; a process of another profile keeps its own window.
TEST(SecondLaunchProcess, SecondProcessHandsItsFilesToTheRunningWindowAndExits) {
    ScratchDir dir;
    const auto runtime = dir / "run";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    // Has to be in force before the handoff below reads the environment, and the child processes
    // copy it too. All of them then meet in this runtime folder and not in the user's own.
    const quillmark::testing::EnvironmentOverride runtime_env({{"XDG_RUNTIME_DIR", runtime.string()}});
    std::filesystem::create_directory(dir / "profile");
    const auto profile = std::filesystem::canonical(dir / "profile");
    const auto elsewhere = dir / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // The file lies in the second process's working folder, so the bare name rel.txt leads to it
    // only if it is resolved there and not against this process's folder.
    const auto file = std::filesystem::canonical(dir.write("elsewhere/rel.txt", "handed over"));

    // Nobody listens for this profile yet, so this process must become the listener; any other
    // outcome ends the test.
    auto handoff = run_instance_handoff({profile / "settings.json", {}, runtime_folder_inputs_from_environment(), {}});
    auto* listening = std::get_if<InstanceListening>(&handoff);
    ASSERT_NE(listening, nullptr);
    LaunchState launch;
    // Moved into the launch state so that the window receives what later processes send.
    launch.second_launches = std::move(listening->second_launches);
    MainWindow window(plain_config(), std::move(launch));
    window.show();
    AppState& state = window.state();

    // The launches keep their data under the scratch folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(dir.path().string()));
    // These variables would take precedence over HOME, so they are removed to make the defaults
    // under the new HOME apply.
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(QString::fromStdString(elsewhere.string()));
    second.start(QStringLiteral(QUILLMARK_BINARY),
                 {QString::fromStdString("-settingsDir=" + profile.string()), QStringLiteral("rel.txt")});
    // qWaitFor keeps this thread's event loop going, which the window needs to take part in the
    // handoff; QProcess::waitForFinished would block it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30'000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // The second process may exit before the file has been opened here, so the document gets a
    // wait of its own.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return state.handles.document_store.find_document_by_path(file).has_value(); }, 10'000));

    // Another profile: its own listener, its own window.
    std::filesystem::create_directory(dir / "other");
    // The port is worked out from the text of the settings path, so the test uses the canonical
    // spelling to arrive at the same socket as the process.
    const auto other = std::filesystem::canonical(dir / "other");
    QProcess third;
    third.setProcessEnvironment(environment);
    third.start(QStringLiteral(QUILLMARK_BINARY), {QString::fromStdString("-settingsDir=" + other.string())});
    const auto other_socket =
        instance_endpoint(runtime / "quillmark", instance_port((other / "settings.json").string())).socket;
    // The socket file appearing shows that the third process has set up its own listener; still
    // running after that, it has not handed over and exited like the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(other_socket); }, 30'000));
    EXPECT_EQ(third.state(), QProcess::Running);
    // It would otherwise run on with its own window. The wait lets it end before its QProcess and
    // the scratch folder go.
    third.kill();
    third.waitForFinished(10'000);
}

}  // namespace
}  // namespace quillmark::app
