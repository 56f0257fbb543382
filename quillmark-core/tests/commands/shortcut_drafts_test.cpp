#include "quillmark/commands/shortcut_drafts.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillmark {
namespace {

TEST(ShortcutDrafts, TheMapperSavesWhatTheTableValidationPassesAndStatesRawTextConflicts) {
    // Save & Close refuses only unreadable texts and repeats; a chord that a fixed or reserved
    // chord takes before the table is stored like any other.
    struct Case {
        ShortcutCommand command;
        const char* text;
        std::string result;  // the stored text, or the refusal
    };
    const Case cases[] = {
        {ShortcutCommand::hide_lines, "ctrl+g", "Ctrl+G"},
        {ShortcutCommand::hide_lines, "Primary+Shift+R", "Primary+Shift+R"},
        {ShortcutCommand::hide_lines, "Ctrl+Bogus", "Hide selected lines: unknown key 'Bogus'"},
        {ShortcutCommand::hide_lines, "alt+f", "Hide selected lines and Toggle fold at caret both use Alt+F"},
    };
    for (const Case& c : cases) {
        ShortcutPreferences drafts = default_shortcuts();
        drafts[c.command] = c.text;
        const auto saved = normalize_shortcut_preferences(drafts);
        EXPECT_EQ(saved ? (*saved)[c.command] : saved.error(), c.result) << c.text;
    }
    // The assignment line compares the raw texts, letter case aside.
    ShortcutPreferences drafts = default_shortcuts();
    const auto row = static_cast<std::size_t>(ShortcutCommand::hide_lines);
    drafts[ShortcutCommand::hide_lines] = "primary+n";
    EXPECT_EQ(shortcut_status_text(drafts, row), "Conflicts with: New document");
    drafts[ShortcutCommand::hide_lines] = "Ctrl+N";
    EXPECT_EQ(shortcut_status_text(drafts, row), "No shortcut conflicts for this item.  Current binding: Ctrl+N");
}

TEST(ShortcutDrafts, FilterMatchesNameCategoryOrDraftTrimmedAndFolded) {
    ShortcutPreferences drafts = default_shortcuts();
    EXPECT_EQ(filter_shortcut_commands("   ", drafts).size(), shortcut_command_count);
    const auto folds = filter_shortcut_commands("  FOLD ", drafts);
    EXPECT_EQ(folds, filter_shortcut_commands("fold", drafts));
    EXPECT_EQ(folds.size(), 3U);
    // Only the draft's chord text holds "f11".
    const auto by_chord = filter_shortcut_commands("f11", drafts);
    ASSERT_EQ(by_chord.size(), 1U);
    EXPECT_EQ(by_chord.front(), static_cast<std::size_t>(ShortcutCommand::toggle_full_screen));
    EXPECT_TRUE(filter_shortcut_commands("no such thing", drafts).empty());
}

}  // namespace
}  // namespace quillmark
