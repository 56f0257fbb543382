/*
 * Checks, tidies and splits external commands, and words their errors. Normalizing one command
 * trims its text fields, rewrites the shortcut in a uniform form, checks lengths and NUL
 * characters, then test-splits the arguments, stopping at the first error. Normalizing a saved
 * list runs entries through that until the cap is reached, drops those that fail and settles name
 * and shortcut clashes in favour of the earlier entry. Errors travel as a kind plus a few details
 * and become text in a single function.
 */
#include "quillmark/preferences/external_command.hpp"

#include <fmt/format.h>

#include <set>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/preferences/saved_names.hpp"
#include "quillmark/preferences/shortcuts.hpp"

namespace quillmark {

// What error.text holds depends on the kind: a field label for required, contains_nul and
// too_long, but already worded parser text for invalid_shortcut.
std::string external_command_error_text(const ExternalCommandError& error) {
    using Kind = ExternalCommandError::Kind;
    switch (error.kind) {
        case Kind::required:
            return fmt::format("{} is required", error.text);
        case Kind::contains_nul:
            return fmt::format("{} contains an invalid NUL character", error.text);
        case Kind::too_long:
            return fmt::format("{} contains {} characters; the maximum is {}", error.text, error.count, error.maximum);
        case Kind::invalid_shortcut:
            return fmt::format("invalid shortcut: {}", error.text);
        case Kind::unclosed_quote:
            return fmt::format("argument list contains an unclosed {} quote", error.quote);
        case Kind::unclosed_variable:
            return "template contains an unclosed variable";
        case Kind::no_such_variable:
            return fmt::format("unknown command variable $({})", error.text);
        case Kind::unavailable_variable:
            return fmt::format("command variable $({}) is unavailable in the current editor context", error.text);
        case Kind::working_directory_missing:
            return fmt::format("working directory does not exist or is not a folder: {}", error.text);
        case Kind::start_failed:
            return fmt::format("could not start {}", error.text);
        case Kind::inspect_failed:
            return fmt::format("could not inspect the external process: {}", error.text);
        case Kind::stop_failed:
            return fmt::format("could not stop the external process: {}", error.text);
        case Kind::pipes_missing:
            return "the external process did not expose its output pipes";
        case Kind::read_failed:
            return fmt::format("could not read external command output: {}", error.text);
        case Kind::reader_stopped:
            return "an external output reader stopped unexpectedly";
    }
    return {};
}

// The required check rejects only an empty string, so callers must trim first or a field of spaces
// would pass. The maximum counts Unicode scalars, not bytes, and is inclusive: with a limit of 64,
// 64 characters pass and 65 fail.
std::expected<void, ExternalCommandError> validate_command_field(std::string_view label, std::string_view text,
                                                                 std::size_t maximum, bool required) {
    using Kind = ExternalCommandError::Kind;
    if (required && text.empty()) return std::unexpected(ExternalCommandError{Kind::required, std::string(label)});
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(ExternalCommandError{Kind::contains_nul, std::string(label)});
    const std::size_t count = utf8_scalar_count(text);
    if (count > maximum)
        return std::unexpected(ExternalCommandError{Kind::too_long, std::string(label), count, maximum});
    return {};
}

// Walks the line once, building one argument in current, with quote holding the open quote
// character or 0. Quotes are removed and need not surround a whole argument: --name="a b"c gives
// the single argument --name=a bc.
std::expected<std::vector<std::string>, ExternalCommandError> split_command_arguments(std::string_view line) {
    std::vector<std::string> arguments;
    std::string current;
    // Tells an empty argument from no argument: '' sets it without adding text, so an empty string
    // is pushed, while a run of spaces pushes nothing.
    bool started = false;
    char quote = 0;
    const std::vector<char32_t> chars = utf8_scalars(line);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        const bool has_next = i + 1 < chars.size();
        const char32_t next = has_next ? chars[i + 1] : 0;
        if (quote == 0) {
            if (c == '"' || c == '\'') {
                quote = static_cast<char>(c);
                started = true;
            } else if (c == '\\') {
                if (has_next && (is_unicode_white_space(next) || next == '"' || next == '\'' || next == '\\')) {
                    append_utf8(current, next);
                    ++i;
                } else {
                    current += '\\';
                }
                started = true;
            } else if (is_unicode_white_space(c)) {
                if (started) arguments.push_back(std::move(current));
                current.clear();
                started = false;
            } else {
                append_utf8(current, c);
                started = true;
            }
        } else if (quote == '"') {
            if (c == '"') {
                quote = 0;
            } else if (c == '\\' && has_next && (next == '"' || next == '\\')) {
                // Because \" is an escape here, a line ending in "C:\my dir\" leaves the quote
                // open and gives an unclosed_quote error.
                append_utf8(current, next);
                ++i;
            } else {
                append_utf8(current, c);
            }
        } else {
            // Single quotes have no escapes, so a backslash is kept as it is and the next single
            // quote ends the section.
            if (c == '\'')
                quote = 0;
            else
                append_utf8(current, c);
        }
    }
    if (quote != 0) {
        ExternalCommandError error{ExternalCommandError::Kind::unclosed_quote};
        error.quote = quote;
        return std::unexpected(error);
    }
    if (started) arguments.push_back(std::move(current));
    return arguments;
}

std::expected<ExternalCommand, ExternalCommandError> normalize_external_command(const ExternalCommand& command) {
    ExternalCommand out;
    out.name = trim_unicode(command.name);
    const std::string_view shortcut = trim_unicode(command.shortcut);
    if (!shortcut.empty()) {
        // Parsed before the other fields are checked, so a bad shortcut is what gets reported even
        // when the name is missing too.
        const auto chord = parse_shortcut(shortcut);
        if (!chord) {
            return std::unexpected(ExternalCommandError{ExternalCommandError::Kind::invalid_shortcut,
                                                        shortcut_parse_error_text(chord.error())});
        }
        out.shortcut = shortcut_to_string(*chord);
    }
    out.program = trim_unicode(command.program);
    out.arguments = trim_unicode(command.arguments);
    out.working_directory = trim_unicode(command.working_directory);
    out.capture_output = command.capture_output;
    if (auto ok = validate_command_field("Command name", out.name, 64, true); !ok) return std::unexpected(ok.error());
    if (auto ok = validate_command_field("Program", out.program, 2048, true); !ok) return std::unexpected(ok.error());
    if (auto ok = validate_command_field("Arguments", out.arguments, 8192, false); !ok)
        return std::unexpected(ok.error());
    if (auto ok = validate_command_field("Working directory", out.working_directory, 2048, false); !ok)
        return std::unexpected(ok.error());
    // The pieces are discarded; arguments stay stored as one line, and this only proves that the
    // line can be split.
    if (auto split = split_command_arguments(out.arguments); !split) return std::unexpected(split.error());
    return out;
}

void normalize_saved_external_commands(std::vector<ExternalCommand>& commands) {
    std::vector<ExternalCommand> kept;
    std::set<std::string> names;
    for (ExternalCommand& command : commands) {
        if (kept.size() == max_saved_external_commands) break;
        const std::string_view shortcut = trim_unicode(command.shortcut);
        // Cleared beforehand because normalize_external_command fails on a bad shortcut, which
        // would cost the whole command instead of just its shortcut.
        if (!shortcut.empty() && !parse_shortcut(shortcut)) command.shortcut.clear();
        auto normalized = normalize_external_command(command);
        if (!normalized) continue;
        // Names are claimed only by commands that passed, so a broken entry cannot push out a
        // later good one of the same name.
        if (!names.insert(fold_saved_name(normalized->name)).second) continue;
        kept.push_back(std::move(*normalized));
    }
    // Compared by the keys they fire on, so "Primary+R" and "Ctrl+R" count as one chord.
    std::set<std::string> shortcuts;
    for (ExternalCommand& command : kept) {
        if (command.shortcut.empty()) continue;
        const auto chord = parse_shortcut(command.shortcut);
        // A clash costs the later command its shortcut, not its place in the list.
        if (!chord || !shortcuts.insert(shortcut_to_windows_text(*chord)).second) command.shortcut.clear();
    }
    commands = std::move(kept);
}

}  // namespace quillmark
