/*
 * Turns the JSON text of a plugin manifest into a PluginManifest and decides whether the result is
 * acceptable. The two are separate steps: read_plugin_manifest_json only follows the RecordFields
 * tables, while validate_plugin_manifest applies the limits, naming rules and capability rules, so
 * a manifest that was read is not yet a checked one. Validation checks the top-level fields first,
 * then each command, then each event subscription, and returns the text of the first rule that is
 * broken. The checks change nothing in the manifest. Capability and event names for the messages
 * come from lookups at the end, which are also usable by themselves.
 */
#include "quillmark/plugins/plugin_manifest.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/json/json_forms.hpp"
#include "quillmark/settings/settings_normalize.hpp"

namespace quillmark::json {

// The JSON key and the member differ in one place: "export" fills export_name. Scope, result and
// capabilities are not marked required, so a command that omits them keeps the defaults of
// PluginCommand.
template <>
struct RecordFields<PluginCommand> {
    using T = PluginCommand;
    static constexpr std::string_view name = "PluginCommand";
    static constexpr auto fields =
        std::make_tuple(field("id", &T::id).make_required(), field("label", &T::label).make_required(),
                        field("export", &T::export_name).make_required(), field("scope", &T::scope),
                        field("result", &T::result), field("capabilities", &T::capabilities));
};

template <>
struct RecordFields<PluginEventSubscription> {
    using T = PluginEventSubscription;
    static constexpr std::string_view name = "PluginEventSubscription";
    static constexpr auto fields =
        std::make_tuple(field("event", &T::event).make_required(), field("export", &T::export_name).make_required(),
                        field("capabilities", &T::capabilities));
};

// Neither "commands" nor "events" is required by itself; validate_plugin_manifest demands that at
// least one of them has an entry. The description is optional too, which fits its minimum length
// of 0 there.
template <>
struct RecordFields<PluginManifest> {
    using T = PluginManifest;
    static constexpr std::string_view name = "PluginManifest";
    static constexpr auto fields = std::make_tuple(
        field("schema_version", &T::schema_version).make_required(), field("id", &T::id).make_required(),
        field("name", &T::name).make_required(), field("version", &T::version).make_required(),
        field("description", &T::description), field("module", &T::module).make_required(),
        field("commands", &T::commands), field("events", &T::events));
};

}  // namespace quillmark::json

namespace quillmark {

namespace {

struct CapabilityTexts {
    std::string_view description;
    // The form used in the duplicate-capability and event errors; the scope error uses the JSON
    // name instead.
    std::string_view message_name;
};

// Indexed by the numeric value of PluginCapability, so the rows must stay in the order of the
// enumerators. A new capability needs its row at the matching position and a larger array size; a
// row out of place would give another capability's text without any compile error.
constexpr std::array<CapabilityTexts, 10> capability_texts{{
    {"reads editor context", "ReadEditorContext"},
    {"sends text to OpenAI", "OpenaiResponses"},
    {"controls open documents", "ControlEditor"},
    {"compares open documents", "CompareDocumentsV1"},
    {"shows Markdown preview", "MarkdownPreviewV1"},
    {"shows bounded diagnostics", "DiagnosticsDecorationsV1"},
    {"opens privileged command runner", "CommandRunnerV1"},
    {"runs bounded document automation", "AutomationV1"},
    {"opens scoped SFTP remote editing", "RemoteSftpV1"},
    {"issues bounded editor commands from events", "EditorCommandsV1"},
}};

// Capabilities that a command may only declare with document scope, in the order they are checked.
constexpr std::array document_scope_capabilities{
    PluginCapability::compare_documents_v1, PluginCapability::markdown_preview_v1,
    PluginCapability::diagnostics_decorations_v1, PluginCapability::automation_v1, PluginCapability::remote_sftp_v1};

// Takes what follows the last dot, in its original case: "a.b.wasm" gives "wasm", "a.WASM" gives
// "WASM", and both "a" and "a." give an empty view. The result points into `name`.
std::string_view extension_of(std::string_view name) {
    // A leading dot starts a hidden name, not an extension (".wasm" has none).
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// Requires index < commands.size(). Each command is compared only with those before it, so of two
// equal ids the later one is reported, and every pair is still covered once the caller has gone
// through all indexes.
std::expected<void, std::string> check_command(const PluginManifest& manifest, std::size_t index) {
    const PluginCommand& command = manifest.commands[index];
    if (auto ok = check_plugin_identifier("command id", command.id); !ok) return ok;
    if (auto ok = check_manifest_text("command label", command.label, 1, 80); !ok) return ok;
    if (auto ok = check_plugin_identifier("command export", command.export_name); !ok) return ok;
    const auto earlier = std::span(manifest.commands).first(index);
    if (std::ranges::any_of(earlier, [&](const PluginCommand& c) { return c.id == command.id; }))
        return std::unexpected(fmt::format("duplicate command id: {}", command.id));
    if (std::ranges::any_of(earlier, [&](const PluginCommand& c) { return c.export_name == command.export_name; }))
        return std::unexpected(fmt::format("duplicate command export: {}", command.export_name));
    // Looks for the capability among the ones listed before it: with {A, B, A}, i = 2 finds one A
    // in the first two entries and the manifest is refused.
    for (std::size_t i = 0; i < command.capabilities.size(); ++i) {
        const PluginCapability capability = command.capabilities[i];
        if (std::ranges::count(std::span(command.capabilities).first(i), capability) != 0)
            return std::unexpected(fmt::format("duplicate capability on command {}: {}", command.id,
                                               plugin_capability_message_name(capability)));
    }
    // The dependency runs one way: openai-responses may be declared without control-editor.
    if (command.holds(PluginCapability::control_editor) && !command.holds(PluginCapability::openai_responses))
        return std::unexpected(
            fmt::format("command {} requires openai-responses when control-editor is declared", command.id));
    if (command.holds(PluginCapability::editor_commands_v1))
        return std::unexpected(fmt::format(
            "command {} cannot declare editor-commands-v1; it is available only to event subscriptions", command.id));
    // The capability named in the error is the first match in document_scope_capabilities, not the
    // first one the command lists.
    if (command.scope == PluginCommandScope::selection) {
        for (const PluginCapability capability : document_scope_capabilities) {
            if (command.holds(capability))
                return std::unexpected(fmt::format("command {} requires document scope when {} is declared", command.id,
                                                   plugin_capability_json_name(capability)));
        }
    }
    return {};
}

// Requires index < events.size(). Uniqueness is by event kind alone: unlike commands, two
// subscriptions for different events may name the same export.
std::expected<void, std::string> check_subscription(const PluginManifest& manifest, std::size_t index) {
    const PluginEventSubscription& subscription = manifest.events[index];
    if (auto ok = check_plugin_identifier("event export", subscription.export_name); !ok) return ok;
    const std::string_view event_name = plugin_event_kind_name(subscription.event);
    if (std::ranges::any_of(std::span(manifest.events).first(index),
                            [&](const PluginEventSubscription& s) { return s.event == subscription.event; }))
        return std::unexpected(fmt::format("duplicate event subscription: {}", event_name));
    for (std::size_t i = 0; i < subscription.capabilities.size(); ++i) {
        const PluginCapability capability = subscription.capabilities[i];
        const std::string_view message_name = plugin_capability_message_name(capability);
        if (std::ranges::count(std::span(subscription.capabilities).first(i), capability) != 0)
            return std::unexpected(fmt::format("duplicate capability on {} event: {}", event_name, message_name));
        // An allow-list, so a capability added to the enum stays closed to events until it is
        // named here. As a command-only capability is refused at its first occurrence, the
        // duplicate error above can only concern the two permitted ones.
        if (capability != PluginCapability::read_editor_context && capability != PluginCapability::editor_commands_v1)
            return std::unexpected(
                fmt::format("{} event cannot declare command-only capability {}", event_name, message_name));
    }
    return {};
}

}  // namespace

bool PluginCommand::holds(PluginCapability capability) const {
    return std::ranges::find(capabilities, capability) != capabilities.end();
}

bool PluginEventSubscription::holds(PluginCapability capability) const {
    return std::ranges::find(capabilities, capability) != capabilities.end();
}

// Returns null for an unknown id. The pointer refers to an element of this manifest's commands, so
// it must not outlive the manifest or a change to that list. Ids are unique only after validation;
// before it, the first match wins.
const PluginCommand* PluginManifest::find_command(std::string_view command_id) const {
    const auto found = std::ranges::find(commands, command_id, &PluginCommand::id);
    return found == commands.end() ? nullptr : &*found;
}

std::expected<PluginManifest, std::string> read_plugin_manifest_json(std::string_view text) {
    json::JsonReader reader(text, plugin_manifest_depth_limit, json::SkippedNesting::counted);
    PluginManifest manifest;
    // Errors gather in the reader, so nothing is tested until finish() has run too. On failure the
    // partly filled manifest is dropped and only the error text is returned.
    json::read_value(reader, manifest);
    reader.finish();
    if (!reader.ok()) return std::unexpected(reader.error());
    return manifest;
}

// The rule itself lives in is_valid_plugin_id and the message restates it in words, so the two
// have to be changed together. `field` only labels the message.
std::expected<void, std::string> check_plugin_identifier(std::string_view field, std::string_view value) {
    if (is_valid_plugin_id(value)) return {};
    return std::unexpected(fmt::format(
        "{} must start with a lowercase letter and contain only lowercase ASCII letters, digits, '.', '_', or '-'",
        field));
}

std::expected<void, std::string> check_manifest_text(std::string_view field, std::string_view value,
                                                     std::size_t minimum, std::size_t maximum) {
    // Length is counted in Unicode scalar values, not bytes: a label of 80 two-byte letters takes
    // 160 bytes and still meets a maximum of 80.
    const std::size_t length = utf8_scalar_count(value);
    // Text of spaces alone trims to empty, differs from the original and is refused even when the
    // minimum is 0. Truly empty text equals its trimmed form, so there the minimum decides.
    if (trim_unicode(value) == value && length >= minimum && length <= maximum) return {};
    return std::unexpected(
        fmt::format("{} must contain {} to {} characters without surrounding whitespace", field, minimum, maximum));
}

bool is_plugin_module_file_name(std::string_view module) {
    // Windows reads both slashes as separators and "X:" as a drive: any of them means the name
    // is not one plain component. Control characters (NUL above all) are not file-name characters
    // there, and here a NUL would cut the path short.
    if (module.empty() || module == "." || module == "..") return false;
    if (module.find_first_of("/\\") != std::string_view::npos) return false;
    if (module.size() >= 2 && module[1] == ':' &&
        ((module[0] >= 'a' && module[0] <= 'z') || (module[0] >= 'A' && module[0] <= 'Z')))
        return false;
    // Without the cast, a platform with signed char would see the bytes of non-ASCII UTF-8 as
    // negative: 0xC3 becomes -61, which is below 0x20, and such names would be refused.
    if (std::ranges::any_of(module, [](char c) { return static_cast<unsigned char>(c) < 0x20; })) return false;
    // The comparison is case-sensitive, and ".wasm" alone fails because its extension is empty.
    return extension_of(module) == "wasm";
}

std::expected<void, std::string> validate_plugin_manifest(const PluginManifest& manifest) {
    if (manifest.schema_version != 1)
        return std::unexpected(fmt::format("schema version {} is unsupported; expected 1", manifest.schema_version));
    if (auto ok = check_plugin_identifier("plugin id", manifest.id); !ok) return ok;
    if (auto ok = check_manifest_text("plugin name", manifest.name, 1, 80); !ok) return ok;
    if (auto ok = check_manifest_text("plugin version", manifest.version, 1, 32); !ok) return ok;
    if (auto ok = check_manifest_text("plugin description", manifest.description, 0, 512); !ok) return ok;
    // Comes before the loop over the commands, whose duplicate search compares each one with all
    // earlier ones; the limit keeps that work bounded.
    if (manifest.commands.size() > plugin_command_limit)
        return std::unexpected(fmt::format("plugins support at most {} commands", plugin_command_limit));
    if (manifest.commands.empty() && manifest.events.empty())
        return std::unexpected(std::string("plugins require at least one command or event subscription"));
    // The module is already refused at this point; the rest only picks the message. The extension
    // is taken from the last path component, so "dev/old.wat" gets the advice about .wat while
    // "dev/new.wasm" gets the general text.
    if (!is_plugin_module_file_name(manifest.module)) {
        const std::size_t cut = manifest.module.find_last_of("/\\");
        const std::string_view last = cut == std::string::npos ? std::string_view(manifest.module)
                                                               : std::string_view(manifest.module).substr(cut + 1);
        if (extension_of(last) == "wat")
            return std::unexpected(std::string(
                "legacy .wat modules are development source, not release plugins; recompile the module to .wasm and "
                "update plugin.json, or remove the stale user override to restore the bundled version"));
        return std::unexpected(std::string("module must be one relative .wasm file name"));
    }
    for (std::size_t i = 0; i < manifest.commands.size(); ++i) {
        if (auto ok = check_command(manifest, i); !ok) return ok;
    }
    if (manifest.events.size() > plugin_event_subscription_limit)
        return std::unexpected(
            fmt::format("plugins support at most {} event subscriptions", plugin_event_subscription_limit));
    for (std::size_t i = 0; i < manifest.events.size(); ++i) {
        if (auto ok = check_subscription(manifest, i); !ok) return ok;
    }
    return {};
}

// The value must be a declared capability, as it is used directly as an index into
// capability_texts.
std::string_view plugin_capability_description(PluginCapability capability) {
    return capability_texts[static_cast<std::size_t>(capability)].description;
}

std::string_view plugin_capability_message_name(PluginCapability capability) {
    return capability_texts[static_cast<std::size_t>(capability)].message_name;
}

std::string_view plugin_capability_json_name(PluginCapability capability) { return json::enum_name(capability); }

std::string_view plugin_event_kind_name(PluginEventKind kind) { return json::enum_name(kind); }

}  // namespace quillmark
