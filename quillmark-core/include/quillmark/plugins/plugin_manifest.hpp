// The `plugin.json` vocabulary: the manifest, its commands and event subscriptions, the
// capability and event-kind names, and the validation rules with their messages. Reading the
// file from disk and its size limit belong to discovery; this unit turns text into a checked
// manifest. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/enum_names.hpp"

namespace quillmark {

enum class PluginCommandScope : std::uint8_t { selection, document };
enum class PluginCommandResult : std::uint8_t { replace, message };

enum class PluginCapability : std::uint8_t {
    read_editor_context,
    openai_responses,
    control_editor,
    compare_documents_v1,
    markdown_preview_v1,
    diagnostics_decorations_v1,
    command_runner_v1,
    automation_v1,
    remote_sftp_v1,
    editor_commands_v1,
};

enum class PluginEventKind : std::uint8_t {
    document_opened,
    document_closed,
    document_saved,
    document_activated,
    language_changed,
    theme_changed,
    selection_changed,
    text_changed,
    shutdown_intent,
};

struct PluginCommand {
    std::string id;
    std::string label;
    std::string export_name;  // the module export that runs the command ("export" in JSON)
    PluginCommandScope scope = PluginCommandScope::selection;
    PluginCommandResult result = PluginCommandResult::replace;
    std::vector<PluginCapability> capabilities;

    [[nodiscard]] bool holds(PluginCapability capability) const;
    bool operator==(const PluginCommand&) const = default;
};

struct PluginEventSubscription {
    PluginEventKind event = PluginEventKind::document_opened;
    std::string export_name;
    std::vector<PluginCapability> capabilities;

    [[nodiscard]] bool holds(PluginCapability capability) const;
    bool operator==(const PluginEventSubscription&) const = default;
};

struct PluginManifest {
    std::uint32_t schema_version = 0;
    std::string id;
    std::string name;
    std::string version;
    std::string description;
    std::string module;  // a file name in the manifest's folder
    std::vector<PluginCommand> commands;
    std::vector<PluginEventSubscription> events;

    [[nodiscard]] const PluginCommand* find_command(std::string_view command_id) const;
    bool operator==(const PluginManifest&) const = default;
};

inline constexpr std::size_t plugin_manifest_depth_limit = 128;
inline constexpr std::size_t plugin_command_limit = 32;
inline constexpr std::size_t plugin_event_subscription_limit = 16;

// The JSON reader's part: object or positional-array forms, unknown fields ignored, duplicates,
// `null`, wrong types, unknown names and nesting beyond 128 refused; nothing but white space
// may follow. The error is the reader's own message.
[[nodiscard]] std::expected<PluginManifest, std::string> read_plugin_manifest_json(std::string_view text);

// The checks in their order; the message of the first that fails.
[[nodiscard]] std::expected<void, std::string> validate_plugin_manifest(const PluginManifest& manifest);
[[nodiscard]] std::expected<void, std::string> check_plugin_identifier(std::string_view field, std::string_view value);
[[nodiscard]] std::expected<void, std::string> check_manifest_text(std::string_view field, std::string_view value,
                                                                   std::size_t minimum, std::size_t maximum);
// The module text read as a Windows path: one plain relative file name ending in ".wasm".
[[nodiscard]] bool is_plugin_module_file_name(std::string_view module);

[[nodiscard]] std::string_view plugin_capability_description(PluginCapability capability);
[[nodiscard]] std::string_view plugin_capability_message_name(PluginCapability capability);
[[nodiscard]] std::string_view plugin_capability_json_name(PluginCapability capability);
[[nodiscard]] std::string_view plugin_event_kind_name(PluginEventKind kind);

}  // namespace quillmark

QUILLMARK_ENUM_NAMES(PluginCommandScope, "selection", "document")
QUILLMARK_ENUM_NAMES(PluginCommandResult, "replace", "message")
QUILLMARK_ENUM_NAMES(PluginCapability, "read-editor-context", "openai-responses", "control-editor",
                     "compare-documents-v1", "markdown-preview-v1", "diagnostics-decorations-v1", "command-runner-v1",
                     "automation-v1", "remote-sftp-v1", "editor-commands-v1")
QUILLMARK_ENUM_NAMES(PluginEventKind, "document-opened", "document-closed", "document-saved", "document-activated",
                     "language-changed", "theme-changed", "selection-changed", "text-changed", "shutdown-intent")
