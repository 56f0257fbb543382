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

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Keys, ChordReboundInSettingsRunsAndTheOldChordDoesNothing) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "profile");
    std::ofstream(folder.path / "profile" / "settings.json")
        << R"({"shortcuts": {"duplicate_line": "Primary+Shift+F9"}})";
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes, std::ios::binary) << "one\n";

    EditorRun editor(folder.path, "keys", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    // The file is read in the background: press keys only once the focused editor shows its line.
    const EditorLook look = editor_look(Theme::light);
    std::filesystem::create_directories("screenshots");
    const bool shows_notes = wait_until(30s, [&] {
        const auto shot = capture_window(editor.display.display(), *editor.window, "screenshots/keys-opened.png");
        const auto text = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
        return text && ink_extent(*shot, *text, look, 1) && !ink_extent(*shot, *text, look, 2);
    });
    ASSERT_TRUE(shows_notes) << "the focused editor should show notes.txt";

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
    std::ofstream(notes, std::ios::binary) << "done\n";

    const auto local_date = [] {
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        localtime_r(&now, &parts);
        char text[32] = {};
        std::strftime(text, sizeof text, "%d.%m.%Y", &parts);
        return std::string(text);
    };
    EditorRun editor(folder.path, "date", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    std::filesystem::create_directories("screenshots");
    ASSERT_TRUE(wait_for_editor_text(editor.display.display(), *editor.window, "screenshots/date-opened.png"));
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
