// One name comparison for saved macros and commands, the one the settings loader keeps unique by.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "quillmark/commands/shortcut_conflict.hpp"
#include "quillmark/preferences/saved_names.hpp"
#include "quillmark/settings/settings.hpp"
#include "quillmark/tools/saved_entries.hpp"

namespace quillmark {
namespace {

TEST(SavedNames, FullLowerCaseEverywhere) {
    // The dotted capital I, U+0130, lower-cases to two code points, i and U+0307. A fold that maps
    // one character to one character would miss that pair.
    const std::pair<const char*, const char*> same[] = {{"Build", "bUILD"},
                                                        {"\u00c9t\u00e9", "\u00e9t\u00e9"},
                                                        {"\u0130stanbul", "i\u0307stanbul"},
                                                        {"\u03a3", "\u03c3"}};
    for (const auto& [a, b] : same) EXPECT_TRUE(same_saved_name(a, b)) << a << " " << b;
    // The comparison does not trim, so names have to be trimmed before they get here.
    EXPECT_FALSE(same_saved_name("Build", "Build "));

    EXPECT_TRUE(is_reserved_macro_name("CURRENT RECORDED MACRO"));
    // The reserved name is matched as a whole; a longer name that starts with it is free.
    EXPECT_FALSE(is_reserved_macro_name("Current recorded macro 2"));

    const std::vector<NamedMacro> macros = {{"Alpha", "", {}}, {"\u00c9t\u00e9", "", {}}};
    // A match is returned as an index into the list, and no match as nullopt, so index 0 stays a
    // valid answer.
    EXPECT_EQ(find_saved_macro(macros, "\u00e9T\u00c9"), 1u);
    EXPECT_EQ(find_saved_macro(macros, "beta"), std::nullopt);

    const std::vector<ExternalCommand> commands = {{"Build", "", "make"}, {"\u00c9t\u00e9", "", "x"}};
    EXPECT_EQ(find_saved_command(commands, "build"), 0u);
    EXPECT_EQ(find_saved_command(commands, "BUILD", 0), std::nullopt);  // the entry being replaced
    // Skipping index 0 hides that entry alone; a clash with another one is still found.
    EXPECT_EQ(find_saved_command(commands, "\u00e9t\u00e9", 0), 1u);

    // Re-saving a macro under its own name, in another case, keeps its own chord.
    Settings settings;
    settings.saved_macros = {{"\u00c9t\u00e9", "Ctrl+Alt+M", {MacroKeyStep{"text:a"}}}};
    // The name passed in differs in case from the stored one, yet it marks the binding as the
    // macro's own. The result is then the chord itself, not a conflict.
    EXPECT_EQ(check_shortcut_conflict(chord_bindings(settings), "Ctrl+Alt+M", "\u00e9t\u00e9", std::nullopt),
              "Ctrl+Alt+M");
}

// A menu entry carries both an index and the name it showed, and both must still match. If the
// list has changed since, the run is refused instead of starting whatever command now sits at that
// index.
TEST(SavedNames, RunMenuEntryChecksTheNameItShowed) {
    const std::vector<ExternalCommand> commands = {{"Build", "", "make"}, {"Test", "", "ctest"}};
    EXPECT_EQ(saved_command_for_menu_entry(commands, 1, "Test")->program, "ctest");
    // In turn: a name that now sits at another index, an index just past the end, and a name that
    // differs only in case, since this check is exact.
    const std::pair<std::size_t, const char*> stale[] = {{1, "Build"}, {2, "Test"}, {0, "build"}};
    for (const auto& [index, name] : stale) {
        const auto entry = saved_command_for_menu_entry(commands, index, name);
        ASSERT_FALSE(entry.has_value());
        EXPECT_EQ(entry.error(), "The selected external command is no longer available");
    }
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Plays the settings file for the save functions: an empty refusal means the write succeeded, and
// a text is the error to report.
struct Disk {
    std::optional<std::string> refusal;
    int writes = 0;
    PersistSettings persist() {
        // The callback holds a pointer to this Disk, so it must not outlive it. It reads refusal
        // when called, not when created.
        return [this](const Settings&) {
            ++writes;
            return refusal;
        };
    }
};

// The cases share one Settings and depend on their order: the fifth stores the macro that the
// sixth clashes with and the seventh replaces.
TEST(SavedEntries, SaveRecordedMacro) {
    const std::vector<MacroStep> steps = {MacroKeyStep{"text:a"}};
    Settings settings;
    Disk disk;
    struct Case {
        std::string name;
        std::string shortcut;
        std::vector<MacroStep> steps;
        std::string text;  // the status on success, else the message
        // Number of saved macros after the case has run, counting those that earlier cases stored.
        std::size_t count;
    };
    const Case cases[] = {
        {"  ", "", steps, "Enter a macro name", 0},
        {"CURRENT recorded MACRO", "", steps, "That name is reserved by the repeat dialog", 0},
        {"\u00c9t\u00e9", "", {}, "No recorded macro to save", 0},
        {"\u00c9t\u00e9", "Ctrl+Shift+P", steps, "Shortcut is reserved for macro recording or playback", 0},
        {"  \u00c9t\u00e9 ", "ctrl+alt+m", steps, "Saved macro: \u00c9t\u00e9", 1},
        {"Other", "Primary+Alt+M", steps, "Shortcut is already assigned to saved macro \u00c9t\u00e9", 1},
        {"\u00e9T\u00c9", "Ctrl+Alt+M", steps, "Saved macro: \u00e9T\u00c9", 1},  // replaces, keeps its chord
        {std::string(200, 'n'), "", steps, "Saved macro: " + std::string(128, 'n'), 2},
    };
    for (const auto& c : cases) {
        const auto saved = save_recorded_macro(settings, c.name, c.shortcut, c.steps, disk.persist());
        // Status and error text go through the same comparison, so the count below is what shows
        // whether a refused case left the list alone.
        EXPECT_EQ(saved ? *saved : saved.error(), c.text) << c.name;
        EXPECT_EQ(settings.saved_macros.size(), c.count) << c.name;
    }
    // The replacement took over index 0 and its new spelling, and the later macro was added behind
    // it.
    EXPECT_EQ(settings.saved_macros[0], (NamedMacro{"\u00e9T\u00c9", "Ctrl+Alt+M", steps}));

    // A refused write is reported instead of success and changes nothing.
    disk.refusal = "Settings could not be saved: disk full";
    // The whole Settings is compared afterwards, so a change outside the macro list would show as
    // well.
    const Settings before = settings;
    EXPECT_EQ(save_recorded_macro(settings, "New", "", steps, disk.persist()).error(),
              "Settings could not be saved: disk full");
    EXPECT_EQ(settings, before);

    disk.refusal.reset();
    // The two macros already stored stay at 0 and 1, and copies fill the list to its limit. The
    // loop then gives each copy the name of its index, so m5 sits at index 5.
    settings.saved_macros.resize(max_saved_macros, NamedMacro{"x", "", steps});
    for (std::size_t i = 2; i < max_saved_macros; ++i) settings.saved_macros[i].name = "m" + std::to_string(i);
    EXPECT_EQ(save_recorded_macro(settings, "brand new", "", steps, disk.persist()).error(),
              "The saved-macro limit of 128 has been reached");
    // Replacing does not lengthen the list, so a full one still accepts a name it already holds,
    // here in another case.
    EXPECT_TRUE(save_recorded_macro(settings, "M5", "", steps, disk.persist()).has_value());
    EXPECT_EQ(settings.saved_macros[5].name, "M5");
}

TEST(SavedEntries, RunDialogSaveAndRemove) {
    Settings settings;
    Disk disk;
    // With nullopt as the selection the form is a new command; with an index it replaces that
    // entry. A success is joined with the resulting index, as in "saved @0", so one string checks
    // both.
    auto save = [&](ExternalCommand form, std::optional<std::size_t> selected) {
        const auto saved = save_command_form(settings, form, selected, disk.persist());
        return saved ? saved->bar_status + " @" + std::to_string(saved->index) : saved.error();
    };
    EXPECT_EQ(save({" Build ", " ctrl+b ", "make", "", "", true}, std::nullopt), "External command 'Build' saved @0");
    EXPECT_EQ(save({"\u00c9t\u00e9", "", "x"}, std::nullopt), "External command '\u00c9t\u00e9' saved @1");
    // Nothing is selected, so no entry is exempt and the same name in another case is a clash.
    EXPECT_EQ(save({"\u00e9t\u00e9", "", "x"}, std::nullopt), "A command named '\u00e9t\u00e9' already exists");
    // With entry 0 selected, its own name and chord do not count against it.
    EXPECT_EQ(save({"BUILD", "Ctrl+B", "make"}, 0), "External command 'BUILD' saved @0");
    // Validation errors and chord clashes carry the "Command was not saved: " prefix; a repeated
    // name, a full list and a refused write are reported without it.
    EXPECT_EQ(save({"New", "Ctrl+B", "make"}, std::nullopt),
              "Command was not saved: Shortcut is already assigned to saved command BUILD");
    EXPECT_EQ(save({"New", "", ""}, std::nullopt), "Command was not saved: Program is required");
    // A variable no document or caret could ever expand is refused here, not at every run; the
    // path variables, which only a document lacks, and the escape "$$(" save.
    for (const auto& [form, outcome] : std::vector<std::pair<ExternalCommand, std::string>>{
             {{"Seq", "", "echo", "$(seq 1 20)"}, "Command was not saved: unknown command variable $(seq 1 20)"},
             {{"Seq", "", "$(PROGRAM)"}, "Command was not saved: unknown command variable $(PROGRAM)"},
             {{"Seq", "", "x", "", "$()"}, "Command was not saved: unknown command variable $()"},
             {{"Seq", "", "x", "$(FILE_NAME"}, "Command was not saved: template contains an unclosed variable"},
         }) {
        EXPECT_EQ(save(form, std::nullopt), outcome);
    }
    EXPECT_EQ(save({"Vars", "", "x", "$$(seq) $(FILE_NAME) $(WORKSPACE_ROOT)", "$(CURRENT_DIRECTORY)"}, std::nullopt),
              "External command 'Vars' saved @2");
    // Takes "Vars" out again, because the counts and indexes below assume two commands.
    settings.external_commands.pop_back();
    EXPECT_EQ(settings.external_commands[0], (ExternalCommand{"BUILD", "Ctrl+B", "make", "", "", false}));

    disk.refusal = "Settings could not be saved: disk full";
    EXPECT_EQ(save({"New", "", "x"}, std::nullopt), "Settings could not be saved: disk full");
    // Index and name are both right here, so the refused write is the only thing that stops the
    // removal.
    EXPECT_EQ(remove_saved_command(settings, 0, "BUILD", disk.persist()).error(),
              "Settings could not be saved: disk full");
    EXPECT_EQ(settings.external_commands.size(), 2u);
    disk.refusal.reset();

    // Removal needs the index and the exact stored name: "Build" is not "BUILD", and index 5 is
    // past the end.
    EXPECT_EQ(remove_saved_command(settings, 0, "Build", disk.persist()).error(),
              "The selected command no longer exists");
    EXPECT_EQ(remove_saved_command(settings, 5, "BUILD", disk.persist()).error(),
              "The selected command no longer exists");
    EXPECT_EQ(remove_saved_command(settings, 0, "BUILD", disk.persist()).value(), "Removed external command 'BUILD'");
    EXPECT_EQ(settings.external_commands.size(), 1u);

    // One command is left, so adding 31 reaches the limit of 32 and puts c7 at index 7.
    for (int i = 1; i < 32; ++i) settings.external_commands.push_back({"c" + std::to_string(i), "", "x"});
    EXPECT_EQ(save({"one more", "", "x"}, std::nullopt), "At most 32 commands can be saved");
    // A full list still takes a replacement, even under a new name.
    EXPECT_EQ(save({"c7 renamed", "", "x"}, 7), "External command 'c7 renamed' saved @7");
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

TEST(SavedEntries, ManageSavedMacros) {
    const std::vector<MacroStep> steps = {MacroKeyStep{"text:a"}};
    Settings settings;
    // Two entries share the name Beta on purpose, so that deleting by name can be seen to remove
    // both.
    settings.saved_macros = {{"Alpha", "Ctrl+Alt+A", steps}, {"Beta", "", steps}, {"Beta", "", steps}};
    int writes = 0;
    std::optional<std::string> refusal;
    // Captures by reference, so a refusal set later in the test takes effect through this same
    // callback.
    const PersistSettings persist = [&](const Settings&) {
        ++writes;
        return refusal;
    };
    struct Case {
        std::string name;
        std::string shortcut;
        std::string text;  // the report, or the refusal
        // The shortcut expected on the first macro, read only when the case succeeds.
        std::string stored;
    };
    // Order matters here too: the third case gives Alpha Primary+Alt+M, and that is what the
    // fourth case's Ctrl+Alt+M runs into.
    const Case cases[] = {
        {"Alpha", "Ctrl+Alt+A", "Assigned Ctrl+Alt+A to Alpha", "Ctrl+Alt+A"},  // its own chord again
        {"Alpha", "  ", "Cleared shortcut for Alpha", ""},
        {"Alpha", " primary+alt+m ", "Assigned Primary+Alt+M to Alpha", "Primary+Alt+M"},
        {"Beta", "Ctrl+Alt+M", "Shortcut is already assigned to saved macro Alpha", ""},
        {"Beta", "Ctrl+Shift+R", "Shortcut is reserved for macro recording or playback", ""},
        {"Beta", "Ctrl+Nope", "", ""},                             // the parser's message, checked below
        {"alpha", "", "The selected macro no longer exists", ""},  // byte for byte
    };
    for (const auto& c : cases) {
        const auto applied = apply_saved_macro_shortcut(settings, c.name, c.shortcut, persist);
        // An empty text marks the case whose message ends in the parser's own wording, so only its
        // prefix is checked.
        if (c.text.empty()) {
            ASSERT_FALSE(applied.has_value());
            EXPECT_TRUE(applied.error().starts_with("Invalid shortcut: ")) << applied.error();
            continue;
        }
        EXPECT_EQ(applied ? *applied : applied.error(), c.text) << c.name << " " << c.shortcut;
        if (applied) {
            // Index 0 is right for each success, since the successful cases are all for Alpha.
            EXPECT_EQ(settings.saved_macros[0].shortcut, c.stored);
        }
    }
    // The three successes write once each, including the one that assigns the chord Alpha already
    // had. The four refusals never reach the callback.
    EXPECT_EQ(writes, 3);

    refusal = "Settings could not be saved: disk full";
    EXPECT_EQ(apply_saved_macro_shortcut(settings, "Beta", "F9", persist).error(), refusal);
    EXPECT_EQ(settings.saved_macros[1].shortcut, "") << "a refused write leaves the record as the file has it";
    EXPECT_EQ(delete_saved_macro(settings, "Beta", persist).error(), refusal);
    EXPECT_EQ(settings.saved_macros.size(), 3u);
    refusal.reset();

    // Deletion also matches the name byte for byte, unlike the comparison used when saving.
    EXPECT_EQ(delete_saved_macro(settings, "beta", persist).error(), "The selected macro no longer exists");
    EXPECT_EQ(delete_saved_macro(settings, "Beta", persist).value(), "Deleted saved macro: Beta");
    ASSERT_EQ(settings.saved_macros.size(), 1u) << "every entry of that exact name goes";
    EXPECT_EQ(settings.saved_macros[0].name, "Alpha");
}

}  // namespace
}  // namespace quillmark
