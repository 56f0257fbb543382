// The Run dialog's form texts.
#include <gtest/gtest.h>

#include "quillmark/tools/command_form.hpp"

namespace quillmark {
namespace {

// Checks the Run dialog's texts and stepping as plain functions, with tables of inputs and
// expected results and no window. The first test ties the required-field code to the status line:
// 0 means both fields are blank, 1 only the name, 2 only the program, 3 neither. The second covers
// the counter, the wrap-around step through saved commands and the appending of a variable to the
// arguments.
TEST(CommandForm, RequiredFieldsAndStatusLine) {
    EXPECT_EQ(check_required_fields("  ", "\t"), 0);
    EXPECT_EQ(check_required_fields("", "make"), 1);
    // The ideographic space U+3000 counts as blank just as a tab does, so blankness is not an
    // ASCII-only question.
    EXPECT_EQ(check_required_fields("Build", " \u3000"), 2);
    EXPECT_EQ(check_required_fields("Build", "make"), 3);

    struct Case {
        const char* status;
        std::uint8_t code;
        std::string shown;
    };
    const std::string ready = "Ready to run. Save adds this command to the Run menu for future use.";
    // A message about a missing field stays only while that field is still missing: with code 2
    // the program message is kept, with code 3 it gives way to the ready text.
    const Case cases[] = {
        {"", 0, "Enter a command name and program to enable Run and Save."},
        {"", 1, "Enter a command name to enable Run and Save."},
        {"", 2, "Choose a program to enable Run and Save."},
        {"", 3, ready},
        {"Command was not saved: Program is required", 2, "Command was not saved: Program is required"},
        {"Command was not saved: Program is required", 3, ready},  // filled in since
        {"Command was not saved: Command name is required", 1, "Command was not saved: Command name is required"},
        {"Command was not saved: Command name is required", 2, "Choose a program to enable Run and Save."},
        {"Saved 'Build'", 3, "Saved 'Build'"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_dialog_status_text(c.status, c.code), c.shown) << c.status;
}

TEST(CommandForm, CounterSteppingAndVariables) {
    EXPECT_EQ(run_dialog_counter_text(std::nullopt, 3), "New command \u00b7 3/32 saved");
    EXPECT_EQ(run_dialog_counter_text(2, 3), "Command 3 of 3");
    EXPECT_EQ(run_dialog_counter_text(5, 3), "Command 6 of 3");  // a stale index is still shown

    struct Step {
        std::optional<std::size_t> index;
        int step;
        std::size_t count;
        std::optional<std::size_t> to;
    };
    // No selection steps as if from index 0, so +1 gives 1 and -1 wraps to 2. The stale index 7
    // gives (7 + 1) mod 3 = 2, where clamping it to the last entry first would give 0.
    const Step steps[] = {{std::nullopt, +1, 3, 1},
                          {std::nullopt, -1, 3, 2},
                          {std::nullopt, +1, 1, 0},
                          {std::nullopt, -1, 1, 0},
                          {2, +1, 3, 0},
                          {0, -1, 3, 2},
                          {7, +1, 3, 2},
                          {1, +1, 0, std::nullopt}};
    for (const auto& s : steps) EXPECT_EQ(step_saved_command_index(s.index, s.step, s.count), s.to) << s.step;

    // A space goes in between only when the text is not empty and does not already end in a space
    // or tab.
    const std::pair<const char*, const char*> appended[] = {{"", "$(CURRENT_LINE)"},
                                                            {"-n", "-n $(CURRENT_LINE)"},
                                                            {"-n ", "-n $(CURRENT_LINE)"},
                                                            {"-n\t", "-n\t$(CURRENT_LINE)"},
                                                            {"  ", "  $(CURRENT_LINE)"}};
    for (const auto& [before, after] : appended) EXPECT_EQ(append_command_variable(before, "$(CURRENT_LINE)"), after);
    EXPECT_EQ(inserted_variable_text("$(FILE_NAME)"), "Inserted $(FILE_NAME) into Arguments");
}

}  // namespace
}  // namespace quillmark
