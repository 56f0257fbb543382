/*
 * Saves documents to disk, from the Save and Save As commands to the blocking save on exit and the
 * saving of copies. The normal saves meet in save_with_check, which compares the file's stamp,
 * makes a backup, writes the text through an atomic writer and then updates the document entry and
 * the host. If the file has changed since it was read, ask_to_overwrite puts the question to the
 * user and may start save_with_check again without the comparison. The FileCommandHost supplies
 * documents, settings, clock and dialogs. Saving a copy goes its own way and leaves the document's
 * state as it was.
 */
#include "quillmark/files/document_save.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "quillmark/base/atomic_write.hpp"
#include "quillmark/base/file_stamp.hpp"
#include "quillmark/base/hash.hpp"
#include "quillmark/base/io_error.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/private_files.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/files/file_io_worker.hpp"
#include "quillmark/files/recent_files.hpp"
#include "quillmark/files/save_encoding.hpp"

namespace quillmark {

namespace {

constexpr std::string_view saving_forbidden_text =
    "Saving forbidden by -fullReadOnlySavingForbidden; document contents were not written";
constexpr std::string_view changed_on_disk_question =
    "This file changed outside Quillmark since it was opened. Overwrite it with your version?";

// Whether a save first makes sure the file on disk is still the one the document was loaded from
// or last saved as.
enum class StaleCheck : std::uint8_t { compare, skip };

// Makes the stamp fit for a file name: "12:30" becomes "12_30", and a slash cannot add a folder
// level. An empty stamp would leave two dots in a row, so a fixed word replaces it.
std::string verbose_stamp(std::string_view timestamp) {
    std::string out(timestamp);
    for (char& c : out) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!keep) c = '_';
    }
    return out.empty() ? "backup" : out;
}

std::expected<void, std::string> copy_file_atomically(const std::filesystem::path& from,
                                                      const std::filesystem::path& to) {
    // O_NONBLOCK: a FIFO put in the file's place must not hold the window thread in open().
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(io_error_text(errno));
    // Closes the source on every return below, including the early ones.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Asks the open descriptor and not the path, so the answer is about the very file that is read
    // below, even if the name is given to another file meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(io_error_text(errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
    // The backup's name is easy to guess: whatever stands there is never written into or
    // through, and the copy is no more readable than the file it copies.
    auto writer = AtomicFileWriter::create(
        to, AtomicWriteOptions{.symlinks = SymlinkPolicy::replace, .mode_limit = info.st_mode & private_file_mode});
    if (!writer) return std::unexpected(writer.error().message);
    char block[8'192];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(io_error_text(errno));
        }
        if (got == 0) break;
        if (auto written = writer->write(std::string_view(block, static_cast<std::size_t>(got))); !written) {
            return std::unexpected(written.error().message);
        }
    }
    // Reached only after the source has been read to its end; a failed read or write returns
    // earlier, so a partial copy is not committed.
    if (auto committed = writer->commit(); !committed) return std::unexpected(committed.error().message);
    return {};
}

// Anyone who may add or remove names in the shared backup folder could read the backups or swap
// them; a sticky folder of ours lets others add names only, never touch ours.
std::expected<void, std::string> check_backup_folder(const std::filesystem::path& folder) {
    struct stat info {};
    // stat follows links, so the owner and mode are those of the real folder.
    if (::stat(folder.c_str(), &info) != 0) return std::unexpected(io_error_text(errno));
    if (info.st_uid != ::geteuid()) {
        return std::unexpected("the backup folder " + display_path(folder) + " belongs to another user");
    }
    // Mode 0775 is refused because the group may write, while 1777 passes thanks to its sticky
    // bit.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
        return std::unexpected("other users may write to the backup folder " + display_path(folder));
    }
    return {};
}

}  // namespace

// Uses local time down to the second, which gives 17 characters for a four-digit year. Two saves
// within one second get the same stamp; backup_path_for then tells them apart by number.
std::string format_backup_timestamp(WallTime now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d_%H%M%S", &local);
    return std::string(text, length);
}

// Only chooses a name and creates nothing. The exists callback answers whether a candidate is
// taken, and it is consulted in verbose mode alone.
std::expected<std::filesystem::path, std::string> backup_path_for(
    const std::filesystem::path& target, const BackupPreferences& preferences, std::string_view timestamp,
    const std::function<bool(const std::filesystem::path&)>& exists) {
    const std::filesystem::path folder =
        preferences.custom_backup_directory ? *preferences.custom_backup_directory : target.parent_path();
    if (!target.has_filename()) return std::unexpected(std::string("file has no name"));
    const std::string name = target.filename().string();
    if (preferences.file_backup_mode == FileBackupMode::verbose) {
        const std::string stamp = verbose_stamp(timestamp);
        std::filesystem::path candidate = folder / fmt::format("{}.{}.bak", name, stamp);
        if (!exists(candidate)) return candidate;
        // Counting starts at 2 because the name without a number is the first: "a.txt.S.bak", then
        // "a.txt.S.2.bak" for a stamp S.
        for (std::uint32_t k = 2; k <= 65'535; ++k) {
            candidate = folder / fmt::format("{}.{}.{}.bak", name, stamp, k);
            if (!exists(candidate)) return candidate;
        }
        // Once all numbers are taken this name is used without asking exists, so a later backup
        // with the same stamp can replace it.
        return folder / fmt::format("{}.{}.overflow.bak", name, stamp);
    }
    // Outside verbose mode the name is the same each time, so a new backup takes the place of the
    // one before.
    if (!preferences.custom_backup_directory) return folder / (name + ".bak");
    // Files of one name from different folders get different backups in the shared folder.
    const std::filesystem::path canonical = canonical_path_or_original(target);
    // The hash is taken from the full resolved path, so saving through a link or directly gives
    // the same backup name.
    return folder / fmt::format("{}.{}.bak", name, sha256_hex(canonical.string()));
}

// An empty optional means that there was nothing to back up, which is no error: backups are off,
// or the target is missing or not a regular file. An error means a wanted backup could not be
// made, and save_with_check then gives up the save.
std::expected<std::optional<std::filesystem::path>, std::string> make_backup(const std::filesystem::path& target,
                                                                             const BackupPreferences& preferences,
                                                                             WallTime now) {
    if (preferences.file_backup_mode == FileBackupMode::none) return std::nullopt;
    struct stat info {};
    // The saved text goes through a link to its target, so the backup holds that target's contents.
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const std::filesystem::path folder =
        preferences.custom_backup_directory ? *preferences.custom_backup_directory : target.parent_path();
    if (!folder.empty()) {
        if (auto created = create_private_folders(folder); !created) return std::unexpected(created.error().message());
    }
    // Only a folder chosen in the preferences is checked; the document's own folder is used as it
    // is.
    if (preferences.custom_backup_directory) {
        if (auto checked = check_backup_folder(folder); !checked) return std::unexpected(checked.error());
    }
    auto path = backup_path_for(target, preferences, format_backup_timestamp(now), [](const auto& candidate) {
        std::error_code error;
        // symlink_status does not follow links, so a link that leads nowhere still counts as a
        // taken name. If the status cannot be read, the name counts as free.
        return std::filesystem::exists(std::filesystem::symlink_status(candidate, error));
    });
    if (!path) return std::unexpected(path.error());
    if (auto copied = copy_file_atomically(target, *path); !copied) return std::unexpected(copied.error());
    return *path;
}

// Also true for an unmodified local document whose file is gone, since the open text may then be
// the last copy. Other stat failures, such as a denied permission, do not count as gone.
bool has_unsaved_text(const DocumentEntry& entry) {
    if (entry.dirty) return true;
    if (!entry.path || entry.remote_origin) return false;
    struct stat info {};
    return ::stat(entry.path->c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// On refusal this already sets the status text and returns the focus to the editor, so callers
// just stop.
bool ensure_saving_allowed(FileCommandHost& host) {
    if (host.read_only_policy() != ReadOnlyPolicy::saving_forbidden) return true;
    host.set_status_text(std::string(saving_forbidden_text));
    host.refocus_active_editor();
    return false;
}

namespace {

// Declared ahead because save_with_check and ask_to_overwrite call each other.
bool save_with_check(FileCommandHost& host, DocumentId id, const std::filesystem::path& target, StaleCheck check);

// The stamp a save of the document to `target` must find: the one of its load or last save when
// the target is the document's own file; Save As elsewhere and new files have none.
std::optional<FileStamp> expected_stamp_for(const DocumentEntry& entry, const std::filesystem::path& target) {
    if (!entry.path || !entry.disk_stamp) return std::nullopt;
    // The plain comparison comes first and spares resolving the path in the usual case. The second
    // one catches another spelling of the same file, such as a path through a link.
    if (target != *entry.path && canonical_path_or_original(target) != *entry.path) return std::nullopt;
    return entry.disk_stamp;
}

// The file changed since it was read: the user decides; No keeps the document modified.
bool ask_to_overwrite(FileCommandHost& host, DocumentId id, const std::filesystem::path& target) {
    const QuestionAnswer answer = host.ask(Question{"File changed on disk", std::string(changed_on_disk_question),
                                                    QuestionButtons::yes_no, MessageLevel::warning});
    // Skipping the comparison leaves no expected stamp, so the same change does not raise the
    // question again.
    if (answer == QuestionAnswer::yes) return save_with_check(host, id, target, StaleCheck::skip);
    host.set_status_text("Save cancelled; the file on disk was kept");
    return false;
}

// Returns the result of the save, not of the report: after a change on disk the user may agree to
// overwrite, and the second attempt can still succeed with true.
bool report_write_failure(FileCommandHost& host, DocumentId id, const std::filesystem::path& target,
                          const AtomicWriteError& error) {
    switch (error.kind) {
        case AtomicWriteError::Kind::changed:
            // The change came after the early look in save_with_check, so the same question is
            // asked at this later point.
            return ask_to_overwrite(host, id, target);
        case AtomicWriteError::Kind::read_only:
        case AtomicWriteError::Kind::folder_read_only: {
            const std::string text = "Could not save " + display_path(target) + ": " + error.message;
            host.set_status_text(text);
            host.show_error_dialog("Could not save file", text);
            return false;
        }
        default:
            break;
    }
    host.set_status_text("Save failed");
    host.show_error_dialog("Could not save file", document_io_error_text(DocumentError::io(error.message)));
    return false;
}

// Writes the document's text over the target: the writer checks the file's stamp and write
// permission right before it replaces it.
std::expected<FileStamp, std::optional<AtomicWriteError>> write_document(FileCommandHost& host,
                                                                         const std::filesystem::path& target,
                                                                         const Rope& text, TextEncoding encoding,
                                                                         LineEnding line_ending,
                                                                         AtomicWriteOptions options) {
    // Besides a path that ends in a slash, this refuses a bare name such as "a.txt", whose parent
    // path is empty.
    if (target.filename().empty() || target.parent_path().empty()) {
        return std::unexpected(AtomicWriteError{AtomicWriteError::Kind::not_a_file,
                                                std::make_error_code(std::errc::is_a_directory),
                                                "path is a directory"});
    }
    auto writer = AtomicFileWriter::create(target, options);
    if (!writer) return std::unexpected(writer.error());
    if (auto encoded = encode_into_writer(*writer, text, encoding, line_ending); !encoded) {
        host.set_status_text("Save failed");
        host.show_error_dialog("Could not save file", document_io_error_text(encoded.error()));
        // The empty error says that the user has already seen a dialog, so the caller must not
        // show another.
        return std::unexpected(std::nullopt);
    }
    auto committed = writer->commit();
    if (!committed) return std::unexpected(committed.error());
    return *committed;
}

bool save_with_check(FileCommandHost& host, DocumentId id, const std::filesystem::path& target, StaleCheck check) {
    if (!ensure_saving_allowed(host)) return false;
    const DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr) return false;
    // Copies of what the write needs are taken here, so nothing below depends on the entry pointer
    // while dialogs and host calls run.
    const Rope text = entry->text;
    const TextEncoding encoding = entry->encoding;
    const LineEnding line_ending = entry->line_ending;
    const std::optional<FileStamp> expected =
        check == StaleCheck::compare ? expected_stamp_for(*entry, target) : std::nullopt;
    // An early look spares the backup and the writing of the whole text; the writer looks again
    // right before it replaces the file.
    if (expected && read_file_stamp(target) != expected) return ask_to_overwrite(host, id, target);

    // The backup must be made before the write, while the target still holds the old contents. If
    // it fails, the save stops with the file untouched.
    auto backup = make_backup(target, host.settings().backup, host.clock().wall_now());
    if (!backup) {
        host.set_status_text("Backup failed; file was not saved");
        host.show_error_dialog("Could not create backup", "The original file was left unchanged.\n\n" + backup.error());
        return false;
    }
    auto written = write_document(host, target, text, encoding, line_ending,
                                  AtomicWriteOptions{SymlinkPolicy::follow, expected, *backup});
    if (!written) {
        if (!written.error()) return false;  // reported where it happened
        return report_write_failure(host, id, target, *written.error());
    }

    // Resolved after the write, because a new file exists only now.
    const std::filesystem::path saved_path = canonical_path_or_original(target);
    HistoryTrimReport trim;
    // Looked up afresh, since the earlier pointer may no longer hold; if the document is gone, the
    // file stays written and only the entry update is skipped.
    if (DocumentEntry* saved = host.documents().find_document_entry(id)) {
        saved->path = saved_path;
        // A document saved to a local path is no longer tied to its remote origin.
        saved->remote_origin.reset();
        saved->dirty = false;
        saved->untitled = {};
        trim += saved->history.mark_history_saved();
        // The stamp comes from this very commit, so the next save compares the file with what was
        // written here and does not take our own write for a foreign change.
        saved->disk_stamp = *written;
    }
    trim = trim_document_history(host.documents(), id, trim);
    host.report_history_trim(trim);
    host.document_saved(id);
    add_recent_file(host.settings(), saved_path);
    host.recent_files_changed();
    host.document_state_changed();
    host.set_status_text("Saved");
    return true;
}

}  // namespace

bool save_document_to_path(FileCommandHost& host, DocumentId id, const std::filesystem::path& target) {
    return save_with_check(host, id, target, StaleCheck::compare);
}

std::string proposed_save_name(const DocumentEntry& entry) {
    if (entry.path && entry.path->has_filename()) return entry.path->filename().string();
    return std::string(untitled_save_name);
}

// Returns once the dialog has been started; the saving happens in the callback.
void save_document_as(FileCommandHost& host, DocumentId id, CloseAfterSave close_after_save,
                      std::function<void(DocumentId)> close_document) {
    if (!ensure_saving_allowed(host)) return;
    const DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr) return;
    host.start_save_dialog(
        SaveDialogRequest{"Save text file", proposed_save_name(*entry)},
        [&host, id, close_after_save, close = std::move(close_document)](auto path) {
            if (!path) return;
            // The order of the conditions matters: the document is closed only after a save that
            // succeeded, so a failed or declined one keeps it open.
            if (save_document_to_path(host, id, *path) && close_after_save == CloseAfterSave::yes && close) {
                close(id);
            }
        });
}

void save_active_document(FileCommandHost& host) {
    if (const DocumentEntry* entry = host.documents().active_document_entry())
        save_document_or_save_as(host, entry->id);
}

void save_document_or_save_as(FileCommandHost& host, DocumentId id) {
    if (!ensure_saving_allowed(host)) return;
    const DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr) return;
    // Remote documents are tried first; a true result means that the host has taken over the save,
    // and the local path is not used.
    if (host.save_remote_document(id, {})) return;
    if (entry->path) {
        // A copy, because the save takes its target by reference and assigns a new path to the
        // entry.
        const std::filesystem::path path = *entry->path;
        save_document_to_path(host, id, path);
    } else {
        save_document_as(host, id, CloseAfterSave::no, {});
    }
}

// Waits for the user's choice of path instead of using a callback. True means that the text is on
// disk; false tells the caller not to go on.
bool save_document_blocking(FileCommandHost& host, std::string_view name, DocumentId id) {
    if (!ensure_saving_allowed(host)) return false;
    // A remote save is still running when this returns, so the result is false even though nothing
    // failed.
    if (host.save_remote_document(id, {})) {
        host.set_status_text("Exit paused until the remote save finishes");
        return false;
    }
    const DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr) return false;
    if (entry->path) {
        const std::filesystem::path path = *entry->path;
        return save_document_to_path(host, id, path);
    }
    const auto chosen = host.ask_save_path(
        SaveDialogRequest{fmt::format("Save {}", name), std::string(untitled_save_name), true, false});
    if (!chosen) return false;
    return save_document_to_path(host, id, *chosen);
}

// Writes the text with the document's encoding and line endings but leaves its path, dirty flag
// and disk stamp alone, so the document still counts as unsaved if it was.
SaveCopyOutcome save_copy_to(FileCommandHost& host, DocumentId id, const std::optional<std::filesystem::path>& path) {
    if (!path) return {SaveCopyKind::cancelled, {}};
    // The document may have been closed while the path was being chosen, which gets an outcome of
    // its own.
    const DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr) return {SaveCopyKind::source_closed, {}};
    if (auto written = encode_for_save(*path, entry->text, entry->encoding, entry->line_ending); !written) {
        host.set_status_text("Save copy failed");
        host.show_error_dialog("Could not save a copy", document_io_error_text(written.error()));
        return {SaveCopyKind::failed_reported, {}};
    }
    return {SaveCopyKind::saved, *path};
}

std::optional<std::string> save_copy_outcome_text(const SaveCopyOutcome& outcome) {
    switch (outcome.kind) {
        case SaveCopyKind::cancelled:
            return "Save copy cancelled";
        case SaveCopyKind::source_closed:
            return "Save copy cancelled because the source document was closed";
        case SaveCopyKind::failed_reported:
            // The failure dialog and status text were already shown by save_copy_to, so there is
            // nothing to add.
            return std::nullopt;
        case SaveCopyKind::saved:
            break;
    }
    return "Saved a copy to " + display_path(outcome.path);
}

}  // namespace quillmark
