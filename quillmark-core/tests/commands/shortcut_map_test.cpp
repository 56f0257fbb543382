/*
 * Checks that a map built from the shortcut table finds a command by its exact key and modifiers,
 * and that a map built after a change follows the new chord.
 */
#include "quillmark/commands/shortcut_map.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(ShortcutMap, DefaultChordsAndRebinding) {
    ShortcutPreferences table = default_shortcuts();
    const ShortcutMap defaults(table);
    EXPECT_EQ(defaults.find(KeyPress{"S", true}), ShortcutCommand::save_document);
    EXPECT_EQ(defaults.find(KeyPress{"N", true}), ShortcutCommand::new_document);
    EXPECT_EQ(defaults.find(KeyPress{"S", true, false, true}), ShortcutCommand::save_all_documents);
    EXPECT_EQ(defaults.find(KeyPress{"S"}), std::nullopt);
    EXPECT_EQ(defaults.find(KeyPress{"S", true, true}), ShortcutCommand::save_document_as);
    // Meta on top of known modifiers is already a different chord.
    EXPECT_EQ(defaults.find(KeyPress{"S", true, true, true, true}), std::nullopt);

    // Rebinding moves the command: the new chord works and the old one no longer does.
    const auto old_chord = defaults.chord(ShortcutCommand::duplicate_line);
    ASSERT_TRUE(old_chord);
    set_shortcut_text(table, ShortcutCommand::duplicate_line, "Ctrl+Shift+F9");
    const ShortcutMap rebound(table);
    EXPECT_EQ(rebound.find(KeyPress{"F9", true, false, true}), ShortcutCommand::duplicate_line);
    // A KeyPress has no primary flag, so primary is folded into ctrl. The check is only that
    // duplicate_line is gone; another command may hold the old chord.
    EXPECT_NE(rebound.find(KeyPress{old_chord->key, old_chord->ctrl || old_chord->primary, old_chord->alt,
                                    old_chord->shift, old_chord->meta}),
              ShortcutCommand::duplicate_line);
}

}  // namespace
}  // namespace quillmark
