// Real keys under Xvfb with a chord rebound in settings.json before the start: the new chord runs
// the command, the old one does nothing, and Ctrl+S writes the result to the file.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Keys, ChordReboundInSettingsRunsAndTheOldChordDoesNothing) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "profile");
    std::ofstream(folder.path / "profile" / "settings.json")
        << R"({"shortcuts": {"duplicate_line": "Primary+Shift+F9"}})";
    const auto notes = folder.path / "notes.txt";
    EditorRun editor(folder.path, "keys", EditorRun::StartFile{notes, "one\n"});
    ASSERT_TRUE(editor.window.has_value()) << "the focused editor should show notes.txt";

    ASSERT_EQ(run({"xdotool", "key", "ctrl+d"}, editor.environment, 10s).status, 0);         // the old chord
    ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+F9"}, editor.environment, 10s).status, 0);  // the new one
    ASSERT_EQ(run({"xdotool", "key", "ctrl+s"}, editor.environment, 10s).status, 0);
    wait_until(30s, [&] { return read_bytes(notes) != "one\n"; });
    EXPECT_EQ(read_bytes(notes), "one\none\n");

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

// A chord bound in settings.json to the custom date/time insertion types the local date in the
// configured format at the caret.
TEST(Keys, ChordBoundToTheCustomDateInsertsTheFormattedLocalDate) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "profile");
    std::ofstream(folder.path / "profile" / "settings.json")
        << R"({"shortcuts": {"insert_date_time_custom": "Primary+Shift+F9"},)"
        << R"( "date_time": {"custom_format": "on %d.%m.%Y"}})";
    const auto notes = folder.path / "notes.txt";

    const auto local_date = [] {
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        localtime_r(&now, &parts);
        char text[32] = {};
        std::strftime(text, sizeof text, "%d.%m.%Y", &parts);
        return std::string(text);
    };
    EditorRun editor(folder.path, "date", EditorRun::StartFile{notes, "done\n"});
    ASSERT_TRUE(editor.window.has_value()) << "the focused editor should show notes.txt";
    const std::string before = local_date();
    ASSERT_TRUE(press_keys(editor.environment, {"End", "space", "ctrl+shift+F9", "ctrl+s"}));
    wait_until(30s, [&] { return read_bytes(notes) != "done\n"; });
    const std::string after = local_date();
    const std::string saved = read_bytes(notes);
    // The date may turn over while the keys travel: either day's date is right.
    EXPECT_TRUE(saved == "done on " + before + "\n" || saved == "done on " + after + "\n") << saved;

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
