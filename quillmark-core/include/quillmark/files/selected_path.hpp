// Turning the selected text of a document into an existing file or folder: a relative name is
// looked for beside the document, then in the workspace roots, then in the current folder. Reads
// only file metadata; window thread (or any thread: it keeps no state).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmark {

struct SelectedPath {
    std::string text;            // trimmed
    std::filesystem::path path;  // canonical when the system can give it
};

// The error is the status text to show.
[[nodiscard]] std::expected<SelectedPath, std::string> resolve_selected_path(
    std::string_view selected, const std::optional<std::filesystem::path>& document_path,
    std::span<const std::filesystem::path> workspace_roots, const std::filesystem::path& current_folder);

}  // namespace quillmark
