// What the Open and Save dialogs are shown with: the "Text files" filter of the built-in text
// extensions, and the start folder that the default-directory preference chooses. Pure, except
// that a fixed folder must exist as a real folder.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/documents/document_manager.hpp"
#include "quillmark/preferences/document_preferences.hpp"

namespace quillmark {

struct FileDialogFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
    friend bool operator==(const FileDialogFilter&, const FileDialogFilter&) = default;
};

// The 202 extensions the editor treats as text, in their fixed order.
[[nodiscard]] std::span<const std::string_view> text_file_extensions();
[[nodiscard]] FileDialogFilter text_files_filter();
[[nodiscard]] FileDialogFilter windows_shortcuts_filter();

// The folder a file dialog starts in; none lets the system choose.
[[nodiscard]] std::optional<std::filesystem::path> dialog_start_directory(
    const DocumentManager& manager, const DefaultDirectoryPreferences& preference);

}  // namespace quillmark
