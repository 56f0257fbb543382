// One name comparison for saved macros and commands, the one the settings loader keeps unique by.
#include <gtest/gtest.h>

#include "quillmark/commands/shortcut_conflict.hpp"
#include "quillmark/preferences/saved_names.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {
namespace {

TEST(SavedNames, FullLowerCaseEverywhere) {
    const std::pair<const char*, const char*> same[] = {{"Build", "bUILD"},
                                                        {"\u00c9t\u00e9", "\u00e9t\u00e9"},
                                                        {"\u0130stanbul", "i\u0307stanbul"},
                                                        {"\u03a3", "\u03c3"}};
    for (const auto& [a, b] : same) EXPECT_TRUE(same_saved_name(a, b)) << a << " " << b;
    EXPECT_FALSE(same_saved_name("Build", "Build "));

    EXPECT_TRUE(is_reserved_macro_name("CURRENT RECORDED MACRO"));
    EXPECT_FALSE(is_reserved_macro_name("Current recorded macro 2"));

    const std::vector<NamedMacro> macros = {{"Alpha", "", {}}, {"\u00c9t\u00e9", "", {}}};
    EXPECT_EQ(find_saved_macro(macros, "\u00e9T\u00c9"), 1u);
    EXPECT_EQ(find_saved_macro(macros, "beta"), std::nullopt);

    const std::vector<ExternalCommand> commands = {{"Build", "", "make"}, {"\u00c9t\u00e9", "", "x"}};
    EXPECT_EQ(find_saved_command(commands, "build"), 0u);
    EXPECT_EQ(find_saved_command(commands, "BUILD", 0), std::nullopt);  // the entry being replaced
    EXPECT_EQ(find_saved_command(commands, "\u00e9t\u00e9", 0), 1u);

    // Re-saving a macro under its own name, in another case, keeps its own chord.
    Settings settings;
    settings.saved_macros = {{"\u00c9t\u00e9", "Ctrl+Alt+M", {MacroKeyStep{"text:a"}}}};
    EXPECT_EQ(check_shortcut_conflict(chord_bindings(settings), "Ctrl+Alt+M", "\u00e9t\u00e9", std::nullopt),
              "Ctrl+Alt+M");
}

TEST(SavedNames, RunMenuEntryChecksTheNameItShowed) {
    const std::vector<ExternalCommand> commands = {{"Build", "", "make"}, {"Test", "", "ctest"}};
    EXPECT_EQ(saved_command_for_menu_entry(commands, 1, "Test")->program, "ctest");
    const std::pair<std::size_t, const char*> stale[] = {{1, "Build"}, {2, "Test"}, {0, "build"}};
    for (const auto& [index, name] : stale) {
        const auto entry = saved_command_for_menu_entry(commands, index, name);
        ASSERT_FALSE(entry.has_value());
        EXPECT_EQ(entry.error(), "The selected external command is no longer available");
    }
}

}  // namespace
}  // namespace quillmark
