// The Encoding menu's "Convert to" commands: the document keeps its text and is saved in the new
// encoding next time; the change is a history revision, so Undo returns to the old encoding and
// converting back to the saved encoding makes the document clean again. Also the report of what
// the history budgets dropped. Window thread only.
#pragma once

#include <optional>
#include <string>

#include "quillmark/files/file_command_host.hpp"

namespace quillmark {

// The status text of a history trim; none when nothing was dropped.
[[nodiscard]] std::optional<std::string> history_trim_text(const HistoryTrimReport& report);

// Records the document's current text, encoding and line ending as a revision, updates its dirty
// flag from the history and trims it.
HistoryTrimReport convert_document_encoding(DocumentManager& manager, DocumentId id);

// The command on the active document (the caller has refused read-only documents).
void convert_active_document_encoding(FileCommandHost& host, TextEncoding target);

}  // namespace quillmark
