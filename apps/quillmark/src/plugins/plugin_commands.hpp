// Running plugin commands from the window: host-capability commands act at once; module commands
// cut their inputs from the active editor, run on a thread of their own (the host is fuel-, time-
// and memory-limited, so it always ends, and the thread's stop request cancels it) and come back
// over a result stream, where the result is applied as one undo step only if every input range
// still holds its text. Every step leaves an audit entry in the plugin log. Window thread only,
// except the command threads, which own copies of everything they use.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "editor/editor_access.hpp"
#include "plugins/plugin_threads.hpp"
#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/plugins/plugin_command_host.hpp"
#include "window_core/app_state.hpp"
#include "window_core/result_stream.hpp"

namespace quillmark::app {

class DialogService;
struct PluginAccess;

inline constexpr std::size_t plugin_selection_input_limit = 256;
inline constexpr std::string_view plugin_command_results_thread_name = "quillmark-results-plugin";
inline constexpr std::string_view plugin_command_thread_name = "quillmark-plugin";

struct PluginCommandInput {
    std::string text;
    std::uint64_t start_bytes = 0;
    std::uint64_t end_bytes = 0;
};

struct PluginCommandOutput {
    std::string text;
    std::vector<PluginAgentAction> actions;
};

// The one message a command thread sends back.
struct PluginCommandCompletion {
    std::expected<std::vector<PluginCommandOutput>, std::string> outcome;
    std::string plugin_name, plugin_version, plugin_id, command_label, command_id;
    std::vector<PluginCommandInput> inputs;
    // One per document of an agent command's snapshot, in snapshot order.
    std::vector<AgentDocumentTarget> targets;
    Instant started;
    DocumentId source_document = 0;
    std::uint64_t caret_bytes = 0;
    SplitPane view = SplitPane::primary;
    PluginCommandScope scope = PluginCommandScope::selection;
    PluginCommandResult result = PluginCommandResult::replace;
};

class PluginCommands {
public:
    explicit PluginCommands(AppState& state);
    ~PluginCommands();
    PluginCommands(const PluginCommands&) = delete;
    PluginCommands& operator=(const PluginCommands&) = delete;

    // What the host is given; tests put a loopback model service here.
    PluginCommandHostOptions host_options;
    // Opens a file or folder with the system; tests observe it instead.
    std::function<std::expected<void, std::string>(const std::filesystem::path&)> open_with_system;
    // Starts the command threads and the event delivery thread; tests put one here that the
    // system refuses.
    PluginThreadStart start_thread = spawn_tracked_thread;
    // Plugin ids allowed to send document text to the model service until the program closes.
    std::set<std::string> text_sending_allowed;
    // Completions applied, for tests.
    std::size_t applied_completions = 0;

    // The command threads that run.
    PluginThreads threads;

    [[nodiscard]] Sender<PluginCommandCompletion> sender() const { return sender_; }

private:
    AppState& state_;
    Sender<PluginCommandCompletion> sender_;
    std::unique_ptr<ResultStream<PluginCommandCompletion>> results_;
};

// The plugin service's command runs.
[[nodiscard]] PluginCommands& plugin_commands(AppState& state);

// The dialogs of the window (the file commands' service), none before they are installed.
[[nodiscard]] DialogService* plugin_dialogs(AppState& state);

// "selection" or "document".
[[nodiscard]] std::string_view scope_name(PluginCommandScope scope);
void run_plugin_command(AppState& state, const LoadedPlugin& plugin, const PluginCommand& command);
void apply_plugin_command_results(PluginAccess plugins, EditorAccess editor, PluginCommandCompletion completion);

// Every input range still holds exactly its text, with both ends on character boundaries.
[[nodiscard]] bool plugin_input_ranges_unchanged(const Rope& text, const std::vector<PluginCommandInput>& inputs);

}  // namespace quillmark::app
