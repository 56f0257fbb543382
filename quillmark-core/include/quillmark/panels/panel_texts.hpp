// The generated texts of the side panels and tool windows: titles, counts, captions and
// accessible row texts, each a pure function of what its view reads from the stores. A count
// noun takes "s" whenever the count is not exactly 1; numbers are plain decimal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/panels/function_list.hpp"

namespace quillmark {

// "s" unless the count is exactly 1.
[[nodiscard]] std::string_view plural_suffix(std::uint64_t count);

// Project Panels. The panel index is held within 0..2; {name} is "Workspace" without a workspace
// file, else its file name (or the whole path when it has none); " *" marks unsaved changes.
[[nodiscard]] std::string project_panel_title(std::size_t panel_index,
                                              const std::optional<std::filesystem::path>& workspace_file,
                                              bool modified);
// "● P1" open and selected, "○ P1" open, "P1" closed.
[[nodiscard]] std::string project_panel_switch_label(std::size_t panel, bool open, bool selected);

// Folder as Workspace.
[[nodiscard]] std::string workspace_header_text(std::uint64_t roots);
[[nodiscard]] std::string workspace_status_line(std::string_view status, std::uint64_t multi_selected);
[[nodiscard]] std::string workspace_root_row_text(const std::filesystem::path& root, bool expanded, bool selected);

enum class WorkspaceFilter : std::uint8_t { blank, active };

// One entry row of a root; `relative_path` is none when the root or the row is gone.
struct WorkspaceEntryRow {
    std::filesystem::path root;
    std::optional<std::string> relative_path;  // components separated by "\" or "/"
    bool directory = false;
    bool expanded = false;
    bool selected = false;
};
[[nodiscard]] std::string workspace_entry_row_text(const WorkspaceEntryRow& row, WorkspaceFilter filter);

// Function List.
[[nodiscard]] bool is_blank_filter(std::string_view filter);
// "0 symbols" without a document; "{n} symbol{s}" with a blank filter; else "{k} of {n} symbols".
[[nodiscard]] std::string function_list_count_text(bool has_document, std::uint64_t symbols, std::string_view filter,
                                                   std::uint64_t passing);
// "{kind} · line {l+1}" for the symbol at the caret when following it; else "{order} order".
struct CaretSymbol {
    std::string_view kind_name;
    std::uint64_t line = 0;  // 0-based
};
[[nodiscard]] std::string function_list_caption(bool follow_caret, std::optional<CaretSymbol> symbol,
                                                FunctionListOrder sort_order);
[[nodiscard]] std::string function_list_name_cell(std::optional<std::string_view> name);
[[nodiscard]] std::string function_list_line_cell(std::optional<std::uint64_t> line);
[[nodiscard]] std::string function_list_document_header(std::optional<std::string_view> display_name);

// Document Map: none without a target; an empty target; else its line count.
enum class DocumentMapTarget : std::uint8_t { none, empty, lines };
[[nodiscard]] std::string document_map_caption(DocumentMapTarget target, std::uint64_t lines);

// Character Panel.
[[nodiscard]] std::string character_rows_shown_text(std::uint64_t rows);

// Clipboard History.
[[nodiscard]] std::string clipboard_history_summary(std::uint64_t entries, bool paused);

// Compare and Diff.
[[nodiscard]] std::string compare_header_text(std::string_view left_name, std::string_view right_name,
                                              std::uint64_t differences);
[[nodiscard]] std::string difference_card_title(std::uint64_t index, std::string_view caption);
enum class CompareStaleness : std::uint8_t { current, stale };
[[nodiscard]] std::string compare_message_line(CompareStaleness staleness, std::string_view message);
// The copy question's text and the message after a copy.
[[nodiscard]] std::string compare_apply_question(std::uint64_t selected, std::string_view right_name);
[[nodiscard]] std::string compare_applied_message(std::uint64_t selected);

}  // namespace quillmark
