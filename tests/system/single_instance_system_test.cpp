// One window per profile under Xvfb: a second launch with the same profile hands its file (named
// relative to another folder) to the running window and exits 0, also while other peers sit on
// the socket saying nothing; a launch with another profile gets a window of its own; a process
// squatting on the profile's socket without the token receives no file name while the launch
// opens its own window; and a launch whose fallback folder belongs to someone else says so.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "instance_squatter.hpp"
#include "quillmark/instance/instance_handoff.hpp"
#include "quillmark/instance/instance_transport.hpp"
#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

// Visible top-level windows whose name holds the pattern.
std::size_t visible_windows(const std::map<std::string, std::string>& environment, const std::string& pattern) {
    const auto found = find_window_matching(environment, pattern, 0ms);
    return found ? static_cast<std::size_t>(std::ranges::count(*found, '\n')) : 0;
}

// A private runtime folder for the launches, so the test knows where their socket is.
std::filesystem::path runtime_folder(const std::filesystem::path& scratch) {
    const auto runtime = scratch / "run";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    return std::filesystem::canonical(runtime);
}

TEST(SingleInstance, ASecondLaunchJoinsTheWindowOfItsProfileAndAnotherProfileGetsItsOwn) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "home");
    std::filesystem::create_directories(folder.path / "one");
    std::filesystem::create_directories(folder.path / "two");
    std::filesystem::create_directories(folder.path / "elsewhere");
    const auto first = folder.path / "first.txt";
    const auto second = folder.path / "second.txt";
    const auto third = folder.path / "third.txt";
    for (const auto& file : {first, second, third}) std::ofstream(file, std::ios::binary) << "text\n";

    // Each launch names its profile: the second one joins the first's window, the third has its own.
    const std::string profile_one = "-settingsDir=" + (folder.path / "one").string();
    EditorRun editor(folder.path, "single", {profile_one, first.string()}, first,
                     {{"XDG_RUNTIME_DIR", runtime_folder(folder.path).string()}},
                     LaunchOptions{.own_instance = false, .own_profile = false});
    ASSERT_TRUE(editor.window.has_value());
    const std::string& display = editor.display.display();
    const auto& environment = editor.environment;

    // Named relative to the second launch's own folder; the running window gets it absolute.
    const auto handed =
        run(in_folder(folder.path / "elsewhere", editor.command({profile_one, "../second.txt"}, "")), environment, 60s);
    EXPECT_EQ(handed.status, 0) << handed.err;
    editor.window = find_window(display, editor.title(second), 30s);
    ASSERT_TRUE(editor.window.has_value()) << "the running window should show the handed file";
    EXPECT_EQ(visible_windows(environment, "Quillmark"), 1u);

    // Another profile: a window of its own, beside the first.
    Process other(editor.command({"-settingsDir=" + (folder.path / "two").string(), third.string()}, "other"),
                  environment);
    const auto other_window = find_window(display, third.string() + " \u2014 Quillmark \u2014 other", 30s);
    ASSERT_TRUE(other_window.has_value()) << "another profile should open its own window";
    EXPECT_EQ(visible_windows(environment, "Quillmark"), 2u);

    EXPECT_TRUE(request_window_close(display, *other_window));
    const auto other_result = other.wait(30s);
    EXPECT_EQ(other_result.status, 0) << other_result.err;
    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

// A peer of the user that connects and never speaks, thirty of them, cannot make a launch open a
// window of its own.
TEST(SingleInstance, SilentPeersOnTheSocketDoNotKeepASecondLaunchFromHandingOver) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "home");
    std::filesystem::create_directories(folder.path / "profile");
    const auto first = folder.path / "first.txt";
    const auto second = folder.path / "second.txt";
    for (const auto& file : {first, second}) std::ofstream(file, std::ios::binary) << "text\n";
    const auto runtime = runtime_folder(folder.path);
    const auto profile = std::filesystem::canonical(folder.path / "profile");

    EditorRun editor(folder.path, "silent", {"-settingsDir=" + profile.string(), first.string()}, first,
                     {{"XDG_RUNTIME_DIR", runtime.string()}},
                     LaunchOptions{.own_instance = false, .own_profile = false});
    ASSERT_TRUE(editor.window.has_value());
    const auto& environment = editor.environment;

    const InstanceEndpoint endpoint =
        instance_endpoint(runtime / "quillmark", instance_port((profile / "settings.json").string()));
    std::vector<int> silent;
    for (int i = 0; i < 30; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, endpoint.socket.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        silent.push_back(fd);
    }
    const auto handed =
        run(editor.command({"-settingsDir=" + profile.string(), second.string()}, ""), environment, 60s);
    EXPECT_EQ(handed.status, 0) << handed.err;
    editor.window = find_window(editor.display.display(), editor.title(second), 30s);
    ASSERT_TRUE(editor.window.has_value()) << "the running window should show the handed file";
    EXPECT_EQ(visible_windows(environment, "Quillmark"), 1u);
    for (const int fd : silent) ::close(fd);

    EXPECT_EQ(editor.close().status, 0);
}

// Without a runtime folder the meeting place is a folder of the user's own in the shared temporary
// folder; when another user made it first, the launch runs on its own and its status bar says why.
TEST(SingleInstance, AFallbackFolderOfAnotherUserIsReportedInTheStatusBar) {
    auto made = unprivileged_test_user();
    if (!made) GTEST_SKIP() << "no ordinary user to run the program as: " << made.error();
    if (!*made) GTEST_SKIP() << "needs to run as root to make a folder of another user";
    const auto user = *made;
    const std::filesystem::path fallback = std::filesystem::path("/tmp") / ("quillmark-" + std::to_string(user->uid));
    struct stat info {};
    if (::lstat(fallback.c_str(), &info) == 0 && info.st_uid == user->uid) {
        GTEST_SKIP() << fallback << " is the test user's own already";
    }
    // Ours (root's), made before the user's first launch, as another user of the machine could.
    ASSERT_TRUE(::mkdir(fallback.c_str(), 0700) == 0 || errno == EEXIST);
    struct RemoveAfter {
        std::filesystem::path path;
        ~RemoveAfter() { ::rmdir(path.c_str()); }
    } remove_after{fallback};

    ScratchFolder folder;
    EditorRun editor(folder.path, "foreign", {}, "new 1", {{"XDG_RUNTIME_DIR", ""}},
                     LaunchOptions{.own_instance = false, .user = user});
    ASSERT_TRUE(editor.window.has_value()) << "the launch should open its own window";
    const std::string notice =
        "Single-instance hand-off is unavailable: " + fallback.string() + " belongs to another user";
    EXPECT_TRUE(
        editor.wait_for_probe(30s, [&](const WindowProbe& p) { return probe_shows(p, "qm_status_summary", notice); }))
        << "the status bar should show: " << notice;
    EXPECT_EQ(editor.close().status, 0);
}

TEST(SingleInstance, ASquatterWithoutTheTokenGetsNoFileAndTheLaunchOpensItsOwnWindow) {
    const std::string answers[] = {
        "{\"nonce\":\"" + std::string(32, 'e') + "\",\"proof\":\"" + std::string(64, '0') + "\"}\n",
        "",  // says nothing until the launch gives up
    };
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        ScratchFolder folder;
        std::filesystem::create_directories(folder.path / "home");
        std::filesystem::create_directories(folder.path / "profile");
        const auto secret = folder.path / "secret.txt";
        std::ofstream(secret, std::ios::binary) << "private\n";
        const auto runtime = runtime_folder(folder.path);
        std::filesystem::create_directory(runtime / "quillmark");
        ::chmod((runtime / "quillmark").c_str(), 0700);
        const auto profile = std::filesystem::canonical(folder.path / "profile");
        const InstanceEndpoint endpoint =
            instance_endpoint(runtime / "quillmark", instance_port((profile / "settings.json").string()));
        quillmark::testing::InstanceSquatter squatter(endpoint, answer, std::chrono::seconds(10), true);

        EditorRun editor(folder.path, "squat", {"-settingsDir=" + profile.string(), secret.string()}, secret,
                         {{"XDG_RUNTIME_DIR", runtime.string()}},
                         LaunchOptions{.own_instance = false, .own_profile = false});
        ASSERT_TRUE(editor.window.has_value()) << "the launch should open its own window";
        const auto [hello, rest] = squatter.hello_and_rest();
        EXPECT_TRUE(hello.starts_with("{\"nonce\":\"")) << hello;
        EXPECT_EQ(rest, "") << "nothing may follow the hello to a squatter";
        EXPECT_EQ(editor.close().status, 0);
    }
}

}  // namespace
}  // namespace quillmark::system_test
