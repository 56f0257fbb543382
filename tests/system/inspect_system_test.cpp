// qm-inspect as reviewers and benchmarks use it: the subcommands print machine-readable output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

// Drives the inspection program as a child process, one run for each subcommand call, and checks
// what comes back: exit status, standard output and, for failures, the error text. Inputs are
// small files or arguments built inside the test that uses them, so tests share only the binary's
// path and the line parser below and can run in any order. Output is compared as parsed JSON where
// key order should not matter, and as exact text where the printed form itself is the contract.
// The folder watch is the one case that starts a Process and works beside it; the others block in
// run until the program ends.
const std::string inspect = QM_INSPECT_BINARY;

TEST(Inspect, ParseArgsPrintsTheOutcomeAsJson) {
    const ScratchFolder home;
    auto result = run({inspect, "parse-args", "-n5", "--select-bytes", "0:4", "f.txt"}, program_environment(home.path));
    ASSERT_EQ(result.status, 0) << result.err;
    auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["outcome"], "options");
    EXPECT_EQ(json["options"]["line"], 5);
    EXPECT_EQ(json["options"]["files"], nlohmann::json::array({"f.txt"}));

    // A rejected option is still reported as JSON on standard output, so the same parse works for
    // both outcomes.
    result = run({inspect, "parse-args", "-bad"}, program_environment(home.path));
    json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["outcome"], "error");
    EXPECT_EQ(json["message"], "unsupported command-line option: -bad");
}

TEST(Inspect, SettingsResolveNamesTheSourceAndPath) {
    const ScratchFolder folder;
    const auto profile = folder.path / "profile";
    std::filesystem::create_directories(profile);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program reads it.
    std::ofstream(profile / "settings.json") << "{ not json";
    const auto result =
        run({inspect, "settings", "resolve", "--settings-dir", profile.string()}, program_environment(folder.path));
    // Broken settings are not a failure of the command: it exits with 0 and tells of the fallback
    // in status_text.
    ASSERT_EQ(result.status, 0) << result.err;
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["source"], "LaunchOverride");
    // The program prints the path with symbolic links resolved, so the expected one is made
    // canonical too. That needs the folder to exist, which is why it is created first.
    EXPECT_EQ(json["settings_path"], (std::filesystem::canonical(profile) / "settings.json").string());
    // Only the beginning is compared, because the JSON parser's own detail follows the colon.
    EXPECT_TRUE(json["status_text"].get<std::string>().starts_with(
        "Settings could not be loaded and defaults are active: settings contain invalid JSON: "));
}

// Bytes that are no UTF-8 in every kind of input: JSON output shows them as U+FFFD, and no
// subcommand aborts; each ends with an exit status of its own.
TEST(Inspect, InvalidUtf8InAnyInputNeverAborts) {
    ScratchFolder folder;
    const std::string bad = "caf\xE9\xFF";
    const auto names = folder.path / "names.properties";
    std::ofstream(names, std::ios::binary) << bad << " = 1\nok = 2\n";
    const auto settings = folder.path / "settings.json";
    std::ofstream(settings, std::ios::binary) << R"({"editor": {"theme": ")" << bad << R"("}})";

    auto result = run({inspect, "syntax", names.string()}, {});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> symbols;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const auto json = nlohmann::json::parse(line);
        if (json["type"] == "symbol") symbols.push_back(json["name"]);
    }
    // E9 opens a three-byte sequence that FF cannot continue, and FF is never valid in UTF-8, so
    // each of the two bytes gives its own U+FFFD.
    EXPECT_EQ(symbols, (std::vector<std::string>{"caf\uFFFD\uFFFD", "ok"}));

    const std::vector<std::vector<std::string>> commands = {
        {"syntax", names.string(), "--language", bad},
        {"decode", names.string()},
        {"encode", "--encoding", "utf8", "--eol", "crlf", names.string(), (folder.path / "out.txt").string()},
        {"settings", "read", settings.string()},
        {"settings", "resolve", "--settings-dir", (folder.path / bad).string()},
        {"parse-args", bad, "-" + bad, "--select-bytes", bad},
        {"find", bad, names.string()},
        {"find-in-files", folder.path.string(), bad, "--filters", bad},
        {"translate-label", "english", bad},
        {"compare", names.string(), settings.string()},
        {"compare-merge", names.string(), settings.string(), "--to", "right", "0"},
        {"chars", bad},
        {"chars", "--encoding", bad, "A"},
        {"caret-summary", names.string(), "3", "0:" + bad},
    };
    // Taken by value because the table is const and the binary's path is inserted into each row.
    for (auto arguments : commands) {
        // Read before the insertion, after which element 0 is the binary and no longer the
        // subcommand.
        const std::string name = arguments[0];
        arguments.insert(arguments.begin(), inspect);
        result = run(arguments, {});
        EXPECT_GE(result.status, 0) << name;
        // Refusing the bad input is as good as accepting it, so 0, 1 and 2 all pass.
        EXPECT_LE(result.status, 2) << name << ": " << result.err;
        // The status alone is not enough: an undefined-behaviour report, for one, can be printed
        // while the program carries on to an ordinary exit.
        for (const char* crash : {"terminate called", "Sanitizer", "runtime error"}) {
            EXPECT_EQ(result.err.find(crash), std::string::npos) << name << ": " << result.err;
        }
    }
}

// Parses one JSON value per line. A line that is not JSON, an empty one included, throws and fails
// the calling test; empty output gives an empty vector, so callers check for that before taking
// the first row.
std::vector<nlohmann::json> json_lines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// 300 nested block quotes, the 303-byte file that once killed the program on opening: the quotes
// the grammar keeps fold, the deeper markers read as text.
TEST(Inspect, SyntaxOfBlockQuotesNestedPastTheGrammarsDepth) {
    ScratchFolder folder;
    const auto file = folder.path / "q.md";
    std::ofstream(file, std::ios::binary) << std::string(300, '>') << " x\n";
    ASSERT_EQ(std::filesystem::file_size(file), 303u);

    const auto result = run({inspect, "syntax", file.string()}, {});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto rows = json_lines(result.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), nlohmann::json({{"type", "language"}, {"name", "markdown"}}));
    const auto folds = std::ranges::count_if(rows, [](const auto& row) { return row["type"] == "fold"; });
    // Of the 300 markers 254 fold, and the remaining 46 add no fold.
    EXPECT_EQ(folds, 254);
}

// Files are read as documents open: CRLF on one side and a missing final line break change nothing.
TEST(Inspect, CompareListsDifferencesAndMergesSelectedOnes) {
    ScratchFolder folder;
    const auto left = folder.path / "left.txt";
    const auto right = folder.path / "right.txt";
    std::ofstream(left, std::ios::binary) << "m1\r\nm2\r\nk1\r\nk2\r\nk3\r\nz\r\n";
    std::ofstream(right, std::ios::binary) << "k1\nk2\nk3\nm1\nm2\nz";

    auto result = run({inspect, "compare", left.string(), right.string()}, {});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "{\"index\":0,\"kind\":\"Moved\",\"left\":[0,2],\"right\":[0,0]}\n"
              "{\"index\":1,\"kind\":\"Moved\",\"left\":[5,5],\"right\":[3,5]}\n");

    result = run({inspect, "compare", "--unified", left.string(), right.string()}, {});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "--- left.txt\n+++ right.txt\n@@ -1,2 +1,0 @@ Moved\n-m1\n-m2\n@@ -6,0 +4,2 @@ Moved\n+m1\n+m2\n");

    result = run({inspect, "compare-merge", left.string(), right.string(), "--to", "right", "0", "1"}, {});
    ASSERT_EQ(result.status, 0) << result.err;
    // Both halves of the move are needed: change 0 alone would leave m1 and m2 in the right text
    // twice. The result keeps the right side's LF breaks and its missing final one.
    EXPECT_EQ(result.out, "m1\nm2\nk1\nk2\nk3\nz");

    // The listing has indices 0 and 1, so 2 is the first one out of range; nothing may reach
    // standard output then.
    result = run({inspect, "compare-merge", left.string(), right.string(), "--to", "left", "2"}, {});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "change index 2 is unavailable\n");
}

TEST(Inspect, CharsAndCaretSummaryPrintTheirRecords) {
    auto result = run({inspect, "chars", "--encoding", "windows1252", "&#233;"}, {});
    ASSERT_EQ(result.status, 0) << result.err;
    auto rows = json_lines(result.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0],
              nlohmann::json::parse(R"({"byte":233,"cp":233,"label":"é","name":"LATIN SMALL LETTER E WITH ACUTE",
        "html":"&eacute;","forms":["233","E9","é","U+00E9","LATIN SMALL LETTER E WITH ACUTE","&eacute;","&#233;","&#xE9;"]})"));

    // 129 is 0x81, a lead byte in Shift_JIS that stands for no character alone. The number
    // therefore yields separate rows: code point U+0081 without a byte, and byte 129 without a
    // code point.
    result = run({inspect, "chars", "--encoding", "shift_jis", "129"}, {});
    rows = json_lines(result.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0]["byte"], nullptr);
    EXPECT_EQ(rows[0]["cp"], 0x81);
    bool lead_byte_row = false;
    // Only the code point's row has a fixed place, the first; the byte's row is searched for.
    for (const auto& row : rows) {
        if (row["byte"] == 0x81)
            lead_byte_row = row == nlohmann::json::parse(R"({"byte":129,"cp":null,"label":"","name":null,"html":null,
                "forms":["129","81",null,null,null,null,null,null]})");
    }
    EXPECT_TRUE(lead_byte_row) << result.out;

    ScratchFolder folder;
    const auto file = folder.path / "caret.txt";
    std::ofstream(file, std::ios::binary) << "x\r\n\xC3\xA9z";
    result = run({inspect, "caret-summary", file.string(), "4", "0:2", "2:4"}, {});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "{\"text_bytes\":5,\"line_count\":2,\"caret_line\":2,\"caret_column\":2,\"caret_offset\":4,"
              "\"selection_count\":2,\"selected_chars\":3,\"selected_bytes\":4}\n");
    // Offset 3 falls between the two bytes of é, so there is no caret to describe.
    result = run({inspect, "caret-summary", file.string(), "3"}, {});
    EXPECT_EQ(result.out, "null\n");
}

TEST(Inspect, WatchFolderPrintsEachBatchAsOneLine) {
    ScratchFolder folder;
    const auto watched = std::filesystem::canonical(folder.path);
    std::filesystem::create_directories(watched / "home");
    const auto environment = program_environment(watched / "home");
    // Started without waiting, since the changes have to happen during its three seconds.
    Process process({inspect, "watch-folder", watched.string(), "--seconds", "3"}, environment);
    // The folder is registered in the background: keep changing files while the run lasts.
    wait_until(std::chrono::seconds(30), [&] {
        // Appending makes every round a real change, and each temporary stream closes at once, so
        // the write reaches the file before the next poll.
        std::ofstream(watched / "a.txt", std::ios::app) << "x";
        std::ofstream(watched / "b.txt", std::ios::app) << "y";
        return !process.running();
    });
    const auto result = process.wait(std::chrono::seconds(30));
    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    bool both = false;
    while (std::getline(lines, line)) {
        const auto json = nlohmann::json::parse(line);
        ASSERT_TRUE(json.contains("changed")) << line;
        // One batch naming exactly both files, a.txt first, is enough. A batch may also end
        // between the two writes and name a single file, so the others are not held to this.
        both = both ||
               json["changed"] == nlohmann::json::array({(watched / "a.txt").string(), (watched / "b.txt").string()});
    }
    EXPECT_TRUE(both) << result.out;

    // A folder that cannot be watched is reported as a single JSON object with an error key, and
    // the exit status stays 0.
    const auto refused = run({inspect, "watch-folder", (watched / "missing").string(), "--seconds", "1"}, environment);
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(nlohmann::json::parse(refused.out)["error"],
              "Could not monitor file: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quillmark::system_test
