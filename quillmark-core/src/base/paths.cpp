/*
 * Turns file system paths into text for display and resolves them to canonical form.
 */
#include "quillmark/base/paths.hpp"

#include <system_error>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

// Path text for showing: bytes that are not UTF-8 become U+FFFD.
std::string plain_display_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::string strip_verbatim_prefix(std::string text) {
    // This longer prefix must be tested before `\\?\`, which it also starts with:
    // `\\?\UNC\host\share` becomes `\\host\share`.
    if (text.starts_with(R"(\\?\UNC\)")) {
        std::string_view rest = std::string_view(text).substr(8);
        while (rest.starts_with('\\')) rest.remove_prefix(1);
        return "\\\\" + std::string(rest);
    }
    if (text.starts_with(R"(\\?\)")) return text.substr(4);
    return text;
}

std::string display_path(const std::filesystem::path& path) { return strip_verbatim_prefix(plain_display_text(path)); }

std::filesystem::path canonical_path_or_original(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    // Resolving fails for a path that does not exist, for one; the caller then gets its own path
    // back and no error.
    if (error) return path;
    return canonical;
}

}  // namespace quillmark
