/*
 * Reads and changes the modes that limit editing, and moves a document's file to the trash. Two
 * separate locks are handled: a read-only flag on the open document, which Monitoring also sets,
 * and the write bits of the file on disk. The document modes change the entry first and tell the
 * host afterwards, so popups, state and focus follow the new value. The disk functions look the
 * document up by id, copy its path and work on the file through POSIX calls, turning failures into
 * text for the host's dialogs.
 */
#include "quillmark/files/file_modes.hpp"

#include <sys/stat.h>

#include <system_error>

#include "quillmark/base/io_error.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/files/recent_files.hpp"

namespace quillmark {

namespace {

// Octal 0222: write permission for owner, group and others. Making a file read-only clears the
// three together, while making it writable sets just the owner's bit.
constexpr mode_t every_write_bit = S_IWUSR | S_IWGRP | S_IWOTH;

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new kind; update_failed breaks out to the shared return below it.
std::string file_move_error_text(const FileMoveError& error) {
    switch (error.kind) {
        case FileMoveError::Kind::trash_failed:
            return "could not move the file to the operating system trash: " + error.detail;
        case FileMoveError::Kind::source_not_file:
            return "the source path does not name a file";
        case FileMoveError::Kind::destination_exists:
            return "a file or folder already exists at the destination";
        case FileMoveError::Kind::identical_paths:
            return "the source and destination paths are the same";
        case FileMoveError::Kind::update_failed:
            break;
    }
    return "could not update the file: " + error.detail;
}

// Looks at the owner's write bit alone, not at whether this process may write. A mode of 0464
// therefore counts as read-only although the group can write. Because stat follows links, the
// answer for a link is that of its target; a failing stat gives unreadable.
ReadOnlyAttribute file_read_only_attribute(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return ReadOnlyAttribute::unreadable;
    return (info.st_mode & S_IWUSR) != 0 ? ReadOnlyAttribute::writable : ReadOnlyAttribute::read_only;
}

std::expected<void, std::string> set_file_read_only_attribute(const std::filesystem::path& path,
                                                              ReadOnlyAttribute attribute) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(io_error_text(errno));
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type bits that
    // st_mode also carries, since chmod takes permissions only.
    mode_t mode = info.st_mode & 07777;
    // The two directions are not exact inverses: 0664 made read-only becomes 0444, and made
    // writable again becomes 0644, because the group's bit was not kept anywhere.
    mode = attribute == ReadOnlyAttribute::read_only ? (mode & ~every_write_bit) : (mode | S_IWUSR);
    if (::chmod(path.c_str(), mode) != 0) return std::unexpected(io_error_text(errno));
    return {};
}

// Returns true when Monitoring was started. The refusals are ordered so that the text names the
// step the user needs: save edits, give the document a file, or leave read-only mode. An unknown
// id gives false with no status text.
bool switch_monitoring_on(FileCommandHost& host, DocumentId id) {
    DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr) return false;
    if (entry->dirty && entry->path) {
        host.set_status_text("Save pending edits before starting Monitoring");
        return false;
    }
    if (!entry->path) {
        host.set_status_text("Save the document before starting Monitoring");
        return false;
    }
    if (entry->read_only) {
        host.set_status_text("Disable read-only mode before starting Monitoring");
        return false;
    }
    // Copied, so the name for the status text does not depend on the entry after the host calls
    // below.
    const std::filesystem::path path = *entry->path;
    start_restored_monitoring(host, id);
    host.snapshot_recovery_now();
    host.refocus_active_editor();
    const std::string name = path.has_filename() ? path.filename().string() : "file";
    host.set_status_text("Monitoring " + name + " — external changes reload automatically");
    return true;
}

// Starts Monitoring without the checks of switch_monitoring_on and without status text, which lets
// a restore start it and report in its own words. Monitoring implies read-only here, so edits in
// the editor do not compete with reloads from disk.
void start_restored_monitoring(FileCommandHost& host, DocumentId id) {
    DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr) return;
    entry->monitoring = true;
    entry->read_only = true;
    if (entry->path) host.watch_document_folder(*entry->path);
    host.close_editor_popups();
    host.document_state_changed();
}

void toggle_monitoring(FileCommandHost& host) {
    DocumentEntry* entry = host.documents().active_document_entry();
    if (entry == nullptr) {
        host.set_status_text("No active editor");
        return;
    }
    if (!entry->monitoring) {
        (void)switch_monitoring_on(host, entry->id);
        return;
    }
    // Both flags fall together because starting Monitoring set both. Read-only can be cleared
    // outright: switch_monitoring_on refuses a document that was already read-only, so no earlier
    // choice of that kind is lost.
    entry->monitoring = false;
    entry->read_only = false;
    host.document_state_changed();
    host.snapshot_recovery_now();
    host.refocus_active_editor();
    host.set_status_text("Monitoring stopped — editing is available");
}

void toggle_read_only(FileCommandHost& host, DocumentId id) {
    DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr) {
        host.set_status_text("Document is no longer open");
        return;
    }
    // Read-only belongs to Monitoring while it runs; changing it here would leave a monitored
    // document open to edits.
    if (entry->monitoring) {
        host.set_status_text("Disable Monitoring before changing read-only mode");
        return;
    }
    entry->read_only = !entry->read_only;
    const bool now_read_only = entry->read_only;
    host.close_editor_popups();
    host.document_state_changed();
    host.refocus_active_editor();
    host.set_status_text(now_read_only ? "Read-only mode enabled — editing is locked"
                                       : "Read-only mode disabled — editing is available");
}

void toggle_active_read_only(FileCommandHost& host) {
    const std::optional<DocumentId> id = host.documents().active_id();
    if (!id) {
        host.set_status_text("No active editor");
        return;
    }
    toggle_read_only(host, *id);
}

void toggle_file_read_only_attribute(FileCommandHost& host, DocumentId id) {
    const DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr || !entry->path) return;
    const std::filesystem::path path = *entry->path;
    const ReadOnlyAttribute before = file_read_only_attribute(path);
    if (before == ReadOnlyAttribute::unreadable) {
        host.show_error_dialog("Could not change file attribute", "The file no longer exists.");
        return;
    }
    // The state read before the change picks both the new attribute and the closing message, so
    // the two agree even if the file changes again in between.
    const bool was_read_only = before == ReadOnlyAttribute::read_only;
    auto changed =
        set_file_read_only_attribute(path, was_read_only ? ReadOnlyAttribute::writable : ReadOnlyAttribute::read_only);
    if (!changed) {
        host.set_status_text("File attribute change failed");
        host.show_error_dialog("Could not change file attribute",
                               file_move_error_text({FileMoveError::Kind::update_failed, changed.error()}));
        host.refocus_active_editor();
        return;
    }
    host.document_state_changed();
    host.set_status_text(was_read_only ? "Made the file writable on disk" : "Made the file read-only on disk");
    host.refocus_active_editor();
}

void move_document_to_trash(FileCommandHost& host, FileOperations& files, DocumentId id) {
    const DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr || !entry->path) return;
    // Copied before the question: the entry is looked up again afterwards, and the path is still
    // needed once the document has been closed.
    const std::filesystem::path path = *entry->path;
    const std::string question =
        entry->dirty ? "This file has unsaved changes. Moving it to the operating system trash will discard those "
                       "changes and close every view of the tab. Continue?"
                     : "Move this file to the operating system trash and close every view of the tab?";
    const QuestionAnswer answer = host.ask(Question{"Move to Recycle Bin", display_path(path) + "\n\n" + question,
                                                    QuestionButtons::yes_no, MessageLevel::warning});
    if (answer != QuestionAnswer::yes) {
        host.set_status_text("File deletion cancelled");
        host.refocus_active_editor();
        return;
    }
    // The document may have been closed or saved under another path while the question was open.
    // The user agreed to this path only, so a different one stops the move.
    entry = host.documents().find_document_entry(id);
    if (entry == nullptr || !entry->path || !same_path(PathNormalisation::none, *entry->path, path)) {
        host.set_status_text("The selected file is no longer available");
        host.refocus_active_editor();
        return;
    }
    std::optional<FileMoveError> failure;
    struct stat info {};
    // A link, a folder or a file gone since the question is not moved.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        failure = FileMoveError{FileMoveError::Kind::source_not_file, {}};
    } else if (auto moved = host.move_to_trash(path); !moved) {
        failure = FileMoveError{FileMoveError::Kind::trash_failed, moved.error()};
    }
    if (failure) {
        host.set_status_text("File deletion failed");
        host.show_error_dialog("Could not move file to trash", file_move_error_text(*failure));
        host.refocus_active_editor();
        return;
    }
    // Reached only after the file has moved. The document is closed with Remember::no, so it
    // leaves no closed-document record for a file that is gone, and the final status text comes
    // last because close_document_entry sets its own.
    forget_recent_file(host.settings(), path);
    host.recent_files_changed();
    (void)close_document_entry(host, files, id, Remember::no);
    host.set_status_text("Moved " + display_path(path) + " to the operating system trash");
}

}  // namespace quillmark
