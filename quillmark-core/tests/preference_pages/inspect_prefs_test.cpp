// qm-inspect prefs as a reviewer runs it: the labels and value texts of a page from a settings
// file with out-of-range values, and one JSON line per click with what was written.
#include <gtest/gtest.h>

#include "inspect_run.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// Each call puts `prefs` first and the settings folder last, so a test passes only what comes
// between. The folder is `profile` under the scratch directory, the same place where the tests
// write `settings.json`. Calls on one `dir` share that file, which is how one call sees what an
// earlier one saved.
testing::InspectOutput prefs(const ScratchDir& dir, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "prefs");
    arguments.insert(arguments.end(), {"--settings-dir", (dir / "profile").string()});
    return testing::run_inspect(QM_INSPECT_BINARY, dir, arguments);
}

// Both values written here are off their limits: label length 5 has to show as 8, and tab width 3
// as 4.
TEST(InspectPrefs, LabelsAndTextsFollowTheLoadedSettings) {
    ScratchDir dir;
    // Out of range: the loader clamps the label length to 8..128 and the tab width to 2, 4 or 8.
    (void)dir.write("profile/settings.json",
                    R"({"interface": {"max_tab_label_chars": 5}, "editor": {"tab_width": 3, "theme": "dark"}})");
    auto labels = prefs(dir, {"labels", "5"});
    EXPECT_EQ(labels.out, "○ Light mode\n● Dark mode\nRestore light mode\n") << labels.err;
    // The marks show the loaded values: width 3 from the file has become 4. The note "Tab width:"
    // of this page is absent, since `labels` lists controls and not notes.
    EXPECT_EQ(prefs(dir, {"labels", "3"}).out, "● Auto-indent on Enter\n● Use tabs\n○ Use spaces\n○ 2\n● 4\n○ 8\n");
    EXPECT_EQ(prefs(dir, {"texts", "2"}).out, "Maximum displayed label length: 8 characters\n");
    EXPECT_EQ(prefs(dir, {"texts", "9"}).out, "0 pinned · 0 unpinned\n");
    // 24 is the first index past the last page, so this pins the upper bound. Only the start of
    // the error text is compared, which leaves room for more text after it.
    const auto beyond = prefs(dir, {"labels", "24"});
    EXPECT_EQ(beyond.status, 2);
    EXPECT_TRUE(beyond.err.starts_with("qm-inspect: PAGE is 0 to 23\n")) << beyond.err;
}

// Clicks named in one call run in order on the same settings, and each gives one JSON line.
TEST(InspectPrefs, ClicksReportStatusMessageAndWhetherTheFileWasWritten) {
    ScratchDir dir;
    // "+" moves the label length off its default, so the first restore has something to change and
    // writes. The second finds the defaults in place, says so and writes nothing.
    auto clicks = prefs(dir, {"click", "2", "+", "Restore tab bar defaults", "Restore tab bar defaults"});
    EXPECT_EQ(clicks.out,
              "{\"status\":\"Maximum tab label length increased\",\"message\":\"\",\"saved\":true}\n"
              "{\"status\":\"Tab bar defaults restored\",\"message\":\"\",\"saved\":true}\n"
              "{\"status\":\"Tab bar defaults restored (already selected)\",\"message\":\"\",\"saved\":false}\n")
        << clicks.err;
    // A refused draft leaves `status` empty and puts its reason in `message`. The number in the
    // text is the position of the bad entry in the list, here the first.
    auto refused = prefs(dir, {"click", "10", "Apply extension lists", "--draft", "extension_session_text=a..b"});
    EXPECT_EQ(refused.out,
              "{\"status\":\"\",\"message\":\"session extension 1 is invalid; use 1-64 ASCII letters, digits, '.', "
              "'-', '_', or '+' without path separators\",\"saved\":false}\n");
    // A cancelled folder picker is not an error: both texts stay empty and the file is not
    // written.
    EXPECT_EQ(prefs(dir, {"click", "8", "Choose folder…", "--pick-cancel"}).out,
              "{\"status\":\"\",\"message\":\"\",\"saved\":false}\n");
}

// Off-grid values come from the file, while typed fields come from `--draft`, which fills a field
// before the texts are made or the clicks run.
TEST(InspectPrefs, LaterPagesShowStoredValuesOffTheirGridsAndCheckTypedFields) {
    ScratchDir dir;
    (void)dir.write("profile/settings.json",
                    R"({"backup": {"snapshot_interval_seconds": 20}, "searching": {"max_fill_selection_chars": 500},
                        "print": {"margin_left_mm": 10, "tab_width": 3}})");
    // 20 seconds lies between the offered 15 and 30. No option is marked, and the nearest one is
    // not picked in its place.
    EXPECT_TRUE(
        prefs(dir, {"labels", "16"})
            .out.starts_with(
                "☑ Enable session snapshot and periodic backup\n○ 1 sec\n○ 7 sec\n○ 15 sec\n○ 30 sec\n○ 60 sec\n"));
    // Two groups on this page share the labels 256 and 1024. The first three lines are the fill
    // limit, unmarked because 500 is stored; the last two belong to the next group, whose 1024 is
    // marked.
    EXPECT_TRUE(prefs(dir, {"labels", "15"}).out.find("○ 256\n○ 1024\n○ 2047\n○ 256\n● 1024\n") != std::string::npos);
    // The loader keeps the tab width on its grid; the margins stay off theirs.
    const auto print = prefs(dir, {"labels", "14"}).out;
    // 10 mm matches none of the three margins, so all three stay unmarked.
    EXPECT_NE(print.find("○ 8 mm\n○ 18 mm\n○ 25 mm\n"), std::string::npos) << print;
    EXPECT_NE(print.find("○ 2\n● 4\n○ 8\n"), std::string::npos) << print;
    // The three drafts cover three results of a format: `%%` prints one percent sign, `%Q` is not
    // a known directive, and an empty format gives no text.
    EXPECT_EQ(prefs(dir, {"texts", "18", "--draft", "date_time_short_text=%%", "--draft", "date_time_long_text=%Q",
                          "--draft", "date_time_custom_text="})
                  .out,
              "Preview: %\n"
              "Invalid: The date/time format contains an invalid or incomplete directive\n"
              "Invalid: The date/time format produced no text\n");
    // `+0300` is read as 300. The second Apply writes again, because this button does not compare
    // the new value with the stored one.
    const auto clicks = prefs(dir, {"click", "20", "Apply", "Apply", "--draft", "large_file_size_text=+0300"});
    EXPECT_EQ(clicks.out,
              "{\"status\":\"Large-file threshold saved\",\"message\":\"Large-file threshold saved at 300 "
              "MiB.\",\"saved\":true}\n"
              "{\"status\":\"Large-file threshold saved\",\"message\":\"Large-file threshold saved at 300 "
              "MiB.\",\"saved\":true}\n")
        << clicks.err;
    // A profile named at launch cannot be redirected.
    EXPECT_EQ(prefs(dir, {"click", "21", "Use local profile"}).out,
              "{\"status\":\"Persistent profile redirection is unavailable during a launch "
              "override\",\"message\":\"\",\"saved\":false}\n");
    // A yes-or-no draft does not take "maybe"; the command ends with status 2, as it does for a
    // page out of range.
    EXPECT_EQ(prefs(dir, {"click", "19", "Apply", "--draft", "delimiter_custom_chars=maybe"}).status, 2);
}

// The refusal has to reach both texts, and the file has to stay as it was.
TEST(InspectPrefs, ARefusedWriteIsReportedNotSaved) {
    ScratchDir dir;
    // Written by a newer version: the settings are read-only for this run.
    const std::string newer = R"({"version": 9999})";
    const auto file = dir.write("profile/settings.json", newer);
    // The same button is clicked twice to show that the second click repeats the refusal and does
    // not turn into an "already selected" text.
    const auto out = prefs(dir, {"click", "10", "Restore extension defaults", "Restore extension defaults"});
    const std::string refusal =
        "Settings are read-only because settings.json was written by a newer version of Quillmark; this change was "
        "not saved";
    const std::string line = "{\"status\":\"" + refusal + "\",\"message\":\"" + refusal + "\",\"saved\":false}\n";
    EXPECT_EQ(out.out, line + line) << out.err;
    // Comparing bytes also rules out a rewrite that keeps the content but changes its layout.
    EXPECT_EQ(testing::read_file_bytes(file), newer);
}

// Bands are addressed by name, as `band:custom-pairs`, where pages use a number. The calls build
// on each other through the one settings file, so their order matters.
TEST(InspectPrefs, BandsRunTheirApplyAndRefillButtons) {
    ScratchDir dir;
    const auto file = dir.write("profile/settings.json", "{}");
    // The suffix `.2` picks the slot, and the message names the same number. Two characters in one
    // opening field are refused.
    const auto refused = prefs(dir, {"click", "band:custom-pairs", "Apply", "--draft", "custom_pair_open_text.2=ab"});
    EXPECT_EQ(refused.out,
              "{\"status\":\"\",\"message\":\"Pair 2 opening value must be exactly one printable "
              "character.\",\"saved\":false}\n")
        << refused.err;
    // The file still holds the two bytes it began with, so the refused Apply did not even write
    // defaults into it.
    EXPECT_EQ(testing::read_file_bytes(file), "{}");
    // Only Apply writes. "Clear slots" empties the draft and sets a new message, but posts no
    // status, so the second line still carries the status of the Apply before it.
    const auto saved = prefs(dir, {"click", "band:custom-pairs", "Apply", "Clear slots", "--draft",
                                   "custom_pair_open_text.3=«", "--draft", "custom_pair_close_text.3=»"});
    EXPECT_EQ(saved.out,
              "{\"status\":\"Custom matched pairs saved\",\"message\":\"Custom matched pairs saved.\","
              "\"saved\":true}\n"
              "{\"status\":\"Custom matched pairs saved\",\"message\":\"Custom slots cleared; choose Apply to "
              "save.\",\"saved\":false}\n")
        << saved.err;
    // The next opening loads the stored slot again.
    const auto repeated = prefs(dir, {"click", "band:custom-pairs", "Apply", "--draft", "custom_pair_open_text.1=«",
                                      "--draft", "custom_pair_close_text.1=)"});
    // Only slot 1 is typed in this call. The clash can come only from slot 3 as saved above, which
    // also shows that "Clear slots" left the stored pairs alone.
    EXPECT_EQ(repeated.out,
              "{\"status\":\"\",\"message\":\"Opening character « is used more than once.\",\"saved\":false}\n");
    // The buttons run in the order given: "Restore default" replaces the typed text first, so
    // Apply never sees the upper-case scheme, which page 22 refuses. Apply then writes although
    // the default was already stored.
    const auto engine = prefs(dir, {"click", "band:search-engine", "Restore default", "Apply", "--draft",
                                    "search_engine_text=HTTPS://x/{query}"});
    EXPECT_EQ(engine.out,
              "{\"status\":\"\",\"message\":\"Default restored in the draft; choose Apply to save.\","
              "\"saved\":false}\n"
              "{\"status\":\"On Selection search engine saved\",\"message\":\"Search engine template "
              "saved.\",\"saved\":true}\n")
        << engine.err;
    // An unknown band name ends with status 2, like a page number out of range.
    EXPECT_EQ(prefs(dir, {"click", "band:nowhere", "Apply"}).status, 2);
}

}  // namespace
}  // namespace quillmark
