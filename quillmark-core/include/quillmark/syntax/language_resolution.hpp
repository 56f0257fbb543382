// Which language a document uses: a built-in language or a user-defined one, decided from an
// optional language name chosen for the document, the user-defined languages of the settings
// and the document's path. Pure; resolution cannot fail (a name that matches nothing falls back
// to detection from the path).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quillmark/languages/language.hpp"
#include "quillmark/languages/user_language.hpp"

namespace quillmark {

struct ResolvedLanguage {
    std::optional<UserLanguage> user_language;  // present exactly when the language is User defined
    LanguageId language = LanguageId::plain_text;
    // The matched name when an override name matched; none when detected from the path.
    std::optional<std::string> name;
};

[[nodiscard]] ResolvedLanguage resolve_document_language(const std::optional<std::filesystem::path>& path,
                                                         std::span<const UserLanguage> user_languages,
                                                         const std::optional<std::string>& override_name);

// The language override that a `-l` name asks for: a known language's display name ("js" gives
// "JavaScript"); a name that names no language stays as written.
[[nodiscard]] std::string launch_language_override(std::string_view name);

}  // namespace quillmark
