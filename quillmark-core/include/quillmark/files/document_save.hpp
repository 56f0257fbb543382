// Saving documents: the one local save (`save_document_to_path`) behind Save, Save As, Save All and
// the close and exit prompts, the backup copy made before it, Save a Copy and the blocking save of
// Exit and Close All. The backup and the document are both written by atomic replacement, so a
// failure at any step leaves the old file as it was (and the document dirty). Window thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/concurrency/clock.hpp"
#include "quillmark/files/file_command_host.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {

inline constexpr std::string_view untitled_save_name = "Untitled.txt";

// The local date and time as a verbose backup name carries it: 2025-03-07_141502.
[[nodiscard]] std::string format_backup_timestamp(WallTime now);

// The backup file of `target` under the preferences (the mode must not be `none`): the folder
// and the name; `exists` tells which verbose names are taken.
[[nodiscard]] std::expected<std::filesystem::path, std::string> backup_path_for(
    const std::filesystem::path& target, const BackupPreferences& preferences, std::string_view timestamp,
    const std::function<bool(const std::filesystem::path&)>& exists);

// Copies the file on disk to its backup when the preferences ask for one and the target is a
// regular file (through a link, its target's contents). The backup's path, none when no backup
// was due, or the system error.
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> make_backup(
    const std::filesystem::path& target, const BackupPreferences& preferences, WallTime now);

// False, with the refusal as the status text, under -fullReadOnlySavingForbidden.
[[nodiscard]] bool ensure_saving_allowed(FileCommandHost& host);

// Whether the document's text would be lost with its tab, so that closing and exiting ask about
// it: it has unsaved changes, or its file is gone from disk (removed or renamed outside), which
// leaves the text nowhere else. Looks at the disk now: a removal not yet noticed counts too.
[[nodiscard]] bool has_unsaved_text(const DocumentEntry& entry);

// Backs up, writes the text in the document's encoding and line ending, and brings the document up
// to date (canonical path, clean, saved history state, disk stamp, recent files). True when written.
// A save to the document's own file first makes sure the file is still the one it was loaded from
// or last saved as (right before the file is replaced); when it is not, the user is asked whether
// to overwrite it, and No writes nothing. A file the user may not write is refused with its text.
bool save_document_to_path(FileCommandHost& host, DocumentId id, const std::filesystem::path& target);

// Save: to the document's path, or through Save As without one; remote documents go to the remote save.
void save_document_or_save_as(FileCommandHost& host, DocumentId id);
// Save of the active document.
void save_active_document(FileCommandHost& host);
// Save As with the dialog off the window thread; `close_after_save` closes the document once saved.
enum class CloseAfterSave : std::uint8_t { no, yes };
void save_document_as(FileCommandHost& host, DocumentId id, CloseAfterSave close_after_save,
                      std::function<void(DocumentId)> close_document);
// The proposed name of the Save As and Save a Copy dialogs.
[[nodiscard]] std::string proposed_save_name(const DocumentEntry& entry);

// A save that finishes before it returns (Exit, Close All, the close rules); `name` is the
// document's display name as the caller shows it.
[[nodiscard]] bool save_document_blocking(FileCommandHost& host, std::string_view name, DocumentId id);

enum class SaveCopyKind : std::uint8_t { cancelled, source_closed, failed_reported, saved };
struct SaveCopyOutcome {
    SaveCopyKind kind = SaveCopyKind::cancelled;
    std::filesystem::path path;  // of `saved`
};
// Writes the document's text to `path` (none: the dialog was closed) without changing the document.
[[nodiscard]] SaveCopyOutcome save_copy_to(FileCommandHost& host, DocumentId id,
                                           const std::optional<std::filesystem::path>& path);
// The status text of the outcome; none for `failed_reported`.
[[nodiscard]] std::optional<std::string> save_copy_outcome_text(const SaveCopyOutcome& outcome);

}  // namespace quillmark
