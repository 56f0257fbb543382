/*
 * Brings saved editing settings into a usable form and checks incoming text for them. The
 * normalize functions repair or drop bad values without an error message, while the parse and
 * validate functions hand one back. Link schemes share one path: built-in and custom entries are
 * reduced by the same function to a lowercase name and one colon, so they can be compared as plain
 * strings.
 */
#include "quillmark/preferences/editing_preferences.hpp"

#include <algorithm>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

DateTimePreferences default_date_time_preferences() { return DateTimePreferences{}; }

// Only a blank format falls back to the default, which is copied uncut; other text keeps its
// surrounding spaces and is cut to 128 scalars.
void normalize_date_time_format(std::string& format, std::string_view default_format) {
    if (trim_unicode(format).empty()) {
        format = default_format;
        return;
    }
    format = std::string(cut_to_scalars(format, 128));
}

void normalize_delimiter_preferences(DelimiterPreferences& preferences) {
    std::vector<char32_t> kept;
    for (const char32_t c : utf8_scalars(preferences.additional_word_characters)) {
        // The limit counts characters already kept, so control characters and repeats take up no
        // room.
        if (kept.size() == 32) break;
        if (is_control_character(c) || std::find(kept.begin(), kept.end(), c) != kept.end()) continue;
        kept.push_back(c);
    }
    std::string text;
    for (const char32_t c : kept) append_utf8(text, c);
    preferences.additional_word_characters = std::move(text);
    // One bad side resets both, so a custom '[' is not left paired with a default ')'.
    if (is_control_character(preferences.open) || is_control_character(preferences.close)) {
        preferences.open = U'(';
        preferences.close = U')';
    }
}

// The text is not trimmed, so "( " counts as two characters and is refused.
std::expected<char32_t, std::string> parse_delimiter_char(std::string_view text, std::string_view label) {
    const std::vector<char32_t> chars = utf8_scalars(text);
    if (chars.empty()) return std::unexpected(std::string(label) + " delimiter is required.");
    if (chars.size() > 1 || is_control_character(chars[0])) {
        return std::unexpected(std::string(label) + " delimiter must be one printable character.");
    }
    return chars[0];
}

const std::array<std::string_view, 28> builtin_link_schemes = {
    "ftp://",  "http://", "https://", "mailto:",  "file://", "svn://",    "cvs://",    "git://",   "imap://", "irc://",
    "irc6://", "ircs://", "ldap://",  "ldaps://", "news:",   "telnet://", "gopher://", "ssh://",   "sftp://", "smb://",
    "skype:",  "snmp://", "spotify:", "steam://", "sms:",    "slack://",  "chrome://", "bitcoin:",
};

std::optional<std::string> normalize_link_scheme(std::string_view text) {
    text = trim_unicode(text);
    while (text.ends_with('/')) text.remove_suffix(1);
    while (text.ends_with(':')) text.remove_suffix(1);
    if (text.empty() || text.size() > 32) return std::nullopt;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(text.front())) return std::nullopt;
    for (const char c : text) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return ascii_lower(text) + ":";
}

std::vector<std::string> normalize_custom_link_schemes(const std::vector<std::string>& schemes) {
    std::vector<std::string> kept;
    for (const std::string& entry : schemes) {
        if (kept.size() == 32) break;
        auto scheme = normalize_link_scheme(entry);
        if (!scheme) continue;
        const bool builtin =
            std::any_of(builtin_link_schemes.begin(), builtin_link_schemes.end(),
                        [&](std::string_view prefix) { return normalize_link_scheme(prefix) == scheme; });
        if (builtin || std::find(kept.begin(), kept.end(), *scheme) != kept.end()) continue;
        kept.push_back(std::move(*scheme));
    }
    return kept;
}

std::string default_search_url_template() { return "https://www.google.com/search?q={query}"; }

std::optional<std::string> validate_search_url_template(std::string_view text) {
    text = trim_unicode(text);
    if (text.size() > 2048) return std::string("The search URL template is too long");
    if (!text.starts_with("https://") && !text.starts_with("http://"))
        return std::string("The search URL template must start with http:// or https://");
    if (text.find("{query}") == std::string_view::npos)
        return std::string("The search URL template must contain {query}");
    return std::nullopt;
}

}  // namespace quillmark
