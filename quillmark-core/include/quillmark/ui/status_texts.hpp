// Texts computed from document and window state: the status bar cells, the recovery banner, the
// split pane headers and small marked-choice and ordinal labels. Each function reads plain
// inputs and returns an owned text; none can fail (stale positions fall back to the start).
// Positions are byte offsets into UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quillmark/text/rope.hpp"

namespace quillmark {

struct SelectionRange {
    std::size_t start = 0, end = 0;
};

struct DocumentStatus {
    std::size_t length = 0;  // bytes
    std::size_t lines = 1;
    std::size_t line = 1;         // 1-based
    std::size_t column = 1;       // characters from the line start, 1-based
    std::size_t position = 0;     // caret byte offset
    std::size_t range_count = 0;  // non-empty selection ranges
    std::size_t selected_chars = 0;
    std::size_t selected_bytes = 0;
};

// The status of a caret and its selection ranges in `text`; a caret or range end beyond the
// text or inside a character makes the whole selection stale, and the status is that of caret
// 0 without ranges. Reads the rope's line index and the bytes of the caret's line and of the
// selected ranges only, never the whole text.
[[nodiscard]] DocumentStatus compute_document_status(const Rope& text, std::size_t caret,
                                                     std::span<const SelectionRange> ranges);

// "12c/14b", or "3: 30c/30b" for more than one range.
[[nodiscard]] std::string selection_text(const DocumentStatus& status);

// The number of distinct lines holding bookmarks; offsets beyond the end count on the last line.
[[nodiscard]] std::size_t bookmark_line_count(const Rope& text, std::span<const std::size_t> bookmark_offsets);

enum class LineEndingKind : std::uint8_t { lf, crlf, cr };
enum class DocumentMode : std::uint8_t { editable, read_only, monitoring };

// Everything the main status cell shows for an active document.
struct StatusCellInputs {
    DocumentStatus status;
    std::string language;  // user-defined language name or the language's display name
    std::size_t fold_regions = 0;
    std::size_t collapsed_folds = 0;
    bool syntax_errors = false;
    std::size_t carets = 1;
    std::size_t bookmark_lines = 0;
    // The active view's name while the window is split.
    std::optional<std::uint8_t> split_active_view;
    std::string encoding;
    LineEndingKind line_ending = LineEndingKind::lf;
    DocumentMode mode = DocumentMode::editable;
    std::size_t open_documents = 0;
};

// What stands between the fields of the main cell (two blanks, a bar, two blanks).
inline constexpr std::string_view status_separator = "  |  ";

// The left cell: the display path, or "Untitled" without an active document or path.
[[nodiscard]] std::string status_path_cell(std::optional<std::string_view> display_path);
// The main cell: the status text alone without an active document.
[[nodiscard]] std::string status_main_cell(const StatusCellInputs* active_document, std::string_view status_text);
// The right cell: "Symbols {}  |  Wrap {}  |  Zoom {:+} pt".
[[nodiscard]] std::string status_right_cell(bool show_end_of_line, bool show_whitespace, bool word_wrap,
                                            int zoom_points);
[[nodiscard]] std::string_view line_ending_name(LineEndingKind line_ending);

// "Recovery snapshot 1 of {}: {} tabs, {} with unsaved changes", empty with nothing pending.
[[nodiscard]] std::string recovery_banner_text(std::size_t pending_snapshots, std::size_t first_documents,
                                               std::size_t first_unsaved);

// "Primary view" or "Secondary view", with "● " before the active pane's name.
[[nodiscard]] std::string split_pane_header(std::uint8_t pane_index, std::uint8_t active_view);

// "● label" when chosen, "○ label" otherwise.
[[nodiscard]] std::string radio_choice_label(std::string_view label, bool chosen);
// "● label" for a toggle that is on, the bare label otherwise (Find dialog, macro repeat,
// Function List, the Column Editor's options).
[[nodiscard]] std::string active_toggle_label(std::string_view label, bool on);
// "●  label" for the current choice, the bare label otherwise.
[[nodiscard]] std::string marked_choice_label(std::string_view label, bool current);
// The value plus 1, at least two digits: 01, 09, 10, 123.
[[nodiscard]] std::string format_ordinal_label(std::size_t value);

}  // namespace quillmark
