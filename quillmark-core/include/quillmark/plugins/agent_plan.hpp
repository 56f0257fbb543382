// Agent plans: the actions on open documents that the model's tools queue or that an
// automation command returns as its output, and the reader of that output. Pure values.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/documents/document_manager.hpp"

namespace quillmark {

inline constexpr std::size_t automation_plan_action_limit = 16;

struct PluginAgentAction {
    enum class Kind : std::uint8_t { replace_document, create_document, activate_document };
    Kind kind = Kind::create_document;
    std::uint64_t document_index = 0;  // replace and activate
    std::string text;                  // replace and create
    bool operator==(const PluginAgentAction&) const = default;
};

struct PluginAutomationPlan {
    std::uint32_t schema_version = 0;
    std::string source_text;
    std::vector<PluginAgentAction> actions;
    std::string notification;  // read and type-checked, not used
};

// Object or four-value array; actions as objects tagged by `type` or as arrays with the type
// name first. The error is the reader's own message; schema and action count are the caller's.
[[nodiscard]] std::expected<PluginAutomationPlan, std::string> read_plugin_automation_plan(std::string_view text);

// One document of an agent snapshot as the agent saw it when the command started: what the open
// document must still hold for a replacement to apply.
struct AgentDocumentTarget {
    std::optional<std::string> text;  // none when the snapshot left the text out
    DocumentId document_id = 0;
    bool source = false;
};

// Success, or why the plan no longer fits the open documents; reads them, changes nothing.
[[nodiscard]] std::expected<void, std::string> check_agent_targets(const DocumentManager& manager,
                                                                   const std::vector<AgentDocumentTarget>& targets,
                                                                   const std::vector<PluginAgentAction>& actions);

struct PlanChanges {
    std::size_t replacements = 0;
    std::size_t creations = 0;
};
[[nodiscard]] PlanChanges count_plan_changes(const std::vector<PluginAgentAction>& actions);

}  // namespace quillmark
