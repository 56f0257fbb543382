// The modes that tie an open document to its file: Monitoring (follow a growing file read-only,
// reloading without a question), the editor's read-only mode, the file's read-only attribute on
// disk, and moving the file to the operating system's trash. Monitoring and read-only interlock:
// Monitoring needs a saved, clean, editable document and makes it read-only; read-only cannot be
// changed while Monitoring is on. Window thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "quillmark/files/file_command_host.hpp"
#include "quillmark/files/file_operations.hpp"

namespace quillmark {

struct FileMoveError {
    enum class Kind : std::uint8_t {
        trash_failed,
        source_not_file,
        destination_exists,
        identical_paths,
        update_failed
    };
    Kind kind = Kind::update_failed;
    std::string detail;  // the system's error of trash_failed and update_failed
};

[[nodiscard]] std::string file_move_error_text(const FileMoveError& error);

enum class ReadOnlyAttribute : std::uint8_t { writable = 0, read_only = 1, unreadable = 2 };

// Read-only here means the owner may not write (the owner's write bit is clear); the metadata
// is read through links.
[[nodiscard]] ReadOnlyAttribute file_read_only_attribute(const std::filesystem::path& path);
// Making a file read-only clears every write bit; making it writable sets the owner's alone, so
// the toggle never grants write access to anyone else.
[[nodiscard]] std::expected<void, std::string> set_file_read_only_attribute(const std::filesystem::path& path,
                                                                            ReadOnlyAttribute attribute);

// Starts Monitoring for the document with the command's refusals ("Save pending edits before
// starting Monitoring"…); true when it is now in Monitoring mode. `-monitor` and restores use it.
bool switch_monitoring_on(FileCommandHost& host, DocumentId id);
// Monitoring and read-only mode on for a document whose restore was found safe (the restore's own
// checks, not the command's refusals): its folder is watched and the popups close. No status text.
void start_restored_monitoring(FileCommandHost& host, DocumentId id);
// The Monitoring command for the active document: stops it, or starts it.
void toggle_monitoring(FileCommandHost& host);
// The editor's read-only mode of one document; refused while Monitoring is on.
void toggle_read_only(FileCommandHost& host, DocumentId id);
// The same for the active document; "No active editor" without one.
void toggle_active_read_only(FileCommandHost& host);
// Flips the read-only attribute of the document's file; the document's own mode stays.
void toggle_file_read_only_attribute(FileCommandHost& host, DocumentId id);
// Asks, then moves the document's file to the trash and closes the document without
// remembering it; or changes nothing.
void move_document_to_trash(FileCommandHost& host, FileOperations& files, DocumentId id);

}  // namespace quillmark
