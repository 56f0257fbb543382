#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFileOpenEvent>
#include <QTest>
#include <QTimer>

#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "widgets/app_icon.hpp"
#include "window_core/file_list_relay.hpp"

namespace quillmark::app {
namespace {

MainWindowConfig config_for(std::initializer_list<std::string> arguments) {
    std::vector<RawArgument> raw;
    for (const auto& argument : arguments) raw.push_back(raw_argument_from_native(argument));
    return main_window_config(std::get<LaunchOptions>(parse_command_line(raw)), Theme::light);
}

TEST(MainWindow, ConfiguredFromTheLaunch) {
    LaunchState launch;
    launch.options.title_suffix = "Build 7";
    MainWindow window(config_for({"-titleAdd=Build 7", "-x100", "-y-20", "-alwaysOnTop"}), std::move(launch));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The title names the blank document the window starts with.
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("new 1 \u2014 Quillmark \u2014 Build 7"));
    EXPECT_EQ(window.size(), QSize(1100, 760));
    EXPECT_EQ(window.pos(), QPoint(100, -20));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(window.windowIcon().isNull());
}

TEST(MainWindow, DefaultsWithoutOptions) {
    MainWindow window(config_for({}), LaunchState{});
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("new 1 \u2014 Quillmark"));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(window.state().cells().always_on_top.peek());
}

// The always-on-top preference keeps the window above others without -alwaysOnTop.
TEST(MainWindow, AlwaysOnTopPreferenceRaisesTheWindow) {
    LaunchState launch;
    launch.profile.profile.settings.interface.always_on_top = true;
    MainWindow window(config_for({}), std::move(launch));
    EXPECT_TRUE(window.state().cells().always_on_top.peek());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// Start-up problems overwrite the status text in the order they happen: the profile notice, a
// Project Panel that cannot be restored, then recovery; the last one stays.
TEST(MainWindow, StartUpProblemsReportInTheOrderTheyHappen) {
    quillmark::testing::ScratchDir dir;
    LaunchState launch;
    launch.options.no_session = true;
    launch.profile.profile.status_text = "Custom profile is active, but its local fallback could not be refreshed: x";
    launch.profile.profile.settings.project_workspace_paths[1] = dir.write("broken.workspace", "<Other/>");
    // A file where the snapshot folder should be: no recovery identity can be claimed.
    const auto blocked = dir.write("blocked", "");
    launch.recovery_store = RecoveryStore{blocked / "recovery-v1", blocked / "recovery-v1.json"};
    MainWindow window(config_for({}), std::move(launch));
    const std::string status = window.state().cells().status_text.peek();
    EXPECT_TRUE(status.starts_with("Recovery snapshots are unavailable: ")) << status;

    LaunchState panels_only;
    panels_only.profile.profile.status_text = "notice";
    panels_only.profile.profile.settings.project_workspace_paths[1] = dir / "broken.workspace";
    MainWindow second(config_for({}), std::move(panels_only));
    EXPECT_TRUE(second.state().cells().status_text.peek().starts_with("Project Panel 2 could not restore "))
        << second.state().cells().status_text.peek();
}

// An accepted close ends the event loop even while another window of the program still shows,
// which Qt's last-window rule would wait for.
TEST(MainWindow, AcceptedCloseEndsTheEventLoopWhileAnotherWindowShows) {
    MainWindow window(config_for({}), LaunchState{});
    window.close_relay().set_handler([] { return false; });
    window.show();
    QWidget other;
    other.show();
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    // A bound for a loop that would never end: the test fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(30'000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window.isVisible());
}

TEST(MainWindow, CloseRelayAsksTheHandlerAndNeverReenters) {
    MainWindow window(config_for({}), LaunchState{});
    window.show();
    int calls = 0;
    bool nested_answer = false;
    window.close_relay().set_handler([&] {
        ++calls;
        nested_answer = window.close_relay().keep_open();  // a close request while the handler runs
        return true;
    });
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(nested_answer);

    window.close_relay().set_handler([] { return false; });
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

TEST(AppIcon, DecodesBothSizesAndRefusesOthers) {
    for (int size : {32, 64}) {
        const auto icon = decode_app_icon(size);
        ASSERT_TRUE(icon) << icon.error();
        EXPECT_EQ(icon->width, size);
        EXPECT_EQ(icon->height, size);
        EXPECT_EQ(icon->rgba.size(), static_cast<std::size_t>(size * size * 4));
    }
    EXPECT_EQ(decode_app_icon(48).error(), "unsupported embedded Quillmark icon size: 48");
}

}  // namespace
}  // namespace quillmark::app

namespace quillmark::app {
namespace {

TEST(FileListRelay, SystemFileOpenEventsBecomeLaunchRequests) {
    auto [sender, receiver] = make_channel<LaunchRequest>(unbounded);
    FileListRelay relay(std::move(sender));
    QObject target;
    target.installEventFilter(&relay);
    QFileOpenEvent event(QStringLiteral("/tmp/a b.txt"));
    QCoreApplication::sendEvent(&target, &event);
    const auto request = receiver.try_recv();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, LaunchRequest{"/tmp/a b.txt"});
}

}  // namespace
}  // namespace quillmark::app
