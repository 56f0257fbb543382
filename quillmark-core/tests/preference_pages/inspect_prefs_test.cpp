// qm-inspect prefs as a reviewer runs it: the labels and value texts of a page from a settings
// file with out-of-range values, and one JSON line per click with what was written.
#include <gtest/gtest.h>

#include "inspect_run.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

testing::InspectOutput prefs(const ScratchDir& dir, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "prefs");
    arguments.insert(arguments.end(), {"--settings-dir", (dir / "profile").string()});
    return testing::run_inspect(QM_INSPECT_BINARY, dir, arguments);
}

TEST(InspectPrefs, LabelsAndTextsFollowTheLoadedSettings) {
    ScratchDir dir;
    // Out of range: the loader clamps the label length to 8..128 and the tab width to 2, 4 or 8.
    (void)dir.write("profile/settings.json",
                    R"({"interface": {"max_tab_label_chars": 5}, "editor": {"tab_width": 3, "theme": "dark"}})");
    auto labels = prefs(dir, {"labels", "5"});
    EXPECT_EQ(labels.out, "○ Light mode\n● Dark mode\nRestore light mode\n") << labels.err;
    EXPECT_EQ(prefs(dir, {"labels", "3"}).out, "● Auto-indent on Enter\n● Use tabs\n○ Use spaces\n○ 2\n● 4\n○ 8\n");
    EXPECT_EQ(prefs(dir, {"texts", "2"}).out, "Maximum displayed label length: 8 characters\n");
    EXPECT_EQ(prefs(dir, {"texts", "9"}).out, "0 pinned · 0 unpinned\n");
    const auto later = prefs(dir, {"labels", "14"});
    EXPECT_EQ(later.status, 1);
    EXPECT_EQ(later.err, "qm-inspect: page 14 (Print) is not built yet\n");
}

TEST(InspectPrefs, ClicksReportStatusMessageAndWhetherTheFileWasWritten) {
    ScratchDir dir;
    auto clicks = prefs(dir, {"click", "2", "+", "Restore tab bar defaults", "Restore tab bar defaults"});
    EXPECT_EQ(clicks.out,
              "{\"status\":\"Maximum tab label length increased\",\"message\":\"\",\"saved\":true}\n"
              "{\"status\":\"Tab bar defaults restored\",\"message\":\"\",\"saved\":true}\n"
              "{\"status\":\"Tab bar defaults restored (already selected)\",\"message\":\"\",\"saved\":false}\n")
        << clicks.err;
    auto refused = prefs(dir, {"click", "10", "Apply extension lists", "--draft", "extension_session_text=a..b"});
    EXPECT_EQ(refused.out,
              "{\"status\":\"\",\"message\":\"session extension 1 is invalid; use 1-64 ASCII letters, digits, '.', "
              "'-', '_', or '+' without path separators\",\"saved\":false}\n");
    EXPECT_EQ(prefs(dir, {"click", "8", "Choose folder…", "--pick-cancel"}).out,
              "{\"status\":\"\",\"message\":\"\",\"saved\":false}\n");
}

TEST(InspectPrefs, ARefusedWriteIsReportedNotSaved) {
    ScratchDir dir;
    // Written by a newer version: the settings are read-only for this run.
    const std::string newer = R"({"version": 9999})";
    const auto file = dir.write("profile/settings.json", newer);
    const auto out = prefs(dir, {"click", "10", "Restore extension defaults", "Restore extension defaults"});
    const std::string refusal =
        "Settings are read-only because settings.json was written by a newer version of Quillmark; this change was "
        "not saved";
    const std::string line = "{\"status\":\"" + refusal + "\",\"message\":\"" + refusal + "\",\"saved\":false}\n";
    EXPECT_EQ(out.out, line + line) << out.err;
    EXPECT_EQ(testing::read_file_bytes(file), newer);
}

}  // namespace
}  // namespace quillmark
