// What the user sees of a document's identity: its display name, untitled names (generated
// fallback names and validated custom names), the shown form of a path without the Windows
// verbatim prefixes, and path comparison. Pure functions.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/paths.hpp"
#include "quillmark/preferences/remote_file_origin.hpp"

namespace quillmark {

using DocumentId = std::uint64_t;

struct UntitledDocumentMetadata {
    std::optional<std::int64_t> created_at_unix_seconds;  // before 1970 when negative
    std::optional<std::string> fallback_name;
    std::optional<std::string> custom_name;

    friend bool operator==(const UntitledDocumentMetadata&, const UntitledDocumentMetadata&) = default;
};

enum class UntitledNameError : std::uint8_t { empty = 0, multiline = 1, too_long = 2 };

inline constexpr std::size_t untitled_name_max_input_bytes = 512;
inline constexpr std::size_t untitled_name_max_characters = 128;

// The settings dialog's text for a refused custom name.
[[nodiscard]] std::string untitled_name_error_text(UntitledNameError error);

// The trimmed name, or why it is refused.
[[nodiscard]] std::expected<std::string, UntitledNameError> validate_untitled_name(std::string_view text);

// Remote file's last name, else file name, else custom name, else fallback name, else "new " + ordinal
// (the 1-based tab position; 1 when unknown).
[[nodiscard]] std::string document_display_name(const std::optional<RemoteFileOrigin>& remote,
                                                const std::optional<std::filesystem::path>& path,
                                                const UntitledDocumentMetadata& untitled, std::uint64_t ordinal);

enum class TitleName : std::uint8_t { full_path, file_name_only };

// The document's name in the window title: the display path, or the display name (with its
// ordinal) when the preference asks for the file name only or the document has no path (an
// untitled or a remote document).
[[nodiscard]] std::string title_bar_name(const std::optional<RemoteFileOrigin>& remote,
                                         const std::optional<std::filesystem::path>& path,
                                         const UntitledDocumentMetadata& untitled, std::uint64_t ordinal,
                                         TitleName form);

// What the copy-path commands put on the clipboard.
enum class PathCopyKind : std::uint8_t { full_path = 0, file_name = 1, directory = 2 };

// The full path or its containing folder as `display_path` shows them, or the file name; none
// when the path has no such part or the text would be empty.
[[nodiscard]] std::optional<std::string> path_copy_text(const std::filesystem::path& path, PathCopyKind kind);

enum class PathNormalisation : std::uint8_t { none, normalise };

// Without normalising: equal component by component. Normalising: "/" as "\", the verbatim
// prefixes removed and Unicode lower case; a path that is not valid UTF-8 falls back to components.
[[nodiscard]] bool same_path(PathNormalisation normalisation, const std::filesystem::path& a,
                             const std::filesystem::path& b);
[[nodiscard]] bool path_differs(PathNormalisation normalisation, const std::filesystem::path& path,
                                const std::filesystem::path& stored);

// The candidate fallback name for attempt k of a new untitled document, or none when an open
// document already has it as its fallback name.
[[nodiscard]] std::optional<std::string> untitled_name_candidate(
    DocumentId id, std::span<const std::optional<std::string>> open_fallback_names, std::uint64_t attempt);

// `ordered` with `id` appended when it is among `candidates` and not yet in `ordered`.
[[nodiscard]] std::vector<DocumentId> append_open_document_once(std::vector<DocumentId> ordered,
                                                                std::span<const DocumentId> candidates, DocumentId id);

}  // namespace quillmark
