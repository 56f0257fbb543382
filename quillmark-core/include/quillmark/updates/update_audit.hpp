// The update audit log: `updates/update-audit.jsonl` beside the settings file, one compact JSON
// object a line with its members in alphabetical order, rolled over to one older generation
// once it reached 1 MiB. Values are cleaned and cut; in the message, words that begin with a
// credential prefix keep only their name, and the update token itself never appears. Best effort: nothing reports a
// failure. Written on the window thread only (no lock).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

inline constexpr std::uintmax_t update_audit_rollover_bytes = 1'048'576;
inline constexpr std::size_t update_audit_message_limit = 2'048;

// Drops U+0000–U+001F and U+007F–U+009F, then keeps at most `limit` characters.
[[nodiscard]] std::string sanitize_audit_field(std::string_view text, std::size_t limit);
// Line breaks to blanks, words joined by one blank, credential prefixes masked, 2,048 characters.
[[nodiscard]] std::string mask_audit_message(std::string_view text);
// One line (without its LF) as it is written.
[[nodiscard]] std::string update_audit_line(std::string_view event, std::string_view outcome,
                                            const std::optional<std::string>& version, std::string_view message,
                                            std::chrono::system_clock::time_point now);

[[nodiscard]] std::filesystem::path update_audit_log_path(const std::filesystem::path& settings_path);

void append_update_audit_record(const std::optional<std::filesystem::path>& settings_path, std::string_view event,
                                std::string_view outcome, const std::optional<std::string>& version,
                                std::string_view message,
                                std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace quillmark
