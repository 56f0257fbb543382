// qm-inspect as reviewers and benchmarks use it: the subcommands print machine-readable output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

const std::string inspect = QM_INSPECT_BINARY;

TEST(Inspect, ParseArgsPrintsTheOutcomeAsJson) {
    const ScratchFolder home;
    auto result = run({inspect, "parse-args", "-n5", "--select-bytes", "0:4", "f.txt"}, program_environment(home.path));
    ASSERT_EQ(result.status, 0) << result.err;
    auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["outcome"], "options");
    EXPECT_EQ(json["options"]["line"], 5);
    EXPECT_EQ(json["options"]["files"], nlohmann::json::array({"f.txt"}));

    result = run({inspect, "parse-args", "-bad"}, program_environment(home.path));
    json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["outcome"], "error");
    EXPECT_EQ(json["message"], "unsupported command-line option: -bad");
}

TEST(Inspect, SettingsResolveNamesTheSourceAndPath) {
    const ScratchFolder folder;
    const auto profile = folder.path / "profile";
    std::filesystem::create_directories(profile);
    std::ofstream(profile / "settings.json") << "{ not json";
    const auto result =
        run({inspect, "settings", "resolve", "--settings-dir", profile.string()}, program_environment(folder.path));
    ASSERT_EQ(result.status, 0) << result.err;
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["source"], "LaunchOverride");
    EXPECT_EQ(json["settings_path"], (std::filesystem::canonical(profile) / "settings.json").string());
    EXPECT_TRUE(json["status_text"].get<std::string>().starts_with(
        "Settings could not be loaded and defaults are active: settings contain invalid JSON: "));
}

}  // namespace
}  // namespace quillmark::system_test
