/*
 * Turns events from external commands into the text of an output panel, with a status message and,
 * on failure, a message for a failure box. apply_external_command_event is the centre: the start
 * and the finish of a monitored command each append one line, while a captured run that yields a
 * result replaces title and lines together. The panel's state lives in the CommandOutput that the
 * caller passes in, and nothing is kept here between calls. There is no locking, so two threads
 * must not change the same CommandOutput at once. The other functions derive wording and button
 * state from that object or from a count of commands.
 */
#include "quillmark/tools/command_output.hpp"

#include <fmt/format.h>

namespace quillmark {

namespace {

// Merges several lambdas into one callable, so that std::visit picks the overload by event type.
// An event alternative without a matching lambda then fails to compile.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

// Fills only the status and the failure box. A caller that also changed the output or ended an
// operation has to set those fields on the returned effect.
ExternalCommandEventEffect failed(std::string_view label, std::string_view error) {
    ExternalCommandEventEffect effect;
    effect.status = external_command_failure_text(label, error);
    effect.failure_box = std::string(error);
    return effect;
}

// Success is tested first and a missing code then reads as 0. Without success, code 2 gives
// "failed · exit 2", and no code, which the runner reports for a process that did not exit
// normally, gives the last text.
std::string exit_state(std::optional<std::int32_t> code, bool success) {
    if (success) return fmt::format("completed \u00b7 exit {}", code.value_or(0));
    if (code) return fmt::format("failed \u00b7 exit {}", *code);
    return "failed \u00b7 no exit code";
}

}  // namespace

void replace_command_output(CommandOutput& output, std::string title, std::vector<std::string> lines) {
    output.title = std::move(title);
    // Moves each string instead of copying it. No line limit is applied here, so the caller has to
    // pass a list that already keeps to it.
    output.lines.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
}

std::string starting_external_command_text(std::string_view name) {
    return fmt::format("Starting external command '{}'\u2026", name);
}

std::string external_command_starting_line(std::string_view name) { return fmt::format("[{}] starting\u2026", name); }

void append_command_output_line(CommandOutput& output, std::string text) {
    output.title = "External commands";
    // Drops the oldest line before adding the new one, so a full log stays at
    // max_command_output_lines.
    if (output.lines.size() >= max_command_output_lines) output.lines.pop_front();
    output.lines.push_back(std::move(text));
}

void append_stream_section(std::vector<std::string>& lines, std::string_view stream, std::string_view text) {
    // An empty stream gets no header, so a run that wrote only to stderr shows no "[stdout]" line.
    if (text.empty() || lines.size() >= max_command_output_lines) return;
    lines.push_back(fmt::format("[{}]", stream));
    // Stops when the text is used up, so a final newline adds no blank line: "a\r\nb\n" gives "a"
    // and "b", while "a\n\nb" keeps its empty middle line. The header counts towards the limit as
    // well.
    while (!text.empty() && lines.size() < max_command_output_lines) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only a '\r' directly before a newline is part of the line ending; one at the very end of
        // the text is kept.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

std::string captured_run_state_text(const CapturedRun& run) {
    // Checked before the exit state because a process ended at its limit can still have an exit
    // code, which would hide the reason it ended.
    if (run.timed_out) return fmt::format("timed out after {} seconds", run.time_limit_seconds);
    return exit_state(run.exit_code, run.success);
}

std::string monitored_run_state_text(const MonitoredRun& run) {
    // A process may answer the stop request by exiting with 0 or another code; the user's stop is
    // reported in place of that code.
    if (run.stopped) return "stopped";
    return exit_state(run.exit_code, run.success);
}

std::string external_command_failure_text(std::string_view label, std::string_view error) {
    return fmt::format("External command '{}' failed: {}", label, error);
}

ExternalCommandEventEffect apply_external_command_event(CommandOutput& output, const ExternalCommandEvent& event) {
    return std::visit(
        Overloaded{
            [&](const ExternalCommandStarted& started) {
                append_command_output_line(
                    output, fmt::format("[{}] running \u00b7 process {}", started.label, started.process_id));
                ExternalCommandEventEffect effect;
                effect.status =
                    fmt::format("Started external command '{}' (process {})", started.label, started.process_id);
                effect.output_changed = true;
                return effect;
            },
            [&](const ExternalCommandFinished& finished) {
                ExternalCommandEventEffect effect;
                // The result holds either an error text, when the run could not be started or
                // followed, or a MonitoredRun. A non-zero exit is a MonitoredRun and so opens no
                // failure box.
                if (const auto* error = std::get_if<std::string>(&finished.result)) {
                    append_command_output_line(output, fmt::format("[{}] failed \u00b7 {}", finished.label, *error));
                    effect = failed(finished.label, *error);
                } else {
                    const auto& run = std::get<MonitoredRun>(finished.result);
                    const std::string state = monitored_run_state_text(run);
                    append_command_output_line(
                        output, fmt::format("[{}] {} \u00b7 process {}", finished.label, state, run.process_id));
                    effect.status = fmt::format("External command '{}' {}", finished.label, state);
                }
                // Set after both branches, because the error branch assigns a whole new effect and
                // would wipe anything stored earlier.
                effect.finished_operation = finished.operation_id;
                effect.output_changed = true;
                return effect;
            },
            [&](const ExternalCommandCaptured& captured) {
                // A failed run leaves the output as it was.
                if (const auto* error = std::get_if<std::string>(&captured.result))
                    return failed(captured.label, *error);
                // A non-zero exit or a timeout arrives here too, so what the process wrote before
                // it ended is still shown.
                const auto& run = std::get<CapturedRun>(captured.result);
                std::vector<std::string> lines;
                append_stream_section(lines, "stdout", run.stdout_text);
                // The note takes a line like the others and is left out when the list is full.
                // Since stdout goes first, it can use up the lines that stderr would have had.
                if (run.stdout_truncated && lines.size() < max_command_output_lines)
                    lines.push_back(fmt::format("[stdout truncated after {} bytes]", captured_stream_limit));
                append_stream_section(lines, "stderr", run.stderr_text);
                if (run.stderr_truncated && lines.size() < max_command_output_lines)
                    lines.push_back(fmt::format("[stderr truncated after {} bytes]", captured_stream_limit));
                // Keeps the list from being empty, so command_output_state shows a finished silent
                // run as lines and not as idle.
                if (lines.empty()) lines.emplace_back("(no output)");
                const std::string state = captured_run_state_text(run);
                replace_command_output(output,
                                       fmt::format("External command \u00b7 {} \u00b7 {}", captured.label, state),
                                       std::move(lines));
                ExternalCommandEventEffect effect;
                effect.status = fmt::format("External command '{}' {}", captured.label, state);
                effect.output_changed = true;
                return effect;
            },
        },
        event);
}

CommandOutputState command_output_state(const CommandOutput& output, std::size_t running) {
    // Existing lines win over running commands, so earlier output stays visible while a new
    // command works. The running state needs an empty list and a count above 0.
    if (!output.lines.empty()) return CommandOutputState::lines;
    return running > 0 ? CommandOutputState::running : CommandOutputState::idle;
}

CommandOutputPlaceholder command_output_placeholder(CommandOutputState state) {
    // The other two states share the second text; for a panel that has lines, the caller is
    // expected to show those instead.
    if (state == CommandOutputState::running)
        return {"\u2026", "Command is running", "Captured stdout and stderr will appear here."};
    return {">_", "No command output", "Run a saved command to capture stdout and stderr here."};
}

std::string command_output_title_text(const CommandOutput& output) {
    return output.title.empty() ? std::string("Command Output") : output.title;
}

std::string stop_button_label(std::size_t running) { return fmt::format("Stop ({})", running); }

bool can_clear_command_output(const CommandOutput& output) { return !output.title.empty() || !output.lines.empty(); }

std::optional<std::string> stopping_commands_text(std::size_t count) {
    // With nothing to stop there is no message at all. A count of 1 gives "command", 2 gives
    // "commands".
    if (count == 0) return std::nullopt;
    return fmt::format("Stopping {} external command{}\u2026", count, count == 1 ? "" : "s");
}

void clear_command_output(CommandOutput& output) {
    output.title.clear();
    output.lines.clear();
}

}  // namespace quillmark
