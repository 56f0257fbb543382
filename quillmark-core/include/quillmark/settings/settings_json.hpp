// settings.json as text: the strict reader of the whole record (object or positional form,
// unknown keys skipped, missing keys defaulted, everything else refused with the reader's
// message and position) and the writer of the exact document (two-space indentation, the 45
// keys in record order, no line break after the closing brace).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "quillmark/json/json_reader.hpp"
#include "quillmark/json/json_writer.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {

// Reads one value from the reader into a record that starts as default_settings. Enforces
// widths and forms only: no ranges, no version check.
[[nodiscard]] std::expected<Settings, std::string> deserialize_settings(json::JsonReader& reader);
// The whole text: one value and nothing but white space after it.
[[nodiscard]] std::expected<Settings, std::string> deserialize_settings_text(std::string_view text);

void serialize_settings(const Settings& settings, json::JsonWriter& writer);
// The pretty document; fails only with "path contains invalid UTF-8 characters".
[[nodiscard]] std::expected<std::string, std::string> settings_to_json(const Settings& settings);

// One element of `remote_sftp_profiles` on its own, read and written as the settings file holds it.
[[nodiscard]] std::expected<SftpProfile, std::string> sftp_profile_from_json(std::string_view text);
// Compact; fails like the settings writer on a key path that is not UTF-8.
[[nodiscard]] std::expected<std::string, std::string> sftp_profile_to_json(const SftpProfile& profile);

}  // namespace quillmark
