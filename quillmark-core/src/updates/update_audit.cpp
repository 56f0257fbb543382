/*
 * Appends one JSON line per update event to a log kept beside the settings file.
 * append_update_audit_record drives the work: it prepares the private folder, rolls over a log
 * that has grown too large, removes the environment's update token from the message, and has
 * update_audit_line build the record from cleaned fields. The token has to go first, because the
 * later masking joins words and cuts the length, after which a token might no longer match whole.
 * A failure at any step ends the call silently, so callers never learn that a record was lost.
 */
#include "quillmark/updates/update_audit.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <ctime>
#include <system_error>

#include "quillmark/base/private_files.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/json/json_writer.hpp"
#include "quillmark/updates/update_settings.hpp"

namespace quillmark {

namespace {

std::string lower_ascii(std::string_view text) { return ascii_lower(text); }

// Shorter tokens are left alone: replacing them would garble ordinary words of the message.
constexpr std::size_t scrubbed_token_minimum = 8;

// The message with every occurrence of the update token replaced, whatever text carried it.
std::string without_update_token(std::string_view message) {
    std::string text(message);
    const auto token = update_token_from_environment();
    if (!token) return text;
    // The message may quote the token without the white space around the variable's value, so the
    // trimmed form is searched for.
    const std::string_view value = trim_unicode(*token);
    if (value.size() < scrubbed_token_minimum) return text;
    for (auto at = text.find(value); at != std::string::npos; at = text.find(value, at))
        text.replace(at, value.size(), "[REDACTED]");
    return text;
}

}  // namespace

// The limit counts the scalars kept, not bytes, and dropped control characters do not use it up:
// "a\nbc" with a limit of 2 gives "ab".
std::string sanitize_audit_field(std::string_view text, std::size_t limit) {
    std::string kept;
    std::size_t count = 0;
    for (const char32_t c : utf8_scalars(text)) {
        if (is_control_character(c)) continue;
        if (count == limit) break;
        append_utf8(kept, c);
        ++count;
    }
    return kept;
}

// Words are split at white space and rejoined with single spaces, so a message of several lines
// becomes one. "Password=abc  now" comes out as "Password=[REDACTED] now".
std::string mask_audit_message(std::string_view text) {
    std::string joined;
    std::string word;
    auto finish_word = [&] {
        if (word.empty()) return;
        const std::string lower = lower_ascii(word);
        for (const std::string_view prefix : {"token=", "authorization=", "password=", "api_key="}) {
            if (lower.starts_with(prefix)) {
                // The comparison uses the lowered copy, but the name before the equals sign is
                // kept as it was written.
                word = word.substr(0, word.find('=')) + "=[REDACTED]";
                break;
            }
        }
        if (!joined.empty()) joined.push_back(' ');
        joined += word;
        word.clear();
    };
    for (const char32_t c : utf8_scalars(text)) {
        if (c == U'\r' || c == U'\n' || is_unicode_white_space(c)) {
            finish_word();
        } else {
            append_utf8(word, c);
        }
    }
    finish_word();
    // Cutting comes last, so the limit applies to the masked text rather than to the raw input.
    return std::string(cut_to_scalars(joined, update_audit_message_limit));
}

std::string update_audit_line(std::string_view event, std::string_view outcome,
                              const std::optional<std::string>& version, std::string_view message,
                              std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // gmtime_r counts years from 1900 and months from 0, so 2025 arrives as 125 and January as 0.
    const std::string timestamp = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900,
                                              utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    json::JsonWriter writer(json::Layout::compact);
    writer.begin_object();
    writer.key("event");
    writer.string(sanitize_audit_field(event, 80));
    writer.key("message");
    writer.string(mask_audit_message(message));
    writer.key("outcome");
    writer.string(sanitize_audit_field(outcome, 32));
    writer.key("schema");
    writer.unsigned_number(1);
    writer.key("timestamp");
    writer.string(timestamp);
    writer.key("version");
    // A null keeps "no version known" apart from a version that is an empty string.
    if (version)
        writer.string(sanitize_audit_field(*version, 64));
    else
        writer.null();
    writer.end_object();
    return writer.take_text();
}

std::filesystem::path update_audit_log_path(const std::filesystem::path& settings_path) {
    return settings_path.parent_path() / "updates" / "update-audit.jsonl";
}

void append_update_audit_record(const std::optional<std::filesystem::path>& settings_path, std::string_view event,
                                std::string_view outcome, const std::optional<std::string>& version,
                                std::string_view message, std::chrono::system_clock::time_point now) {
    if (!settings_path || !settings_path->has_parent_path()) return;
    const auto log = update_audit_log_path(*settings_path);
    if (!create_private_folders(log.parent_path())) return;
    std::error_code error;
    // A log that does not exist yet sets the error, which skips the rollover and lets the open
    // below create the file.
    const auto size = std::filesystem::file_size(log, error);
    if (!error && size >= update_audit_rollover_bytes) {
        auto older = log;
        // Only one older log is kept: update-audit.jsonl becomes update-audit.jsonl.1, and the
        // previous one is removed first. Removing a file that is not there counts as success.
        older.replace_extension("jsonl.1");
        std::filesystem::remove(older, error);
        if (error) return;
        std::filesystem::rename(log, older, error);
        if (error) return;
    }
    const std::string line = update_audit_line(event, outcome, version, without_update_token(message), now) + "\n";
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, private_file_mode);
    if (fd < 0) return;
    // The mode given to open applies only to a new file, so one that already existed is narrowed
    // here before anything is written to it.
    if (!narrow_to_private(fd)) {
        ::close(fd);
        return;
    }
    std::string_view rest = line;
    // One write may take only part of the line, so the rest is offered again until nothing is
    // left.
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(fd);
}

}  // namespace quillmark
