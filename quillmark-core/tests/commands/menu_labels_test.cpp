/*
 * Checks the text of menu entries: the chord in force is appended after four spaces, and check or
 * option marks are put in front.
 */
#include "quillmark/commands/menu_labels.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(MenuLabels, ChordInForceFollowsTheLabel) {
    ShortcutPreferences table = default_shortcuts();
    EXPECT_EQ(menu_label_for_command(table, "Undo", ShortcutCommand::undo), "Undo    Ctrl+Z");
    EXPECT_EQ(menu_label_for_command(table, "Move Up Current Line", ShortcutCommand::move_line_up),
              "Move Up Current Line    Alt+ArrowUp");
    // An empty text unassigns the command, so neither chord nor gap follows the label.
    set_shortcut_text(table, ShortcutCommand::undo, "");
    EXPECT_EQ(menu_label_for_command(table, "Undo", ShortcutCommand::undo), "Undo");
    // A text that does not parse keeps the default chord in force.
    set_shortcut_text(table, ShortcutCommand::redo, "Ctrl+=");
    EXPECT_EQ(shortcut_text_for_command(table, ShortcutCommand::redo), "Ctrl+Y");
    set_shortcut_text(table, ShortcutCommand::insert_date_time_iso8601, "Primary+Alt+I");
    // Primary is shown as Ctrl, and the spaces inside the label itself are kept.
    EXPECT_EQ(menu_label_for_command(table, "ISO 8601    local offset", ShortcutCommand::insert_date_time_iso8601),
              "ISO 8601    local offset    Ctrl+Alt+I");
}

TEST(MenuLabels, MarksAreWrittenIntoTheLabel) {
    EXPECT_EQ(checked_menu_label(true, "Word wrap"), "● Word wrap");
    // Unchecked entries get three spaces instead of a mark.
    EXPECT_EQ(checked_menu_label(false, "Word wrap"), "   Word wrap");
    EXPECT_EQ(marked_option_label(true, "A"), "● A");
    EXPECT_EQ(marked_option_label(false, "A"), "○ A");
    // Without a chord the label has no trailing spaces.
    EXPECT_EQ(format_menu_label("New", ""), "New");
}

}  // namespace
}  // namespace quillmark
