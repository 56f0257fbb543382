// From the bytes of a settings file to the record in use: strict reading, the schema-version
// check, the migrations of older schemas (≤ 41: indentation mode from the editor flag;
// ≤ 30: the old Save As chord) and the normalisation. Settings errors carry their exact texts.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "quillmark/settings/settings.hpp"

namespace quillmark {

struct SettingsError {
    enum class Kind : std::uint8_t { io, json, unsupported_version };
    Kind kind;
    std::string detail;         // the system's or the JSON reader's message
    std::uint32_t version = 0;  // for unsupported_version
    bool operator==(const SettingsError&) const = default;
};

// "could not read or write settings: …", "settings contain invalid JSON: …",
// "settings version N is newer than this Quillmark build supports".
[[nodiscard]] std::string settings_error_text(const SettingsError& error);

// Applies the migrations for a record read from a file of schema `stored_version`.
void migrate_settings(Settings& settings, std::uint32_t stored_version);

[[nodiscard]] std::expected<Settings, SettingsError> parse_settings_json(std::string_view bytes);

}  // namespace quillmark
