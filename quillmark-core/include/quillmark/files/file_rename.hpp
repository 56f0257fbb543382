// The file half of Rename: moving a document's file to a new name without ever replacing what is
// at the destination, and carrying its recent-file and pinned entries over to the new path. The
// window side asks for the new name, moves the document with the file and persists the settings.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>

#include "quillmark/files/file_command_host.hpp"
#include "quillmark/files/file_modes.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {

// Refuses a source that is not a regular file (or is a symbolic link) and a destination where
// anything exists, then moves with a no-replace rename, so a file that appears after the check is
// reported as `destination_exists` rather than overwritten. Tests run `between_check_and_move` in
// that window.
[[nodiscard]] std::expected<void, FileMoveError> move_file_without_replacing(
    const std::filesystem::path& from, const std::filesystem::path& to,
    const std::function<void()>& between_check_and_move = {});

// The old path's recent entry takes the new path in place (or goes, when the new path is listed
// already); an unlisted old path puts the new one at the front; pins of either path are dropped.
void rename_recent_file(Settings& settings, const std::filesystem::path& old_path,
                        const std::filesystem::path& new_path);

// File > Rename…: asks for the new name in the save dialog titled "Rename"; the answer goes to
// `apply_rename_result`. False for a document without a file (its tab name is renamed instead)
// or one that is gone.
[[nodiscard]] bool rename_document(FileCommandHost& host, DocumentId id);

// Moves the file and the document with it, or reports why not; nothing when the dialog was
// closed. The document may have closed meanwhile: the file and the recent files still move.
void apply_rename_result(FileCommandHost& host, DocumentId id, const std::filesystem::path& old_path,
                         const std::optional<std::filesystem::path>& chosen,
                         const std::function<void()>& between_check_and_move = {});

}  // namespace quillmark
