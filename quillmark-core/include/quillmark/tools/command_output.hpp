// The Command Output model: the title and at most 10000 lines the panel shows, how each event
// of a run changes it and what the status bar says, and the panel's texts. The window applies
// the effects (registry, error box, page visibility) on its own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/tools/external_runner.hpp"

namespace quillmark {

inline constexpr std::size_t max_command_output_lines = 10000;
inline constexpr std::string_view external_command_failed_title = "External command failed";

struct CommandOutput {
    std::string title;
    std::deque<std::string> lines;  // oldest first
};

// The texts of starting a run.
inline constexpr std::string_view external_commands_disabled_text =
    "External commands are disabled while document saving is forbidden";
inline constexpr std::string_view external_command_cancelled_text = "External command cancelled";
[[nodiscard]] std::string starting_external_command_text(std::string_view name);
// The first output line of a monitor-mode run.
[[nodiscard]] std::string external_command_starting_line(std::string_view name);

// The whole output replaced: a captured run's result, or text another command generated.
void replace_command_output(CommandOutput& output, std::string title, std::vector<std::string> lines);

// Titles the output "External commands" and appends, dropping the oldest line when full.
void append_command_output_line(CommandOutput& output, std::string text);
// "[stream]" and the text's lines, while the list holds fewer than 10000; nothing for no text.
void append_stream_section(std::vector<std::string>& lines, std::string_view stream, std::string_view text);
[[nodiscard]] std::string captured_run_state_text(const CapturedRun& run);
[[nodiscard]] std::string monitored_run_state_text(const MonitoredRun& run);
[[nodiscard]] std::string external_command_failure_text(std::string_view label, std::string_view error);

// What applying one event asks of the window besides the output change.
struct ExternalCommandEventEffect {
    std::string status;
    std::optional<std::string> failure_box;           // the error box's text
    std::optional<std::uint64_t> finished_operation;  // the registry entry to remove
    bool output_changed = false;                      // show the page and redraw it
};

[[nodiscard]] ExternalCommandEventEffect apply_external_command_event(CommandOutput& output,
                                                                      const ExternalCommandEvent& event);

// The panel.
enum class CommandOutputState { lines, running, idle };
struct CommandOutputPlaceholder {
    std::string_view mark;
    std::string_view heading;
    std::string_view note;
};
[[nodiscard]] CommandOutputState command_output_state(const CommandOutput& output, std::size_t running);
[[nodiscard]] CommandOutputPlaceholder command_output_placeholder(CommandOutputState state);
[[nodiscard]] std::string command_output_title_text(const CommandOutput& output);
[[nodiscard]] std::string stop_button_label(std::size_t running);
[[nodiscard]] bool can_clear_command_output(const CommandOutput& output);
// Nothing when no command was asked to stop.
[[nodiscard]] std::optional<std::string> stopping_commands_text(std::size_t count);
void clear_command_output(CommandOutput& output);

}  // namespace quillmark
