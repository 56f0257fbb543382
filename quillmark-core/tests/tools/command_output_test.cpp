// How the events of runs change the Command Output model and the status bar, and the panel's texts.
#include <gtest/gtest.h>

#include "quillmark/tools/command_output.hpp"

namespace quillmark {
namespace {

// Feeds hand-made run events into a CommandOutput and compares the title, the lines and the
// returned effect, without starting a process. Captured results replace what the model held, while
// lines of monitored runs are appended to it under a common title. The effect carries what belongs
// outside the model: the status text, the text for a failure box and the id of a finished
// operation. The last tests cover the line limit and the panel's texts. Each test builds its own
// model, but within a test the events build on one another, so their order matters.
std::vector<std::string> lines(const CommandOutput& output) { return {output.lines.begin(), output.lines.end()}; }

// Success follows from the code alone: a missing code compares unequal to 0, so std::nullopt gives
// a failed run. Truncation and time-out flags are left for the caller to set.
CapturedRun captured(std::string out, std::string err, std::optional<std::int32_t> code) {
    CapturedRun run;
    run.stdout_text = std::move(out);
    run.stderr_text = std::move(err);
    run.exit_code = code;
    run.success = code == 0;
    return run;
}

TEST(CommandOutputModel, CapturedResults) {
    struct Case {
        const char* name;
        CapturedRun run;
        std::string title;
        std::vector<std::string> lines;
    };
    // The expected lines are "a" and "b": the carriage return goes, and the final newline does not
    // open an empty third line. The truncation note comes from the flag, as the text itself is
    // only a few bytes long.
    CapturedRun truncated = captured("a\r\nb\n", "", 0);
    truncated.stdout_truncated = true;
    // A time-out replaces both the outcome and the exit code in the title, and the seconds named
    // there come from the run, not from a constant.
    CapturedRun timed_out = captured("partial", "", std::nullopt);
    timed_out.timed_out = true;
    timed_out.time_limit_seconds = 30;
    const Case cases[] = {
        {"nothing printed",
         captured("", "", 0),
         "External command \u00b7 T \u00b7 completed \u00b7 exit 0",
         {"(no output)"}},
        {"stderr only, exit 2",
         captured("", "bad\nworse", 2),
         "External command \u00b7 T \u00b7 failed \u00b7 exit 2",
         {"[stderr]", "bad", "worse"}},
        {"both streams, a truncated stdout",
         truncated,
         "External command \u00b7 T \u00b7 completed \u00b7 exit 0",
         {"[stdout]", "a", "b", "[stdout truncated after 1048576 bytes]"}},
        {"timed out",
         timed_out,
         "External command \u00b7 T \u00b7 timed out after 30 seconds",
         {"[stdout]", "partial"}},
        {"no exit code",
         captured("", "", std::nullopt),
         "External command \u00b7 T \u00b7 failed \u00b7 no exit code",
         {"(no output)"}},
        {"a negative exit code",
         captured("", "", -3),
         "External command \u00b7 T \u00b7 failed \u00b7 exit -3",
         {"(no output)"}},
    };
    for (const auto& c : cases) {
        CommandOutput output;
        // Puts a line in first, so that the comparison below would fail if the result were
        // appended instead of replacing it.
        append_command_output_line(output, "[M] running");
        const auto effect = apply_external_command_event(output, ExternalCommandCaptured{"T", c.run});
        EXPECT_EQ(output.title, c.title) << c.name;
        EXPECT_EQ(lines(output), c.lines) << c.name;  // the captured result replaces earlier lines
        // The status repeats the title's ending after another prefix: "failed · exit 2" becomes
        // "External command 'T' failed · exit 2". Taking the prefix's size in bytes works because
        // both strings encode the middle dot alike.
        EXPECT_EQ(effect.status,
                  "External command 'T' " + c.title.substr(std::string("External command \u00b7 T \u00b7 ").size()))
            << c.name;
        EXPECT_TRUE(effect.output_changed);
        EXPECT_EQ(effect.failure_box, std::nullopt);
        EXPECT_EQ(effect.finished_operation, std::nullopt) << c.name;  // capture-mode runs are not registered
        // A later monitor-mode line goes after the captured lines and retitles the output.
        append_command_output_line(output, "[M] starting\u2026");
        EXPECT_EQ(output.title, "External commands") << c.name;
        EXPECT_EQ(output.lines.size(), c.lines.size() + 1) << c.name;
        EXPECT_EQ(output.lines.back(), "[M] starting\u2026") << c.name;
    }
}

// One model takes three monitored runs in a row, so the list compared near the end also proves
// that their lines pile up in event order.
TEST(CommandOutputModel, MonitoredRunsAndFailures) {
    CommandOutput output;
    append_command_output_line(output, external_command_starting_line("B"));
    EXPECT_EQ(starting_external_command_text("B"), "Starting external command 'B'\u2026");
    auto effect = apply_external_command_event(output, ExternalCommandStarted{"B", 42});
    EXPECT_EQ(effect.status, "Started external command 'B' (process 42)");
    // The id 7 comes back in the effect so that the caller can tell which operation ended; a
    // Started event has none to give.
    effect = apply_external_command_event(output, ExternalCommandFinished{"B", 7, MonitoredRun{0, 42, true, false}});
    EXPECT_EQ(effect.status, "External command 'B' completed \u00b7 exit 0");
    EXPECT_EQ(effect.finished_operation, 7u);
    // The stopped flag outranks the exit code: 15 appears neither in the status nor in the line.
    effect = apply_external_command_event(output, ExternalCommandFinished{"B", 8, MonitoredRun{15, 43, false, true}});
    EXPECT_EQ(effect.status, "External command 'B' stopped");
    // A string in place of a MonitoredRun means that the run failed. It is the case that fills the
    // failure box, and it still reports its id as finished.
    effect = apply_external_command_event(output, ExternalCommandFinished{"B", 9, std::string("could not start b: x")});
    EXPECT_EQ(effect.status, "External command 'B' failed: could not start b: x");
    EXPECT_EQ(effect.failure_box, "could not start b: x");
    EXPECT_EQ(effect.finished_operation, 9u);
    EXPECT_EQ(output.title, "External commands");
    EXPECT_EQ(lines(output),
              (std::vector<std::string>{"[B] starting\u2026", "[B] running \u00b7 process 42",
                                        "[B] completed \u00b7 exit 0 \u00b7 process 42",
                                        "[B] stopped \u00b7 process 43", "[B] failed \u00b7 could not start b: x"}));

    // A failed capture run reports but leaves the output as it was.
    effect = apply_external_command_event(output, ExternalCommandCaptured{"C", std::string("boom")});
    EXPECT_EQ(effect.status, "External command 'C' failed: boom");
    EXPECT_FALSE(effect.output_changed);
    EXPECT_EQ(effect.finished_operation, std::nullopt);
    // Still the five lines from the monitored runs, as a failed capture has no output to put in
    // their place.
    EXPECT_EQ(output.lines.size(), 5u);
    EXPECT_EQ(output.title, "External commands");
}

TEST(CommandOutputModel, LineLimits) {
    CommandOutput output;
    // Appending drops the oldest lines: with two too many, "0" and "1" go and "2" becomes the
    // first.
    for (std::size_t i = 0; i < max_command_output_lines + 2; ++i)
        append_command_output_line(output, std::to_string(i));
    EXPECT_EQ(output.lines.size(), max_command_output_lines);
    EXPECT_EQ(output.lines.front(), "2");

    std::string many;
    // A captured result is cut at its other end, keeping the heading and the first lines. The
    // heading and 12000 lines must fill the limit for the last check to hold, so a limit above
    // 12001 would need a larger count here.
    for (int i = 0; i < 12000; ++i) many += "l\n";
    CapturedRun run = captured(many, "e", 0);
    run.stdout_truncated = true;
    (void)apply_external_command_event(output, ExternalCommandCaptured{"T", run});
    EXPECT_EQ(output.lines.size(), max_command_output_lines);
    EXPECT_EQ(output.lines.front(), "[stdout]");
    EXPECT_EQ(output.lines.back(), "l");  // no room left for the truncation line or stderr
}

TEST(CommandOutputModel, PanelTexts) {
    CommandOutput output;
    EXPECT_EQ(command_output_title_text(output), "Command Output");
    EXPECT_FALSE(can_clear_command_output(output));
    EXPECT_EQ(command_output_state(output, 0), CommandOutputState::idle);
    EXPECT_EQ(command_output_state(output, 2), CommandOutputState::running);
    const auto idle = command_output_placeholder(CommandOutputState::idle);
    // Joins the three parts so that one comparison covers them and a failure prints them together.
    EXPECT_EQ(std::string(idle.mark) + "|" + std::string(idle.heading) + "|" + std::string(idle.note),
              ">_|No command output|Run a saved command to capture stdout and stderr here.");
    const auto running = command_output_placeholder(CommandOutputState::running);
    EXPECT_EQ(std::string(running.mark) + "|" + std::string(running.heading) + "|" + std::string(running.note),
              "\u2026|Command is running|Captured stdout and stderr will appear here.");
    EXPECT_EQ(stop_button_label(0), "Stop (0)");
    EXPECT_EQ(stop_button_label(2), "Stop (2)");
    // With nothing to stop there is no message at all, rather than one that counts zero; one
    // command takes the singular.
    EXPECT_EQ(stopping_commands_text(0), std::nullopt);
    EXPECT_EQ(stopping_commands_text(1), "Stopping 1 external command\u2026");
    EXPECT_EQ(stopping_commands_text(3), "Stopping 3 external commands\u2026");
    append_command_output_line(output, "x");
    // Lines outrank running commands: the count of 2 that gave the running state above no longer
    // matters once there is a line.
    EXPECT_EQ(command_output_state(output, 2), CommandOutputState::lines);
    EXPECT_TRUE(can_clear_command_output(output));
    // Clearing must also undo the title that the appended line had set, which the last check
    // confirms.
    clear_command_output(output);
    EXPECT_FALSE(can_clear_command_output(output));
    EXPECT_EQ(command_output_title_text(output), "Command Output");
}

}  // namespace
}  // namespace quillmark
