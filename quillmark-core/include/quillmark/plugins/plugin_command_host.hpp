// The WebAssembly command host: one command input runs in a fresh, fuel-, time- and memory-limited
// interpreter whose only imports are the `quillmark` host functions its capabilities allow, and
// what the plugin wrote comes back as a text and the queued agent actions, or a PluginError.
// Blocks the calling (command) thread; touches no window state and writes no file.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/plugins/agent_plan.hpp"
#include "quillmark/plugins/plugin_discovery.hpp"
#include "quillmark/plugins/plugin_run_bounds.hpp"

namespace quillmark {

inline constexpr std::size_t plugin_output_byte_limit = 16'777'216;
inline constexpr std::size_t plugin_error_byte_limit = 4'096;
inline constexpr std::size_t openai_instructions_byte_limit = 16'384;
inline constexpr std::size_t agent_snapshot_document_limit = 64;
inline constexpr std::size_t agent_document_byte_limit = 1'048'576;
inline constexpr std::size_t agent_snapshot_byte_limit = 8'388'608;
inline constexpr std::string_view default_openai_model = "gpt-5.6-luna";

// The editor context of one command input, given to plugins that hold read-editor-context.
struct PluginEditorContext {
    std::uint32_t schema_version = 2;
    std::optional<std::string> document_path;  // null for an untitled document
    std::optional<std::string> profile_path;   // member left out when absent
    std::string language;
    std::string encoding;
    std::string line_ending;
    std::uint64_t document_length_bytes = 0;
    std::uint64_t input_start_bytes = 0;
    std::uint64_t input_end_bytes = 0;
    std::uint64_t caret_offset_bytes = 0;
};
// Compact JSON, members in declaration order.
[[nodiscard]] std::string write_plugin_editor_context_json(const PluginEditorContext& context);

// One open document of an agent snapshot; `index` is its position, the source document first.
struct AgentDocument {
    std::uint64_t index = 0;
    std::string name;
    std::optional<std::string> path;
    std::string language;
    std::optional<std::string> text;
    bool active = false;
    bool source = false;
    bool read_only = false;
};
// {"documents":[{index,name,path,language,text,active,source,read_only}…]}, compact.
[[nodiscard]] std::string write_documents_context_json(const std::vector<AgentDocument>& documents);

struct AgentResponse {
    std::string text;
    std::vector<PluginAgentAction> actions;
};

// The model service as the host reaches it; shared read-only between the runs of one command.
class AgentModelClient {
public:
    virtual ~AgentModelClient() = default;
    // The whole tool loop; the failure text goes to the plugin's error slot.
    [[nodiscard]] virtual std::expected<AgentResponse, std::string> request_agent_response(
        std::string_view instructions, std::string_view input, bool web_search,
        const std::optional<std::vector<AgentDocument>>& snapshot) const = 0;
};

// Builds the client of a command that holds openai-responses from the key and model id.
using AgentModelClientFactory =
    std::function<std::shared_ptr<const AgentModelClient>(std::string api_key, std::string model)>;

struct PluginCommandResultValue {
    std::string text;
    std::vector<PluginAgentAction> actions;
};

struct PluginCommandHostOptions {
    // Absent: the build's model service over HTTPS.
    AgentModelClientFactory model_client_factory;
    // The run's clock, shared deadline and stop request.
    PluginRunBounds bounds;
};

[[nodiscard]] std::expected<PluginCommandResultValue, PluginError> run_plugin_command_module(
    const LoadedPlugin& plugin, std::string_view command_id, std::string_view input, const PluginEditorContext& context,
    const std::optional<std::vector<AgentDocument>>& snapshot, const PluginCommandHostOptions& options = {});

}  // namespace quillmark
