// qm-inspect extcmd plan COMMAND_JSON [--document PATH | --untitled | --no-document]
//     [--caret LINE:COLUMN] [--workspace-root DIR]...
//   COMMAND_JSON is one `external_commands` entry of settings.json. Prints
//   {"program":P,"arguments":[…],"working_directory":W|null,"capture":B,"confirmation":C} (exit 0)
//   or {"error":"External command is invalid: …"} (exit 1). Nothing runs.
// qm-inspect extcmd run COMMAND_JSON [same options] [--time-limit SECONDS] [--stop-after MS]
//   Runs the command as a confirmed run does, applies its events in order and prints the output
//   and the status afterwards: {"title":T,"lines":[…],"status":S}; exit 1 when the run failed or
//   the command is invalid. --time-limit replaces the 30-second limit of capture mode;
//   --stop-after presses Stop that many milliseconds after the start.
#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "inspect.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/concurrency/channel.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "quillmark/tools/command_output.hpp"
#include "quillmark/tools/command_variables.hpp"
#include "quillmark/tools/external_runner.hpp"

namespace quillmark::inspect {

namespace {

// Plans or runs one external command given as JSON and prints the result as one JSON line. Both
// subcommands parse their arguments and build the plan through the same functions, so a command
// that is invalid for one is invalid for the other. Planning prints the plan and stops there;
// running hands it to a runner whose events pass through a channel back to the calling thread,
// which alone updates the output and status. Bad arguments print the usage and return 2, while an
// invalid command prints an error record and returns 1.
constexpr const char* usage =
    "usage: qm-inspect extcmd plan|run COMMAND_JSON [--document PATH | --untitled | --no-document] "
    "[--caret LINE:COLUMN] [--workspace-root DIR]... [--time-limit SECONDS] [--stop-after MS]\n";

void print_line(const nlohmann::ordered_json& line) {
    std::puts(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    // Flushed at once so that the line is out even when stdout is a pipe or a file, which is
    // usually buffered in blocks.
    std::fflush(stdout);
}

// Returns the exit status 1 so that callers can print and leave in one statement.
int print_error(const std::string& text) {
    nlohmann::ordered_json line;
    line["error"] = text;
    print_line(line);
    return 1;
}

// What the arguments asked for. The caret defaults to 1:1, and the two time values can be set only
// in run mode; when empty they mean the runner's own limit and no stop.
struct Options {
    std::string command_json;
    std::optional<std::filesystem::path> document;
    bool has_document = false;  // --document or --untitled: the caret counts
    std::size_t line = 1;
    std::size_t column = 1;
    std::vector<std::filesystem::path> roots;
    std::optional<std::int64_t> time_limit_seconds;
    std::optional<std::int64_t> stop_after_ms;
};

// Returns nullopt for any malformed, unknown or surplus argument, and the caller prints the usage.
// With run false, --time-limit and --stop-after match no branch and are refused like unknown
// options.
std::optional<Options> parse_options(std::span<const std::string> arguments, bool run) {
    Options options;
    bool have_command = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A valued option in last place has no value, fails its own branch and ends in the final
        // refusal, because the command branch does not take text that starts with "--".
        const bool has_value = i + 1 < arguments.size();
        if (argument == "--document" && has_value) {
            options.document = arguments[++i];
            options.has_document = true;
        } else if (argument == "--untitled") {
            // The three document options override one another and the last one wins, so --document
            // A --untitled leaves no path but still counts as having a document.
            options.document.reset();
            options.has_document = true;
        } else if (argument == "--no-document") {
            options.document.reset();
            options.has_document = false;
        } else if (argument == "--caret" && has_value) {
            const std::string& caret = arguments[++i];
            const auto colon = caret.find(':');
            if (colon == std::string::npos) return std::nullopt;
            const auto line = parse_number<std::size_t>(std::string_view(caret).substr(0, colon));
            const auto column = parse_number<std::size_t>(std::string_view(caret).substr(colon + 1));
            if (!line || !column) return std::nullopt;
            options.line = *line;
            options.column = *column;
        } else if (argument == "--workspace-root" && has_value) {
            options.roots.emplace_back(arguments[++i]);
        } else if (run && argument == "--time-limit" && has_value) {
            options.time_limit_seconds = parse_number<std::int64_t>(arguments[++i]);
            // A limit must be at least one second, whereas --stop-after below also accepts 0,
            // which asks for a stop right after the start.
            if (!options.time_limit_seconds || *options.time_limit_seconds < 1) return std::nullopt;
        } else if (run && argument == "--stop-after" && has_value) {
            options.stop_after_ms = parse_number<std::int64_t>(arguments[++i]);
            if (!options.stop_after_ms || *options.stop_after_ms < 0) return std::nullopt;
        } else if (!have_command && !argument.starts_with("--")) {
            options.command_json = argument;
            have_command = true;
        } else {
            return std::nullopt;
        }
    }
    if (!have_command) return std::nullopt;
    return options;
}

// The entry read by the settings reader itself, so its forms and refusals are the loader's.
std::expected<ExternalCommand, std::string> read_command(const std::string& entry) {
    auto settings = deserialize_settings_text("{\"external_commands\":[" + entry + "]}");
    if (!settings) return std::unexpected("External command is invalid: " + settings.error());
    // The entry is pasted as text between the brackets, so it could hold something other than one
    // element: an empty argument gives an empty list and "{…},{…}" gives two. Only exactly one
    // command is accepted.
    if (settings->external_commands.size() != 1) return std::unexpected(std::string("External command is invalid"));
    return settings->external_commands.front();
}

std::expected<ExternalCommandPlan, std::string> plan_from(const Options& options) {
    auto command = read_command(options.command_json);
    if (!command) return std::unexpected(command.error());
    // Without a document a given --caret is ignored and the context gets 1:1.
    const bool caret = options.has_document;
    const auto context =
        command_variable_context(options.document, options.roots, caret ? options.line : 1, caret ? options.column : 1);
    auto plan = plan_external_command(*command, context);
    if (!plan) return std::unexpected(invalid_external_command_text(plan.error()));
    return std::move(*plan);
}

int extcmd_plan(std::span<const std::string> arguments) {
    const auto options = parse_options(arguments, false);
    if (!options) {
        std::fputs(usage, stderr);
        return 2;
    }
    const auto plan = plan_from(*options);
    if (!plan) return print_error(plan.error());
    nlohmann::ordered_json line;
    line["program"] = plan->program;
    line["arguments"] = plan->arguments;
    // An absent working directory prints as null, so it differs from an empty text.
    line["working_directory"] =
        plan->working_directory ? nlohmann::ordered_json(plain_display_text(*plan->working_directory)) : nullptr;
    line["capture"] = plan->capture;
    line["confirmation"] = external_command_confirmation_text(*plan);
    print_line(line);
    return 0;
}

// Starts the command, applies its events until one that is not a start event arrives, then prints
// the final output and status. The exit status is 1 if an applied event reported a failure.
int extcmd_run(std::span<const std::string> arguments) {
    const auto options = parse_options(arguments, true);
    if (!options) {
        std::fputs(usage, stderr);
        return 2;
    }
    auto plan = plan_from(*options);
    if (!plan) return print_error(plan.error());

    CommandOutput output;
    // Holds until the first event or the stop request replaces it.
    std::string status = starting_external_command_text(plan->name);
    RunnerLimits limits;
    if (options->time_limit_seconds) limits.time_limit = std::chrono::seconds(*options->time_limit_seconds);
    // The window's hand-off: events come from the workers and are applied here in order.
    auto [sender, events] = make_channel<ExternalCommandEvent>(0);
    bool failed = false;
    {
        // The sender is moved into the callback, so this function keeps none of its own and the
        // channel's life on the sending side follows the runner's. The enclosing block destroys
        // the runner before the result is printed.
        ExternalCommandRunner runner(
            [sender = std::move(sender)](ExternalCommandEvent event) mutable { sender.send(std::move(event)); },
            limits);
        // This must come before start, which moves the plan away along with its name. The line is
        // added only when output is not captured.
        if (!plan->capture) append_command_output_line(output, external_command_starting_line(plan->name));
        runner.start(std::move(*plan), 1);
        const auto started = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> stop_at;
        // The deadline is a fixed point counted from just after start. With --stop-after 500, an
        // event at 20 ms is applied and the next wait still ends at 500 ms.
        if (options->stop_after_ms) stop_at = started + std::chrono::milliseconds(*options->stop_after_ms);
        for (bool last = false; !last;) {
            // Starts as closed, so when the plain recv below yields nothing the loop ends at the
            // break instead of reading an event that is not there.
            std::expected<ExternalCommandEvent, RecvError> event = std::unexpected(RecvError::closed);
            if (stop_at) {
                event = events.recv_until(system_clock(), *stop_at);
            } else if (auto received = events.recv()) {
                event = std::move(*received);
            }
            // Empty means the wait reached the deadline with no event. The stop is then requested
            // once, and clearing stop_at makes later waits open-ended, so the loop still collects
            // the event that ends the run.
            if (!event && event.error() == RecvError::empty) {
                if (auto text = stopping_commands_text(runner.stop_monitored())) status = std::move(*text);
                stop_at.reset();
                continue;
            }
            if (!event) break;
            // Any event other than Started ends the loop, but only after it has been applied
            // below.
            last = !std::holds_alternative<ExternalCommandStarted>(*event);
            const auto effect = apply_external_command_event(output, *event);
            status = effect.status;
            // Once set, the failure stays set, whatever later events bring.
            failed = failed || effect.failure_box.has_value();
        }
    }
    nlohmann::ordered_json line;
    line["title"] = output.title;
    line["lines"] = nlohmann::ordered_json::array();
    for (const auto& text : output.lines) line["lines"].push_back(text);
    line["status"] = status;
    print_line(line);
    return failed ? 1 : 0;
}

// Plan and run are registered under separate two-word names, each with its own handler, so the
// handlers receive only what follows the name.
const bool registered_plan = register_subcommand("extcmd plan",
                                                 "COMMAND_JSON [--document PATH | --untitled | --no-document] "
                                                 "[--caret LINE:COLUMN] [--workspace-root DIR]...",
                                                 extcmd_plan);
const bool registered_run = register_subcommand(
    "extcmd run", "COMMAND_JSON [plan's options] [--time-limit SECONDS] [--stop-after MS]", extcmd_run);

}  // namespace

}  // namespace quillmark::inspect
