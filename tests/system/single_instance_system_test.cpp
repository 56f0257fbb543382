// One window per profile under Xvfb: a second launch with the same profile hands its file (named
// relative to another folder) to the running window and exits 0, a launch with another profile
// gets a window of its own, and a process squatting on the profile's socket without the token
// receives no file name while the launch opens its own window.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

    VirtualDisplay display;
    auto environment = program_environment(folder.path / "home", &display);
    environment["XDG_RUNTIME_DIR"] = runtime_folder(folder.path).string();
    const std::string profile_one = "-settingsDir=" + (folder.path / "one").string();
    Process running({QUILLMARK_BINARY, profile_one, "-titleAdd=single", first.string()}, environment);
    ASSERT_TRUE(find_window(display.display(), first.string() + " \u2014 Quillmark \u2014 single", 30s));

    // Named relative to the second launch's own folder; the running window gets it absolute.
    const auto handed =
        run({"env", "-C", (folder.path / "elsewhere").string(), QUILLMARK_BINARY, profile_one, "../second.txt"},
            environment, 60s);
    EXPECT_EQ(handed.status, 0) << handed.err;
    const auto window = find_window(display.display(), second.string() + " \u2014 Quillmark \u2014 single", 30s);
    ASSERT_TRUE(window.has_value()) << "the running window should show the handed file";
    EXPECT_EQ(visible_windows(environment, "Quillmark"), 1u);

    // Another profile: a window of its own, beside the first.
    Process other(
        {QUILLMARK_BINARY, "-settingsDir=" + (folder.path / "two").string(), "-titleAdd=other", third.string()},
        environment);
    const auto other_window = find_window(display.display(), third.string() + " \u2014 Quillmark \u2014 other", 30s);
    ASSERT_TRUE(other_window.has_value()) << "another profile should open its own window";
    EXPECT_EQ(visible_windows(environment, "Quillmark"), 2u);

    EXPECT_TRUE(request_window_close(display.display(), *other_window));
    const auto other_result = other.wait(30s);
    EXPECT_EQ(other_result.status, 0) << other_result.err;
    EXPECT_TRUE(request_window_close(display.display(), *window));
    const auto result = running.wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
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

        VirtualDisplay display;
        auto environment = program_environment(folder.path / "home", &display);
        environment["XDG_RUNTIME_DIR"] = runtime.string();
        Process launch({QUILLMARK_BINARY, "-settingsDir=" + profile.string(), "-titleAdd=squat", secret.string()},
                       environment);
        const auto window = find_window(display.display(), secret.string() + " \u2014 Quillmark \u2014 squat", 30s);
        ASSERT_TRUE(window.has_value()) << "the launch should open its own window";
        const auto [hello, rest] = squatter.hello_and_rest();
        EXPECT_TRUE(hello.starts_with("{\"nonce\":\"")) << hello;
        EXPECT_EQ(rest, "") << "nothing may follow the hello to a squatter";
        EXPECT_TRUE(request_window_close(display.display(), *window));
        EXPECT_EQ(launch.wait(30s).status, 0);
    }
}

}  // namespace
}  // namespace quillmark::system_test
