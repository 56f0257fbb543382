/*
 * Reads an automation plan from JSON, checks its actions against the open documents and counts the
 * changes it would make. Parsing goes from the plan record to its actions, each of which may be an
 * object or an array. Errors gather in the shared reader, so the helpers return early and the
 * entry point turns the reader's error into the result. The target check is separate from parsing
 * and changes no document.
 */
#include "quillmark/plugins/agent_plan.hpp"

#include <fmt/format.h>

#include <optional>

#include "quillmark/json/json_forms.hpp"

namespace quillmark::json {

// Declared ahead of its definition, which follows the helpers it calls, so that it is known before
// the plan's fields are described.
void read_value(JsonReader& reader, PluginAgentAction& action);

template <>
struct RecordFields<PluginAutomationPlan> {
    using T = PluginAutomationPlan;
    static constexpr std::string_view name = "PluginAutomationPlan";
    // Only the first two fields are marked as required.
    static constexpr auto fields =
        std::make_tuple(field("schema_version", &T::schema_version).make_required(),
                        field("source_text", &T::source_text).make_required(), field("actions", &T::actions),
                        field("notification", &T::notification));
};

namespace {

// Positions are cast straight to PluginAgentAction::Kind, so the order must match that enum.
constexpr std::array<std::string_view, 3> action_type_names{"replace_document", "create_document", "activate_document"};

// A member read before the action's type is known: its value, or why it would be refused if
// the type turns out to use it.
template <class V>
struct Pending {
    std::optional<V> value;
    std::string refusal;
    // Kept apart from the value because a member of the wrong type was seen yet has no value. It
    // also reveals duplicates.
    bool seen = false;
};

// A wrong type is no failure yet: the message is stored and reading goes on, because the action's
// type may turn out not to use this member.
void read_pending(JsonReader& reader, Pending<std::uint64_t>& member) {
    if (reader.peek() == Token::unsigned_number) {
        member.value = reader.take_unsigned();
        return;
    }
    // The message has to be made before the skip, while the offending value is still next. The
    // skip then leaves the reader ready for the following key.
    member.refusal = fmt::format("invalid type: {}, expected u64", reader.describe_next());
    reader.skip_value();
}

void read_pending(JsonReader& reader, Pending<std::string>& member) {
    if (reader.peek() == Token::string) {
        member.value = reader.take_string();
        return;
    }
    member.refusal = fmt::format("invalid type: {}, expected a string", reader.describe_next());
    reader.skip_value();
}

// Tells apart a member that never came, one whose type was refused and one that can be copied out.
// The first two fail the reader, and out is left untouched.
template <class V>
bool take_member(JsonReader& reader, const Pending<V>& member, std::string_view name, V& out) {
    if (!member.seen) {
        reader.fail(fmt::format("missing field `{}`", name));
        return false;
    }
    if (!member.value) {
        reader.fail(member.refusal);
        return false;
    }
    out = *member.value;
    return true;
}

std::optional<PluginAgentAction::Kind> kind_of(JsonReader& reader, const std::string& name) {
    for (std::size_t i = 0; i < action_type_names.size(); ++i) {
        if (action_type_names[i] == name) return static_cast<PluginAgentAction::Kind>(i);
    }
    reader.fail(
        fmt::format("unknown variant `{}`, expected {}", error_excerpt(name), expected_names(action_type_names)));
    return std::nullopt;
}

// Keys may come in any order, so both members are held back until the type is known. For example
// {"text": 5, "type": "activate_document", "document_index": 1} is accepted, since activation
// never looks at the refused text.
void read_action_object(JsonReader& reader, PluginAgentAction& action) {
    reader.begin_object();
    std::optional<std::string> type;
    Pending<std::uint64_t> index;
    Pending<std::string> text;
    std::string key;
    while (reader.ok() && reader.next_key(key)) {
        if (key == "type") {
            if (type) return reader.fail("duplicate field `type`");
            if (reader.peek() != Token::string) return reader.fail_invalid_type("a string");
            type = reader.take_string();
        } else if (key == "document_index" || key == "text") {
            const bool is_index = key == "document_index";
            // The seen flag is set before the value is read, so a second copy is rejected even
            // when the first had the wrong type.
            if (is_index ? index.seen : text.seen) return reader.fail(fmt::format("duplicate field `{}`", key));
            if (is_index) {
                index.seen = true;
                read_pending(reader, index);
            } else {
                text.seen = true;
                read_pending(reader, text);
            }
        } else {
            reader.skip_value();
        }
    }
    // The loop also ends when the reader fails, so this keeps the first error from being followed
    // by a complaint about a missing type.
    if (!reader.ok()) return;
    if (!type) return reader.fail("missing field `type`");
    const auto kind = kind_of(reader, *type);
    if (!kind) return;
    action.kind = *kind;
    // Creation has no target, so an index given with it is ignored, whatever its type. For a
    // replacement, a bad index is reported before the text is looked at.
    if (*kind != PluginAgentAction::Kind::create_document &&
        !take_member(reader, index, "document_index", action.document_index))
        return;
    if (*kind != PluginAgentAction::Kind::activate_document) take_member(reader, text, "text", action.text);
}

// The type comes first here, so members are read straight into the action: ["replace_document", 0,
// "x"], ["create_document", "x"] or ["activate_document", 0].
void read_action_array(JsonReader& reader, PluginAgentAction& action) {
    reader.begin_array();
    if (!reader.next_element()) return reader.fail("invalid length 0, expected tagged PluginAgentAction");
    std::string type;
    read_value(reader, type);
    if (!reader.ok()) return;
    const auto kind = kind_of(reader, type);
    if (!kind) return;
    action.kind = *kind;
    const std::size_t members = *kind == PluginAgentAction::Kind::replace_document ? 2 : 1;
    for (std::size_t i = 0; i < members; ++i) {
        // The type and the members already read make i + 1 elements: ["replace_document", 0] stops
        // at i = 1 with "invalid length 2, expected 3 elements".
        if (!reader.next_element())
            return reader.fail(fmt::format("invalid length {}, expected {} elements", i + 1, members + 1));
        // The index leads for replacing and activating; creation has no index, so its first member
        // is the text.
        const bool index_member = *kind != PluginAgentAction::Kind::create_document && i == 0;
        if (index_member) {
            read_value(reader, action.document_index);
        } else {
            read_value(reader, action.text);
        }
        if (!reader.ok()) return;
    }
    reader.expect_end_of_array();
}

}  // namespace

void read_value(JsonReader& reader, PluginAgentAction& action) {
    switch (reader.peek()) {
        case Token::begin_object:
            read_action_object(reader, action);
            return;
        case Token::begin_array:
            read_action_array(reader, action);
            return;
        default:
            reader.fail_invalid_type("internally tagged enum PluginAgentAction");
    }
}

}  // namespace quillmark::json

namespace quillmark {

std::expected<PluginAutomationPlan, std::string> read_plugin_automation_plan(std::string_view text) {
    json::JsonReader reader(text, json::default_depth_limit, json::SkippedNesting::counted);
    PluginAutomationPlan plan;
    json::read_value(reader, plan);
    // Called before the single test below, so a failure from the plan itself or from finishing the
    // input is returned the same way.
    reader.finish();
    if (!reader.ok()) return std::unexpected(reader.error());
    return plan;
}

// Stops at the first action that cannot be carried out and returns its reason; success means that
// the actions passed at the time of the call. A later edit or close can make the answer out of
// date.
std::expected<void, std::string> check_agent_targets(const DocumentManager& manager,
                                                     const std::vector<AgentDocumentTarget>& targets,
                                                     const std::vector<PluginAgentAction>& actions) {
    using Kind = PluginAgentAction::Kind;
    for (const PluginAgentAction& action : actions) {
        if (action.kind == Kind::create_document) continue;
        const std::uint64_t index = action.document_index;
        // Must come before the element access below. With two targets, index 2 is refused.
        if (index >= targets.size()) return std::unexpected(fmt::format("document index {} is unavailable", index));
        const AgentDocumentTarget& target = targets[index];
        // The source document may still be activated; only replacing it is refused.
        if (action.kind == Kind::replace_document && target.source) {
            return std::unexpected("the source document cannot also be replaced by an agent tool");
        }
        const DocumentEntry* entry = manager.find_document_entry(target.document_id);
        if (entry == nullptr) return std::unexpected("an agent target was closed");
        // Activation needs no more than an open document, so a read-only or edited one is fine.
        // The remaining tests concern replacement.
        if (action.kind == Kind::activate_document) continue;
        if (entry->read_only) return std::unexpected(fmt::format("document index {} is read-only", index));
        if (!target.text) return std::unexpected(fmt::format("document index {} was not fully snapshotted", index));
        // Replacement requires the live text to equal the snapshot, so edits made in the meantime
        // are not overwritten. Comparing sizes first avoids building the full string when they
        // already differ.
        if (entry->text.size() != target.text->size() || entry->text.to_string() != *target.text) {
            return std::unexpected(fmt::format("document index {} changed while the agent ran", index));
        }
    }
    return {};
}

// Activations count as neither: one replacement, two creations and one activation give 1 and 2.
PlanChanges count_plan_changes(const std::vector<PluginAgentAction>& actions) {
    PlanChanges changes;
    for (const PluginAgentAction& action : actions) {
        if (action.kind == PluginAgentAction::Kind::replace_document) ++changes.replacements;
        if (action.kind == PluginAgentAction::Kind::create_document) ++changes.creations;
    }
    return changes;
}

}  // namespace quillmark
