/*
 * Turns settings text into a record of the current schema version and words the errors for
 * display. The text is deserialised, a version newer than the supported one is refused, and older
 * records are migrated, stamped and normalised, in that order. Migration needs the version the
 * text was stored with, and normalisation must follow it because it derives editor.auto_indent
 * from the mode that migration sets.
 */
#include "quillmark/settings/settings_load.hpp"

#include <fmt/format.h>

#include "quillmark/settings/settings_json.hpp"
#include "quillmark/settings/settings_normalize.hpp"

namespace quillmark {

std::string settings_error_text(const SettingsError& error) {
    switch (error.kind) {
        case SettingsError::Kind::io:
            return fmt::format("could not read or write settings: {}", error.detail);
        case SettingsError::Kind::json:
            return fmt::format("settings contain invalid JSON: {}", error.detail);
        case SettingsError::Kind::unsupported_version:
            return fmt::format("settings version {} is newer than this Quillmark build supports", error.version);
    }
    return {};
}

void migrate_settings(Settings& settings, std::uint32_t stored_version) {
    // Up to version 41 the flag decides the mode: true becomes advanced and false becomes none.
    if (stored_version <= 41) {
        settings.indentation.auto_indent_mode =
            settings.editor.auto_indent ? AutoIndentMode::advanced : AutoIndentMode::none;
    }
    // Only the exact old chord is moved, so a chord the user chose stays.
    if (stored_version <= 30 && settings.shortcuts[ShortcutCommand::save_document_as] == "Primary+Shift+S") {
        settings.shortcuts[ShortcutCommand::save_document_as] = "Primary+Alt+S";
    }
}

std::expected<Settings, SettingsError> parse_settings_json(std::string_view bytes) {
    auto settings = deserialize_settings_text(bytes);
    if (!settings) return std::unexpected(SettingsError{SettingsError::Kind::json, settings.error()});
    const std::uint32_t stored_version = settings->version;
    if (stored_version > settings_schema_version) {
        return std::unexpected(SettingsError{SettingsError::Kind::unsupported_version, {}, stored_version});
    }
    migrate_settings(*settings, stored_version);
    settings->version = settings_schema_version;
    normalize_settings(*settings);
    return std::move(*settings);
}

}  // namespace quillmark
