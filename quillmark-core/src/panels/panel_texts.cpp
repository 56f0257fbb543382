/*
 * Turns panel state into the text shown in titles, headers, rows, captions and messages. The
 * functions keep no state between calls: each formats its arguments into a new string or returns
 * fixed text. Indexes and lines that arrive counted from zero are shown counted from one, and
 * absent optional values get a fallback. Several count texts share plural_suffix for their ending.
 */
#include "quillmark/panels/panel_texts.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "quillmark/base/paths.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// Splits at both kinds of slash and drops empty pieces, so "src//a\b.txt" gives "src", "a" and
// "b.txt". The pieces are views into the argument and must not outlive its characters.
std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    // Runs one step past the last character so that a final component with no slash after it is
    // still added.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\' && path[i] != '/') continue;
        if (i > start) components.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    return components;
}

}  // namespace

// Zero takes the plural, as in "0 symbols".
std::string_view plural_suffix(std::uint64_t count) { return count == 1 ? "" : "s"; }

std::string project_panel_title(std::size_t panel_index, const std::optional<std::filesystem::path>& workspace_file,
                                bool modified) {
    std::string name = "Workspace";
    if (workspace_file) {
        const std::filesystem::path file_name = workspace_file->filename();
        // A path that ends in a separator has an empty filename; the whole path is shown instead.
        name = file_name.empty() ? plain_display_text(*workspace_file) : plain_display_text(file_name);
    }
    // The index is capped at 2 before one is added, so 0 shows as 1 and anything from 2 up shows
    // as 3.
    return fmt::format("Project Panel {} — {}{}", std::min<std::size_t>(panel_index, 2) + 1, name,
                       modified ? " *" : "");
}

// A closed panel gets no mark even if it is selected. The number is not capped here, unlike in the
// panel title: panel 4 reads "P5".
std::string project_panel_switch_label(std::size_t panel, bool open, bool selected) {
    const std::string_view mark = !open ? "" : selected ? "● " : "○ ";
    return fmt::format("{}P{}", mark, panel + 1);
}

std::string workspace_header_text(std::uint64_t roots) {
    return fmt::format("Workspace ({} {})", roots, roots == 1 ? "root" : "roots");
}

std::string workspace_status_line(std::string_view status, std::uint64_t multi_selected) {
    if (multi_selected == 0) return std::string(status);
    return fmt::format("{} · {} selected", status, multi_selected);
}

std::string workspace_root_row_text(const std::filesystem::path& root, bool expanded, bool selected) {
    return fmt::format("{}{} {}", selected ? "Selected, " : "", expanded ? "▾" : "▸", display_path(root));
}

std::string workspace_entry_row_text(const WorkspaceEntryRow& row, WorkspaceFilter filter) {
    // This text comes back without the "Selected, " prefix, even for a selected row.
    if (!row.relative_path) return "Unavailable";
    const std::string_view selected = row.selected ? "Selected, " : "";
    const std::vector<std::string_view> components = path_components(*row.relative_path);
    // With the active filter, rows are written flat with their root and full relative path, since
    // indentation alone would not tell where a file lives.
    if (filter == WorkspaceFilter::active)
        return fmt::format("{}{} › {}", selected, display_path(row.root), *row.relative_path);
    // Two spaces per path component: "src/a/b.txt" has three and is indented by six. A path
    // without components is indented as if it had one.
    const std::string indent(2 * std::max<std::size_t>(components.size(), 1), ' ');
    // The emptiness test guards back(), which is undefined on an empty vector; such a path gives
    // an empty name.
    const std::string file_name = components.empty() ? std::string() : utf8_lossy(components.back());
    // The two extra spaces take the place of the arrow and its space, so file names line up with
    // folder names at the same depth.
    if (!row.directory) return fmt::format("{}{}  {}", selected, indent, file_name);
    return fmt::format("{}{}{} {}", selected, indent, row.expanded ? "▾" : "▸", file_name);
}

bool is_blank_filter(std::string_view filter) { return trim_unicode(filter).empty(); }

std::string function_list_count_text(bool has_document, std::uint64_t symbols, std::string_view filter,
                                     std::uint64_t passing) {
    if (!has_document) return "0 symbols";
    // A filter of nothing but whitespace counts as no filter, and the passing count is then
    // ignored.
    if (is_blank_filter(filter)) return fmt::format("{} symbol{}", symbols, plural_suffix(symbols));
    return fmt::format("{} of {} symbols", passing, symbols);
}

std::string function_list_caption(bool follow_caret, std::optional<CaretSymbol> symbol, FunctionListOrder sort_order) {
    if (follow_caret && symbol) return fmt::format("{} · line {}", symbol->kind_name, symbol->line + 1);
    static constexpr std::array<std::string_view, 3> orders = {"Line", "A–Z", "Kind"};
    // The enum value indexes the array, so the labels must keep the enum's order. Values above 2
    // are held to the last label, "Kind", instead of reading past the end.
    return fmt::format("{} order", orders[std::min<std::size_t>(static_cast<std::size_t>(sort_order), 2)]);
}

std::string function_list_name_cell(std::optional<std::string_view> name) {
    return name ? std::string(*name) : std::string("Unavailable");
}

std::string function_list_line_cell(std::optional<std::uint64_t> line) {
    return line ? fmt::format(":{}", *line + 1) : std::string();
}

std::string function_list_document_header(std::optional<std::string_view> display_name) {
    return display_name ? std::string(*display_name) : std::string("No active document");
}

std::string document_map_caption(DocumentMapTarget target, std::uint64_t lines) {
    switch (target) {
        case DocumentMapTarget::none:
            return "No active document";
        case DocumentMapTarget::empty:
            return "Empty document";
        case DocumentMapTarget::lines:
            // Leaves the switch for the shared return below, which also serves a value that
            // matches none of the cases.
            break;
    }
    return fmt::format("{} line{} — click or drag to navigate", lines, plural_suffix(lines));
}

std::string character_rows_shown_text(std::uint64_t rows) { return fmt::format("{} shown", rows); }

std::string clipboard_history_summary(std::uint64_t entries, bool paused) {
    return fmt::format("{} recent item{} · {} · session only", entries, plural_suffix(entries),
                       paused ? "capture paused" : "capturing");
}

std::string compare_header_text(std::string_view left_name, std::string_view right_name, std::uint64_t differences) {
    return fmt::format("{} ↔ {} · {} difference{}", left_name, right_name, differences, plural_suffix(differences));
}

std::string difference_card_title(std::uint64_t index, std::string_view caption) {
    return fmt::format("{}\n{}", index + 1, caption);
}

std::string compare_message_line(CompareStaleness staleness, std::string_view message) {
    // Staleness outranks any message, so a pending message is hidden until the comparison is no
    // longer stale.
    if (staleness == CompareStaleness::stale) return "One of the documents changed. Refresh before applying changes.";
    if (!message.empty()) return std::string(message);
    return "Click difference cards to select them. Both columns share one vertical scroll position.";
}

std::string compare_apply_question(std::uint64_t selected, std::string_view right_name) {
    return fmt::format("Apply {} selected change{} to {}? The edit is local and can be undone once.", selected,
                       plural_suffix(selected), right_name);
}

std::string compare_applied_message(std::uint64_t selected) {
    return fmt::format("Applied {} change{} as one undoable edit", selected, plural_suffix(selected));
}

}  // namespace quillmark
