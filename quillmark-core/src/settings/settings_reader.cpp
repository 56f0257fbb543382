// The settings reader: settings.json text to the record, by the layout of settings_record_fields
// and the custom forms below.
#include <bitset>

#include "quillmark/base/text_excerpt.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "settings/settings_record_fields.hpp"

namespace quillmark::json {

namespace {

// Shared by all rejections below, so a wrong name, a wrong type and a surplus member read the same
// to the user.
constexpr std::string_view untagged_indicator =
    "data did not match any variant of untagged enum CurrentLineIndicatorSetting";

}  // namespace

// Legacy files hold a boolean here; any other form fails with the untagged-enum message.
void read_current_line_indicator(JsonReader& reader, CurrentLineIndicatorSetting& value) {
    // Leaves `value` untouched when the name is unknown.
    const auto by_name = [&](const std::string& name) {
        if (const auto found = enum_from_name<CurrentLineIndicatorSetting>(name)) {
            value = *found;
            return true;
        }
        return false;
    };
    switch (reader.peek()) {
        case Token::literal_true:
            value = CurrentLineIndicatorSetting::background;
            reader.take_scalar();
            return;
        case Token::literal_false:
            value = CurrentLineIndicatorSetting::none;
            reader.take_scalar();
            return;
        case Token::string:
            if (!by_name(reader.take_string())) reader.fail(untagged_indicator);
            return;
        case Token::begin_object: {
            reader.begin_object();
            std::string name;
            // The object form is one member whose key is the variant name and whose value is null.
            // The tests must keep this order: next_key fills `name`, and by_name stores the value
            // before the null is checked, so the result counts only while reader.ok() holds.
            if (!reader.next_key(name) || !by_name(name) || reader.peek() != Token::null) {
                reader.fail(untagged_indicator);
                return;
            }
            reader.take_scalar();
            std::string extra;
            // A second member makes the object ambiguous and is refused.
            if (reader.next_key(extra)) reader.fail(untagged_indicator);
            return;
        }
        default:
            reader.fail(untagged_indicator);
            return;
    }
}

namespace {

// Macro steps are tagged by `kind`, which may stand anywhere among the members.
void read_macro_step(JsonReader& reader, MacroStep& step) {
    if (reader.peek() != Token::begin_object) {
        reader.fail_invalid_type("internally tagged enum MacroStep");
        return;
    }
    reader.begin_object();
    // The members are gathered first and the step is built after the loop. Optionals tell an
    // absent member from an empty one. A member of the other kind is still parsed, so a malformed
    // `command` fails a key step too.
    std::optional<std::string> kind;
    std::optional<std::string> value;
    std::optional<MacroCommand> command;
    std::string key;
    while (reader.next_key(key)) {
        // Answers whether the member may be read; a repeated one records the error and ends the
        // step.
        const auto once = [&](bool present) {
            if (present) reader.fail(fmt::format("duplicate field `{}`", error_excerpt(key)));
            return !present;
        };
        if (key == "kind") {
            if (!once(kind.has_value())) return;
            std::string text;
            read_value(reader, text);
            kind = std::move(text);
        } else if (key == "value") {
            if (!once(value.has_value())) return;
            std::string text;
            read_value(reader, text);
            value = std::move(text);
        } else if (key == "command") {
            if (!once(command.has_value())) return;
            MacroCommand parsed{};
            read_value(reader, parsed);
            command = parsed;
        } else {
            // Unknown members are passed over without an error.
            reader.skip_value();
        }
    }
    // An error from the loop has to stop here, before half-read members are judged as missing.
    if (!reader.ok()) return;
    if (!kind) {
        reader.fail("missing field `kind`");
    } else if (*kind == "key") {
        if (!value)
            reader.fail("missing field `value`");
        else
            step = MacroKeyStep{std::move(*value)};
    } else if (*kind == "command") {
        if (!command)
            reader.fail("missing field `command`");
        else
            step = MacroCommandStep{*command};
    } else {
        reader.fail(fmt::format("unknown variant `{}`, expected `key` or `command`", error_excerpt(*kind)));
    }
}

}  // namespace

void read_macro_steps(JsonReader& reader, std::vector<MacroStep>& steps) {
    if (reader.peek() != Token::begin_array) {
        reader.fail_invalid_type("a sequence");
        return;
    }
    // Cleared only after the type check, so the array replaces earlier steps, while a value of the
    // wrong type leaves them alone.
    steps.clear();
    reader.begin_array();
    while (reader.next_element()) {
        MacroStep step;
        read_macro_step(reader, step);
        // A failed step is not appended; the ones before it remain in the vector.
        if (!reader.ok()) return;
        steps.push_back(std::move(step));
    }
}

// Logins without data may be written as a bare name or as an object with a null value, so "agent"
// and {"agent": null} give the same result. The private key login needs the object form, because
// its value is a record with the path.
void read_sftp_authentication(JsonReader& reader, SftpAuthentication& value) {
    static constexpr std::array<std::string_view, 3> kinds = {"agent", "password", "private_key"};
    const auto unknown = [&](const std::string& name) {
        reader.fail(fmt::format("unknown variant `{}`, expected {}", error_excerpt(name), expected_names(kinds)));
    };
    switch (reader.peek()) {
        case Token::string: {
            const std::string name = reader.take_string();
            // private_key is a known name here but has no place for its path, so it gets its own
            // message instead of the unknown-variant one.
            if (name == "agent")
                value = SftpAgentLogin{};
            else if (name == "password")
                value = SftpPasswordLogin{};
            else if (name == "private_key")
                reader.fail("invalid type: unit variant, expected struct variant");
            else
                unknown(name);
            return;
        }
        case Token::begin_object: {
            reader.begin_object();
            std::string name;
            if (!reader.next_key(name)) {
                reader.fail_invalid_type("string or map");
                return;
            }
            if (name == "agent" || name == "password") {
                if (reader.peek() != Token::null) {
                    reader.fail_invalid_type("unit variant");
                    return;
                }
                reader.take_scalar();
                if (name == "agent")
                    value = SftpAgentLogin{};
                else
                    value = SftpPasswordLogin{};
            } else if (name == "private_key") {
                SftpPrivateKeyLogin login;
                // A missing path is reported by read_value, since the record layout marks it as
                // required.
                read_value(reader, login);
                value = std::move(login);
            } else {
                unknown(name);
                return;
            }
            // The object names exactly one login, so a further member is an error.
            reader.expect_end_of_object();
            return;
        }
        default:
            // The test keeps an error that the reader already holds from being reported as a
            // missing value.
            if (reader.ok()) reader.fail("expected value");
            return;
    }
}

// 52 texts by command name, or up to 52 texts in id order; absent ones keep their value.
void read_shortcuts(JsonReader& reader, ShortcutPreferences& value) {
    const Token token = reader.peek();
    if (token == Token::begin_object) {
        reader.begin_object();
        // Needed because the texts already hold values before reading, so a filled text says
        // nothing about whether its key came before.
        std::bitset<shortcut_command_count> seen;
        std::string key;
        while (reader.next_key(key)) {
            // The position in shortcut_commands doubles as the index into value.texts; reaching
            // the count means the name is unknown, and its value is skipped.
            std::size_t id = 0;
            while (id < shortcut_command_count && shortcut_commands[id].field != key) ++id;
            if (id == shortcut_command_count) {
                reader.skip_value();
                continue;
            }
            if (seen[id]) {
                reader.fail(fmt::format("duplicate field `{}`", error_excerpt(key)));
                return;
            }
            seen[id] = true;
            read_value(reader, value.texts[id]);
        }
    } else if (token == Token::begin_array) {
        reader.begin_array();
        for (std::size_t id = 0; id < shortcut_command_count; ++id) {
            // A shorter array ends here, and the remaining commands keep the texts they had.
            if (!reader.next_element()) return;
            read_value(reader, value.texts[id]);
        }
        // The loop has taken one text for each command, so further elements are an error.
        reader.expect_end_of_array();
    } else {
        reader.fail_invalid_type("struct ShortcutPreferences");
    }
}

}  // namespace quillmark::json

namespace quillmark {

// Starting from the defaults is what gives members absent from the text their value. The end of
// the input is not checked, so a caller can read settings out of a larger document.
std::expected<Settings, std::string> deserialize_settings(json::JsonReader& reader) {
    Settings settings = default_settings();
    json::read_value(reader, settings);
    if (!reader.ok()) return std::unexpected(reader.error());
    return settings;
}

std::expected<Settings, std::string> deserialize_settings_text(std::string_view text) {
    json::JsonReader reader(text);
    auto settings = deserialize_settings(reader);
    if (!settings) return settings;
    // Runs only after a good record and can still fail the reader, which is why ok() is asked once
    // more.
    reader.finish();
    if (!reader.ok()) return std::unexpected(reader.error());
    return settings;
}

// Reads one profile on its own, checking its layout but not calling sftp_profile_is_valid; that
// judgement is left to the caller.
std::expected<SftpProfile, std::string> sftp_profile_from_json(std::string_view text) {
    json::JsonReader reader(text);
    SftpProfile profile;
    json::read_value(reader, profile);
    if (reader.ok()) reader.finish();
    if (!reader.ok()) return std::unexpected(reader.error());
    return profile;
}

}  // namespace quillmark
