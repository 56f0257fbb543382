// qm-inspect as reviewers and benchmarks use it: the subcommands print machine-readable output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

const std::string inspect = QM_INSPECT_BINARY;

TEST(Inspect, ParseArgsPrintsTheOutcomeAsJson) {
    auto result = run({inspect, "parse-args", "-n5", "--select-bytes", "0:4", "f.txt"}, {});
    ASSERT_EQ(result.status, 0) << result.err;
    auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["outcome"], "options");
    EXPECT_EQ(json["options"]["line"], 5);
    EXPECT_EQ(json["options"]["files"], nlohmann::json::array({"f.txt"}));

    result = run({inspect, "parse-args", "-bad"}, {});
    json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["outcome"], "error");
    EXPECT_EQ(json["message"], "unsupported command-line option: -bad");
}

TEST(Inspect, SettingsResolveNamesTheSourceAndPath) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("quillmark-inspect-profile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "settings.json") << "{ not json";
    const auto result = run({inspect, "settings", "resolve", "--settings-dir", folder.string()}, {});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["source"], "LaunchOverride");
    EXPECT_EQ(json["settings_path"], (std::filesystem::canonical(folder) / "settings.json").string());
    EXPECT_TRUE(json["status_text"].get<std::string>().starts_with(
        "Settings could not be loaded and defaults are active: settings contain invalid JSON: "));
    std::filesystem::remove_all(folder);
}

TEST(Inspect, WatchFolderPrintsEachBatchAsOneLine) {
    ScratchFolder folder;
    VirtualDisplay display;  // its event wait paces the writes
    const auto watched = std::filesystem::canonical(folder.path);
    Process process({inspect, "watch-folder", watched.string(), "--seconds", "3"}, {});
    // The folder is registered in the background: keep changing files while the run lasts.
    for (int i = 0; process.running() && i < 200; ++i) {
        std::ofstream(watched / "a.txt", std::ios::app) << "x";
        std::ofstream(watched / "b.txt", std::ios::app) << "y";
        find_window(display.display(), "(never)", std::chrono::milliseconds(50));  // a bounded wait
    }
    const auto result = process.wait(std::chrono::seconds(30));
    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    bool both = false;
    while (std::getline(lines, line)) {
        const auto json = nlohmann::json::parse(line);
        ASSERT_TRUE(json.contains("changed")) << line;
        both = both ||
               json["changed"] == nlohmann::json::array({(watched / "a.txt").string(), (watched / "b.txt").string()});
    }
    EXPECT_TRUE(both) << result.out;

    const auto refused = run({inspect, "watch-folder", (watched / "missing").string(), "--seconds", "1"}, {});
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(nlohmann::json::parse(refused.out)["error"], "Could not monitor file: No such file or directory");
}

}  // namespace
}  // namespace quillmark::system_test
