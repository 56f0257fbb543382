/*
 * Parses, checks and repairs the two lists of file extensions, one for sessions and one for
 * project workspaces. Typed text goes through parse_extension_list, which reports the first
 * problem as an error, while lists already held in preferences go through
 * normalize_extension_preferences, which drops bad entries and restores defaults without failing.
 * Both paths rely on check_extension_entry for what an entry may look like, and it returns entries
 * in lower case without a leading dot. has_session_extension then matches file names against the
 * session list.
 */
#include "quillmark/preferences/session_extensions.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

constexpr std::size_t max_typed_list_bytes = 1040;

std::string_view list_name(ExtensionListKind kind) {
    return kind == ExtensionListKind::session ? "session" : "project-workspace";
}

bool contains_ascii_case(const std::vector<std::string>& list, std::string_view entry) {
    const std::string lower = ascii_lower(entry);
    return std::any_of(list.begin(), list.end(), [&](const std::string& other) { return ascii_lower(other) == lower; });
}

}  // namespace

SessionExtensionPreferences default_session_extension_preferences() { return SessionExtensionPreferences{}; }

std::string extension_list_error_text(const ExtensionListError& error) {
    using Kind = ExtensionListError::Kind;
    const std::string_view name = list_name(error.list);
    switch (error.kind) {
        case Kind::empty:
            return fmt::format("the {} extension list must contain at least one extension", name);
        case Kind::too_many_entries:
            return fmt::format("the {} extension list is limited to {} entries", name, max_extensions_per_set);
        case Kind::too_long:
            return fmt::format("the {} extension list is too long; at most {} bytes are accepted", name,
                               max_typed_list_bytes);
        case Kind::invalid_entry:
            return fmt::format(
                "{} extension {} is invalid; use 1-64 ASCII letters, digits, '.', '-', '_', or '+' without path "
                "separators",
                name, error.position);
        case Kind::overlap:
            // Overlap concerns both lists at once, so the list recorded in the error is not used.
            return "session and project-workspace extension lists must not overlap";
    }
    return {};
}

// Returns the canonical spelling, or nothing if the entry is unusable. One leading dot is
// optional: ".TXT" and "txt" both give "txt", but "..txt" still starts with a dot after the first
// is removed and is refused. Inner single dots are allowed, as in "tar.gz".
std::optional<std::string> check_extension_entry(std::string_view text) {
    if (text.starts_with('.')) text.remove_prefix(1);
    if (text.empty() || text.size() > 64 || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string_view::npos) {
        return std::nullopt;
    }
    for (const char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                             c == '-' || c == '.' || c == '_';
        if (!allowed) return std::nullopt;
    }
    return ascii_lower(text);
}

std::optional<std::string> normalize_extension(std::string_view text) { return check_extension_entry(text); }

// Splits at commas, semicolons and Unicode white space, then validates and merges the pieces. For
// example "TXT, .txt;md" gives three pieces and the list "txt", "md". Required entries that were
// not typed are appended at the end.
std::expected<std::vector<std::string>, ExtensionListError> parse_extension_list(
    std::string_view text, ExtensionListKind kind, std::span<const std::string_view> required) {
    using Kind = ExtensionListError::Kind;
    if (text.size() > max_typed_list_bytes) return std::unexpected(ExtensionListError{Kind::too_long, kind});
    std::vector<std::string> pieces;
    std::string current;
    // Decoding whole scalars lets white space outside ASCII act as a separator.
    for (const char32_t c : utf8_scalars(text)) {
        if (c == ',' || c == ';' || is_unicode_white_space(c)) {
            // Empty pieces are skipped, so repeated or trailing separators do no harm. The clear
            // that follows gives the moved-from string a known state again.
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
        } else {
            append_utf8(current, c);
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    std::vector<std::string> list;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The limit counts typed pieces before duplicates are merged, so repeats use up places
        // too.
        if (i == max_extensions_per_set) return std::unexpected(ExtensionListError{Kind::too_many_entries, kind});
        auto entry = check_extension_entry(pieces[i]);
        // The reported position counts from 1 among the non-empty pieces.
        if (!entry) return std::unexpected(ExtensionListError{Kind::invalid_entry, kind, i + 1});
        if (!contains_ascii_case(list, *entry)) list.push_back(std::move(*entry));
    }
    // Tested before the required entries are added; otherwise they would hide that nothing was
    // typed.
    if (list.empty()) return std::unexpected(ExtensionListError{Kind::empty, kind});
    for (const std::string_view entry : required) {
        if (!contains_ascii_case(list, entry)) list.emplace_back(entry);
    }
    // The required entries may have pushed a list that was within the limit over it.
    if (list.size() > max_extensions_per_set) return std::unexpected(ExtensionListError{Kind::too_many_entries, kind});
    return list;
}

bool lists_overlap(const std::vector<std::string>& session, const std::vector<std::string>& project_workspace) {
    return std::any_of(session.begin(), session.end(),
                       [&](const std::string& entry) { return contains_ascii_case(project_workspace, entry); });
}

// Repairs a list in place: it looks at no more than the first max_extensions_per_set entries,
// drops invalid and repeated ones, and makes sure that the defaults are present. Comparisons are
// exact, which works because kept entries are already in lower case; the defaults must be spelled
// that way too.
void normalize_extension_list(std::vector<std::string>& list, std::span<const std::string_view> defaults) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < list.size() && i < max_extensions_per_set; ++i) {
        auto extension = check_extension_entry(list[i]);
        if (!extension) continue;
        if (std::find(kept.begin(), kept.end(), *extension) != kept.end()) continue;
        kept.push_back(std::move(*extension));
    }
    // Counted afresh on each turn of the loop below, because the entry removed from the end may
    // itself be a default. Removing one raises the count by one, so the total stays the same and
    // the loop goes on to an earlier entry.
    const auto missing = [&] {
        return static_cast<std::size_t>(std::count_if(defaults.begin(), defaults.end(), [&](std::string_view entry) {
            return std::find(kept.begin(), kept.end(), entry) == kept.end();
        }));
    };
    while (!kept.empty() && kept.size() + missing() > max_extensions_per_set) kept.pop_back();
    for (const std::string_view entry : defaults) {
        if (std::find(kept.begin(), kept.end(), entry) == kept.end()) kept.emplace_back(entry);
    }
    list = std::move(kept);
}

void normalize_extension_preferences(SessionExtensionPreferences& extensions) {
    const auto both_lists = [&] {
        normalize_extension_list(extensions.session, default_session_extensions);
        normalize_extension_list(extensions.project_workspace, default_project_workspace_extensions);
    };
    // The first pass brings entries to lower case, which the exact comparisons below depend on.
    both_lists();
    std::erase_if(extensions.session, [](const std::string& entry) { return entry == "workspace" || entry == "xml"; });
    std::erase(extensions.project_workspace, "qmsession");
    // An extension found in both lists stays with the session list.
    std::erase_if(extensions.project_workspace, [&](const std::string& entry) {
        return std::find(extensions.session.begin(), extensions.session.end(), entry) != extensions.session.end();
    });
    // Runs again because the removals above may have taken out defaults, which this pass puts
    // back.
    both_lists();
}

bool has_session_extension(const std::filesystem::path& path, const std::vector<std::string>& session) {
    const std::string name = path.filename().string();
    if (name.empty() || !is_valid_utf8(name)) return false;
    const std::string lower = ascii_lower(name);
    return std::any_of(session.begin(), session.end(), [&](const std::string& extension) {
        // The two extra characters are the dot and at least one character before it: "a.txt"
        // matches "txt", but ".txt" does not. Comparing the end of the name, rather than the part
        // after the last dot, lets extensions such as "tar.gz" match.
        return lower.size() >= extension.size() + 2 && lower[lower.size() - extension.size() - 1] == '.' &&
               std::string_view(lower).substr(lower.size() - extension.size()) == ascii_lower(extension);
    });
}

}  // namespace quillmark
