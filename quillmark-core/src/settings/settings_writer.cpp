// The settings writer: the record to the exact settings.json document, by the layout of
// settings_record_fields and the custom forms below.
#include "quillmark/settings/settings_json.hpp"
#include "settings/settings_record_fields.hpp"

namespace quillmark::json {

namespace {

// A key step comes out as {"kind":"key","value":...} and a command step as
// {"kind":"command","command":...}, so the name of the second member depends on the kind.
void write_macro_step(JsonWriter& writer, const MacroStep& step) {
    writer.begin_object();
    writer.key("kind");
    if (const auto* key = std::get_if<MacroKeyStep>(&step)) {
        writer.string("key");
        writer.key("value");
        writer.string(key->value);
    } else {
        writer.string("command");
        writer.key("command");
        // Every alternative other than MacroKeyStep lands here, and std::get throws if it is not
        // MacroCommandStep, so a new kind of step needs its own branch above.
        write_value(writer, std::get<MacroCommandStep>(step).command);
    }
    writer.end_object();
}

}  // namespace

// Array order is the order of the steps; an empty macro gives an empty array.
void write_macro_steps(JsonWriter& writer, const std::vector<MacroStep>& steps) {
    writer.begin_array();
    for (const MacroStep& step : steps) write_macro_step(writer, step);
    writer.end_array();
}

// The shape varies: a bare string for agent and password logins, an object only for a private key.
void write_sftp_authentication(JsonWriter& writer, const SftpAuthentication& value) {
    if (std::holds_alternative<SftpAgentLogin>(value)) {
        writer.string("agent");
    } else if (std::holds_alternative<SftpPasswordLogin>(value)) {
        // Only the word is written; nothing held in the SftpPasswordLogin reaches the document.
        writer.string("password");
    } else {
        writer.begin_object();
        writer.key("private_key");
        write_value(writer, std::get<SftpPrivateKeyLogin>(value));
        writer.end_object();
    }
}

void write_shortcuts(JsonWriter& writer, const ShortcutPreferences& value) {
    writer.begin_object();
    // One id indexes both shortcut_commands and value.texts, so the two must stay in the same
    // order or texts end up under another command's field. Empty texts are written too.
    for (std::size_t id = 0; id < shortcut_command_count; ++id) {
        writer.key(shortcut_commands[id].field);
        writer.string(value.texts[id]);
    }
    writer.end_object();
}

}  // namespace quillmark::json

namespace quillmark {

// Returns no status: the caller has to ask the writer's ok() afterwards.
void serialize_settings(const Settings& settings, json::JsonWriter& writer) { json::write_value(writer, settings); }

std::expected<std::string, std::string> settings_to_json(const Settings& settings) {
    json::JsonWriter writer(json::Layout::pretty);
    serialize_settings(settings, writer);
    // The write calls report nothing themselves, so errors are picked up here, before the text is
    // taken.
    if (!writer.ok()) return std::unexpected(writer.error());
    return writer.take_text();
}

// Same error handling as settings_to_json, but for a single profile and in the compact layout.
std::expected<std::string, std::string> sftp_profile_to_json(const SftpProfile& profile) {
    json::JsonWriter writer(json::Layout::compact);
    json::write_value(writer, profile);
    if (!writer.ok()) return std::unexpected(writer.error());
    return writer.take_text();
}

// Compared member by member in the writer's layout.
std::optional<std::string_view> first_settings_difference(const Settings& a, const Settings& b) {
    return json::first_difference(a, b);
}

}  // namespace quillmark
