/*
 * Chooses a document's language from an override name, then the user languages' extensions, then
 * the built-in path lookup. An override matching a built-in or user language's name ends the
 * search. One that matches nothing is ignored, and the path decides. Without a path either, the
 * result is a default ResolvedLanguage.
 */
#include "quillmark/syntax/language_resolution.hpp"

#include <algorithm>
#include <ranges>

namespace quillmark {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The text after the last "." of the file name, lower-cased; none for "name", ".hidden" and "..".
std::optional<std::string> lowered_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension. "a.tar.GZ" gives "gz", while "a."
    // passes this test and gives an empty extension.
    if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
    std::string extension = name.substr(dot + 1);
    std::ranges::transform(extension, extension.begin(), ascii_lower);
    return extension;
}

}  // namespace

ResolvedLanguage resolve_document_language(const std::optional<std::filesystem::path>& path,
                                           std::span<const UserLanguage> user_languages,
                                           const std::optional<std::string>& override_name) {
    if (override_name) {
        for (const LanguageId language : all_languages()) {
            // The user_defined entry covers user languages as a group, so its label must not
            // match; the loop below compares their own names.
            if (language == LanguageId::user_defined) continue;
            const std::string_view display = language_display_name(language);
            if (equal_ignoring_ascii_case(display, *override_name)) {
                return ResolvedLanguage{std::nullopt, language, std::string(display)};
            }
        }
        for (const UserLanguage& user : user_languages) {
            if (equal_ignoring_ascii_case(user.name, *override_name)) {
                return ResolvedLanguage{user, LanguageId::user_defined, user.name};
            }
        }
    }
    if (!path) return {};
    if (const std::optional<std::string> extension = lowered_extension(*path)) {
        // A later user language wins over an earlier one for the same extension.
        for (const UserLanguage& user : std::views::reverse(user_languages)) {
            // Only the file's extension was lower-cased, so user extensions match when stored in
            // lower case and without the dot.
            if (std::ranges::find(user.extensions, *extension) != user.extensions.end()) {
                return ResolvedLanguage{user, LanguageId::user_defined, std::nullopt};
            }
        }
    }
    return ResolvedLanguage{std::nullopt, language_from_path(path), std::nullopt};
}

// Returns the display name, the form resolve_document_language compares with. An unknown name
// passes unchanged and can still match a user language.
std::string launch_language_override(std::string_view name) {
    if (const auto language = language_from_name(name)) return std::string(language_display_name(*language));
    return std::string(name);
}

}  // namespace quillmark
