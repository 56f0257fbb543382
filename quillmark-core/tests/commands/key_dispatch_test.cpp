/*
 * Checks how a key press is resolved to an action. A table built from the settings answers with
 * list positions of external commands and saved macros, two chords are reserved for macro
 * recording, and the editor's own bindings are checked against the shortcut table. The flags of a
 * KeyPress stand in the order ctrl, alt, shift, meta.
 */
#include "quillmark/commands/key_dispatch.hpp"
#include "quillmark/settings/settings.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(KeyChordTable, SavedChordsInListOrderSkippingUnparsableTexts) {
    Settings settings = default_settings();
    // "Ctrl+=" does not parse, so "Broken" gets no chord, yet later entries keep their list
    // positions: F6 gives 1, not 0. "Run" and "Again" share F6, and the earlier one wins.
    settings.external_commands = {ExternalCommand{"Broken", "Ctrl+=", "a"}, ExternalCommand{"Run", "F6", "b"},
                                  ExternalCommand{"Again", "F6", "c"}};
    // An empty text binds nothing. Primary matches the ctrl flag here.
    settings.saved_macros = {NamedMacro{"None", "", {}}, NamedMacro{"Build", "Primary+Alt+M", {}}};
    const KeyChordTable table(chord_bindings(settings));
    EXPECT_EQ(table.find_external_command(KeyPress{"F6"}), 1u);
    EXPECT_EQ(table.find_external_command(KeyPress{"F6", false, false, true}), std::nullopt);
    EXPECT_EQ(table.find_saved_macro(KeyPress{"M", true, true}), 1u);
    EXPECT_EQ(table.find_saved_macro(KeyPress{"M", true}), std::nullopt);
    EXPECT_EQ(table.shortcuts().find(KeyPress{"D", true}), ShortcutCommand::duplicate_line);
}

TEST(KeyDispatch, ReservedMacroChords) {
    EXPECT_EQ(reserved_macro_chord(KeyPress{"R", true, false, true}), ReservedMacroChord::toggle_recording);
    EXPECT_EQ(reserved_macro_chord(KeyPress{"P", true, false, true}), ReservedMacroChord::play_recording);
    // Modifiers must match exactly; the extra Alt makes this an ordinary chord.
    EXPECT_EQ(reserved_macro_chord(KeyPress{"R", true, true, true}), std::nullopt);
    EXPECT_EQ(reserved_macro_chord(KeyPress{"R", true}), std::nullopt);
}

TEST(KeyDispatch, EditorBindingsStayOffMovedChords) {
    struct Case {
        KeyPress press;
        std::optional<ShortcutCommand> command;
    };
    const std::vector<Case> cases = {
        {KeyPress{"Z", true}, ShortcutCommand::undo},
        {KeyPress{"Z", true, false, true}, ShortcutCommand::redo},
        {KeyPress{"Y", true}, ShortcutCommand::redo},
        {KeyPress{"Y", true, false, true}, std::nullopt},
        {KeyPress{"Insert", true}, ShortcutCommand::copy},
        {KeyPress{"Delete", false, false, true}, ShortcutCommand::cut},
        {KeyPress{"Insert", false, false, true}, ShortcutCommand::paste},
        {KeyPress{"A", true}, ShortcutCommand::select_all},
        {KeyPress{"V", true, true}, std::nullopt},
        {KeyPress{"C", true, false, false, true}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(editor_binding_command(c.press), c.command) << c.press.key;

    ShortcutPreferences table = default_shortcuts();
    EXPECT_FALSE(editor_binding_moved(table, KeyPress{"Z", true}));
    // Undo leaves Ctrl+Z, so that editor key counts as moved, while Ctrl+Y stays because redo was
    // not touched.
    set_shortcut_text(table, ShortcutCommand::undo, "Primary+Alt+Z");
    EXPECT_TRUE(editor_binding_moved(table, KeyPress{"Z", true}));
    EXPECT_FALSE(editor_binding_moved(table, KeyPress{"Y", true}));
    // An unassigned command keeps its editor key quiet as well.
    set_shortcut_text(table, ShortcutCommand::paste, "");
    EXPECT_TRUE(editor_binding_moved(table, KeyPress{"Insert", false, false, true}));
}

}  // namespace
}  // namespace quillmark
