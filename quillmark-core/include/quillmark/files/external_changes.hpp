// A document and its file after opening: Reload from Disk, the changes the document watcher
// reports (a file changed, replaced or removed outside the editor), and the reload application
// that puts a file read again into the document as one edit of its editor. The reads themselves
// go through the file I/O worker; their replies come back through `apply_file_io_result`.
// Positions are byte offsets. Window thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "quillmark/files/file_command_host.hpp"
#include "quillmark/files/file_operations.hpp"
#include "quillmark/files/file_watch.hpp"
#include "quillmark/text/rope.hpp"

namespace quillmark {

// Whether the text holds exactly these bytes (chunk by chunk, without joining the rope).
[[nodiscard]] bool document_text_equals(const Rope& text, std::string_view other);

// The smallest replacement that turns `old_text` into `new_text`: the bytes between their common
// start and common end, both on character boundaries. An append replaces nothing and inserts
// what was appended; equal texts give an empty replacement at the end.
[[nodiscard]] TextReplacement plan_reload_edit(const Rope& old_text, std::string_view new_text);
// The same for a new text read into a rope: `replacement` receives the replaced bytes, which the
// edit's replacement views, and the edit carries `new_text` as its text after.
[[nodiscard]] TextReplacement plan_reload_edit(const Rope& old_text, const Rope& new_text, std::string& replacement);

// Reload from Disk: asks first when the document has unsaved changes, then reads its file again.
void reload_from_disk(FileCommandHost& host, FileOperations& files, DocumentId id);

// Applies a finished read of the document's file: the text as one edit of the editor, the
// history by the Monitoring mode and the `preserve_reload_history` preference, the saved state,
// encoding, line ending, detection report and stamp. "Reloaded external changes".
void apply_reloaded_text(FileCommandHost& host, DocumentId id, const LoadedFile& loaded);

// After a reload with the flag or by Monitoring, the active document's caret goes to its last
// line (the line before it when the text ends with a line break).
void scroll_to_last_line_after_reload(FileCommandHost& host, DocumentId id, bool flag, bool monitoring);

// One batch of the document watcher: removed files are reported, changed ones read again (files
// in Monitoring mode whatever the detection preference says). When only the active file is
// followed, a notice for a document in the background is recorded instead, its stamp untouched,
// so the save-time check still sees the change.
void apply_file_watch_events(FileCommandHost& host, FileOperations& files, const WatchMessage& message);

// The document's tab became active: a change of its file recorded while it was in the
// background goes through the same steps now as a change of the active file.
void apply_background_file_change(FileCommandHost& host, FileOperations& files, DocumentId id);

}  // namespace quillmark
