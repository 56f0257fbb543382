// Texts of the small views that describe a document while the pointer rests on its tab: the tab
// tooltip and the peek preview. Each is
// computed when its view opens or changes; none changes state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "quillmark/documents/document_manager.hpp"
#include "quillmark/documents/tab_labels.hpp"
#include "quillmark/text/rope.hpp"

namespace quillmark {

inline constexpr std::size_t peek_line_limit = 80;
inline constexpr std::size_t peek_line_characters = 100;

// When an untitled document was made, in the local time zone as "%Y-%m-%d %H:%M:%S %Z";
// "Unknown" when absent, out of the calendar's range or not formattable.
[[nodiscard]] std::string untitled_created_text(std::optional<std::int64_t> unix_seconds);

// What a tab's tooltip tells of its document.
struct TabTooltipSubject {
    std::string title;
    std::optional<std::filesystem::path> path;
    std::optional<std::string> remote_path;
    std::optional<std::int64_t> created_at_unix_seconds;
};

// "Title: …" and then "Path: …", "Remote path: …", or "Path: Untitled" and "Created: …".
[[nodiscard]] std::string tab_tooltip_text(const TabTooltipSubject& subject);

// The tab's tooltip: its title and where the document lives (path, remote path, or when an
// untitled one was created), one item a line; "Document is no longer open" for a closed one.
[[nodiscard]] std::string document_tab_tooltip_text(std::span<const DocumentEntry> documents, DocumentId id,
                                                    FirstLineNames first_line);

// The peek preview's body: the first 80 lines, each cut to its first 100 characters.
[[nodiscard]] std::string tab_peek_body(const Rope& text);

// The name shown for a document in the switcher and the peek: its display name with its
// one-based tab position; empty for an id that is no longer open.
[[nodiscard]] std::string document_position_name(std::span<const DocumentEntry> documents, DocumentId id);

}  // namespace quillmark
