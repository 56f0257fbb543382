// The file-name extensions that mark session files and project-workspace files: the stored
// record and its defaults, one extension's rule (no leading dot, lower case, 1 to 64 bytes of
// letters, digits, "+", "-", "_" and inner single dots), the parser of a typed list, and the
// load-time repair, after which each list holds 1 to 16 entries including its defaults and no
// entry stands in both lists.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

inline constexpr std::size_t max_extensions_per_set = 16;
inline constexpr std::array<std::string_view, 1> default_session_extensions = {"qmsession"};
inline constexpr std::array<std::string_view, 2> default_project_workspace_extensions = {"workspace", "xml"};

struct SessionExtensionPreferences {
    std::vector<std::string> session{"qmsession"};
    std::vector<std::string> project_workspace{"workspace", "xml"};
    bool operator==(const SessionExtensionPreferences&) const = default;
};

[[nodiscard]] SessionExtensionPreferences default_session_extension_preferences();

enum class ExtensionListKind : std::uint8_t { session, project_workspace };

struct ExtensionListError {
    enum class Kind : std::uint8_t { empty, too_many_entries, too_long, invalid_entry, overlap };
    Kind kind;
    ExtensionListKind list = ExtensionListKind::session;
    std::size_t position = 0;  // of an invalid entry, from 1
    bool operator==(const ExtensionListError&) const = default;
};

[[nodiscard]] std::string extension_list_error_text(const ExtensionListError& error);

// One entry checked and lower-cased, or nothing when it is refused.
[[nodiscard]] std::optional<std::string> check_extension_entry(std::string_view token);
[[nodiscard]] std::optional<std::string> normalize_extension(std::string_view text);
// A typed list: entries separated by ",", ";" or white space; the required entries appended.
[[nodiscard]] std::expected<std::vector<std::string>, ExtensionListError> parse_extension_list(
    std::string_view text, ExtensionListKind kind, std::span<const std::string_view> required);
[[nodiscard]] bool lists_overlap(const std::vector<std::string>& session,
                                 const std::vector<std::string>& project_workspace);
// The first 16 entries checked, repeats dropped, missing defaults appended within 16 entries.
void normalize_extension_list(std::vector<std::string>& list, std::span<const std::string_view> defaults);
void normalize_extension_preferences(SessionExtensionPreferences& extensions);
[[nodiscard]] bool has_session_extension(const std::filesystem::path& path, const std::vector<std::string>& session);

}  // namespace quillmark
