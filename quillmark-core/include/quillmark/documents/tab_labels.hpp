// The labels that name open documents on the tab bars, in the "Show all tabs" list and in tab
// tooltips. Files are labelled by their file name; untitled documents by their custom name, an
// optional first-line name or their fallback name, made unique among all untitled documents.
// Recomputed on every call from the current documents. Window thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/documents/document_manager.hpp"

namespace quillmark {

enum class FirstLineNames : std::uint8_t { off, on };

// The name an untitled document takes from its first line: white space runs become one space,
// control characters are skipped, at most 128 characters from at most 4,096 examined; none when
// nothing is left.
[[nodiscard]] std::optional<std::string> first_line_name(const Rope& text);

// The full label ("Missing" for an id that names no open document).
[[nodiscard]] std::string document_tab_label(std::span<const DocumentEntry> documents, DocumentId id,
                                             FirstLineNames first_line);

// The label cut to the preferred width (8 to 128 characters, "…" last when cut) with the
// markers " *" (unsaved), " [RO]" (read-only) and " 📌" (pinned).
[[nodiscard]] std::string tab_label_text(std::span<const DocumentEntry> documents, DocumentId id, bool pinned,
                                         std::uint16_t max_characters, FirstLineNames first_line);

// 7.5 pixels a character plus 50, within 104 to 1100.
[[nodiscard]] double document_tab_width(std::span<const DocumentEntry> documents, DocumentId id, bool pinned,
                                        std::uint16_t max_characters, FirstLineNames first_line);

// For a whole tab bar at once, in time linear in the documents: the full label of every document
// in document order (the untitled names worked out once), one full label cut and marked as
// `tab_label_text` does, and the width of a tab showing a marked label.
[[nodiscard]] std::vector<std::string> document_tab_labels(std::span<const DocumentEntry> documents,
                                                           FirstLineNames first_line);
[[nodiscard]] std::string marked_tab_label(std::string label, const DocumentEntry& entry, bool pinned,
                                           std::uint16_t max_characters);
[[nodiscard]] double tab_width_for_label(std::string_view label);

// "1 tab", "2 tabs", "0 tabs".
[[nodiscard]] std::string tab_count_text(std::uint64_t count);

}  // namespace quillmark
