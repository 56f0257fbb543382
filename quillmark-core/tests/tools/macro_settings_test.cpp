// Macros as settings.json holds them: what the reader accepts, refuses and how a load leaves them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "quillmark/preferences/macros.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "quillmark/settings/settings_normalize.hpp"

namespace quillmark {
namespace {

// The value goes between the JSON quotes without escaping, so it must already be valid inside a
// JSON string. A count of 0 gives "[]", and key_steps(2, "  ") gives two steps that hold nothing
// but blanks.
std::string key_steps(std::size_t count, std::string_view value = "text:a") {
    std::string steps = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) steps += ',';
        steps += R"({"kind":"key","value":")" + std::string(value) + "\"}";
    }
    return steps + "]";
}

// Name and shortcut are quoted but not escaped, while steps is pasted in as raw JSON. It therefore
// has to be a complete array, such as the one key_steps returns.
std::string named(std::string_view name, std::string_view shortcut, std::string_view steps) {
    return R"({"name":")" + std::string(name) + R"(","shortcut":")" + std::string(shortcut) + R"(","steps":)" +
           std::string(steps) + "}";
}

// Takes the members without the outer braces and runs both stages of a load: parsing, then
// normalising. A parse error comes back as it is, so a test can tell text that is refused from
// text that is accepted and corrected.
std::expected<Settings, std::string> load(const std::string& members) {
    auto settings = deserialize_settings_text("{" + members + "}");
    // Only a parsed result may be dereferenced; an expected that holds an error has no Settings to
    // normalise.
    if (settings) normalize_settings(*settings);
    return settings;
}

// Stored order is kept, so comparing the result shows which of two equal names survived as well as
// how many did.
std::vector<std::string> names(const Settings& settings) {
    std::vector<std::string> out;
    for (const auto& macro : settings.saved_macros) out.push_back(macro.name);
    return out;
}

TEST(MacroSettings, LoadKeepsTheLimitsAndRules) {
    // One valid step for every entry that should survive on that count; without it the macro would
    // be dropped for having no steps and the rule under test would not be reached.
    const std::string one = key_steps(1);
    struct Case {
        std::string name;
        std::string members;
        std::function<void(const Settings&)> check;
    };
    const std::vector<Case> cases = {
        {"10001 steps keep the first 10000", R"("last_macro":{"steps":)" + key_steps(10001) + "}",
         [](const Settings& s) { EXPECT_EQ(s.last_macro.steps.size(), 10000u); }},
        {"exactly 10000 steps stay", R"("last_macro":{"steps":)" + key_steps(10000) + "}",
         [](const Settings& s) { EXPECT_EQ(s.last_macro.steps.size(), 10000u); }},
        {"blank key steps go, a typed space stays",
         R"("last_macro":{"steps":[{"kind":"key","value":""},{"kind":"key","value":" \t"},)"
         R"({"kind":"key","value":"text: "},{"kind":"command","command":"undo"}]})",
         [](const Settings& s) {
             // "text: " stays because the whole value is judged, prefix included, and that is not
             // blank. The empty value and the space with a tab both go, which leaves two of the
             // four steps.
             EXPECT_EQ(s.last_macro.steps,
                       (std::vector<MacroStep>{MacroKeyStep{"text: "}, MacroCommandStep{MacroCommand::undo}}));
         }},
        {"kind may come last, other members ignored",
         R"("last_macro":{"steps":[{"command":"undo","kind":"command","note":1}]})",
         [](const Settings& s) {
             // The command arrives before the kind that gives it meaning, so the reader cannot
             // depend on member order.
             EXPECT_EQ(s.last_macro.steps, (std::vector<MacroStep>{MacroCommandStep{MacroCommand::undo}}));
         }},
        {"names trimmed and cut to 128 characters",
         R"("saved_macros":[)" + named("  Build  ", "", one) + "," + named(std::string(200, 'n'), "", one) + "]",
         [](const Settings& s) {
             EXPECT_EQ(names(s), (std::vector<std::string>{"Build", std::string(128, 'n')}));
         }},
        {"names equal in full lower case: the later goes",
         R"("saved_macros":[)" + named("Build", "", one) + "," + named("bUILD", "", one) + "," +
             named("\u00c9t\u00e9", "", one) + "," + named("\u00e9t\u00e9", "", one) + "]",
         [](const Settings& s) {
             // The second pair differs only in its accented letters. A comparison that folds ASCII
             // alone would keep three names here, not two.
             EXPECT_EQ(names(s), (std::vector<std::string>{"Build", "\u00c9t\u00e9"}));
         }},
        {"the same chord in another case: the later loses it",
         R"("saved_macros":[)" + named("A", "ctrl+alt+m", one) + "," + named("B", "Ctrl+Alt+M", one) + "]",
         [](const Settings& s) {
             ASSERT_EQ(s.saved_macros.size(), 2u);
             // The first chord is stored in its canonical spelling, not as typed, and the clash is
             // found although the two texts differ in case.
             EXPECT_EQ(s.saved_macros[0].shortcut, "Ctrl+Alt+M");
             EXPECT_EQ(s.saved_macros[1].shortcut, "");
         }},
        {"a shortcut that is not a chord is blanked, the macro stays",
         R"("saved_macros":[)" + named("A", "not a chord", one) + "]",
         [](const Settings& s) {
             // The size is asserted first because indexing an empty vector would be undefined.
             ASSERT_EQ(s.saved_macros.size(), 1u);
             EXPECT_EQ(s.saved_macros[0].shortcut, "");
         }},
        {"no steps or only blank steps: dropped",
         R"("saved_macros":[{"name":"none"},)" + named("blank", "", key_steps(2, "  ")) + "," + named("kept", "", one) +
             "]",
         [](const Settings& s) { EXPECT_EQ(names(s), (std::vector<std::string>{"kept"})); }},
        {"the 129th is dropped before the duplicate checks",
         [&] {
             // twin, TWIN and m2 to m127 make 128 entries, and "last" is the 129th. Cutting first
             // removes "last", then TWIN goes as a duplicate, which leaves 127 ending in m127.
             // With the duplicate removed first, 128 entries would fit the limit and "last" would
             // stay.
             std::string list = R"("saved_macros":[)" + named("twin", "", one) + "," + named("TWIN", "", one);
             for (int i = 2; i < 128; ++i) list += "," + named("m" + std::to_string(i), "", one);
             return list + "," + named("last", "", one) + "]";
         }(),
         [](const Settings& s) {
             EXPECT_EQ(s.saved_macros.size(), 127u);
             EXPECT_EQ(s.saved_macros.back().name, "m127");
         }},
    };
    for (const auto& c : cases) {
        // The check functions do not know which case they serve, so the trace adds its name to
        // their failures.
        SCOPED_TRACE(c.name);
        const auto settings = load(c.members);
        ASSERT_TRUE(settings.has_value()) << settings.error();
        c.check(*settings);
    }
}

TEST(MacroSettings, NormalisingStepsCutsBeforeItDropsBlanks) {
    struct Case {
        const char* name;
        std::vector<MacroStep> steps;
        std::size_t kept;
    };
    // One step over the limit, with a blank at each end, so max_macro_steps - 1 steps with text
    // are there to be kept.
    std::vector<MacroStep> blank_first(max_macro_steps + 1, MacroKeyStep{"text:a"});
    blank_first[0] = MacroKeyStep{" "};
    blank_first[max_macro_steps] = MacroKeyStep{"\t"};  // cut first, so it never counts
    // The blank kinds include U+3000, the ideographic space, so blank covers more than ASCII
    // whitespace.
    const Case cases[] = {
        {"10001 steps, the first blank", blank_first, max_macro_steps - 1},
        {"blank kinds", {MacroKeyStep{""}, MacroKeyStep{" "}, MacroKeyStep{"\t"}, MacroKeyStep{"\u3000"}}, 0},
        {"kept kinds", {MacroKeyStep{"a"}, MacroKeyStep{"text: "}, MacroCommandStep{MacroCommand::undo}}, 3},
    };
    // Each case is copied because normalize_macro_steps changes the vector in place and the table
    // is const.
    for (auto c : cases) {
        normalize_macro_steps(c.steps);
        EXPECT_EQ(c.steps.size(), c.kept) << c.name;
    }
}

// One malformed step or member fails the whole load, unlike the blank steps, long names and bad
// chords above, which are corrected while the rest is kept.
TEST(MacroSettings, ReaderRefusesMalformedSteps) {
    const std::vector<std::string> refused = {
        R"("last_macro":{"steps":[{"value":"text:a"}]})",                       // no kind
        R"("last_macro":{"steps":[{"kind":"key"}]})",                           // no value
        R"("last_macro":{"steps":[{"kind":"command"}]})",                       // no command
        R"("last_macro":{"steps":[{"kind":"mouse","value":"x"}]})",             // unknown kind
        R"("last_macro":{"steps":[{"kind":"command","command":"Undo"}]})",      // names are case-sensitive
        R"("last_macro":{"steps":[{"kind":"key","kind":"key","value":"a"}]})",  // kind twice
        R"("last_macro":{"steps":[{"kind":"key","value":"a","value":"b"}]})",   // value twice
        R"("last_macro":{"steps":[{"kind":"key","value":1}]})",                 // value of the wrong type
        R"("last_macro":{"steps":[{"kind":1,"value":"a"}]})",                   // kind of the wrong type
        R"("last_macro":{"steps":{}})",                                         // steps not an array
        R"("last_macro":{"steps":[],"steps":[]})",                              // steps twice
        R"("saved_macros":{})",                                                 // not an array
        R"("saved_macros":[{"name":"a","name":"b"}])",                          // name twice
    };
    for (const auto& members : refused) EXPECT_FALSE(load(members).has_value()) << members;
}

// The whole command table: each id in order, written by its name and read back by it.
TEST(MacroSettings, EveryCommandIsWrittenAndReadByItsName) {
    // The ids are written as plain numbers so that reordering the enum, or inserting a command in
    // the middle, makes this test fail.
    const std::vector<std::pair<int, std::string>> table = {
        {0, "undo"},
        {1, "redo"},
        {2, "cut"},
        {3, "copy"},
        {4, "paste"},
        {5, "select_all"},
        {6, "duplicate_line"},
        {7, "delete_line"},
        {8, "move_line_up"},
        {9, "move_line_down"},
        {10, "insert_date_time_short"},
        {11, "insert_date_time_long"},
        {12, "insert_date_time_iso8601"},
        {13, "insert_date_time_custom"},
        {14, "copy_full_path"},
        {15, "copy_file_name"},
        {16, "copy_directory_path"},
    };
    // A command name added without a row here stops the test before the loop.
    ASSERT_EQ(macro_command_names.size(), table.size());
    for (const auto& [id, name] : table) {
        Settings settings;
        settings.last_macro.steps = {MacroCommandStep{static_cast<MacroCommand>(id)}};
        const auto written = settings_to_json(settings);
        ASSERT_TRUE(written) << name;
        // Matches the writer's exact spacing, and the comma means that another member follows
        // kind.
        EXPECT_NE(written->find(R"("kind": "command",)"), std::string::npos) << name;
        EXPECT_NE(written->find(R"("command": ")" + name + "\""), std::string::npos) << name;
        // Reads text built from the table, not the written output, so reader and writer are each
        // held to the name by themselves.
        const auto read = load(R"("last_macro":{"steps":[{"kind":"command","command":")" + name + R"("}]})");
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(read->last_macro.steps, settings.last_macro.steps) << name;
    }
}

}  // namespace
}  // namespace quillmark
