#include "quillmark/commands/shortcut_drafts.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillmark {
namespace {

struct Fixture {
    ShortcutPreferences table = default_shortcuts();
    std::vector<NamedMacro> macros;
    std::vector<ExternalCommand> commands;
    [[nodiscard]] ChordBindings bindings() const { return {table, commands, macros}; }
};

ShortcutChord chord(std::string_view text) { return *parse_shortcut(text); }

TEST(ShortcutDrafts, FixedEditorChordsAreThoseTriedBeforeTheTable) {
    struct Case {
        const char* text;
        bool fixed;
    };
    const Case cases[] = {
        {"Alt+C", true},
        {"Alt+Shift+C", false},
        {"Primary+B", true},
        {"Ctrl+Alt+B", true},
        {"Ctrl+Shift+B", false},
        {"Primary+G", true},
        {"Ctrl+Alt+G", false},
        {"Ctrl+F3", true},
        {"Ctrl+Alt+Shift+F3", true},
        {"F3", false},
        {"Ctrl+Q", true},
        {"Ctrl+K", true},
        {"Ctrl+Shift+K", true},
        {"Ctrl+Shift+Q", true},
        {"Ctrl+Alt+K", false},
        {"Ctrl+0", true},
        {"Ctrl+Shift+0", true},
        {"Ctrl+Alt+0", false},
        {"Ctrl+Alt+Shift+S", true},
        {"Ctrl+Alt+S", false},
        {"Ctrl+Alt+Up", true},
        {"Ctrl+Alt+Down", true},
        {"Ctrl+Alt+I", true},
        {"Ctrl+I", false},
        {"Meta+B", false},
        {"Ctrl+Meta+B", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_fixed_editor_chord(chord(c.text)), c.fixed) << c.text;
}

TEST(ShortcutDrafts, DefaultTableSavesInCanonicalForm) {
    Fixture f;
    ShortcutPreferences drafts = default_shortcuts();
    drafts[ShortcutCommand::new_document] = "  ctrl + n ";
    const auto saved = check_shortcut_drafts(drafts, f.bindings());
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ((*saved)[ShortcutCommand::new_document], "Ctrl+N");
    EXPECT_EQ((*saved)[ShortcutCommand::open_document], "Primary+O");
    EXPECT_EQ((*saved)[ShortcutCommand::insert_date_time_short], "");
}

TEST(ShortcutDrafts, SaveRefusalsNameTheFirstProblemInIdOrder) {
    Fixture f;
    f.macros.push_back(NamedMacro{.name = "Wrap", .shortcut = "Ctrl+Alt+W"});
    f.commands.push_back(ExternalCommand{.name = "Build", .shortcut = "Primary+Shift+B"});
    struct Case {
        std::vector<std::pair<ShortcutCommand, std::string>> drafts;
        std::string error;
    };
    const Case cases[] = {
        {{{ShortcutCommand::open_document, "Ctrl+Bogus"}}, "Open document: unknown key 'Bogus'"},
        // Primary and Ctrl fire on the same press: a repeat, not two bindings.
        {{{ShortcutCommand::open_document, "Ctrl+N"}}, "New document and Open document both use Ctrl+N"},
        {{{ShortcutCommand::hide_lines, "Ctrl+G"}}, "Hide selected lines: Ctrl+G is taken by a fixed editor chord"},
        {{{ShortcutCommand::hide_lines, "Primary+Shift+R"}},
         "Hide selected lines: Ctrl+Shift+R is taken by a reserved macro chord"},
        {{{ShortcutCommand::hide_lines, "Alt+Ctrl+W"}},
         "Hide selected lines: Ctrl+Alt+W is taken by saved macro 'Wrap'"},
        {{{ShortcutCommand::hide_lines, "Ctrl+Shift+B"}},
         "Hide selected lines: Ctrl+Shift+B is taken by external command 'Build'"},
        // The parse problem of a lower id comes first.
        {{{ShortcutCommand::hide_lines, "Ctrl+G"}, {ShortcutCommand::new_document, "Ctrl+"}},
         "New document: unknown key 'Ctrl'"},
    };
    for (const Case& c : cases) {
        ShortcutPreferences drafts = default_shortcuts();
        for (const auto& [command, text] : c.drafts) drafts[command] = text;
        const auto saved = check_shortcut_drafts(drafts, f.bindings());
        ASSERT_FALSE(saved.has_value()) << c.error;
        EXPECT_EQ(saved.error(), c.error);
    }
}

TEST(ShortcutDrafts, StatusLineJudgesByKeyPressAndListsOutsideOwners) {
    Fixture f;
    f.macros.push_back(NamedMacro{.name = "Wrap", .shortcut = "Ctrl+G"});
    ShortcutPreferences drafts = default_shortcuts();
    const auto row = static_cast<std::size_t>(ShortcutCommand::hide_lines);
    drafts[ShortcutCommand::hide_lines] = "Primary+N";
    EXPECT_EQ(shortcut_mapper_status_text(drafts, row, f.bindings()), "Conflicts with: New document");
    drafts[ShortcutCommand::hide_lines] = "ctrl+g";
    EXPECT_EQ(shortcut_mapper_status_text(drafts, row, f.bindings()),
              "Conflicts with: a fixed editor chord, saved macro 'Wrap'");
    drafts[ShortcutCommand::hide_lines] = "";
    EXPECT_EQ(shortcut_mapper_status_text(drafts, row, f.bindings()), "This command is currently unassigned.");
    drafts[ShortcutCommand::hide_lines] = "Alt+H";
    EXPECT_EQ(shortcut_mapper_status_text(drafts, row, f.bindings()),
              "No shortcut conflicts for this item.  Current binding: Alt+H");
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
